#include "platform/linux/ProcessSampler.h"

#include "support/BusyProcess.h"
#include "support/FixtureTree.h"
#include "support/HeldMemoryProcess.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

using morvanex::platform::Clock;
using morvanex::platform::ProcessMemoryReads;
using morvanex::platform::ProcessReading;
using morvanex::platform::ProcessSampler;
using morvanex::platform::ProcessSweep;
using morvanex::platform::Roots;
using morvanex::test::HeldMemoryProcess;
using morvanex::test::waitUntil;
using morvanex::test::writeFile;
using namespace std::chrono_literals;

namespace {

// A stat line of process `pid` named `name`, started at `start`, that ran `userTicks`.
QByteArray statLine(int pid, const QByteArray& name, int start, int userTicks = 10) {
    return QByteArray::number(pid) + " (" + name + ") S 1 7 7 0 -1 4194560 120 0 0 0 " +
           QByteArray::number(userTicks) + " 20 0 0 20 0 1 0 " + QByteArray::number(start) +
           " 2345 9 1 2 3\n";
}

// Command lines the test holds back: every read waits until the gate opens, then answers from
// `arguments`. Counts its reads by process; opens on destruction, so no read is left waiting.
// Should a sweep wait for a read after all, the read goes on after a minute, so that the test
// fails rather than hangs.
class GatedCommandLines {
public:
    explicit GatedCommandLines(std::map<std::int32_t, QByteArray> arguments) {
        state->arguments = std::move(arguments);
    }
    ~GatedCommandLines() { open(); }
    // What reads of process pid answer from now on.
    void answer(std::int32_t pid, const QByteArray& argument) {
        const std::lock_guard lock(state->mutex);
        state->arguments[pid] = argument;
    }
    GatedCommandLines(const GatedCommandLines&) = delete;
    GatedCommandLines& operator=(const GatedCommandLines&) = delete;

    // Holds only the state it shares: a read may end after the test.
    ProcessMemoryReads::Reader reader() const {
        return [state = state](std::int32_t pid) {
            std::unique_lock lock(state->mutex);
            ++state->reads[pid];
            state->opened.wait_for(lock, 60s, [&] { return state->open; });
            return state->arguments[pid];
        };
    }
    void open() {
        {
            const std::lock_guard lock(state->mutex);
            state->open = true;
        }
        state->opened.notify_all();
    }
    std::map<std::int32_t, int> reads() const {
        const std::lock_guard lock(state->mutex);
        return state->reads;
    }
    int readCount() const {
        int count = 0;
        for (const auto& [pid, times] : reads())
            count += times;
        return count;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::map<std::int32_t, QByteArray> arguments;
        std::map<std::int32_t, int> reads;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

const ProcessReading* findIn(const std::optional<ProcessSweep>& sweep, std::int32_t pid) {
    if (!sweep)
        return nullptr;
    const auto found = std::ranges::find(sweep->processes, pid, &ProcessReading::pid);
    return found == sweep->processes.end() ? nullptr : &*found;
}

std::map<std::int32_t, QString> namesOf(const ProcessSweep& sweep) {
    std::map<std::int32_t, QString> names;
    for (const ProcessReading& reading : sweep.processes)
        names[reading.pid] = reading.name;
    return names;
}

// A name is looked up when a process is first read, and again when the command name in its stat
// record changes (exec keeps the id and the start time) or another process takes its id; not
// while the stat record's name stays (the comm file alone changing does not count).
TEST(ProcessSampler, LooksANameUpAgainWhenTheKernelsNameChanges) {
    const QString root = morvanex::test::scratchDir() + "/names";
    const QString proc = root + "/proc";
    const auto show = [&](const QByteArray& statName, const QByteArray& comm, int start) {
        writeFile(proc + "/5", "stat", statLine(5, statName, start));
        writeFile(proc + "/5", "comm", comm + "\n");
    };
    struct Step {
        const char* what;
        QByteArray statName, comm;
        int start;
        QString name;
    };
    const Step steps[] = {
        {"first read", "bash", "bash", 70, "bash"},
        {"the same program", "bash", "bash", 70, "bash"},
        {"exec'd another program", "python3", "python3", 70, "python3"},
        {"only the comm file differs: the kept name", "python3", "other", 70, "python3"},
        {"exec'd again", "perl", "perl", 70, "perl"},
        {"the id taken by a process of the same name", "perl", "perl2", 71, "perl2"},
    };
    ProcessSampler sampler(Roots::under(root));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        show(step.statName, step.comm, step.start);
        const auto sweep = sampler.sweep();
        ASSERT_TRUE(sweep);
        EXPECT_EQ(namesOf(*sweep), (std::map<std::int32_t, QString>{{5, step.name}}));
    }
}

// A stat line as a kernel of today writes it, to field 52, with the command line's place.
QByteArray fullStatLine(int pid, const QByteArray& name, int start, std::uint64_t argumentsStart,
                        std::uint64_t argumentsEnd) {
    QByteArray line = QByteArray::number(pid) + " (" + name +
                      ") S 1 7 7 0 -1 4194560 120 0 0 0 10 20 0 0 20 0 1 0 " +
                      QByteArray::number(start) + " 2345 9";
    for (int field = 25; field <= 47; ++field)
        line += " 0";
    return line + " " + QByteArray::number(quint64(argumentsStart)) + " " +
           QByteArray::number(quint64(argumentsEnd)) + " 0 0 0\n";
}

// A program whose name is cut to the kernel's limit replaces itself with another whose name
// begins alike: the command name stays, and so do the id and the start time. The place of the
// command line in the stat record moves at every exec, and names it again; where the record
// hides that place (another user's process), the name is looked up again after a while.
TEST(ProcessSampler, LooksACutNameUpAgainWhenTheCommandLineMoved) {
    const QString root = morvanex::test::scratchDir() + "/cut";
    const QString proc = root + "/proc";
    const QByteArray cut = "morvanex-longna";
    writeFile(proc + "/5", "comm", cut + "\n");
    GatedCommandLines commandLines({});
    commandLines.open();
    ProcessSampler sampler(Roots::under(root), Clock::system(),
                           {.reader = commandLines.reader(), .deadline = 60s});
    struct Step {
        const char* what;
        std::uint64_t start, end; // the command line's place
        QByteArray program;       // its first word
        QString name;
        int reads; // of the command line, so far
    };
    const Step steps[] = {
        {"first read", 1000, 1030, "/opt/morvanex-longname-first", "morvanex-longname-first", 1},
        {"the same program", 1000, 1030, "/opt/morvanex-longname-first", "morvanex-longname-first",
         1},
        {"exec'd a program whose name begins alike", 2000, 2031, "/opt/morvanex-longname-second",
         "morvanex-longname-second", 2},
        {"its command line rewritten in place (a title): kept", 2000, 2031,
         "/opt/morvanex-longname-title", "morvanex-longname-second", 2},
        {"exec'd a program the reader may not look into", 0, 0, "/opt/morvanex-longname-third",
         "morvanex-longname-third", 3},
        {"hidden, exec'd again: kept for a while", 0, 0, "/opt/morvanex-longname-fourth",
         "morvanex-longname-third", 3},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        writeFile(proc + "/5", "stat", fullStatLine(5, cut, 70, step.start, step.end));
        commandLines.answer(5, step.program);
        const auto sweep = sampler.sweep();
        ASSERT_TRUE(findIn(sweep, 5));
        EXPECT_EQ(findIn(sweep, 5)->name.toStdString(), step.name.toStdString());
        EXPECT_EQ(commandLines.readCount(), step.reads);
    }
    // Hidden, the name is looked up again once every so many sweeps, not at each.
    std::uint64_t sinceLookUp = 1;
    std::optional<ProcessSweep> sweep;
    while (sinceLookUp < 2 * ProcessSampler::hiddenExecRecheck) {
        sweep = sampler.sweep();
        ++sinceLookUp;
        ASSERT_TRUE(findIn(sweep, 5));
        if (findIn(sweep, 5)->name != "morvanex-longname-third")
            break;
    }
    EXPECT_EQ(findIn(sweep, 5)->name.toStdString(), "morvanex-longname-fourth");
    EXPECT_EQ(sinceLookUp, ProcessSampler::hiddenExecRecheck);
    EXPECT_EQ(commandLines.readCount(), 4);
}

// Each reading carries the time its records were read, after the sweep's start; the names kept
// are those of the processes the last sweep read.
TEST(ProcessSampler, EachReadingHasItsOwnTimeAndEndedProcessesLoseTheirNames) {
    const QString root = morvanex::test::scratchDir() + "/times";
    const QString proc = root + "/proc";
    for (const int pid : {3, 4, 5})
        writeFile(proc + "/" + QString::number(pid), "stat", statLine(pid, "p", 9));
    double now = 50;
    ProcessSampler sampler(Roots::under(root), Clock{.monotonic = [&] { return now += 0.25; }});
    const auto sweep = sampler.sweep();
    ASSERT_TRUE(sweep);
    EXPECT_EQ(sweep->startedAt, 50.25);
    std::vector<double> times;
    for (const ProcessReading& reading : sweep->processes)
        times.push_back(reading.readAt);
    EXPECT_EQ(times, (std::vector<double>{50.5, 50.75, 51.0}));
    EXPECT_EQ(sampler.keptNames(), 3u);

    // Emptied rather than removed: the sampler keeps the record open, and reads it afresh.
    writeFile(proc + "/4", "stat", "");
    const auto later = sampler.sweep();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->processes.size(), 2u);
    EXPECT_EQ(sampler.keptNames(), 2u);

    EXPECT_FALSE(ProcessSampler(Roots::under(root + "/missing")).sweep());
}

// A process whose command line does not come back by the deadline (its memory map held, behind
// a hung share) holds up no sweep: it is named without it meanwhile (its cut name: here no
// executable continues it), is not read again while that read is out, and is named by the
// read's answer from the sweep after the read came back. The process beside it is read anew by
// every sweep.
TEST(ProcessSampler, ACommandLineThatDoesNotComeBackHoldsUpNoSweep) {
    const QString root = morvanex::test::scratchDir() + "/held";
    const QString proc = root + "/proc";
    writeFile(proc + "/40", "stat", statLine(40, "gnome-shell-cal", 70));
    writeFile(proc + "/40", "comm", "gnome-shell-cal\n");
    GatedCommandLines commandLines({{40, "/usr/libexec/gnome-shell-calendar-server"}});
    ProcessSampler sampler(Roots::under(root), Clock::system(),
                           {.reader = commandLines.reader(), .deadline = 0ms});
    struct Step {
        const char* what;
        bool cameBack;
        QString name;
    };
    const Step steps[] = {
        {"the read is out: the cut name serves", false, "gnome-shell-cal"},
        {"still out: not read again", false, "gnome-shell-cal"},
        {"still out", false, "gnome-shell-cal"},
        {"came back: its answer names it", true, "gnome-shell-calendar-server"},
        {"and keeps naming it", false, "gnome-shell-calendar-server"},
    };
    std::uint64_t lastBusy = 0;
    int ticks = 100;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.cameBack) {
            commandLines.open();
            ASSERT_TRUE(waitUntil([&] { return sampler.commandLinesOut() == 0; }));
        }
        writeFile(proc + "/41", "stat", statLine(41, "busy", 71, ticks += 100));
        const auto sweep = sampler.sweep();
        ASSERT_TRUE(findIn(sweep, 40));
        EXPECT_EQ(findIn(sweep, 40)->name.toStdString(), step.name.toStdString());
        ASSERT_TRUE(findIn(sweep, 41));
        EXPECT_GT(findIn(sweep, 41)->usage.cpuNanos, lastBusy);
        lastBusy = findIn(sweep, 41)->usage.cpuNanos;
        EXPECT_TRUE(waitUntil([&] { return commandLines.reads()[40] == 1; }));
        EXPECT_EQ(sampler.commandLinesOut(), step.name.size() > 15 ? 0u : 1u);
    }
    EXPECT_EQ(commandLines.reads(), (std::map<std::int32_t, int>{{40, 1}}));
}

// However many command lines do not come back, no more than the bound of reads is out at once:
// the processes beyond it wait, named without their command lines, until reads come back, and
// are read then.
TEST(ProcessSampler, ReadsOfCommandLinesOutAtOnceAreBounded) {
    const QString root = morvanex::test::scratchDir() + "/bounded";
    const QString proc = root + "/proc";
    std::map<std::int32_t, QByteArray> arguments;
    for (const int pid : {50, 51, 52, 53}) {
        const QByteArray name = "long-program-" + QByteArray::number(pid);
        writeFile(proc + "/" + QString::number(pid), "stat", statLine(pid, name, 9));
        writeFile(proc + "/" + QString::number(pid), "comm", name + "\n");
        arguments[pid] = "/opt/" + name + "-in-full";
    }
    GatedCommandLines commandLines(arguments);
    ProcessSampler sampler(Roots::under(root), Clock::system(),
                           {.reader = commandLines.reader(), .deadline = 0ms, .mostOut = 2});
    const auto namesIn = [](const std::optional<ProcessSweep>& sweep) {
        std::map<std::int32_t, bool> full;
        for (const ProcessReading& reading : sweep->processes)
            full[reading.pid] = reading.name.endsWith("-in-full");
        return full;
    };

    for (int sweeps = 0; sweeps < 2; ++sweeps) {
        const auto sweep = sampler.sweep();
        ASSERT_TRUE(sweep);
        EXPECT_EQ(namesIn(sweep), (std::map<std::int32_t, bool>{
                                      {50, false}, {51, false}, {52, false}, {53, false}}));
        EXPECT_EQ(sampler.commandLinesOut(), 2u);
    }
    ASSERT_TRUE(waitUntil([&] { return commandLines.readCount() == 2; }));
    const std::map<std::int32_t, int> readFirst = commandLines.reads();

    commandLines.open();
    ASSERT_TRUE(waitUntil([&] { return sampler.commandLinesOut() == 0; }));
    const auto afterFirst = sampler.sweep(); // and the other two are read
    ASSERT_TRUE(afterFirst);
    for (const auto& [pid, full] : namesIn(afterFirst)) {
        if (readFirst.contains(pid)) {
            EXPECT_TRUE(full) << pid;
        }
    }
    ASSERT_TRUE(waitUntil([&] { return sampler.commandLinesOut() == 0; }));
    const auto afterAll = sampler.sweep();
    ASSERT_TRUE(afterAll);
    EXPECT_EQ(namesIn(afterAll),
              (std::map<std::int32_t, bool>{{50, true}, {51, true}, {52, true}, {53, true}}));
    EXPECT_EQ(commandLines.reads(),
              (std::map<std::int32_t, int>{{50, 1}, {51, 1}, {52, 1}, {53, 1}}));
}

// On this machine: a process whose memory map is held for good (a read hung on a FUSE file
// system, a change of its mappings queued behind it), whose command line is read for its name,
// holds up no sweep: sweep after sweep completes, and a busy process beside it has run more at
// each. Each sweep runs on a thread of its own, as the monitor's does, so that one held in the
// kernel fails the test rather than hangs it: the held process is let go at the end.
TEST(ProcessSamplerLive, AProcessWhoseMemoryIsHeldHoldsUpNoOtherProcess) {
    HeldMemoryProcess held;
    if (!held.reason().isEmpty())
        GTEST_SKIP() << "no process with a held memory map: " << held.reason().toStdString();
    ASSERT_TRUE(held.holds()) << "a read of the held process's command line does not wait";
    const morvanex::test::BusyProcess burner;
    ASSERT_TRUE(burner.started());
    const std::int32_t busy = burner.pid();
    const auto ranTicks = [&burner] { return burner.ranTicks(); };

    ProcessSampler sampler;
    std::uint64_t lastBusy = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Until it has run a clock tick more, its figures could not move.
        const auto before = ranTicks();
        ASSERT_TRUE(waitUntil([&] { return ranTicks() > before; }));
        std::optional<ProcessSweep> sweep;
        std::atomic<bool> done = false;
        QElapsedTimer took;
        took.start();
        std::thread sweeping([&] {
            sweep = sampler.sweep();
            done = true;
        });
        const bool completed = waitUntil([&] { return done.load(); });
        std::printf("note: sweep %d took %lld ms%s\n", round,
                    static_cast<long long>(took.elapsed()), completed ? "" : " and had not ended");
        if (!completed)
            held.letGo();
        sweeping.join();
        ASSERT_TRUE(completed) << "the sweep waited on the held process";
        ASSERT_TRUE(findIn(sweep, held.pid()));
        EXPECT_TRUE(findIn(sweep, held.pid())->name.startsWith("morvanex_test_h"));
        ASSERT_TRUE(findIn(sweep, busy));
        EXPECT_GT(findIn(sweep, busy)->usage.cpuNanos, lastBusy);
        lastBusy = findIn(sweep, busy)->usage.cpuNanos;
    }
    // Let go, the held read comes back, and its thread ends.
    held.letGo();
    EXPECT_TRUE(waitUntil([&] { return sampler.commandLinesOut() == 0; }));
}

// On this machine: a shell that replaces itself with another program is named after that
// program by the next sweep.
TEST(ProcessSamplerLive, AProgramThatReplacesItselfIsRenamed) {
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), "read line; exec sleep 600"});
    ASSERT_TRUE(shell.waitForStarted(30000));
    const auto pid = std::int32_t(shell.processId());
    const auto nameIn = [pid](const std::optional<ProcessSweep>& sweep) {
        const auto found = std::ranges::find(sweep->processes, pid, &ProcessReading::pid);
        return found == sweep->processes.end() ? QString() : found->name;
    };
    const auto comm = [pid] {
        QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
    };

    ProcessSampler sampler;
    EXPECT_EQ(nameIn(sampler.sweep()), "sh");
    shell.write("go\n");
    ASSERT_TRUE(shell.waitForBytesWritten(30000));
    for (int wait = 0; wait < 3000 && comm() != "sleep"; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(comm(), "sleep");
    EXPECT_EQ(nameIn(sampler.sweep()), "sleep");

    shell.kill();
    shell.waitForFinished(30000);
}

// On this machine: a program started under a name longer than the kernel keeps replaces itself
// with another whose name begins with the same 15 characters (two links to one shell, in a
// folder of the test's own). The next sweep names it after the new program.
TEST(ProcessSamplerLive, AProgramThatReplacesItselfWithOneOfTheSameCutNameIsRenamed) {
    const QString folder = morvanex::test::scratchDir() + "/programs";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString first = folder + "/morvanex-longname-first";
    const QString second = folder + "/morvanex-longname-second";
    for (const QString& link : {first, second})
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), link));
    QProcess shell;
    shell.start(first, {"-c", "read line; exec \"$0\" -c 'read line'", second});
    ASSERT_TRUE(shell.waitForStarted(30000));
    const auto pid = std::int32_t(shell.processId());
    const auto commandLine = [pid] {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ProcessSampler sampler;
    // The name as the next sweep gives it; a command line read that missed its deadline on a
    // loaded machine is taken by a sweep after it came back.
    const auto nextName = [&] {
        std::optional<ProcessSweep> sweep = sampler.sweep();
        while (findIn(sweep, pid) && findIn(sweep, pid)->name == "morvanex-longna") {
            if (!waitUntil([&] { return sampler.commandLinesOut() == 0; }))
                break;
            sweep = sampler.sweep();
        }
        return findIn(sweep, pid) ? findIn(sweep, pid)->name : QString();
    };

    ASSERT_TRUE(waitUntil([&] { return commandLine().startsWith(first.toUtf8()); }));
    EXPECT_EQ(nextName().toStdString(), "morvanex-longname-first");
    shell.write("go\n");
    ASSERT_TRUE(shell.waitForBytesWritten(30000));
    ASSERT_TRUE(waitUntil([&] { return commandLine().startsWith(second.toUtf8()); }));
    EXPECT_EQ(nextName().toStdString(), "morvanex-longname-second");

    shell.kill();
    shell.waitForFinished(30000);
}

} // namespace
