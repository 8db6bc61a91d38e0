#include "platform/linux/ProcessSampler.h"

#include <utility>

namespace morvanex::platform {
namespace {

QByteArray baseName(const QByteArray& path) {
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace

ProcessSampler::ProcessSampler(const Roots& roots, Clock sweepClock, CommandLineReads reads)
    : table(roots), clock(std::move(sweepClock)),
      commandLines(reads.reader ? std::move(reads.reader) : table.firstArgumentReader(),
                   reads.deadline, reads.mostOut) {}

std::optional<ProcessSweep> ProcessSampler::sweep(const std::atomic<bool>* abandoned) {
    ProcessSweep result;
    result.startedAt = clock.monotonic();
    const std::vector<std::int32_t> pids = table.pids();
    if (pids.empty())
        return std::nullopt;
    ++sweeps;
    result.processes.reserve(pids.size());
    for (const std::int32_t pid : pids) {
        if (abandoned && abandoned->load(std::memory_order_relaxed))
            return std::nullopt;
        if (pid <= 0)
            continue;
        auto usage = table.usage(pid);
        if (!usage)
            continue;
        ProcessReading reading;
        reading.readAt = clock.monotonic();
        reading.pid = pid;
        reading.name = name(pid, *usage);
        reading.usage = std::move(*usage);
        result.processes.push_back(std::move(reading));
    }
    std::erase_if(names, [&](const auto& entry) { return entry.second.sweep != sweeps; });
    commandLines.forgetUnasked();
    return result;
}

const QString& ProcessSampler::name(std::int32_t pid, const ProcessUsage& usage) {
    KeptName& kept = names[pid];
    // A new id, an id taken over by another process, or a process that replaced its program or
    // renamed itself. A record without the command name (a kernel thread's) tells of no change.
    const bool stale = kept.sweep == 0 || kept.startTime != usage.startTime ||
                       (!usage.shortName.empty() && usage.shortName != kept.madeFrom) ||
                       mayHaveReplacedItself(kept, usage);
    if (stale) {
        kept.madeFrom = usage.shortName;
        kept.startTime = usage.startTime;
        kept.arguments = {usage.argumentsStart, usage.argumentsEnd};
    }
    // A name made without its command line is made again once the read comes back.
    if (stale || kept.awaitsCommandLine)
        lookUp(pid, usage.startTime, kept);
    kept.sweep = sweeps;
    return kept.name;
}

bool ProcessSampler::mayHaveReplacedItself(const KeptName& kept, const ProcessUsage& usage) const {
    // An uncut name changes with the program; a kernel thread's record (no name) runs none.
    if (usage.shortName.size() != std::size_t(ProcessTable::shortNameLimit))
        return false;
    const std::pair place{usage.argumentsStart, usage.argumentsEnd};
    // Shown or hidden from one sweep to the next is an exec too: one of a program that the
    // kernel marks as not to be looked into (setuid), or out of one.
    if (place != kept.arguments)
        return true;
    return place.first == 0 && sweeps - kept.lookedUpAt >= hiddenExecRecheck;
}

void ProcessSampler::lookUp(std::int32_t pid, std::uint64_t startTime, KeptName& kept) {
    kept.awaitsCommandLine = false;
    kept.lookedUpAt = sweeps;
    const QByteArray shortName = table.shortName(pid);
    if (shortName.isEmpty()) {
        kept.name = QStringLiteral("pid ") + QString::number(pid);
        return;
    }
    if (shortName.size() == ProcessTable::shortNameLimit) {
        const auto continues = [&](const QByteArray& candidate) {
            return candidate.size() > shortName.size() && candidate.startsWith(shortName);
        };
        const std::optional<QByteArray> argument = commandLines.read(pid, startTime);
        kept.awaitsCommandLine = !argument;
        if (const QByteArray program = baseName(argument.value_or(QByteArray()));
            continues(program)) {
            kept.name = QString::fromUtf8(program);
            return;
        }
        // The executable's link is read without the process's memory.
        if (const QByteArray executable = baseName(table.executablePath(pid));
            continues(executable)) {
            kept.name = QString::fromUtf8(executable);
            return;
        }
    }
    kept.name = QString::fromUtf8(shortName);
}

} // namespace morvanex::platform
