// Clearing the history works for every tier or not at all: a clear that cannot delete the rows
// (a full disk, another program holding the file for writing, a copy put over the file not whole
// yet) says why, and drops nothing, neither the rows nor the samples still waiting to be written,
// which are written as usual once writing works.

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"
#include "support/EndsInChild.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000;

void recordFor(HistoryStore& store, ManualClock& clock, int seconds, double value) {
    for (int i = 0; i < seconds; ++i) {
        clock.advance(1);
        store.record({{HistoryMetric::cpuUser, value}}, at(clock.now()));
    }
}

// Clears, and waits for the answer.
QString clearNow(HistoryStore& store) {
    std::optional<QString> answer;
    store.clear([&](const QString& notCleared) { answer = notCleared; });
    if (!waitUntil([&] { return answer.has_value(); }))
        return QStringLiteral("no answer");
    return *answer;
}

std::int64_t rowsOf(const QString& path, const char* table) {
    return std::int64_t(scalar(path, std::string("SELECT count(*) FROM ") + table).value_or(-1));
}

// A failure that keeps the history from being cleared for a while, and how it is said.
struct Refusal {
    const char* name;
    const char* said;
    bool ownFileSystem; // the history's folder gets a small file system of its own
    // Sets the failure up for the history at `path`; the returned call lifts it.
    std::function<std::function<void()>(const QString& path)> begin;
};

// Another program's write transaction, held past the store's wait for it.
std::function<void()> holdWriteTransaction(const QString& path) {
    auto holder = std::make_shared<TestDatabase>(path);
    EXPECT_EQ(holder->exec("BEGIN IMMEDIATE"), SQLITE_OK);
    return [holder] { EXPECT_EQ(holder->exec("COMMIT"), SQLITE_OK); };
}

// The history's folder on a file system of its own, filled up by another file.
std::function<void()> fillTheDisk(const QString& path) {
    const QString filler = QFileInfo(path).absolutePath() + "/filler";
    QFile fill(filler);
    EXPECT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (fill.write(block) == block.size()) {
    }
    return [filler] { EXPECT_TRUE(QFile::remove(filler)); };
}

class HistoryClearRefused : public testing::TestWithParam<Refusal> {};

TEST_P(HistoryClearRefused, SaysWhyAndDropsNothing) {
    if (GetParam().ownFileSystem && ::geteuid() != 0)
        GTEST_SKIP() << "a small file system of the test's own takes a mount namespace (root)";
    const Refusal refusal = GetParam();
    const QString folder = scratchDir() + "/small";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + "/history.sqlite";
    ASSERT_TRUE(endsInChild([&] {
        // The disk is filled inside a mount namespace of the child's own.
        if (refusal.ownFileSystem) {
            const QByteArray where = QFile::encodeName(folder);
            CHILD_CHECK(::unshare(CLONE_NEWNS) == 0);
            CHILD_CHECK(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0);
            CHILD_CHECK(::mount("morvanex-test", where.constData(), "tmpfs", 0, "size=2m") == 0);
        }
        ManualClock clock{double(start)};
        LogCapture log;
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        recordFor(*store, clock, 300, 1);
        store->flush();
        // Waiting to be written as the clear is asked for: these must not go with a refusal.
        recordFor(*store, clock, 20, 2);
        const std::function<void()> lift = refusal.begin(path);
        recordFor(*store, clock, 10, 2);
        store->flush();
        recordFor(*store, clock, 10, 2);

        const QString notCleared = clearNow(*store);
        std::fprintf(stderr, "not cleared: %s\n", qUtf8Printable(notCleared));
        CHILD_CHECK(notCleared.contains(QString::fromUtf8(refusal.said)));
        CHILD_CHECK(log.count("was not cleared") == 1);
        CHILD_CHECK(log.count("The cleared history") == 0);

        lift();
        recordFor(*store, clock, 5, 3);
        store->flush();
        CHILD_CHECK(store->writeProblem().isEmpty());
        // Every row of every tier, and every sample recorded before and after the click.
        CHILD_CHECK(rowsOf(path, "raw") == 345);
        CHILD_CHECK(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2") == 40);
        CHILD_CHECK(rowsOf(path, "m1") >= 5);
        CHILD_CHECK(rowsOf(path, "m15") >= 1);
        const HistorySeries hour = store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
        CHILD_CHECK(hour.failure.isEmpty() && !hour.times.empty());

        // Once it can, the clear removes everything, the samples waiting included.
        recordFor(*store, clock, 5, 4);
        CHILD_CHECK(clearNow(*store).isEmpty());
        CHILD_CHECK(rowsOf(path, "raw") == 0 && rowsOf(path, "m1") == 0 &&
                    rowsOf(path, "m15") == 0);
        CHILD_CHECK(store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    }));
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, HistoryClearRefused,
    testing::Values(Refusal{"AnotherProgramsWriteTransaction", "another program holds it", false,
                            holdWriteTransaction},
                    Refusal{"AFullDisk", "the disk is full", true, fillTheDisk}),
    [](const testing::TestParamInfo<Refusal>& row) { return std::string(row.param.name); });

// A copy being put over the file, paused halfway: the clear is refused for now, and the samples
// recorded before it are written into the copy once it is whole.
TEST(HistoryClear, ACopyNotWholeYetIsNotClearedAndItsSamplesAreKept) {
    const QString path = HistoryStore::defaultURL();
    const QString other = scratchDir() + "/backup/history.sqlite";
    QDir().mkpath(QFileInfo(other).absolutePath());
    writeHistory(other, start - 86400, start - 86400 + 1799, 7);
    const QByteArray backup = fileBytes(other);
    ManualClock clock{double(start)};
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    recordFor(*store, clock, 30, 1);
    store->flush();

    // The first half, in place, as cp writes over an existing file; the rest after the clear.
    const int out = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_TRUNC);
    ASSERT_GE(out, 0);
    const qsizetype half = backup.size() / 2 / 4096 * 4096;
    ASSERT_EQ(::write(out, backup.constData(), size_t(half)), half);
    recordFor(*store, clock, 10, 2);
    store->flush();
    recordFor(*store, clock, 10, 2);

    LogCapture log;
    const QString notCleared = clearNow(*store);
    // Said as what is happening and when clearing can work: the copy is seen paused, or, on a
    // machine too busy to see it stay still a moment, still being written.
    const QStringList refusals = {
        "a copy being put at its path is not whole yet; try again once the copy has ended",
        "another program keeps changing it; try again once it has stopped"};
    EXPECT_TRUE(refusals.contains(notCleared)) << notCleared.toStdString();
    EXPECT_EQ(log.count("was not cleared"), 1) << log.all();

    ASSERT_EQ(::write(out, backup.constData() + half, size_t(backup.size() - half)),
              backup.size() - half);
    ::close(out);
    recordFor(*store, clock, 5, 3);
    EXPECT_TRUE(waitUntil([&] {
        store->flush();
        return scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 3") == 5;
    }));
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 7"), 1800);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 2"), 20);
    EXPECT_EQ(scalar(path, "SELECT count(*) FROM raw WHERE cpu_user = 1"), 0);
}

} // namespace
