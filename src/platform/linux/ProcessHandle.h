#pragma once

#include "platform/Roots.h"

#include <cstdint>
#include <optional>
#include <string>

namespace morvanex::platform {

// A hold on one process, taken through a pidfd: signals sent through it reach the process
// that had the id when the handle was taken, or nobody once it has exited, never a later
// process that received the same id. Kernels without pidfds (before 5.3) fall back to the
// bare id.
class ProcessHandle {
public:
    // Takes hold of the process now running as pid. Invalid for ids below 1 and for ids with
    // no process behind them.
    explicit ProcessHandle(std::int32_t pid);

    // Takes hold of the process running as pid only when it is the one that started at
    // startTime (clock ticks after boot, field 22 of its stat record under roots.proc, as a
    // reading of the process recorded it): a process read a while ago may have ended since and
    // its id gone to another. Invalid when the process has gone or another holds the id.
    static ProcessHandle ifStartedAt(std::int32_t pid, std::uint64_t startTime,
                                     const Roots& roots = Roots::system());

    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    std::int32_t pid() const { return id; }
    bool valid() const { return fd >= 0 || bareId; }

    // Sends the signal; false when the process has gone or refuses it (another user's).
    bool signal(int number) const;

private:
    void release();

    std::int32_t id = 0;
    int fd = -1;
    bool bareId = false; // no pidfd support: signals go to the id
    // Without a pidfd, the start time the process must still have when a signal is sent, and
    // the stat record that tells it.
    std::optional<std::uint64_t> startedAt;
    std::string statPath;
};

// The start time (field 22) of the stat record at `path`; nothing when it cannot be read or
// parsed (the process has gone).
std::optional<std::uint64_t> readStartTime(const std::string& path);

} // namespace morvanex::platform
