#include "history/RecorderLock.h"

#include <QFile>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace morvanex {
namespace {

// How long a starting recorder waits for agents' closing checkpoints to let the lock go; each
// takes a few milliseconds, or SQLite's busy timeout at the very most.
constexpr std::chrono::milliseconds closersWait{3000};
constexpr std::chrono::milliseconds closersPoll{10};
// Tries of a lock whose file was removed or replaced while it was being taken.
constexpr int nodeTries = 3;

int tryLock(int descriptor, int operation) {
    int result = 0;
    do
        result = ::flock(descriptor, operation | LOCK_NB);
    while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : errno;
}

// Whether `path` names, without a link, the file open at `descriptor`.
bool namesOpenFile(const QString& path, int descriptor) {
    struct stat open {};
    struct stat named {};
    return ::fstat(descriptor, &open) == 0 &&
           ::lstat(QFile::encodeName(path).constData(), &named) == 0 && S_ISREG(named.st_mode) &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

QString errorText(int error) {
    return error == ELOOP ? QStringLiteral("it is a symbolic link")
                          : QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString RecorderLock::pathFor(const QString& databasePath) {
    return databasePath + QStringLiteral("-recorder");
}

bool RecorderLock::isAtPath() const {
    return namesOpenFile(path_, descriptor_.get());
}

std::optional<RecorderLock> RecorderLock::take(const QString& databasePath, Outcome& outcome,
                                               Make make, Hold hold, QString* why,
                                               const std::atomic<bool>* cutShort) {
    const QString path = pathFor(databasePath);
    const QByteArray name = QFile::encodeName(path);
    const auto unusable = [&](int error, Outcome how = Outcome::unavailable) {
        outcome = how;
        if (why)
            *why = errorText(error);
        return std::nullopt;
    };
    for (int attempt = 1;; ++attempt) {
        // Never follows a link or opens a FIFO put there: O_NOFOLLOW, and O_NONBLOCK for the open.
        const int creating = make == Make::ifMissing ? O_CREAT : 0;
        platform::Descriptor descriptor(::open(
            name.constData(), O_RDWR | creating | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
        if (!descriptor.valid() && errno == ENOENT && make == Make::never) {
            outcome = Outcome::noneThere;
            return std::nullopt;
        }
        if (!descriptor.valid()) {
            const int first = errno;
            // A lock's file this user may only read is locked all the same.
            descriptor = platform::Descriptor(
                ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
            if (!descriptor.valid()) {
                const int second = errno;
                // Nothing there (a folder that is missing or cannot be written, or is no folder)
                // is not a lock someone else's file stands in for.
                struct stat there {};
                if (::lstat(name.constData(), &there) != 0)
                    return unusable(first,
                                    make == Make::never ? Outcome::noneThere : Outcome::cannotMake);
                return unusable(second);
            }
        }
        struct stat status {};
        if (::fstat(descriptor.get(), &status) != 0)
            return unusable(errno);
        if (!S_ISREG(status.st_mode)) {
            outcome = Outcome::unavailable;
            if (why)
                *why = QStringLiteral("it is not a regular file");
            return std::nullopt;
        }
        // flock, not a record lock: a record lock would go when this process closes any
        // descriptor of the file, and belongs to the process rather than the holder.
        if (hold == Hold::closing) {
            if (const int error = tryLock(descriptor.get(), LOCK_SH); error != 0) {
                if (error == EWOULDBLOCK) {
                    outcome = Outcome::heldElsewhere;
                    return std::nullopt;
                }
                return unusable(error);
            }
        } else if (const int error = tryLock(descriptor.get(), LOCK_EX); error != 0) {
            if (error != EWOULDBLOCK)
                return unusable(error);
            // Held. A recorder holds it alone; closing checkpoints share it, and a shared hold of
            // this one's own is then granted: those end within moments, so wait for them.
            if (tryLock(descriptor.get(), LOCK_SH) != 0) {
                outcome = Outcome::heldElsewhere;
                return std::nullopt;
            }
            ::flock(descriptor.get(), LOCK_UN);
            const auto until = std::chrono::steady_clock::now() + closersWait;
            int waited = EWOULDBLOCK;
            while ((waited = tryLock(descriptor.get(), LOCK_EX)) == EWOULDBLOCK &&
                   std::chrono::steady_clock::now() < until && !(cutShort && *cutShort))
                std::this_thread::sleep_for(closersPoll);
            if (waited != 0) {
                // A recorder may have taken it meanwhile: tell it from closers still at work.
                const bool shared = tryLock(descriptor.get(), LOCK_SH) == 0;
                outcome = shared ? Outcome::busy : Outcome::heldElsewhere;
                return std::nullopt;
            }
        }
        // The file locked must be the one at the path: one removed, or replaced, between the
        // open and the lock would let another program lock the one at the path as well.
        if (namesOpenFile(path, descriptor.get())) {
            outcome = Outcome::taken;
            return RecorderLock(std::move(descriptor), path);
        }
        if (attempt == nodeTries) {
            outcome = Outcome::busy;
            return std::nullopt;
        }
    }
}

} // namespace morvanex
