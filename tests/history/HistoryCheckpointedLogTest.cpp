// A checkpoint made while a reader holds a snapshot copies the log into the file, but the log
// cannot begin again while that reader may read from it: later writes follow on in the same log.
// The file's page 1 is then a later image of it than the one the log began with, and the file's
// mark neither the log's first nor the one before it. The log is still the file's (its own image
// of page 1 is in the file): after an unclean end it is replayed, by the recorder and by an
// agent's reader alike, and nothing it holds is lost.

#include "HistoryTestSupport.h"
#include "history/ForeignLog.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;
constexpr std::int64_t mark = 1000;

// Closes without SQLite's checkpoint on the last close: the log stays as an unclean end leaves it.
void closeUncleanly(sqlite3* db) {
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_close_v2(db);
}

sqlite3* connect(const QString& path) {
    sqlite3* db = nullptr;
    EXPECT_EQ(
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    return db;
}

int exec(sqlite3* db, const std::string& sql) {
    return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
}

// One transaction: the mark moved to `to` (page 1 written) and a hundred rows from `from`.
std::string markedRows(std::int64_t to, std::int64_t from) {
    return "BEGIN; PRAGMA user_version = " + number(to) + "; WITH RECURSIVE s(v) AS (SELECT " +
           number(from) + " UNION ALL SELECT v + 1 FROM s WHERE v < " + number(from + 99) +
           ") INSERT INTO raw (ts, cpu_user) SELECT v, 5 FROM s; COMMIT";
}

enum class Opener { recorder, agent };

struct OpenerCase {
    const char* name;
    Opener opener;
};

class HistoryCheckpointedLog : public testing::TestWithParam<OpenerCase> {};

TEST_P(HistoryCheckpointedLog, GoingOnPastACheckpointIsTheFilesAndReplayedWhole) {
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 600, start - 1, 1);
    {
        TestDatabase db(path);
        ASSERT_EQ(db.exec("PRAGMA user_version = " + number(mark)), SQLITE_OK);
        ASSERT_EQ(db.rows("PRAGMA wal_checkpoint(TRUNCATE)").at(0).at(0), 0);
    }
    ASSERT_EQ(foreignlog::fileMark(path), mark);

    sqlite3* writer = connect(path);
    sqlite3* reader = connect(path);
    const std::int64_t after1 = foreignlog::markAfter(mark);
    const std::int64_t after2 = foreignlog::markAfter(after1);
    const std::int64_t after3 = foreignlog::markAfter(after2);
    ASSERT_EQ(exec(writer, markedRows(after1, start)), SQLITE_OK);
    ASSERT_EQ(exec(writer, markedRows(after2, start + 100)), SQLITE_OK);
    // A reader's snapshot: the checkpoint copies all it sees, but the log cannot begin again
    // while the reader may still read from it, and the next write follows on in it.
    ASSERT_EQ(exec(reader, "BEGIN; SELECT count(*) FROM raw"), SQLITE_OK);
    int logged = 0;
    int copied = 0;
    ASSERT_EQ(
        sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied),
        SQLITE_OK);
    ASSERT_EQ(copied, logged);
    const qint64 checkpointed = QFileInfo(path + "-wal").size();
    ASSERT_EQ(exec(writer, markedRows(after3, start + 200)), SQLITE_OK);
    ASSERT_GT(QFileInfo(path + "-wal").size(), checkpointed);
    ASSERT_EQ(exec(reader, "COMMIT"), SQLITE_OK);
    closeUncleanly(reader);
    closeUncleanly(writer);
    // The case itself: the file's page 1 is the log's second image of it.
    ASSERT_EQ(foreignlog::fileMark(path), after2);
    ASSERT_TRUE(QFileInfo::exists(path + "-wal"));

    const foreignlog::Verdict verdict = foreignlog::verdict(path);
    EXPECT_TRUE(verdict.replays);
    EXPECT_FALSE(verdict.changing);
    EXPECT_FALSE(verdict.foreign.has_value()) << verdict.foreign.value_or("").toStdString();

    LogCapture log;
    const std::string logRows = "SELECT count(*) FROM raw WHERE cpu_user = 5";
    if (GetParam().opener == Opener::recorder) {
        auto opened = HistoryDatabase::openWritable(path, start + 400);
        ASSERT_TRUE(opened.database.has_value()) << opened.failure.toStdString();
        HistoryDatabase::close(std::move(*opened.database));
        EXPECT_EQ(scalar(path, logRows), 300);
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE "
                               "integrity_check = 'ok'"),
                  1);
    } else {
        auto opened = HistoryDatabase::openReadOnly(path);
        ASSERT_TRUE(opened.database.has_value()) << opened.failure.toStdString();
        const HistorySeries series =
            opened.database->query({HistoryMetric::cpuUser}, HistoryRange::hour, start + 299);
        HistoryDatabase::close(std::move(*opened.database));
        ASSERT_TRUE(series.failure.isEmpty()) << series.failure.toStdString();
        // Ten seconds a point: the log's 300 seconds, and the earlier runs' 600 before them.
        const std::vector<std::optional<double>>& values = series.values.at(HistoryMetric::cpuUser);
        EXPECT_EQ(std::count(values.begin(), values.end(), std::optional<double>(5.0)), 30);
        EXPECT_EQ(std::count(values.begin(), values.end(), std::optional<double>(1.0)), 60);
    }
    EXPECT_EQ(log.count("was not written to it"), 0) << log.all();
    EXPECT_EQ(setAsideBeside(path), QStringList());
}

INSTANTIATE_TEST_SUITE_P(OpenedBy, HistoryCheckpointedLog,
                         testing::Values(OpenerCase{"TheRecorder", Opener::recorder},
                                         OpenerCase{"AnAgentsReader", Opener::agent}),
                         [](const testing::TestParamInfo<OpenerCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
