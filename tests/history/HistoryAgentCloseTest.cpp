// An agent's reader cannot remove the log it opened; once it has closed, a connection that may
// write does so for it, copying the log into the file. That writes the file, so it is the
// recorder's to make: while a program records the history (its lock held, even with its own
// connection let go), the agent's close leaves the log and the file exactly as they were. Other
// agents closing at the same moment share it.

#include "HistoryTestSupport.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "history/RecorderLock.h"

#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <optional>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

// Who holds the recorder's lock while the agent closes.
enum class Holder {
    none,      // no program records the history
    recorder,  // a recorder, alone
    closingToo // another agent's close, sharing it
};

struct HolderCase {
    const char* name;
    Holder holder;
};

class HistoryAgentClose : public testing::TestWithParam<HolderCase> {};

TEST_P(HistoryAgentClose, LeavesTheLogToTheRecorderWhileOneHoldsTheHistory) {
    const Holder holder = GetParam().holder;
    const QString path = HistoryStore::defaultURL();
    writeHistory(path, start - 600, start - 1, 1);
    // A recorder's log, its connection gone without copying it in.
    {
        auto recorder = HistoryDatabase::openWritable(path, start);
        ASSERT_TRUE(recorder.database.has_value()) << recorder.failure.toStdString();
        ASSERT_TRUE(
            recorder.database->write(samplesEachSecond(start, start + 99, 5)).failure.isEmpty());
        HistoryDatabase::abandon(std::move(*recorder.database));
    }
    const QByteArray file = fileBytes(path);
    const QByteArray log = fileBytes(path + "-wal");
    ASSERT_FALSE(log.isEmpty());

    RecorderLock::Outcome outcome = RecorderLock::Outcome::unavailable;
    std::optional<RecorderLock> held;
    if (holder != Holder::none) {
        held = RecorderLock::take(path, outcome, RecorderLock::Make::ifMissing,
                                  holder == Holder::recorder ? RecorderLock::Hold::recording
                                                             : RecorderLock::Hold::closing);
        ASSERT_TRUE(held.has_value());
    }

    ManualClock clock(double(start + 100));
    auto agent = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(agent, nullptr);
    const HistorySeries series = agent->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
    ASSERT_TRUE(series.failure.isEmpty()) << series.failure.toStdString();
    const std::vector<std::optional<double>>& values = series.values.at(HistoryMetric::cpuUser);
    EXPECT_EQ(std::count(values.begin(), values.end(), std::optional<double>(5.0)), 10);
    agent.reset();

    if (holder == Holder::recorder) {
        EXPECT_EQ(fileBytes(path + "-wal"), log);
        EXPECT_EQ(fileBytes(path), file);
        // The recorder's next opening copies it in.
        held.reset();
        auto next = HistoryDatabase::openWritable(path, start + 200);
        ASSERT_TRUE(next.database.has_value()) << next.failure.toStdString();
        HistoryDatabase::close(std::move(*next.database));
    } else {
        EXPECT_FALSE(QFileInfo::exists(path + "-wal"));
        EXPECT_FALSE(QFileInfo::exists(path + "-shm"));
    }
    // The log was the file's: nothing of it is lost either way.
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 5"), 100);
    EXPECT_EQ(setAsideBeside(path), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Held, HistoryAgentClose,
                         testing::Values(HolderCase{"ByNoOne", Holder::none},
                                         HolderCase{"ByARecorder", Holder::recorder},
                                         HolderCase{"ByAnotherAgentClosing", Holder::closingToo}),
                         [](const testing::TestParamInfo<HolderCase>& row) {
                             return std::string(row.param.name);
                         });

} // namespace
