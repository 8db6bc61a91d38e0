#pragma once

#include "platform/Descriptor.h"

#include <QHash>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <unordered_map>

namespace morvanex::platform {

// How many files the kept-file cache may hold open, and the lowest descriptor it puts them at.
struct KeptFilesRoom {
    std::size_t capacity = 0;
    int lowestDescriptor = 0;

    bool operator==(const KeptFilesRoom&) const = default;
};

// For a soft open-file limit of at least 4096 (raised at start on most machines): an eighth of
// it, at descriptor 1024 and above, so the first 1024 stay free for code written for select()
// (the process table takes a quarter the same way). Below that: an eighth, at most 512, wherever
// the kernel puts them. Unknown or unlimited: 512.
KeptFilesRoom keptFilesRoom(std::optional<std::uint64_t> softLimit);

// One file kept open, with the identity (device and inode) of what it was opened on.
struct KeptFile {
    Descriptor file;
    dev_t device = 0;
    ino_t inode = 0;
};

// Files kept open by path so that reading one again costs a read from the start instead of an
// open (a path walk), a read and a close. A kept file belongs to the object its path named when
// it was opened, and it is let go when that object may have changed:
// - a read that fails (the process ended, the device went) drops it (see drop);
// - a folder whose objects changed is forgotten as a whole (see forget);
// - a file found after `verifyAfter` seconds has its path looked up again: when the path names
//   another object (a renamed device, a new one under an old name), the file is dropped.
// Files not read for `idleAfter` seconds are closed. When every place is taken by a file read
// within that time, a new file is not kept: the files already kept keep being read cheaply and
// the rest are read as if nothing were kept, where evicting would make every read an open again
// once more files are read in turn than there are places. Safe from any thread.
class KeptFiles {
public:
    struct Timing {
        double verifyAfter = 5; // seconds between two look-ups of a kept file's path
        double idleAfter = 60;  // seconds unread after which a kept file is closed
    };

    // `room`: asked at most once a second, when a file is to be kept (the open-file limit can
    // change while the program runs); `monotonic`: seconds on a clock that never jumps.
    KeptFiles(std::function<KeptFilesRoom()> room, std::function<double()> monotonic,
              Timing timing);
    // The room follows the process's soft open-file limit; the monotonic clock; default timing.
    KeptFiles();
    KeptFiles(const KeptFiles&) = delete;
    KeptFiles& operator=(const KeptFiles&) = delete;

    // The file kept for `path`, or nothing. The caller may read it for as long as it holds it,
    // even when it is dropped meanwhile.
    std::shared_ptr<const KeptFile> find(const QString& path);

    // A number to take before opening a file to keep: a file opened before a forget() is not
    // kept, since its path may have named the object that forget() was for.
    std::uint64_t ticket() const { return forgets_.load(); }

    // Whether a file opened for `path` now would be kept: a place is free, or it has one.
    // Asked before the checks a kept file needs, so a reader of more files than there are places
    // pays nothing more for those it reads unkept.
    bool hasRoomFor(const QString& path);

    // Keeps `file`, opened for `path` after `ticket` was taken; closes it instead when a
    // forget() came between or no place is free (see above).
    void keep(const QString& path, Descriptor file, std::uint64_t ticket);

    // Drops `file` (as find() gave it) when it is still the one kept for `path`: it failed to
    // read.
    void drop(const QString& path, const KeptFile* file);

    // Drops every file whose path lies under `folder` (a path ending in "/").
    void forget(const QString& folder);

    // How many files are kept open now.
    std::size_t size() const;

private:
    struct Entry {
        std::shared_ptr<const KeptFile> file;
        double usedAt = 0;
        double verifiedAt = 0;
        std::list<QString>::iterator place; // in order_
    };

    void erase(std::unordered_map<QString, Entry>::iterator entry);
    void closeIdle(double now);
    // The room, asked again when a second has passed; under the lock.
    const KeptFilesRoom& currentRoom(double now);
    bool hasRoomFor(const QString& path, double now);

    const std::function<KeptFilesRoom()> roomSource_;
    const std::function<double()> monotonic_;
    const Timing timing_;
    mutable std::mutex mutex_;
    std::unordered_map<QString, Entry> entries_;
    std::list<QString> order_; // most recently read first
    double idleCheckedAt_ = 0;
    KeptFilesRoom room_;
    std::optional<double> roomAskedAt_;
    std::atomic<std::uint64_t> forgets_ = 0;
};

} // namespace morvanex::platform
