#include "platform/BoundedChild.h"

#include "support/Wait.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>

using namespace morvanex::platform;
using morvanex::test::waitUntil;

namespace {

const std::atomic<bool> notCancelled{false};

BoundedChild::Clock::time_point aMinuteOn() {
    return BoundedChild::Clock::now() + std::chrono::minutes(1);
}

// The state letter of process `pid` ('Z' for one that ended and waits to be reaped); 0 when
// there is no such process.
char processState(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    return end >= 0 && end + 2 < text.size() ? text[end + 2] : 0;
}

TEST(BoundedChild, TakesTheOutputAsItComesAndTellsHowTheChildEnded) {
    QString error;
    const auto child = BoundedChild::start("/bin/sh", {"-c", "cat; exit 3"}, "one\ntwo\n", error);
    ASSERT_NE(child, nullptr) << error.toStdString();
    QByteArray output;
    BoundedChild::Pump pumped;
    while ((pumped = child->pump(output, aMinuteOn(), notCancelled)) ==
           BoundedChild::Pump::output) {
    }
    EXPECT_EQ(pumped, BoundedChild::Pump::ended);
    EXPECT_EQ(output, "one\ntwo\n");
    EXPECT_TRUE(child->ended());
    EXPECT_EQ(child->exitStatus(), 3);
    EXPECT_TRUE(child->failed());
    EXPECT_EQ(child->endStatus(), QStringLiteral("exit status 3"));

    const auto missing = BoundedChild::start("/nonexistent/program", {}, {}, error);
    EXPECT_EQ(missing, nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("/nonexistent/program: "))) << error.toStdString();
}

TEST(BoundedChild, PumpStopsAtTheDeadlineOrWhenCancelledAndPollNeverWaits) {
    QString error;
    const auto child =
        BoundedChild::start("/bin/sh", {"-c", "echo ready; exec sleep 600"}, {}, error);
    ASSERT_NE(child, nullptr) << error.toStdString();
    QByteArray output;
    while (!output.contains('\n'))
        child->poll(output);
    EXPECT_EQ(output, "ready\n");
    EXPECT_FALSE(child->ended());
    EXPECT_EQ(child->pump(output, BoundedChild::Clock::now(), notCancelled),
              BoundedChild::Pump::timedOut);
    const std::atomic<bool> cancelled{true};
    EXPECT_EQ(child->pump(output, aMinuteOn(), cancelled), BoundedChild::Pump::cancelled);
    EXPECT_TRUE(child->endStatus().isEmpty());
}

// Ending a run kills a child that has not ended and does not wait for it: a child stuck in the
// kernel takes the signal only once its call comes back, if ever. One that has ended by a later
// run's start is reaped then.
TEST(BoundedChild, EndingKillsTheChildWithoutWaitingAndALaterRunReapsIt) {
    QString error;
    auto child = BoundedChild::start("/bin/sh", {"-c", "exec sleep 600"}, {}, error);
    ASSERT_NE(child, nullptr) << error.toStdString();
    const pid_t pid = child->pid();
    child.reset();
    // Killed: gone already (it ended at once and was reaped then) or ended and left to reap.
    ASSERT_TRUE(waitUntil([&] {
        const char state = processState(pid);
        return state == 0 || state == 'Z';
    }));
    const auto later = BoundedChild::start("/bin/true", {}, {}, error);
    ASSERT_NE(later, nullptr) << error.toStdString();
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "the killed child is reaped";
    EXPECT_EQ(BoundedChild::leftToReap(), 0u);
}

} // namespace
