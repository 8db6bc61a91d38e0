/*
 * Tests the mountinfo parser and the filters built on it. volumeMounts keeps one entry per real
 * file system: it drops pseudo, memory, overlay, automount and portal mounts and keeps network
 * shares. isNetworkFileSystem and isSystemFolder classify types and paths. readsOnlyLocally
 * decides whether a mount, and every mount its path passes through, avoids services that can stop
 * answering. Each mountinfo line is mount id, parent id, major:minor, root within the file system,
 * mount point, options, "-", type, source and super options.
 */
#include "platform/linux/MountFilter.h"

#include <gtest/gtest.h>
#include <map>

using namespace morvanex::platform;

namespace {

// Runs the parse and then the volume filter, keeping only mount points so rows can compare plain
// lists.
QStringList mountPoints(const QByteArray& mountinfo) {
    QStringList points;
    for (const MountEntry& entry : volumeMounts(parseMountInfo(mountinfo)))
        points.append(entry.mountPoint);
    return points;
}

} // namespace

TEST(MountFilter, KeepsOneMountOfEachRealFileSystem) {
    struct Row {
        const char* name;
        QByteArray mountinfo;
        QStringList volumes;
    };
    const Row rows[] = {
        {"pseudo and memory file systems",
         "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
         "2 1 0:21 / /proc rw - proc proc rw\n"
         "3 1 0:22 / /sys rw - sysfs sysfs rw\n"
         "4 1 0:5 / /dev rw - devtmpfs udev rw\n"
         "5 1 0:25 / /tmp rw - tmpfs tmpfs rw\n"
         "6 1 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
         "7 1 0:60 / /var/lib/docker/x/merged rw - overlay overlay rw,lowerdir=/a\n"
         "8 1 0:61 / /mnt/auto rw - autofs systemd-1 rw\n"
         "9 1 0:62 / /run/user/1000/doc rw - fuse.portal portal rw\n",
         {"/"}},
        {"btrfs subvolumes of one file system",
         "1 0 0:40 /@ / rw - btrfs /dev/sda2 rw,subvol=/@\n"
         "2 1 0:40 /@home /home rw - btrfs /dev/sda2 rw,subvol=/@home\n"
         "3 1 0:41 /@data /srv/data rw - btrfs /dev/sdb1 rw,subvol=/@data\n"
         "4 1 0:41 /@backup /srv/backup rw - btrfs /dev/sdb1 rw,subvol=/@backup\n",
         {"/", "/srv/data"}},
        {"bind mount before the whole file system",
         "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
         "2 1 8:17 /www /srv/www rw - ext4 /dev/sdb1 rw\n"
         "3 1 8:17 / /data rw - ext4 /dev/sdb1 rw\n"
         "4 1 8:1 /etc/hosts /etc/hosts rw - ext4 /dev/sda1 rw\n",
         {"/", "/data"}},
        {"two binds of one folder keep the first",
         "1 0 8:17 /a /x rw - ext4 /dev/sdb1 rw\n"
         "2 0 8:17 /b /y rw - ext4 /dev/sdb1 rw\n",
         {"/x"}},
        {"a later mount hides an earlier one on the same point",
         "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
         "2 1 8:65 / /mnt/over rw - ext4 /dev/sde1 rw\n"
         "3 1 8:81 / /mnt/over rw - ext4 /dev/sdf1 rw\n",
         {"/", "/mnt/over"}},
        {"network shares without a device",
         "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
         "2 1 0:50 / /mnt/nas rw - nfs4 nas:/export rw\n"
         "3 1 0:51 / /mnt/share rw - cifs //server/share rw\n"
         "4 1 0:52 / /home/a/remote rw - fuse.sshfs a@host:/ rw\n",
         {"/", "/mnt/nas", "/mnt/share", "/home/a/remote"}},
        {"ZFS datasets of one pool",
         "1 0 0:50 / / rw - zfs rpool/ROOT/debian rw\n"
         "2 1 0:51 / /home rw - zfs rpool/home rw\n"
         "3 1 0:52 / /tank rw - zfs tank rw\n",
         {"/", "/tank"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Order matters: the expected list follows the order the volumes are chosen in.
        EXPECT_EQ(mountPoints(row.mountinfo), row.volumes);
    }
}

TEST(MountFilter, SortsFileSystemTypes) {
    for (const char* type : {"nfs", "nfs4", "cifs", "smb3", "fuse.sshfs", "sshfs"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(isNetworkFileSystem(type));
    }
    for (const char* type : {"ext4", "btrfs", "vfat", "fuseblk", "fuse.portal", "tmpfs"}) {
        SCOPED_TRACE(type);
        // fuseblk and fuse.portal are FUSE types but are not counted as network file systems.
        EXPECT_FALSE(isNetworkFileSystem(type));
    }
}

TEST(MountFilter, TellsTheSystemsOwnFolders) {
    for (const char* point : {"/boot", "/boot/efi", "/efi"})
        EXPECT_TRUE(isSystemFolder(point)) << point;
    // Only exact folders and folders below them count; "/bootcamp" and "/efi-backup" only share a
    // prefix.
    for (const char* point : {"/", "/bootcamp", "/home/boot", "/efi-backup"})
        EXPECT_FALSE(isSystemFolder(point)) << point;
}

// A volume is read in this process only when neither it nor any mount its path passes through
// is served by something that can stop answering: a share, a FUSE program, an automount.
TEST(MountFilter, TellsWhichVolumesReadOnlyLocally) {
    const QByteArray mountinfo = "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                 "2 1 8:2 / /home rw - btrfs /dev/sda2 rw\n"
                                 "3 1 8:3 / /boot rw - ext4 /dev/sda3 rw\n"
                                 "4 3 8:4 / /boot/efi rw - vfat /dev/sda4 rw\n"
                                 "5 1 0:40 / /mnt/share rw - fuse.sshfs nas:/srv rw\n"
                                 "6 5 0:41 / /mnt/share/disk rw - tmpfs /dev/loop0 rw\n"
                                 "7 1 0:42 / /media/nfs rw - nfs4 nas:/export rw\n"
                                 "8 1 0:43 / /auto rw - autofs systemd-1 rw\n"
                                 "9 8 8:17 / /auto/usb rw - ext4 /dev/sdb1 rw\n"
                                 "10 1 8:33 / /media/ntfs rw - fuseblk /dev/sdc1 rw\n"
                                 "11 2 0:44 / /home/me/run rw - tmpfs tmpfs rw\n"
                                 "12 13 8:5 / /loop rw - ext4 /dev/sda5 rw\n"
                                 "13 12 8:6 / /loop/back rw - ext4 /dev/sda6 rw\n";
    const std::vector<MountEntry> table = parseMountInfo(mountinfo);
    // Thirteen lines in, thirteen entries out: the parser keeps every line, including tmpfs and
    // autofs.
    ASSERT_EQ(table.size(), 13U);
    const std::map<QString, bool> expected = {
        {"/", true},
        {"/home", true},
        {"/boot", true},
        {"/boot/efi", true},
        {"/mnt/share", false},
        {"/mnt/share/disk", false},
        {"/media/nfs", false},
        {"/auto", false},
        {"/auto/usb", false},
        {"/media/ntfs", false},
        {"/home/me/run", true},
        {"/loop", false},
        {"/loop/back", false},
    };
    for (const MountEntry& entry : table) {
        SCOPED_TRACE(entry.mountPoint.toStdString());
        EXPECT_EQ(readsOnlyLocally(entry, table), expected.at(entry.mountPoint));
    }
    // A root of its own mount namespace, whose parent is not in the table.
    const std::vector<MountEntry> container =
        parseMountInfo("20 19 0:50 / / rw - overlay overlay rw\n"
                       "21 20 8:1 / /data rw - ext4 /dev/sda1 rw\n"
                       "30 29 8:1 / /srv rw - xfs /dev/sdb1 rw\n");
    // /data's parent is the overlay root, so it is not local. /srv's parent id 29 is absent from
    // the table, which counts as a namespace root, so it is local.
    EXPECT_FALSE(readsOnlyLocally(container[1], container));
    EXPECT_TRUE(readsOnlyLocally(container[2], container));
}
