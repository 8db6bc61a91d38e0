#include "platform/ChildStart.h"

#include "platform/Descriptor.h"
#include "platform/OpenFileLimit.h"

#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <pthread.h>
#include <sched.h>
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

// The argument vector, made before the child starts: the child may not allocate.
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

// A child runs in this process's memory, on a stack of its own, until it executes its program
// (CLONE_VM | CLONE_VFORK), while the thread that started it waits: a fork would copy the page
// tables of a process this size, and every thread would then take a copy-on-write fault at its
// next write to each page, which together cost far more than the child's own work.
//
// So the code below runs in the child and must touch nothing of this process's but `Child`:
// system calls only, no allocation, no sanitizer bookkeeping (which lives in this process's
// memory and would be changed for it).
#define CHILD_CODE __attribute__((no_sanitize("address", "undefined"), noinline))

struct Child {
    const ChildStart* start = nullptr;
    char* const* argv = nullptr;
    rlim_t startingSoftLimit = 0; // 0: the open-file limit was never raised
    // The errno with which the child could not become the program; 0 once it executed it.
    int failure = 0;
};

constexpr std::size_t childStackBytes = 64 * 1024;
constexpr std::uintptr_t stackAlignment = 64;

void* stackTop(char* bottom, std::size_t size) {
    const auto end = reinterpret_cast<std::uintptr_t>(bottom + size);
    return reinterpret_cast<void*>(end & ~(stackAlignment - 1));
}

// Every signal with a handler goes back to its default (the handler would run in this
// process's memory), as do those this process ignores or handles on purpose.
CHILD_CODE void defaultSignals() {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0)
            continue;
        if ((current.sa_flags & SA_SIGINFO) != 0 ||
            (current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN))
            ::sigaction(signal, &fallback, nullptr);
    }
    for (const int signal : defaultedSignals)
        ::sigaction(signal, &fallback, nullptr);
}

// In the child: sets it up and executes the program; on failure the errno goes to
// child.failure and the child ends.
CHILD_CODE int becomeProgram(void* argument) {
    Child& child = *static_cast<Child*>(argument);
    const ChildStart& start = *child.start;
    const int wanted[3] = {start.standardInput, start.standardOutput, start.standardError};
    for (int target = 0; target < 3; ++target) {
        const int result =
            wanted[target] == target ? ::fcntl(target, F_SETFD, 0) : ::dup2(wanted[target], target);
        if (result < 0) {
            child.failure = errno;
            ::_exit(127);
        }
    }
    // Every other descriptor closes at exec.
    if (::syscall(SYS_close_range, 3U, ~0U, closeRangeCloexec) != 0) {
        rlimit limit{};
        const rlim_t last = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
        for (rlim_t fd = 3; fd < last; ++fd)
            ::fcntl(int(fd), F_SETFD, FD_CLOEXEC);
    }
    defaultSignals();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Programs written for select() expect descriptors below 1024, not the raised limit.
    if (child.startingSoftLimit != 0) {
        rlimit limit{};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && child.startingSoftLimit <= limit.rlim_max) {
            limit.rlim_cur = child.startingSoftLimit;
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    ::execve(child.argv[0], child.argv, environ);
    child.failure = errno;
    ::_exit(127);
}

// A detached start's starter: in a session of its own, it starts the program as its own child
// and ends as soon as that executed (or could not), so the program is nobody's child here. The
// program's child runs on the lower part of the starter's stack, which the starter does not use
// while it waits.
CHILD_CODE int startInNewSession(void* argument) {
    Child& child = *static_cast<Child*>(argument);
    ::setsid();
    char stack[16 * 1024];
    if (::clone(becomeProgram, stackTop(stack, sizeof stack), CLONE_VM | CLONE_VFORK | SIGCHLD,
                &child) < 0)
        child.failure = errno;
    ::_exit(0);
}

// Starts `entry` as a child in this process's memory and returns once it has executed its
// program or ended: its pid, or -1 with errno set. Every signal is held back meanwhile, so no
// handler runs in the child before it has put them to their defaults.
pid_t cloneChild(int (*entry)(void*), Child& child) {
    const std::unique_ptr<char[]> stack = std::make_unique<char[]>(childStackBytes);
    child.startingSoftLimit = rlim_t(startingSoftOpenFileLimit());
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::clone(entry, stackTop(stack.get(), childStackBytes),
                              CLONE_VM | CLONE_VFORK | SIGCHLD, &child);
    const int error = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return pid;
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
    Child child{&start, argv.pointers.data()};
    const pid_t pid = cloneChild(becomeProgram, child);
    if (pid < 0) {
        error = errnoText("clone", errno);
        return std::nullopt;
    }
    if (child.failure != 0) {
        reapChild(pid, true);
        error = errnoText(start.program, child.failure);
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
    Child child{&start, argv.pointers.data()};
    const pid_t starter = cloneChild(startInNewSession, child);
    if (starter < 0) {
        error = errnoText("clone", errno);
        return false;
    }
    reapChild(starter, true);
    if (child.failure != 0) {
        error = errnoText(start.program, child.failure);
        return false;
    }
    return true;
}

} // namespace morvanex::platform
