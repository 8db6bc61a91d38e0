/*
 * Reads a file only when it is a regular file within a size limit, without opening a FIFO or
 * device or following a refused link, and reports the result as a RegularFileRead whose reason()
 * turns a failure into a clause. readRegularFile looks at the path with stat or lstat first, opens
 * only a regular file and without blocking, then checks with fstat that the descriptor is the same
 * device and inode it looked at, and reads in 64 KiB chunks while enforcing the limit again.
 * identityOf packs the stat fields into the FileIdentity that both readRegularFile and
 * regularFileIdentity return.
 */
#include "platform/RegularFile.h"

#include "platform/Descriptor.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvanex::platform {

namespace {

qint64 nanoseconds(const timespec& time) {
    // Seconds and nanoseconds become one count: tv_sec 2 and tv_nsec 5 give 2000000005.
    return qint64(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

// The status-change time moves on metadata changes too, so a rewrite that restores size and mtime
// still changes the identity.
FileIdentity identityOf(const struct stat& status) {
    return {quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
            nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString RegularFileRead::reason(qint64 maxBytes) const {
    switch (outcome) {
    case Outcome::read:
        return {};
    case Outcome::missing:
        return QStringLiteral("it does not exist");
    case Outcome::link:
        return QStringLiteral("it is a symbolic link");
    case Outcome::notRegular:
        return QStringLiteral("it is not a regular file");
    case Outcome::tooLarge:
        return QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
    case Outcome::openFailed:
        return QStringLiteral("it could not be opened: %1").arg(errorText(error));
    case Outcome::statFailed:
        return QStringLiteral("it could not be examined: %1").arg(errorText(error));
    case Outcome::readFailed:
        return QStringLiteral("it could not be read: %1").arg(errorText(error));
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

RegularFileRead readRegularFile(const QString& path, qint64 maxBytes, LastLink links) {
    RegularFileRead result;
    // Every early return goes through here, which clears the contents so a failure never carries
    // partial data.
    const auto fail = [&](RegularFileRead::Outcome outcome, int error = 0) {
        result.outcome = outcome;
        result.error = error;
        result.contents.clear();
        return result;
    };
    const QByteArray name = QFile::encodeName(path);
    // What stands at the path is learnt before anything is opened: opening a device can act
    // (a serial port's lines change, a watchdog arms, a tape rewinds) and a FIFO can wait for
    // a writer, so only a regular file is ever opened.
    struct stat seen {};
    // With refuse, lstat reports a link as itself, so the S_ISLNK check catches it; with follow,
    // stat sees the target, so a link to a device ends as notRegular.
    const int looked = links == LastLink::refuse ? ::lstat(name.constData(), &seen)
                                                 : ::stat(name.constData(), &seen);
    if (looked != 0) {
        const int error = errno;
        // ENOTDIR means a step of the path is not a folder, which counts as nothing being there.
        if (error == ENOENT || error == ENOTDIR)
            return fail(RegularFileRead::Outcome::missing);
        if (error == ELOOP)
            return fail(RegularFileRead::Outcome::link);
        return fail(RegularFileRead::Outcome::statFailed, error);
    }
    if (S_ISLNK(seen.st_mode))
        return fail(RegularFileRead::Outcome::link);
    if (!S_ISREG(seen.st_mode))
        return fail(RegularFileRead::Outcome::notRegular);
    // With maxBytes 1000, a file of 1001 bytes is refused here, before anything is opened.
    if (seen.st_size > maxBytes)
        return fail(RegularFileRead::Outcome::tooLarge);
    // Something else may have taken the path since: a link is still not followed, a FIFO not
    // waited on, and what was opened must be the file that was looked at.
    const int noFollow = links == LastLink::refuse ? O_NOFOLLOW : 0;
    // O_NONBLOCK keeps a FIFO swapped in from waiting for a writer, O_NOCTTY keeps a terminal from
    // becoming the controlling one, and O_NOFOLLOW makes a link fail with ELOOP.
    const Descriptor file(
        ::open(name.constData(), O_RDONLY | O_NONBLOCK | noFollow | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return fail(RegularFileRead::Outcome::missing);
        // Here ELOOP comes from O_NOFOLLOW meeting a link put at the path after lstat.
        if (error == ELOOP)
            return fail(RegularFileRead::Outcome::link);
        return fail(RegularFileRead::Outcome::openFailed, error);
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return fail(RegularFileRead::Outcome::statFailed, errno);
    // A different device or inode means the path was replaced between the look and the open.
    if (!S_ISREG(status.st_mode) || status.st_dev != seen.st_dev || status.st_ino != seen.st_ino)
        return fail(RegularFileRead::Outcome::notRegular);
    // Checked again: the file may have grown since the first look.
    if (status.st_size > maxBytes)
        return fail(RegularFileRead::Outcome::tooLarge);
    // Taken from the open descriptor before reading, so it describes what is read.
    result.identity = identityOf(status);
    result.contents.reserve(qsizetype(status.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        // A read interrupted by a signal is retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(RegularFileRead::Outcome::readFailed, errno);
        if (got == 0)
            break;
        // It grew while being read.
        if (result.contents.size() + got > maxBytes)
            return fail(RegularFileRead::Outcome::tooLarge);
        result.contents.append(buffer, got);
    }
    // Set only after reading reaches end of file.
    result.outcome = RegularFileRead::Outcome::read;
    return result;
}

// Follows a link at the last step; any stat failure and any non-regular file both give nothing,
// without saying which.
std::optional<FileIdentity> regularFileIdentity(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return identityOf(status);
}

} // namespace morvanex::platform
