#include "platform/linux/MemoryStatistics.h"

#include "platform/ParseNumber.h"
#include "platform/linux/ProcFiles.h"

#include <algorithm>
#include <array>

namespace morvanex::platform {
namespace {

using Values = QHash<QByteArray, std::uint64_t>;

// The figures of /proc/meminfo this file uses: the rest of its fifty-odd lines are not kept.
constexpr QByteArrayView memInfoKeys[] = {
    "MemTotal",   "MemAvailable", "SwapTotal",  "SwapFree", "Shmem",   "Cached",      "AnonPages",
    "SUnreclaim", "KernelStack",  "PageTables", "Zswap",    "Buffers", "SReclaimable"};

// The swap counters of /proc/vmstat; its nearly two hundred other lines are skipped.
constexpr QByteArrayView swapCounterKeys[] = {"pswpin", "pswpout"};

// Stall shares above these mean the machine is short of memory: some tasks waiting is a
// warning, all tasks waiting at once is critical.
constexpr double warningSomeShare = 10.0;
constexpr double criticalFullShare = 5.0;

std::optional<double> avg10(QByteArrayView line) {
    // "some avg10=0.00 avg60=0.00 avg300=0.00 total=0"
    std::array<QByteArrayView, 6> fields;
    const auto count = std::min(std::size_t(procfiles::splitFields(line, fields)), fields.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!fields[i].startsWith("avg10="))
            continue;
        if (const auto value = parseReal(fields[i].sliced(6), NumberText::leading))
            return value;
    }
    return std::nullopt;
}

} // namespace

std::optional<MemInfo> readMemInfo(const Roots& roots) {
    static procfiles::LoggedRead file("memory figures");
    const auto text = file.read(roots.proc + QStringLiteral("/meminfo"));
    if (!text)
        return std::nullopt;
    MemInfo memory{procfiles::keyValues(*text, memInfoKeys)};
    if (!memory.kib.contains("MemTotal"))
        return std::nullopt;
    return memory;
}

std::optional<VMStatistics> readVMStatistics(const Roots& roots, std::int64_t pageSize) {
    const auto memory = readMemInfo(roots);
    if (!memory)
        return std::nullopt;
    return vmStatistics(*memory, roots, pageSize);
}

std::optional<VMStatistics> vmStatistics(const MemInfo& memory, const Roots& roots,
                                         std::int64_t pageSize) {
    if (pageSize <= 0)
        return std::nullopt;
    // /proc/meminfo counts KiB.
    const auto pages = [pageSize](std::uint64_t kib) {
        return kib * 1024 / std::uint64_t(pageSize);
    };
    const auto kib = [&memory](const char* key) { return memory.kib.value(key, 0); };

    // tmpfs files and shared segments (Shmem) sit in the page cache, but nothing can reclaim
    // them without swap: they are memory in use, as processes' own, not cache.
    const std::uint64_t shared = kib("Shmem");
    const std::uint64_t cached = kib("Cached");

    VMStatistics stats;
    stats.internalPages = pages(kib("AnonPages") + shared);
    // Locked pages (Unevictable) are already counted where they belong, as processes' memory
    // or as files: adding them here would count them twice.
    stats.wiredPages = pages(kib("SUnreclaim") + kib("KernelStack") + kib("PageTables"));
    stats.compressorPages = pages(kib("Zswap"));
    stats.externalPages =
        pages((cached > shared ? cached - shared : 0) + kib("Buffers") + kib("SReclaimable"));
    if (const auto text = procfiles::read(roots.proc + QStringLiteral("/vmstat"))) {
        // Memory moved to and from swap, already in pages; pgpgin and pgpgout would count every
        // block read and written, which is disk traffic, not paging.
        const Values counters = procfiles::keyValues(*text, swapCounterKeys);
        stats.pageins = counters.value("pswpin", 0);
        stats.pageouts = counters.value("pswpout", 0);
    }
    return stats;
}

std::optional<std::uint64_t> readPhysicalMemory(const Roots& roots) {
    const auto memory = readMemInfo(roots);
    if (!memory)
        return std::nullopt;
    return memory->kib.value("MemTotal") * 1024;
}

std::optional<std::int64_t> readAvailablePercent(const Roots& roots) {
    const auto memory = readMemInfo(roots);
    return memory ? availablePercent(*memory) : std::nullopt;
}

std::optional<std::int64_t> availablePercent(const MemInfo& memory) {
    const Values& values = memory.kib;
    if (!values.contains("MemAvailable") || values.value("MemTotal") == 0)
        return std::nullopt;
    const double share = double(values.value("MemAvailable")) / double(values.value("MemTotal"));
    return std::int64_t(std::clamp(share, 0.0, 1.0) * 100 + 0.5);
}

std::optional<SwapUsage> readSwapUsage(const Roots& roots) {
    const auto memory = readMemInfo(roots);
    return memory ? swapUsage(*memory) : std::nullopt;
}

std::optional<SwapUsage> swapUsage(const MemInfo& memory) {
    const Values& values = memory.kib;
    if (!values.contains("SwapTotal") || !values.contains("SwapFree"))
        return std::nullopt;
    SwapUsage swap;
    swap.total = values.value("SwapTotal") * 1024;
    swap.avail = std::min(values.value("SwapFree") * 1024, swap.total);
    swap.used = swap.total - swap.avail;
    return swap;
}

std::optional<std::int64_t> readPressureLevel(const Roots& roots) {
    const auto text = procfiles::read(roots.proc + QStringLiteral("/pressure/memory"));
    if (!text)
        return std::nullopt;
    std::optional<double> some;
    std::optional<double> full;
    procfiles::forEachLine(*text, [&](QByteArrayView line) {
        if (line.startsWith("some "))
            some = avg10(line);
        else if (line.startsWith("full "))
            full = avg10(line);
        return true;
    });
    if (!some)
        return std::nullopt;
    if (full.value_or(0) >= criticalFullShare)
        return 4;
    return *some >= warningSomeShare ? 2 : 1;
}

} // namespace morvanex::platform
