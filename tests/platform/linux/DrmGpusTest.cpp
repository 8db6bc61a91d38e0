/*
 * Exercises DRM GPU discovery against fixture sysfs trees. readDrmGpus lists card nodes with their
 * driver, PCI id, load counters and product name. DrmGpuReader keeps each card's fixed facts until
 * the /sys/class/drm listing changes, but re-reads counters on every call. pciDeviceName looks
 * device names up in a list of pci.ids files.
 */
#include "platform/linux/DrmGpus.h"

#include "platform/linux/DrmPciNames.h"
#include "support/FixtureTree.h"

#include <gtest/gtest.h>

using namespace morvanex::platform;

namespace {

Roots gpu(const char* name) {
    return Roots::under(QStringLiteral(MORVANEX_FIXTURES "/gpu/") + QLatin1String(name));
}

// The fixture pci.ids file, so the lookups below do not depend on the host's copy.
const QStringList pciIds{QStringLiteral(MORVANEX_FIXTURES "/gpu/pci.ids")};

} // namespace

TEST(DrmGpus, AmdDesktop) {
    const auto gpus = readDrmGpus(gpu("amd-desktop"));
    ASSERT_EQ(gpus.size(), 1u); // card0 only: not its connector, not the render node
    EXPECT_EQ(gpus[0].card, QStringLiteral("card0"));
    EXPECT_EQ(gpus[0].driver, QStringLiteral("amdgpu"));
    EXPECT_EQ(gpus[0].pciId, QStringLiteral("1002:73BF"));
    // No product name is expected for this fixture, even though the same PCI id resolves through
    // pciDeviceName below.
    EXPECT_TRUE(gpus[0].productName.isEmpty());
    EXPECT_EQ(gpus[0].busyPercent, 37.0);
    EXPECT_EQ(gpus[0].vramUsed, 1073741824.0);
    // The AMD card reports a busy percentage but no idle residency; the Intel card below is the
    // opposite.
    EXPECT_EQ(gpus[0].idleResidencyMs, std::nullopt);
    EXPECT_TRUE(gpus[0].devicePath.endsWith("card0/device"));
}

TEST(DrmGpus, IntelAndSleepingDiscreteGpu) {
    const auto gpus = readDrmGpus(gpu("hybrid-laptop"));
    ASSERT_EQ(gpus.size(), 2u);
    EXPECT_EQ(gpus[0].driver, QStringLiteral("i915"));
    // i915 reports idle residency and no busy percentage.
    EXPECT_EQ(gpus[0].idleResidencyMs, 1000000.0);
    EXPECT_EQ(gpus[0].busyPercent, std::nullopt);
    EXPECT_TRUE(gpus[1].suspended);
    EXPECT_EQ(gpus[1].busyPercent, std::nullopt); // left unread so as not to wake it
    // A suspended card still gets its product name, so names are available without waking the
    // device.
    EXPECT_EQ(gpus[1].productName, QStringLiteral("AMD Radeon Pro 5300M"));
}

TEST(DrmGpus, DisplayOnlyDevicesAndNoDrmAreNoGpus) {
    EXPECT_TRUE(readDrmGpus(gpu("simpledrm")).empty());
    // The first fixture has only a display-only DRM device. The second has no DRM tree at all.
    // Both must give an empty list, not an error.
    EXPECT_TRUE(readDrmGpus(Roots::under(QStringLiteral(MORVANEX_FIXTURES "/sensors/vm"))).empty());
}

// Asked on every tick, a reader reads each card's state and counters every time, and its fixed
// facts again only once the listing of /sys/class/drm changed.
TEST(DrmGpuReader, FixedFactsAgainOnlyOnceTheListingChangedCountersOnEveryRead) {
    // The test writes into the tree, so it works on a private copy of the fixture.
    const QString root = morvanex::test::copyFixture("gpu/amd-desktop");
    DrmGpuReader reader(Roots::under(root));
    ASSERT_EQ(reader.read().size(), 1u);
    morvanex::test::writeFile(root, "sys/class/drm/card0/device/gpu_busy_percent", "80\n");
    // The driver changes but the listing does not, so the reader keeps the driver it read first.
    morvanex::test::writeFile(root, "sys/class/drm/card0/device/uevent", "DRIVER=other\n");
    std::vector<DrmGpu> gpus = reader.read();
    ASSERT_EQ(gpus.size(), 1u);
    EXPECT_EQ(gpus[0].busyPercent, 80.0);
    EXPECT_EQ(gpus[0].driver, QStringLiteral("amdgpu")) << "the same card: its facts stand";

    // A card with its render node: every card is looked up again.
    morvanex::test::writeFile(root, "sys/class/drm/card1/device/uevent", "DRIVER=i915\n");
    // Adding card1 and its render node changes the listing. The next read therefore re-reads fixed
    // facts for every card, which is why card0 now shows "other".
    morvanex::test::writeFile(root, "sys/class/drm/card1/device/drm/renderD129/dev", "226:129\n");
    gpus = reader.read();
    ASSERT_EQ(gpus.size(), 2u);
    EXPECT_EQ(gpus[0].driver, QStringLiteral("other"));
    EXPECT_EQ(gpus[1].driver, QStringLiteral("i915"));
    // The busy value written earlier is still read after the re-listing.
    EXPECT_EQ(gpus[0].busyPercent, 80.0);
}

TEST(DrmPciNames, MarketingNames) {
    // Vendor and device are matched without regard to case: upper-case 73BF and lower-case 46a6
    // both resolve.
    EXPECT_EQ(pciDeviceName(pciIds, "1002:73BF"),
              QStringLiteral("AMD Radeon RX 6800/6800 XT / 6900 XT"));
    EXPECT_EQ(pciDeviceName(pciIds, "8086:46a6"), QStringLiteral("Intel Iris Xe Graphics"));
    EXPECT_EQ(pciDeviceName(pciIds, "10DE:2484"), QStringLiteral("NVIDIA GeForce RTX 3070"));
    EXPECT_EQ(pciDeviceName(pciIds, "1234:1111"),
              QStringLiteral("Technical Corp. QEMU Virtual Video Controller"));
    EXPECT_EQ(pciDeviceName(pciIds, "1002:FFFF"), std::nullopt);
    // The device id exists, but only under a different vendor, so it must not match.
    EXPECT_EQ(pciDeviceName(pciIds, "1022:73bf"), std::nullopt); // another vendor's device list
    EXPECT_EQ(pciDeviceName(pciIds, ""), std::nullopt);
    EXPECT_EQ(pciDeviceName({"/nonexistent/pci.ids"}, "1002:73BF"), std::nullopt);
    // An unreadable path is skipped and the search goes on to the next file in the list.
    EXPECT_EQ(pciDeviceName({"/nonexistent/pci.ids", pciIds[0]}, "1002:73BF"),
              QStringLiteral("AMD Radeon RX 6800/6800 XT / 6900 XT"));
}
