#include "platform/ChildStart.h"

#include "platform/Descriptor.h"
#include "platform/OpenFileLimit.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace morvanex::platform {

namespace {

#ifndef CLOSE_RANGE_CLOEXEC
constexpr unsigned closeRangeCloexec = 1U << 2;
#else
constexpr unsigned closeRangeCloexec = CLOSE_RANGE_CLOEXEC;
#endif

// Signals this process handles or holds back; the child starts with their default action.
constexpr int defaultedSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE, SIGXCPU};

QString errnoText(const QByteArray& what, int error) {
    return QStringLiteral("%1: %2").arg(QFile::decodeName(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// The argument vector, made before forking: the child may not allocate.
struct ArgumentVector {
    std::vector<QByteArray> texts;
    std::vector<char*> pointers;

    ArgumentVector(const QByteArray& program, const QStringList& arguments) {
        texts.push_back(program);
        for (const QString& argument : arguments)
            texts.push_back(QFile::encodeName(argument));
        for (QByteArray& text : texts)
            pointers.push_back(text.data());
        pointers.push_back(nullptr);
    }
};

void reportFailure(int errorPipe, int error) {
    while (::write(errorPipe, &error, sizeof error) < 0 && errno == EINTR) {
    }
}

// In the forked child, where only async-signal-safe calls may run: sets the child up and
// executes the program; on failure the errno goes to `errorPipe` (closed on exec).
[[noreturn]] void becomeProgram(const ChildStart& start, char* const* argv, int errorPipe) {
    const int wanted[3] = {start.standardInput, start.standardOutput, start.standardError};
    for (int target = 0; target < 3; ++target) {
        const int result =
            wanted[target] == target ? ::fcntl(target, F_SETFD, 0) : ::dup2(wanted[target], target);
        if (result < 0) {
            reportFailure(errorPipe, errno);
            ::_exit(127);
        }
    }
    // Every other descriptor closes at exec; the error pipe only then.
    if (::syscall(SYS_close_range, 3U, ~0U, closeRangeCloexec) != 0) {
        rlimit limit{};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        for (rlim_t fd = 3; fd < last; ++fd)
            ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int signal : defaultedSignals)
        ::sigaction(signal, &fallback, nullptr);
    restoreStartingOpenFileLimit();
    ::execve(argv[0], argv, environ);
    reportFailure(errorPipe, errno);
    ::_exit(127);
}

// The errno the child reported before it could execute the program; 0 once it executed.
int childFailure(int errorPipe) {
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(errorPipe, &error, sizeof error)) < 0 && errno == EINTR) {
    }
    return got == ssize_t(sizeof error) ? error : 0;
}

} // namespace

std::optional<int> reapChild(pid_t pid, bool wait) {
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, wait ? 0 : WNOHANG);
        if (done < 0 && errno == EINTR)
            continue;
        if (done == pid)
            return status;
        if (done < 0)
            return -1;
        return std::nullopt;
    }
}

std::optional<pid_t> startChild(const ChildStart& start, QString& error) {
    const ArgumentVector argv(start.program, start.arguments);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errnoText("pipe", errno);
        return std::nullopt;
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    const pid_t pid = ::fork();
    if (pid < 0) {
        error = errnoText("fork", errno);
        return std::nullopt;
    }
    if (pid == 0)
        becomeProgram(start, argv.pointers.data(), writeEnd.get());
    writeEnd.reset();
    if (const int failure = childFailure(readEnd.get()); failure != 0) {
        reapChild(pid, true);
        error = errnoText(start.program, failure);
        return std::nullopt;
    }
    return pid;
}

bool startDetached(const QString& program, const QStringList& arguments, QString& error) {
    const QString path =
        program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    if (path.isEmpty()) {
        error = QStringLiteral("%1: not found").arg(program);
        return false;
    }
    const Descriptor nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!nothing.valid()) {
        error = errnoText("/dev/null", errno);
        return false;
    }
    const ChildStart start{QFile::encodeName(path), arguments, nothing.get(), STDERR_FILENO,
                           STDERR_FILENO};
    const ArgumentVector argv(start.program, start.arguments);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errnoText("pipe", errno);
        return false;
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    // A child that starts the program and ends at once: the program is then nobody's child
    // here, and in a session of its own it outlives this process's terminal.
    const pid_t between = ::fork();
    if (between < 0) {
        error = errnoText("fork", errno);
        return false;
    }
    if (between == 0) {
        ::setsid();
        const pid_t pid = ::fork();
        if (pid == 0)
            becomeProgram(start, argv.pointers.data(), writeEnd.get());
        if (pid < 0)
            reportFailure(writeEnd.get(), errno);
        ::_exit(0);
    }
    writeEnd.reset();
    reapChild(between, true);
    if (const int failure = childFailure(readEnd.get()); failure != 0) {
        error = errnoText(start.program, failure);
        return false;
    }
    return true;
}

} // namespace morvanex::platform
