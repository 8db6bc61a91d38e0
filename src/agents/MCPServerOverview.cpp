// The answers of "get_overview" and "get_top_processes".

#include "agents/IsoTime.h"
#include "agents/MCPServer.h"
#include "agents/McpArguments.h"
#include "agents/McpNumbers.h"
#include "agents/McpSystemVersion.h"
#include "agents/McpText.h"
#include "app/InsightEngine.h"
#include "base/Fmt.h"
#include "platform/Sysctl.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace morvanex {
namespace {

using mcp::r;

// Levels below 2 read "normal", 2 and 3 read "warning", and 4 and above read "critical". For
// example, level 3 gives "warning", and any negative level also gives "normal".
QString pressureText(int level) {
    if (level < 2)
        return QStringLiteral("normal");
    return level < 4 ? QStringLiteral("warning") : QStringLiteral("critical");
}

// The model comes from hw.model, read through Sysctl over the same roots the monitors use. When
// that read yields nothing, the model is given as "Computer". Cores are the monitor's logical
// count.
QJsonObject macObject(const CPUMonitor& cpu, const platform::Roots& roots) {
    const auto model = platform::Sysctl(roots).string(QStringLiteral("hw.model"));
    return QJsonObject{{"model", model ? mcp::text(*model) : QStringLiteral("Computer")},
                       {"processor", mcp::text(cpu.brand)},
                       {"cores", cpu.logicalCount},
                       {"macos", mcp::systemVersion(roots)}};
}

// The total is user plus system, summed before rounding. Each load average is rounded to two
// places and kept in the monitor's order.
QJsonObject cpuObject(const CPUMonitor& cpu) {
    QJsonArray load;
    for (const double value : cpu.loadAverage)
        load.append(r(value, 2));
    return QJsonObject{{"total_percent", r(cpu.user + cpu.system)},
                       {"user_percent", r(cpu.user)},
                       {"system_percent", r(cpu.system)},
                       {"load_average", load}};
}

// Memory sizes are formatted with base 1024. Pressure is reported twice: as a rounded percent and
// as the word pressureText picks from the level.
QJsonObject memoryObject(const MemoryMonitor& memory) {
    const double used = memory.used();
    return QJsonObject{{"used_percent", r(memory.usedPercent())},
                       {"used", Fmt::bytes(used, 1024)},
                       {"total", Fmt::bytes(memory.total, 1024)},
                       {"pressure_percent", r(memory.pressure)},
                       {"pressure", pressureText(memory.pressureLevel)},
                       {"swap_used", Fmt::bytes(memory.swapUsed, 1024)}};
}

// ping_ms is null, not 0, when the monitor holds no ping, so a missing measurement is not read as
// an instant reply.
QJsonObject networkObject(const NetworkMonitor& network, const QString& internet) {
    return QJsonObject{
        {"download_per_second", Fmt::rate(network.download, false)},
        {"upload_per_second", Fmt::rate(network.upload, false)},
        {"internet", internet},
        {"ping_ms", network.pingMs ? r(*network.pingMs) : QJsonValue(QJsonValue::Null)}};
}

// Unlike memory, disk sizes use base 1000. "free" is the volume's availableImportant figure, not a
// raw free count.
QJsonObject startupDiskObject(const DiskMonitor::Volume& volume) {
    return QJsonObject{{"used_percent", r(volume.usedPercent())},
                       {"free", Fmt::bytes(volume.availableImportant, 1000)},
                       {"total", Fmt::bytes(volume.total, 1000)}};
}

// fans_rpm always appears, and it is an empty array when there are no fans. cpu_temperature_c
// appears only when a temperature is given, and hottest_sensor only when at least one temperature
// sensor exists.
QJsonObject thermalObject(const SensorMonitor& sensors, const std::optional<double>& temperature) {
    QJsonArray fans;
    for (const Fan& fan : sensors.fans)
        fans.append(qint64(mcp::wholeOrZero(fan.rpm)));
    QJsonObject thermal{{"fans_rpm", fans}};
    if (temperature)
        thermal.insert("cpu_temperature_c", r(*temperature));
    // The first of equal values wins.
    const Sensor* hottest = nullptr;
    // Sensors of other kinds are skipped. The strict comparison of rankKey values keeps the
    // earlier sensor on a tie.
    for (const Sensor& sensor : sensors.sensors) {
        if (sensor.kind != SensorKind::temperature)
            continue;
        if (!hottest || mcp::rankKey(sensor.value) > mcp::rankKey(hottest->value))
            hottest = &sensor;
    }
    // Gives the name, a space, the value from rText and " °C", such as a sensor name followed by
    // its reading in degrees.
    if (hottest) {
        thermal.insert("hottest_sensor", mcp::text(hottest->name) + QLatin1Char(' ') +
                                             mcp::rText(hottest->value) +
                                             QStringLiteral(" \u00b0C"));
    }
    return thermal;
}

// Null unless both capacities are known and the design capacity is at least 1, which keeps the
// division defined. For example, max 4500 over design 5000 gives 90.
QJsonValue healthPercent(const BatteryMonitor& battery) {
    if (!battery.maxCapacity || !battery.designCapacity || *battery.designCapacity < 1)
        return QJsonValue::Null;
    return r(double(*battery.maxCapacity) / double(*battery.designCapacity) * 100);
}

// time_remaining is null when the monitor has no minutes. Otherwise hoursMinutes formats it.
QJsonObject batteryObject(const BatteryMonitor& battery) {
    return QJsonObject{{"percent", r(battery.percent)},
                       {"state", battery.stateDescription()},
                       {"time_remaining", battery.minutesRemaining ? QJsonValue(mcp::hoursMinutes(
                                                                         *battery.minutesRemaining))
                                                                   : QJsonValue(QJsonValue::Null)},
                       {"health_percent", healthPercent(battery)}};
}

// Without rates (a single reading), the rates are not known: null rather than 0.
QJsonObject processObject(const ProcessSample& process, bool rates) {
    // The lambda masks only the rate fields. pid, name and memory are reported whether or not
    // rates exist.
    const auto rate = [rates](const QJsonValue& value) {
        return rates ? value : QJsonValue(QJsonValue::Null);
    };
    return QJsonObject{{"pid", process.pid},
                       {"name", mcp::text(process.name)},
                       {"cpu_percent", rate(r(process.cpu))},
                       {"memory", Fmt::bytes(process.memory, 1024)},
                       {"disk_read_per_second", rate(Fmt::rate(process.diskRead, false))},
                       {"disk_write_per_second", rate(Fmt::rate(process.diskWrite, false))}};
}

// An order the processes can be ranked in, and whether it ranks them by a rate.
struct Ranking {
    // Compared with the sort_by text as it stands.
    QLatin1StringView name;
    // Reads the value a process is ranked by.
    double (*key)(const ProcessSample&);
    // Decides whether a request needs rates from the process monitor, and whether topProcesses
    // refuses until rates exist.
    bool byRate;
};

// Disk ranks by read plus write. Both cpu and disk are rates, while memory is a level available
// from the first reading.
constexpr Ranking rankings[] = {
    {QLatin1StringView("cpu"), [](const ProcessSample& p) { return p.cpu; }, true},
    {QLatin1StringView("memory"), [](const ProcessSample& p) { return p.memory; }, false},
    {QLatin1StringView("disk"), [](const ProcessSample& p) { return p.diskRead + p.diskWrite; },
     true},
};

// When the arguments have no sort_by text, the order is "cpu".
QString sortOrder(const QJsonObject& arguments) {
    return mcp::textArgument(arguments, QStringLiteral("sort_by")).value_or(QStringLiteral("cpu"));
}

// Matching is exact, so "CPU" finds nothing. nullptr means the name is unknown.
const Ranking* ranking(const QString& sortBy) {
    const auto found = std::ranges::find(rankings, sortBy, &Ranking::name);
    return found == std::end(rankings) ? nullptr : found;
}

} // namespace

// The three states are: unknown ("checking"), reachable ("connected") and unreachable ("offline").
QString MCPServer::internet(const std::optional<bool>& reachable) {
    if (!reachable)
        return QStringLiteral("checking");
    return *reachable ? QStringLiteral("connected") : QStringLiteral("offline");
}

// The keys set here are always present. gpu, startup_disk, system_power_watts, battery and
// connected_devices are added only when their source exists.
QJsonObject MCPServer::overview() {
    QJsonObject answer{
        {"time", isoTime(hub.clock.now())},
        {"mac", macObject(hub.cpu, sources_.roots)},
        {"uptime", Fmt::duration(hub.cpu.uptime)},
        {"insight", mcp::text(hub.insights().current.text)},
        {"cpu", cpuObject(hub.cpu)},
        {"memory", memoryObject(hub.memory)},
        {"network", networkObject(hub.network, internet(hub.network.internetReachable))}};
    if (!hub.gpu.gpus.empty())
        answer.insert("gpu", QJsonObject{{"utilization_percent", r(hub.gpu.utilization())}});
    if (const auto volume = hub.disks.startupVolume())
        answer.insert("startup_disk", startupDiskObject(*volume));
    answer.insert("thermal", thermalObject(hub.sensors, hub.menubarTemperature()));
    // The PSTR sensor, when present, is reported as the system's power.
    if (const auto power = hub.sensors.sensor(QStringLiteral("PSTR")))
        answer.insert("system_power_watts", r(power->value));
    if (hub.battery.present)
        answer.insert("battery", batteryObject(hub.battery));
    // Each connected device is turned into JSON by device().
    if (!hub.devices.devices().empty()) {
        QJsonArray devices;
        for (const ConnectedDevice& connected : hub.devices.devices())
            devices.append(device(connected));
        answer.insert("connected_devices", devices);
    }
    return answer;
}

// Tells the process monitor what kind of reading this request needs. An unknown sort_by asks only
// for the list, and topProcesses then refuses it.
ProcessMonitor::Wanted MCPServer::processesWanted(const QJsonObject& arguments) {
    // A ranking by memory needs no rate, and neither does one that is refused.
    const Ranking* order = ranking(sortOrder(arguments));
    return order && order->byRate ? ProcessMonitor::Wanted::rates : ProcessMonitor::Wanted::list;
}

QJsonObject MCPServer::topProcesses(const QJsonObject& arguments) const {
    const QString sortBy = sortOrder(arguments);
    // Ten processes when no limit is given. The bounds 1 and 30 are applied through clampedCount
    // below.
    const double limit = mcp::wholeArgument(arguments, QStringLiteral("limit")).value_or(10);

    const Ranking* order = ranking(sortBy);
    // An unknown order is refused before any reading is looked at.
    if (!order)
        throw ToolError{QStringLiteral("sort_by must be cpu, memory or disk.")};
    // Before the first reading the list is empty, which would say that nothing runs.
    if (hub.processes.samplesTaken == 0)
        throw ToolError{QStringLiteral("The processes have not been read yet. Ask again in a few "
                                       "seconds.")};
    // The first reading, and any soon after it, measure no rate: ranked by one, every process
    // would tie at 0.
    const bool rates = hub.processes.hasRates;
    // A memory ranking passes this check without rates, and its cpu and disk fields are then null.
    if (order->byRate && !rates)
        throw ToolError{QStringLiteral("The processes' CPU and disk use has not been measured yet. "
                                       "Ask again in a few seconds.")};

    // Ranked as the process monitor ranks: greatest first, equal values in the monitor's order.
    std::vector<ProcessSample> ranked = hub.processes.processes;
    // Sorts a copy, so the hub's list keeps its order. stable_sort keeps ties in the monitor's
    // order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [key = order->key](const auto& a, const auto& b) {
                         return mcp::rankKey(key(a)) > mcp::rankKey(key(b));
                     });
    // For example, a limit of 50 is passed as clampedCount(50, 1, 30).
    const std::size_t count = std::size_t(mcp::clampedCount(limit, 1, 30));
    QJsonArray processes;
    // When fewer processes run than the count, all of them are listed.
    for (std::size_t i = 0; i < std::min(count, ranked.size()); ++i)
        processes.append(processObject(ranked[i], rates));
    // sorted_by repeats the accepted order name.
    return QJsonObject{{"sorted_by", sortBy}, {"processes", processes}};
}

} // namespace morvanex
