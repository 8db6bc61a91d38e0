#include "platform/linux/ProcessHandle.h"

#include "support/FakeProcessCalls.h"
#include "support/FixtureTree.h"
#include "support/TestEnv.h"

#include <QByteArray>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::platform;

namespace {

// A stat record as the kernel writes it, with `start` as field 22, the state (field 3) and the
// number of threads (field 20).
QByteArray statLine(std::int32_t pid, std::uint64_t start, char state = 'S', int threads = 1) {
    return QByteArray::number(pid) + " (editor) " + state +
           " 1 5 5 0 -1 4194560 120 0 0 0 1 1 0 0 20 0 " + QByteArray::number(threads) + " 0 " +
           QByteArray::number(quint64(start)) + " 23456768 10 18446744073709551615 1 1 0 0 0\n";
}

// The id of a process that has ended and been reaped: nothing runs under it now (unless the
// kernel has given it out again, which it does only after going through every other id).
std::int32_t endedProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return std::int32_t(child);
}

} // namespace

// A row keeps the id and the start time it read; at the moment of the signal the handle holds
// the process only while its record still shows both.
TEST(ProcessHandleIdentity, HoldsOnlyTheProcessThatStartedThen) {
    const auto self = std::int32_t(::getpid());
    const std::int32_t ended = endedProcess();
    const std::uint64_t start = 4242;
    struct Case {
        const char* what;
        std::int32_t pid;
        std::optional<QByteArray> record; // the fixture's stat record for the id
        bool holds;
    };
    const Case cases[] = {
        {"same id, same start time", self, statLine(self, start), true},
        {"same id, another start time (the id was given out again)", self,
         statLine(self, start + 1), false},
        {"same id, started earlier", self, statLine(self, start - 1), false},
        {"gone: no record", self, std::nullopt, false},
        {"a record that does not parse", self, QByteArray("4242 (editor S 1\n"), false},
        {"an empty record", self, QByteArray(), false},
        {"gone: the record still reads, but no process runs under the id", ended,
         statLine(ended, start), false},
        {"no id", 0, statLine(0, start), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root =
            test::scratchDir() + QStringLiteral("/identity-") + QString::number(&c - cases);
        test::writeFile(root, QStringLiteral("proc/README"), "fixture");
        if (c.record)
            test::writeFile(root, QStringLiteral("proc/%1/stat").arg(c.pid), *c.record);
        const ProcessHandle handle = ProcessHandle::ifStartedAt(c.pid, start, Roots::under(root));
        EXPECT_EQ(handle.valid(), c.holds);
        EXPECT_EQ(handle.signal(0), c.holds); // 0 checks without sending anything
        EXPECT_EQ(handle.pid(), c.pid);
    }
}

// The same against the machine's own record of this process.
TEST(ProcessHandleIdentity, ReadsTheStartTimeTheProcessTableReads) {
    const auto self = std::int32_t(::getpid());
    const std::optional<std::uint64_t> start = readStartTime("/proc/self/stat");
    ASSERT_TRUE(start);
    EXPECT_EQ(readStartTime("/proc/" + std::to_string(self) + "/stat"), start);
    EXPECT_TRUE(ProcessHandle::ifStartedAt(self, *start).signal(0));
    EXPECT_FALSE(ProcessHandle::ifStartedAt(self, *start + 1).valid());
    EXPECT_FALSE(ProcessHandle::ifStartedAt(endedProcess(), *start).valid());
    EXPECT_EQ(readStartTime("/proc/0/stat"), std::nullopt);
}

using FakeCalls = test::FakeProcessCalls;

// What a hold on a row's process decides, from what the kernel answers: whether it holds the
// process, why not, and what a signal through it says and goes through. A pidfd that a sandbox
// refuses (EPERM; ENOSYS on an old kernel) is no ended process: the bare id stands in, checked
// against the start time; an error of the call itself is that error, not "ended".
TEST(ProcessHandleCalls, WhatAHoldDecides) {
    const std::int32_t pid = 4242;
    const std::uint64_t start = 777;
    struct Case {
        const char* what;
        FakeCalls answers;
        std::uint64_t recordStart; // what the process's stat record says
        bool holds;
        int failure;
        int sendsKill; // what send(SIGKILL) answers
        QStringList made;
    };
    const QStringList pidfd{"pidfd_open 4242", "pidfd_send_signal 9"};
    const QStringList bare{"pidfd_open 4242", "kill 4242 0", "kill 4242 9"};
    const Case cases[] = {
        {"a pidfd, a process this user may signal", {3, 0, 0}, start, true, 0, 0, pidfd},
        {"a pidfd, another user's process", {3, 0, -EPERM}, start, true, 0, EPERM, pidfd},
        {"a pidfd, the process ended since the hold", {3, 0, -ESRCH}, start, true, 0, ESRCH, pidfd},
        {"a pidfd, the id given out again since the row",
         {3, 0, 0},
         start + 1,
         false,
         ESRCH,
         ESRCH,
         {"pidfd_open 4242"}},
        {"no process under the id",
         {-ESRCH, 0, 0},
         start,
         false,
         ESRCH,
         ESRCH,
         {"pidfd_open 4242"}},
        {"too many open files", {-EMFILE, 0, 0}, start, false, EMFILE, EMFILE, {"pidfd_open 4242"}},
        {"pidfds refused by a sandbox: the bare id", {-EPERM, 0, 0}, start, true, 0, 0, bare},
        {"refused, another user's process", {-EPERM, -EPERM, -EPERM}, start, true, 0, EPERM, bare},
        {"refused, and no process under the id",
         {-EPERM, -ESRCH, 0},
         start,
         false,
         ESRCH,
         ESRCH,
         {"pidfd_open 4242", "kill 4242 0"}},
        {"refused, the id given out again since the row",
         {-EPERM, 0, 0},
         start + 1,
         false,
         ESRCH,
         ESRCH,
         {"pidfd_open 4242", "kill 4242 0"}},
        {"no pidfds on this kernel: the bare id", {-ENOSYS, 0, 0}, start, true, 0, 0, bare},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root =
            test::scratchDir() + QStringLiteral("/calls-") + QString::number(&c - cases);
        test::writeFile(root, QStringLiteral("proc/%1/stat").arg(pid),
                        statLine(pid, c.recordStart));
        const ProcessHandle handle =
            ProcessHandle::ifStartedAt(pid, start, Roots::under(root), c.answers.calls());
        EXPECT_EQ(handle.valid(), c.holds);
        EXPECT_EQ(handle.failure(), c.failure);
        EXPECT_EQ(handle.send(SIGKILL), c.sendsKill);
        EXPECT_EQ(*c.answers.made, c.made);
    }
}

// Without a pidfd the start time is checked again right before each signal: a process that
// ended after the hold, its id given to another, receives nothing.
TEST(ProcessHandleCalls, ABareIdIsCheckedAgainBeforeEachSignal) {
    const std::int32_t pid = 4242;
    const QString root = test::scratchDir() + QStringLiteral("/bare");
    test::writeFile(root, QStringLiteral("proc/%1/stat").arg(pid), statLine(pid, 777));
    const FakeCalls answers{-EPERM, 0, 0};
    const ProcessHandle handle =
        ProcessHandle::ifStartedAt(pid, 777, Roots::under(root), answers.calls());
    EXPECT_EQ(handle.send(0), 0);
    test::writeFile(root, QStringLiteral("proc/%1/stat").arg(pid), statLine(pid, 778));
    EXPECT_EQ(handle.send(SIGTERM), ESRCH);
    EXPECT_EQ(*answers.made, (QStringList{"pidfd_open 4242", "kill 4242 0", "kill 4242 0"}));
}

// A process that has ended but is not yet reaped (a zombie) still takes signals, to no effect:
// a hold counts it as ended, whether it was one when the hold was taken or became one before
// the signal, with a pidfd or without. A first thread that has exited while others run leaves
// the same state letter on a process that still runs.
TEST(ProcessHandleCalls, AZombieHasEnded) {
    const std::int32_t pid = 4242;
    const std::uint64_t start = 777;
    const QByteArray running = statLine(pid, start);
    const QByteArray zombie = statLine(pid, start, 'Z');
    struct Case {
        const char* what;
        FakeCalls answers;
        QByteArray atHold;   // the process's stat record when the hold is taken
        QByteArray atSignal; // and when the signal is sent
        bool holds;
        int sendsKill; // what send(SIGKILL) answers
        QStringList made;
    };
    const QStringList pidfdOpen{"pidfd_open 4242"};
    const QStringList bareProbe{"pidfd_open 4242", "kill 4242 0"};
    const Case cases[] = {
        {"a pidfd, a zombie", {3, 0, 0}, zombie, zombie, false, ESRCH, pidfdOpen},
        {"a pidfd, one being removed",
         {3, 0, 0},
         statLine(pid, start, 'X'),
         zombie,
         false,
         ESRCH,
         pidfdOpen},
        {"a pidfd, became a zombie after the hold",
         {3, 0, 0},
         running,
         zombie,
         true,
         ESRCH,
         pidfdOpen},
        {"a pidfd, its first thread exited, another runs",
         {3, 0, 0},
         statLine(pid, start, 'Z', 2),
         statLine(pid, start, 'Z', 2),
         true,
         0,
         {"pidfd_open 4242", "pidfd_send_signal 9"}},
        {"the bare id, a zombie", {-EPERM, 0, 0}, zombie, zombie, false, ESRCH, bareProbe},
        {"the bare id, became a zombie after the hold",
         {-EPERM, 0, 0},
         running,
         zombie,
         true,
         ESRCH,
         bareProbe},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root =
            test::scratchDir() + QStringLiteral("/zombie-") + QString::number(&c - cases);
        test::writeFile(root, QStringLiteral("proc/%1/stat").arg(pid), c.atHold);
        const ProcessHandle handle =
            ProcessHandle::ifStartedAt(pid, start, Roots::under(root), c.answers.calls());
        EXPECT_EQ(handle.valid(), c.holds);
        test::writeFile(root, QStringLiteral("proc/%1/stat").arg(pid), c.atSignal);
        EXPECT_EQ(handle.send(SIGKILL), c.sendsKill);
        EXPECT_EQ(*c.answers.made, c.made);
    }
}

// The same against the kernel's own record of a child that has exited and is not reaped yet.
TEST(ProcessHandleIdentity, ARealZombieHasEnded) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    const std::string stat = "/proc/" + std::to_string(child) + "/stat";
    const std::optional<std::uint64_t> start = readStartTime(stat);
    // Waits until the child has exited, and leaves it unreaped.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    const std::optional<ProcessLife> life = readProcessLife(stat);
    ASSERT_TRUE(life);
    EXPECT_TRUE(life->ended);
    EXPECT_EQ(life->startTime, start);
    const ProcessHandle handle = ProcessHandle::ifStartedAt(child, life->startTime);
    EXPECT_FALSE(handle.valid());
    EXPECT_EQ(handle.send(0), ESRCH);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);

    const std::optional<ProcessLife> self = readProcessLife("/proc/self/stat");
    ASSERT_TRUE(self);
    EXPECT_FALSE(self->ended);
}

// A hold moves with everything it needs to send.
TEST(ProcessHandleIdentity, MovesWithItsHold) {
    const auto self = std::int32_t(::getpid());
    const std::optional<std::uint64_t> start = readStartTime("/proc/self/stat");
    ASSERT_TRUE(start);
    ProcessHandle first = ProcessHandle::ifStartedAt(self, *start);
    ProcessHandle second = std::move(first);
    EXPECT_FALSE(first.valid());
    EXPECT_TRUE(second.signal(0));
}
