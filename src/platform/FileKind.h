#pragma once

#include <QString>
#include <QtGlobal>
#include <initializer_list>
#include <optional>

namespace morvanex::platform {

// What stands at a path, looked at without opening it; a symbolic link is followed to what it
// points at. Readers of stored files open only regular ones: opening a FIFO or a device to read
// it can wait for a writer for good.
enum class FileKind {
    missing, // nothing there: no entry, a dangling link, or a path through a non-folder
    regular,
    other, // a folder, FIFO, socket or device, or an entry that cannot be looked at
};

FileKind fileKind(const QString& path);

// Which file a path names: another file put in its place, or the same name made anew, has
// another node.
struct FileNode {
    quint64 device = 0;
    quint64 inode = 0;

    friend bool operator==(const FileNode&, const FileNode&) = default;
};

// The node at `path`, a symbolic link followed; nothing when nothing can be looked at there.
std::optional<FileNode> fileNode(const QString& path);

// What a look at a file without reading it shows: another file there, or a write to it, changes
// it (a change of its mode, owner or links does not).
struct FileLook {
    FileNode node;
    qint64 size = 0;
    qint64 modifiedNanoseconds = 0; // the last write, since the epoch

    friend bool operator==(const FileLook&, const FileLook&) = default;
};

// The look of the file at `path`, a symbolic link followed; nothing when nothing is there.
std::optional<FileLook> fileLook(const QString& path);

// A look, with when the file's node last changed in any way (st_ctim): a write, a change of its
// mode, owner or links, or its times set. No program can set that time back, so a file put back
// as it was with its times kept (`cp -p` of a copy) shows another status though its look is the
// same. Kept apart from FileLook, whose comparers take a chmod or a link for no change.
struct FileStatus {
    FileLook look;
    qint64 changedNanoseconds = 0; // the node's last change, since the epoch

    friend bool operator==(const FileStatus&, const FileStatus&) = default;
};

// The status of the file at `path`, a symbolic link followed; nothing when nothing is there.
std::optional<FileStatus> fileStatus(const QString& path);

// The first of `paths` that is there but is not a regular file; empty when there is none.
QString firstIrregular(std::initializer_list<QString> paths);

} // namespace morvanex::platform
