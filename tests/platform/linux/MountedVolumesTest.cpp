/*
 * Tests MountedVolumes, which reads the mount table and udev device data under a Roots prefix and
 * asks a space source for each mount point. The source is either a function (StatvfsFunction) or a
 * helper program (StatvfsHelperProgram). A volume whose space cannot be read is left out. Device
 * data is cached: it is re-read when the mount table changes, and every devicesRefreshLists lists
 * otherwise. Fixture tests use fixtureSpace for fixed sizes. Two tests read this machine's real
 * root.
 */
#include "platform/linux/MountedVolumes.h"

#include "platform/linux/MountFilter.h"
#include "support/FixtureTree.h"

#include <QFile>
#include <QHash>
#include <algorithm>
#include <gtest/gtest.h>

using namespace morvanex::platform;
using morvanex::test::copyFixture;
using morvanex::test::writeFile;

namespace {

// Decimal gigabytes, so 500 * GB is exactly 5e11 bytes.
constexpr double GB = 1e9;

// Space for every mount point of the desktop fixture but the ones a test leaves out.
StatvfsFunction fixtureSpace(QStringList unreadable = {}) {
    // The excluded paths are captured by value, because the function outlives the argument.
    return [unreadable](const QString& folder) -> std::optional<VolumeSpace> {
        if (unreadable.contains(folder))
            return std::nullopt;
        return VolumeSpace{500 * GB, 200 * GB};
    };
}

const VolumeValues* find(const std::vector<VolumeValues>& volumes, const QString& path) {
    const auto found =
        std::find_if(volumes.begin(), volumes.end(),
                     [&](const VolumeValues& volume) { return volume.path == path; });
    return found == volumes.end() ? nullptr : &*found;
}

} // namespace

TEST(MountedVolumes, AnswersTheValuesOfEachVolume) {
    MountedVolumes mounted(Roots::under(copyFixture("disks/desktop")), fixtureSpace());
    const auto volumes = mounted.list();
    QStringList paths;
    for (const VolumeValues& volume : volumes)
        paths.append(volume.path);
    // The test expects exactly this order, and neither /mnt/team share nor /mnt/backup nor
    // /mnt/archive is checked by the rows below.
    EXPECT_EQ(paths, QStringList({"/", "/boot/efi", "/srv/data", "/mnt/installer", "/mnt/nas",
                                  "/mnt/team share", "/run/media/alex/STICK", "/media/alex/card",
                                  "/mnt/backup", "/mnt/archive", "/mnt/secure", "/mnt/over"}));

    struct Row {
        QString path;
        std::optional<QString> name;
        bool removable, ejectable, local, browsable, root, readOnly;
    };
    const Row rows[] = {
        {"/", std::nullopt, false, false, true, true, true, false},
        {"/boot/efi", std::nullopt, false, false, true, false, false, false},
        {"/srv/data", "Data Pool", false, false, true, true, false, false},
        {"/mnt/installer", std::nullopt, false, false, true, true, false, true},
        {"/mnt/nas", std::nullopt, false, false, false, true, false, false},
        {"/run/media/alex/STICK", "STICK", false, true, true, true, false, false},
        {"/media/alex/card", QString::fromUtf8("Caf\xc3\xa9"), true, false, true, true, false,
         false},
        {"/mnt/secure", "Vault", false, true, true, true, false, false},
        {"/mnt/over", QString::fromUtf8("bad\xef\xbf\xbdname"), false, false, true, true, false,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path.toStdString());
        const VolumeValues* volume = find(volumes, row.path);
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(volume->name, row.name);
        EXPECT_EQ(volume->total, 500 * GB);
        EXPECT_EQ(volume->available, 200 * GB);
        // The fixture space source never sets availableImportant.
        EXPECT_FALSE(volume->availableImportant);
        EXPECT_EQ(volume->isRemovable, row.removable);
        EXPECT_EQ(volume->isEjectable, row.ejectable);
        EXPECT_EQ(volume->isLocal, row.local);
        EXPECT_EQ(volume->isBrowsable, row.browsable);
        EXPECT_EQ(volume->isRootFileSystem, row.root);
        EXPECT_EQ(volume->isReadOnly, row.readOnly);
    }
}

TEST(MountedVolumes, LeavesOutVolumesWhoseSpaceCannotBeRead) {
    MountedVolumes mounted(Roots::under(copyFixture("disks/desktop")),
                           fixtureSpace({"/mnt/backup", "/mnt/nas"}));
    const auto volumes = mounted.list();
    EXPECT_FALSE(find(volumes, "/mnt/backup"));
    EXPECT_FALSE(find(volumes, "/mnt/nas"));
    // Only the two unreadable points vanish; their neighbours are still listed.
    EXPECT_TRUE(find(volumes, "/mnt/archive"));
}

TEST(MountedVolumes, NoMountTableListsNothing) {
    MountedVolumes mounted(Roots::under("/nonexistent"), fixtureSpace());
    EXPECT_TRUE(mounted.list().empty());
}

// Local volumes are read here: without a helper to start, this machine's root volume is still
// listed, with the space statvfs gives it.
TEST(MountedVolumes, ReadsLocalVolumesWithoutTheHelper) {
    const auto table = readMountTable(Roots::system());
    ASSERT_TRUE(table);
    // Searched from the end because a later mount on "/" hides an earlier one.
    const auto rootMount = std::find_if(table->rbegin(), table->rend(), [](const MountEntry& m) {
        return m.mountPoint == QStringLiteral("/");
    });
    ASSERT_NE(rootMount, table->rend());
    // The test is meaningful only when the root is read in-process. Otherwise it would depend on
    // the helper, which is deliberately missing here.
    if (!readsOnlyLocally(*rootMount, *table))
        GTEST_SKIP() << "this machine's root is " << rootMount->fsType.toStdString()
                     << ", not a local file system read in the process";
    // The helper path does not exist, so any space reported for "/" must come from the in-process
    // read.
    MountedVolumes mounted(Roots::system(), StatvfsHelperProgram{"/nonexistent/helper", {}});
    // Between two reads around it; other programs writing meanwhile can take it outside for a
    // moment, so the list is made again until one was not disturbed.
    bool agreed = false;
    // Up to 20 attempts, each bracketed by two direct statvfs reads.
    for (int attempt = 0; attempt < 20 && !agreed; ++attempt) {
        const auto before = readStatvfs("/");
        const auto volumes = mounted.list();
        const auto after = readStatvfs("/");
        const VolumeValues* root = find(volumes, "/");
        ASSERT_NE(root, nullptr);
        ASSERT_TRUE(before && after && root->total && root->available);
        // The total size is not expected to change between reads, so it must match exactly.
        EXPECT_EQ(*root->total, before->total);
        agreed = *root->available >= std::min(before->available, after->available) &&
                 *root->available <= std::max(before->available, after->available);
    }
    EXPECT_TRUE(agreed) << "the root's space never lay between two reads around it";
}

TEST(MountedVolumes, ListsTheRootOfThisMachine) {
    // The real helper named by MORVANEX_VOLUME_SPACE, run against this machine's mounts.
    MountedVolumes mounted(Roots::system(), StatvfsHelperProgram{MORVANEX_VOLUME_SPACE, {}});
    const auto volumes = mounted.list();
    const VolumeValues* root = find(volumes, "/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->isRootFileSystem, true);
    ASSERT_TRUE(root->total);
    EXPECT_GT(*root->total, 0);
    ASSERT_TRUE(root->available);
    EXPECT_LE(*root->available, *root->total);
}

TEST(MountedVolumes, ReadsDevicesAgainWhenMountsChangeAndNowAndThenOtherwise) {
    const QString root = copyFixture("disks/desktop");
    MountedVolumes mounted(Roots::under(root), fixtureSpace());
    const auto nameOf = [&](const QString& path) -> std::optional<QString> {
        const auto volumes = mounted.list();
        const VolumeValues* volume = find(volumes, path);
        return volume ? volume->name : QStringLiteral("(not listed)");
    };
    EXPECT_EQ(nameOf("/mnt/backup"), "backup");
    for (int i = 0; i < 4; ++i)
        nameOf("/mnt/backup");
    // Five lists with no changes must give a single device read.
    EXPECT_EQ(mounted.deviceReads(), 1) << "devices read on every list while nothing changed";

    // A label changed while the volume stays mounted shows within a while.
    writeFile(root, "run/udev/data/b8:33", "E:ID_FS_LABEL_ENC=Backup\\x202026\n");
    int lists = 0;
    while (nameOf("/mnt/backup") != "Backup 2026" &&
           ++lists <= MountedVolumes::devicesRefreshLists) {
    }
    EXPECT_LE(lists, MountedVolumes::devicesRefreshLists) << "the new label never showed";

    // A change of mounts shows at once.
    writeFile(root, "run/udev/data/b8:49", "E:ID_FS_LABEL=Old Photos\n");
    QFile table(root + "/proc/self/mountinfo");
    ASSERT_TRUE(table.open(QIODevice::ReadOnly));
    QByteArray text = table.readAll();
    table.close();
    // Removing /mnt/backup's line changes the table, which must force a device read on the very
    // next list.
    text.replace("36 21 8:33 / /mnt/backup rw,relatime shared:38 - ext4 /dev/sdc1 rw\n", "");
    writeFile(root, "proc/self/mountinfo", text);
    // The new label shows at once, without waiting out the refresh count.
    EXPECT_EQ(nameOf("/mnt/archive"), "Old Photos");
    EXPECT_EQ(nameOf("/mnt/backup"), "(not listed)");
}
