// A history that cannot be written, for a while or for good: it says so once, loses nothing it
// recorded, and keeps answering from what it holds.

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"
#include "support/EndsInChild.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr double now = 1800000000;

// Another program holding the write lock stands in for any write that fails and later works
// (a full disk is tried with the real binary): each flush meanwhile fails after the store's
// busy wait.
TEST(HistoryUnwritable, FailingWritesAreSaidOnceKeptAndWrittenOnceTheyWork) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    store->record({{HistoryMetric::cpuUser, 1}}, at(now + 1));
    store->flush();
    EXPECT_TRUE(store->writeProblem().isEmpty());

    LogCapture log;
    TestDatabase holder(path);
    ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    for (int second = 2; second <= 3; ++second) {
        store->record({{HistoryMetric::cpuUser, double(second)}}, at(now + second));
        store->flush();
    }
    EXPECT_EQ(log.count("History cannot be written: database is locked"), 1) << log.all();
    EXPECT_EQ(store->writeProblem(), "database is locked");
    ASSERT_EQ(holder.exec("COMMIT"), SQLITE_OK);

    store->record({{HistoryMetric::cpuUser, 4}}, at(now + 4));
    store->flush();
    EXPECT_EQ(log.count("History is written again: 3 samples"), 1) << log.all();
    EXPECT_TRUE(store->writeProblem().isEmpty());
    EXPECT_EQ(holder.rows("SELECT ts, cpu_user FROM raw ORDER BY ts"),
              (std::vector<Row>{{now + 1, 1}, {now + 2, 2}, {now + 3, 3}, {now + 4, 4}}));
}

// A history whose set-up could not be written when it opened (a full disk at start, here a
// lock held by another program) makes its tables at the first write that works, instead of
// failing every write afterwards for want of them.
TEST(HistoryUnwritable, TablesThatCouldNotBeMadeAtTheStartAreMadeOnceWritingWorks) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    LogCapture log;
    TestDatabase holder(path);
    ASSERT_EQ(holder.exec("BEGIN EXCLUSIVE"), SQLITE_OK);
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    store->record({{HistoryMetric::cpuUser, 1}}, at(now + 1));
    store->flush();
    EXPECT_FALSE(store->writeProblem().isEmpty());
    ASSERT_EQ(holder.exec("COMMIT"), SQLITE_OK);

    store->record({{HistoryMetric::cpuUser, 2}}, at(now + 2));
    store->flush();
    EXPECT_TRUE(store->writeProblem().isEmpty()) << store->writeProblem().toStdString();
    EXPECT_EQ(log.count("History is written again"), 1) << log.all();
    EXPECT_EQ(holder.rows("SELECT ts, cpu_user FROM raw ORDER BY ts"),
              (std::vector<Row>{{now + 1, 1}, {now + 2, 2}}));
}

// In a child of its own: as root, a file without write permission is still written, so there
// the file is made read-only by a read-only mount in a mount namespace of the child's own.
bool makeReadOnly(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    if (::geteuid() != 0)
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           ::mount(file.constData(), file.constData(), nullptr, MS_BIND, nullptr) == 0 &&
           ::mount(nullptr, file.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) ==
               0;
}

bool makeWritable(const QString& path) {
    if (::geteuid() != 0)
        return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Detached: the connections still open keep the read-only mount until they close.
    return ::umount2(QFile::encodeName(path).constData(), MNT_DETACH) == 0;
}

// A file that cannot be written says why, keeps what is recorded waiting, answers from what it
// holds, and is written once it can be.
TEST(HistoryUnwritable, AFileThatCannotBeWrittenSaysWhyAnswersAndIsWrittenOnceItCanBe) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    {
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        ASSERT_NE(store, nullptr);
        for (int second = 1; second <= 5; ++second)
            store->record({{HistoryMetric::cpuUser, double(second)}}, at(now - 10 + second));
    } // closed, as a copy or a restore leaves it: everything in the log

    EXPECT_TRUE(endsInChild([&] {
        CHILD_CHECK(makeReadOnly(path));
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        CHILD_CHECK(store != nullptr);
        store->flush(); // the queue has opened the path
        const QString problem = store->writeProblem();
        CHILD_CHECK(problem == "Permission denied" || problem == "Read-only file system");
        store->record({{HistoryMetric::cpuUser, 9}}, at(now));
        const HistorySeries series = store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
        CHILD_CHECK(series.failure.isEmpty());
        CHILD_CHECK(series.times == std::vector<double>{now - 10});
        CHILD_CHECK(series.values.at(HistoryMetric::cpuUser).at(0) == 3.0);
        // An agent's reader beside it answers the same.
        auto reader = HistoryStore::open(path, true, manualOptions(clock));
        CHILD_CHECK(reader != nullptr);
        CHILD_CHECK(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour) == series);
        // Made writable again: the next write finds it so, and what waited is written.
        CHILD_CHECK(makeWritable(path));
        store->flush();
        CHILD_CHECK(store->writeProblem().isEmpty());
        TestDatabase db(path);
        CHILD_CHECK(db.rows("SELECT cpu_user FROM raw WHERE ts = " + std::to_string(qint64(now))) ==
                    std::vector<Row>{{9.0}});
    }));
}

// A folder this user may not write, holding a file it may: SQLite can make no log there, and
// says only that the database is read-only. The store says what cannot be written, once. Run as
// another user than root, whom no mode stops.
TEST(HistoryUnwritable, AFolderThatCannotBeWrittenIsSaidAsSuch) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the child takes another user's identity, which only root can";
    QTemporaryDir base(QDir::tempPath() + "/morvanex-folder-XXXXXX");
    ASSERT_TRUE(base.isValid());
    const QString folder = base.path() + "/Morvanex";
    const QString path = folder + "/history.sqlite";
    constexpr uid_t nobody = 65534;
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(base.path()).constData(), 0755), 0);
    ManualClock clock(now);
    {
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        store->record({{HistoryMetric::cpuUser, 1}}, at(now - 5));
    } // closed: the file alone, no log beside it
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);

    EXPECT_TRUE(endsInChild([&] {
        CHILD_CHECK(::setgid(nobody) == 0 && ::setuid(nobody) == 0);
        LogCapture log;
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        for (int second = 1; second <= 3; ++second) {
            store->record({{HistoryMetric::cpuUser, 2}}, at(now + second));
            store->flush();
        }
        const QString why = "its folder " + folder + " cannot be written (Permission denied)";
        CHILD_CHECK(store->writeProblem() == why);
        CHILD_CHECK(log.count("cannot be written: " + why.toStdString()) == 1);
        // What it says of the graphs is so: they, and an agent's reader, show what it holds.
        CHILD_CHECK(log.count("The graphs show what it holds") == 1);
        const HistorySeries series = store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
        CHILD_CHECK(series.failure.isEmpty());
        CHILD_CHECK(series.times == std::vector<double>{now - 10});
        auto reader = HistoryStore::open(path, true, manualOptions(clock));
        CHILD_CHECK(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour) == series);
        CHILD_CHECK(log.count("readonly database") == 0);
        CHILD_CHECK(log.count("History query failed") == 0);
        CHILD_CHECK(log.count("could not be marked") == 0);
    }));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);

    // With a log beside it and no index, which SQLite cannot make there, it cannot be read: that
    // is said, in a reader's words, and nothing says the graphs show it.
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 0, 0), 0);
    killRecorder(path, std::int64_t(now) + 100, 4);
    ASSERT_TRUE(QFile::remove(path + "-shm"));
    for (const char* suffix : {"", "-wal"})
        ASSERT_EQ(::chown(QFile::encodeName(path + suffix).constData(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    EXPECT_TRUE(endsInChild([&] {
        CHILD_CHECK(::setgid(nobody) == 0 && ::setuid(nobody) == 0);
        LogCapture log;
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        store->record({{HistoryMetric::cpuUser, 2}}, at(now + 1));
        store->flush();
        const HistorySeries series = store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
        CHILD_CHECK(series.times.empty());
        CHILD_CHECK(series.failure.contains("cannot be read here"));
        CHILD_CHECK(log.count("cannot be read here") == 1);
        CHILD_CHECK(log.count("The graphs show what it holds") == 0);
        CHILD_CHECK(log.count("readonly database") == 0);
        auto reader = HistoryStore::open(path, true, manualOptions(clock));
        CHILD_CHECK(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour)
                        .failure.contains("cannot be read here"));
    }));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
}

TEST(HistoryUnwritable, ClearingEmptiesTheLogSoTheFilesShrink) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    for (int i = 0; i < 2000; ++i) {
        store->record({{HistoryMetric::cpuUser, double(i)}}, at(now + i));
        if (i % 20 == 0)
            store->flush();
    }
    store->flush();
    const std::int64_t before = HistoryStore::fileSize();
    bool cleared = false;
    store->clear([&](const QString&) { cleared = true; });
    ASSERT_TRUE(waitUntil([&] { return cleared; }));
    const std::int64_t after = HistoryStore::fileSize();
    EXPECT_LT(after, before);
    // The log holds nothing but the mark its next writes begin with: its header and one frame of
    // page 1 (4096 bytes and 24 of its own).
    EXPECT_EQ(QFileInfo(path + "-wal").size(), 32 + 24 + 4096);
    // What is left is an empty database's pages, that frame and the log's index.
    EXPECT_EQ(after, QFileInfo(path).size() + QFileInfo(path + "-wal").size() +
                         QFileInfo(path + "-shm").size());
}

} // namespace
