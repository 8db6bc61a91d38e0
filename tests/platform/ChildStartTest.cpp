#include "platform/ChildStart.h"

#include "platform/BoundedChild.h"
#include "platform/OpenFileLimit.h"
#include "platform/linux/NetToolRun.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace morvanex::platform;
using morvanex::test::scratchDir;
using morvanex::test::waitUntil;

namespace {

// The child's own soft open-file limit as the kernel lists it for it, read by the child (sed
// reads /proc/self/limits, its own).
const QStringList printsItsLimit{
    QStringLiteral("-c"),
    QStringLiteral("sed -n 's/^Max open files *\\([0-9]*\\).*/\\1/p' /proc/self/limits")};

// The output of a child started by startChild, to its end.
QByteArray startedChildOutput(QString& error) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return {};
    const auto pid =
        startChild({"/bin/sh", printsItsLimit, STDIN_FILENO, ends[1], STDERR_FILENO}, error);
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

QByteArray detachedOutput(QString& error) {
    const QString file = scratchDir() + QStringLiteral("/detached-limit");
    QStringList arguments = printsItsLimit;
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
