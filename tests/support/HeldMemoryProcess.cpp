#include "support/HeldMemoryProcess.h"

#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <unistd.h>

namespace morvanex::test {
namespace {

// How long the fixture waits for what comes at once on a machine that is not stuck: the
// process's start and end, the server's end, a reader coming to wait.
constexpr int patienceMs = 60000;

// The state letter of process `pid` ('R', 'S', 'D', 'Z', ...); 0 when it has gone.
char stateOf(std::int64_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : char(0);
}

// Whether process `pid` waits in the kernel, in a read (system call 0) where the kernel tells
// which call it is in.
bool waitsInRead(std::int64_t pid) {
    if (stateOf(pid) != 'D')
        return false;
    QFile call(QStringLiteral("/proc/%1/syscall").arg(pid));
    if (!call.open(QIODevice::ReadOnly))
        return true;
    const QByteArray number = call.readAll().split(' ').value(0).trimmed();
    return number == "0";
}

} // namespace

HeldMemoryProcess::HeldMemoryProcess() {
    if (::geteuid() != 0) {
        reason_ = QStringLiteral("mounting a FUSE file system needs root");
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        reason_ = QStringLiteral("there is no /dev/fuse");
        return;
    }
    folder_ = scratchDir() + QStringLiteral("/held-memory");
    QDir().mkpath(folder_);
    process_.setProgram(QStringLiteral(MORVANEX_TEST_HELD_MEMORY));
    process_.setArguments({folder_});
    process_.start();
    if (!process_.waitForStarted(patienceMs)) {
        reason_ = QStringLiteral("the held process did not start: ") + process_.errorString();
        return;
    }
    QByteArray output;
    const bool holding = waitUntil(
        [&] {
            output += process_.readAllStandardOutput();
            return output.contains("holding\n") || process_.state() == QProcess::NotRunning;
        },
        std::chrono::milliseconds(patienceMs));
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("server "))
            server_ = line.mid(7).toInt();
    if (!holding || !output.contains("holding\n")) {
        reason_ = QStringLiteral("the held process could not mount its file system: ") +
                  QString::fromLocal8Bit(process_.readAllStandardError()).trimmed();
        letGo();
        return;
    }

    // Its threads are on their way, not yet waiting: a reader may still get through, and is
    // asked again until one waits.
    const QString commandLine = QStringLiteral("/proc/%1/cmdline").arg(pid());
    holds_ = waitUntil(
        [&] {
            if (probe_.state() == QProcess::NotRunning) {
                probe_.waitForFinished(0);
                probe_.start(QStringLiteral("/bin/cat"), {commandLine});
                probe_.waitForStarted(patienceMs);
            }
            return waitsInRead(probe_.processId());
        },
        std::chrono::milliseconds(patienceMs));
}

HeldMemoryProcess::~HeldMemoryProcess() {
    letGo();
}

void HeldMemoryProcess::letGo() {
    if (process_.state() != QProcess::NotRunning) {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(patienceMs)) {
            process_.kill();
            process_.waitForFinished(patienceMs);
        }
    }
    if (probe_.state() != QProcess::NotRunning && !probe_.waitForFinished(patienceMs)) {
        probe_.kill();
        probe_.waitForFinished(patienceMs);
    }
    // The server is not this process's child: it is waited for by its state.
    if (server_ > 0) {
        waitUntil([&] { return stateOf(server_) == 0 || stateOf(server_) == 'Z'; },
                  std::chrono::milliseconds(patienceMs));
        server_ = 0;
    }
}

} // namespace morvanex::test
