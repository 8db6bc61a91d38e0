// A history whose folder stopped answering (a home on a share whose server went away) holds the
// store's own queue and nothing else: making the store, recording, and the way out return on
// the caller's thread, the way out waits a bounded time and says what it leaves unwritten, and
// what the queue holds is written should the folder answer again.

#include "history/HistoryStore.h"
#include "history/HistoryTestSupport.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

constexpr double start = 1'700'000'000;

// Whether the file at `path` holds `rows` one-second rows and nothing beside it: the queue let
// go has written what it held and closed the file.
bool closedHolding(const QString& path, std::int64_t rows) {
    if (!QFile::exists(path))
        return false;
    // Read through a connection of the test's own, which, closing last, takes the log away.
    const bool holds = TestDatabase(path).rows("SELECT COUNT(*) FROM raw") ==
                       std::vector<Row>{{double(rows)}};
    return holds && !QFile::exists(path + QStringLiteral("-wal"));
}

// Holds every thread but the test's own that reads the clock, as a file system that stopped
// answering holds whoever touches it; shared, as the held queue outlives the store.
struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    bool holding = true;
    std::atomic<int> held = 0;
    std::thread::id test = std::this_thread::get_id();

    void passOrWait() {
        if (std::this_thread::get_id() == test)
            return;
        std::unique_lock lock(mutex);
        if (holding)
            ++held;
        released.wait(lock, [&] { return !holding; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        holding = false;
        released.notify_all();
    }
};

TEST(HistoryStoreHeldQueue, NeverHoldsTheCallerAndSaysWhatTheWayOutLeaves) {
    const QString path = scratchDir() + QStringLiteral("/held/history.sqlite");
    ManualClock clock(start);
    clock.setSynchronised(true);
    const auto hold = std::make_shared<Hold>();
    HistoryStore::Options options = manualOptions(clock);
    options.clock.now = [hold, now = options.clock.now] {
        hold->passOrWait();
        return now();
    };

    LogCapture log;
    auto store = HistoryStore::open(path, false, options);
    ASSERT_NE(store, nullptr);
    // The queue opens the file first, and is held there.
    ASSERT_TRUE(waitUntil([&] { return hold->held.load() > 0; }));
    for (int second = 1; second <= 5; ++second) {
        clock.advance(1);
        store->record({{HistoryMetric::cpuUser, double(second)}}, at(clock.now()));
    }
    EXPECT_FALSE(store->finish(50ms));
    EXPECT_EQ(log.count("did not answer within 50 ms as this program ended: the 5 samples "
                        "recorded since its last write are lost"),
              1)
        << log.all();
    // Finished: it records, reads and waits for nothing more.
    store->record({{HistoryMetric::cpuUser, 6.0}}, at(clock.now() + 1));
    store->flush();
    EXPECT_TRUE(store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    store.reset();
    EXPECT_EQ(log.count("did not answer within"), 1) << log.all();

    // The folder answers again before the program ends: the queue, let go, writes what it held
    // and closes the file alone.
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return closedHolding(path, 5); })) << log.all();
    TestDatabase db(path);
    EXPECT_EQ(db.rows("SELECT ts, cpu_user FROM raw ORDER BY ts"),
              (std::vector<Row>{{start + 1, 1}, {start + 2, 2}, {start + 3, 3}, {start + 4, 4},
                                {start + 5, 5}}));
}

// Samples recorded while the queue does not get to them wait, an hour of them at most: a folder
// that never answers again costs bounded memory.
TEST(HistoryStoreHeldQueue, WhatWaitsForAHeldQueueIsBounded) {
    const QString path = scratchDir() + QStringLiteral("/bounded/history.sqlite");
    ManualClock clock(start);
    clock.setSynchronised(true);
    const auto hold = std::make_shared<Hold>();
    HistoryStore::Options options = manualOptions(clock);
    options.clock.now = [hold, now = options.clock.now] {
        hold->passOrWait();
        return now();
    };
    LogCapture log;
    auto store = HistoryStore::open(path, false, options);
    ASSERT_TRUE(waitUntil([&] { return hold->held.load() > 0; }));
    constexpr int recorded = 4000;
    for (int second = 1; second <= recorded; ++second) {
        clock.advance(1);
        store->record({{HistoryMetric::cpuUser, double(second)}}, at(clock.now()));
    }
    EXPECT_FALSE(store->finish(10ms));
    EXPECT_EQ(log.count("the 3600 samples recorded since its last write are lost"), 1)
        << log.all();
    store.reset();
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return closedHolding(path, 3600); })) << log.all();
    TestDatabase db(path);
    EXPECT_EQ(db.rows("SELECT COUNT(*), MIN(ts), MAX(ts) FROM raw"),
              (std::vector<Row>{{3600, start + recorded - 3599, start + recorded}}));
    EXPECT_EQ(log.count("did not fit in memory"), 1) << log.all();
}

} // namespace
