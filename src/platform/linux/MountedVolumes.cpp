/*
 * Lists mounted volumes with their space and device details. list() reads the mount table and
 * keeps the mounts volumeMounts chooses. In helper mode, local mounts are read here through
 * bounded_ and the rest are read in the helper; in plain mode, every folder goes to spaces_. The
 * spaces are then joined with device data from devicesFor(), which keeps a MountDevices between
 * calls.
 */
#include "platform/linux/MountedVolumes.h"

#include "platform/linux/MountFilter.h"

namespace morvanex::platform {

// Helper mode: bounded_ is set and spaces_ stays empty.
MountedVolumes::MountedVolumes(Roots roots, StatvfsHelperProgram helper,
                               std::chrono::milliseconds bound)
    : roots_(std::move(roots)),
      bounded_(std::make_shared<BoundedStatvfs>(std::move(helper), bound)) {}

// Plain mode: bounded_ stays null, so list() sends every folder here. Folders are read one by one,
// a folder whose statvfs gives nothing is left out, and the cancel flag is ignored.
MountedVolumes::MountedVolumes(Roots roots, StatvfsFunction statvfs)
    : roots_(std::move(roots)),
      spaces_([statvfs = std::move(statvfs)](const QStringList& folders, const std::atomic<bool>&) {
          QHash<QString, VolumeSpace> spaces;
          for (const QString& folder : folders) {
              if (const auto space = statvfs(folder))
                  spaces.insert(folder, *space);
          }
          return spaces;
      }) {}

// A static, so the reference stays valid for as long as any call holds it.
const std::atomic<bool>& MountedVolumes::notCancelled() {
    static const std::atomic<bool> never = false;
    return never;
}

std::vector<VolumeValues> MountedVolumes::list(const std::atomic<bool>& cancelled) {
    std::vector<VolumeValues> volumes;
    const auto table = readMountTable(roots_);
    if (!table)
        return volumes;
    const MountDevices& devices = devicesFor(*table);
    const std::vector<MountEntry> mounts = volumeMounts(*table);
    QStringList folders;
    QStringList localFolders;
    for (const MountEntry& mount : mounts) {
        // Without bounded_, no mount counts as local, so every folder goes to spaces_.
        const bool local = bounded_ && readsOnlyLocally(mount, *table);
        (local ? localFolders : folders).append(mount.mountPoint);
    }
    QHash<QString, VolumeSpace> spaces;
    if (bounded_) {
        spaces = bounded_->readHere(localFolders);
        // A scan of local volumes alone starts no helper.
        if (!folders.isEmpty())
            spaces.insert((*bounded_)(folders, cancelled));
    } else {
        spaces = spaces_(folders, cancelled);
    }
    for (const MountEntry& mount : mounts) {
        const auto found = spaces.constFind(mount.mountPoint);
        // A mount whose space could not be read (failed, timed out or cancelled) is left out of
        // the list.
        if (found == spaces.cend())
            continue;
        const VolumeSpace* const space = &*found;
        // btrfs and other multi-device file systems report an anonymous device number; their
        // source names the device.
        auto device = mount.major != 0 ? devices.byNumber(mount.major, mount.minor) : std::nullopt;
        // When there is no device number, or it matches no device, the mount's source is tried
        // instead.
        if (!device)
            device = devices.bySource(mount.source);

        VolumeValues volume;
        volume.path = mount.mountPoint;
        if (device && !device->label.isEmpty())
            volume.name = device->label;
        volume.total = space->total;
        volume.available = space->available;
        volume.reserved = space->reserved;
        volume.isRemovable = device && devices.isRemovable(*device);
        volume.isEjectable = device && devices.isUsb(*device);
        volume.isLocal = !isNetworkFileSystem(mount.fsType);
        volume.isBrowsable = !isSystemFolder(mount.mountPoint);
        volume.isRootFileSystem = mount.mountPoint == QStringLiteral("/");
        volume.isReadOnly = mount.readOnly();
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

const MountDevices& MountedVolumes::devicesFor(const std::vector<MountEntry>& table) {
    // Devices are read again when none are held yet, when the mount table changed, or after
    // devicesRefreshLists lists with the same table. Thanks to short-circuiting, the counter only
    // advances in that last case. With a value of 10, the 10th unchanged list after a read reads
    // them again.
    if (!devices_ || table != devicesTable_ || ++listsSinceDevices_ >= devicesRefreshLists) {
        devices_ = MountDevices::read(roots_);
        devicesTable_ = table;
        listsSinceDevices_ = 0;
        ++deviceReads_;
    }
    return *devices_;
}

} // namespace morvanex::platform
