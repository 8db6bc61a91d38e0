#pragma once

#include "platform/linux/MountTable.h"

#include <QString>
#include <vector>

namespace morvanex::platform {

// File systems reached over the network: their volumes are not local.
bool isNetworkFileSystem(const QString& fsType);

// Mount points the system keeps for itself (boot and firmware partitions): mounted, but no
// place for the user's files.
bool isSystemFolder(const QString& mountPoint);

// The mounts that are volumes, in mount-table order. Left out:
// - pseudo and memory file systems (proc, sysfs, tmpfs, cgroup, overlay, autofs...): only
//   file systems on a block device, network shares and ZFS datasets count;
// - mounts hidden under a later mount on the same mount point;
// - repeated mounts of one file system (bind mounts, btrfs subvolumes, ZFS datasets of one
//   pool), which would list the same space twice: the mount at "/" is kept, else one of the
//   whole file system, else the first.
std::vector<MountEntry> volumeMounts(const std::vector<MountEntry>& table);

// Whether reading the space of `entry` waits on nothing but this machine: its file system and
// that of every mount its path passes through (its parents in `table`, up to the root) are
// kernel file systems on local storage or in memory. A share, a FUSE file system (served by a
// program) or an automount anywhere on the way can keep the read waiting without end.
bool readsOnlyLocally(const MountEntry& entry, const std::vector<MountEntry>& table);

} // namespace morvanex::platform
