#pragma once

#include "platform/Roots.h"

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace morvanex::platform {

// Bytes a process caused to be fetched from or sent to storage since it started.
struct DiskBytes {
    std::uint64_t read = 0;
    std::uint64_t written = 0;

    bool operator==(const DiskBytes&) const = default;
};

// One process's cumulative resource usage at one moment.
struct ProcessUsage {
    std::uint64_t cpuNanos = 0; // user + system processor time, in nanoseconds
    // When the process started, in clock ticks after boot. Two readings of one process id
    // with different start times belong to two different processes (the id was reused).
    std::uint64_t startTime = 0;
    // Resident set size. The cheapest footprint Linux offers: it comes with the same record
    // as the processor times, where a proportional or private figure would need smaps.
    std::uint64_t residentBytes = 0;
    // Absent when the io record cannot be read: another user's process, or one that exited
    // between the two reads.
    std::optional<DiskBytes> disk;
    // How many threads the process runs; 0 when the record does not say.
    std::uint64_t threads = 0;
    // The kernel's command name as the stat record gives it (it changes at exec, which keeps
    // the id and the start time); empty when no stat record was read (a kernel thread's
    // schedstat record instead).
    std::string shortName;
    // Where the command line lies in the process's memory (see StatFields): both move at every
    // exec, which keeps the id and the start time, and may keep a command name cut to its limit.
    std::uint64_t argumentsStart = 0;
    std::uint64_t argumentsEnd = 0;

    bool operator==(const ProcessUsage&) const = default;
};

// The fields of a /proc/<pid>/stat line that the process table uses, in the kernel's units.
struct StatFields {
    std::string_view shortName; // the command name between the parentheses
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t threads = 0;
    std::uint64_t startTicks = 0;
    std::uint64_t residentPages = 0;
    std::uint64_t flags = 0; // the kernel's PF_ flags
    // Where the command line lies in the process's memory (fields 48 and 49, since Linux 3.5):
    // the kernel places it anew at every exec. Both 0 where the record does not show them: a
    // process the reader may not look into (another user's, one that is not dumpable), a kernel
    // thread, an older kernel's shorter line.
    std::uint64_t argumentsStart = 0;
    std::uint64_t argumentsEnd = 0;
};

// Parses a stat line. The command name may hold spaces and parentheses, so the fields start
// after the LAST ")". Nothing for a line without the fields up to the resident size; the place of
// the command line is read where the line has it.
std::optional<StatFields> parseStat(std::string_view line);

// Parses an io record ("read_bytes: N" and "write_bytes: N" lines). Nothing when either is
// missing or malformed.
std::optional<DiskBytes> parseIo(std::string_view text);

// The processes of the machine as procfs shows them under roots.proc, read straight from
// the kernel with open/read into stack buffers: the monitor reads every process on every
// tick, so that path allocates nothing.
//
// Opening and closing a procfs file costs more than reading it, so the table keeps the stat
// and io files of the processes it reads open between reads and reads them again from the
// start. A kept file stays bound to the process it was opened for: once that process has
// exited, reading fails, and the id is opened afresh (whichever process holds it now). How
// many files it keeps follows the soft open-file limit (see keptFilesPolicy), so the rest of
// the application keeps its descriptors, and low ones.
// How many files the process table may keep open, and the lowest descriptor it puts them at.
struct KeptFilesPolicy {
    std::size_t limit = 0;
    int lowestDescriptor = 0;

    bool operator==(const KeptFilesPolicy&) const = default;
};

// For a soft open-file limit of at least 4096 (raised at start on most machines): a quarter of
// it, kept at descriptor 1024 and above, so the first 1024 stay free for code written for
// select(). Below that: a quarter, at most 512 files, wherever the kernel puts them. Unknown
// or unlimited: 512.
KeptFilesPolicy keptFilesPolicy(std::optional<std::uint64_t> softLimit);

class ProcessTable {
public:
    // The kernel keeps this many bytes of a command name; longer names are cut.
    static constexpr int shortNameLimit = 15;

    // keptFilesLimit: the most files kept open; by default keptFilesPolicy of the soft
    // open-file limit at construction.
    explicit ProcessTable(const Roots& roots = Roots::system(),
                          std::optional<std::size_t> keptFilesLimit = std::nullopt);
    ~ProcessTable();
    ProcessTable(const ProcessTable&) = delete;
    ProcessTable& operator=(const ProcessTable&) = delete;

    // The process ids (numeric entries of the process folder) in the order the kernel lists
    // them; empty when the folder cannot be read. Each call closes the files of processes not
    // read since the previous call, and a listing all of them when the folder is another one.
    // While the kernel has created no process or thread since the last listing (the last id it
    // gave out, in the folder's loadavg when the folder is this process's own, moved in neither
    // direction), every other call answers with the ids of the last listing less the ones
    // usage() found ended, without listing the folder again. A process the cursor does not
    // tell of (its id given out again after the cursor was set back, as a restored checkpoint
    // does, or one still being made as the folder was listed) is so listed by the second call
    // after it appeared, at the latest.
    std::vector<std::int32_t> pids();

    // How many times pids() has listed the folder.
    std::uint64_t listings() const { return listings_; }

    // Processor time, start time and resident size from stat, storage bytes from io; a kernel
    // thread's processor time from schedstat once it has been read through stat (see the
    // definition). Nothing when stat cannot be read or parsed (the process has gone).
    std::optional<ProcessUsage> usage(std::int32_t pid);

    // The kernel's command name (comm), at most shortNameLimit bytes; empty when unreadable.
    QByteArray shortName(std::int32_t pid) const;

    // The first word of the command line (argv[0]); empty for kernel threads and on error.
    // The kernel reads it from the process's memory, holding its memory map, for as long as that
    // takes, which may be for good (see ProcessMemoryReads).
    QByteArray firstArgument(std::int32_t pid) const;
    // The same read by a function that holds nothing of the table, for a thread that may
    // outlive it.
    std::function<QByteArray(std::int32_t pid)> firstArgumentReader() const;

    // Where the executable lives (the exe link), without the " (deleted)" mark the kernel
    // appends once the file was removed or replaced; empty when unreadable.
    QByteArray executablePath(std::int32_t pid) const;

    // How many files the table keeps open now.
    std::size_t keptFiles() const;

    // Units of the raw records, for callers converting them.
    static std::uint64_t ticksPerSecond();
    static std::uint64_t pageSize();

    // How far a process's processor time as read can be from the time it really ran, in
    // nanoseconds: stat gives user and system time each cut to whole clock ticks, and the
    // kernel brings a running task's time up to date only at its processor's scheduler tick
    // (100 a second at the least) or when the task stops running.
    static std::uint64_t processorTimeError();

private:
    struct KeptFiles;

    // The id the kernel gave out last, when the folder's ids can be told from it.
    std::optional<std::int64_t> lastCreatedId() const;

    std::string proc; // roots.proc as file-system bytes
    std::unique_ptr<KeptFiles> kept;
    bool ownNamespace = false;
    bool schedstatCounts = false;           // whether schedstat records hold run times
    std::vector<std::int32_t> listed;       // the last listing
    std::optional<std::int64_t> listedUpTo; // the last id created when it was made
    bool reusedListing = false;             // whether the last call listed nothing
    std::unordered_set<std::int32_t> ended; // listed ids whose stat could not be read
    std::uint64_t listings_ = 0;
};

} // namespace morvanex::platform
