/*
 * Rebuilds the list of graphics devices on each sample, matching each device to its earlier record
 * by device folder so that its id, name and history carry over, and giving each new device the
 * lowest free id from its position. Utilization comes either from a busy percentage the device
 * reports or from the growth of its idle time between two samples; the idle readings are kept as
 * marks for the next call. Records and marks of devices no longer present are dropped when the new
 * lists replace the old ones.
 */
#include "monitors/GPUMonitor.h"

#include "platform/linux/DrmGpus.h"
#include "platform/linux/DrmPciNames.h"

#include <algorithm>

namespace morvanex {

QStringList GPUMonitor::defaultPciIds() {
    return platform::defaultPciIdsFiles();
}

GPUMonitor::GPUMonitor(platform::Roots roots, platform::Clock clock, QStringList pciIds)
    : reader_(std::make_unique<platform::DrmGpuReader>(std::move(roots))), clock_(std::move(clock)),
      pciIds_(std::move(pciIds)) {}

GPUMonitor::~GPUMonitor() = default;

QString GPUMonitor::name(const platform::DrmGpu& device, const QStringList& pciIds) {
    if (!device.productName.isEmpty())
        return device.productName;
    if (const auto listed = platform::pciDeviceName(pciIds, device.pciId))
        return *listed;
    if (!device.driver.isEmpty())
        return device.driver;
    return QStringLiteral("GPU");
}

void GPUMonitor::sample() {
    const std::vector<platform::DrmGpu> devices = reader_->read();
    const double now = clock_.monotonic();
    std::vector<GPU> next;
    std::vector<std::pair<QString, IdleMark>> marks;
    next.reserve(devices.size());
    int position = 0;
    for (const platform::DrmGpu& device : devices) {
        auto previous = std::find_if(gpus.begin(), gpus.end(), [&device](const GPU& gpu) {
            return gpu.devicePath == device.devicePath;
        });
        GPU gpu;
        if (previous != gpus.end()) {
            // Moved out of gpus so that no later device can match it again; whatever is left over
            // at the end belongs to devices that went away.
            gpu = std::move(*previous);
            gpus.erase(previous);
        } else {
            // The position as id, unless a device that stayed already has it.
            const auto taken = [&](int id) {
                const auto has = [id](const GPU& g) { return g.id == id; };
                return std::any_of(gpus.begin(), gpus.end(), has) ||
                       std::any_of(next.begin(), next.end(), has);
            };
            int id = position;
            while (taken(id))
                ++id;
            gpu.id = id;
            gpu.name = name(device, pciIds_);
            gpu.devicePath = device.devicePath;
        }

        // Busy share: published directly (amdgpu), or the part of the time since the previous
        // sample that the GPU was not idle (Intel); 0 when neither can be measured yet.
        double util = 0;
        if (device.busyPercent) {
            util = *device.busyPercent;
        } else if (device.idleResidencyMs) {
            const auto mark =
                std::find_if(idleMarks_.begin(), idleMarks_.end(),
                             [&](const auto& m) { return m.first == device.devicePath; });
            if (mark != idleMarks_.end()) {
                // Example: 1000 ms since the mark with 250 ms more idle gives 75 %; an idle
                // counter that went down leaves 0, and the clamp keeps the result within 0...100.
                const double elapsedMs = (now - mark->second.time) * 1000;
                const double idleMs = *device.idleResidencyMs - mark->second.idleMs;
                if (elapsedMs > 0 && idleMs >= 0)
                    util = std::clamp(100 - idleMs / elapsedMs * 100, 0.0, 100.0);
            }
            // Recorded even on the first sample, which has no mark and so reports 0, to give the
            // next sample its base.
            marks.emplace_back(device.devicePath, IdleMark{*device.idleResidencyMs, now});
        }
        gpu.utilization = util;
        // Not published here, so cleared on every sample rather than kept from the old record.
        gpu.renderer.reset();
        gpu.tiler.reset();
        gpu.memoryUsed = device.vramUsed;
        gpu.history.add(util);
        next.push_back(std::move(gpu));
        ++position;
    }
    gpus = std::move(next);
    idleMarks_ = std::move(marks);
}

double GPUMonitor::utilization() const {
    // Starts at 0, so an empty list or devices that are all idle give 0.
    double highest = 0;
    for (const GPU& gpu : gpus)
        highest = std::max(highest, gpu.utilization);
    return highest;
}

} // namespace morvanex
