#pragma once

#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace morvanex::platform {

// Reads of other processes' memory (their command lines), each on a thread of its own, so that
// a process whose memory cannot be read now holds up nobody else.
//
// The kernel reads another process's memory holding that process's memory map, and waits for
// the map as long as it takes. Behind a file system that stopped answering (a thread of the
// process waiting on a page of a hung share, a change of its mappings queued behind it) that is
// for good: the read ends only with the process, or with the share. So the caller waits for a
// read up to a deadline, and no longer; a read that did not come back by then stays out on its
// thread, the process is not read again while it is out, and its answer, should it come, is
// handed to the next ask. The threads are detached, never joined: one that waits in the kernel
// ends when its read does, or with the program (the kernel's wait gives way to the end of the
// process; only a leak checker's stop of every thread at exit, in sanitized builds, waits for
// it). Used by one thread at a time.
class ProcessMemoryReads {
public:
    // Reads process `pid`; called on the reads' threads, possibly after this object is gone,
    // so it holds what it uses (by value).
    using Reader = std::function<QByteArray(std::int32_t pid)>;

    // How long an ask waits for its read: far beyond what reading memory takes, and short
    // enough that the asks of one sweep on a loaded machine, whose threads wait to be run, keep
    // the first reading well within its wait. A read that misses it is taken at the next sweep.
    static constexpr std::chrono::milliseconds defaultDeadline{50};
    // How many reads may be out at once, of all processes: each holds a thread.
    static constexpr std::size_t defaultMostOut = 8;

    explicit ProcessMemoryReads(Reader reader, std::chrono::milliseconds deadline = defaultDeadline,
                                std::size_t mostOut = defaultMostOut);
    ProcessMemoryReads(const ProcessMemoryReads&) = delete;
    ProcessMemoryReads& operator=(const ProcessMemoryReads&) = delete;

    // The answer of a read of process `pid` started at `startTime` (its start tells it from a
    // later process with the same id), handed out once:
    // - that of a read that came back since an earlier ask, at once;
    // - nothing while a read of it is out, whose answer is kept for a later ask;
    // - else a new read, waited for up to the deadline: its answer, or nothing when it did not
    //   come back by then, or when mostOut reads are out (then none is started).
    std::optional<QByteArray> read(std::int32_t pid, std::uint64_t startTime);

    // Lets go of the answers not asked for since the last call (of processes that ended
    // meanwhile, or never asked again). A read still out stays known until it comes back, so
    // that its process is not read twice at once.
    void forgetUnasked();

    // How many reads are out now (of all processes, asked for again or not).
    std::size_t out() const;

private:
    struct Slot;
    struct Entry {
        std::shared_ptr<Slot> slot;
        bool asked = false; // since the last forgetUnasked
    };

    Reader reader_;
    std::chrono::milliseconds deadline_;
    std::size_t mostOut_;
    // How many reads are out; shared with their threads, which count themselves back.
    std::shared_ptr<std::atomic<std::size_t>> out_ = std::make_shared<std::atomic<std::size_t>>(0);
    std::map<std::pair<std::int32_t, std::uint64_t>, Entry> entries_;
    bool saidFull_ = false; // whether the bound was said reached since reads last came back
};

} // namespace morvanex::platform
