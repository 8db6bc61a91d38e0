#pragma once

#include "platform/Descriptor.h"
#include "platform/Roots.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace morvanex::platform {

// The system calls a process handle makes. Each answers as the kernel does, with the error
// number negated so that nothing between the call and its reader can change it: pidfdOpen a
// descriptor the handle then owns (or -errno), the others 0 (or -errno). Tests put calls of
// their own here, answering as a sandbox or another user's process would.
struct ProcessCalls {
    std::function<int(std::int32_t pid)> pidfdOpen;
    std::function<int(int pidfd, int signal)> pidfdSendSignal;
    std::function<int(std::int32_t pid, int signal)> kill;

    // The kernel's own.
    static const ProcessCalls& system();
};

// A hold on one process, taken through a pidfd: signals sent through it reach the process
// that had the id when the handle was taken, or nobody once it has exited, never a later
// process that received the same id. Where pidfds are not to be had (kernels before 5.3, a
// sandbox that refuses the call), the handle falls back to the bare id, checked against the
// process's start time right before each signal: a weaker hold, which a process that ends and
// whose id is given out again between that check and the signal would escape.
class ProcessHandle {
public:
    // Takes hold of the process now running as pid. Invalid for ids below 1 and for ids with
    // no process behind them.
    explicit ProcessHandle(std::int32_t pid, const ProcessCalls& calls = ProcessCalls::system());

    // Takes hold of the process running as pid only when it is the one that started at
    // startTime (clock ticks after boot, field 22 of its stat record under roots.proc, as a
    // reading of the process recorded it): a process read a while ago may have ended since and
    // its id gone to another. Invalid when the process has gone, has ended and waits to be
    // reaped (a zombie), or another holds the id. Such a hold reads the record again right
    // before each signal, so a process that has ended since receives nothing.
    static ProcessHandle ifStartedAt(std::int32_t pid, std::uint64_t startTime,
                                     const Roots& roots = Roots::system(),
                                     const ProcessCalls& calls = ProcessCalls::system());

    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;
    ~ProcessHandle() = default;

    std::int32_t pid() const { return id; }
    // Whether it holds the process: it ran when the handle was taken (whether it may be
    // signalled is send(0)'s to say).
    bool valid() const { return fd.valid() || bareId; }
    // Why an invalid handle holds nothing: ESRCH when there was no such process (or another
    // held its id), else the error of taking hold of it (too many open files, say). 0 for a
    // valid handle.
    int failure() const { return valid() ? 0 : failure_; }

    // Sends the signal (0 checks, sending nothing): 0 when it was sent, else the error number:
    // ESRCH when the process has gone (or, for a hold taken by ifStartedAt, is a zombie), EPERM
    // when this user may not signal it (another user's).
    int send(int number) const;
    // Whether send() sent it.
    bool signal(int number) const { return send(number) == 0; }

private:
    std::int32_t id = 0;
    ProcessCalls calls_;
    Descriptor fd;
    bool bareId = false; // no pidfd to be had: signals go to the id
    int failure_ = 0;
    // For a hold taken by ifStartedAt, the start time the process must still have when a
    // signal is sent, and the stat record that tells it and whether the process has ended.
    std::optional<std::uint64_t> startedAt;
    std::string statPath;
};

// What a process's stat record says of its life.
struct ProcessLife {
    std::uint64_t startTime = 0; // field 22
    // It has ended and waits for its parent to reap it (a zombie): state Z with its last thread
    // gone, or X while the kernel removes it. A first thread that exits while others run leaves
    // state Z too, but the process runs on and takes signals.
    bool ended = false;
};

// The stat record at `path`; nothing when it cannot be read or parsed (the process has gone).
std::optional<ProcessLife> readProcessLife(const std::string& path);

// The start time (field 22) of the stat record at `path`; nothing when it cannot be read or
// parsed (the process has gone).
std::optional<std::uint64_t> readStartTime(const std::string& path);

} // namespace morvanex::platform
