#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/statvfs.h>

namespace morvanex::platform {

// The size of the file system holding a folder, in bytes.
struct VolumeSpace {
    double total = 0;     // all blocks
    double available = 0; // blocks an ordinary user may still fill (root's reserve excluded)
    double reserved = 0;  // free blocks kept back for root: free, but for no ordinary user

    bool operator==(const VolumeSpace&) const = default;
};

// Block counts as a file system reported them.
struct VolumeBlocks {
    std::uint64_t blocks = 0;
    std::uint64_t free = 0;
    std::uint64_t available = 0;

    bool operator==(const VolumeBlocks&) const = default;
};

// What a read of one folder's space gave.
struct StatvfsAnswer {
    std::optional<VolumeSpace> space; // nothing when the read failed or its numbers cannot be
    int error = 0;                    // the errno of a failed read
    // Numbers no file system can have (fewer blocks in all than free ones), as they were read;
    // such a reading is no space at all.
    std::optional<VolumeBlocks> impossible;

    bool operator==(const StatvfsAnswer&) const = default;
};

// How a volume's space is read; a function so tests can answer for paths of a fixture.
using StatvfsFunction = std::function<std::optional<VolumeSpace>(const QString& folder)>;

// The space of a statvfs answer in bytes. Blocks count in f_frsize units (f_bsize where a file
// system leaves that 0).
VolumeSpace volumeSpaceOf(const struct statvfs& info);

// The answer a statvfs result gives: its space, or nothing when its numbers cannot be.
StatvfsAnswer answerOf(const struct statvfs& info);

// statvfs of a folder. A failure when the path is not a folder (a file bound over another file
// is no volume) or the call fails. Blocks as long as the file system does: a network share
// whose server is gone can hang it indefinitely (see BoundedStatvfs).
StatvfsAnswer readSpace(const QString& folder);

// The space readSpace finds, where there is one.
std::optional<VolumeSpace> readStatvfs(const QString& folder);

} // namespace morvanex::platform
