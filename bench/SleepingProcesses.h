#pragma once

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace morvanex::bench {

// `count` processes that sleep until this object ends, as a build server or a desktop with many
// browser tabs and containers holds them. Each is a fork of one small shell, blocked reading a
// pipe only this object writes to: closing it wakes every one to its end of input, so none
// outlives the bench even when the bench itself is killed.
class SleepingProcesses {
public:
    explicit SleepingProcesses(int count) {
        if (count <= 0) {
            ready_ = true;
            return;
        }
        int input[2];
        int output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // A background job reads /dev/null unless told otherwise: each reads the pipe as 3.
        std::string script = "exec 3<&0; i=0; while [ $i -lt " + std::to_string(count) +
                             " ]; do (read x <&3) & i=$((i + 1)); done; echo ready; read x";
        std::string shell = "/bin/sh";
        std::string flag = "-c";
        char* argv[] = {shell.data(), flag.data(), script.data(), nullptr};
        if (::posix_spawn(&pid_, shell.c_str(), &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        // Made once the shell says so.
        char said[6] = {};
        std::size_t got = 0;
        while (pid_ > 0 && got < sizeof said) {
            const ssize_t n = ::read(output[0], said + got, sizeof said - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += std::size_t(n);
        }
        ::close(output[0]);
        ready_ = std::string(said, got) == "ready\n";
    }
    SleepingProcesses(const SleepingProcesses&) = delete;
    SleepingProcesses& operator=(const SleepingProcesses&) = delete;
    ~SleepingProcesses() {
        if (input_ >= 0)
            ::close(input_);
        int status = 0;
        if (pid_ > 0)
            ::waitpid(pid_, &status, 0);
    }

    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    bool ready_ = false;
};

} // namespace morvanex::bench
