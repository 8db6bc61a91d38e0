#pragma once

#include "platform/Roots.h"

#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace morvanex::platform {

// What one graphics device of /sys/class/drm publishes: the Linux stand-in for an accelerator's
// registry entry.
struct DrmGpu {
    QString card;           // "card0"
    QString devicePath;     // canonical folder of card*/device: the device's identity
    QString driver;         // DRIVER= of the device's uevent, e.g. "amdgpu", "i915"
    QString pciId;          // PCI_ID= of the uevent, "1002:73BF"; empty off PCI
    QString productName;    // amdgpu's product_name, when not empty
    bool suspended = false; // runtime-suspended: its counters are left unread (reading wakes it)
    std::optional<double> busyPercent; // amdgpu gpu_busy_percent
    std::optional<double> vramUsed;    // amdgpu mem_info_vram_used, bytes
    // Milliseconds the GPU has spent idle since boot (i915 RC6 residency, xe gt idle residency).
    std::optional<double> idleResidencyMs;
};

// The cards (card0, card1, …; not their connectors) whose device has a render node, so display-
// only devices such as simpledrm are left out; by card number. No /sys/class/drm gives none.
std::vector<DrmGpu> readDrmGpus(const Roots& roots);

// readDrmGpus for a reader that asks on every tick: /sys/class/drm is listed on each read, but a
// card's fixed facts (its device's folder, driver, PCI id, product name, whether it renders) are
// looked up again only when that listing changed (a card or node came, went, or was made again).
// Its state and counters are read each time.
class DrmGpuReader {
public:
    explicit DrmGpuReader(Roots roots);
    std::vector<DrmGpu> read();

private:
    struct Card {
        QString folder; // card*
        QString device; // card*/device
        DrmGpu facts;
    };

    Roots roots_;
    std::optional<std::map<QString, std::uint64_t>> listed_;
    std::vector<Card> cards_; // by card number
};

} // namespace morvanex::platform
