#include "monitors/ProcessMonitor.h"

#include "support/BusyProcess.h"
#include "support/FixtureTree.h"
#include "support/HeldMemoryProcess.h"
#include "support/MachineReads.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using morvanex::ProcessMonitor;
using morvanex::ProcessSample;
using morvanex::platform::Clock;
using morvanex::platform::ProcessTable;
using morvanex::platform::Roots;
using morvanex::test::waitUntil;

namespace {

const std::string fixtures = MORVANEX_FIXTURES "/processes";

double pages(double count) {
    return count * double(ProcessTable::pageSize());
}

// Percent of one core for processor ticks spent over seconds.
double busy(double ticks, double seconds) {
    return ticks / double(ProcessTable::ticksPerSecond()) / seconds * 100.0;
}

const ProcessSample* find(const ProcessMonitor& monitor, std::int32_t pid) {
    const auto it = std::ranges::find(monitor.processes, pid, &ProcessSample::pid);
    return it == monitor.processes.end() ? nullptr : &*it;
}

std::vector<std::int32_t> sortedPids(const std::vector<ProcessSample>& samples) {
    std::vector<std::int32_t> pids;
    for (const ProcessSample& sample : samples)
        pids.push_back(sample.pid);
    std::ranges::sort(pids);
    return pids;
}

// A tick's sample and the reading it asked for, taken at once: what the next tick would take.
void sampleNow(ProcessMonitor& monitor) {
    monitor.sample();
    monitor.finishSample(std::chrono::seconds(60));
}

// A monitor over <scratch>/proc, a link that each step points at another fixture tree, and a
// clock the test sets by hand (read on the monitor's reading thread).
class ProcessTimeline : public testing::Test {
protected:
    void showStep(const std::string& step) {
        std::filesystem::remove(link);
        std::filesystem::create_directory_symlink(fixtures + "/timeline/" + step + "/proc", link);
    }
    void sampleAt(const std::string& step, double seconds) {
        showStep(step);
        now = seconds;
        sampleNow(monitor);
    }

    std::filesystem::path link = morvanex::test::scratchDir().toStdString() + "/proc";
    std::atomic<double> now = 0;
    ProcessMonitor monitor{Roots::under(morvanex::test::scratchDir()),
                           Clock{.monotonic = [this] { return now.load(); }}};
};

TEST_F(ProcessTimeline, FirstSampleHasFootprintsAndNoRates) {
    sampleAt("step1", 100);
    std::vector<std::int32_t> listed;
    for (const ProcessSample& process : monitor.processes) {
        listed.push_back(process.pid);
        EXPECT_EQ(process.cpu, 0);
        EXPECT_EQ(process.diskRead, 0);
        EXPECT_EQ(process.diskWrite, 0);
    }
    std::ranges::sort(listed);
    // 400 was listed but could not be read: no record, no counters, no name.
    EXPECT_EQ(listed, (std::vector<std::int32_t>{1, 200, 300, 301, 500}));
    EXPECT_EQ(find(monitor, 1)->memory, pages(1000));
    EXPECT_EQ(find(monitor, 300)->name, "old job");
    EXPECT_EQ(monitor.lastSample, 100);
}

TEST_F(ProcessTimeline, RatesFromCounterDifferences) {
    struct Expect {
        const char* what;
        const char* step;
        std::int32_t pid;
        const char* name;
        double cpu, read, write;
    };
    // Samples two seconds apart.
    const Expect expectations[] = {
        {"steady process", "step2", 1, "systemd", busy(60, 2), 2048, 4096},
        {"steady process, idle", "step3", 1, "systemd", 0, 0, 0},
        {"io readable for the first time: no jump to its whole history", "step2", 200, "worker",
         busy(200, 2), 0, 0},
        {"io readable twice in a row", "step3", 200, "worker", busy(200, 2), 2000, 0},
        {"id reused by a process with lower counters", "step2", 300, "new job", 0, 0, 0},
        {"the new process behind the reused id", "step3", 300, "new job", busy(100, 2), 2000, 0},
        {"counters that went down", "step2", 301, "shrinker", 0, 0, 1000},
        {"unreadable before, readable now", "step2", 400, "ghost", 0, 0, 0},
        {"new since the last sample", "step2", 600, "newcomer", 0, 0, 0},
        {"second sample of the newcomer", "step3", 600, "newcomer", busy(100, 2), 0, 2000},
    };
    sampleAt("step1", 100);
    for (const auto& [step, time] : {std::pair{"step2", 102.0}, std::pair{"step3", 104.0}}) {
        sampleAt(step, time);
        for (const Expect& e : expectations) {
            if (std::string_view(e.step) != step)
                continue;
            SCOPED_TRACE(e.what);
            const ProcessSample* process = find(monitor, e.pid);
            ASSERT_NE(process, nullptr);
            EXPECT_EQ(process->name, e.name);
            EXPECT_NEAR(process->cpu, e.cpu, 1e-9);
            EXPECT_NEAR(process->diskRead, e.read, 1e-9);
            EXPECT_NEAR(process->diskWrite, e.write, 1e-9);
        }
    }
}

TEST_F(ProcessTimeline, ProcessesThatLeaveAreForgotten) {
    sampleAt("step1", 100);
    sampleAt("step2", 102);
    EXPECT_EQ(sortedPids(monitor.processes),
              (std::vector<std::int32_t>{1, 200, 300, 301, 400, 600}));
}

// A tick takes the reading asked for at the tick before and asks for the next, so it never
// waits for the machine; only the first tick waits, for a reading to start from.
TEST_F(ProcessTimeline, ATickTakesTheReadingAskedForByTheTickBefore) {
    showStep("step1");
    now = 100;
    monitor.sample();
    ASSERT_NE(find(monitor, 500), nullptr);
    EXPECT_EQ(find(monitor, 500)->name, "leaver");
    showStep("step2");
    now = 102;
    monitor.sample();
    EXPECT_EQ(monitor.lastSample, 100) << "nothing was asked for before this tick";
    EXPECT_TRUE(monitor.finishSample(std::chrono::seconds(60)));
    EXPECT_EQ(monitor.lastSample, 102);
    EXPECT_EQ(find(monitor, 500), nullptr);
    EXPECT_FALSE(monitor.finishSample(std::chrono::seconds(60))) << "a reading is taken once";
}

// The first reading measures no rate. One who needs the rates (an agent's answer) is called
// back once the reading that measures them is in, which the monitor asks for itself rather than
// wait for a tick that may not come.
TEST_F(ProcessTimeline, WhoAsksForTheRatesIsCalledBackWithThem) {
    sampleAt("step1", 100);
    EXPECT_FALSE(monitor.hasRates);
    showStep("step2");
    now = 102;
    int called = 0;
    EXPECT_FALSE(monitor.askForReading(ProcessMonitor::Wanted::rates, [&] { ++called; }));
    ASSERT_TRUE(waitUntil([&] { return called == 1; }));
    EXPECT_TRUE(monitor.askForReading(ProcessMonitor::Wanted::rates, [&] { ++called; }));
    EXPECT_TRUE(monitor.hasRates);
    EXPECT_EQ(monitor.lastSample, 102);
    EXPECT_NEAR(find(monitor, 1)->cpu, busy(60, 2), 1e-9);
}

// Readings can come a few milliseconds apart (a tick's right after an agent's): each is measured
// against the newest reading begun shortestRateSpan before it at least, and one that has no such
// reading (soon after the first) has no rates. Pid 1 ran 60 ticks between step1 and step2, pid
// 200 ran 200 ticks between each step and the next.
TEST_F(ProcessTimeline, AReadingSoonAfterAnotherIsMeasuredAgainstAnOlderOne) {
    struct Reading {
        const char* what;
        const char* step;
        double at;
        bool hasRates;
        double systemd, worker; // processor shares of pids 1 and 200
    };
    const Reading readings[] = {
        {"the first", "step1", 100, false, 0, 0},
        {"too soon after the first", "step2", 100.5, false, 0, 0},
        {"against the first, the one before is too young", "step3", 101.2, true, busy(60, 1.2),
         busy(400, 1.2)},
        {"against the first still, moments after the one before", "step3", 101.25, true,
         busy(60, 1.25), busy(400, 1.25)},
        {"against the second, once it is old enough", "step3", 101.5, true, 0, busy(200, 1)},
    };
    for (const Reading& reading : readings) {
        SCOPED_TRACE(reading.what);
        sampleAt(reading.step, reading.at);
        EXPECT_EQ(monitor.hasRates, reading.hasRates);
        ASSERT_NE(find(monitor, 1), nullptr);
        ASSERT_NE(find(monitor, 200), nullptr);
        EXPECT_NEAR(find(monitor, 1)->cpu, reading.systemd, 1e-9);
        EXPECT_NEAR(find(monitor, 200)->cpu, reading.worker, 1e-9);
    }
}

// While no tick needs the processes, a tick asks for a reading only once the last one asked for
// is restInterval old; the first one to show them gets a reading at once, and while anyone
// shows them every tick asks again.
TEST_F(ProcessTimeline, ARestingMonitorReadsNowAndThenAndAtOnceForItsFirstViewer) {
    const auto asked = [this](double at) {
        now = at;
        monitor.sample(false);
        // Returns at once when nothing was asked for.
        return monitor.finishSample(std::chrono::seconds(60));
    };
    showStep("step1");
    now = 100;
    monitor.sample(false); // the first tick reads, whatever it needs
    EXPECT_EQ(monitor.lastSample, 100);
    for (const double at : {102.0, 104.0, 106.0, 108.0})
        EXPECT_FALSE(asked(at)) << at;
    EXPECT_TRUE(asked(110)) << "the last reading asked for is ten seconds old";
    EXPECT_FALSE(asked(112));

    showStep("step2");
    now = 113;
    int announced = 0;
    monitor.onShownReading = [&] { ++announced; };
    std::optional<ProcessMonitor::ShownHold> viewer = monitor.holdShown();
    ASSERT_TRUE(waitUntil([&] { return announced == 1; }));
    EXPECT_EQ(monitor.lastSample, 113) << "taken as soon as it is in, not at the next tick";
    EXPECT_NE(find(monitor, 600), nullptr);
    const ProcessMonitor::ShownHold second = monitor.holdShown();
    EXPECT_TRUE(asked(114)) << "shown: every tick reads";
    EXPECT_TRUE(asked(116));
    viewer.reset();
    EXPECT_TRUE(asked(118)) << "still shown by the second viewer";
    EXPECT_EQ(announced, 1) << "only the first viewer of a resting monitor asks at once";
}

TEST_F(ProcessTimeline, UnreadableListKeepsTheLastSample) {
    sampleAt("step1", 100);
    const auto processes = monitor.processes;
    sampleAt("missing", 103);
    EXPECT_EQ(monitor.processes, processes);
    EXPECT_EQ(monitor.lastSample, 100);
    // The next sample measures over the whole time since the last successful one.
    sampleAt("step2", 106);
    EXPECT_NEAR(find(monitor, 1)->cpu, busy(60, 6), 1e-9);
    EXPECT_NEAR(find(monitor, 1)->diskRead, 4096.0 / 6, 1e-9);
}

TEST_F(ProcessTimeline, NoTimePassedGivesNoRates) {
    sampleAt("step1", 100);
    sampleAt("step2", 100);
    for (const ProcessSample& process : monitor.processes)
        EXPECT_EQ(process.cpu + process.diskRead + process.diskWrite, 0) << process.pid;
}

// Each process's figure is its counters' increase over the time between its own two reads (a
// long sweep reads its last process well after its first), and never more than its threads can
// run, unless by more than the readings can be off by.
TEST(ProcessMonitorMeasure, OverEachProcesssOwnIntervalWithinWhatItsThreadsCanRun) {
    const double error = double(ProcessTable::processorTimeError());
    struct Case {
        const char* what;
        double firstRead, secondRead;
        double nanos; // processor time between the reads
        std::uint64_t threadsBefore, threadsNow;
        double cpu;
    };
    const Case cases[] = {
        {"read late in the second sweep", 10.0, 11.5, 0.75e9, 1, 1, 50},
        {"read late in the first sweep", 10.4, 11.0, 0.3e9, 1, 1, 50},
        {"one thread, over its bound by less than the error", 10, 11, 1e9 + error / 2, 1, 1, 100},
        {"one thread, over by more: threads came and went", 10, 11, 1e9 + 2 * error, 1, 1,
         100 + 2 * error / 1e7},
        {"four threads", 10, 11, 3.9e9, 4, 4, 390},
        {"four threads over their bound by less than the error", 10, 11, 4e9 + error / 2, 4, 4,
         400},
        {"threads rose: the larger bound", 10, 12, 3e9, 1, 2, 150},
        {"threads not known: as measured", 10, 11, 1e9 + error / 2, 0, 1, 100 + error / 2e7},
    };
    morvanex::platform::ProcessSweep first{10, {}};
    morvanex::platform::ProcessSweep second{11, {}};
    std::int32_t pid = 100;
    for (const Case& c : cases) {
        morvanex::platform::ProcessReading reading;
        reading.pid = ++pid;
        reading.usage.startTime = 5;
        reading.usage.cpuNanos = 7'000'000'000;
        reading.usage.threads = c.threadsBefore;
        reading.readAt = c.firstRead;
        first.processes.push_back(reading);
        reading.usage.cpuNanos += std::uint64_t(c.nanos);
        reading.usage.threads = c.threadsNow;
        reading.readAt = c.secondRead;
        second.processes.push_back(reading);
    }
    ProcessMonitor::CounterTable previous;
    for (const ProcessSample& sample : ProcessMonitor::measure(first, previous))
        EXPECT_EQ(sample.cpu, 0) << "no interval yet";
    const std::vector<ProcessSample> measured = ProcessMonitor::measure(second, previous);
    ASSERT_EQ(measured.size(), std::size(cases));
    for (std::size_t i = 0; i < measured.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(measured[i].cpu, cases[i].cpu, 1e-6);
        EXPECT_EQ(measured[i].startTime, 5u); // who the process is, for the actions on its row
    }
    EXPECT_EQ(previous.size(), std::size(cases));
}

TEST(ProcessMonitorNames, FromCommandNameArgumentsOrExecutable) {
    ProcessMonitor monitor(Roots::under(QString::fromStdString(fixtures + "/identity")));
    monitor.sample();
    const std::pair<std::int32_t, QString> expected[] = {
        {1, "systemd"},
        {2, "(sd-pam)"},
        {3, "x) R 9 9 9 (y"},
        {4, "gnome-shell-calendar-server"}, // cut name continued by argv[0]
        {5, "very-long-daemo"},             // neither argv[0] nor the executable continues it
        {6, "tracker-miner-fs-3"},          // continued by the executable
        {7, "kworker/u16:2-e"},
        {8, "pid 8"},
        {9, QString::fromUtf8("bad\xef\xbf\xbdname")},
        {10, "short-name-abc"}, // not at the limit, so not cut
        {11, "tool"},
        {12, "B"},
    };
    for (const auto& [pid, name] : expected) {
        SCOPED_TRACE(pid);
        const ProcessSample* process = find(monitor, pid);
        ASSERT_NE(process, nullptr);
        EXPECT_EQ(process->name, name);
    }
    EXPECT_EQ(find(monitor, 13), nullptr); // malformed stat line
}

ProcessSample record(std::int32_t pid, double cpu, double memory) {
    ProcessSample sample;
    sample.pid = pid;
    sample.cpu = cpu;
    sample.memory = memory;
    return sample;
}

std::vector<std::int32_t> pidsOf(const std::vector<ProcessSample>& samples) {
    std::vector<std::int32_t> pids;
    for (const ProcessSample& sample : samples)
        pids.push_back(sample.pid);
    return pids;
}

TEST(ProcessMonitorTop, SortsDescendingStablyAndCuts) {
    ProcessMonitor monitor(Roots::under(QString::fromStdString(fixtures + "/missing")));
    monitor.processes = {record(10, 5, 300), record(11, 50, 100), record(12, 5, 900),
                         record(13, 70, 100), record(14, 5, 200)};
    struct Case {
        double ProcessSample::*key;
        std::size_t count;
        std::vector<std::int32_t> pids;
    };
    const Case cases[] = {
        {&ProcessSample::cpu, 100, {13, 11, 10, 12, 14}}, // ties keep the listing order
        {&ProcessSample::cpu, 3, {13, 11, 10}},
        {&ProcessSample::cpu, 0, {}},
        {&ProcessSample::memory, 2, {12, 10}},
        {&ProcessSample::memory, 5, {12, 10, 14, 11, 13}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pidsOf(monitor.top(c.key, c.count)), c.pids);
}

TEST(ProcessMonitorTop, ManyTiesKeepTheirOrder) {
    ProcessMonitor monitor(Roots::under(QString::fromStdString(fixtures + "/missing")));
    std::vector<std::int32_t> expected[3];
    for (std::int32_t pid = 100; pid < 160; ++pid) {
        const int level = (pid * 7) % 3;
        monitor.processes.push_back(record(pid, level, 0));
        expected[2 - level].push_back(pid);
    }
    std::vector<std::int32_t> order;
    for (const auto& level : expected)
        order.insert(order.end(), level.begin(), level.end());
    EXPECT_EQ(pidsOf(monitor.top(&ProcessSample::cpu, 60)), order);
}

TEST(ProcessMonitorLive, NamesThisProcessInFull) {
    ProcessMonitor monitor;
    monitor.sample(); // the first sample waits for its reading
    const ProcessSample* self = find(monitor, std::int32_t(::getpid()));
    ASSERT_NE(self, nullptr);
    // "morvanex_core_tests" is longer than the kernel keeps; argv[0] completes it.
    EXPECT_EQ(self->name, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_GT(self->memory, 0);
}

// The default construction on this machine lists every process of /proc: the count lies
// between the test's own counts around the sample (processes come and go meanwhile, so a sample
// outside is taken again), and this process's resident size is the one /proc/self/statm gives
// (within what the sample itself allocates).
TEST(ProcessMonitorLive, DefaultConstructionSeesEveryProcess) {
    const auto resident = [] {
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return -1.0;
        return statm.readAll().split(' ').value(1).toDouble() * double(::sysconf(_SC_PAGESIZE));
    };
    ProcessMonitor monitor;
    bool within = false;
    for (int attempt = 0; attempt < 10 && !within; ++attempt) {
        const int before = morvanex::test::processCount();
        const double residentBefore = resident();
        sampleNow(monitor);
        const int after = morvanex::test::processCount();
        const double residentAfter = resident();
        const auto count = int(monitor.processes.size());
        const ProcessSample* self = find(monitor, std::int32_t(::getpid()));
        ASSERT_NE(self, nullptr);
        within = count >= std::min(before, after) && count <= std::max(before, after) &&
                 self->memory >= 0.95 * std::min(residentBefore, residentAfter) &&
                 self->memory <= 1.05 * std::max(residentBefore, residentAfter);
        if (attempt == 9) {
            EXPECT_GE(count, std::min(before, after));
            EXPECT_LE(count, std::max(before, after));
            EXPECT_GE(self->memory, 0.95 * std::min(residentBefore, residentAfter));
            EXPECT_LE(self->memory, 1.05 * std::max(residentBefore, residentAfter));
        }
    }
    EXPECT_TRUE(within);
}

TEST(ProcessMonitorLive, BusyChildIsRankedByItsProcessorShare) {
    QProcess burner;
    burner.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), "while :; do :; done"});
    ASSERT_TRUE(burner.waitForStarted(30000));
    const auto pid = std::int32_t(burner.processId());

    // Compilers and other tests may out-run it on a loaded machine, so the check is on the
    // child's own reading and on its place among the rest, not on its being first.
    ProcessMonitor monitor;
    std::optional<ProcessSample> child;
    std::vector<ProcessSample> ranking;
    for (int attempt = 0; attempt < 20 && !(child && child->cpu > 10); ++attempt) {
        sampleNow(monitor);
        std::this_thread::sleep_for(std::chrono::seconds(1));
        sampleNow(monitor);
        ranking = monitor.top(&ProcessSample::cpu, monitor.processes.size());
        const auto found = std::find_if(ranking.begin(), ranking.end(),
                                        [pid](const ProcessSample& p) { return p.pid == pid; });
        child = found == ranking.end() ? std::nullopt : std::optional(*found);
    }
    burner.kill();
    burner.waitForFinished(30000);

    ASSERT_TRUE(child);
    EXPECT_EQ(child->name, "sh");
    EXPECT_GT(child->cpu, 10); // a loaded machine may not give it a whole core
    EXPECT_LT(child->cpu, 150);
    EXPECT_TRUE(std::is_sorted(
        ranking.begin(), ranking.end(),
        [](const ProcessSample& a, const ProcessSample& b) { return a.cpu > b.cpu; }));
}

// On this machine: a process whose memory map is held for good (a read hung on a FUSE file
// system, a change of its mappings queued behind it), whose command line is read for its name,
// freezes no figure: every tick takes a new reading, in which a busy process beside it has run
// more.
TEST(ProcessMonitorLive, AProcessWhoseMemoryIsHeldFreezesNoFigures) {
    morvanex::test::HeldMemoryProcess held;
    if (!held.reason().isEmpty())
        GTEST_SKIP() << "no process with a held memory map: " << held.reason().toStdString();
    ASSERT_TRUE(held.holds()) << "a read of the held process's command line does not wait";
    const morvanex::test::BusyProcess burner;
    ASSERT_TRUE(burner.started());
    const std::int32_t busy = burner.pid();
    const auto ranTicks = [&burner] { return burner.ranTicks(); };

    ProcessMonitor monitor;
    const Clock clock = Clock::system();
    monitor.sample(); // the first tick waits a while for its reading
    for (int tick = 0; tick < 4; ++tick) {
        SCOPED_TRACE(tick);
        // Until it has run a clock tick more, its figures could not move; a reading begun sooner
        // than shortestRateSpan after the last is not measured against it.
        const auto before = ranTicks();
        ASSERT_TRUE(waitUntil([&] {
            return ranTicks() > before && clock.monotonic() - monitor.lastSample.value_or(0) >=
                                              ProcessMonitor::shortestRateSpan;
        }));
        // A tick, and the reading it asked for, as the next tick takes it.
        monitor.sample();
        const bool taken = monitor.finishSample(std::chrono::seconds(60));
        if (!taken)
            held.letGo();
        ASSERT_TRUE(taken) << "the reading waited on the held process";
        ASSERT_NE(find(monitor, held.pid()), nullptr);
        const ProcessSample* child = find(monitor, busy);
        ASSERT_NE(child, nullptr);
        EXPECT_GT(child->cpu, 0);
    }
}

} // namespace

namespace {

// This process's threads named `name`, by their ids.
std::vector<QString> threadsNamed(const QByteArray& name) {
    std::vector<QString> threads;
    for (const QString& task :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name)
            threads.push_back(task);
    }
    return threads;
}

// Whether a thread of this process named `name` waits in an open() (openat) call.
bool waitsInOpen(const QByteArray& name) {
    for (const QString& task : threadsNamed(name)) {
        QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(task));
        if (call.open(QIODevice::ReadOnly) &&
            call.readAll().split(' ').value(0).toLong() == SYS_openat)
            return true;
    }
    return false;
}

} // namespace

// Reading the command line of a process whose memory map is locked waits until the lock is
// let go, which may be never. Here the command line is a FIFO without a writer, whose opening
// waits likewise. The monitor's end returns while that read still waits, and the read's
// thread, let go later, ends on its own without touching what the monitor owned.
TEST(ProcessMonitorEnding, ReturnsWhileACommandLineReadWaitsAndTheReaderEndsOnItsOwnLater) {
    const QString root = morvanex::test::copyFixture(QStringLiteral("processes/identity"));
    auto monitor = std::make_unique<ProcessMonitor>(Roots::under(root));
    monitor->sample();
    ASSERT_FALSE(monitor->processes.empty());

    // A new process whose kernel name is cut at its limit: its full name is looked up in its
    // command line.
    QFile stat(root + QStringLiteral("/proc/4/stat"));
    ASSERT_TRUE(stat.open(QIODevice::ReadOnly));
    morvanex::test::writeFile(root, QStringLiteral("proc/40/stat"), "40" + stat.readAll().mid(1));
    morvanex::test::writeFile(root, QStringLiteral("proc/40/comm"), "gnome-shell-cal\n");
    const QByteArray fifo = QFile::encodeName(root + QStringLiteral("/proc/40/cmdline"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    // Should ending wait for the read after all, the read is let go after a while, so the
    // test fails rather than hangs.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    const auto letGo = [&] {
        const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0)
            ::close(writer);
    };
    std::thread guard([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(60), [&] { return done; }))
            letGo();
    });

    monitor->sample(); // asks for the reading, whose read of the command line waits
    ASSERT_TRUE(waitUntil([] { return waitsInOpen("memory read"); }));
    monitor.reset();
    EXPECT_TRUE(waitsInOpen("memory read")) << "the monitor's end waited for the read";

    {
        const std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    guard.join();
    letGo();
    EXPECT_TRUE(waitUntil([] { return threadsNamed("memory read").empty(); }));
}
