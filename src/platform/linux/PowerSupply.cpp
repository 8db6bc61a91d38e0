/*
 * Reads every entry under /sys/class/power_supply on each call and sorts it into batteries and
 * adapters. Entries whose scope is Device are skipped, as are batteries whose `present` file reads
 * 0 and any other supply type. Each field comes straight from the entry's file of that name, in
 * the kernel's own units, with no conversion. readLowPowerMode checks the ACPI platform profile.
 */
#include "platform/linux/PowerSupply.h"

#include "platform/linux/DeviceFolder.h"
#include "platform/linux/ProcFiles.h"

namespace morvanex::platform {
namespace {

// Reads files of one supply folder. A missing file gives an empty string, or no number, so each
// field shows only what the kernel exposes.
struct Folder {
    QString path;

    QString text(const char* file) const {
        const auto line = procfiles::readLine(path + QLatin1Char('/') + QLatin1String(file));
        // Trimmed, so the trailing newline of a sysfs value does not spoil comparisons such as
        // "Battery".
        return line ? QString::fromUtf8(*line).trimmed() : QString();
    }
    std::optional<std::int64_t> integer(const char* file) const {
        return procfiles::readInteger(path + QLatin1Char('/') + QLatin1String(file));
    }
    std::optional<double> number(const char* file) const {
        const auto value = integer(file);
        // The integer as a double, keeping absence; 12000000 becomes 1.2e7 unchanged.
        return value ? std::optional(double(*value)) : std::nullopt;
    }
};

bool isAdapterType(const QString& type) {
    // Accepts "Mains" and every USB-derived type, such as "USB", "USB_C" or "USB_PD".
    return type == QLatin1String("Mains") || type.startsWith(QLatin1String("USB"));
}

} // namespace

PowerSupplies readPowerSupplies(const Roots& roots) {
    PowerSupplies supplies;
    const QString base = roots.sys + QStringLiteral("/class/power_supply");
    // Listed on every read: a supply that went or came lets go of the files kept for it.
    for (const auto& [entry, inode] : listDeviceFolder(base)) {
        const Folder folder{base + QLatin1Char('/') + entry};
        const QString type = folder.text("type");
        // A supply without a scope file reads as empty and is kept.
        if (folder.text("scope") == QLatin1String("Device"))
            continue;
        if (type == QLatin1String("Battery")) {
            // The optional compares equal to 0 only when the file reads 0; a battery without a
            // `present` file is kept.
            if (folder.integer("present") == 0)
                continue;
            PowerSupplyBattery battery;
            battery.name = entry;
            battery.status = folder.text("status");
            battery.capacity = folder.number("capacity");
            battery.chargeNow = folder.number("charge_now");
            battery.chargeFull = folder.number("charge_full");
            battery.chargeFullDesign = folder.number("charge_full_design");
            battery.energyNow = folder.number("energy_now");
            battery.energyFull = folder.number("energy_full");
            battery.energyFullDesign = folder.number("energy_full_design");
            battery.voltageNow = folder.number("voltage_now");
            battery.voltageMinDesign = folder.number("voltage_min_design");
            battery.currentNow = folder.number("current_now");
            battery.powerNow = folder.number("power_now");
            battery.cycleCount = folder.integer("cycle_count");
            battery.temperature = folder.number("temp");
            battery.timeToEmpty = folder.integer("time_to_empty_now");
            battery.timeToFull = folder.integer("time_to_full_now");
            battery.health = folder.text("health");
            supplies.batteries.push_back(std::move(battery));
        } else if (isAdapterType(type)) {
            PowerSupplyAdapter adapter;
            adapter.name = entry;
            adapter.type = type;
            // A missing or unparsable `online` file reads as 0, so the adapter counts as offline;
            // any positive value counts as online.
            adapter.online = folder.integer("online").value_or(0) > 0;
            adapter.voltageMax = folder.number("voltage_max");
            adapter.currentMax = folder.number("current_max");
            adapter.manufacturer = folder.text("manufacturer");
            adapter.modelName = folder.text("model_name");
            supplies.adapters.push_back(std::move(adapter));
        }
    }
    return supplies;
}

bool readLowPowerMode(const Roots& roots) {
    // A missing file, on machines without a platform profile, gives false.
    const auto profile =
        procfiles::readLine(roots.sys + QStringLiteral("/firmware/acpi/platform_profile"));
    // Trimmed to drop the newline; any other profile, such as "balanced", is false.
    return profile && profile->trimmed() == "low-power";
}

} // namespace morvanex::platform
