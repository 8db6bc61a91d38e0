/*
 * Keeps one set of monitors fed from shared sources and a shared clock, and runs them in one
 * sampling pass per timer tick. start sets the mode flags and opens the history before the first
 * tick, because tick reads them. Each tick samples the readers in a fixed order, then runs the
 * gated steps (volumes, devices, calendar, weather, rules), then insights, then recording. It ends
 * by emitting changed and then ticked. Asynchronous monitors report back through callbacks set in
 * the constructor, and the rule and insight engines are created on first use.
 */
#include "app/Hub.h"

#include "app/InsightEngine.h"
#include "app/RuleEngine.h"
#include "app/TickInterval.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

namespace morvanex {

// True when any enabled module is of the weather, astronomy or combined kind. An empty module list
// gives false.
bool needsWeather(const Config& config) {
    return std::any_of(config.modules.begin(), config.modules.end(), [](const ModuleConfig& m) {
        return m.enabled && (m.kind == ModuleKind::weather || m.kind == ModuleKind::astronomy ||
                             m.kind == ModuleKind::combined);
    });
}

// The monitors are built from this->sources and this->clock, the members, rather than the
// moved-from parameters. This works because those members are declared before the monitors.
Hub::Hub(AppSettings& appSettings, platform::Clock hubClock, Sources hubSources)
    : settings(appSettings), clock(std::move(hubClock)), sources(std::move(hubSources)),
      cpu(this->sources.roots, this->clock), memory(this->sources.roots, this->clock),
      processes(this->sources.roots, this->clock),
      gpu(this->sources.roots, this->clock, this->sources.pciIds),
      disks(this->sources.roots, this->clock, this->sources.statvfs),
      network(this->sources.network, this->clock), sensors(this->sources.smc.get()),
      battery(this->sources.roots, this->sources.peripherals),
      weather(this->sources.weather, this->clock), astronomy(this->clock),
      devices(DeviceMonitor::Loader(this->sources.deviceLibrary), this->clock,
              this->sources.deviceMultiplexer),
      keepAwake(this->sources.power, this->clock),
      speedTest(this->sources.speedTestResults, this->sources.speedTestTool, this->clock),
      calendar(platform::ICalendarSources(this->sources.calendars), this->clock,
               this->sources.calendarReader) {
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &Hub::tick);

    // Astronomy is updated from the newly resolved location before the redraw, so both appear
    // together.
    weather.onUpdate = [this] {
        astronomy.update(weather.resolvedLocation());
        publishAndRedraw();
    };
    // Calendar and speed-test changes emit only changed, so they cause no status-item redraw.
    calendar.onChange = [this] { emit changed(); };
    speedTest.onChange = [this] { emit changed(); };
    keepAwake.onChange = [this] { publishAndRedraw(); };
    devices.onUpdate = [this] { publishAndRedraw(); };
    processes.onShownReading = [this] { emit changed(); };
}

Hub::~Hub() = default;

// changed is emitted before ticked, in that order.
void Hub::publishAndRedraw() {
    emit changed();
    emit ticked();
}

// The store may return null, and recordHistory checks for that.
void Hub::openHistory(bool readOnly) {
    HistoryStore::Options options;
    options.clock = clock;
    // A path that cannot be used is said by the store, which tries it again later.
    history = HistoryStore::open(sources.historyURL, readOnly, options);
}

// The flags are set before tick runs, because tick reads isHeadless and sparesProcesses.
void Hub::start(Mode mode) {
    const bool headless = mode == Mode::headless;
    isHeadless = headless;
    sparesProcesses = !headless;
    sensors.start();
    openHistory(headless);
    // The agent server reads what the tray application records, and never writes.
    isRecording = !headless && history != nullptr;
    // The agent server asks for the public address only when a question needs it.
    network.publicAddressOnDemand = headless;
    // The device monitor starts only when devices are shown at start.
    if (settings.config().showDevices)
        devices.start();
    // One immediate pass gives readings before the first interval ends.
    tick();
    reschedule();
}

void Hub::stopReading() {
    processes.stop();
    disks.stop();
}

// Stopping first makes a changed interval count from now.
void Hub::reschedule() {
    timer_.stop();
    timer_.setInterval(tickInterval(settings.config().updateInterval));
    timer_.start();
}

void Hub::tick() {
    // A copy is taken so the whole pass sees one configuration.
    const Config config = settings.config();
    cpu.sample();
    memory.sample();
    gpu.sample();
    disks.sampleActivity();
    // After the readings the insights weigh, which tell whether one could name a process.
    processes.sample(!sparesProcesses || insights().needsProcesses());

    // Volumes are rescanned when more than 10 monotonic units have passed, or when none are known.
    // With no volumes, a scan runs on every tick.
    if (clock.monotonic() - disks.lastVolumeScan > 10 || disks.volumes.empty()) {
        disks.scanVolumes(config.showNetworkDisks, config.showRemovableDisks);
        ++counts.volumeScans;
    }

    // The ping host is set before sampling, so a changed setting takes effect on this pass.
    network.pingHost = config.pingHost;
    network.sample();
    sensors.sample();
    battery.sample();

    const QDateTime now = clock.now();
    const QDateTime lastRefresh = devices.lastRefresh();
    // A refresh needs devices shown, at least one device, and no valid last refresh or one at
    // least 60000 ms ago. For example, 59 s after the last refresh, it is skipped.
    if (config.showDevices && !devices.devices().empty() &&
        (!lastRefresh.isValid() || lastRefresh.msecsTo(now) >= 60'000)) {
        devices.refresh();
        ++counts.deviceRefreshes;
    }
    if (config.showEvents)
        calendar.refreshIfNeeded(config.eventDays, config.hiddenCalendars);
    // No answer of the agent server reads the weather or the sky, so the headless hub asks no
    // service for them (and loads no TLS for it).
    if (needsWeather(config) && !isHeadless) {
        weather.refreshIfNeeded(config.weatherLocation, false);
        astronomy.update(weather.resolvedLocation());
        // Counts each call, whether or not a fetch happened.
        ++counts.weatherRefreshes;
    }

    if (!isHeadless) {
        rules().evaluate();
        ++counts.ruleEvaluations;
    }
    // Insights are evaluated in both modes, unlike rules.
    insights().evaluate(clock.now());
    ++counts.insightEvaluations;
    if (isRecording)
        recordHistory();
    publishAndRedraw();
}

// A configured sensor key wins. If that sensor is absent, the CPU temperature is used, then the
// battery's.
std::optional<double> Hub::menubarTemperature() const {
    if (const auto key = settings.config().menubarSensorKey) {
        if (const auto sensor = sensors.sensor(*key))
            return sensor->value;
    }
    if (const auto cpuTemperature = sensors.cpuTemperature())
        return cpuTemperature;
    return battery.temperature;
}

// A metric without a source this tick is left out of the map rather than stored.
HistoryStore::Values Hub::historySample() const {
    HistoryStore::Values sample;
    // A rate needs two readings: until its monitor has measured one over an interval there is
    // no rate yet, and a 0 stored in its place would stand as a false minimum of that time.
    if (!cpu.totalHistory.values.empty()) {
        sample[HistoryMetric::cpuUser] = cpu.user;
        sample[HistoryMetric::cpuSystem] = cpu.system;
    }
    if (!gpu.gpus.empty())
        sample[HistoryMetric::gpu] = gpu.utilization();
    sample[HistoryMetric::memoryPressure] = memory.pressure;
    sample[HistoryMetric::memoryUsed] = memory.usedPercent();
    if (disks.hasRates()) {
        sample[HistoryMetric::diskRead] = disks.readRate;
        sample[HistoryMetric::diskWrite] = disks.writeRate;
    }
    if (network.hasRates) {
        sample[HistoryMetric::download] = network.download;
        sample[HistoryMetric::upload] = network.upload;
    }
    if (const auto temperature = menubarTemperature())
        sample[HistoryMetric::temperature] = *temperature;
    // On equal speeds, max_element keeps the first fan.
    if (!sensors.fans.empty()) {
        const auto fastest =
            std::max_element(sensors.fans.begin(), sensors.fans.end(),
                             [](const Fan& a, const Fan& b) { return a.rpm < b.rpm; });
        sample[HistoryMetric::fan] = fastest->rpm;
    }
    if (battery.present)
        sample[HistoryMetric::battery] = battery.percent;
    // Without PSTR, power is the absolute value of voltage times amperage. For example, 12 V and
    // -1.5 A gives 18.
    if (const auto power = sensors.sensor(QStringLiteral("PSTR")))
        sample[HistoryMetric::power] = power->value;
    else if (battery.voltage && battery.amperage)
        sample[HistoryMetric::power] = std::abs(*battery.voltage * *battery.amperage);
    return sample;
}

void Hub::recordHistory() {
    if (!history)
        return;
    history->record(historySample(), clock.now());
    ++counts.recordings;
}

// Created on first use and kept for the hub's life.
RuleEngine& Hub::rules() {
    if (!rules_)
        rules_ = std::make_unique<RuleEngine>(*this);
    return *rules_;
}

// Falls back to SMC::shared() when no controller was handed in.
SMC& Hub::smc() const {
    return sources.smc ? *sources.smc : SMC::shared();
}

// Created on first use. tick reaches it through insights().
InsightEngine& Hub::insights() {
    if (!insights_)
        insights_ = std::make_unique<InsightEngine>(*this);
    return *insights_;
}

} // namespace morvanex
