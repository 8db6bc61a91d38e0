// The recorder is never held up by agents or by its own bookkeeping: an idle agent server holds
// nothing, a second copy that takes over writes what it sampled while it waited, a lock that
// cannot be held is not recorded as if it were, and a copy written slowly over the running file
// is what the history holds afterwards, whole.

#include "HistoryTestSupport.h"
#include "RecordingFixture.h"
#include "WriterSteps.h"
#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "history/RecorderLock.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

class HistoryStoreBookkeeping : public RecordingFixture {
protected:
    // Both stores sample the same seconds, the first 1 and the second 2, then flush.
    void recordBoth(HistoryStore& first, HistoryStore& second, int seconds) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            first.record({{HistoryMetric::cpuUser, 1}}, at(clock.now()));
            second.record({{HistoryMetric::cpuUser, 2}}, at(clock.now()));
        }
        first.flush();
        second.flush();
    }
};

// An agent server that only greeted its client holds nothing: a restore after a kill is set
// aside and recorded over as if no agent ran.
TEST_F(HistoryStoreBookkeeping, AnIdleAgentNeverHoldsTheRecorderUp) {
    writeHistory(path, start - 600, start - 1, 1);
    const QByteArray backup = fileBytes(path);
    auto agent = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(agent, nullptr);

    // A run killed with its log beside the file, and the backup copied back over it.
    auto run = HistoryDatabase::openWritable(path, start);
    ASSERT_TRUE(run.database.has_value());
    HistorySample sample;
    sample.values.fill(std::numeric_limits<double>::quiet_NaN());
    for (std::int64_t t = start; t < start + 20; ++t) {
        sample.time = t;
        ASSERT_TRUE(run.database->write({sample}).failure.isEmpty());
    }
    HistoryDatabase::abandon(std::move(*run.database));
    writeFile(path, backup);

    LogCapture log;
    clock.set(double(start + 100));
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    recordFor(*store, 10, 2);
    store->flush();
    EXPECT_EQ(log.count("was not written to it"), 1) << log.all();
    EXPECT_EQ(log.count("another program has the history open"), 0) << log.all();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 10);
    EXPECT_EQ(setAsideBeside(path).size(), 2);
    // Asked, the agent reads the history as the recorder left it.
    EXPECT_FALSE(agent->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
}

// A second copy that takes over once the first has ended writes what it sampled while it
// waited: nothing between the first's last write and its own first is lost.
TEST_F(HistoryStoreBookkeeping, ASecondCopyTakingOverWritesWhatItSampledWhileItWaited) {
    LogCapture log;
    auto first = HistoryStore::open(path, false, manualOptions(clock));
    first->flush();
    auto second = HistoryStore::open(path, false, manualOptions(clock));
    recordBoth(*first, *second, 30);
    ASSERT_EQ(log.count("Another copy of this program records the history"), 1) << log.all();
    recordFor(*second, 10, 2); // the first has stopped sampling, and ends
    first.reset();
    recordFor(*second, 10, 2);
    second->flush();
    EXPECT_EQ(log.count("is recorded by this program from now on"), 1) << log.all();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 30);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 20);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw"), 50);
}

// A lock's file that is a link cannot be held: the store records nothing into the history,
// says why once, keeps its samples, and writes them once the lock can be held.
TEST_F(HistoryStoreBookkeeping, ALockThatCannotBeHeldIsNotRecordedAsIfItWere) {
    writeHistory(path, start - 60, start - 1, 1);
    const QString target = scratchDir() + "/a-users-file";
    writeFile(target, "kept");
    ASSERT_TRUE(QFile::link(target, RecorderLock::pathFor(path)));
    LogCapture log;
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    for (int flushes = 0; flushes < 3; ++flushes) {
        recordFor(*store, 5, 2);
        store->flush();
    }
    EXPECT_EQ(log.count("is not recorded: its lock"), 1) << log.all();
    EXPECT_FALSE(store->writeProblem().isEmpty());
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 0);
    // The graphs still show what the history holds.
    EXPECT_FALSE(store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    EXPECT_EQ(fileBytes(target), "kept");

    ASSERT_TRUE(QFile::remove(RecorderLock::pathFor(path)));
    recordFor(*store, 5, 2);
    store->flush();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 20);
    EXPECT_TRUE(store->writeProblem().isEmpty());
    // The lock was what could not be used, and only that is said to be over.
    EXPECT_EQ(log.count("can be used again"), 1) << log.all();
}

// The lock's file removed while the first records: a second takes a new one, and the first
// learns it at its next write and stops writing; one records at a time.
TEST_F(HistoryStoreBookkeeping, ALockRemovedUnderTheRecorderLeavesOneRecorder) {
    auto first = HistoryStore::open(path, false, manualOptions(clock));
    recordFor(*first, 10, 1);
    first->flush();
    ASSERT_TRUE(QFile::remove(RecorderLock::pathFor(path)));
    LogCapture log;
    auto second = HistoryStore::open(path, false, manualOptions(clock));
    second->flush();
    recordBoth(*first, *second, 20);
    EXPECT_EQ(log.count("was removed or replaced while this program recorded"), 1) << log.all();
    EXPECT_EQ(log.count("Another copy of this program records the history"), 1) << log.all();
    // The file the other copy writes now is not told as written by another program.
    EXPECT_EQ(log.count("by another program"), 0) << log.all();
    EXPECT_EQ(log.count("changed while this program ran"), 0) << log.all();
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE ts > " + number(start + 10) +
                               " AND cpu_user = 1"),
              0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 20);
}

// A backup written over the running store's file in pieces, as cp to a slow disk writes it:
// nothing is judged, set aside or written until it is whole, and then it is the history, with
// only the store's own log kept aside.
TEST_F(HistoryStoreBookkeeping, ACopyWrittenSlowlyOverTheRunningFileIsTheHistoryAfterwards) {
    const QString other = scratchDir() + "/backup/history.sqlite";
    writeHistory(other, start - 86400, start - 86400 + 1799, 7);
    const QByteArray backup = fileBytes(other);
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    recordFor(*store, 30, 1);
    store->flush();

    LogCapture log;
    WriterSteps steps;
    std::thread copier([&] {
        // Written in place, as cp does over an existing file, 4 KiB at a time.
        const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
        steps.step();
        for (qsizetype at = 0; out >= 0 && at < backup.size(); at += 4096) {
            const qsizetype piece = std::min<qsizetype>(4096, backup.size() - at);
            if (::write(out, backup.constData() + at, size_t(piece)) != piece)
                break;
            steps.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (out >= 0)
            ::close(out);
        steps.finish();
    });
    const int recorded = steps.recordAlong(*store, clock, 2);
    copier.join();
    // Once whole: the next writes judge it, and go on in it.
    for (int i = 0; i < 3; ++i) {
        recordFor(*store, 1, 3);
        store->flush();
    }
    store.reset();

    EXPECT_EQ(fileBytes(path).left(16), QByteArray("SQLite format 3", 16));
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check = "
                           "'ok'"),
              1);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"), 1800);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 3"), 3);
    EXPECT_GT(recorded, 0);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), recorded);
    const QStringList aside = setAsideBeside(path);
    EXPECT_EQ(aside.filter(".corrupt-").size(), 0) << aside.join(' ').toStdString();
    EXPECT_EQ(aside.filter("-wal.foreign-").size(), 1) << aside.join(' ').toStdString();
    EXPECT_EQ(log.count("was written by another program while this one ran"), 1) << log.all();
}

} // namespace
