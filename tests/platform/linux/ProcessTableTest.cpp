#include "platform/linux/ProcessTable.h"

#include "support/FixtureTree.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using morvanex::platform::DiskBytes;
using morvanex::platform::KeptFilesPolicy;
using morvanex::platform::keptFilesPolicy;
using morvanex::platform::parseIo;
using morvanex::platform::parseStat;
using morvanex::platform::ProcessTable;
using morvanex::platform::Roots;

namespace {

const QString fixtures = QStringLiteral(MORVANEX_FIXTURES "/processes");

ProcessTable identityTable() {
    return ProcessTable(Roots::under(fixtures + "/identity"));
}

std::uint64_t nanosOfTicks(std::uint64_t ticks) {
    return ticks * 1'000'000'000 / ProcessTable::ticksPerSecond();
}

// Fields 3 to 24 of a stat line with the four read ones given.
std::string statTail(std::string_view user, std::string_view system, std::string_view start,
                     std::string_view rss) {
    return "S 1 7 7 0 -1 4194560 120 0 0 0 " + std::string(user) + " " + std::string(system) +
           " 0 0 20 0 1 0 " + std::string(start) + " 2345 " + std::string(rss) + " 1 2 3\n";
}

TEST(ProcessTableParse, StatLines) {
    struct Case {
        const char* what;
        std::string line;
        bool parses;
        std::string_view name;
        std::uint64_t user, system, start, rss;
    };
    const std::string tail = statTail("11", "22", "33", "44");
    const Case cases[] = {
        {"plain", "7 (bash) " + tail, true, "bash", 11, 22, 33, 44},
        {"name with spaces and parentheses", "7 (a) b (c) " + tail, true, "a) b (c", 11, 22, 33,
         44},
        {"name that mimics fields", "7 (x) R 1 2 3 4 5 6 7 8 9 10 11 12 13 14) " + tail, true,
         "x) R 1 2 3 4 5 6 7 8 9 10 11 12 13 14", 11, 22, 33, 44},
        {"empty name", "7 () " + tail, true, "", 11, 22, 33, 44},
        {"largest counters",
         "7 (big) " + statTail("18446744073709551615", "0", "18446744073709551615", "1"), true,
         "big", 18446744073709551615u, 0, 18446744073709551615u, 1},
        {"no trailing newline", "7 (n) S 1 7 7 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 8 0 9", true, "n", 5,
         6, 8, 9},
        {"no closing parenthesis", "7 (bash " + tail, false, "", 0, 0, 0, 0},
        {"no parentheses", "7 bash " + tail, false, "", 0, 0, 0, 0},
        {"cut before the resident size", "7 (cut) S 1 7 7 0 -1 0 0 0 0 0 5 6 0 0 20 0 1 0 8 0",
         false, "", 0, 0, 0, 0},
        {"negative time", "7 (neg) " + statTail("-5", "22", "33", "44"), false, "", 0, 0, 0, 0},
        {"not a number", "7 (nan) " + statTail("11", "2x", "33", "44"), false, "", 0, 0, 0, 0},
        {"counter beyond 64 bits", "7 (huge) " + statTail("18446744073709551616", "1", "1", "1"),
         false, "", 0, 0, 0, 0},
        {"empty", "", false, "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fields = parseStat(c.line);
        ASSERT_EQ(fields.has_value(), c.parses);
        if (!fields)
            continue;
        EXPECT_EQ(fields->shortName, c.name);
        EXPECT_EQ(fields->userTicks, c.user);
        EXPECT_EQ(fields->systemTicks, c.system);
        EXPECT_EQ(fields->startTicks, c.start);
        EXPECT_EQ(fields->residentPages, c.rss);
    }
}

TEST(ProcessTableParse, StatFlagsAndThreads) {
    const auto fields = parseStat("7 (kworker/0:1) " + statTail("1", "2", "3", "0"));
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->flags, 4194560u);
    EXPECT_EQ(fields->threads, 1u);
    const auto threaded = parseStat("8 (java) S 1 7 7 0 -1 0 0 0 0 0 5 6 0 0 20 0 37 0 8 0 9\n");
    ASSERT_TRUE(threaded);
    EXPECT_EQ(threaded->threads, 37u);
}

// Where the command line lies (fields 48 and 49) is read where the line has it whole: older
// kernels end the line sooner, and a process the reader may not look into shows 0.
TEST(ProcessTableParse, StatCommandLinePlace) {
    // Fields 3 to 24, 25 to 47, the two asked for, then 50 to 52 as the kernel ends a line.
    const auto withPlace = [](std::string_view start, std::string_view end) {
        std::string line = "7 (morvanex-longna) S 1 7 7 0 -1 4194560 120 0 0 0 11 22 0 0 20 0 1 "
                           "0 33 2345 44";
        for (int field = 25; field <= 47; ++field)
            line += " " + std::to_string(field);
        return line + " " + std::string(start) + " " + std::string(end) + " 140737 140738 0\n";
    };
    struct Case {
        const char* what;
        std::string line;
        std::uint64_t start, end;
    };
    const std::string full = withPlace("140736488", "140736520");
    const Case cases[] = {
        {"shown", full, 140736488, 140736520},
        {"hidden from this reader", withPlace("0", "0"), 0, 0},
        {"an older kernel's line, ending at field 44", full.substr(0, full.find(" 45 ")) + "\n", 0,
         0},
        {"ending after the start", full.substr(0, full.find(" 140736520")), 0, 0},
        {"an end that is not a number", withPlace("140736488", "14073652x"), 0, 0},
        {"a start that is not a number", withPlace("-1", "140736520"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto fields = parseStat(c.line);
        ASSERT_TRUE(fields); // the rest of the record reads without the place
        EXPECT_EQ(fields->startTicks, 33u);
        EXPECT_EQ(fields->residentPages, 44u);
        EXPECT_EQ(fields->argumentsStart, c.start);
        EXPECT_EQ(fields->argumentsEnd, c.end);
    }
}

TEST(ProcessTableParse, IoRecords) {
    struct Case {
        const char* what;
        std::string_view text;
        std::optional<DiskBytes> expected;
    };
    const Case cases[] = {
        {"kernel layout",
         "rchar: 9\nwchar: 8\nsyscr: 1\nsyscw: 1\nread_bytes: 4096\nwrite_bytes: 8192\n"
         "cancelled_write_bytes: 512\n",
         DiskBytes{4096, 8192}},
        {"cancelled bytes are not written bytes",
         "read_bytes: 1\ncancelled_write_bytes: 512\nwrite_bytes: 2\n", DiskBytes{1, 2}},
        {"without final newline", "read_bytes: 3\nwrite_bytes: 4", DiskBytes{3, 4}},
        {"write_bytes missing", "read_bytes: 1\ncancelled_write_bytes: 512\n", std::nullopt},
        {"read_bytes missing", "rchar: 1\nwrite_bytes: 2\n", std::nullopt},
        {"malformed value", "read_bytes: 1k\nwrite_bytes: 2\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parseIo(c.text), c.expected);
    }
}

TEST(ProcessTable, ListsOnlyNumericEntries) {
    auto pids = identityTable().pids();
    std::sort(pids.begin(), pids.end());
    EXPECT_EQ(pids, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_TRUE(ProcessTable(Roots::under(fixtures + "/missing")).pids().empty());
}

TEST(ProcessTable, UsageFromStatAndIo) {
    ProcessTable table = identityTable();
    // The name of process 3 holds ") R 9 9 9 (": fields must be counted after the last ")".
    const auto usage = table.usage(3);
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->cpuNanos, nanosOfTicks(250 + 150));
    EXPECT_EQ(usage->startTime, 4242u);
    EXPECT_EQ(usage->residentBytes, 321 * ProcessTable::pageSize());
    EXPECT_EQ(usage->disk, (DiskBytes{1000, 2000}));

    // Without an io record the process is still read, only its storage bytes are absent.
    const auto withoutIo = table.usage(7);
    ASSERT_TRUE(withoutIo);
    EXPECT_EQ(withoutIo->cpuNanos, nanosOfTicks(2));
    EXPECT_FALSE(withoutIo->disk);
}

TEST(ProcessTable, UnreadableProcessesGiveNothing) {
    ProcessTable identity = identityTable();
    EXPECT_FALSE(identity.usage(13)); // malformed stat line
    EXPECT_FALSE(identity.usage(99)); // no such process
    EXPECT_FALSE(identity.usage(0));
    EXPECT_FALSE(identity.usage(-1));
    // Listed, but gone before its stat was read.
    EXPECT_FALSE(ProcessTable(Roots::under(fixtures + "/timeline/step1")).usage(400));
}

TEST(ProcessTable, KeepsFilesOpenUpToItsLimit) {
    for (const std::size_t limit : {0, 5, 512}) {
        SCOPED_TRACE(limit);
        ProcessTable table(Roots::under(fixtures + "/identity"), limit);
        for (int round = 0; round < 2; ++round) {
            for (const std::int32_t pid : table.pids())
                table.usage(pid);
            // 13 readable stat files (one of them malformed) and 2 io files; a kept file reads
            // the same as a fresh one.
            EXPECT_EQ(table.keptFiles(), std::min<std::size_t>(limit, 15));
            const auto usage = table.usage(3);
            ASSERT_TRUE(usage);
            EXPECT_EQ(usage->cpuNanos, nanosOfTicks(250 + 150));
            EXPECT_EQ(usage->disk, (DiskBytes{1000, 2000}));
        }
        // A listing closes the files of every process not read since the previous one.
        table.pids();
        table.pids();
        EXPECT_EQ(table.keptFiles(), 0u);
        table.usage(1);
        table.pids();
        EXPECT_EQ(table.keptFiles(), std::min<std::size_t>(limit, 2));
        table.pids();
        EXPECT_EQ(table.keptFiles(), 0u);
    }
}

// An io record that cannot be opened (another user's process, or a kernel without storage
// accounting) is not tried on every sample, only again after thirty; one that can is read each
// time, and a process with a new id starts afresh.
TEST(ProcessTable, AnIoRecordThatCannotBeOpenedIsTriedAgainOnlyAfterAWhile) {
    const QString root = morvanex::test::scratchDir() + "/refused";
    const QString folder = root + "/proc/5";
    const QByteArray stat = QByteArray("5 (p) ") + statTail("1", "1", "7", "1").c_str();
    morvanex::test::writeFile(folder, "stat", stat);
    morvanex::test::writeFile(root + "/proc/6", "stat",
                              QByteArray("6 (q) ") + statTail("1", "1", "7", "1").c_str());
    morvanex::test::writeFile(root + "/proc/6", "io", "read_bytes: 1\nwrite_bytes: 2\n");
    ProcessTable table(Roots::under(root), 64);
    const auto sample = [&] {
        std::map<std::int32_t, bool> withDisk;
        for (const std::int32_t pid : table.pids())
            if (const auto usage = table.usage(pid))
                withDisk[pid] = usage->disk.has_value();
        return withDisk;
    };
    EXPECT_EQ(sample(), (std::map<std::int32_t, bool>{{5, false}, {6, true}}));
    // The record appears (in a real tree it never would for the same process): not read until
    // thirty samples after the refusal.
    morvanex::test::writeFile(folder, "io", "read_bytes: 3\nwrite_bytes: 4\n");
    for (int round = 1; round < 30; ++round)
        ASSERT_EQ(sample(), (std::map<std::int32_t, bool>{{5, false}, {6, true}})) << round;
    EXPECT_EQ(sample(), (std::map<std::int32_t, bool>{{5, true}, {6, true}}));
    EXPECT_EQ(table.usage(5)->disk, (DiskBytes{3, 4}));

    // A record that opens but does not read (a process that is not dumpable) counts as refused.
    const QString closed = root + "/proc/7";
    morvanex::test::writeFile(closed, "stat",
                              QByteArray("7 (r) ") + statTail("1", "1", "7", "1").c_str());
    ASSERT_TRUE(QDir().mkpath(closed + "/io"));
    EXPECT_EQ(sample()[7], false);
    ASSERT_TRUE(QDir(closed + "/io").removeRecursively());
    morvanex::test::writeFile(closed, "io", "read_bytes: 3\nwrite_bytes: 4\n");
    for (int round = 1; round < 30; ++round)
        ASSERT_EQ(sample()[7], false) << round;
    EXPECT_EQ(sample()[7], true);
    QFile::remove(closed + "/io");

    // A process that is not kept (no files may stay open) is tried every time.
    QFile::remove(folder + "/io");
    ProcessTable unkept(Roots::under(root), 0);
    unkept.pids();
    EXPECT_FALSE(unkept.usage(5)->disk);
    morvanex::test::writeFile(folder, "io", "read_bytes: 3\nwrite_bytes: 4\n");
    unkept.pids();
    EXPECT_TRUE(unkept.usage(5)->disk);
}

// The folder is listed again whenever the last id the kernel gave out moved, in either
// direction (loadavg's last field tells, when the folder's "self" is this process), and at least
// on every second call: a process the cursor does not tell of (its id given out again after the
// cursor was set back, or one still being made during a listing) is listed by the second call
// after it appeared. Ids that ended in between leave the list without a listing.
TEST(ProcessTable, ListsTheFolderAgainAfterTheCursorMovedAndOnEverySecondCall) {
    const QString root = morvanex::test::scratchDir() + "/listing";
    const QString proc = root + "/proc";
    const auto addProcess = [&](int pid) {
        morvanex::test::writeFile(proc + QStringLiteral("/%1").arg(pid), "stat",
                                  QByteArray::number(pid) + " (p) " +
                                      statTail("1", "1", "7", "1").c_str());
    };
    const auto lastCreated = [&](int pid) {
        morvanex::test::writeFile(proc, "loadavg",
                                  "0.10 0.20 0.30 1/99 " + QByteArray::number(pid) + "\n");
    };
    addProcess(10);
    addProcess(11);
    lastCreated(11);
    ASSERT_TRUE(QFile::link(QString::number(::getpid()), proc + "/self"));

    // No files kept: a fixture's removed file would still read through a kept one, where a
    // real process's fails once it has ended.
    ProcessTable table(Roots::under(root), 0);
    const auto sorted = [](std::vector<std::int32_t> ids) {
        std::ranges::sort(ids);
        return ids;
    };
    const auto sample = [&] {
        std::vector<std::int32_t> read;
        for (const std::int32_t pid : table.pids())
            if (table.usage(pid))
                read.push_back(pid);
        return sorted(read);
    };
    using Ids = std::vector<std::int32_t>;
    struct Step {
        const char* what;
        std::function<void()> change;
        Ids read;
        std::uint64_t listings;
    };
    const Step steps[] = {
        {"first call", [] {}, {10, 11}, 1},
        {"nothing made: the listing stands once", [] {}, {10, 11}, 1},
        {"and not twice", [] {}, {10, 11}, 2},
        {"made while the cursor stands still (set back, then forward again)",
         [&] { addProcess(12); },
         {10, 11},
         2},
        {"found on the second call", [] {}, {10, 11, 12}, 3},
        {"the cursor moved on",
         [&] {
             lastCreated(13);
             addProcess(13);
         },
         {10, 11, 12, 13},
         4},
        {"the cursor set back",
         [&] {
             lastCreated(9);
             addProcess(9);
         },
         {9, 10, 11, 12, 13},
         5},
        {"ended while the listing stands",
         [&] { ASSERT_TRUE(QDir(proc + "/11").removeRecursively()); },
         {9, 10, 12, 13},
         5},
        {"and left the list", [] {}, {9, 10, 12, 13}, 6},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        EXPECT_EQ(sample(), step.read);
        EXPECT_EQ(table.listings(), step.listings);
    }
    // An id found ended leaves the list that stands.
    lastCreated(14);
    const Ids listed = sorted(table.pids());
    EXPECT_EQ(listed, (Ids{9, 10, 12, 13}));
    ASSERT_TRUE(QDir(proc + "/13").removeRecursively());
    for (const std::int32_t pid : listed)
        table.usage(pid);
    EXPECT_EQ(sorted(table.pids()), (Ids{9, 10, 12}));
    EXPECT_EQ(table.listings(), 7u);

    // A folder whose "self" is another process lists another namespace: listed every time.
    ASSERT_TRUE(QFile::remove(proc + "/self"));
    ASSERT_TRUE(QFile::link(QString::number(::getpid() + 1), proc + "/self"));
    ProcessTable foreign(Roots::under(root), 64);
    foreign.pids();
    foreign.pids();
    EXPECT_EQ(foreign.listings(), 2u);
}

TEST(ProcessTableLive, ANewProcessIsListedAndAnEndedOneLeaves) {
    ProcessTable table;
    table.pids();
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const auto pid = std::int32_t(child.processId());
    auto pids = table.pids();
    EXPECT_NE(std::ranges::find(pids, pid), pids.end());
    EXPECT_TRUE(table.usage(pid));

    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_FALSE(table.usage(pid));
    pids = table.pids();
    EXPECT_EQ(std::ranges::find(pids, pid), pids.end());
}

// A kernel thread's processor time is its scheduler run time from schedstat, read through the
// kept file on later samples; other processes and kernels that count no run time keep stat.
TEST(ProcessTable, AKernelThreadsTimeComesFromSchedstat) {
    const QString root = morvanex::test::scratchDir() + "/kernel-threads";
    const QString proc = root + "/proc";
    // Flags 0x00200040: a kernel thread. 250 + 150 ticks in stat, a finer run time in schedstat.
    const auto kernelStat = QByteArray("20 (kworker/0:1-events) S 2 0 0 0 -1 2097216 0 0 0 0 250 "
                                       "150 0 0 20 0 1 0 77 0 0 1 2 3\n");
    morvanex::test::writeFile(proc + "/20", "stat", kernelStat);
    morvanex::test::writeFile(proc + "/20", "schedstat", "4004000123 55 9\n");
    morvanex::test::writeFile(proc + "/21", "stat",
                              QByteArray("21 (bash) ") + statTail("250", "150", "78", "5").c_str());
    morvanex::test::writeFile(proc + "/21", "schedstat", "9999 55 9\n");

    struct Case {
        const char* what;
        QByteArray selfSchedstat; // this process's own record; none when empty
        std::uint64_t kernelThreadNanos;
    };
    const Case cases[] = {
        {"run time counted", "123456789 10 20\n", 4004000123u},
        {"run time not counted", "0 0 0\n", nanosOfTicks(400)},
        {"no record of its own", "", nanosOfTicks(400)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(proc + "/self/schedstat");
        if (!c.selfSchedstat.isEmpty())
            morvanex::test::writeFile(proc + "/self", "schedstat", c.selfSchedstat);
        ProcessTable table(Roots::under(root), 64);
        table.pids();
        const auto kernelThread = table.usage(20);
        ASSERT_TRUE(kernelThread);
        EXPECT_EQ(kernelThread->cpuNanos, c.kernelThreadNanos);
        EXPECT_EQ(kernelThread->startTime, 77u);
        EXPECT_EQ(kernelThread->residentBytes, 0u);
        const auto process = table.usage(21);
        ASSERT_TRUE(process);
        EXPECT_EQ(process->cpuNanos, nanosOfTicks(400)); // not a kernel thread: stat
        EXPECT_EQ(process->residentBytes, 5 * ProcessTable::pageSize());

        // The next sample reads the kept record again.
        morvanex::test::writeFile(proc + "/20", "schedstat", "5000000000 60 10\n");
        table.pids();
        EXPECT_EQ(table.usage(20)->cpuNanos,
                  c.kernelThreadNanos == nanosOfTicks(400) ? nanosOfTicks(400) : 5000000000u);
        EXPECT_EQ(table.usage(20)->startTime, 77u);
        morvanex::test::writeFile(proc + "/20", "schedstat", "4004000123 55 9\n");
    }
}

// A kernel thread's io record is read again only once its run time moved: a task that did not
// run moved no bytes. An ordinary process's record is read on every sample.
TEST(ProcessTable, AKernelThreadsIoIsReadAgainOnlyAfterItRan) {
    const QString root = morvanex::test::scratchDir() + "/kernel-thread-io";
    const QString proc = root + "/proc";
    morvanex::test::writeFile(proc + "/self", "schedstat", "123456789 10 20\n");
    morvanex::test::writeFile(proc + "/20", "stat",
                              "20 (kworker/0:1-events) S 2 0 0 0 -1 2097216 0 0 0 0 250 "
                              "150 0 0 20 0 1 0 77 0 0 1 2 3\n");
    morvanex::test::writeFile(proc + "/21", "stat",
                              QByteArray("21 (bash) ") + statTail("250", "150", "78", "5").c_str());
    const auto setSample = [&](const char* runtime, int bytes) {
        morvanex::test::writeFile(proc + "/20", "schedstat", QByteArray(runtime) + " 55 9\n");
        for (const char* pid : {"20", "21"})
            morvanex::test::writeFile(proc + "/" + pid, "io",
                                      QByteArray("read_bytes: ") + QByteArray::number(bytes) +
                                          "\nwrite_bytes: " + QByteArray::number(2 * bytes) + "\n");
    };
    ProcessTable table(Roots::under(root), 64);

    struct Sample {
        const char* what;
        const char* runtime;
        int bytes;                // what both io records say now
        std::uint64_t kernelRead; // what the kernel thread's reading says
    };
    const Sample samples[] = {
        {"first sample, through stat", "1000", 10, 10},
        {"kept schedstat, run time moved", "2000", 20, 20},
        {"did not run", "2000", 30, 20},
        {"still did not run", "2000", 40, 20},
        {"ran again", "2500", 50, 50},
    };
    for (const Sample& s : samples) {
        SCOPED_TRACE(s.what);
        setSample(s.runtime, s.bytes);
        table.pids();
        const auto kernelThread = table.usage(20);
        ASSERT_TRUE(kernelThread);
        ASSERT_TRUE(kernelThread->disk);
        EXPECT_EQ(*kernelThread->disk, (DiskBytes{s.kernelRead, 2 * s.kernelRead}));
        const auto process = table.usage(21);
        ASSERT_TRUE(process);
        ASSERT_TRUE(process->disk);
        EXPECT_EQ(process->disk->read, std::uint64_t(s.bytes));
    }
}

// A process of one thread that has not run since its records were last read answers with them,
// without reading stat or io again; once it ran, or after five rounds all the same, they are
// read again. Its resident size, which can change while it sleeps (another process writing
// into its memory, the kernel reclaiming its pages), is read from statm on every round. A
// process of several threads is read on every round: its schedstat record is its first
// thread's alone.
TEST(ProcessTable, AProcessOfOneThreadIsReadAgainOnlyAfterItRanOrAfterAWhile) {
    const QString root = morvanex::test::scratchDir() + "/one-thread";
    const QString proc = root + "/proc";
    morvanex::test::writeFile(proc + "/self", "schedstat", "123456789 10 20\n");
    // Field 20, the thread count: 1 for pid 30, 4 for pid 31.
    const auto setSample = [&](const char* runtime, int ticks, int resident) {
        const std::string tail =
            statTail(std::to_string(ticks), "0", "78", std::to_string(resident));
        morvanex::test::writeFile(proc + "/30", "stat", QByteArray("30 (sleeper) ") + tail.c_str());
        std::string several = tail;
        several.replace(several.find(" 1 0 78 "), 8, " 4 0 78 ");
        morvanex::test::writeFile(proc + "/31", "stat",
                                  QByteArray("31 (worker) ") + several.c_str());
        for (const char* pid : {"30", "31"}) {
            morvanex::test::writeFile(proc + "/" + pid, "schedstat",
                                      QByteArray(runtime) + " 5 6\n");
            morvanex::test::writeFile(proc + "/" + pid, "io",
                                      "read_bytes: " + QByteArray::number(ticks) +
                                          "\nwrite_bytes: 0\n");
            morvanex::test::writeFile(proc + "/" + pid, "statm",
                                      "9000 " + QByteArray::number(resident) + " 7 6 0 5 0\n");
        }
    };
    ProcessTable table(Roots::under(root), 64);

    struct Round {
        const char* what;
        const char* runtime;
        int ticks;     // what stat and io say now
        int resident;  // the resident pages stat and statm say now
        int oneThread; // what the reading of the process of one thread says of stat and io
    };
    const Round rounds[] = {
        {"first read", "1000", 1, 10, 1},
        {"run time noted", "1000", 2, 10, 2},
        {"did not run", "1000", 3, 10, 2},
        {"did not run, memory written into", "1000", 3, 51210, 2},
        {"ran", "1500", 4, 51210, 4},
        {"did not run, 1", "1500", 5, 51210, 4},
        {"did not run, 2, pages reclaimed", "1500", 6, 20, 4},
        {"did not run, 3", "1500", 7, 20, 4},
        {"did not run, 4", "1500", 8, 30, 4},
        {"did not run, five rounds after the last read", "1500", 9, 30, 9},
        {"did not run since", "1500", 10, 40, 9},
    };
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.what);
        setSample(r.runtime, r.ticks, r.resident);
        table.pids();
        const auto oneThread = table.usage(30);
        ASSERT_TRUE(oneThread);
        EXPECT_EQ(oneThread->cpuNanos, nanosOfTicks(std::uint64_t(r.oneThread)));
        EXPECT_EQ(oneThread->residentBytes, std::uint64_t(r.resident) * ProcessTable::pageSize());
        EXPECT_EQ(oneThread->disk, (DiskBytes{std::uint64_t(r.oneThread), 0}));
        EXPECT_EQ(oneThread->shortName, "sleeper");
        const auto several = table.usage(31);
        ASSERT_TRUE(several);
        EXPECT_EQ(several->cpuNanos, nanosOfTicks(std::uint64_t(r.ticks)));
        EXPECT_EQ(several->threads, 4u);
    }

    // A statm record that does not read as one: the process is read afresh.
    setSample("1500", 11, 50);
    morvanex::test::writeFile(proc + "/30", "statm", "9000\n");
    table.pids();
    const auto afresh = table.usage(30);
    ASSERT_TRUE(afresh);
    EXPECT_EQ(afresh->cpuNanos, nanosOfTicks(11));
    EXPECT_EQ(afresh->residentBytes, 50 * ProcessTable::pageSize());
}

// On this machine: a sleeping process's reading, taken through its schedstat record, equals
// its own records; once it has run, the next reading has its new processor time.
TEST(ProcessTableLive, ASleepingProcessReadsAsItsRecordsAndARunShowsAtOnce) {
    QProcess child;
    child.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("read x; i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done; read x")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const auto pid = std::int32_t(child.processId());
    // Its processor time as its own stat record says, and whether it is waiting.
    const auto independent = [&](bool* waiting = nullptr) {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray line = file.readAll();
        if (waiting)
            *waiting = line.mid(line.lastIndexOf(')') + 2, 1) == "S";
        const auto fields = parseStat(std::string_view(line.constData(), std::size_t(line.size())));
        EXPECT_TRUE(fields);
        return fields ? nanosOfTicks(fields->userTicks + fields->systemTicks) : 0;
    };
    // Set up, the shell waits at its first read: seen waiting twice with the same time, a
    // moment apart (a loaded machine may take a while to start it).
    bool asleepNow = false;
    std::uint64_t seen = independent();
    for (int wait = 0; wait < 600; ++wait) {
        ::usleep(50'000);
        const std::uint64_t now = independent(&asleepNow);
        if (asleepNow && now == seen)
            break;
        seen = now;
    }
    ASSERT_TRUE(asleepNow);
    ProcessTable table;
    for (int round = 0; round < 3; ++round) {
        table.pids();
        const auto asleep = table.usage(pid);
        ASSERT_TRUE(asleep);
        EXPECT_EQ(asleep->cpuNanos, independent());
    }
    const std::uint64_t before = independent();
    child.write("go\n");
    ASSERT_TRUE(child.waitForBytesWritten(30000));
    // Once the loop has run, the shell waits at its second read with its time counted.
    bool waiting = false;
    std::uint64_t after = before;
    for (int wait = 0; wait < 600 && !(waiting && after > before); ++wait) {
        ::usleep(50'000);
        after = independent(&waiting);
    }
    ASSERT_GT(after, before);
    table.pids();
    const auto ran = table.usage(pid);
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->cpuNanos, independent());
    child.kill();
    child.waitForFinished(30000);
}

// On this machine: memory written into a sleeping process of one thread by another (through
// its /proc/PID/mem, as a debugger does) shows in its next reading, though it did not run.
TEST(ProcessTableLive, MemoryWrittenIntoASleepingProcessShowsAtTheNextReading) {
    constexpr std::size_t size = 64 << 20;
    int address[2];
    int release[2];
    ASSERT_EQ(::pipe(address), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Memory it never touches itself, and then a wait for the test's word (or its end).
        ::close(address[0]);
        ::close(release[1]);
        void* memory =
            ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        const auto at = std::uint64_t(reinterpret_cast<std::uintptr_t>(memory));
        if (memory == MAP_FAILED || ::write(address[1], &at, sizeof at) != sizeof at)
            ::_exit(1);
        char word = 0;
        (void)!::read(release[0], &word, 1);
        ::_exit(0);
    }
    ::close(address[1]);
    ::close(release[0]);
    std::uint64_t at = 0;
    const bool told = ::read(address[0], &at, sizeof at) == sizeof at;
    ::close(address[0]);
    const auto end = [&] {
        ::close(release[1]);
        int status = 0;
        ::waitpid(pid, &status, 0);
    };
    if (!told) {
        end();
        FAIL() << "the child did not map its memory";
    }

    ProcessTable table;
    std::optional<morvanex::platform::ProcessUsage> asleep;
    for (int round = 0; round < 3; ++round) {
        table.pids();
        asleep = table.usage(pid);
    }
    const int memory =
        ::open(QStringLiteral("/proc/%1/mem").arg(pid).toUtf8().constData(), O_RDWR | O_CLOEXEC);
    if (memory < 0 || !asleep) {
        if (memory >= 0)
            ::close(memory);
        end();
        if (asleep)
            GTEST_SKIP() << "another process's memory cannot be written here";
        FAIL() << "the child was not read";
    }
    // One byte into every page: each becomes resident in the child.
    const std::size_t page = ProcessTable::pageSize();
    bool written = true;
    for (std::size_t offset = 0; offset < size && written; offset += page)
        written = ::pwrite(memory, "x", 1, off_t(at + offset)) == 1;
    ::close(memory);
    table.pids();
    const auto grown = table.usage(pid);
    end();
    ASSERT_TRUE(written);
    ASSERT_TRUE(grown);
    std::printf("resident %llu MiB asleep, %llu MiB after %zu MiB were written into it\n",
                static_cast<unsigned long long>(asleep->residentBytes >> 20),
                static_cast<unsigned long long>(grown->residentBytes >> 20), size >> 20);
    // The kernel sums resident pages lazily across processors: a few pages may not count yet.
    EXPECT_GE(grown->residentBytes, asleep->residentBytes + size - size / 16);
    EXPECT_EQ(grown->cpuNanos, asleep->cpuNanos) << "the child ran meanwhile";
}

// On this machine: a kernel thread's time lies between two independent reads of its schedstat
// record taken around it.
TEST(ProcessTableLive, AKernelThreadsTimeIsItsRunTime) {
    std::optional<std::int32_t> kernelThread;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const int pid = name.toInt(&numeric);
        QFile file("/proc/" + name + "/stat");
        if (!numeric || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = file.readAll();
        const auto fields = parseStat(std::string_view(line.constData(), std::size_t(line.size())));
        if (fields && (fields->flags & 0x00200000) != 0) {
            kernelThread = pid;
            break;
        }
    }
    if (!kernelThread)
        GTEST_SKIP() << "no kernel thread is visible here";
    const auto runtime = [&] {
        QFile file(QStringLiteral("/proc/%1/schedstat").arg(*kernelThread));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().split(' ').value(0).toULongLong();
    };
    ProcessTable table;
    table.pids();
    for (int read = 0; read < 2; ++read) {
        const std::uint64_t before = runtime();
        const auto usage = table.usage(*kernelThread);
        const std::uint64_t after = runtime();
        ASSERT_TRUE(usage);
        if (before == 0) // a kernel that counts no run time: stat's ticks
            continue;
        EXPECT_GE(usage->cpuNanos, before);
        EXPECT_LE(usage->cpuNanos, after);
    }
}

TEST(ProcessTable, HowManyFilesItKeepsFollowsTheOpenFileLimit) {
    struct Case {
        std::optional<std::uint64_t> soft;
        KeptFilesPolicy expected;
    };
    const Case cases[] = {
        {std::nullopt, {512, 0}}, {std::uint64_t(RLIM_INFINITY), {512, 0}},
        {256, {64, 0}},           {1024, {256, 0}}, // the usual soft limit when nobody raised it
        {4095, {512, 0}},         {4096, {1024, 1024}},
        {524288, {131072, 1024}}, // a usual hard limit, once raised
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soft.value_or(0));
        EXPECT_EQ(keptFilesPolicy(c.soft), c.expected);
    }
}

// With a raised limit every process's files stay open, above the first 1024 descriptors; with
// the usual unraised 1024, a quarter of it, below. Runs in a child, which may change its limit.
TEST(ProcessTable, KeepsEveryProcessOpenUnderARaisedLimit) {
    constexpr int processes = 600;
    const QString root = morvanex::test::scratchDir() + "/many";
    for (int pid = 1; pid <= processes; ++pid) {
        const QString folder = root + "/proc/" + QString::number(pid);
        morvanex::test::writeFile(folder, "stat",
                                  QByteArray("1 (p) ") + statTail("1", "1", "1", "1").c_str());
        morvanex::test::writeFile(folder, "io", "read_bytes: 1\nwrite_bytes: 2\n");
    }
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max < 8192)
        GTEST_SKIP() << "the hard open-file limit is below 8192";

    // Reads every process twice; the child's exit code says whether the kept files match.
    const auto readAll = [&](rlim_t soft, std::size_t keptExpected, bool high) {
        const rlimit limit{soft, own.rlim_max};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            std::_Exit(2);
        ProcessTable table(Roots::under(root));
        for (int round = 0; round < 2; ++round)
            for (const std::int32_t pid : table.pids())
                if (!table.usage(pid))
                    std::_Exit(3);
        if (table.keptFiles() != keptExpected)
            std::_Exit(4);
        int above = 0;
        for (const QFileInfo& fd : QDir("/proc/self/fd").entryInfoList(QDir::Files | QDir::System))
            if (fd.fileName().toInt() >= 1024 && fd.symLinkTarget().startsWith(root))
                ++above;
        if (above != (high ? int(keptExpected) : 0)) {
            std::fprintf(stderr, "%d kept files at 1024 and above\n", above);
            std::_Exit(5);
        }
        std::_Exit(0);
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(readAll(8192, 2 * processes, true), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(readAll(1024, 256, false), ::testing::ExitedWithCode(0), "");
}

TEST(ProcessTable, NamesAndPaths) {
    struct Case {
        std::int32_t pid;
        QByteArray shortName, firstArgument, executablePath;
    };
    const Case cases[] = {
        {1, "systemd", "/sbin/init", "/usr/lib/systemd/systemd"},
        {2, "(sd-pam)", "(sd-pam)", ""},
        {3, "x) R 9 9 9 (y", "", ""},
        {4, "gnome-shell-cal", "/usr/libexec/gnome-shell-calendar-server",
         "/usr/libexec/gnome-shell-calendar-server"},
        {7, "kworker/u16:2-e", "", ""},
        {8, "", "", ""},
        {9, "bad\xffname", "bad\xffname", ""},
        {11, "tool", "", "/usr/bin/tool"}, // the " (deleted)" mark is dropped
        {99, "", "", ""},
    };
    const ProcessTable table = identityTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pid);
        EXPECT_EQ(table.shortName(c.pid), c.shortName);
        EXPECT_EQ(table.firstArgument(c.pid), c.firstArgument);
        EXPECT_EQ(table.executablePath(c.pid), c.executablePath);
    }
}

TEST(ProcessTableLive, ReadsThisProcess) {
    ProcessTable table;
    const auto self = std::int32_t(::getpid());
    const auto pids = table.pids();
    EXPECT_NE(std::ranges::find(pids, self), pids.end());

    const auto usage = table.usage(self);
    ASSERT_TRUE(usage);
    EXPECT_GT(usage->residentBytes, 0u);
    EXPECT_GT(usage->startTime, 0u);
    EXPECT_TRUE(usage->disk); // one's own io record is always readable

    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_EQ(table.shortName(self),
              program.toUtf8().left(ProcessTable::shortNameLimit)); // "morvanex_platfo"
    EXPECT_EQ(QFileInfo(QString::fromUtf8(table.executablePath(self))).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    EXPECT_EQ(QString::fromUtf8(table.firstArgument(self)), QCoreApplication::arguments().at(0));
}

TEST(ProcessTableLive, KeptFilesNeverReadALaterProcess) {
    QProcess child;
    child.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
    ASSERT_TRUE(child.waitForStarted(30000));
    const auto pid = std::int32_t(child.processId());

    ProcessTable table;
    table.pids();
    const auto before = table.usage(pid);
    ASSERT_TRUE(before);
    const std::size_t kept = table.keptFiles();
    EXPECT_GE(kept, 2u); // stat and io of the child

    child.kill();
    ASSERT_TRUE(child.waitForFinished(30000)); // reaped: the id is free for the kernel to reuse
    const auto after = table.usage(pid);
    // Whatever runs under the id now (almost surely nothing) is another process.
    if (after) {
        EXPECT_NE(after->startTime, before->startTime);
    }
    EXPECT_LT(table.keptFiles(), kept + (after ? 2 : 0));
}

} // namespace
