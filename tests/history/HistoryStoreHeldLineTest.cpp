// Samples held back because another program keeps changing the file are said once the oldest of
// them has waited a minute, counted from the last write, whenever the file began changing, and
// looked at each tick, not only at the timed writes thirty seconds apart.

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <thread>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

TEST(HistoryHeldLine, CountsFromTheLastWriteAndIsLookedAtEachTick) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock{double(start)};
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    const auto tick = [&] {
        clock.advance(1);
        store->record({{HistoryMetric::cpuUser, 2}}, at(clock.now()));
        // The tick's look at the path is queued behind the record: waited for through the queue,
        // with no write.
        std::optional<std::int64_t> size;
        store->fileSize([&](std::int64_t bytes) { size = bytes; });
        return waitUntil([&] { return size.has_value(); });
    };
    for (int second = 0; second < 10; ++second)
        ASSERT_TRUE(tick());
    store->flush(); // the last write: samples after it wait from here
    // Forty seconds later, another program starts touching the file a few times a second.
    for (int second = 0; second < 40; ++second)
        ASSERT_TRUE(tick());
    LogCapture log;
    std::atomic<bool> stop = false;
    std::atomic<int> touches = 0;
    std::thread toucher([&, name = QFile::encodeName(path)] {
        while (!stop) {
            ::utimensat(AT_FDCWD, name.constData(), nullptr, 0);
            touches.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    while (touches < 2)
        std::this_thread::yield();
    // Said once the oldest sample waiting has waited a minute: twenty ticks on, not sixty, and
    // with no timed write meanwhile.
    int ticks = 0;
    while (!log.contains("has not been written for over a minute") && ticks < 45) {
        ASSERT_TRUE(tick());
        ++ticks;
    }
    EXPECT_GE(ticks, 20) << log.all();
    EXPECT_LE(ticks, 35) << log.all(); // a tick that missed every touch under load is not held
    EXPECT_FALSE(store->writeProblem().isEmpty());

    stop = true;
    toucher.join();
    ASSERT_TRUE(tick());
    store->flush();
    EXPECT_EQ(log.count("has not been written for over a minute"), 1) << log.all();
    EXPECT_EQ(log.count("is written again"), 1) << log.all();
    EXPECT_TRUE(store->writeProblem().isEmpty());
    store.reset();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 10 + 40 + ticks + 1);
}

} // namespace
