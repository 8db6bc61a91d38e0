/*
 * Lists a folder of devices with each entry's inode and compares the result with the previous
 * listing of the same folder, kept in a process-wide map guarded by a mutex. On any difference,
 * including the first listing of a folder, it asks procfiles to drop files kept under that folder
 * and then stores the new listing.
 */
#include "platform/linux/DeviceFolder.h"

#include "platform/linux/ProcFiles.h"

#include <QFile>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <mutex>

namespace morvanex::platform {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

std::map<QString, std::uint64_t> listWithInodes(const QString& path) {
    std::map<QString, std::uint64_t> names;
    const std::unique_ptr<DIR, DirCloser> dir(::opendir(QFile::encodeName(path).constData()));
    // An unreadable folder gives an empty map, which differs from any earlier non-empty listing
    // and so also drops the files kept under it.
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        names.emplace(QFile::decodeName(entry->d_name), std::uint64_t(entry->d_ino));
    }
    return names;
}

} // namespace

std::map<QString, std::uint64_t> listDeviceFolder(const QString& folder) {
    static std::mutex mutex;
    static std::map<QString, std::map<QString, std::uint64_t>> lastListings;
    // Listed under the lock, so the listing kept is always the newest.
    const std::lock_guard lock(mutex);
    auto listed = listWithInodes(folder);
    const auto last = lastListings.find(folder);
    // Map equality compares names and inodes together, so a device removed and created again under
    // the same name counts as a change.
    if (last == lastListings.end() || last->second != listed) {
        procfiles::forgetKeptFiles(folder + QLatin1Char('/'));
        lastListings[folder] = listed;
    }
    return listed;
}

} // namespace morvanex::platform
