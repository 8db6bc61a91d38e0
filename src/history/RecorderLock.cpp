#include "history/RecorderLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace morvanex {

QString RecorderLock::pathFor(const QString& databasePath) {
    return databasePath + QStringLiteral("-recorder");
}

std::optional<RecorderLock> RecorderLock::take(const QString& databasePath, Outcome& outcome,
                                               Make make) {
    // Never follows a link or opens a FIFO put there: O_NOFOLLOW, and O_NONBLOCK for the open.
    const int creating = make == Make::ifMissing ? O_CREAT : 0;
    platform::Descriptor descriptor(::open(QFile::encodeName(pathFor(databasePath)).constData(),
                                           O_RDWR | creating | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                                           0644));
    if (!descriptor.valid() && errno == ENOENT && make == Make::never) {
        outcome = Outcome::noneThere;
        return std::nullopt;
    }
    if (!descriptor.valid()) {
        // A folder this user may only read holds a history only read anyway; one of its own
        // under a read-only lock file is still told by the lock itself.
        descriptor =
            platform::Descriptor(::open(QFile::encodeName(pathFor(databasePath)).constData(),
                                        O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
        if (!descriptor.valid()) {
            outcome = Outcome::unavailable;
            return std::nullopt;
        }
    }
    // flock, not a record lock: a record lock would go when this process closes any descriptor
    // of the file, and belongs to the process rather than the holder.
    int result = 0;
    do
        result = ::flock(descriptor.get(), LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        outcome = errno == EWOULDBLOCK ? Outcome::heldElsewhere : Outcome::unavailable;
        return std::nullopt;
    }
    outcome = Outcome::taken;
    return RecorderLock(std::move(descriptor));
}

} // namespace morvanex
