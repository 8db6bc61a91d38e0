#include "monitors/ProcessMonitor.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

using morvanex::ProcessMonitor;
using morvanex::ProcessSample;
using morvanex::platform::Clock;
using morvanex::platform::Roots;
using morvanex::test::waitUntil;

namespace {

const std::string fixtures = MORVANEX_FIXTURES "/processes";

// While closed, stops the monitor's reading thread where a reading begins (its first look at
// the clock), so a test can open a dropdown while a reading is under way.
class Gate {
public:
    void close() {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    void open() {
        {
            const std::lock_guard lock(mutex_);
            closed_ = false;
        }
        changed_.notify_all();
    }
    void pass() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [this] { return !closed_; });
        --waiting_;
    }
    bool held() const {
        const std::lock_guard lock(mutex_);
        return waiting_ > 0;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool closed_ = false;
    int waiting_ = 0;
};

// A monitor over <scratch>/proc, a link the test points at a fixture tree of its choice, a
// clock the test sets by hand, and a gate on the reading thread.
class ShownProcesses : public testing::Test {
protected:
    ~ShownProcesses() override { gate.open(); } // never leave a reading stopped behind

    void showStep(const std::string& step) {
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink(fixtures + "/timeline/" + step + "/proc", link);
    }
    // One tick at `at` seconds, as the hub makes it.
    void tick(double at, bool needed) {
        now = at;
        monitor.sample(needed);
    }
    bool listed(std::int32_t pid) const {
        return std::ranges::find(monitor.processes, pid, &ProcessSample::pid) !=
               monitor.processes.end();
    }

    std::filesystem::path link = morvanex::test::scratchDir().toStdString() + "/proc";
    std::atomic<double> now = 0;
    Gate gate;
    const std::thread::id mainThread = std::this_thread::get_id();
    int announced = 0;
    ProcessMonitor monitor{Roots::under(morvanex::test::scratchDir()), Clock{.monotonic = [this] {
                               const double at = now.load();
                               if (std::this_thread::get_id() != mainThread)
                                   gate.pass();
                               return at;
                           }}};

    void SetUp() override {
        monitor.onShownReading = [this] { ++announced; };
        showStep("step1");
        tick(100, false); // the first tick reads, whatever it needs
        for (const double at : {102.0, 104.0, 106.0, 108.0})
            tick(at, false);
    }
};

// A tick that needed the processes (the machine busy for a moment) asked for a reading after
// ticks that rested; the next tick takes it. A dropdown opened before that is shown the list
// of ten seconds ago unless it asks for a reading of its own.
TEST_F(ShownProcesses, AnOpeningAfterATickThatAskedIsReadAtOnce) {
    tick(109, true);
    showStep("step2");
    now = 109.5;
    const ProcessMonitor::ShownHold viewer = monitor.holdShown();
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    EXPECT_EQ(monitor.lastSample, 109.5) << "a reading begun after the opening";
    EXPECT_TRUE(listed(600));
}

// A resting tick's reading still under way when the dropdown opens measures the ten seconds of
// rest: the viewer is shown one begun after it opened.
TEST_F(ShownProcesses, AnOpeningDuringARestingReadingIsNotShownThatReading) {
    gate.close();
    tick(110, false); // ten seconds after the last reading asked for
    ASSERT_TRUE(waitUntil([&] { return gate.held(); }));
    showStep("step2");
    now = 110.2;
    const ProcessMonitor::ShownHold viewer = monitor.holdShown();
    gate.open();
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    EXPECT_EQ(monitor.lastSample, 110.2);
    EXPECT_TRUE(listed(600));
}

// Once every tick reads and the list in hand was read since the tick before the last, it is
// current: a dropdown opened then is shown it, and its tick reads as every tick does.
TEST_F(ShownProcesses, AnOpeningOnACurrentListAsksForNothingMore) {
    tick(110, true);
    monitor.finishSample(std::chrono::seconds(60)); // in before the next tick
    tick(112, true);
    monitor.finishSample(std::chrono::seconds(60));
    tick(114, true);
    monitor.finishSample(std::chrono::seconds(60));
    ASSERT_EQ(monitor.lastSample, 114);
    now = 114.5;
    const ProcessMonitor::ShownHold viewer = monitor.holdShown();
    EXPECT_FALSE(monitor.finishSample(std::chrono::seconds(60))) << "nothing was asked for";
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, 0);
}

} // namespace
