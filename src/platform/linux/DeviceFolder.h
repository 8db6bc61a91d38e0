#pragma once

#include <QString>
#include <cstdint>
#include <map>

namespace morvanex::platform {

// The entries of a folder of devices (/sys/class/net, /sys/class/power_supply), each name with
// its inode number, which a device made again under the same name does not keep. When they
// differ from those of the last listing of the same folder (a device went, came, was renamed or
// made again), the files kept open under the folder are closed first (procfiles::
// forgetKeptFiles): a kept descriptor follows the device it was opened on, not its name. So does
// the first listing of a folder, since what those files were opened on is not known. Empty when
// the folder cannot be read. Safe from any thread.
std::map<QString, std::uint64_t> listDeviceFolder(const QString& folder);

} // namespace morvanex::platform
