/*
 * Starts a child with posix_spawn so that each of its three standard descriptors is exactly a
 * given descriptor of the test process, or closed, with the signal mask and dispositions reset.
 * The pid is kept only when the spawn succeeded. waitFor polls for the end and caches the wait
 * status, and the destructor kills and reaps a child whose status was never collected.
 * describeStatus and endProcess serve tests that report on a process or stop a QProcess.
 */
#include "e2e/ChildProcess.h"

#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace morvanex::test {

namespace {

// Owned copies of the texts and the null-terminated pointer array exec wants.
class CStrings {
public:
    explicit CStrings(const QStringList& texts) {
        for (const QString& text : texts)
            storage_.push_back(text.toLocal8Bit().toStdString());
        for (std::string& text : storage_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }

private:
    std::vector<std::string> storage_;
    std::vector<char*> pointers_;
};

} // namespace

ChildProcess::ChildProcess(const QStringList& command, const QProcessEnvironment& environment,
                           std::array<int, 3> descriptors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd) {
        const int source = descriptors[std::size_t(fd)];
        // A negative entry closes the child's descriptor; otherwise that descriptor is duplicated
        // onto 0, 1 or 2.
        if (source < 0)
            posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_adddup2(&actions, source, fd);
    }
    // The child starts with the default dispositions and no blocked signals, whatever the test
    // process has set up.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    // Without these flags, the empty mask and the default dispositions set above are not applied.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    CStrings arguments(command);
    CStrings variables(environment.toStringList());
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the program must be a path. On failure pid_ stays -1
    // and started() is false.
    if (::posix_spawn(&pid, arguments.get()[0], &actions, &attributes, arguments.get(),
                      variables.get()) == 0)
        pid_ = pid;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // A set status_ means waitFor already reaped the child, so its pid must not be signalled
    // again.
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::optional<int> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || status_)
        return status_;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        // Polls with WNOHANG every 5 ms; a waitpid error ends the wait at once with nothing.
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) {
            // The status is kept, so later calls return it without waiting.
            status_ = status;
            return status_;
        }
        if (ended < 0 || std::chrono::steady_clock::now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A plain exit with code 2 reads "exit 2"; a child ended by SIGKILL reads "signal 9".
std::string describeStatus(const std::optional<int>& status) {
    if (!status)
        return "still running";
    if (WIFEXITED(*status))
        return "exit " + std::to_string(WEXITSTATUS(*status));
    if (WIFSIGNALED(*status))
        return "signal " + std::to_string(WTERMSIG(*status));
    return "status " + std::to_string(*status);
}

void endProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // SIGTERM gets ten seconds; after that comes SIGKILL, with five more seconds to end.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace morvanex::test
