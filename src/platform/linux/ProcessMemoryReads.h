#pragma once

#include <QByteArray>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace morvanex::platform {

// Reads of other processes' memory (their command lines), made on a few threads of their own,
// so that a process whose memory cannot be read now holds up nobody else.
//
// The kernel reads another process's memory holding that process's memory map, and waits for
// the map as long as it takes. Behind a file system that stopped answering (a thread of the
// process waiting on a page of a hung share, a change of its mappings queued behind it) that is
// for good: the read ends only with the process, or with the share. So the caller waits for a
// read up to a deadline, and no longer; a read that did not come back by then stays out on its
// thread, the process is not read again while it is out, and its answer, should it come, is
// handed to the next ask.
//
// The threads are kept between reads: an ask hands its read to a thread that waits for one, and
// a thread is made only when none waits, that is when the others are out on reads that did not
// come back; so there are at most mostOut threads out and one waiting. A thread whose late read
// comes back waits for the next read, or ends when another already waits. Reads that answer
// thus cost a hand-over each, not a thread each. The threads hold what they share with this object
// (the reader, the answers, the count of reads out), so they may outlive it: they are detached,
// never joined. Once this object is gone, a waiting thread ends at once, and one whose read waits
// in the kernel ends when its read does, or with the program (the kernel's wait gives way to the
// end of the process; only a leak checker's stop of every thread at exit, in sanitized builds,
// waits for it).
//
// A read out for long (stuckAfter) is said once; reads that are merely slow, as on a loaded
// machine, are said only at debug level. Used by one thread at a time.
class ProcessMemoryReads {
public:
    // Reads process `pid`; called on the reads' threads, several at once and possibly after
    // this object is gone, so it holds what it uses (by value).
    using Reader = std::function<QByteArray(std::int32_t pid)>;

    // How long an ask waits for its read: far beyond what reading memory takes, and short
    // enough that the asks of one sweep on a loaded machine, whose threads wait to be run, keep
    // the first reading well within its wait. A read that misses it is taken at the next sweep.
    static constexpr std::chrono::milliseconds defaultDeadline{50};
    // How many reads may be out at once, of all processes: each holds a thread.
    static constexpr std::size_t defaultMostOut = 8;
    // How long a read is out before it is said: well past what a loaded machine's wait to run
    // a thread takes, so that only reads waiting in the kernel for a reason of their own are.
    static constexpr std::chrono::milliseconds defaultStuckAfter{10000};

    explicit ProcessMemoryReads(Reader reader, std::chrono::milliseconds deadline = defaultDeadline,
                                std::size_t mostOut = defaultMostOut,
                                std::chrono::milliseconds stuckAfter = defaultStuckAfter);
    ProcessMemoryReads(const ProcessMemoryReads&) = delete;
    ProcessMemoryReads& operator=(const ProcessMemoryReads&) = delete;
    // Tells the threads waiting for a read to end; waits for none.
    ~ProcessMemoryReads();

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
    struct Read;
    struct Readers;
    struct Entry {
        std::shared_ptr<Read> read;
        bool asked = false; // since the last forgetUnasked
        std::chrono::steady_clock::time_point startedAt;
        bool saidStuck = false;
    };
    using Key = std::pair<std::int32_t, std::uint64_t>;

    bool cameBack(const Entry& entry) const;
    bool stuck(const Entry& entry, std::chrono::steady_clock::time_point now) const;
    // Says the read of `key`'s process once it has been out for stuckAfter.
    void sayIfStuck(const Key& key, Entry& entry, std::chrono::steady_clock::time_point now);
    void sayFull(std::size_t out, std::chrono::steady_clock::time_point now);

    // Shared with the threads, which hold it as long as they run.
    std::shared_ptr<Readers> readers_;
    std::chrono::milliseconds deadline_;
    std::size_t mostOut_;
    std::chrono::milliseconds stuckAfter_;
    std::map<Key, Entry> entries_;
    bool saidFull_ = false; // whether the bound was said reached since a read last started
    // How many reads were out for long when the bound was last said reached because of them:
    // said again only when more are.
    std::size_t stuckWhenSaidFull_ = 0;
};

} // namespace morvanex::platform
