// A history folder copied to a second place (a second machine's copy, a restored backup of the
// folder) before either records: both files begin from the same mark. A recorder killed on the
// original leaves its log beside the file; the copy records and ends normally, and its file is
// then copied over the original. The log was begun on another version of the file, whatever
// checkpoints each run made: the next start holds exactly the copy's rows, and the killed run's
// log is kept aside, never replayed into the copy.

#include "HistoryTestSupport.h"
#include "history/ForeignLog.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;
constexpr const char* said = "was not written to it";

// Records ten seconds a write from `from` on at `path`, until `checkpoints` checkpoints of a
// long log have moved the file's mark on, then ten writes more: the log then holds what was
// written since the last of them. The first second after the last one written.
std::int64_t recordRun(HistoryDatabase& database, const QString& path, std::int64_t from,
                       int checkpoints, double value) {
    std::int64_t next = from;
    const auto writeTen = [&] {
        EXPECT_TRUE(database.write(samplesEachSecond(next, next + 9, value)).failure.isEmpty());
        next += 10;
    };
    for (int done = 0; done < checkpoints; ++done) {
        const std::optional<std::int64_t> mark = foreignlog::fileMark(path);
        // A checkpoint comes past 256 pages of log, a few pages a write.
        for (int writes = 0; writes < 1000 && foreignlog::fileMark(path) == mark; ++writes) {
            writeTen();
            database.checkpointIfLong();
        }
        EXPECT_NE(foreignlog::fileMark(path), mark) << "no checkpoint came";
    }
    for (int writes = 0; writes < 10; ++writes)
        writeTen();
    return next;
}

struct CopyCase {
    const char* name;
    int originalCheckpoints; // made by the run killed on the original
    int copyCheckpoints;     // made by the run on the copy, besides its closing one
};

class HistoryCopiedFolder : public testing::TestWithParam<CopyCase> {};

TEST_P(HistoryCopiedFolder, TheCopysFileOverTheKilledRunsHoldsTheCopysRowsAlone) {
    const CopyCase& row = GetParam();
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 600, start - 1, 1); // earlier runs
    const QString copyPath = scratchDir() + "/second/history.sqlite";
    writeFile(copyPath, fileBytes(path));

    // The original records and is killed: its file, log and index stay as they were then.
    QByteArray killedLog;
    QByteArray killedIndex;
    {
        auto run = HistoryDatabase::openWritable(path, start);
        ASSERT_TRUE(run.database.has_value()) << run.failure.toStdString();
        recordRun(*run.database, path, start, row.originalCheckpoints, 5);
        killedLog = fileBytes(path + "-wal");
        killedIndex = fileBytes(path + "-shm");
        HistoryDatabase::abandon(std::move(*run.database));
    }
    ASSERT_FALSE(killedLog.isEmpty());

    // The copy records and ends normally.
    std::int64_t copyEnd = 0;
    {
        auto run = HistoryDatabase::openWritable(copyPath, start + 5000);
        ASSERT_TRUE(run.database.has_value()) << run.failure.toStdString();
        copyEnd = recordRun(*run.database, copyPath, start + 5000, row.copyCheckpoints, 7);
        HistoryDatabase::close(std::move(*run.database));
    }
    ASSERT_FALSE(QFileInfo::exists(copyPath + "-wal"));
    const QByteArray copied = fileBytes(copyPath);

    // The copy's file over the killed run's, its log and index left as the kill left them.
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    writeFile(path, copied);
    writeFile(path + "-wal", killedLog);
    writeFile(path + "-shm", killedIndex);
    ASSERT_TRUE(foreignlog::verdict(path).replays);

    const std::int64_t next = copyEnd + 100;
    LogCapture log;
    auto opened = HistoryDatabase::openWritable(path, next);
    ASSERT_TRUE(opened.database.has_value()) << opened.failure.toStdString();
    HistoryDatabase::close(std::move(*opened.database));

    EXPECT_EQ(log.count(said), 1) << log.all();
    const QString keptLog = path + "-wal.foreign-" + QString::fromStdString(number(next));
    EXPECT_EQ(fileBytes(keptLog), killedLog);
    EXPECT_EQ(
        scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = 'ok'"),
        1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 5"), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"),
              double(copyEnd - (start + 5000)));
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 600);
}

// Each run's opening and checkpoints move its file's mark on alike; the killed run's log is
// begun on its last checkpoint's file. A run that checkpointed once more than the copy leaves a
// log whose marks follow on from the copy's file by count alone: only a mark of each opening's
// own tells them apart.
INSTANTIATE_TEST_SUITE_P(Checkpoints, HistoryCopiedFolder,
                         testing::Values(CopyCase{"TheKilledRunCheckpointedOnceMore", 1, 0},
                                         CopyCase{"TheKilledRunCheckpointedTwiceTheCopyOnce", 2, 1},
                                         CopyCase{"NeitherCheckpointed", 0, 0},
                                         CopyCase{"BothCheckpointedOnce", 1, 1}),
                         [](const testing::TestParamInfo<CopyCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
