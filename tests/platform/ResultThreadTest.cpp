#include "platform/ResultThread.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

using namespace morvanex::platform;
using namespace std::chrono_literals;
using morvanex::test::waitUntil;

namespace {

// A gate the work waits at until the test opens it, so a run can be held in progress.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting = 0;

    void pass() {
        std::unique_lock lock(mutex);
        ++waiting;
        opened.wait(lock, [&] { return open; });
        --waiting;
    }
    void release() {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

TEST(ResultThread, RunsOffTheCallingThreadAndHandsOverTheNewestResultOnce) {
    std::atomic<int> runs = 0;
    std::atomic<bool> offMain = false;
    ResultThread<int> worker(QStringLiteral("test"), [&] {
        offMain = QThread::currentThread() != QCoreApplication::instance()->thread();
        return ++runs;
    });
    int ready = 0;
    worker.setOnReady([&] { ++ready; });
    EXPECT_FALSE(worker.take()) << "nothing before a run";

    worker.request();
    ASSERT_TRUE(waitUntil([&] { return ready == 1; }));
    EXPECT_TRUE(offMain);
    EXPECT_EQ(worker.take(), 1);
    EXPECT_FALSE(worker.take()) << "a result is taken once";

    worker.request();
    ASSERT_TRUE(waitUntil([&] { return ready == 2; }));
    EXPECT_EQ(worker.take(), 2);
}

TEST(ResultThread, RequestsWhileARunIsInProgressBecomeOneFurtherRun) {
    Gate gate;
    std::atomic<int> runs = 0;
    ResultThread<int> worker(QStringLiteral("test"), [&] {
        const int run = ++runs;
        if (run == 1)
            gate.pass();
        return run;
    });
    worker.request();
    ASSERT_TRUE(waitUntil([&] { return gate.waiting == 1; }));
    EXPECT_TRUE(worker.busy());
    for (int i = 0; i < 5; ++i)
        worker.request(); // never waits, although a run is held
    gate.release();

    EXPECT_EQ(worker.waitAndTake(60s), 2) << "the newest result replaces an older one";
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(worker.busy());
}

TEST(ResultThread, AFailingRunLeavesNoResultAndTheThreadCarriesOn) {
    std::atomic<int> runs = 0;
    ResultThread<int> worker(QStringLiteral("test"), [&]() -> int {
        if (++runs == 1)
            throw std::runtime_error("unreadable");
        return runs;
    });
    worker.request();
    EXPECT_FALSE(worker.waitAndTake(60s));
    worker.request();
    EXPECT_EQ(worker.waitAndTake(60s), 2);
}

// Threads of this process whose name starts with `name`.
int threadsNamed(const QByteArray& name) {
    int count = 0;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(name))
            ++count;
    }
    return count;
}

TEST(ResultThread, EndingAbandonsARunThatDoesNotEndSkipsTheQueuedOneAndPostsNothing) {
    // Shared with the work: the abandoned run still uses them once the worker is gone.
    const auto gate = std::make_shared<Gate>();
    const auto runs = std::make_shared<std::atomic<int>>(0);
    int ready = 0;
    std::optional<ResultThread<int>> worker;
    worker.emplace(QStringLiteral("abandoned"), [gate, runs] {
        ++*runs;
        gate->pass();
        return 0;
    });
    worker->setOnReady([&] { ++ready; });
    worker->request();
    ASSERT_TRUE(waitUntil([&] { return gate->waiting == 1; }));
    worker->request(); // queued behind the held run
    worker.reset();
    // Ending returned with the run still held: the thread was left in it, not joined.
    EXPECT_EQ(gate->waiting, 1);
    EXPECT_EQ(threadsNamed("abandoned"), 1);
    gate->release();
    // Let go, the run ends and its thread with it, without the queued run.
    ASSERT_TRUE(waitUntil([&] { return threadsNamed("abandoned") == 0; }));
    EXPECT_EQ(*runs, 1);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(ready, 0) << "no call reaches an owner that is gone";
}

TEST(ResultThread, EndingJoinsARunThatTheOwnersFlagEnds) {
    // As the process reader's sweep stops at the next process once its owner goes.
    const auto closing = std::make_shared<std::atomic<bool>>(false);
    const auto started = std::make_shared<std::atomic<bool>>(false);
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    std::optional<ResultThread<int>> worker;
    worker.emplace(QStringLiteral("joined"), [closing, started, ended] {
        *started = true;
        while (!closing->load())
            std::this_thread::sleep_for(1ms);
        *ended = true;
        return 0;
    });
    worker->request();
    ASSERT_TRUE(waitUntil([&] { return started->load(); }));
    closing->store(true);
    worker.reset();
    EXPECT_TRUE(ended->load()) << "the run ended before ending returned: it was joined";
}

} // namespace
