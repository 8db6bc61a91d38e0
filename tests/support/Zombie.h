#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvanex::test {

// A child of the test that has exited and is not reaped yet (a zombie) while this lives; reaped
// when it goes.
class Zombie {
public:
    Zombie() : pid_(::fork()) {
        if (pid_ == 0)
            ::_exit(0);
        // Waits until the child has exited, and leaves it unreaped.
        siginfo_t info{};
        exited_ = pid_ > 0 && ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT) == 0;
    }
    Zombie(const Zombie&) = delete;
    Zombie& operator=(const Zombie&) = delete;
    ~Zombie() {
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }

    // Whether the child was made and has exited.
    bool exited() const { return exited_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_;
    bool exited_ = false;
};

} // namespace morvanex::test
