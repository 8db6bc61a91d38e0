#pragma once

#include "platform/Clock.h"
#include "platform/Roots.h"
#include "platform/linux/ProcessTable.h"

#include <QString>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvanex::platform {

// One process as one sweep read it.
struct ProcessReading {
    std::int32_t pid = 0;
    QString name; // display name (see processName)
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

// The display name of a process: the kernel's command name, unless it was cut to its limit:
// then the full program name from the command line or the executable, when that is how the
// cut name continues; "pid N" when the process has no readable name.
QString processName(const ProcessTable& table, std::int32_t pid);

// Reads every process of the machine in one go: the ids, each one's usage and its name. Its
// cost grows with the number of processes, so it is made to run off the main thread: it is
// used by one thread at a time and hands each sweep over by value.
//
// Names are looked up once per process and kept while the process lives, and looked up again
// when the kernel's command name in its stat record differs from the one the kept name was
// made from: a program that replaces itself (exec) keeps its id and its start time.
class ProcessSampler {
public:
    explicit ProcessSampler(const Roots& roots = Roots::system(), Clock clock = Clock::system());

    // One sweep; nothing when the process folder cannot be listed, or once `abandoned` is set
    // (read between two processes: an owner that is going waits for no sweep).
    std::optional<ProcessSweep> sweep(const std::atomic<bool>* abandoned = nullptr);

    // How many names are kept: those of the processes the last sweep read.
    std::size_t keptNames() const { return names.size(); }
    const ProcessTable& processTable() const { return table; }

private:
    struct KeptName {
        QString name;
        std::string madeFrom; // the stat record's command name when it was looked up
        std::uint64_t startTime = 0;
        std::uint64_t sweep = 0; // the last sweep that read the process
    };

    const QString& name(std::int32_t pid, const ProcessUsage& usage);

    ProcessTable table;
    Clock clock;
    std::unordered_map<std::int32_t, KeptName> names;
    std::uint64_t sweeps = 0;
};

} // namespace morvanex::platform
