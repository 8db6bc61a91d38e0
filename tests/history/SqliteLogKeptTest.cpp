// A connection of this program removes a log only as it closes, after its rows went into the
// file. A database file emptied beside its log (a copy writing it anew, in place) leaves the log
// as it stands, whichever connection reads the file meanwhile; SQLite's own connections would
// take the log for a dead one and remove it.

#include "history/Sqlite.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>

using namespace morvanex;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A database in write-ahead-log mode whose newest rows are in its log only, as a running or
// killed writer leaves it.
void writeWithLogLeft(const std::string& path) {
    const sqlite::Connection db =
        sqlite::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    ASSERT_TRUE(db);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite::exec(db.get(), "PRAGMA journal_mode=WAL; CREATE TABLE t(x);"
                                     "INSERT INTO t VALUES (1), (2), (3);"),
              SQLITE_OK);
}

struct EmptiedCase {
    const char* name;
    int flags;
};

class SqliteFileEmptiedBesideItsLog : public testing::TestWithParam<EmptiedCase> {};

TEST_P(SqliteFileEmptiedBesideItsLog, KeepsTheLogWhateverConnectionReadsIt) {
    const QTemporaryDir folder;
    const QString file = folder.filePath("history.sqlite");
    const QString log = file + "-wal";
    const std::string path = QFile::encodeName(file).toStdString();
    writeWithLogLeft(path);
    const QByteArray logBefore = bytesOf(log);
    ASSERT_FALSE(logBefore.isEmpty());
    // A copy in place has truncated the file and not written it yet.
    ASSERT_TRUE(QFile::resize(file, 0));

    {
        const sqlite::Connection db = sqlite::open(path, GetParam().flags);
        ASSERT_TRUE(db);
        // The read fails rather than take the log for a dead one.
        EXPECT_NE(sqlite::exec(db.get(), "SELECT count(*) FROM sqlite_master"), SQLITE_OK);
    }
    EXPECT_EQ(bytesOf(log), logBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Connections, SqliteFileEmptiedBesideItsLog,
    testing::Values(EmptiedCase{"reading", SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX},
                    EmptiedCase{"writing", SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX}),
    [](const testing::TestParamInfo<EmptiedCase>& row) { return row.param.name; });

// What the last close does stays as it was: the log goes into the file and is removed, also when
// the connection is closed before its statements and goes with the last of them.
TEST(SqliteLogOnClose, IsWrittenIntoTheFileAndRemovedByTheLastClose) {
    for (const bool statementOutlivesConnection : {false, true}) {
        SCOPED_TRACE(statementOutlivesConnection ? "statement last" : "connection last");
        const QTemporaryDir folder;
        const QString file = folder.filePath("history.sqlite");
        const std::string path = QFile::encodeName(file).toStdString();
        sqlite::Statement reading;
        {
            sqlite::Connection db = sqlite::open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                                           SQLITE_OPEN_NOMUTEX);
            ASSERT_TRUE(db);
            ASSERT_EQ(sqlite::exec(db.get(), "PRAGMA journal_mode=WAL; CREATE TABLE t(x);"
                                             "INSERT INTO t VALUES (1), (2), (3);"),
                      SQLITE_OK);
            ASSERT_TRUE(QFileInfo::exists(file + "-wal"));
            if (statementOutlivesConnection)
                reading = sqlite::prepare(db.get(), "SELECT 1");
        }
        reading.reset();
        EXPECT_FALSE(QFileInfo::exists(file + "-wal"));
        // The rows are in the file itself.
        sqlite3* raw = nullptr;
        const std::string immutable = "file:" + path + "?immutable=1";
        ASSERT_EQ(sqlite3_open_v2(immutable.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                  nullptr),
                  SQLITE_OK);
        const sqlite::Connection direct(raw);
        const sqlite::Statement count = sqlite::prepare(raw, "SELECT count(*) FROM t");
        ASSERT_TRUE(count);
        ASSERT_EQ(sqlite3_step(count.get()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count.get(), 0), 3);
    }
}

} // namespace
