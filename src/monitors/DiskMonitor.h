#pragma once

#include "monitors/History.h"
#include "platform/Clock.h"
#include "platform/ResultThread.h"
#include "platform/Roots.h"
#include "platform/linux/DiskStats.h"
#include "platform/linux/MountedVolumes.h"
#include "platform/linux/Statvfs.h"

#include <QHash>
#include <QString>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace morvanex {

// The mounted volumes with their capacities, and the machine's total disk activity (bytes
// read and written per second over all physical disks) with short histories of both rates.
// Main thread only: the volumes are scanned on a thread of their own, which hands over each
// finished list (a volume's space may take long to read, or never come).
class DiskMonitor {
public:
    struct Volume {
        QUrl url; // the mount point
        QString name;
        double total = 0;              // bytes
        double available = 0;          // bytes; 0 when the system gives none
        double availableImportant = 0; // never below available
        // Free space only root may fill (ext4 keeps 5 % by default): neither used nor free.
        double reserved = 0; // bytes, at most total
        bool isRemovable = false;
        bool isLocal = true;
        bool isRoot = false;

        QString id() const { return url.toLocalFile(); }

        // Every reading of how full a volume is comes from these two, by Linux's own rule (the
        // one df and file managers follow): used is every block that is not free, the free
        // space is what an ordinary user may still fill, and the share is of the two together,
        // so root's reserve counts as neither.
        double used() const { return std::max(total - reserved - availableImportant, 0.0); }
        // Percent, 0...100; 0 for a volume with neither used nor free space.
        double usedPercent() const {
            const double inUse = used();
            const double usable = inUse + availableImportant;
            return usable > 0 ? inUse / usable * 100 : 0;
        }
        bool operator==(const Volume&) const = default;
    };

    struct Bytes {
        std::uint64_t read = 0;
        std::uint64_t write = 0;
        bool operator==(const Bytes&) const = default;
    };

    // `statvfs` reads a volume's space in this process, at once, for fixtures whose answers
    // come at once: a scan then finishes inside scanVolumes. None: the machine's volumes, each
    // read by `helper` in a child process and waited for at most `bound` per scan, on the scan
    // thread.
    explicit DiskMonitor(
        platform::Roots roots = platform::Roots::system(),
        platform::Clock clock = platform::Clock::system(), platform::StatvfsFunction statvfs = {},
        platform::StatvfsHelperProgram helper = platform::StatvfsHelperProgram::besideExecutable(),
        std::chrono::milliseconds bound = std::chrono::milliseconds(500));
    // As stop().
    ~DiskMonitor();
    // Stops the scan thread: a scan in progress stops waiting for answers, and a read that has
    // not come back is left to its helper. Nothing more is scanned afterwards.
    void stop();
    DiskMonitor(const DiskMonitor&) = delete;
    DiskMonitor& operator=(const DiskMonitor&) = delete;

    // One activity sample: rates since the previous one, appended to the histories.
    void sampleActivity();
    // Asks for a scan of the mounted volumes and never waits for the machine's: `volumes` is
    // rebuilt from the newest finished scan now, filtered by the given choices, and again when
    // the scan asked for finishes.
    void scanVolumes(bool includeNetwork, bool includeRemovable);
    // Waits at most `bound` for the scan asked for, then takes it. Only for tests and a mode
    // that prints once, never inside the event loop's ticks.
    void awaitVolumes(std::chrono::milliseconds bound);
    // Whether the volumes are there to be read: false while the first scan of the machine is
    // under way, and `ready` is then called on the main thread once it has finished (while
    // this monitor lives).
    bool askForVolumes(std::function<void()> ready);

    // The rates have been measured over an interval: the first sample has none behind it.
    bool hasRates() const { return !readHistory.values.empty(); }

    // The first root volume, else the first volume; nothing for an empty list.
    std::optional<Volume> startupVolume() const;

    // The list is empty or its last scan began more than 10 seconds ago.
    bool volumeScanDue() const;

    // The volume list from the values of the mounted volumes, in the given order: filtered
    // (hidden, empty, read-only, and unless asked for network and removable volumes left out)
    // and sorted, root volumes first, then by name.
    static std::vector<Volume> volumesFrom(const std::vector<platform::VolumeValues>& values,
                                           bool includeNetwork, bool includeRemovable);

    std::vector<Volume> volumes;
    double readRate = 0;  // bytes per second
    double writeRate = 0; // bytes per second
    History readHistory{120};
    History writeHistory{120};
    std::optional<Bytes> lastBytes;   // summed totals of the last sample
    std::optional<double> lastSample; // monotonic seconds of the last sample
    // Monotonic seconds at which the last volume scan began; the distant past before the first.
    double lastVolumeScan = -std::numeric_limits<double>::infinity();

private:
    // Rebuilds `volumes` from the newest finished scan, if one is waiting.
    void takeScan();
    void applyScan(std::optional<std::vector<platform::VolumeValues>> scan);

    platform::Roots roots_;
    platform::Clock clock_;
    // The choices of the last scanVolumes, and the last finished scan's values they filter.
    bool includeNetwork_ = false;
    bool includeRemovable_ = false;
    std::optional<std::vector<platform::VolumeValues>> scanned_;
    std::vector<std::function<void()>> scanWaiters_;
    // Set when the monitor goes: a scan in progress stops waiting for answers.
    std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<platform::MountedVolumes> mounted_;
    // The thread that scans the machine's volumes; none for fixtures read at once. Declared
    // after what its work uses: its thread stops first.
    std::unique_ptr<platform::ResultThread<std::vector<platform::VolumeValues>>> scans_;
    // The physical disks' counters; which rows are physical disks is kept between samples.
    platform::DiskStatsReader diskStats_;
    // Each disk's totals at the last sample, by kernel name: rates are the sums of each
    // disk's own growth, so a disk that comes or goes adds nothing but its real traffic.
    QHash<QString, Bytes> lastDisks_;
};

} // namespace morvanex
