// A run that ends uncleanly (killed, crashed, the power cut) leaves its write-ahead log and
// index beside the history. The log is replayed into the file it was written to, so nothing the
// run wrote is lost; one left beside another file (a backup copied over the history since) is
// never replayed into it: it is kept beside it under another name and said in one line, and the
// next run holds the file as it is and adds to it. A reader never reads such a log either.

#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <limits>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;
constexpr const char* said = "was not written to it";

// A sample of `value` each second from `from` to `to`, ten seconds a write.
void record(HistoryDatabase& database, std::int64_t from, std::int64_t to, double value) {
    for (std::int64_t first = from; first <= to; first += 10) {
        std::vector<HistorySample> batch;
        for (std::int64_t t = first; t < first + 10 && t <= to; ++t) {
            HistorySample sample;
            sample.time = t;
            sample.values.fill(std::numeric_limits<double>::quiet_NaN());
            sample.values[metricIndex(HistoryMetric::cpuUser)] = value;
            batch.push_back(sample);
        }
        ASSERT_TRUE(database.write(batch).failure.isEmpty());
    }
}

// The files a run leaves when it is killed.
struct LeftFiles {
    QByteArray file;
    QByteArray log;
    QByteArray index;
};

// A run records at `path` and is killed: the file, log and index as they stood then. With
// `checkpointLast`, the log had just been copied into the file, and nothing written since.
LeftFiles killedRun(const QString& path, std::int64_t from, std::int64_t to, bool checkpointLast) {
    auto opened = HistoryDatabase::openWritable(path, from);
    EXPECT_TRUE(opened.database.has_value());
    if (!opened.database)
        return {};
    record(*opened.database, from, to, 5);
    if (checkpointLast) {
        TestDatabase other(path);
        EXPECT_EQ(other.rows("PRAGMA wal_checkpoint(PASSIVE)").at(0).at(0), 0); // not busy
    }
    LeftFiles left{fileBytes(path), fileBytes(path + "-wal"), fileBytes(path + "-shm")};
    HistoryDatabase::close(std::move(*opened.database));
    return left;
}

// Sets the file's last write `seconds` from now.
void setModified(const QString& path, double seconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(
        QDateTime::currentDateTimeUtc().addMSecs(static_cast<qint64>(seconds * 1000)),
        QFileDevice::FileModificationTime));
}

// Puts a killed run's log and index back beside the file, as the run's end left them, written
// `logAge` seconds ago (then the file, when it comes after, was written after the log).
void putLog(const QString& path, const LeftFiles& left, double logAge) {
    writeFile(path + "-wal", left.log);
    writeFile(path + "-shm", left.index);
    setModified(path + "-wal", -logAge);
}

// The files beside the history but the recorder's lock, which stays.
QStringList filesBeside(const QString& path) {
    QStringList files = QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files, QDir::Name);
    files.removeIf([](const QString& name) { return name.endsWith("-recorder"); });
    return files;
}

enum class Over {
    nothing,         // the killed run's own file
    nothingLater,    // the same; a checkpoint was the run's last act, after its last write
    copy,            // a copy of the history taken right before the run
    backup,          // a copy of the history taken before the run, with a table of its own
    backupTimesKept, // the same, put there with the log's times later than its own
    otherHistory,    // an older backup of another history
    emptyFile,       // the file emptied
};

struct Case {
    const char* name;
    Over over;
    const char* why = nullptr; // what the line says tells it, for a log not the file's
};

class HistoryForeignLog : public testing::TestWithParam<Case> {};

TEST_P(HistoryForeignLog, IsReplayedIntoItsOwnFileAloneAndOtherwiseKeptAsideAndSaid) {
    const Over over = GetParam().over;
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 3600, start - 1, 1); // earlier runs

    // The backups, made before the killed run.
    const QByteArray copy = fileBytes(path);
    const QString backupPath = scratchDir() + "/backup/history.sqlite";
    writeFile(backupPath, copy);
    {
        TestDatabase backup(backupPath);
        ASSERT_EQ(backup.exec("CREATE TABLE notes (line TEXT); INSERT INTO notes VALUES ('one'), "
                              "('two'), ('three')"),
                  SQLITE_OK);
    }
    const QString otherPath = scratchDir() + "/other/history.sqlite";
    writeHistory(otherPath, start - 3 * 86400, start - 3 * 86400 + 1799, 7);

    const LeftFiles left = killedRun(path, start, start + 299, over == Over::nothingLater);
    ASSERT_FALSE(left.log.isEmpty());
    // As the kill left them.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    switch (over) {
    case Over::nothing:
        writeFile(path, left.file);
        putLog(path, left, 0);
        break;
    case Over::nothingLater:
        writeFile(path, left.file);
        putLog(path, left, 10);
        break;
    case Over::copy:
        putLog(path, left, 10);
        writeFile(path, copy);
        break;
    case Over::backup:
        putLog(path, left, 10);
        writeFile(path, fileBytes(backupPath));
        break;
    case Over::backupTimesKept:
        writeFile(path, fileBytes(backupPath));
        putLog(path, left, -60);
        break;
    case Over::otherHistory:
        putLog(path, left, 10);
        writeFile(path, fileBytes(otherPath));
        break;
    case Over::emptyFile:
        putLog(path, left, 10);
        writeFile(path, {});
        break;
    }

    LogCapture log;
    auto opened = HistoryDatabase::openWritable(path, start + 400);
    ASSERT_TRUE(opened.database.has_value()) << opened.failure.toStdString();
    record(*opened.database, start + 400, start + 409, 9); // the next run adds to it
    HistoryDatabase::close(std::move(*opened.database));

    const std::string killedRows = "SELECT count(*) FROM raw WHERE ts BETWEEN " + number(start) +
                                   " AND " + number(start + 299);
    const QString keptLog = path + "-wal.foreign-" + QString::fromStdString(number(start + 400));
    const QString keptIndex = path + "-shm.foreign-" + QString::fromStdString(number(start + 400));
    EXPECT_EQ(
        scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
        1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts >= " + number(start + 400)), 10);
    if (over == Over::nothing || over == Over::nothingLater) {
        // Nothing the killed run wrote is lost.
        EXPECT_EQ(scalar(path, killedRows), 300);
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts < " + number(start)), 3600);
        EXPECT_EQ(filesBeside(path), QStringList{"history.sqlite"});
        EXPECT_EQ(log.count(said), 0) << log.all();
        return;
    }
    EXPECT_EQ(scalar(path, killedRows), 0);
    EXPECT_EQ(filesBeside(path), (QStringList{"history.sqlite", QFileInfo(keptIndex).fileName(),
                                              QFileInfo(keptLog).fileName()}));
    EXPECT_EQ(fileBytes(keptLog), left.log);
    EXPECT_EQ(fileBytes(keptIndex), left.index);
    EXPECT_EQ(log.count(said), 1) << log.all();
    EXPECT_EQ(log.count(keptLog.toStdString()), 1) << log.all();
    EXPECT_EQ(log.count(GetParam().why), 1) << log.all();
    if (over == Over::backup || over == Over::backupTimesKept) {
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM notes"), 3);
    }
    if (over == Over::copy || over == Over::backup || over == Over::backupTimesKept) {
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts < " + number(start)), 3600);
    }
    if (over == Over::otherHistory) {
        EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"), 1800);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Left, HistoryForeignLog,
    testing::Values(Case{"BesideItsOwnFile", Over::nothing},
                    Case{"BesideItsOwnFileACheckpointItsLastAct", Over::nothingLater},
                    Case{"BesideACopyTakenRightBeforeTheRun", Over::copy,
                         "it was begun on another version of the file"},
                    Case{"BesideABackupWithATableOfItsOwn", Over::backup,
                         "it was begun on another version of the file"},
                    Case{"BesideTheSameBackupItsTimesOnTheLogsSide", Over::backupTimesKept,
                         "it was begun on another version of the file"},
                    Case{"BesideAnotherHistory", Over::otherHistory,
                         "it was begun on another version of the file"},
                    Case{"BesideAnEmptiedFile", Over::emptyFile, "the file is empty"}),
    [](const testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// A reader would replay it too, into what it reads: it reads nothing until a writer has set the
// log aside, and never moves it itself.
TEST(HistoryForeignLogReader, ReadsNothingUntilAWriterHasSetTheLogAside) {
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 600, start - 1, 1);
    const QByteArray backup = fileBytes(path);
    const LeftFiles left = killedRun(path, start, start + 299, false);
    putLog(path, left, 10);
    writeFile(path, backup);

    const auto refused = HistoryDatabase::openReadOnly(path);
    EXPECT_FALSE(refused.database.has_value());
    EXPECT_TRUE(refused.fileMissing); // worth trying again
    EXPECT_TRUE(refused.failure.contains(QLatin1StringView(said))) << refused.failure.toStdString();
    EXPECT_EQ(fileBytes(path), backup);
    EXPECT_EQ(fileBytes(path + "-wal"), left.log);

    auto writer = HistoryDatabase::openWritable(path, start + 400);
    ASSERT_TRUE(writer.database.has_value());
    auto reader = HistoryDatabase::openReadOnly(path);
    ASSERT_TRUE(reader.database.has_value()) << reader.failure.toStdString();
    const HistorySeries series =
        reader.database->query({HistoryMetric::cpuUser}, HistoryRange::day, start + 400);
    ASSERT_TRUE(series.failure.isEmpty());
    for (const std::optional<double>& value : series.values.at(HistoryMetric::cpuUser))
        EXPECT_EQ(value, 1.0); // the killed run's 5s are not there
    HistoryDatabase::close(std::move(*reader.database));
    HistoryDatabase::close(std::move(*writer.database));
}

// The recorder of the crash test, killed for real: its log goes into its own file, and never
// into a backup copied over that file after the kill.
TEST(HistoryForeignLogKilled, AKilledRecordersLogGoesIntoItsOwnFileAndNeverIntoABackup) {
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 600, start - 1, 1);
    const QByteArray backup = fileBytes(path);

    const std::int64_t flushed = killRecorder(path, start);
    ASSERT_GE(flushed, start + 99);
    ASSERT_TRUE(QFileInfo::exists(path + "-wal"));
    {
        LogCapture log;
        auto opened = HistoryDatabase::openWritable(path, flushed + 1);
        ASSERT_TRUE(opened.database.has_value());
        HistoryDatabase::close(std::move(*opened.database));
        EXPECT_EQ(log.count(said), 0) << log.all();
    }
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts BETWEEN " + number(start) + " AND " +
                               number(flushed)),
              double(flushed - start + 1));
    EXPECT_EQ(filesBeside(path), QStringList{"history.sqlite"});

    // Killed again; a backup taken before either run is copied over the file once the log's
    // last write is in the past.
    const std::int64_t again = killRecorder(path, flushed + 1000);
    ASSERT_GT(again, flushed + 1000);
    const qint64 logWritten = QFileInfo(path + "-wal").lastModified().toMSecsSinceEpoch();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > logWritten + 20; }));
    writeFile(path, backup);
    LogCapture log;
    auto opened = HistoryDatabase::openWritable(path, again + 1);
    ASSERT_TRUE(opened.database.has_value());
    HistoryDatabase::close(std::move(*opened.database));
    EXPECT_EQ(log.count(said), 1) << log.all();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts >= " + number(start)), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw"), 600);
    EXPECT_EQ(
        scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
        1);
}

// A file whose tables are damaged (here one page's rows out of order) is never written into: it
// is kept aside under another name, said, and a new history begins. A reader refuses it.
TEST(HistoryDamagedFile, IsKeptAsideSaidAndANewHistoryBegins) {
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 20, start - 1, 1); // a page of rows
    std::int64_t page = 0;
    std::int64_t pageSize = 0;
    {
        TestDatabase db(path);
        page = std::int64_t(
            scalar(path, "SELECT rootpage FROM sqlite_master WHERE name = 'raw'").value_or(0));
        pageSize = std::int64_t(db.rows("PRAGMA page_size").at(0).at(0).value_or(0));
    }
    QByteArray bytes = fileBytes(path);
    const qint64 at = (page - 1) * pageSize;
    ASSERT_GT(page, 0);
    ASSERT_EQ(bytes.at(at), 0x0d); // a leaf of rows, whose first two rows trade places
    const QByteArray first = bytes.mid(at + 8, 2);
    bytes.replace(at + 8, 2, bytes.mid(at + 10, 2));
    bytes.replace(at + 10, 2, first);
    writeFile(path, bytes);

    const auto reader = HistoryDatabase::openReadOnly(path);
    EXPECT_FALSE(reader.database.has_value());
    EXPECT_TRUE(reader.failure.startsWith("it is not a usable database ("))
        << reader.failure.toStdString();

    LogCapture log;
    auto opened = HistoryDatabase::openWritable(path, start);
    ASSERT_TRUE(opened.database.has_value());
    record(*opened.database, start, start + 9, 3);
    HistoryDatabase::close(std::move(*opened.database));
    const QString aside = path + ".corrupt-" + QString::fromStdString(number(start));
    EXPECT_EQ(fileBytes(aside), bytes);
    EXPECT_EQ(log.count("is not a usable database"), 1) << log.all();
    EXPECT_EQ(log.count("out of order"), 1) << log.all();
    EXPECT_EQ(log.count(aside.toStdString()), 1) << log.all();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw"), 10);
    EXPECT_EQ(
        scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
        1);
}

} // namespace
