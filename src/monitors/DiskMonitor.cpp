/*
 * Turns the mounted volumes' values into the filtered, sorted `volumes` list, and turns per-disk
 * byte counters into read and write rates. Volume values come either at once from an in-process
 * statvfs, or from a scan thread whose finished lists takeScan and applyScan fold in. applyScan
 * keeps the raw values, so scanVolumes can filter them again when the choices change, and then
 * calls back anyone queued by askForVolumes. sampleActivity works apart from the scans and keeps
 * each disk's previous totals and the sample time between calls.
 */
#include "monitors/DiskMonitor.h"

#include "platform/linux/DiskStats.h"

#include <algorithm>

namespace morvanex {
namespace {

// Seconds on the monotonic clock after which volumeScanDue asks for a new scan.
constexpr double volumeScanInterval = 10;

// The last component of a mount path; "/" for the root itself.
QString lastPathComponent(const QString& path) {
    // Trailing slashes go first: "/mnt/usb/" becomes "/mnt/usb" and yields "usb", while "///"
    // stops at "/" because a single character is never chopped.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QStringLiteral("/") || trimmed.isEmpty())
        return QStringLiteral("/");
    return trimmed.section(QLatin1Char('/'), -1);
}

// Counter growth that never wraps: growth(3000, 1000) is 2000, and growth(100, 250) is 0 rather
// than a huge unsigned difference.
std::uint64_t growth(std::uint64_t now, std::uint64_t before) {
    return now >= before ? now - before : 0;
}

} // namespace

DiskMonitor::DiskMonitor(platform::Roots roots, platform::Clock clock,
                         platform::StatvfsFunction statvfs, platform::StatvfsHelperProgram helper,
                         std::chrono::milliseconds bound)
    : roots_(roots), clock_(std::move(clock)), diskStats_(roots_) {
    // With a statvfs function the volumes are read on the calling thread, so no scan thread is
    // made and scans_ stays null, which every scan method checks.
    if (statvfs) {
        mounted_ = std::make_shared<platform::MountedVolumes>(std::move(roots), std::move(statvfs));
        return;
    }
    mounted_ =
        std::make_shared<platform::MountedVolumes>(std::move(roots), std::move(helper), bound);
    scans_ = std::make_unique<platform::ResultThread<std::vector<platform::VolumeValues>>>(
        QStringLiteral("Morvanex.volumes"),
        [mounted = mounted_, ending = ending_] { return mounted->list(*ending); });
    // Called when a scan finishes; the result is applied through takeScan.
    scans_->setOnReady([this] { takeScan(); });
}

DiskMonitor::~DiskMonitor() {
    stop();
}

void DiskMonitor::stop() {
    // Set before the thread is asked to stop, so a list() still running sees the end flag.
    ending_->store(true);
    if (scans_)
        scans_->stop();
}

std::vector<DiskMonitor::Volume>
DiskMonitor::volumesFrom(const std::vector<platform::VolumeValues>& values, bool includeNetwork,
                         bool includeRemovable) {
    std::vector<Volume> list;
    for (const platform::VolumeValues& value : values) {
        // Only an explicit false hides a volume; a volume whose browsable state is unknown is
        // kept.
        if (value.isBrowsable == false)
            continue;
        // A missing total, one below one byte, or NaN (which fails every comparison) drops the
        // volume.
        if (!value.total || !(*value.total >= 1))
            continue;
        const bool removable =
            value.isRemovable.value_or(false) || value.isEjectable.value_or(false);
        // Unknown root status falls back to the path; a read-only volume is dropped only when it
        // is not the root, so a read-only root is still listed.
        bool root = value.isRootFileSystem.value_or(false);
        if (!root) {
            root = value.path == QStringLiteral("/");
            if (value.isReadOnly.value_or(false) && !root)
                continue;
        }
        // Unknown locality counts as local, so such a volume survives even when network volumes
        // are left out.
        const bool local = value.isLocal.value_or(true);
        if (!local && !includeNetwork)
            continue;
        if (removable && !includeRemovable)
            continue;

        Volume volume;
        volume.url = QUrl::fromLocalFile(value.path);
        volume.name = value.name.value_or(lastPathComponent(value.path));
        volume.total = *value.total;
        volume.available = value.available.value_or(0);
        // Important free space is never taken below plain free space, so used() is at most total
        // minus reserved minus available.
        volume.availableImportant = value.availableImportant
                                        ? std::max(volume.available, *value.availableImportant)
                                        : volume.available;
        const double reserved = value.reserved.value_or(0);
        // Clamped into 0...total: a reserve of 150 on a 100-byte volume becomes 100, and a
        // negative or NaN reserve becomes 0.
        volume.reserved = reserved > 0 ? std::min(reserved, volume.total) : 0;
        volume.isRemovable = removable;
        volume.isLocal = local;
        volume.isRoot = root;
        list.push_back(std::move(volume));
    }
    // Plain Unicode order: upper-case letters before lower-case, nothing localized.
    std::stable_sort(list.begin(), list.end(), [](const Volume& a, const Volume& b) {
        // Stable, so volumes with equal names keep the order of the input values.
        if (a.isRoot != b.isRoot)
            return a.isRoot;
        return a.name.toUcs4() < b.name.toUcs4();
    });
    return list;
}

void DiskMonitor::scanVolumes(bool includeNetwork, bool includeRemovable) {
    // Stamped before any scan runs, so volumeScanDue counts the interval from the request, not
    // from its result.
    lastVolumeScan = clock_.monotonic();
    includeNetwork_ = includeNetwork;
    includeRemovable_ = includeRemovable;
    // Without a scan thread the list is read and applied right here, which also calls any waiters.
    if (!scans_) {
        applyScan(mounted_->list());
        return;
    }
    scans_->request();
    // Picks up a scan that finished before this request, if one is waiting.
    takeScan();
    // New choices show at once on the values at hand.
    if (scanned_)
        volumes = volumesFrom(*scanned_, includeNetwork_, includeRemovable_);
}

void DiskMonitor::awaitVolumes(std::chrono::milliseconds bound) {
    // Without a scan thread there is nothing to wait for; scanVolumes has already applied its
    // list.
    if (scans_)
        applyScan(scans_->waitAndTake(bound));
}

void DiskMonitor::takeScan() {
    if (scans_)
        applyScan(scans_->take());
}

void DiskMonitor::applyScan(std::optional<std::vector<platform::VolumeValues>> scan) {
    if (!scan)
        return;
    scanned_ = std::move(*scan);
    volumes = volumesFrom(*scanned_, includeNetwork_, includeRemovable_);
    // The waiters are swapped out before they are called, so a callback that queues itself again
    // through askForVolumes waits for the next scan and does not change the vector being walked.
    for (auto& ready : std::exchange(scanWaiters_, {}))
        ready();
}

bool DiskMonitor::askForVolumes(std::function<void()> ready) {
    takeScan();
    // Only the first scan of the machine is waited for, and only while it runs: a list filled
    // by other means, or no scan asked for at all, is what there is.
    if (scanned_ || !scans_ || !scans_->busy())
        return true;
    // Kept until applyScan takes a finished scan; each waiter is called once.
    scanWaiters_.push_back(std::move(ready));
    return false;
}

std::optional<DiskMonitor::Volume> DiskMonitor::startupVolume() const {
    const auto root = std::find_if(volumes.begin(), volumes.end(),
                                   [](const Volume& volume) { return volume.isRoot; });
    if (root != volumes.end())
        return *root;
    if (!volumes.empty())
        return volumes.front();
    return std::nullopt;
}

bool DiskMonitor::volumeScanDue() const {
    // lastVolumeScan starts at minus infinity, so the first check is due: now minus it is
    // infinite, which is above 10.
    return volumes.empty() || clock_.monotonic() - lastVolumeScan > volumeScanInterval;
}

void DiskMonitor::sampleActivity() {
    const auto disks = diskStats_.read();
    const double now = clock_.monotonic();
    // A rate needs an earlier sample and a positive interval; the first sample only sets the base.
    const bool measurable = lastBytes && lastSample && now - *lastSample > 0;
    if (!disks) {
        // Nothing read: no activity to show this tick. The last reading stays the base of the
        // next one; measuring from zero would show every byte since boot as one burst.
        if (measurable) {
            readRate = 0;
            writeRate = 0;
            readHistory.add(readRate);
            writeHistory.add(writeRate);
        }
        return;
    }

    // sums keeps the machine's totals for lastBytes; moved keeps only the growth of disks also
    // seen last time, and it alone feeds the rates.
    Bytes sums;
    Bytes moved;
    QHash<QString, Bytes> current;
    for (const platform::DiskCounters& disk : *disks) {
        const Bytes totals{disk.bytesRead, disk.bytesWritten};
        sums.read += totals.read;
        sums.write += totals.write;
        // A disk new since the last sample has no base yet; a disk whose counters went down
        // was replaced under the same name. Neither has measurable traffic this time.
        if (const auto before = lastDisks_.constFind(disk.name); before != lastDisks_.cend()) {
            moved.read += growth(totals.read, before->read);
            moved.write += growth(totals.write, before->write);
        }
        current.insert(disk.name, totals);
    }

    // Example: a disk that had read 1000 bytes at the last sample and 3000 now, 2 seconds later,
    // gives a readRate of 1000 bytes per second.
    if (measurable) {
        const double interval = now - *lastSample;
        readRate = double(moved.read) / interval;
        writeRate = double(moved.write) / interval;
        readHistory.add(readRate);
        writeHistory.add(writeRate);
    }
    // Replaced only after a successful read, so a failed read never moves the base or its time.
    lastBytes = sums;
    lastSample = now;
    lastDisks_ = std::move(current);
}

} // namespace morvanex
