#include "platform/linux/NetInterfaceKindCache.h"

#include "platform/linux/ProcFiles.h"
#include "support/EndsInChild.h"
#include "support/FixtureTree.h"

#include <QDir>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

using namespace morvanex::platform;
using morvanex::test::copyFixture;
using morvanex::test::writeFile;

namespace {

std::map<QString, InterfaceKind> withoutState(std::map<QString, InterfaceKind> kinds) {
    for (auto& [name, kind] : kinds) {
        kind.up = false;
        kind.address.reset();
    }
    return kinds;
}

bool writeText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    return written;
}

// What a child in a network of its own found: a reason the machine allows no such network, a
// failure, or neither.
struct OwnNetworkRun {
    std::string skipped;
    std::string failure;
};

// Runs `work` in a child with a user, network and mount namespace of its own, the sysfs of its
// network mounted on /sys, so it may make, rename and remove interfaces that the machine never
// sees. `work` returns a failure, or nothing when all held.
OwnNetworkRun inOwnNetwork(const std::function<std::string()>& work) {
    std::array<int, 2> pipe{};
    if (::pipe2(pipe.data(), O_CLOEXEC) != 0)
        return {{}, std::string("pipe: ") + std::strerror(errno)};
    const auto report = [&](char kind, const std::string& text) {
        const std::string message = kind + text;
        [[maybe_unused]] const auto written = ::write(pipe[1], message.data(), message.size());
    };
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    const auto ended = morvanex::test::endsInChild([&] {
        ::close(pipe[0]);
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET | CLONE_NEWNS) != 0)
            return report('S', std::string("unshare: ") + std::strerror(errno));
        if (!writeText("/proc/self/setgroups", "deny") ||
            !writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return report('S', std::string("identity maps: ") + std::strerror(errno));
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0)
            return report('S', std::string("mount sysfs: ") + std::strerror(errno));
        const std::string failure = work();
        if (!failure.empty())
            report('F', failure);
    });
    ::close(pipe[1]);
    std::string message;
    std::array<char, 4096> buffer{};
    ssize_t got = 0;
    while ((got = ::read(pipe[0], buffer.data(), buffer.size())) > 0)
        message.append(buffer.data(), std::size_t(got));
    ::close(pipe[0]);
    if (!ended)
        return {{}, ended.message()};
    if (message.empty())
        return {};
    return message[0] == 'S' ? OwnNetworkRun{message.substr(1), {}}
                             : OwnNetworkRun{{}, message.substr(1)};
}

} // namespace

TEST(InterfaceKindCache, SameAnswersAsReadingEveryTime) {
    const Roots roots = Roots::under(copyFixture("network/laptop"));
    InterfaceKindCache cache(roots);
    EXPECT_EQ(cache.kindsWithState(), readInterfaceKinds(roots));
    EXPECT_EQ(cache.kinds(), withoutState(readInterfaceKinds(roots)));
    EXPECT_TRUE(cache.isUp("eth0"));
    EXPECT_FALSE(cache.isUp("lan1"));
    EXPECT_FALSE(cache.isUp("missing0"));
    EXPECT_EQ(cache.probes(), 8);

    // No folder at all: no interfaces, and nothing fails.
    InterfaceKindCache none(Roots::under(copyFixture("network/laptop") + "/missing"));
    EXPECT_TRUE(none.kinds().empty());
}

TEST(InterfaceKindCache, ProbesAgainOnlyWhenTheSetOfInterfacesChanges) {
    const QString root = copyFixture("network/laptop");
    const QString net = root + "/sys/class/net";
    InterfaceKindCache cache(Roots::under(root));
    ASSERT_EQ(cache.kinds().size(), 8u);
    const int first = cache.probes();

    // The same interfaces: nothing is probed, even though a probe would now answer otherwise.
    ASSERT_TRUE(QDir(net + "/lab0/bridge").removeRecursively());
    EXPECT_TRUE(cache.kinds().at("lab0").bridge);
    EXPECT_EQ(cache.probes(), first);

    // A new interface is probed, and only it.
    writeFile(root, "sys/class/net/tun1/type", "65534\n");
    writeFile(root, "sys/class/net/tun1/tun_flags", "0x1001\n");
    ASSERT_TRUE(cache.kinds().count("tun1"));
    EXPECT_TRUE(cache.kinds().at("tun1").tunnel);
    EXPECT_EQ(cache.probes(), first + 1);

    // One that goes away is forgotten without probing.
    ASSERT_TRUE(QDir(net + "/vpnx").removeRecursively());
    EXPECT_EQ(cache.kinds().count("vpnx"), 0u);
    EXPECT_EQ(cache.probes(), first + 1);

    // A name re-created as another kind of interface is a new entry (another inode): probed.
    // The replacement exists before the old one goes, so the two cannot share an inode.
    writeFile(root, "sys/class/net/next/type", "1\n");
    writeFile(root, "sys/class/net/next/device/vendor", "0x8086\n");
    ASSERT_TRUE(QDir(net + "/lab0").removeRecursively());
    ASSERT_TRUE(QDir().rename(net + "/next", net + "/lab0"));
    cache.kinds();
    const InterfaceKind lab0 = cache.kinds().at("lab0");
    EXPECT_FALSE(lab0.bridge);
    EXPECT_TRUE(lab0.hardware);
    EXPECT_EQ(roleOfKind(lab0), InterfaceRole::Physical);
    EXPECT_EQ(cache.probes(), first + 2);
}

TEST(InterfaceKindCache, ListsTheFolderAgainOnlyAfterAChangeWasAnnounced) {
    const QString root = copyFixture("network/laptop");
    std::uint64_t changes = 7;
    InterfaceKindCache cache(Roots::under(root), [&] { return changes; });
    ASSERT_EQ(cache.kinds().size(), 8u);
    writeFile(root, "sys/class/net/tun1/type", "65534\n");
    EXPECT_EQ(cache.kinds().count("tun1"), 0u);
    ++changes;
    EXPECT_EQ(cache.kinds().count("tun1"), 1u);
    ASSERT_TRUE(QDir(root + "/sys/class/net/tun1").removeRecursively());
    EXPECT_EQ(cache.kinds().count("tun1"), 1u);
    ++changes;
    EXPECT_EQ(cache.kinds().count("tun1"), 0u);
}

TEST(InterfaceKindCache, UpAndAddressAreReadEachTime) {
    const QString root = copyFixture("network/laptop");
    InterfaceKindCache cache(Roots::under(root));
    ASSERT_TRUE(cache.kindsWithState().at("eth0").up);
    writeFile(root, "sys/class/net/eth0/flags", "0x1002\n");
    writeFile(root, "sys/class/net/eth0/address", "3c:22:fb:11:22:99\n");
    const InterfaceKind eth0 = cache.kindsWithState().at("eth0");
    EXPECT_FALSE(eth0.up);
    EXPECT_EQ(eth0.address, "3c:22:fb:11:22:99");
    EXPECT_FALSE(cache.isUp("eth0"));
}

// On a real sysfs, files kept open by path follow the interface they were opened on: a renamed
// tunnel keeps them, so the interface that takes its old name must not be read through them.
TEST(InterfaceKindCache, ARenamedInterfaceAndTheOneTakingItsNameAreEachReadAsThemselves) {
    const QString program = QStandardPaths::findExecutable(
        QStringLiteral("ip"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                               QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    if (program.isEmpty())
        GTEST_SKIP() << "no ip program to make interfaces with";
    const std::string tool = program.toStdString();
    const OwnNetworkRun run = inOwnNetwork([&]() -> std::string {
        const auto ip = [&](const std::string& arguments) {
            return std::system((tool + " " + arguments + " >&2").c_str()) == 0;
        };
        if (!ip("tuntap add dev mvx0 mode tun") || !ip("link set mvx0 up"))
            return "could not make the tunnel";
        InterfaceKindCache cache(Roots::system());
        const auto before = cache.kindsWithState();
        if (!before.count("mvx0") || !before.at("mvx0").tunnel || !before.at("mvx0").up ||
            roleOfKind(before.at("mvx0")) != InterfaceRole::Vpn)
            return "the tunnel was not read as a tunnel that is up";
        if (!ip("link set mvx0 down") || !ip("link set mvx0 name mvxold") ||
            !ip("link set mvxold up") || !ip("link add mvx0 type veth peer name mvxpeer"))
            return "could not rename the tunnel or make the veth";
        const auto after = cache.kindsWithState();
        if (!after.count("mvx0") || !after.count("mvxold"))
            return "an interface is missing after the rename";
        const InterfaceKind& veth = after.at("mvx0");
        const InterfaceKind& tunnel = after.at("mvxold");
        std::string failure;
        if (veth.linkType != 1 || veth.tunnel || veth.up || !veth.address ||
            roleOfKind(veth) != InterfaceRole::Other)
            failure += "the veth under the old name reads as type " +
                       std::to_string(veth.linkType) + (veth.up ? ", up" : ", down") +
                       (veth.address ? "" : ", without an address") + "; ";
        if (tunnel.linkType != 65534 || !tunnel.tunnel || !tunnel.up ||
            roleOfKind(tunnel) != InterfaceRole::Vpn)
            failure += "the renamed tunnel reads as type " + std::to_string(tunnel.linkType) + "; ";

        // A device removed and another made under its name, with no listing between (as a
        // sensor chip is read): the file kept for the first is not read for the second.
        const QString type = QStringLiteral("/sys/class/net/mvxold/type");
        if (procfiles::readInteger(type) != 65534)
            return failure + "the tunnel's type did not read";
        if (!ip("link del mvxold") || !ip("link add mvxold type veth peer name mvxother"))
            return failure + "could not replace the tunnel";
        if (const auto now = procfiles::readInteger(type); now != 1)
            failure += "the veth that replaced the tunnel reads as type " +
                       std::to_string(now.value_or(-1));
        return failure;
    });
    if (!run.skipped.empty())
        GTEST_SKIP() << "no network namespace with its own sysfs here: " << run.skipped;
    EXPECT_EQ(run.failure, "");
}
