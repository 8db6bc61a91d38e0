#include "platform/linux/ProcessTable.h"

#include "platform/Descriptor.h"
#include "platform/OpenFileLimit.h"
#include "platform/ParseNumber.h"
#include "platform/linux/ProcFiles.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <span>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace morvanex::platform {
namespace {

constexpr std::size_t pathCapacity = 4096;
using PathBuffer = std::array<char, pathCapacity>;

struct DirectoryCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// "<root>/<pid>/<leaf>", zero-terminated, in the caller's buffer; false when it does not fit.
bool buildPath(PathBuffer& out, std::string_view root, std::int32_t pid, std::string_view leaf) {
    std::array<char, 16> digits{};
    const auto converted = std::to_chars(digits.data(), digits.data() + digits.size(), pid);
    const std::string_view number(digits.data(), std::size_t(converted.ptr - digits.data()));
    if (root.size() + number.size() + leaf.size() + 3 > out.size())
        return false;
    char* at = out.data();
    for (const std::string_view part :
         {root, std::string_view("/"), number, std::string_view("/"), leaf})
        at = std::copy(part.begin(), part.end(), at);
    *at = '\0';
    return true;
}

enum class Fit { whole, prefix };

Descriptor openRecord(const char* path) {
    return Descriptor(::open(path, O_RDONLY | O_CLOEXEC));
}

// Reads a record from its start in one read: procfs produces a whole record at once when the
// buffer is large enough, and again on every read from offset 0. With Fit::whole a record
// that fills the buffer counts as cut and fails.
std::optional<std::string_view> readRecord(const Descriptor& file, std::span<char> buffer,
                                           Fit fit = Fit::whole) {
    if (!file.valid())
        return std::nullopt;
    ssize_t length = 0;
    do {
        length = ::pread(file.get(), buffer.data(), buffer.size(), 0);
    } while (length < 0 && errno == EINTR);
    if (length < 0 || (fit == Fit::whole && std::size_t(length) >= buffer.size()))
        return std::nullopt;
    return std::string_view(buffer.data(), std::size_t(length));
}

std::optional<std::string_view> readRecord(const char* path, std::span<char> buffer, Fit fit) {
    return readRecord(openRecord(path), buffer, fit);
}

// Moves a descriptor to `lowest` or above; the original when that is not possible (too few
// descriptors left above it).
Descriptor placeAtOrAbove(Descriptor file, int lowest) {
    if (lowest <= 0 || file.get() >= lowest)
        return file;
    const int moved = ::fcntl(file.get(), F_DUPFD_CLOEXEC, lowest);
    return moved >= 0 ? Descriptor(moved) : std::move(file);
}

std::optional<std::int32_t> processId(std::string_view name) {
    const auto value = parseInteger<std::int32_t>(name);
    return value && *value > 0 ? value : std::nullopt;
}

// How many rounds a process of one thread that has not run answers with its records as last
// read, at most, before they are read again.
constexpr std::uint64_t recordsRereadRounds = 5;

// Processor ticks to nanoseconds without the rounding a floating factor would bring.
std::uint64_t ticksToNanos(std::uint64_t ticks) {
    const std::uint64_t hz = ProcessTable::ticksPerSecond();
    constexpr std::uint64_t nanosPerSecond = 1'000'000'000;
    return ticks / hz * nanosPerSecond + ticks % hz * nanosPerSecond / hz;
}

// The run time in nanoseconds, the first of a schedstat record's numbers.
std::optional<std::uint64_t> parseRuntime(std::string_view schedstat) {
    return parseInteger<std::uint64_t>(schedstat.substr(0, schedstat.find(' ')));
}

// The resident size in pages, the second of a statm record's numbers.
std::optional<std::uint64_t> parseResidentPages(std::string_view statm) {
    const auto begin = statm.find(' ');
    if (begin == std::string_view::npos)
        return std::nullopt;
    statm.remove_prefix(begin + 1);
    return parseInteger<std::uint64_t>(statm.substr(0, statm.find_first_of(" \n")));
}

QByteArray bytes(std::string_view text) {
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The first word of process pid's command line under proc; see ProcessTable::firstArgument.
QByteArray readFirstArgument(std::string_view proc, std::int32_t pid) {
    PathBuffer path;
    std::array<char, 4096> buffer;
    if (!buildPath(path, proc, pid, "cmdline"))
        return {};
    const auto text = readRecord(path.data(), buffer, Fit::prefix);
    if (!text)
        return {};
    const auto end = text->find('\0');
    // Without a terminating zero in a full buffer, argv[0] is longer than the buffer.
    if (end == std::string_view::npos && text->size() == buffer.size())
        return {};
    return bytes(text->substr(0, end));
}

} // namespace

KeptFilesPolicy keptFilesPolicy(std::optional<std::uint64_t> softLimit) {
    constexpr std::uint64_t selectRange = 1024; // FD_SETSIZE
    constexpr std::size_t fallbackLimit = 512;
    if (!softLimit || *softLimit == std::uint64_t(RLIM_INFINITY))
        return {fallbackLimit, 0};
    if (*softLimit >= 4 * selectRange)
        return {std::size_t(*softLimit / 4), int(selectRange)};
    return {std::size_t(std::min<std::uint64_t>(*softLimit / 4, fallbackLimit)), 0};
}

std::optional<StatFields> parseStat(std::string_view line) {
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    StatFields fields;
    fields.shortName = line.substr(open + 1, close - open - 1);

    // Fields after the name are numbered from 3 (the state); the ones wanted here are 9 (the
    // kernel's flags), 14 (user ticks), 15 (system ticks), 20 (threads), 22 (start time) and
    // 24 (resident pages).
    std::string_view rest = line.substr(close + 1);
    const auto next = [&rest]() -> std::optional<std::string_view> {
        const auto begin = rest.find_first_not_of(" \n");
        if (begin == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(begin);
        const auto end = std::min(rest.find_first_of(" \n"), rest.size());
        const std::string_view token = rest.substr(0, end);
        rest.remove_prefix(end);
        return token;
    };
    constexpr int lastRequired = 24;
    for (int field = 3; field <= lastRequired; ++field) {
        const auto token = next();
        if (!token)
            return std::nullopt;
        std::uint64_t* target = field == 9    ? &fields.flags
                                : field == 14 ? &fields.userTicks
                                : field == 15 ? &fields.systemTicks
                                : field == 20 ? &fields.threads
                                : field == 22 ? &fields.startTicks
                                : field == 24 ? &fields.residentPages
                                              : nullptr;
        if (!target)
            continue;
        const auto value = parseInteger<std::uint64_t>(*token);
        if (!value)
            return std::nullopt;
        *target = *value;
    }

    // Then, where the line has them, 48 and 49: the place of the command line, a hint that a
    // line of an older kernel does not give, and that is read whole or not at all. The fields
    // between are single numbers the kernel separates by one space each.
    constexpr int argumentsStartField = 48;
    for (int field = lastRequired + 1; field < argumentsStartField; ++field) {
        const auto space = rest.find(' ', 1);
        if (space == std::string_view::npos)
            return fields;
        rest.remove_prefix(space);
    }
    const auto start = next();
    const auto end = next();
    const auto startValue = start ? parseInteger<std::uint64_t>(*start) : std::nullopt;
    const auto endValue = end ? parseInteger<std::uint64_t>(*end) : std::nullopt;
    if (startValue && endValue) {
        fields.argumentsStart = *startValue;
        fields.argumentsEnd = *endValue;
    }
    return fields;
}

std::optional<DiskBytes> parseIo(std::string_view text) {
    std::optional<std::uint64_t> read;
    std::optional<std::uint64_t> written;
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        if (key == "read_bytes")
            read = parseInteger<std::uint64_t>(value);
        else if (key == "write_bytes")
            written = parseInteger<std::uint64_t>(value);
    }
    if (!read || !written)
        return std::nullopt;
    return DiskBytes{*read, *written};
}

// The stat and io files kept open per process id, and which ids the last sample read.
struct ProcessTable::KeptFiles {
    struct Files {
        Descriptor stat; // of a kernel thread: its schedstat record instead
        Descriptor io;
        // A kernel thread's start time, when its processor time is read from schedstat.
        std::optional<std::uint64_t> kernelThreadStart;
        // A kernel thread's run time and storage bytes at its last sample (see readKeptIo).
        std::optional<std::uint64_t> lastRuntime;
        std::optional<DiskBytes> lastDisk;
        std::uint64_t round = 0; // the listing round in which the files were last read
        // The round in which the io record could not be opened: another user's process (its io
        // record is refused to us), or a kernel without per-process storage accounting.
        std::optional<std::uint64_t> ioRefused;
        // A process of one thread: its schedstat record, and what its stat and io records said
        // at the last read, with its run time just before that read and the round of it (see
        // ProcessTable::usage).
        Descriptor schedstat;
        Descriptor statm; // its resident size, read on the rounds its other records are not
        std::optional<ProcessUsage> lastUsage;
        std::optional<std::uint64_t> runtimeBeforeLastRead;
        std::uint64_t lastReadRound = 0;
    };
    using Entries = std::unordered_map<std::int32_t, Files>;

    Entries entries;
    std::size_t open = 0;
    std::size_t limit = 0;
    int lowestDescriptor = 0;
    std::uint64_t round = 0;
    std::optional<std::pair<dev_t, ino_t>> folder; // identity of the listed process folder

    bool mayKeep() const { return open < limit; }

    // Whether to try opening a process's io record now. One that could not be opened is tried
    // again only after a while, not on every sample: half of a desktop's processes belong to
    // other users, and the refusal does not change while the process lives, unless it gives
    // up its privileges.
    bool mayTryIo(const Files& kept) const {
        constexpr std::uint64_t retryRounds = 30;
        return !kept.ioRefused || round - *kept.ioRefused >= retryRounds;
    }

    void keep(Descriptor& slot, Descriptor file) {
        slot = placeAtOrAbove(std::move(file), lowestDescriptor);
        ++open;
    }

    void close(Descriptor& slot) {
        if (slot.valid()) {
            slot.reset();
            --open;
        }
    }

    Entries::iterator forget(Entries::iterator entry) {
        close(entry->second.stat);
        close(entry->second.io);
        close(entry->second.schedstat);
        close(entry->second.statm);
        return entries.erase(entry);
    }

    // Closes the files of ids the last round did not read, and starts a new round.
    void sweep() {
        for (auto entry = entries.begin(); entry != entries.end();)
            entry = entry->second.round == round ? std::next(entry) : forget(entry);
        ++round;
    }

    void clear() {
        for (auto entry = entries.begin(); entry != entries.end();)
            entry = forget(entry);
    }

    // A process's resident size in pages from its statm record, kept open while there is room.
    std::optional<std::uint64_t> readResidentPages(const std::string& proc, std::int32_t pid,
                                                   Files& held, std::span<char> buffer) {
        PathBuffer path;
        if (held.statm.valid()) {
            if (const auto record = readRecord(held.statm, buffer))
                return parseResidentPages(*record);
            close(held.statm);
        }
        if (!buildPath(path, proc, pid, "statm"))
            return std::nullopt;
        Descriptor file = openRecord(path.data());
        const auto record = readRecord(file, buffer);
        if (!record)
            return std::nullopt;
        const auto pages = parseResidentPages(*record);
        if (pages && mayKeep())
            keep(held.statm, std::move(file));
        return pages;
    }

    // Reads a process's io record into usage, through its kept files when it has some.
    void readIo(const std::string& proc, std::int32_t pid, Files* held, std::span<char> buffer,
                ProcessUsage& usage);

    // The same for a process with kept files. For a kernel thread, whose run time
    // (usage.cpuNanos) is from schedstat, the record is read only once that run time moved: a
    // task's storage counters move only while the task itself runs (its reads, writes and
    // dirtied pages are counted to the task on the processor), and every run adds to its run
    // time. Most kernel threads sleep through a sample. The run time of a task on a processor
    // at this moment is brought up to date at the scheduler's next tick, so bytes moved in that
    // slice show in the next sample, not never.
    void readKeptIo(const std::string& proc, std::int32_t pid, Files& held, std::span<char> buffer,
                    ProcessUsage& usage) {
        if (!held.kernelThreadStart) {
            readIo(proc, pid, &held, buffer, usage);
            return;
        }
        if (held.lastDisk && held.lastRuntime == usage.cpuNanos) {
            held.round = round;
            usage.disk = held.lastDisk;
            return;
        }
        readIo(proc, pid, &held, buffer, usage);
        held.lastRuntime = usage.cpuNanos;
        held.lastDisk = usage.disk;
    }
};

// Reads a process's io record into usage, through its kept files when it has some.
void ProcessTable::KeptFiles::readIo(const std::string& proc, std::int32_t pid, Files* held,
                                     std::span<char> buffer, ProcessUsage& usage) {
    KeptFiles& files = *this;
    PathBuffer path;
    if (held)
        held->round = files.round;
    std::optional<std::string_view> io;
    if (held && held->io.valid()) {
        io = readRecord(held->io, buffer);
        if (!io)
            files.close(held->io);
    }
    if (!io && (!held || files.mayTryIo(*held)) && buildPath(path, proc, pid, "io")) {
        Descriptor file = openRecord(path.data());
        io = readRecord(file, buffer);
        // Refused at the open or at the read (a process that is not dumpable opens but does not
        // read): either way it stays so.
        if (held)
            held->ioRefused = io ? std::nullopt : std::optional<std::uint64_t>(files.round);
        if (io && held && files.mayKeep())
            files.keep(held->io, std::move(file));
    }
    if (io)
        usage.disk = parseIo(*io);
}

ProcessTable::ProcessTable(const Roots& roots, std::optional<std::size_t> keptFilesLimit)
    : proc(roots.proc.toStdString()), kept(std::make_unique<KeptFiles>()) {
    // The last id the kernel gave out, in /proc/loadavg, counts in this process's own
    // namespace: it tells of every new process only when the folder lists that namespace,
    // which is so when the folder's "self" is this process.
    std::array<char, 32> self{};
    const ssize_t length = ::readlink((proc + "/self").c_str(), self.data(), self.size() - 1);
    // schedstat reads "0 0 0" for every task on a kernel that does not count run time.
    const auto own = procfiles::readLine(roots.proc + QStringLiteral("/self/schedstat"));
    const auto runtime =
        own ? parseRuntime(std::string_view(own->constData(), std::size_t(own->size())))
            : std::nullopt;
    schedstatCounts = runtime && *runtime > 0;
    ownNamespace = length > 0 &&
                   parseInteger<std::int32_t>(std::string_view(self.data(), std::size_t(length))) ==
                       std::int32_t(::getpid());
    if (keptFilesLimit) {
        kept->limit = *keptFilesLimit;
    } else {
        const auto limits = openFileLimits();
        const KeptFilesPolicy policy =
            keptFilesPolicy(limits ? std::optional(limits->soft) : std::nullopt);
        kept->limit = policy.limit;
        kept->lowestDescriptor = policy.lowestDescriptor;
    }
}

ProcessTable::~ProcessTable() = default;

std::size_t ProcessTable::keptFiles() const {
    return kept->open;
}

std::optional<std::int64_t> ProcessTable::lastCreatedId() const {
    if (!ownNamespace)
        return std::nullopt;
    const auto text =
        procfiles::readLine(QString::fromStdString(proc) + QStringLiteral("/loadavg"));
    if (!text)
        return std::nullopt;
    return parseInteger<std::int64_t>(QByteArrayView(*text).sliced(text->lastIndexOf(' ') + 1));
}

std::vector<std::int32_t> ProcessTable::pids() {
    // Listing the process folder costs the kernel a walk over every process. While no process
    // or thread has been created since the last listing, it would list the same ids less those
    // that have ended, which reading them told.
    // The cursor cannot tell of every new process, though: one made after the cursor was set
    // back to where it stood (checkpoint restore does) leaves it where it was, and one still
    // being made as the folder was listed moved it before that listing. So the last listing
    // stands for one call at most.
    const auto lastCreated = lastCreatedId();
    if (lastCreated && lastCreated == listedUpTo && !reusedListing) {
        std::erase_if(listed, [&](std::int32_t pid) { return ended.contains(pid); });
        ended.clear();
        kept->sweep();
        reusedListing = true;
        return listed;
    }
    reusedListing = false;
    ended.clear();
    listed.clear();
    listedUpTo.reset();
    ++listings_;

    std::vector<std::int32_t> result;
    const std::unique_ptr<DIR, DirectoryCloser> dir(::opendir(proc.c_str()));
    if (!dir)
        return result;
    // Kept files belong to one process folder; another one (a new mount, another tree)
    // starts afresh.
    struct stat info {};
    if (::fstat(::dirfd(dir.get()), &info) == 0) {
        const std::pair identity{info.st_dev, info.st_ino};
        if (kept->folder != identity)
            kept->clear();
        kept->folder = identity;
    }
    kept->sweep();
    result.reserve(512);
    while (const dirent* entry = ::readdir(dir.get()))
        if (const auto pid = processId(entry->d_name))
            result.push_back(*pid);
    listed = result;
    listedUpTo = lastCreated;
    return result;
}

std::optional<ProcessUsage> ProcessTable::usage(std::int32_t pid) {
    std::array<char, 4096> buffer;
    PathBuffer path;
    KeptFiles& files = *kept;

    // A kept stat file that no longer reads belonged to a process that has exited; whatever
    // holds the id now is opened afresh, and the old process's io file goes with it.
    auto entry = files.entries.find(pid);
    std::optional<std::string_view> line;
    if (entry != files.entries.end() && entry->second.kernelThreadStart) {
        if (const auto record = readRecord(entry->second.stat, buffer)) {
            if (const auto runtime = parseRuntime(*record)) {
                ProcessUsage usage;
                usage.cpuNanos = *runtime;
                usage.startTime = *entry->second.kernelThreadStart;
                usage.threads = 1;
                files.readKeptIo(proc, pid, entry->second, buffer, usage);
                return usage;
            }
        }
        files.forget(entry);
        entry = files.entries.end();
    }
    // A process of one thread that has not run since its last read has the same records: it
    // used no processor time, moved no bytes, made no thread, took no other name or program
    // (all of which only the process itself can do, while it runs). Its schedstat record, far
    // cheaper than stat and io together, tells whether it ran: the run time of its one thread
    // to the nanosecond. Its resident size can still change without it (the kernel reclaiming
    // its pages, another process writing into its memory, pages of memory it shares), so that
    // is read from its statm record, one small read that takes no lock of the process; and its
    // records are read again every few rounds all the same.
    std::optional<std::uint64_t> runtime;
    if (entry != files.entries.end() && schedstatCounts) {
        KeptFiles::Files& held = entry->second;
        if (!held.schedstat.valid() && held.lastUsage && held.lastUsage->threads == 1 &&
            files.mayKeep() && buildPath(path, proc, pid, "schedstat"))
            files.keep(held.schedstat, openRecord(path.data()));
        if (held.schedstat.valid()) {
            if (const auto record = readRecord(held.schedstat, buffer))
                runtime = parseRuntime(*record);
            if (!runtime) {
                files.forget(entry);
                entry = files.entries.end();
            } else if (held.lastUsage && held.lastUsage->threads == 1 &&
                       held.runtimeBeforeLastRead == runtime &&
                       files.round - held.lastReadRound < recordsRereadRounds) {
                if (const auto pages = files.readResidentPages(proc, pid, held, buffer)) {
                    held.round = files.round;
                    held.lastUsage->residentBytes = *pages * pageSize();
                    return held.lastUsage;
                }
                // Gone, or a record that does not read: the process is read afresh.
                files.forget(entry);
                entry = files.entries.end();
            }
        }
    }
    if (entry != files.entries.end()) {
        line = readRecord(entry->second.stat, buffer);
        if (!line) {
            files.forget(entry);
            entry = files.entries.end();
        }
    }
    if (!line) {
        if (!buildPath(path, proc, pid, "stat"))
            return std::nullopt;
        Descriptor file = openRecord(path.data());
        line = readRecord(file, buffer);
        if (!line) {
            ended.insert(pid);
            return std::nullopt;
        }
        if (files.mayKeep()) {
            entry = files.entries.try_emplace(pid).first;
            files.keep(entry->second.stat, std::move(file));
        }
    }
    const auto stat = parseStat(*line);
    if (!stat)
        return std::nullopt;

    ProcessUsage usage;
    usage.cpuNanos = ticksToNanos(stat->userTicks + stat->systemTicks);
    usage.startTime = stat->startTicks;
    usage.residentBytes = stat->residentPages * pageSize();
    usage.threads = stat->threads;
    usage.shortName = stat->shortName;
    usage.argumentsStart = stat->argumentsStart;
    usage.argumentsEnd = stat->argumentsEnd;
    if (entry == files.entries.end()) {
        files.readIo(proc, pid, nullptr, buffer, usage);
        return usage;
    }
    // A kernel thread's processor time is the run time the scheduler counts for it, which
    // schedstat gives without the work of a stat record (a lock, the thread group, the name);
    // a kernel thread has no threads of its own, no memory of its own and no other start. The
    // stat record's times are that same run time cut to clock ticks, so from its first kept
    // read on, a kernel thread's time comes from schedstat alone.
    constexpr std::uint64_t kernelThreadFlag = 0x00200000; // PF_KTHREAD
    if (schedstatCounts && (stat->flags & kernelThreadFlag) != 0 &&
        buildPath(path, proc, pid, "schedstat")) {
        Descriptor file = openRecord(path.data());
        if (const auto record = readRecord(file, buffer))
            if (const auto threadRuntime = parseRuntime(*record)) {
                usage.cpuNanos = *threadRuntime;
                usage.residentBytes = 0;
                files.close(entry->second.stat);
                files.keep(entry->second.stat, std::move(file));
                entry->second.kernelThreadStart = stat->startTicks;
            }
    }
    files.readKeptIo(proc, pid, entry->second, buffer, usage);
    KeptFiles::Files& held = entry->second;
    if (held.kernelThreadStart)
        return usage;
    if (usage.threads != 1) {
        files.close(held.schedstat);
        files.close(held.statm);
        held.lastUsage.reset();
        return usage;
    }
    held.lastUsage = usage;
    held.runtimeBeforeLastRead = runtime;
    held.lastReadRound = files.round;
    return usage;
}

QByteArray ProcessTable::shortName(std::int32_t pid) const {
    PathBuffer path;
    std::array<char, 256> buffer;
    if (!buildPath(path, proc, pid, "comm"))
        return {};
    auto text = readRecord(path.data(), buffer, Fit::whole);
    if (!text)
        return {};
    if (text->ends_with('\n'))
        text->remove_suffix(1);
    return bytes(*text);
}

QByteArray ProcessTable::firstArgument(std::int32_t pid) const {
    return readFirstArgument(proc, pid);
}

std::function<QByteArray(std::int32_t)> ProcessTable::firstArgumentReader() const {
    return [root = proc](std::int32_t pid) { return readFirstArgument(root, pid); };
}

QByteArray ProcessTable::executablePath(std::int32_t pid) const {
    PathBuffer path;
    std::array<char, 4096> target;
    if (!buildPath(path, proc, pid, "exe"))
        return {};
    const ssize_t length = ::readlink(path.data(), target.data(), target.size());
    if (length <= 0 || std::size_t(length) >= target.size())
        return {};
    std::string_view text(target.data(), std::size_t(length));
    constexpr std::string_view deleted = " (deleted)";
    if (text.ends_with(deleted))
        text.remove_suffix(deleted.size());
    return bytes(text);
}

std::uint64_t ProcessTable::ticksPerSecond() {
    static const std::uint64_t value = [] {
        const long hz = ::sysconf(_SC_CLK_TCK);
        return hz > 0 ? std::uint64_t(hz) : std::uint64_t(100);
    }();
    return value;
}

std::uint64_t ProcessTable::processorTimeError() {
    constexpr std::uint64_t nanosPerSecond = 1'000'000'000;
    constexpr std::uint64_t slowestSchedulerTick = nanosPerSecond / 100;
    return 2 * (nanosPerSecond / ticksPerSecond()) + slowestSchedulerTick;
}

std::uint64_t ProcessTable::pageSize() {
    static const std::uint64_t value = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        return size > 0 ? std::uint64_t(size) : std::uint64_t(4096);
    }();
    return value;
}

} // namespace morvanex::platform
