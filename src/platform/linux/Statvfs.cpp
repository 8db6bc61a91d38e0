#include "platform/linux/Statvfs.h"

#include "platform/Descriptor.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace morvanex::platform {
VolumeSpace volumeSpaceOf(const struct statvfs& info) {
    const double block = info.f_frsize > 0 ? double(info.f_frsize) : double(info.f_bsize);
    // A file system that reports more available than free blocks keeps no reserve.
    const double reserved = info.f_bfree > info.f_bavail ? double(info.f_bfree - info.f_bavail) : 0;
    return VolumeSpace{double(info.f_blocks) * block, double(info.f_bavail) * block,
                       reserved * block};
}

StatvfsAnswer answerOf(const struct statvfs& info) {
    // Free blocks are blocks of the volume: more of them than blocks in all is a broken answer
    // (a file system driver's fault), which would show as a tiny volume with far more free.
    if (info.f_blocks < info.f_bfree || info.f_blocks < info.f_bavail)
        return {std::nullopt, 0,
                VolumeBlocks{std::uint64_t(info.f_blocks), std::uint64_t(info.f_bfree),
                             std::uint64_t(info.f_bavail)}};
    return {volumeSpaceOf(info), 0, std::nullopt};
}

StatvfsAnswer readSpace(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    // O_PATH opens without touching the file system's contents; O_DIRECTORY refuses files.
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    const Descriptor file(fd);
    if (file.get() < 0)
        return {std::nullopt, errno, std::nullopt};
    struct statvfs info {};
    int result = -1;
    do {
        result = ::fstatvfs(file.get(), &info);
    } while (result < 0 && errno == EINTR);
    if (result < 0)
        return {std::nullopt, errno, std::nullopt};
    return answerOf(info);
}

std::optional<VolumeSpace> readStatvfs(const QString& folder) {
    return readSpace(folder).space;
}

} // namespace morvanex::platform
