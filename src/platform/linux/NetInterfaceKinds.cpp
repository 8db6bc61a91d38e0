/*
 * Reads what the kernel shows of one network interface under /sys/class/net. probeInterfaceKind
 * gathers the parts that last as long as the interface (link type, device link, wireless, tunnel
 * and bridge markers), and readInterfaceState fills in the parts that change (the up flag and
 * hardware address). readInterfaceKind and readInterfaceKinds combine both for one or every listed
 * interface. roleOfKind and roleOf turn a kind into a role, with name rules taking precedence, and
 * identitiesOf gives hardware interfaces numbered display names.
 */
#include "platform/linux/NetInterfaceKinds.h"

#include "platform/ParseNumber.h"
#include "platform/linux/DeviceFolder.h"
#include "platform/linux/ProcFiles.h"

#include <QFileInfo>
#include <algorithm>

namespace morvanex::platform {

namespace {

// Link types as the interface's `type` file reports them, the kernel's ARPHRD values.
constexpr int arphrdEther = 1;
constexpr int arphrdPpp = 512;
constexpr int arphrdLoopback = 772;
constexpr int arphrdNone = 65534; // layer-3 tunnels such as WireGuard
// The administrative up bit of the `flags` file.
constexpr std::int64_t iffUp = 0x1;

// Kernel interface names never hold "/" and are never "." or "..".
bool safeName(const QString& name) {
    // Checked before the name is joined into a path, so the path cannot leave the interface's own
    // folder under class/net.
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

// Accepts only six colon-separated pairs of hex digits, 17 characters in all.
bool isHardwareAddress(const QByteArray& text) {
    if (text.size() != 17)
        return false;
    for (int i = 0; i < 17; ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // Positions 2, 5, 8, 11 and 14 must be colons and every other one a hex digit;
        // "00:1A:2b:3c:4d:5e" passes, while "00-1a-2b-3c-4d-5e" or a 20-byte InfiniBand address
        // does not.
        if (i % 3 == 2 ? c != ':' : !hex)
            return false;
    }
    return true;
}

} // namespace

InterfaceKind probeInterfaceKind(const Roots& roots, const QString& name) {
    InterfaceKind kind;
    if (!safeName(name))
        return kind;
    const QString folder = roots.sys + QStringLiteral("/class/net/") + name;
    // A missing folder leaves exists false and every other field at its default.
    if (!QFileInfo(folder).isDir())
        return kind;
    kind.exists = true;
    if (const auto type = procfiles::readInteger(folder + QStringLiteral("/type")))
        kind.linkType = int(std::clamp<std::int64_t>(*type, -1, 0xFFFF));
    // The `device` link is present only for interfaces backed by a bus device, which is what
    // `hardware` records.
    kind.hardware = QFileInfo::exists(folder + QStringLiteral("/device"));
    kind.wireless = QFileInfo(folder + QStringLiteral("/wireless")).isDir() ||
                    QFileInfo::exists(folder + QStringLiteral("/phy80211"));
    kind.tunnel = QFileInfo::exists(folder + QStringLiteral("/tun_flags"));
    kind.bridge = QFileInfo(folder + QStringLiteral("/bridge")).isDir();
    return kind;
}

void readInterfaceState(const Roots& roots, const QString& name, InterfaceKind& kind) {
    // Reset first, so an interface whose files cannot be read reports down with no address rather
    // than values left from an earlier read.
    kind.up = false;
    kind.address.reset();
    if (!safeName(name))
        return;
    const QString folder = roots.sys + QStringLiteral("/class/net/") + name;
    if (const auto flags = procfiles::readLine(folder + QStringLiteral("/flags")))
        kind.up =
            (parseHexOrDecimal<std::int64_t>(*flags, NumberText::trimmed).value_or(0) & iffUp) != 0;
    if (const auto address = procfiles::readLine(folder + QStringLiteral("/address")))
        if (isHardwareAddress(*address))
            kind.address = QString::fromLatin1(address->toLower());
}

InterfaceKind readInterfaceKind(const Roots& roots, const QString& name) {
    InterfaceKind kind = probeInterfaceKind(roots, name);
    if (kind.exists)
        readInterfaceState(roots, name, kind);
    return kind;
}

std::map<QString, InterfaceKind> readInterfaceKinds(const Roots& roots) {
    std::map<QString, InterfaceKind> kinds;
    // An interface that vanished between the listing and its probe has exists false and is left
    // out.
    for (const auto& [name, inode] : listDeviceFolder(roots.sys + QStringLiteral("/class/net"))) {
        InterfaceKind kind = readInterfaceKind(roots, name);
        if (kind.exists)
            kinds.emplace(name, std::move(kind));
    }
    return kinds;
}

// The order of the checks decides overlaps. A tun device is a VPN even if it has a device link,
// and a bridge, whose type is Ethernet but which has no device link, is caught before Physical.
InterfaceRole roleOfKind(const InterfaceKind& kind) {
    if (kind.linkType == arphrdLoopback)
        return InterfaceRole::Loopback;
    if (kind.tunnel || kind.linkType == arphrdPpp || kind.linkType == arphrdNone)
        return InterfaceRole::Vpn;
    if (kind.bridge)
        return InterfaceRole::Bridge;
    if (kind.hardware && (kind.wireless || kind.linkType == arphrdEther))
        return InterfaceRole::Physical;
    return InterfaceRole::Other;
}

InterfaceRole roleOf(const InterfaceNameRules& rules, const QString& name,
                     const InterfaceKind& kind) {
    // A rule matching the name wins over anything the kernel reports.
    if (const auto role = rules.roleOf(name))
        return *role;
    return roleOfKind(kind);
}

// std::map visits names in sorted order, so numbering follows names: wlan0 and wlan1 become
// "Wi-Fi" and "Wi-Fi 2", and eth0 alone becomes "Ethernet", since each kind has its own counter.
InterfaceIdentities identitiesOf(const std::map<QString, InterfaceKind>& kinds) {
    InterfaceIdentities identities;
    int wifiCount = 0;
    int ethernetCount = 0;
    for (const auto& [name, kind] : kinds) {
        // Virtual interfaces get no display name; hardware of another link type is skipped below.
        if (!kind.hardware)
            continue;
        QString base;
        int number = 0;
        if (kind.wireless) {
            base = QStringLiteral("Wi-Fi");
            number = ++wifiCount;
        } else if (kind.linkType == arphrdEther) {
            base = QStringLiteral("Ethernet");
            number = ++ethernetCount;
        } else {
            continue;
        }
        identities.displayNames[name] =
            number == 1 ? base : base + QLatin1Char(' ') + QString::number(number);
        // Kinds from kinds() carry no address, so only maps with state read give hardware
        // addresses.
        if (kind.address)
            identities.hardwareAddresses[name] = *kind.address;
    }
    return identities;
}

} // namespace morvanex::platform
