#include "app/Hub.h"

#include "app/InsightEngine.h"
#include "app/RuleEngine.h"
#include "services/MobileDeviceFake.h"
#include "support/FixtureTree.h"
#include "support/HubFixture.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using namespace morvanex;

namespace {

void onlyModules(AppSettings& settings, std::vector<ModuleKind> enabled) {
    settings.update([&](Config& c) {
        for (ModuleConfig& module : c.modules)
            module.enabled =
                std::find(enabled.begin(), enabled.end(), module.kind) != enabled.end();
    });
}

// Collects the messages logged on this thread while alive.
class LogCapture {
public:
    LogCapture() : previous_(qInstallMessageHandler(&record)) { lines().clear(); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    ~LogCapture() { qInstallMessageHandler(previous_); }

    static QStringList& lines() {
        static QStringList instance;
        return instance;
    }

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& text) {
        lines().append(QString::fromLatin1(context.category) + QLatin1String(": ") + text);
    }
    QtMessageHandler previous_;
};

// The tray spares reading every process on a tick nobody needs it for (a quiet machine, no
// dropdown listing them); a dropdown that lists them, or a busy machine, has them read on every
// tick.
TEST(Hub, TheTraySparesReadingTheProcessesOnAQuietTickWhenNobodyShowsThem) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    hub.sparesProcesses = true;
    hub.tick(); // the first reading, whatever
    const auto readOnTick = [&] {
        f.advance(2);
        hub.tick();
        // Returns at once when the tick asked for nothing.
        return hub.processes.finishSample(std::chrono::seconds(60));
    };
    EXPECT_FALSE(readOnTick()) << "a quiet machine";
    {
        const ProcessMonitor::ShownHold dropdown = hub.processes.holdShown();
        hub.processes.finishSample(std::chrono::seconds(60)); // the one asked for at once
        EXPECT_TRUE(readOnTick());
        EXPECT_TRUE(readOnTick());
    }
    EXPECT_FALSE(readOnTick()) << "the dropdown closed";

    // Each of the two processors busy 40 % of the two seconds.
    test::writeFile(f.machine, "proc/stat",
                    "cpu  3060 0 1520 15620 0 0 0 0 0 0\n"
                    "cpu0 1030 0 510 8560 0 0 0 0 0 0\n"
                    "cpu1 2030 0 1010 7060 0 0 0 0 0 0\n"
                    "btime 1799990000\n");
    EXPECT_TRUE(readOnTick()) << "a busy machine";
}

// Sparing the processes at rest still names a process that keeps a core busy for two minutes:
// the busy machine has them read on every tick.
TEST(Hub, TheTrayStillNamesAProcessThatKeepsACoreBusy) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    hub.sparesProcesses = true;
    hub.tick();
    // The second of the two processors busy all the time, and all of it process 42's.
    std::uint64_t idle0 = 8500;
    std::uint64_t busy1 = 2000;
    std::uint64_t ran = 300;
    const std::uint64_t takenBefore = hub.processes.samplesTaken;
    for (int tick = 0; tick < 62; ++tick) {
        idle0 += 200;
        busy1 += 200;
        ran += 200;
        const QByteArray all = QByteArray::number(1000 + busy1);
        const QByteArray idle = QByteArray::number(idle0 + 7000);
        test::writeFile(f.machine, "proc/stat",
                        "cpu  " + all + " 0 1500 " + idle + " 0 0 0 0 0 0\n" + "cpu0 1000 0 500 " +
                            QByteArray::number(idle0) + " 0 0 0 0 0 0\n" + "cpu1 " +
                            QByteArray::number(busy1) +
                            " 0 1000 7000 0 0 0 0 0 0\nbtime 1799990000\n");
        test::writeFile(f.machine, "proc/42/stat",
                        "42 (fixtured) R 1 42 42 0 -1 4194560 100 0 0 0 " +
                            QByteArray::number(ran) +
                            " 100 0 0 20 0 1 0 500 50000000 5000 18446744073709551615 1 1 0 0 0 0 "
                            "0 0 0 0 0 0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
        f.advance(2);
        hub.tick();
        hub.processes.finishSample(std::chrono::seconds(60)); // in before the next tick
    }
    EXPECT_EQ(hub.processes.samplesTaken - takenBefore, 62u) << "one reading a tick";
    EXPECT_EQ(hub.insights().current.pid, 42);
    EXPECT_EQ(hub.insights().current.text, "fixtured has used 100% CPU for 2 min.");
}

// The fixture machine's two processors: user and idle ticks of each (system ticks stay).
void writeProcessors(const QString& machine, std::uint64_t user0, std::uint64_t idle0,
                     std::uint64_t user1, std::uint64_t idle1) {
    const auto n = [](std::uint64_t value) { return QByteArray::number(qulonglong(value)); };
    test::writeFile(machine, "proc/stat",
                    "cpu  " + n(user0 + user1) + " 0 1500 " + n(idle0 + idle1) +
                        " 0 0 0 0 0 0\ncpu0 " + n(user0) + " 0 500 " + n(idle0) +
                        " 0 0 0 0 0 0\ncpu1 " + n(user1) + " 0 1000 " + n(idle1) +
                        " 0 0 0 0 0 0\nbtime 1799990000\n");
}

// One process of the fixture machine that has run `ran` processor ticks for its user.
void writeProcess(const QString& machine, int pid, const QByteArray& name, std::uint64_t ran) {
    const QByteArray id = QByteArray::number(pid);
    test::writeFile(machine, "proc/" + id + "/comm", name + "\n");
    test::writeFile(machine, "proc/" + id + "/stat",
                    id + " (" + name + ") R 1 " + id + " " + id + " 0 -1 4194560 100 0 0 0 " +
                        QByteArray::number(qulonglong(ran)) +
                        " 100 0 0 20 0 1 0 500 50000000 5000 18446744073709551615 1 1 0 0 0 0 "
                        "0 0 0 0 0 0 0 0 17 1 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
}

// On a machine busy since before the start, the line says it is still watching until the
// processor line, and never claims quiet in between: the processor's share and the processes'
// rates each need two readings, and the watch counts from the tick they arrive, as the
// conditions on them do.
TEST(Hub, OnAMachineBusyFromTheStartNoQuietLineComesBeforeTheProcessorLine) {
    const struct {
        const char* what;
        int interval; // seconds between ticks
        bool bothProcessors;
    } cases[] = {
        {"the whole processor busy, 1 s ticks", 1, true},
        {"the whole processor busy, 2 s ticks", 2, true},
        {"one process keeps one of two processors busy, 1 s ticks", 1, false},
        {"one process keeps one of two processors busy, 2 s ticks", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::HubFixture f;
        onlyModules(f.settings, {ModuleKind::time});
        Hub& hub = *f.hub;
        hub.sparesProcesses = true;
        std::uint64_t user0 = 1000, idle0 = 8500, user1 = 2000, ran = 300;
        QStringList lines;
        for (int tick = 0; tick * c.interval <= 300; ++tick) {
            // A processor tick is a hundredth of a second; process 42 runs all of one processor.
            const std::uint64_t ticks = 100 * std::uint64_t(c.interval);
            (c.bothProcessors ? user0 : idle0) += ticks;
            user1 += ticks;
            ran += ticks;
            writeProcessors(f.machine, user0, idle0, user1, 7000);
            writeProcess(f.machine, 42, "fixtured", ran);
            f.advance(c.interval);
            hub.tick();
            hub.processes.finishSample(std::chrono::seconds(60)); // in before the next tick
            const Insight& line = hub.insights().current;
            if (lines.isEmpty() || lines.back() != line.text)
                lines.append(line.text);
            if (line.kind == Insight::Kind::cpu)
                break;
        }
        EXPECT_EQ(lines.size(), 2) << lines.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(lines.front(), Insight::watching().text);
        EXPECT_EQ(hub.insights().current.kind, Insight::Kind::cpu);
        EXPECT_EQ(hub.insights().current.pid, 42);
    }
}

// The disks busy, then the writer ends: the condition holds through the three quiet samples it
// forgives and its line stays, but the tray, sparing the processes at rest, reads them on every
// one of those ticks, so the line soon names no process that has gone; it ends on the tick the
// condition does.
TEST(Hub, TheDiskLineNamesFromAFreshListAndEndsWithItsCondition) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    hub.sparesProcesses = true;
    hub.tick();
    const auto tick = [&] {
        f.advance(2);
        hub.tick();
        hub.processes.finishSample(std::chrono::seconds(60)); // in before the next tick
    };
    // Process 77 writes 60 MB a second, all the disk's traffic.
    std::uint64_t sectors = 4000;
    std::uint64_t written = 0;
    for (int busy = 0; busy < 40 && hub.insights().current.kind != Insight::Kind::disk; ++busy) {
        sectors += 120'000'000 / 512;
        written += 120'000'000;
        test::writeFile(f.machine, "proc/diskstats",
                        " 259 0 nvme0n1 1000 0 2000 0 500 0 " +
                            QByteArray::number(qulonglong(sectors)) + " 0 0 0 0 0 0 0 0 0 0\n");
        writeProcess(f.machine, 77, "writer", 50);
        test::writeFile(f.machine, "proc/77/io",
                        "rchar: 0\nwchar: " + QByteArray::number(qulonglong(written)) +
                            "\nsyscr: 0\nsyscw: 0\nread_bytes: 0\nwrite_bytes: " +
                            QByteArray::number(qulonglong(written)) +
                            "\ncancelled_write_bytes: 0\n");
        tick();
    }
    ASSERT_EQ(hub.insights().current.text, "Disk is busy — writer is writing 57.2 MB/s.");

    std::filesystem::remove_all((f.machine + "/proc/77").toStdString());
    for (int quiet = 1; quiet <= 4; ++quiet) {
        SCOPED_TRACE(quiet);
        tick();
        const Insight& line = hub.insights().current;
        EXPECT_EQ(line.kind == Insight::Kind::disk, quiet < 4) << line.text.toStdString();
        if (quiet >= 2) { // the list read on the first quiet tick no longer has the writer
            EXPECT_NE(line.pid, 77) << line.text.toStdString();
        }
    }
}

TEST(Hub, TickReadsTheMachineItIsGiven) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    hub.sensors.start(); // discovery reads the fixture's hardware monitors
    ASSERT_TRUE(test::waitUntil([&] { return hub.sensors.isReady; }));
    hub.tick();

    // Two seconds later each processor was busy 30 ticks for the user and 10 for the system
    // out of 100, the disk read 1000 sectors and wrote 4000, eth0 received 400 kB and sent 100 kB.
    test::writeFile(f.machine, "proc/stat",
                    "cpu  3060 0 1520 15620 0 0 0 0 0 0\n"
                    "cpu0 1030 0 510 8560 0 0 0 0 0 0\n"
                    "cpu1 2030 0 1010 7060 0 0 0 0 0 0\n"
                    "btime 1799990000\n");
    test::writeFile(f.machine, "proc/diskstats",
                    " 259 0 nvme0n1 1100 0 3000 0 600 0 8000 0 0 0 0 0 0 0 0 0 0\n");
    test::writeFile(f.machine, "proc/net/dev",
                    "Inter-| Receive | Transmit\n"
                    " face |bytes packets errs drop fifo frame compressed multicast|bytes packets "
                    "errs drop fifo colls carrier compressed\n"
                    "  eth0: 1400000 1000 0 0 0 0 0 0 300000 500 0 0 0 0 0 0\n");
    f.advance(2);
    hub.tick();

    EXPECT_EQ(hub.cpu.brand, "Fixture Processor 2000");
    EXPECT_EQ(hub.cpu.logicalCount, 2);
    EXPECT_DOUBLE_EQ(hub.cpu.user, 30);
    EXPECT_DOUBLE_EQ(hub.cpu.system, 10);
    EXPECT_EQ(hub.cpu.loadAverage, (std::array<double, 3>{0.5, 0.4, 0.3}));
    EXPECT_EQ(hub.memory.total, 8'000'000.0 * 1024);
    ASSERT_EQ(hub.disks.volumes.size(), 1u);
    EXPECT_EQ(hub.disks.volumes[0].name, "Fixture");
    EXPECT_TRUE(hub.disks.volumes[0].isRoot);
    EXPECT_EQ(hub.disks.volumes[0].total, 500e9);
    EXPECT_EQ(hub.disks.volumes[0].available, 200e9);
    EXPECT_DOUBLE_EQ(hub.disks.readRate, 1000.0 * 512 / 2);
    EXPECT_DOUBLE_EQ(hub.disks.writeRate, 4000.0 * 512 / 2);
    EXPECT_DOUBLE_EQ(hub.network.download, 400'000.0 / 2);
    EXPECT_DOUBLE_EQ(hub.network.upload, 100'000.0 / 2);
    EXPECT_EQ(hub.network.primaryInterface, "eth0");
    EXPECT_EQ(hub.network.router, "192.0.2.1");
    EXPECT_EQ(hub.network.dns, QStringList{"192.0.2.53"});
    ASSERT_EQ(hub.gpu.gpus.size(), 1u);
    EXPECT_EQ(hub.gpu.gpus[0].name, "Fixture Graphics");
    EXPECT_TRUE(hub.battery.present);
    EXPECT_EQ(hub.battery.percent, 75);
    EXPECT_EQ(hub.sensors.cpuTemperature(), 52);
    ASSERT_EQ(hub.sensors.fans.size(), 1u);
    EXPECT_EQ(hub.sensors.fans[0].rpm, 1800);
    EXPECT_TRUE(std::any_of(hub.processes.processes.begin(), hub.processes.processes.end(),
                            [](const ProcessSample& p) { return p.name == "fixtured"; }));
    EXPECT_TRUE(hub.smc().isOpen());

    const HistoryStore::Values sample = hub.historySample();
    EXPECT_DOUBLE_EQ(sample.at(HistoryMetric::cpuUser), 30);
    EXPECT_DOUBLE_EQ(sample.at(HistoryMetric::cpuSystem), 10);
    EXPECT_EQ(sample.at(HistoryMetric::gpu), 25);
    EXPECT_DOUBLE_EQ(sample.at(HistoryMetric::diskRead), 256'000);
    EXPECT_DOUBLE_EQ(sample.at(HistoryMetric::download), 200'000);
    EXPECT_EQ(sample.at(HistoryMetric::temperature), 52);
    EXPECT_EQ(sample.at(HistoryMetric::fan), 1800);
    EXPECT_EQ(sample.at(HistoryMetric::battery), 75);
    EXPECT_DOUBLE_EQ(sample.at(HistoryMetric::power), 12 * 1.5); // no PSTR: volts x amperes
}

// The first tick has no interval behind it: its rates are no readings, and the sample it
// records leaves them out rather than storing zeros; the readings that need no interval are in.
TEST(Hub, RatesAreRecordedOnlyOnceMeasuredOverAnInterval) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    hub.tick();
    const HistoryStore::Values first = hub.historySample();
    for (HistoryMetric rate :
         {HistoryMetric::cpuUser, HistoryMetric::cpuSystem, HistoryMetric::diskRead,
          HistoryMetric::diskWrite, HistoryMetric::download, HistoryMetric::upload})
        EXPECT_EQ(first.count(rate), 0u) << rawValue(rate).toStdString();
    EXPECT_EQ(first.count(HistoryMetric::memoryUsed), 1u);
    EXPECT_EQ(first.count(HistoryMetric::memoryPressure), 1u);

    f.advance(2);
    hub.tick();
    const HistoryStore::Values second = hub.historySample();
    for (HistoryMetric rate :
         {HistoryMetric::cpuUser, HistoryMetric::cpuSystem, HistoryMetric::diskRead,
          HistoryMetric::diskWrite, HistoryMetric::download, HistoryMetric::upload})
        EXPECT_EQ(second.count(rate), 1u) << rawValue(rate).toStdString();
}

TEST(Hub, VolumeScansAreRateLimited) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    hub.tick(); // the first tick always scans
    EXPECT_EQ(hub.counts.volumeScans, 1);
    ASSERT_EQ(hub.disks.volumes.size(), 1u) << "the fixture's root volume";
    f.advance(10);
    hub.tick(); // exactly 10 s: no scan
    EXPECT_EQ(hub.counts.volumeScans, 1);
    f.advance(0.5);
    hub.tick();
    EXPECT_EQ(hub.counts.volumeScans, 2);
    hub.disks.volumes.clear(); // an empty list rescans every time
    hub.tick();
    EXPECT_EQ(hub.counts.volumeScans, 3);
}

TEST(Hub, WeatherOnlyForWeatherAstronomyOrCombined) {
    struct Row {
        const char* name;
        std::vector<ModuleKind> enabled;
        int refreshes;
    };
    const Row rows[] = {
        {"time only", {ModuleKind::time}, 0},
        {"cpu and network", {ModuleKind::cpu, ModuleKind::network}, 0},
        {"combined alone", {ModuleKind::combined}, 1},
        {"astronomy", {ModuleKind::astronomy}, 1},
        {"weather", {ModuleKind::weather, ModuleKind::cpu}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::HubFixture f;
        onlyModules(f.settings, row.enabled);
        f.hub->tick();
        EXPECT_EQ(f.hub->counts.weatherRefreshes, row.refreshes);
        EXPECT_EQ(f.hub->counts.deviceRefreshes, 0); // none attached
    }
}

TEST(Hub, AttachedDevicesAreReadAgainEverySixtySeconds) {
    test::FakeMobileDeviceLibrary library;
    test::HubFixture f([&library](Hub::Sources& sources) {
        sources.deviceLibrary = [&library] { return std::optional(library.api()); };
    });
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    hub.tick(); // nothing attached: no refresh
    EXPECT_EQ(hub.counts.deviceRefreshes, 0);

    hub.devices.start();
    test::FakeDevice phone;
    phone.identifier = QStringLiteral("id-a");
    phone.values = {{QStringLiteral("/DeviceName"), QStringLiteral("Ada")}};
    const platform::MobileDeviceHandle handle{QStringLiteral("A"), false};
    library.setDevice(handle, phone);
    ASSERT_TRUE(library.notify(handle, platform::MobileDeviceAPI::deviceArrived));
    ASSERT_TRUE(test::waitUntil(
        [&] { return hub.devices.devices().size() == 1 && !hub.devices.refreshing(); }));
    const QDateTime readAt = hub.devices.lastRefresh();

    f.advance(59.9);
    hub.tick();
    EXPECT_EQ(hub.counts.deviceRefreshes, 0);
    f.now = readAt.addSecs(60); // exactly 60 s: refreshed
    hub.tick();
    EXPECT_EQ(hub.counts.deviceRefreshes, 1);
    ASSERT_TRUE(test::waitUntil([&] { return !hub.devices.refreshing(); }));

    f.settings.update([](Config& c) { c.showDevices = false; });
    f.advance(120);
    hub.tick();
    EXPECT_EQ(hub.counts.deviceRefreshes, 1);
}

TEST(Hub, HeadlessEvaluatesInsightsButNoRulesAndRecordsNothing) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    int ticks = 0;
    QObject::connect(&hub, &Hub::ticked, [&ticks] { ++ticks; });
    int changes = 0;
    QObject::connect(&hub, &Hub::changed, [&changes] { ++changes; });
    hub.start(Hub::Mode::headless);
    hub.tick();
    EXPECT_TRUE(hub.isHeadless);
    EXPECT_FALSE(hub.isRecording);
    EXPECT_EQ(hub.counts.ruleEvaluations, 0);
    EXPECT_EQ(hub.counts.insightEvaluations, 2);
    EXPECT_EQ(hub.counts.recordings, 0);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(changes, 2);
}

// What no answer of the agent server reads is not fetched or loaded for it: the weather, the
// public address until asked for, and the device library while no device daemon runs.
TEST(Hub, HeadlessLoadsAndFetchesOnlyWhatIsAskedFor) {
    test::FakeMobileDeviceLibrary library;
    int loads = 0;
    const QString socket = test::scratchDir() + "/usbmuxd";
    test::HubFixture f([&](Hub::Sources& sources) {
        sources.deviceLibrary = [&] {
            ++loads;
            return std::optional(library.api());
        };
        sources.deviceMultiplexer = socket;
    });
    onlyModules(f.settings, {ModuleKind::weather});
    f.settings.update([](Config& c) { c.showDevices = true; });
    Hub& hub = *f.hub;
    EXPECT_EQ(loads, 0); // not by the constructor
    hub.start(Hub::Mode::headless);
    f.advance(2);
    hub.tick();
    QCoreApplication::processEvents();
    EXPECT_EQ(hub.counts.weatherRefreshes, 0);
    EXPECT_TRUE(hub.network.publicAddressOnDemand);
    EXPECT_EQ(hub.network.lastPublicIPFetch, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(loads, 0);

    // The daemon starts (a device was plugged in): the library is loaded and subscribed to.
    test::writeFile(test::scratchDir(), "usbmuxd", "");
    ASSERT_TRUE(test::waitUntil([&] { return library.subscribed(); }));
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(hub.devices.hasLibrary());
    EXPECT_EQ(loads, 1);

    // The application fetches the weather and starts devices at once when the daemon runs.
    int appLoads = 0;
    test::HubFixture app([&](Hub::Sources& sources) {
        sources.deviceLibrary = [&] {
            ++appLoads;
            return std::optional<platform::MobileDeviceAPI>();
        };
    });
    onlyModules(app.settings, {ModuleKind::weather});
    app.hub->start();
    EXPECT_EQ(app.hub->counts.weatherRefreshes, 1);
    EXPECT_FALSE(app.hub->network.publicAddressOnDemand);
    EXPECT_EQ(appLoads, 1);
}

TEST(Hub, StartRecordsEachTick) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    hub.start();
    ASSERT_TRUE(hub.history);
    EXPECT_FALSE(hub.isHeadless);
    EXPECT_TRUE(hub.isRecording);
    EXPECT_EQ(hub.counts.recordings, 1);
    EXPECT_EQ(hub.counts.ruleEvaluations, 1);
    f.advance(2);
    hub.tick();
    EXPECT_EQ(hub.counts.recordings, 2);
    // The store is the one the hub was given; the user's database is never touched.
    hub.history->flush();
    EXPECT_TRUE(QFileInfo::exists(f.machine + "/history/history.sqlite"));
    EXPECT_FALSE(QFileInfo::exists(HistoryStore::defaultURL()));
}

TEST(Hub, StoreThatCannotOpenLeavesTicksRunningWithoutHistory) {
    struct Row {
        const char* name;
        Hub::Mode mode;
        const char* file; // below the fixture's /proc
    };
    const Row rows[] = {
        // Neither created nor opened below a file.
        {"application", Hub::Mode::application, "/stat/history.sqlite"},
        // A file that is no database is not opened for reading.
        {"headless", Hub::Mode::headless, "/meminfo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Hub::Mode mode = row.mode;
        test::HubFixture f(
            [&row](Hub::Sources& sources) { sources.historyURL = sources.roots.proc + row.file; });
        onlyModules(f.settings, {ModuleKind::time});
        const LogCapture log;
        f.hub->start(mode);
        f.advance(2);
        f.hub->tick();
        // The application's store tries the path again at each write, and records meanwhile; an
        // agent's reader says at each read why it has nothing to read.
        const bool application = mode == Hub::Mode::application;
        ASSERT_NE(f.hub->history, nullptr);
        EXPECT_EQ(f.hub->isRecording, application);
        EXPECT_EQ(f.hub->counts.insightEvaluations, 2);
        EXPECT_EQ(f.hub->counts.recordings, application ? 2 : 0);
        if (application) {
            f.hub->history->flush(); // the queue has opened the path
            EXPECT_FALSE(f.hub->history->writeProblem().isEmpty());
        } else {
            EXPECT_FALSE(f.hub->history->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour)
                             .failure.isEmpty());
        }
    }
}

TEST(Hub, TickSubscriptionsEndWithTheirContextOrConnection) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    Hub& hub = *f.hub;
    std::vector<QString> calls;
    auto panel = std::make_unique<QObject>();
    auto window = std::make_unique<QObject>();
    QObject app;
    // The first subscriber closes the window during the second tick; the window's subscriber
    // comes later in the same emission and is no longer called.
    bool closeWindow = false;
    QObject::connect(&hub, &Hub::ticked, &app, [&] {
        calls.push_back("app");
        if (closeWindow)
            window.reset();
    });
    QObject::connect(&hub, &Hub::ticked, panel.get(), [&] { calls.push_back("panel"); });
    QObject::connect(&hub, &Hub::ticked, window.get(), [&] { calls.push_back("window"); });
    const QMetaObject::Connection status =
        QObject::connect(&hub, &Hub::ticked, &app, [&] { calls.push_back("status"); });

    hub.tick();
    EXPECT_EQ(calls, (std::vector<QString>{"app", "panel", "window", "status"}));
    calls.clear();
    panel.reset();
    closeWindow = true;
    hub.tick();
    EXPECT_EQ(calls, (std::vector<QString>{"app", "status"}));
    calls.clear();
    QObject::disconnect(status);
    hub.keepAwake.activate(false, std::nullopt); // an asynchronous update redraws too
    EXPECT_EQ(calls, (std::vector<QString>{"app"}));
    hub.keepAwake.stop(false);
}

TEST(Hub, RecordedSampleLeavesOutMetricsWithoutASource) {
    test::HubFixture f;
    Hub& hub = *f.hub;
    hub.cpu.user = 12;
    hub.cpu.system = 3;
    hub.gpu.gpus.clear();
    hub.memory.total = 0;
    hub.sensors.fans.clear();
    hub.sensors.sensors.clear();
    hub.battery.present = false;
    hub.battery.temperature.reset();
    hub.battery.voltage = 12.0;
    hub.battery.amperage.reset();
    hub.disks.readRate = 5;
    hub.network.download = 7;
    // Every monitor has measured its rates over an interval.
    hub.cpu.totalHistory.add(15);
    hub.disks.readHistory.add(5);
    hub.network.hasRates = true;
    auto sample = hub.historySample();
    EXPECT_EQ(sample.at(HistoryMetric::cpuUser), 12);
    EXPECT_EQ(sample.at(HistoryMetric::memoryUsed), 0);
    EXPECT_EQ(sample.at(HistoryMetric::diskRead), 5);
    EXPECT_EQ(sample.at(HistoryMetric::download), 7);
    for (HistoryMetric absent : {HistoryMetric::gpu, HistoryMetric::fan, HistoryMetric::battery,
                                 HistoryMetric::power, HistoryMetric::temperature})
        EXPECT_EQ(sample.count(absent), 0u) << rawValue(absent).toStdString();

    hub.battery.present = true;
    hub.battery.percent = 55;
    hub.battery.amperage = -1.5;
    hub.sensors.fans = {Fan{0, 1200, 0, 5000}, Fan{1, 2400, 0, 5000}};
    sample = hub.historySample();
    EXPECT_EQ(sample.at(HistoryMetric::battery), 55);
    EXPECT_EQ(sample.at(HistoryMetric::power), 18);
    EXPECT_EQ(sample.at(HistoryMetric::fan), 2400);

    Sensor power;
    power.key = "PSTR";
    power.kind = SensorKind::power;
    power.value = 31;
    hub.sensors.sensors = {power};
    EXPECT_EQ(hub.historySample().at(HistoryMetric::power), 31);
}

TEST(Hub, MenuBarTemperatureFallsBack) {
    test::HubFixture f;
    Hub& hub = *f.hub;
    hub.sensors.sensors.clear();
    hub.battery.temperature = 31;
    f.settings.update([](Config& c) { c.menubarSensorKey = "Tnone"; });
    EXPECT_EQ(hub.menubarTemperature(), 31); // no such sensor, no CPU temperature: the battery
    Sensor cpu;
    cpu.key = "TC0P";
    cpu.group = SensorGroup::cpu;
    cpu.value = 60;
    Sensor chosen;
    chosen.key = "Ts0S";
    chosen.group = SensorGroup::system;
    chosen.value = 42;
    hub.sensors.sensors = {chosen, cpu};
    EXPECT_EQ(hub.menubarTemperature(), 60);
    f.settings.update([](Config& c) { c.menubarSensorKey = "Ts0S"; });
    EXPECT_EQ(hub.menubarTemperature(), 42);
    hub.battery.temperature.reset();
    hub.sensors.sensors.clear();
    EXPECT_EQ(hub.menubarTemperature(), std::nullopt);
}

TEST(Hub, RescheduleKeepsOneTimerAtTheUsableInterval) {
    test::HubFixture f;
    onlyModules(f.settings, {ModuleKind::time});
    f.settings.update([](Config& c) { c.updateInterval = 0; });
    f.hub->reschedule();
    f.hub->reschedule();
    // No busy timer for an interval of 0: the tick comes at the default period at most once
    // within a short wait.
    int ticks = 0;
    QObject::connect(f.hub.get(), &Hub::ticked, [&ticks] { ++ticks; });
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(ticks, 0);
}

} // namespace
