#pragma once

#include "platform/Roots.h"
#include "platform/linux/NetInterfaceKinds.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>

namespace morvanex::platform {

// The kernel's description of each interface in /sys/class/net, probed once per interface:
// whether it is a device, wireless, a tunnel or a bridge does not change while it exists, and
// probing costs a handful of failing file-system calls per interface. Each call lists the
// folder (one read of the directory) and probes only what the listing shows is new: a name not
// seen before, or one whose entry was re-created (its inode number differs). A listing that
// shows any change also closes the files kept open under the folder (see DeviceFolder.h): a
// renamed interface takes them along, and another may take its old name. Main thread only.
class InterfaceKindCache {
public:
    // `changes`, when given, is a number that moves whenever the kernel's interfaces may have
    // changed (see NetChangeWatch): the folder is listed again only when it moved.
    explicit InterfaceKindCache(Roots roots, std::function<std::uint64_t()> changes = {});

    // Every interface's unchanging description (`up` and `address` unset), by name.
    const std::map<QString, InterfaceKind>& kinds();
    // As kinds(), with `up` and `address` read now.
    std::map<QString, InterfaceKind> kindsWithState();
    // Whether the interface is administratively up, read now.
    bool isUp(const QString& name) const;

    // How many interfaces have been probed so far.
    int probes() const { return probes_; }

    const Roots roots;

private:
    struct Entry {
        std::uint64_t inode = 0;
        InterfaceKind kind;
    };
    std::function<std::uint64_t()> changes_;
    std::optional<std::uint64_t> listedAt_; // the change number of the last listing
    std::map<QString, Entry> entries_;
    std::map<QString, InterfaceKind> kinds_;
    int probes_ = 0;
};

} // namespace morvanex::platform
