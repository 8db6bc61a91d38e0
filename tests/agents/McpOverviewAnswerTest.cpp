#include "McpTestServer.h"
#include "app/InsightEngine.h"
#include "support/FixtureTree.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvanex;
using morvanex::test::canonical;
using morvanex::test::McpTestServer;

namespace {

constexpr double GiB = 1024.0 * 1024 * 1024;

Sensor sensor(const char* key, const char* name, SensorGroup group, SensorKind kind, double value) {
    return Sensor{QString::fromLatin1(key), QString::fromUtf8(name), group, kind, value, value};
}

// A busy laptop as the last tick left it.
void fillMachine(McpTestServer& f) {
    test::writeFile(f.machine, "sys/devices/virtual/dmi/id/product_name", "Test Laptop 14\n");
    test::writeFile(f.machine, "etc/os-release",
                    "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n");
    test::writeFile(f.machine, "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
    Hub& hub = f.hub;
    hub.cpu.brand = QStringLiteral("Test CPU @ 3.0GHz");
    hub.cpu.logicalCount = 8;
    hub.cpu.user = 12.3;
    hub.cpu.system = 5.0;
    hub.cpu.loadAverage = {1.234, 0.5, 0.005};
    hub.cpu.uptime = 90061;
    hub.memory.total = 16 * GiB;
    hub.memory.app = 4 * GiB;
    hub.memory.wired = 2 * GiB;
    hub.memory.compressed = 1 * GiB;
    hub.memory.pressure = 23.45;
    hub.memory.pressureLevel = 2;
    hub.memory.swapUsed = 512 * 1024 * 1024;
    hub.network.download = 1536;
    hub.network.upload = 0;
    hub.network.internetReachable = true;
    hub.network.pingMs = 12.345;
    GPUMonitor::GPU gpu;
    gpu.name = QStringLiteral("Test GPU");
    gpu.utilization = 37.26;
    hub.gpu.gpus = {gpu};
    DiskMonitor::Volume root;
    root.url = QUrl::fromLocalFile(QStringLiteral("/"));
    root.name = QStringLiteral("Root");
    root.total = 500e9;
    root.available = 100e9;
    root.availableImportant = 120e9;
    root.isRoot = true;
    hub.disks.volumes = {root};
    hub.sensors.sensors = {
        sensor("PSTR", "System Total", SensorGroup::power, SensorKind::power, 18.456),
        sensor("TB0T", "Battery", SensorGroup::battery, SensorKind::temperature, 30),
        sensor("TC0P", "CPU Proximity", SensorGroup::cpu, SensorKind::temperature, 55.55),
        sensor("TG0P", "GPU Die", SensorGroup::gpu, SensorKind::temperature, 61.25),
        sensor("VD0R", "DC In", SensorGroup::power, SensorKind::voltage, 99),
    };
    hub.sensors.fans = {Fan{0, 1234.9, 1200, 6000}, Fan{1, 0, 0, 0}};
    hub.battery.present = true;
    hub.battery.percent = 80;
    hub.battery.minutesRemaining = 125;
    hub.battery.designCapacity = 5000;
    hub.battery.maxCapacity = 4500;
    hub.insights().current.text = QStringLiteral("A build is using most of the CPU.");
}

TEST(McpOverviewAnswer, ABusyLaptop) {
    McpTestServer f;
    fillMachine(f);
    EXPECT_EQ(canonical(f.answer("get_overview")), canonical(R"({
        "time": "2027-01-15T08:00:00Z",
        "mac": {"model": "Test Laptop 14", "processor": "Test CPU @ 3.0GHz", "cores": 8,
                "macos": "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64"},
        "uptime": "1d 1h 1m",
        "insight": "A build is using most of the CPU.",
        "cpu": {"total_percent": 17.3, "user_percent": 12.3, "system_percent": 5,
                "load_average": [1.23, 0.5, 0.01]},
        "memory": {"used_percent": 43.8, "used": "7.0 GB", "total": "16.0 GB",
                   "pressure_percent": 23.4, "pressure": "warning", "swap_used": "512 MB"},
        "network": {"download_per_second": "1.5 KB/s", "upload_per_second": "0 B/s",
                    "internet": "connected", "ping_ms": 12.3},
        "gpu": {"utilization_percent": 37.3},
        "startup_disk": {"used_percent": 76, "free": "120 GB", "total": "500 GB"},
        "thermal": {"fans_rpm": [1234, 0], "cpu_temperature_c": 55.5,
                    "hottest_sensor": "GPU Die 61.2 °C"},
        "system_power_watts": 18.5,
        "battery": {"percent": 80, "state": "On battery", "time_remaining": "2:05",
                    "health_percent": 90}
    })"));
}

TEST(McpOverviewAnswer, MissingReadingsLeaveKeysOutExceptTheNullOnes) {
    McpTestServer f;
    f.hub.cpu.brand = QStringLiteral("CPU");
    f.hub.cpu.logicalCount = 2;
    f.hub.cpu.uptime = 0;
    f.hub.cpu.loadAverage = {0, 0, 0};
    f.hub.cpu.user = f.hub.cpu.system = 0;
    f.hub.memory.total = 0; // nothing read yet
    f.hub.memory.app = f.hub.memory.wired = f.hub.memory.compressed = 0;
    f.hub.memory.pressure = f.hub.memory.swapUsed = 0;
    f.hub.memory.pressureLevel = 1;
    f.hub.gpu.gpus.clear();
    f.hub.disks.volumes.clear();
    f.hub.sensors.sensors.clear();
    f.hub.sensors.fans.clear();
    f.hub.battery.present = false;
    EXPECT_EQ(canonical(f.answer("get_overview")), canonical(R"({
        "time": "2027-01-15T08:00:00Z",
        "mac": {"model": "Computer", "processor": "CPU", "cores": 2, "macos": "Linux"},
        "uptime": "0m",
        "insight": "Still watching — too soon to tell what is busy.",
        "cpu": {"total_percent": 0, "user_percent": 0, "system_percent": 0,
                "load_average": [0, 0, 0]},
        "memory": {"used_percent": 0, "used": "0 B", "total": "0 B", "pressure_percent": 0,
                   "pressure": "normal", "swap_used": "0 B"},
        "network": {"download_per_second": "0 B/s", "upload_per_second": "0 B/s",
                    "internet": "checking", "ping_ms": null},
        "thermal": {"fans_rpm": []}
    })"));
}

TEST(McpOverviewAnswer, MemoryPressureWords) {
    const std::pair<int, const char*> rows[] = {{0, "normal"},  {1, "normal"},   {2, "warning"},
                                                {3, "warning"}, {4, "critical"}, {9, "critical"}};
    McpTestServer f;
    for (const auto& [level, word] : rows) {
        SCOPED_TRACE(level);
        f.hub.memory.pressureLevel = level;
        EXPECT_EQ(f.answer("get_overview").value("memory").toObject().value("pressure"), word);
    }
}

TEST(McpOverviewAnswer, BatteryEstimateAndHealthAreNullWhenUnknown) {
    McpTestServer f;
    fillMachine(f);
    f.hub.battery.minutesRemaining.reset();
    f.hub.battery.designCapacity = 0;
    const QJsonObject battery = f.answer("get_overview").value("battery").toObject();
    EXPECT_TRUE(battery.value("time_remaining").isNull());
    EXPECT_TRUE(battery.value("health_percent").isNull());
    f.hub.battery.designCapacity.reset();
    EXPECT_TRUE(
        f.answer("get_overview").value("battery").toObject().value("health_percent").isNull());
}

TEST(McpOverviewAnswer, ThermalFollowsTheMenuBarTemperatureAndTheFirstHottestSensor) {
    McpTestServer f;
    fillMachine(f);
    // Two sensors at the same hottest value: the first in the monitor's order is named.
    f.hub.sensors.sensors = {
        sensor("TA0P", "Ambient", SensorGroup::system, SensorKind::temperature, 45),
        sensor("Th0H", "Heatpipe 1", SensorGroup::system, SensorKind::temperature, 45),
        sensor("TC0P", "CPU Proximity", SensorGroup::cpu, SensorKind::temperature, 44.96),
    };
    f.hub.sensors.fans = {Fan{0, std::nan(""), 0, 0}, Fan{1, 1e300, 0, 0}};
    QJsonObject thermal = f.answer("get_overview").value("thermal").toObject();
    EXPECT_EQ(thermal.value("hottest_sensor"), QStringLiteral("Ambient 45 \u00b0C"));
    EXPECT_EQ(thermal.value("cpu_temperature_c"), 45); // the CPU group's maximum, rounded
    // A fan speed without a whole-number form is written 0.
    EXPECT_EQ(thermal.value("fans_rpm"), QJsonArray({0, 0}));

    // No temperature sensors yet: the battery's temperature stands in, and nothing is hottest.
    f.hub.sensors.sensors.clear();
    f.hub.battery.temperature = 31.04;
    thermal = f.answer("get_overview").value("thermal").toObject();
    EXPECT_FALSE(thermal.contains("hottest_sensor"));
    EXPECT_EQ(thermal.value("cpu_temperature_c"), 31);
}

// The processes as the monitor's last reading left them, measured against the one before unless
// it was the first.
void takeReading(McpTestServer& f, std::vector<ProcessSample> processes, bool rates = true) {
    f.hub.processes.processes = std::move(processes);
    ++f.hub.processes.samplesTaken;
    f.hub.processes.hasRates = rates;
}

std::vector<ProcessSample> fortyProcesses() {
    std::vector<ProcessSample> processes;
    for (int i = 0; i < 40; ++i) {
        ProcessSample p;
        p.pid = i + 1;
        p.name = QStringLiteral("p%1").arg(i + 1);
        p.cpu = (i % 5) * 10.0; // many equal values
        p.memory = 1000.0 * (40 - i);
        processes.push_back(p);
    }
    processes[37].diskRead = 1e6; // 1 MB/s read and 2 MB/s written
    processes[37].diskWrite = 2e6;
    processes[38].diskRead = 2.5e6; // 2.5 MB/s read only
    return processes;
}

std::vector<int> pids(const QJsonObject& answer) {
    std::vector<int> out;
    for (const QJsonValue& process : answer.value("processes").toArray())
        out.push_back(process.toObject().value("pid").toInt());
    return out;
}

TEST(McpTopProcessesAnswer, RanksStablyAndClampsTheCount) {
    struct Row {
        const char* arguments;
        const char* sortedBy;
        std::vector<int> first; // the leading pids
        std::size_t count;
    };
    const Row rows[] = {
        {R"({})", "cpu", {5, 10, 15, 20, 25, 30, 35, 40, 4, 9}, 10},
        {R"({"limit": 0})", "cpu", {5}, 1},
        {R"({"limit": 1})", "cpu", {5}, 1},
        {R"({"limit": 3.0})", "cpu", {5, 10, 15}, 3},
        {R"({"limit": 31})", "cpu", {5, 10}, 30},
        {R"({"limit": 500})", "cpu", {5}, 30},
        {R"({"limit": 1e300})", "cpu", {5}, 30},
        {R"({"limit": -1e300})", "cpu", {5}, 1},
        {R"({"limit": "3"})", "cpu", {5}, 10},
        {R"({"limit": 2.5})", "cpu", {5}, 10},
        {R"({"limit": null})", "cpu", {5}, 10},
        {R"({"sort_by": 7, "limit": 2})", "cpu", {5, 10}, 2},
        {R"({"sort_by": "memory", "limit": 3})", "memory", {1, 2, 3}, 3},
        {R"({"sort_by": "disk", "limit": 2})", "disk", {38, 39}, 2},
        {R"({"sort_by": "cpu", "extra": true, "limit": 2})", "cpu", {5, 10}, 2},
    };
    McpTestServer f;
    takeReading(f, fortyProcesses());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arguments);
        const QJsonObject answer =
            f.answer("get_top_processes", QJsonDocument::fromJson(row.arguments).object());
        EXPECT_EQ(answer.value("sorted_by"), row.sortedBy);
        const std::vector<int> got = pids(answer);
        EXPECT_EQ(got.size(), row.count);
        EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + std::ptrdiff_t(std::min(
                                                                  got.size(), row.first.size()))),
                  row.first);
    }
}

TEST(McpTopProcessesAnswer, RejectsAnUnknownSortKey) {
    McpTestServer f;
    for (const char* key : {"name", "CPU", ""}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(f.failure("get_top_processes", QJsonObject{{"sort_by", key}}),
                  "sort_by must be cpu, memory or disk.");
    }
}

TEST(McpTopProcessesAnswer, ProcessObjectsAndFewerProcessesThanAsked) {
    McpTestServer f;
    ProcessSample a{101, QStringLiteral("builder"), 250.55, 1.5 * GiB, 2048, 5e6};
    ProcessSample b{102, QStringLiteral("idle"), 0.04, 512, 0, 0};
    takeReading(f, {b, a});
    EXPECT_EQ(canonical(f.answer("get_top_processes")), canonical(R"({
        "sorted_by": "cpu",
        "processes": [
            {"pid": 101, "name": "builder", "cpu_percent": 250.6, "memory": "1.5 GB",
             "disk_read_per_second": "2.0 KB/s", "disk_write_per_second": "4.8 MB/s"},
            {"pid": 102, "name": "idle", "cpu_percent": 0, "memory": "512 B",
             "disk_read_per_second": "0 B/s", "disk_write_per_second": "0 B/s"}
        ]})"));
}

// A single reading has footprints but no rates: an answer ranked by a rate says they are not
// known yet instead of ranking every process at 0, and one ranked by memory leaves them null.
TEST(McpTopProcessesAnswer, ASingleReadingHasNoRatesToRankOrShow) {
    McpTestServer f;
    ProcessSample a{101, QStringLiteral("builder"), 0, 1.5 * GiB, 0, 0};
    ProcessSample b{102, QStringLiteral("idle"), 0, 512, 0, 0};
    takeReading(f, {b, a}, false);
    for (const char* key : {"cpu", "disk"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(f.failure("get_top_processes", QJsonObject{{"sort_by", key}}).toStdString(),
                  "The processes' CPU and disk use has not been measured yet. Ask again in a few "
                  "seconds.");
    }
    EXPECT_EQ(canonical(f.answer("get_top_processes", QJsonObject{{"sort_by", "memory"}})),
              canonical(R"({
        "sorted_by": "memory",
        "processes": [
            {"pid": 101, "name": "builder", "cpu_percent": null, "memory": "1.5 GB",
             "disk_read_per_second": null, "disk_write_per_second": null},
            {"pid": 102, "name": "idle", "cpu_percent": null, "memory": "512 B",
             "disk_read_per_second": null, "disk_write_per_second": null}
        ]})"));
}

TEST(McpTopProcessesAnswer, NamesThatAreNotValidTextKeepAReplacementMark) {
    McpTestServer f;
    ProcessSample bytes{7,
                        QString::fromUtf8("bad\xff"
                                          "name"),
                        1,
                        1,
                        0,
                        0};
    ProcessSample surrogate{
        8, QStringLiteral("half") + QChar(0xD800) + QStringLiteral("pair"), 0, 1, 0, 0};
    takeReading(f, {bytes, surrogate});
    const QString text = f.answerText("get_top_processes");
    EXPECT_TRUE(text.contains(QStringLiteral("bad\ufffdname")));
    EXPECT_TRUE(text.contains(QStringLiteral("half\ufffdpair")));
    EXPECT_TRUE(text.isValidUtf16());
}

// A process's stat record that holds the reading of the processes until the test lets it go: a
// FIFO, whose opening for reading waits for a writer. The reading then finds no record there
// and goes on with the other processes.
class HeldRecord {
public:
    explicit HeldRecord(const QString& path) : path_(QFile::encodeName(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path); // one an earlier hub's copy of the machine left
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
    }
    HeldRecord(const HeldRecord&) = delete;
    HeldRecord& operator=(const HeldRecord&) = delete;
    // Gone with the test that made it, so the next copy of the machine reads without waiting.
    ~HeldRecord() {
        if (made_)
            ::unlink(path_.constData());
    }

    bool made() const { return made_; }
    // Lets a reading that waits on the record go on; whether one waited (opening for writing
    // without waiting succeeds only while a reader waits).
    bool letGo() const {
        const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::close(fd);
        return true;
    }

private:
    QByteArray path_;
    bool made_ = false;
};

// A fresh agent server is asked about processes before they have been read twice (here each
// reading is held on a record that does not answer yet): the answer waits through the first
// reading, which measures no rate, for the second, rather than tell of no process running or
// rank them all at 0. Once it has waited its while without one, it says what is not known yet.
// Before any reading was asked for, it says so at once.
TEST(McpTopProcessesAnswer, WaitsForTwoReadingsOrSaysWhatIsNotKnownYet) {
    const std::string notRead = "The processes have not been read yet. Ask again in a few seconds.";
    const std::string notMeasured = "The processes' CPU and disk use has not been measured yet. "
                                    "Ask again in a few seconds.";
    const QString question = R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":)"
                             R"("get_top_processes"}})";
    const auto replied = [](const McpTestServer& f) -> QJsonObject {
        EXPECT_EQ(f.replies.size(), 1u);
        if (f.replies.empty())
            return {};
        return QJsonDocument::fromJson(f.replies.front()).object().value("result").toObject();
    };
    {
        McpTestServer f;
        EXPECT_EQ(f.failure("get_top_processes").toStdString(), notRead);
    }
    for (const bool comesIn : {true, false}) {
        SCOPED_TRACE(comesIn ? "the readings come in" : "the wait runs out");
        McpTestServer f;
        const HeldRecord held(f.hubFixture.machine + "/proc/77/stat");
        ASSERT_TRUE(held.made());
        f.hub.processes.readingPatience = comesIn
                                              ? std::chrono::milliseconds(std::chrono::minutes(10))
                                              : std::chrono::milliseconds(100);
        f.hub.processes.holdShown(); // asks for the first reading, which waits on the record
        EXPECT_TRUE(f.exchange(question).empty());
        if (comesIn) {
            ASSERT_TRUE(test::waitUntil([&] { return held.letGo(); }));
            // The second reading begins a second after the first on the hub's clock, so that it
            // measures their rates. (The first, waiting on the record, has begun.)
            f.hubFixture.advance(ProcessMonitor::ratesInterval);
            ASSERT_TRUE(test::waitUntil([&] { return f.hub.processes.samplesTaken == 1; }));
            EXPECT_TRUE(f.replies.empty()) << "answered from a single reading";
            // The second reading waits on the record in its turn.
            ASSERT_TRUE(test::waitUntil([&] {
                held.letGo();
                return !f.replies.empty();
            }));
        }
        ASSERT_TRUE(test::waitUntil([&] { return !f.replies.empty(); }));
        const QJsonObject result = replied(f);
        if (comesIn) {
            ASSERT_FALSE(result.value("isError").toBool());
            const QJsonObject answer =
                QJsonDocument::fromJson(McpTestServer::resultText(result).toUtf8()).object();
            const std::vector<int> got = pids(answer);
            EXPECT_EQ(std::set<int>(got.begin(), got.end()), (std::set<int>{1, 42}));
            for (const QJsonValue process : answer.value("processes").toArray())
                EXPECT_TRUE(process.toObject().value("cpu_percent").isDouble());
        } else {
            EXPECT_TRUE(result.value("isError").toBool());
            EXPECT_EQ(McpTestServer::resultText(result).toStdString(), notRead);
            // Let go, the reading ends before the monitor does.
            ASSERT_TRUE(test::waitUntil([&] { return held.letGo(); }));
            EXPECT_TRUE(f.hub.processes.finishSample(std::chrono::seconds(60)));
        }
    }
    {
        SCOPED_TRACE("the wait for the second reading has run out");
        McpTestServer f;
        f.hub.processes.readingPatience = std::chrono::milliseconds(0);
        f.hub.processes.holdShown();
        ASSERT_TRUE(f.hub.processes.finishSample(std::chrono::seconds(60)));
        f.exchange(question);
        const QJsonObject result = replied(f);
        EXPECT_TRUE(result.value("isError").toBool());
        EXPECT_EQ(McpTestServer::resultText(result).toStdString(), notMeasured);
    }
}

// A list ranked by memory needs no rate: with the first reading in, it is answered at once, its
// rates null, rather than wait for the reading that measures them.
TEST(McpTopProcessesAnswer, AListByMemoryDoesNotWaitForTheRates) {
    McpTestServer f;
    f.hub.processes.readingPatience = std::chrono::minutes(10);
    f.hub.processes.holdShown();
    ASSERT_TRUE(f.hub.processes.finishSample(std::chrono::seconds(60)));
    ASSERT_FALSE(f.hub.processes.hasRates);
    const QJsonObject answer = f.answer("get_top_processes", QJsonObject{{"sort_by", "memory"}});
    const std::vector<int> got = pids(answer);
    EXPECT_EQ(std::set<int>(got.begin(), got.end()), (std::set<int>{1, 42}));
    for (const QJsonValue process : answer.value("processes").toArray())
        EXPECT_TRUE(process.toObject().value("cpu_percent").isNull());
}

} // namespace
