// One history has one recorder at a time. Two sessions of one user may start two trays on one
// home: the second finds the history recorded, reads it for its graphs, writes nothing into it,
// never judges or moves the first one's live log, says so once, and records once the first has
// ended. Every minute and quarter hour stays the mean of its finer rows, whatever writes.

#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr double start = 1800000000;
constexpr const char* another = "Another copy of this program records the history";

// The rolled-up rows that are not the mean of their finer rows, of both tiers: "m1 <ts>
// <stored> != <mean>" lines.
std::vector<std::string> wrongRollUps(const QString& path) {
    TestDatabase db(path);
    std::vector<std::string> wrong;
    const std::pair<const char*, const char*> tiers[] = {{"m1", "raw"}, {"m15", "m1"}};
    for (const auto& [into, from] : tiers) {
        const std::string width = std::string(into) == "m1" ? "60" : "900";
        const std::vector<Row> rows = db.rows(
            "SELECT c.ts, c.cpu_user, AVG(f.cpu_user) FROM " + std::string(into) + " AS c JOIN " +
            from + " AS f ON f.ts >= c.ts AND f.ts < c.ts + " + width + " GROUP BY c.ts");
        for (const Row& row : rows) {
            if (std::abs(row.at(1).value_or(-1) - row.at(2).value_or(-2)) > 1e-9)
                wrong.push_back(std::string(into) + " " + numbers::realText(row.at(0).value_or(0)) +
                                " " + numbers::realText(row.at(1).value_or(-1)) +
                                " != " + numbers::realText(row.at(2).value_or(-2)));
        }
    }
    return wrong;
}

double count(const QString& path, const std::string& sql) {
    TestDatabase db(path);
    return db.rows(sql).at(0).at(0).value_or(-1);
}

// The connections this process has open to the history at `path`, by the descriptors of its log:
// each connection holds the log open. (The file's own descriptor is no measure: SQLite keeps that
// of a closed connection, for the next opening, while another in the process locks the file; and
// the index is opened once per process.)
int connectionsTo(const QString& path) {
    const QString log = QFileInfo(path).canonicalFilePath() + "-wal";
    int held = 0;
    const QDir open("/proc/self/fd");
    for (const QString& fd : open.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        char target[4096];
        const ssize_t size =
            ::readlink(QFile::encodeName(open.filePath(fd)).constData(), target, sizeof target);
        if (size > 0 && QFile::decodeName(QByteArray(target, size)) == log)
            ++held;
    }
    return held;
}

class HistoryRecorder : public testing::Test {
protected:
    // Both record each second for `seconds` seconds: the first `value`, the second `other`.
    void recordBoth(int seconds, double value, double other) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            first->record({{HistoryMetric::cpuUser, value}}, at(clock.now()));
            second->record({{HistoryMetric::cpuUser, other}}, at(clock.now()));
            if (i % 7 == 6) {
                first->flush();
                second->flush();
            }
        }
        first->flush();
        second->flush();
    }

    const QString path = HistoryStore::defaultURL();
    ManualClock clock{start + 17};
    std::unique_ptr<HistoryStore> first;
    std::unique_ptr<HistoryStore> second;
};

TEST_F(HistoryRecorder, TheSecondReadsWritesNothingAndRecordsOnceTheFirstHasEnded) {
    LogCapture log;
    first = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(first, nullptr);
    first->flush(); // the first holds the history from here
    second = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(second, nullptr);
    recordBoth(300, 10, 90);

    EXPECT_EQ(log.count(another), 1) << log.all();
    EXPECT_EQ(second->writeProblem(), "another copy of Morvanex records it");
    EXPECT_EQ(first->writeProblem(), "");
    EXPECT_EQ(count(path, "SELECT count(*) FROM raw WHERE cpu_user = 90"), 0);
    EXPECT_EQ(count(path, "SELECT count(*) FROM raw WHERE cpu_user = 10"), 300);
    EXPECT_EQ(wrongRollUps(path), std::vector<std::string>());
    // Its graphs read what the first records.
    const HistorySeries series = second->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
    ASSERT_TRUE(series.failure.isEmpty()) << series.failure.toStdString();
    ASSERT_FALSE(series.times.empty());
    for (const std::optional<double>& value : series.values.at(HistoryMetric::cpuUser))
        EXPECT_EQ(value, 10.0);

    first.reset();
    for (int i = 0; i < 30; ++i) {
        clock.advance(1);
        second->record({{HistoryMetric::cpuUser, 50}}, at(clock.now()));
        if (i % 10 == 9)
            second->flush();
    }
    EXPECT_EQ(second->writeProblem(), "");
    second.reset();
    EXPECT_EQ(log.count("is recorded by this program from now on"), 1) << log.all();
    EXPECT_GE(count(path, "SELECT count(*) FROM raw WHERE cpu_user = 50"), 20);
    EXPECT_EQ(wrongRollUps(path), std::vector<std::string>());
    EXPECT_EQ(setAsideBeside(path), QStringList());
}

// Clearing is the recorder's: the second says why it cleared nothing, and clears once the first
// has ended, without waiting for a write to notice that.
TEST_F(HistoryRecorder, TheSecondClearsNothingWhileTheFirstRecordsAndSaysWhy) {
    first = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(first, nullptr);
    first->flush();
    second = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(second, nullptr);
    recordBoth(60, 10, 90);
    const QString folder = QFileInfo(path).absolutePath();
    writeFile(folder + "/history.sqlite.corrupt-1700000000", "rows");

    std::optional<QString> notCleared;
    second->clear([&](const QString& reason) { notCleared = reason; });
    ASSERT_TRUE(waitUntil([&] { return notCleared.has_value(); }));
    EXPECT_EQ(*notCleared, "another copy of Morvanex records it; clear it there");
    EXPECT_EQ(count(path, "SELECT count(*) FROM raw WHERE cpu_user = 10"), 60);
    EXPECT_EQ(setAsideBeside(path), QStringList{"history.sqlite.corrupt-1700000000"});

    first.reset();
    notCleared.reset();
    second->clear([&](const QString& reason) { notCleared = reason; });
    ASSERT_TRUE(waitUntil([&] { return notCleared.has_value(); }));
    EXPECT_EQ(*notCleared, "");
    EXPECT_EQ(count(path, "SELECT count(*) FROM raw"), 0);
    EXPECT_EQ(setAsideBeside(path), QStringList());
    EXPECT_EQ(second->writeProblem(), "");
}

// The file's status changed while the first records (the situation that made a second one take
// the live log for another file's): the second starts, and the log stays where it is, whole.
TEST_F(HistoryRecorder, TheSecondNeverTouchesTheFirstOnesLiveLog) {
    first = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 60; ++i) {
        clock.advance(1);
        first->record({{HistoryMetric::cpuUser, 4}}, at(clock.now()));
    }
    first->flush();
    const QByteArray log = fileBytes(path + "-wal");
    ASSERT_FALSE(log.isEmpty());
    // Changed after the log's last write, by a clock that tells them apart.
    const qint64 logWritten = QFileInfo(path + "-wal").lastModified().toMSecsSinceEpoch();
    ASSERT_TRUE(waitUntil([&] { return QDateTime::currentMSecsSinceEpoch() > logWritten + 20; }));
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);

    second = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(second, nullptr);
    second->flush();
    EXPECT_EQ(fileBytes(path + "-wal"), log);
    EXPECT_EQ(setAsideBeside(path), QStringList());
    // An agent reads the first one's rows meanwhile.
    auto agent = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(agent, nullptr);
    const HistorySeries series = agent->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
    EXPECT_FALSE(series.times.empty());
    for (const std::optional<double>& value : series.values.at(HistoryMetric::cpuUser))
        EXPECT_EQ(value, 4.0);
    agent.reset();
    second.reset();
    first.reset();
    EXPECT_EQ(count(path, "SELECT count(*) FROM raw WHERE cpu_user = 4"), 60);
}

// The second reads for its graphs and lets the file go at once: it has no reader's idle timer, and
// a connection it kept would keep the first from setting aside a log that is not the file's.
TEST_F(HistoryRecorder, TheSecondHoldsNothingOpenBetweenItsReads) {
    LogCapture log;
    first = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < 30; ++i) {
        clock.advance(1);
        first->record({{HistoryMetric::cpuUser, 10}}, at(clock.now()));
    }
    first->flush();
    ASSERT_EQ(connectionsTo(path), 1);

    second = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(second, nullptr);
    second->flush();
    ASSERT_TRUE(second->recordedElsewhere()) << log.all();
    EXPECT_EQ(log.count(another), 1) << log.all();
    for (int read = 0; read < 2; ++read) {
        const HistorySeries series = second->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
        ASSERT_TRUE(series.failure.isEmpty()) << series.failure.toStdString();
        EXPECT_FALSE(series.times.empty());
        EXPECT_EQ(connectionsTo(path), 1) << "after read " << read + 1;
    }
}

// Below the store, two connections that both write into the same minutes (as two recorders did
// before one was made to wait): each learns what the other wrote before it rolls up.
TEST(HistoryTwoWriters, EveryRolledUpRowIsTheMeanOfItsFinerRows) {
    const QString path = HistoryStore::defaultURL();
    auto one = HistoryDatabase::openWritable(path, std::int64_t(start));
    auto two = HistoryDatabase::openWritable(path, std::int64_t(start));
    ASSERT_TRUE(one.database && two.database);
    for (std::int64_t t = std::int64_t(start); t < std::int64_t(start) + 1860; t += 10) {
        for (int writer = 0; writer < 2; ++writer) {
            std::vector<HistorySample> batch;
            for (std::int64_t s = t + writer * 5; s < t + writer * 5 + 5; ++s) {
                HistorySample sample;
                sample.time = s;
                sample.values.fill(std::numeric_limits<double>::quiet_NaN());
                sample.values[metricIndex(HistoryMetric::cpuUser)] = writer == 0 ? 30 : 70;
                batch.push_back(sample);
            }
            HistoryDatabase& database = writer == 0 ? *one.database : *two.database;
            ASSERT_TRUE(database.write(batch).failure.isEmpty());
        }
    }
    HistoryDatabase::close(std::move(*one.database));
    HistoryDatabase::close(std::move(*two.database));
    EXPECT_EQ(count(path, "SELECT count(*) FROM m1"), 31);
    EXPECT_EQ(wrongRollUps(path), std::vector<std::string>());
}

// Clear History removes the rows set aside beside the history too, and nothing else there.
TEST(HistoryClear, RemovesWhatWasSetAsideBesideTheHistoryAndNothingElse) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(start);
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    store->record({{HistoryMetric::cpuUser, 1}}, at(start));
    store->flush();
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList setAside{
        "history.sqlite.corrupt-1700000000", "history.sqlite.corrupt-1700000000-wal",
        "history.sqlite.corrupt-1700000000.2", "history.sqlite-wal.foreign-1700000100",
        "history.sqlite-shm.foreign-1700000100"};
    const QStringList others{"history.sqlite.bak", "notes.txt", "other.sqlite.corrupt-1",
                             "history.sqlite-wal.foreigner"};
    for (const QString& name : setAside + others)
        writeFile(folder + "/" + name, "rows");
    // An agent's store only reads: its clear removes nothing.
    auto agent = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(agent, nullptr);
    std::optional<QString> notCleared;
    agent->clear([&](const QString& reason) { notCleared = reason; });
    ASSERT_TRUE(waitUntil([&] { return notCleared.has_value(); }));
    EXPECT_EQ(*notCleared, "this copy of Morvanex only reads it");
    for (const QString& name : setAside)
        EXPECT_TRUE(QFileInfo::exists(folder + "/" + name)) << name.toStdString();
    agent.reset();

    notCleared.reset();
    store->clear([&](const QString& reason) { notCleared = reason; });
    ASSERT_TRUE(waitUntil([&] { return notCleared.has_value(); }));
    EXPECT_EQ(*notCleared, "");
    for (const QString& name : setAside)
        EXPECT_FALSE(QFileInfo::exists(folder + "/" + name)) << name.toStdString();
    for (const QString& name : others)
        EXPECT_EQ(fileBytes(folder + "/" + name), "rows") << name.toStdString();
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(QFileInfo::exists(path + "-recorder"));
}

} // namespace
