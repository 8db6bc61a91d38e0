// Another program checkpoints the running history's log (a tool's PASSIVE, FULL, RESTART or
// TRUNCATE checkpoint), the recorder writes on and is killed, and a backup is copied over its
// file: the next start holds the backup as it was, and keeps the killed run's log aside, said
// once. A checkpoint that empties the log must not leave the recorder writing a log that reads
// as any file's.

#include "HistoryTestSupport.h"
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

enum class Restored {
    backup,       // the file as it was before the run
    otherHistory, // another machine's history
};

struct CheckpointCase {
    const char* name;
    const char* mode; // the tool's checkpoint
    int after;        // samples the recorder writes after it, before the kill
    Restored restored;
    bool fullRows; // every metric in each sample, as the tray's; else the processor's alone
};

class HistoryToolCheckpoint : public testing::TestWithParam<CheckpointCase> {
protected:
    // A sample each second holding every metric, as the tray's rows do, or the processor's alone.
    void recordFor(HistoryStore& store, int seconds, double value, bool full = true) {
        HistoryStore::Values values{{HistoryMetric::cpuUser, value}};
        for (const HistoryMetric metric : allCases<HistoryMetric>()) {
            if (full)
                values[metric] = value;
        }
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            store.record(values, at(clock.now()));
        }
    }

    // Each tier's row count and the sum of its times: equal only for the same rows.
    std::vector<std::optional<double>> tiers(const QString& file) {
        std::vector<std::optional<double>> found;
        for (const char* table : {"raw", "m1", "m15"}) {
            found.push_back(scalar(file, std::string("SELECT count(*) FROM ") + table));
            found.push_back(scalar(file, std::string("SELECT total(ts) FROM ") + table));
        }
        return found;
    }

    const QString path = HistoryStore::defaultURL();
    ManualClock clock{double(start)};
};

TEST_P(HistoryToolCheckpoint, ThenAKillAndABackupCopiedBackTheBackupIsWhatTheHistoryHolds) {
    const CheckpointCase& c = GetParam();
    writeHistory(path, start - 600, start - 1, 1);
    const QString restoredFrom = scratchDir() + "/restored/history.sqlite";
    QDir().mkpath(QFileInfo(restoredFrom).absolutePath());
    if (c.restored == Restored::backup)
        writeFile(restoredFrom, fileBytes(path));
    else
        writeHistory(restoredFrom, start - 86400, start - 86400 + 1799, 7);
    const auto expected = tiers(restoredFrom);

    auto store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    recordFor(*store, 60, 2);
    store->flush();
    {
        TestDatabase tool(path);
        const auto result = tool.rows(std::string("PRAGMA wal_checkpoint(") + c.mode + ")");
        ASSERT_EQ(result.at(0).at(0), 0) << "the tool's checkpoint was held up";
    }
    recordFor(*store, c.after, 3, c.fullRows);
    store->flush();
    ASSERT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 3"), c.after);

    // Killed here: the files as they stand now stay.
    const QByteArray log = fileBytes(path + "-wal");
    const QByteArray index = fileBytes(path + "-shm");
    ASSERT_FALSE(log.isEmpty());
    store.reset();
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + suffix);
    writeFile(path, fileBytes(restoredFrom));
    writeFile(path + "-wal", log);
    writeFile(path + "-shm", index);

    LogCapture logged;
    auto next = HistoryDatabase::openWritable(path, start + 1000);
    ASSERT_TRUE(next.database.has_value()) << next.failure.toStdString();
    HistoryDatabase::close(std::move(*next.database));
    EXPECT_EQ(logged.count(said), 1) << logged.all();
    EXPECT_EQ(fileBytes(path + "-wal.foreign-" + QString::number(start + 1000)), log);
    EXPECT_EQ(tiers(path), expected);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user IN (2, 3)"), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = "
                           "'ok'"),
              1);
}

// Two small samples after the checkpoint fit in the pages there are, so the log begun again
// leaves page 1 alone; thirty of the tray's rows take pages of their own.
INSTANTIATE_TEST_SUITE_P(
    Checkpoints, HistoryToolCheckpoint,
    testing::Values(CheckpointCase{"Passive", "PASSIVE", 2, Restored::backup, false},
                    CheckpointCase{"Full", "FULL", 2, Restored::backup, false},
                    CheckpointCase{"Restart", "RESTART", 2, Restored::backup, false},
                    CheckpointCase{"Truncate", "TRUNCATE", 2, Restored::backup, false},
                    CheckpointCase{"TruncateThenTheTraysRows", "TRUNCATE", 30, Restored::backup,
                                   true},
                    CheckpointCase{"TruncateThenAnotherMachinesHistory", "TRUNCATE", 2,
                                   Restored::otherHistory, false}),
    [](const testing::TestParamInfo<CheckpointCase>& row) { return std::string(row.param.name); });

} // namespace
