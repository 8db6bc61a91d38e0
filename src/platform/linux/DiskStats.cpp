#include "platform/linux/DiskStats.h"

#include "platform/ParseNumber.h"
#include "platform/linux/ProcFiles.h"

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <limits>

namespace morvanex::platform {
namespace {

constexpr std::uint64_t sectorBytes = 512;

std::optional<std::uint64_t> bytes(QByteArrayView sectors) {
    const auto count = parseInteger<std::uint64_t>(sectors);
    if (!count || *count > std::numeric_limits<std::uint64_t>::max() / sectorBytes)
        return std::nullopt;
    return *count * sectorBytes;
}

// One row of the table, as views into its text.
struct DiskRow {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    QByteArrayView name;
    std::uint64_t bytesRead = 0;
    std::uint64_t bytesWritten = 0;
};

std::vector<DiskRow> parseRows(QByteArrayView text) {
    // major minor name reads merged sectors-read ms writes merged sectors-written ...
    std::vector<DiskRow> rows;
    procfiles::forEachLine(text, [&](QByteArrayView line) {
        std::array<QByteArrayView, 10> fields;
        if (procfiles::splitFields(line, fields) < 10)
            return true;
        const auto read = bytes(fields[5]);
        const auto written = bytes(fields[9]);
        const auto major = parseInteger<std::uint64_t>(fields[0]);
        const auto minor = parseInteger<std::uint64_t>(fields[1]);
        if (!read || !written || !major || !minor)
            return true;
        rows.push_back({*major, *minor, fields[2], *read, *written});
        return true;
    });
    return rows;
}

} // namespace

std::vector<DiskCounters> parseDiskStats(const QByteArray& text) {
    std::vector<DiskCounters> disks;
    for (const DiskRow& row : parseRows(text))
        disks.push_back({QString::fromUtf8(row.name), row.bytesRead, row.bytesWritten});
    return disks;
}

bool isPhysicalDisk(const Roots& roots, const QString& name) {
    // sysfs writes "/" in device names as "!" (cciss/c0d0 is cciss!c0d0).
    const QString folder = roots.sys + QStringLiteral("/block/") + QString(name).replace('/', '!');
    if (name.isEmpty() || name.contains(QStringLiteral("..")) ||
        !QFileInfo::exists(folder + QStringLiteral("/device")))
        return false;
    // Multipath NVMe keeps hidden per-path devices beside the one that counts.
    return procfiles::readInteger(folder + QStringLiteral("/hidden")).value_or(0) != 1;
}

std::optional<std::vector<DiskCounters>> readDiskStats(const Roots& roots) {
    DiskStatsReader reader(roots);
    return reader.read();
}

DiskStatsReader::DiskStatsReader(Roots fileRoots) : roots(std::move(fileRoots)) {}

bool DiskStatsReader::Known::is(std::uint64_t rowMajor, std::uint64_t rowMinor,
                                QByteArrayView rowName) const {
    return major == rowMajor && minor == rowMinor && rawName == rowName;
}

std::optional<std::vector<DiskCounters>> DiskStatsReader::read() {
    static procfiles::LoggedRead file("disk rates");
    const auto text = file.read(roots.proc + QStringLiteral("/diskstats"));
    if (!text)
        return std::nullopt;
    const std::vector<DiskRow> rows = parseRows(*text);
    // The rows mostly come as they came last time, each found at its own place; a new set is
    // kept in their stead, so a device that went is forgotten and asked about if it returns.
    std::vector<Known> now;
    bool changed = rows.size() != known_.size();
    std::vector<DiskCounters> disks;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const DiskRow& row = rows[i];
        const auto isRow = [&row](const Known& known) {
            return known.is(row.major, row.minor, row.name);
        };
        Known device;
        if (i < known_.size() && isRow(known_[i])) {
            device = known_[i];
        } else {
            changed = true;
            if (const auto found = std::find_if(known_.begin(), known_.end(), isRow);
                found != known_.end()) {
                device = *found;
            } else {
                device = {row.major, row.minor, row.name.toByteArray(), QString::fromUtf8(row.name),
                          false};
                device.physical = isPhysicalDisk(roots, device.name);
                ++probes_;
            }
        }
        if (device.physical)
            disks.push_back({device.name, row.bytesRead, row.bytesWritten});
        now.push_back(std::move(device));
    }
    if (changed)
        known_ = std::move(now);
    return disks;
}

} // namespace morvanex::platform
