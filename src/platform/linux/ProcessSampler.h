#pragma once

#include "platform/Clock.h"
#include "platform/Roots.h"
#include "platform/linux/ProcessMemoryReads.h"
#include "platform/linux/ProcessTable.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morvanex::platform {

// One process as one sweep read it.
struct ProcessReading {
    std::int32_t pid = 0;
    QString name; // display name (see ProcessSampler)
    ProcessUsage usage;
    // Monotonic seconds when its records were read: a rate over two sweeps is measured over
    // the time between the two reads of that process, which is not the time between the starts
    // of the sweeps once a sweep takes long.
    double readAt = 0;

    bool operator==(const ProcessReading&) const = default;
};

// Every process of the machine that could be read, in the order the kernel listed the ids.
struct ProcessSweep {
    double startedAt = 0; // monotonic seconds
    std::vector<ProcessReading> processes;
};

// How a sampler reads command lines (see ProcessMemoryReads): with the table's own reader
// when none is given.
struct CommandLineReads {
    ProcessMemoryReads::Reader reader;
    std::chrono::milliseconds deadline = ProcessMemoryReads::defaultDeadline;
    std::size_t mostOut = ProcessMemoryReads::defaultMostOut;
};

// Reads every process of the machine in one go: the ids, each one's usage and its name. Its
// cost grows with the number of processes, so it is made to run off the main thread: it is
// used by one thread at a time and hands each sweep over by value.
//
// A process's display name is the kernel's command name, unless it was cut to its limit: then
// the full program name from the command line or the executable, when that is how the cut name
// continues; "pid N" when the process has no readable name. Names are looked up once per
// process and kept while the process lives, and looked up again when the kernel's command name
// in its stat record differs from the one the kept name was made from: a program that replaces
// itself (exec) keeps its id and its start time. A cut name stays the same across an exec of
// another program whose name begins alike ("…-first" into "…-second"), so for those the place of
// the command line in the stat record (which the kernel moves at every exec) counts as a change
// too; where the record hides it (another user's process), the name is looked up again every
// hiddenExecRecheck sweeps instead.
//
// The command line is read from the process's memory, which may not answer for good (see
// ProcessMemoryReads): the sweep goes on without it after a deadline. Until that read comes
// back, the name is made without it (from the executable, or the cut name), and each sweep
// looks it up again; once the read's answer is in, it names the process from then on.
class ProcessSampler {
public:
    explicit ProcessSampler(const Roots& roots = Roots::system(), Clock clock = Clock::system(),
                            CommandLineReads commandLines = {});

    // One sweep; nothing when the process folder cannot be listed, or once `abandoned` is set
    // (read between two processes: an owner that is going waits for no sweep).
    std::optional<ProcessSweep> sweep(const std::atomic<bool>* abandoned = nullptr);

    // How many sweeps a cut name is kept at most when the stat record hides the place of the
    // command line: another user's process is not watched for an exec at every sweep, only
    // named again now and then, one command-line read per such process.
    static constexpr std::uint64_t hiddenExecRecheck = 30;

    // How many names are kept: those of the processes the last sweep read.
    std::size_t keptNames() const { return names.size(); }
    // How many reads of command lines are out (see ProcessMemoryReads::out).
    std::size_t commandLinesOut() const { return commandLines.out(); }
    const ProcessTable& processTable() const { return table; }

private:
    struct KeptName {
        QString name;
        std::string madeFrom; // the stat record's command name when it was looked up
        std::uint64_t startTime = 0;
        // The place of the command line in the stat record when it was looked up.
        std::pair<std::uint64_t, std::uint64_t> arguments;
        std::uint64_t sweep = 0;        // the last sweep that read the process
        std::uint64_t lookedUpAt = 0;   // the sweep that looked the name up last
        bool awaitsCommandLine = false; // made without the command line, which was not read
    };

    const QString& name(std::int32_t pid, const ProcessUsage& usage);
    // Whether a process of a cut name may have replaced its program since kept was looked up.
    bool mayHaveReplacedItself(const KeptName& kept, const ProcessUsage& usage) const;
    // Looks up kept's name (and whether it awaits its command line).
    void lookUp(std::int32_t pid, std::uint64_t startTime, KeptName& kept);

    ProcessTable table;
    Clock clock;
    ProcessMemoryReads commandLines;
    std::unordered_map<std::int32_t, KeptName> names;
    std::uint64_t sweeps = 0;
};

} // namespace morvanex::platform
