#include "platform/linux/ProcessSampler.h"

#include "support/FixtureTree.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using morvanex::platform::Clock;
using morvanex::platform::ProcessReading;
using morvanex::platform::ProcessSampler;
using morvanex::platform::ProcessSweep;
using morvanex::platform::Roots;
using morvanex::test::writeFile;

namespace {

// A stat line of process `pid` named `name`, started at `start`.
QByteArray statLine(int pid, const QByteArray& name, int start) {
    return QByteArray::number(pid) + " (" + name + ") S 1 7 7 0 -1 4194560 120 0 0 0 10 20 0 0 " +
           "20 0 1 0 " + QByteArray::number(start) + " 2345 9 1 2 3\n";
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

} // namespace
