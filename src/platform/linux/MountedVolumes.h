#pragma once

#include "platform/Roots.h"
#include "platform/linux/MountDevices.h"
#include "platform/linux/MountTable.h"
#include "platform/linux/Statvfs.h"
#include "platform/linux/StatvfsBounded.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace morvanex::platform {

// What the volume list asks of one mounted volume. A value Linux has no answer for is absent.
struct VolumeValues {
    QString path; // the mount point
    std::optional<QString> name;
    std::optional<double> total;
    std::optional<double> available;
    // Free space only root may fill (the file system's reserve): neither used nor available.
    std::optional<double> reserved;
    // Linux keeps no purgeable space that it would free for important use: always absent.
    std::optional<double> availableImportant;
    std::optional<bool> isRemovable; // the drive has removable media
    std::optional<bool> isEjectable; // the drive is attached over USB
    std::optional<bool> isLocal;
    std::optional<bool> isBrowsable;
    std::optional<bool> isRootFileSystem;
    std::optional<bool> isReadOnly;

    bool operator==(const VolumeValues&) const = default;
};

// The mounted volumes of the machine with their values, from the mount table, the block
// devices and statvfs. One object serves every scan, from one thread at a time: the scans may
// wait (never on the main thread). It keeps the reads that have not come back (see
// BoundedStatvfs).
class MountedVolumes {
public:
    // The space of a volume whose read can wait on nothing but this machine (readsOnlyLocally)
    // read here, on the scanning thread; that of every other one by the volume space helper in
    // a child process, waited for at most `bound` per scan: its path may lead through a share
    // that stopped answering, where a read waits in the kernel without end.
    explicit MountedVolumes(Roots roots = Roots::system(),
                            StatvfsHelperProgram helper = StatvfsHelperProgram::besideExecutable(),
                            std::chrono::milliseconds bound = std::chrono::milliseconds(500));
    // The space read by `statvfs` in this process, for fixtures whose answers come at once.
    MountedVolumes(Roots roots, StatvfsFunction statvfs);

    // In mount-table order, without pseudo file systems and repeated mounts of one file system
    // (see volumeMounts) and without the volumes whose space cannot be read or does not come
    // in time. `cancelled` cuts the wait short when the program is ending.
    std::vector<VolumeValues> list(const std::atomic<bool>& cancelled = notCancelled());

    // Devices do not change under a mounted volume; what may (a label) is read again after this
    // many lists without a change of mounts.
    static constexpr int devicesRefreshLists = 30;

    // How many times the block devices were read, for tests.
    int deviceReads() const { return deviceReads_; }

private:
    using SpaceReader =
        std::function<QHash<QString, VolumeSpace>(const QStringList&, const std::atomic<bool>&)>;
    static const std::atomic<bool>& notCancelled();

    // The block devices, read again when the mount table differs from the one they were read
    // for, and otherwise every devicesRefreshLists lists.
    const MountDevices& devicesFor(const std::vector<MountEntry>& table);

    const Roots roots_;
    // The machine's volumes: those that can wait only on this machine read here, the others
    // by the helper. Else (fixtures) every volume is read by spaces_.
    const std::shared_ptr<BoundedStatvfs> bounded_;
    const SpaceReader spaces_;
    std::optional<MountDevices> devices_;
    std::vector<MountEntry> devicesTable_;
    int listsSinceDevices_ = 0;
    int deviceReads_ = 0;
};

} // namespace morvanex::platform
