/*
 * Looks at a path with stat, which follows symbolic links, without opening the file, and reports
 * its kind, its device and inode, its size and last write, and its last change. fileLook is
 * fileStatus with the change time dropped.
 */
#include "platform/FileKind.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

namespace morvanex::platform {

FileKind fileKind(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileKind::missing : FileKind::other;
    return S_ISREG(status.st_mode) ? FileKind::regular : FileKind::other;
}

std::optional<FileNode> fileNode(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileNode{quint64(status.st_dev), quint64(status.st_ino)};
}

std::optional<FileLook> fileLook(const QString& path) {
    const std::optional<FileStatus> status = fileStatus(path);
    return status ? std::optional(status->look) : std::nullopt;
}

std::optional<FileStatus> fileStatus(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    // Seconds and nanoseconds join into one count: 2 s and 5 ns give 2000000005.
    return FileStatus{FileLook{FileNode{quint64(status.st_dev), quint64(status.st_ino)},
                               qint64(status.st_size),
                               qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec},
                      qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

QString firstIrregular(std::initializer_list<QString> paths) {
    for (const QString& path : paths) {
        if (fileKind(path) == FileKind::other)
            return path;
    }
    return {};
}

} // namespace morvanex::platform
