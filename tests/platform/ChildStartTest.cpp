#include "platform/ChildStart.h"

#include "platform/BoundedChild.h"
#include "platform/OpenFileLimit.h"
#include "platform/linux/NetToolRun.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QFile>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace morvanex::platform;
using morvanex::test::scratchDir;
using morvanex::test::waitUntil;

namespace {

// The child's own soft open-file limit as the kernel lists it for it, read by the child (sed
// reads /proc/self/limits, its own).
const QStringList printsItsLimit{
    QStringLiteral("-c"),
    QStringLiteral("sed -n 's/^Max open files *\\([0-9]*\\).*/\\1/p' /proc/self/limits")};

// The child's own signal masks as the kernel lists them for it: blocked, ignored and caught.
const QStringList printsItsSignals{
    QStringLiteral("-c"),
    QStringLiteral("sed -n 's/^Sig\\(Blk\\|Ign\\|Cgt\\):/\\1/p' /proc/self/status")};

// The output of a child started by startChild, to its end.
QByteArray startedChildOutput(QString& error, const QStringList& arguments = printsItsLimit) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    const auto pid =
        startChild({"/bin/sh", arguments, STDIN_FILENO, ends[1], STDERR_FILENO}, error);
    ::close(ends[1]);
    QByteArray output;
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(ends[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, got);
    ::close(ends[0]);
    if (pid)
        ::waitpid(*pid, nullptr, 0);
    return output;
}

QByteArray boundedChildOutput(QString& error) {
    const auto child = BoundedChild::start("/bin/sh", printsItsLimit, {}, error);
    if (!child)
        return {};
    QByteArray output;
    const std::atomic<bool> cancelled{false};
    while (child->pump(output, BoundedChild::Clock::now() + std::chrono::seconds(60), cancelled) ==
           BoundedChild::Pump::output) {
    }
    return output;
}

QByteArray netToolOutput() {
    NetToolRun run({QStringLiteral("/bin/sh"), printsItsLimit, {}, false, std::nullopt});
    std::optional<NetToolOutcome> outcome;
    if (!run.start([&](NetToolOutcome o) { outcome = std::move(o); }) ||
        !waitUntil([&] { return outcome.has_value(); }))
        return {};
    return outcome->output;
}

QByteArray detachedOutput(QString& error, const QStringList& command = printsItsLimit) {
    static int runs = 0;
    const QString file = scratchDir() + QStringLiteral("/detached-%1").arg(++runs);
    QStringList arguments = command;
    arguments.last() += QStringLiteral(" > '%1.part' && mv '%1.part' '%1'").arg(file);
    if (!startDetached(QStringLiteral("sh"), arguments, error))
        return {};
    if (!waitUntil([&] { return QFile::exists(file); }))
        return {};
    QFile written(file);
    return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
}

// Raises this process's limit from 1024, then starts a child each way and exits with 0 when
// every child saw 1024, else says which did not on standard error.
[[noreturn]] void startChildrenWithTheLimitRaised(rlim_t hard) {
    const rlimit starting{1024, hard};
    if (::setrlimit(RLIMIT_NOFILE, &starting) != 0 || !raiseOpenFileLimit() ||
        openFileLimits()->soft != hard) {
        std::fputs("the limit could not be raised\n", stderr);
        std::_Exit(1);
    }
    QString error;
    const std::pair<const char*, QByteArray> children[] = {
        {"startChild", startedChildOutput(error)},
        {"BoundedChild", boundedChildOutput(error)},
        {"NetToolRun", netToolOutput()},
        {"startDetached", detachedOutput(error)},
    };
    bool all = true;
    for (const auto& [how, output] : children) {
        if (output.trimmed() != "1024") {
            std::fprintf(stderr, "%s: the child's limit is \"%s\" %s\n", how,
                         output.trimmed().constData(), qPrintable(error));
            all = false;
        }
    }
    std::_Exit(all ? 0 : 1);
}

} // namespace

// Every way this program starts another gives it the open-file limit this process started
// with, not the raised one. The case raises its own limit, so it runs in a child.
TEST(ChildStart, ChildrenGetTheOpenFileLimitThisProcessStartedWith) {
    const auto limits = openFileLimits();
    ASSERT_TRUE(limits);
    if (limits->hard < 2048)
        GTEST_SKIP() << "the hard limit (" << limits->hard << ") is too low to raise anything";
    const rlim_t hard = std::min<rlim_t>(limits->hard, 4096);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(startChildrenWithTheLimitRaised(hard), ::testing::ExitedWithCode(0), "");
}

TEST(ChildStart, AProgramThatCannotBeExecutedIsReportedAtTheStart) {
    QString error;
    EXPECT_FALSE(startChild({"/nonexistent/program", {}}, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("/nonexistent/program: "))) << error.toStdString();
    error.clear();
    EXPECT_FALSE(startDetached(QStringLiteral("no-such-program-here"), {}, error));
    EXPECT_FALSE(error.isEmpty());
}

void noteSignal(int) {}

// A child starts in this process's memory until it executes its program: the handlers this
// process installed must not run there, so the child starts with none caught and none blocked
// (SIGPIPE, ignored here, at its default too), and this process keeps its own.
TEST(ChildStart, AChildStartsWithNoHandlerAndNothingBlockedAndThisProcessKeepsItsOwn) {
    struct sigaction handler {};
    handler.sa_handler = noteSignal;
    sigemptyset(&handler.sa_mask);
    struct sigaction previousUsr1 {};
    struct sigaction previousPipe {};
    ASSERT_EQ(::sigaction(SIGUSR1, &handler, &previousUsr1), 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previousPipe), 0);
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    sigset_t previousMask;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr2, &previousMask), 0);

    QString error;
    const std::pair<const char*, QByteArray> children[] = {
        {"startChild", startedChildOutput(error, printsItsSignals)},
        {"startDetached", detachedOutput(error, printsItsSignals)},
    };
    for (const auto& [how, output] : children) {
        SCOPED_TRACE(how);
        std::map<QByteArray, quint64> masks;
        for (const QByteArray& line : output.split('\n'))
            if (const auto fields = line.split('\t'); fields.size() == 2)
                masks[fields[0]] = fields[1].toULongLong(nullptr, 16);
        ASSERT_EQ(masks.size(), 3U) << output.toStdString() << error.toStdString();
        EXPECT_EQ(masks["Blk"], 0U);
        EXPECT_EQ(masks["Cgt"], 0U);
        EXPECT_EQ(masks["Ign"] & (quint64(1) << (SIGPIPE - 1)), 0U);
    }

    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGUSR1, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, &noteSignal);
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
    sigset_t mask;
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, nullptr, &mask), 0);
    EXPECT_EQ(sigismember(&mask, SIGUSR2), 1);

    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    ::sigaction(SIGPIPE, &previousPipe, nullptr);
    ::sigaction(SIGUSR1, &previousUsr1, nullptr);
}

// Children started side by side from several threads each run their own program with their
// own arguments and output, and each is reported as started.
TEST(ChildStart, ChildrenStartedFromSeveralThreadsAtOnceEachRunTheirOwnProgram) {
    constexpr int threads = 4;
    constexpr int perThread = 25;
    std::vector<std::vector<QByteArray>> outputs(threads);
    std::vector<std::thread> starters;
    for (int t = 0; t < threads; ++t)
        starters.emplace_back([t, &outputs] {
            for (int i = 0; i < perThread; ++i) {
                QString error;
                const QByteArray word = QByteArray::number(t * 1000 + i);
                outputs[std::size_t(t)].push_back(
                    startedChildOutput(error,
                                       {QStringLiteral("-c"), QStringLiteral("echo ") + word}) +
                    error.toUtf8());
            }
        });
    for (std::thread& starter : starters)
        starter.join();
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < perThread; ++i)
            EXPECT_EQ(outputs[std::size_t(t)][std::size_t(i)],
                      QByteArray::number(t * 1000 + i) + "\n");
}
