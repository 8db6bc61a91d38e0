/*
 * Keeps a bounded, thread-safe cache of open descriptors by path, where the entries map and the
 * most-recent-first order_ list are guarded by one mutex. find marks an entry as used and, at most
 * once every verifyAfter, checks with stat outside the lock that the path still names the opened
 * object. keep stores a descriptor only while there is room and no forget has happened since the
 * caller's ticket was read. closeIdle removes entries unused for idleAfter, starting from the tail
 * of order_, and currentRoom fetches the capacity again at most once a second.
 */
#include "platform/linux/KeptFiles.h"

#include "platform/Log.h"
#include "platform/OpenFileLimit.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace morvanex::platform {

namespace {

KeptFilesRoom roomOfThisProcess() {
    const auto limits = openFileLimits();
    return keptFilesRoom(limits ? std::optional(limits->soft) : std::nullopt);
}

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Whether `path` still names the object `file` was opened on.
bool stillNamed(const QString& path, const KeptFile& file) {
    struct stat now {};
    return ::stat(QFile::encodeName(path).constData(), &now) == 0 && now.st_dev == file.device &&
           now.st_ino == file.inode;
}

} // namespace

KeptFilesRoom keptFilesRoom(std::optional<std::uint64_t> softLimit) {
    // The range of descriptors that select() can handle.
    constexpr std::uint64_t selectRange = 1024; // FD_SETSIZE
    constexpr std::size_t fallback = 512;
    // An unknown or unlimited soft limit gives 512 slots and no lowest descriptor.
    if (!softLimit || *softLimit == std::uint64_t(RLIM_INFINITY))
        return {fallback, 0};
    // A soft limit of 65536 is at least 4096, so it gives 8192 slots, and kept descriptors are
    // moved to 1024 or above; a soft limit of 1024 gives min(128, 512) = 128 slots with no move.
    if (*softLimit >= 4 * selectRange)
        return {std::size_t(*softLimit / 8), int(selectRange)};
    return {std::size_t(std::min<std::uint64_t>(*softLimit / 8, fallback)), 0};
}

KeptFiles::KeptFiles(std::function<KeptFilesRoom()> room, std::function<double()> monotonic,
                     Timing timing)
    : roomSource_(std::move(room)), monotonic_(std::move(monotonic)), timing_(timing) {}

KeptFiles::KeptFiles() : KeptFiles(roomOfThisProcess, steadySeconds, Timing{}) {}

std::shared_ptr<const KeptFile> KeptFiles::find(const QString& path) {
    const double now = monotonic_();
    std::shared_ptr<const KeptFile> file;
    bool verify = false;
    {
        const std::lock_guard lock(mutex_);
        closeIdle(now);
        const auto found = entries_.find(path);
        if (found == entries_.end())
            return nullptr;
        Entry& entry = found->second;
        entry.usedAt = now;
        // Moves the entry to the front in constant time; its stored list position stays valid.
        order_.splice(order_.begin(), order_, entry.place);
        // One reader looks the path up again; the others read meanwhile.
        if (now - entry.verifiedAt >= timing_.verifyAfter) {
            entry.verifiedAt = now;
            verify = true;
        }
        file = entry.file;
    }
    // The stat call runs outside the lock, so other threads are not held up by it.
    if (verify && !stillNamed(path, *file)) {
        // drop compares the file pointer, so an entry replaced in the meantime is left alone.
        drop(path, file.get());
        return nullptr;
    }
    return file;
}

bool KeptFiles::hasRoomFor(const QString& path) {
    const double now = monotonic_();
    const std::lock_guard lock(mutex_);
    return hasRoomFor(path, now);
}

void KeptFiles::keep(const QString& path, Descriptor file, std::uint64_t ticket) {
    int lowestDescriptor = 0;
    {
        const double now = monotonic_();
        const std::lock_guard lock(mutex_);
        // A changed forgets_ count means a forget ran after the caller read its ticket, so this
        // descriptor may belong to a device that has gone.
        if (forgets_.load() != ticket || !hasRoomFor(path, now))
            return;
        lowestDescriptor = room_.lowestDescriptor;
    }
    struct stat opened {};
    // The device and inode recorded here are what stillNamed later compares against.
    if (::fstat(file.get(), &opened) != 0) {
        qCWarning(log::platform, "%s is read without being kept open: fstat failed: %s",
                  qUtf8Printable(path), std::strerror(errno));
        return;
    }
    if (file.get() < lowestDescriptor) {
        // Duplicates the descriptor at or above lowestDescriptor; the copy then takes the place of
        // the original.
        Descriptor moved(::fcntl(file.get(), F_DUPFD_CLOEXEC, lowestDescriptor));
        // The process is at its open-file limit: no file is worth a descriptor then.
        if (!moved.valid()) {
            static std::atomic<bool> logged = false;
            if (!logged.exchange(true))
                qCWarning(log::platform, "Files are read without being kept open: %s",
                          std::strerror(errno));
            return;
        }
        file = std::move(moved);
    }
    auto kept =
        std::make_shared<const KeptFile>(KeptFile{std::move(file), opened.st_dev, opened.st_ino});
    const double now = monotonic_();
    const std::lock_guard lock(mutex_);
    // Both checks run again, because the lock was released during fstat and the duplication.
    if (forgets_.load() != ticket || !hasRoomFor(path, now))
        return;
    if (const auto found = entries_.find(path); found != entries_.end()) {
        // Another reader kept one meanwhile: the newer stands.
        Entry& entry = found->second;
        entry.file = std::move(kept);
        entry.usedAt = entry.verifiedAt = now;
        order_.splice(order_.begin(), order_, entry.place);
        return;
    }
    order_.push_front(path);
    // New entries go to the front of order_, and each entry keeps its own position in the list for
    // splicing and erasing.
    entries_.emplace(path, Entry{std::move(kept), now, now, order_.begin()});
}

void KeptFiles::drop(const QString& path, const KeptFile* file) {
    const std::lock_guard lock(mutex_);
    const auto found = entries_.find(path);
    // Removes the entry only if it still holds that very file.
    if (found != entries_.end() && found->second.file.get() == file)
        erase(found);
}

void KeptFiles::forget(const QString& folder) {
    const std::lock_guard lock(mutex_);
    for (auto entry = entries_.begin(); entry != entries_.end();) {
        if (entry->first.startsWith(folder)) {
            order_.erase(entry->second.place);
            entry = entries_.erase(entry);
        } else {
            ++entry;
        }
    }
    // Increasing the count makes every ticket read before this call fail in keep.
    ++forgets_;
}

std::size_t KeptFiles::size() const {
    const std::lock_guard lock(mutex_);
    return entries_.size();
}

void KeptFiles::erase(std::unordered_map<QString, Entry>::iterator entry) {
    order_.erase(entry->second.place);
    entries_.erase(entry);
}

const KeptFilesRoom& KeptFiles::currentRoom(double now) {
    // Fetched on the first call and then at most once a second.
    if (!roomAskedAt_ || now - *roomAskedAt_ >= 1) {
        room_ = roomSource_();
        roomAskedAt_ = now;
    }
    return room_;
}

bool KeptFiles::hasRoomFor(const QString& path, double now) {
    closeIdle(now);
    // A path that is already kept always has room, since replacing its file does not add an entry.
    return entries_.size() < currentRoom(now).capacity || entries_.count(path) != 0;
}

void KeptFiles::closeIdle(double now) {
    // At most once a second: the check costs a look-up, and a file closed a second late costs
    // nothing.
    if (now - idleCheckedAt_ < 1)
        return;
    idleCheckedAt_ = now;
    // order_ is sorted by last use, so the loop stops at the first entry that is not idle.
    while (!order_.empty()) {
        const auto oldest = entries_.find(order_.back());
        if (now - oldest->second.usedAt < timing_.idleAfter)
            return;
        erase(oldest);
    }
}

} // namespace morvanex::platform
