/*
 * Keeps each interface's unchanging kind, probed from its folder under /sys/class/net, and hands
 * out a map of the interfaces that exist. Each call lists the folder and probes only names that
 * are new or whose inode differs from the one recorded. kinds_ is rebuilt only when an entry was
 * added, replaced or dropped. kindsWithState copies that map and reads the changing state into the
 * copy.
 */
#include "platform/linux/NetInterfaceKindCache.h"

#include "platform/linux/DeviceFolder.h"

namespace morvanex::platform {

InterfaceKindCache::InterfaceKindCache(Roots fileRoots, std::function<std::uint64_t()> changes)
    : roots(std::move(fileRoots)), changes_(std::move(changes)) {}

const std::map<QString, InterfaceKind>& InterfaceKindCache::kinds() {
    // Without a change counter the folder is listed on every call.
    if (changes_) {
        const std::uint64_t now = changes_();
        // listedAt_ starts empty, so the first call always lists whatever the counter says.
        if (listedAt_ == now)
            return kinds_;
        listedAt_ = now;
    }
    const auto listed = listDeviceFolder(roots.sys + QStringLiteral("/class/net"));
    bool changed = false;
    // Entries whose name left the listing are dropped, so a later interface of that name is probed
    // afresh.
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (listed.count(it->first) == 0) {
            it = entries_.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    for (const auto& [name, inode] : listed) {
        const auto known = entries_.find(name);
        // Same name and same inode means the same kernel object, whose kind cannot have changed.
        if (known != entries_.end() && known->second.inode == inode)
            continue;
        // The entry is kept even when the probe finds no folder (exists false), so it is not
        // probed again until its inode changes; kinds_ leaves it out.
        entries_[name] = Entry{inode, probeInterfaceKind(roots, name)};
        ++probes_;
        changed = true;
    }
    // Rebuilding only on a change keeps the returned reference stable, and untouched, across calls
    // that find nothing new.
    if (changed) {
        kinds_.clear();
        for (const auto& [name, entry] : entries_)
            if (entry.kind.exists)
                kinds_.emplace(name, entry.kind);
    }
    return kinds_;
}

std::map<QString, InterfaceKind> InterfaceKindCache::kindsWithState() {
    // A copy, so `up` and `address` never land in the cached kinds_ and kinds() keeps returning
    // them unset.
    std::map<QString, InterfaceKind> withState = kinds();
    for (auto& [name, kind] : withState)
        readInterfaceState(roots, name, kind);
    return withState;
}

bool InterfaceKindCache::isUp(const QString& name) const {
    InterfaceKind kind;
    readInterfaceState(roots, name, kind);
    return kind.up;
}

} // namespace morvanex::platform
