/*
 * Checks what HistoryStore reads back and what clearing removes: each range's table, bucket width
 * and span, how buckets start and average, how absent and repeated metrics appear, and how load
 * and clear report back. The HistoryQuery fixture opens a writable store on the default file at a
 * set clock time, then plants rows straight into its tables through a separate connection, so each
 * read is checked against known rows. Samples given to record show up in loadNow without an
 * explicit flush, and load hands its result to a callback on the main thread.
 */
#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryStore.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

using Values = std::vector<std::optional<double>>;
// An absent value in an expected list: a bucket where the metric has no value reads as an empty
// optional.
const std::optional<double> null;

// Writes a number as text for the SQL that plant builds.
std::string number(double value) {
    return numbers::realText(value);
}

class HistoryQuery : public testing::Test {
protected:
    // The clock is set before opening so the opening prune runs at that time; a null store is
    // returned as is, for callers to check.
    std::unique_ptr<HistoryStore> open(double now) {
        clock.set(now);
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        if (store)
            store->flush(); // the opening prune is done before rows are planted
        return store;
    }

    // INSERT OR REPLACE lets a planted row overwrite one already stored at the same second; each
    // call opens and closes its own connection.
    void plant(const std::string& table, double ts, const std::string& column, double value) {
        TestDatabase db(path);
        db.exec("INSERT OR REPLACE INTO " + table + " (ts, " + column + ") VALUES (" + number(ts) +
                ", " + number(value) + ")");
    }

    const QString path = HistoryStore::defaultURL();
    ManualClock clock;
};

TEST_F(HistoryQuery, EachRangeReadsItsTableInItsBucketsOverItsSpan) {
    struct Case {
        HistoryRange range;
        std::string table;
        double bucket;
        double span;
    };
    const double now = 1800000000; // a multiple of every bucket
    // Expected table, bucket and span per range: live and hour both read raw at 10 s over an hour,
    // while month reads m15 in hour-long buckets.
    for (const Case& c : std::vector<Case>{
             {HistoryRange::live, "raw", 10, 3600},
             {HistoryRange::hour, "raw", 10, 3600},
             {HistoryRange::day, "m1", 300, 86400},
             {HistoryRange::week, "m15", 1800, 604800},
             {HistoryRange::month, "m15", 3600, 2592000},
         }) {
        SCOPED_TRACE(rawValue(c.range).toStdString());
        // Each case starts with no file, so rows planted for an earlier range cannot appear; the
        // previous case's store is closed at the end of the loop, before this removal.
        QFile::remove(path);
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        auto store = open(now);
        ASSERT_NE(store, nullptr);
        // A decoy in every other table, then the range's own rows: one just before the span
        // (a point too many if read), one at its start, and a recent pair sharing a bucket.
        for (const char* table : {"raw", "m1", "m15"}) {
            // Decoys at now-1 holding -1000: reading the wrong table would pull the recent
            // bucket's mean away from 8.
            if (table != c.table)
                plant(table, now - 1, "cpu_user", -1000);
        }
        const double start = now - c.span;
        // Traced for hour: start is now-3600, so the row at start-1 falls outside, start gives
        // 100, and now-9 and now-1 share the bucket at now-10, whose mean of 7 and 9 is 8.
        plant(c.table, start - 1, "cpu_user", 1000);
        plant(c.table, start, "cpu_user", 100);
        plant(c.table, now - c.bucket + 1, "cpu_user", 7);
        plant(c.table, now - 1, "cpu_user", 9);

        const HistorySeries series = store->loadNow({HistoryMetric::cpuUser}, c.range);
        EXPECT_EQ(series.bucket, c.bucket);
        EXPECT_EQ(series.times, (std::vector<double>{start, now - c.bucket}));
        EXPECT_EQ(series.values.at(HistoryMetric::cpuUser), (Values{100, 8}));
        store.reset();
    }
}

TEST_F(HistoryQuery, AFirstBucketBeforeTheRangeStartAveragesOnlyRowsFromTheStart) {
    const double bucket = 1700000100;        // a five-minute boundary
    const double now = bucket + 100 + 86400; // the range starts 100 s into that bucket
    auto store = open(now);
    // m1 rows at each minute of that bucket, holding 1 to 5; only those at +120, +180 and +240 lie
    // at or after the range start.
    for (int minute = 0; minute < 5; ++minute)
        plant("m1", bucket + 60 * minute, "cpu_user", minute + 1);
    const HistorySeries series = store->loadNow({HistoryMetric::cpuUser}, HistoryRange::day);
    ASSERT_FALSE(series.times.empty());
    // The bucket keeps its aligned time even though its first minutes fall before the range.
    EXPECT_EQ(series.times.front(), bucket);
    EXPECT_EQ(series.values.at(HistoryMetric::cpuUser).front(), 4); // mean of 3, 4, 5
}

TEST_F(HistoryQuery, AbsentValuesAndEqualLengthLists) {
    const double now = 1700000400;
    auto store = open(now);
    // Bucket now-60: processor and temperature, no fan. Bucket now-30: all three.
    store->record({{HistoryMetric::cpuUser, 10}, {HistoryMetric::temperature, 50}}, at(now - 60));
    store->record({{HistoryMetric::cpuUser, 20},
                   {HistoryMetric::temperature, 60},
                   {HistoryMetric::fan, 1800}},
                  at(now - 30));
    // Metrics are asked in an order unlike the one recorded; values are keyed by metric, and each
    // list is as long as times.
    const HistorySeries series =
        store->loadNow({HistoryMetric::temperature, HistoryMetric::fan, HistoryMetric::cpuUser},
                       HistoryRange::live);
    EXPECT_EQ(series.times, (std::vector<double>{now - 60, now - 30}));
    EXPECT_EQ(series.values.size(), 3u);
    EXPECT_EQ(series.values.at(HistoryMetric::temperature), (Values{50, 60}));
    EXPECT_EQ(series.values.at(HistoryMetric::fan), (Values{null, 1800}));
    EXPECT_EQ(series.values.at(HistoryMetric::cpuUser), (Values{10, 20}));
    // live and hour read the same raw rows at the same 10 s bucket, so the whole series matches.
    EXPECT_EQ(series, store->loadNow(
                          {HistoryMetric::temperature, HistoryMetric::fan, HistoryMetric::cpuUser},
                          HistoryRange::hour));
}

TEST_F(HistoryQuery, AMetricAskedTwiceHasOneList) {
    const double now = 1700000400;
    auto store = open(now);
    store->record({{HistoryMetric::power, 12}}, at(now - 5));
    // The repeated metric collapses into a single map key.
    const HistorySeries series =
        store->loadNow({HistoryMetric::power, HistoryMetric::power}, HistoryRange::hour);
    EXPECT_EQ(series.values.size(), 1u);
    EXPECT_EQ(series.values.at(HistoryMetric::power), (Values{12}));
}

TEST_F(HistoryQuery, NoRowsGiveEmptyListsAndNoTablesGiveNoLists) {
    auto store = open(1700000000);
    // The tables exist but hold nothing: the metric still gets a list, an empty one, and the
    // bucket is the week's.
    const HistorySeries empty = store->loadNow({HistoryMetric::fan}, HistoryRange::week);
    EXPECT_TRUE(empty.times.empty());
    EXPECT_EQ(empty.values, (std::map<HistoryMetric, Values>{{HistoryMetric::fan, {}}}));
    EXPECT_EQ(empty.bucket, 1800);
    store.reset();

    const QString bare = scratchDir() + "/bare.sqlite";
    // A database with no history tables, opened read-only: no list at all comes back, yet the
    // bucket still follows the range.
    TestDatabase(bare).exec("CREATE TABLE unrelated (x)");
    auto reader = HistoryStore::open(bare, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    const HistorySeries none = reader->loadNow({HistoryMetric::fan}, HistoryRange::month);
    EXPECT_TRUE(none.times.empty());
    EXPECT_TRUE(none.values.empty());
    EXPECT_EQ(none.bucket, 3600);
}

TEST_F(HistoryQuery, LoadCompletesOnTheMainThreadWithWhatWasJustRecorded) {
    const double now = 1700000400;
    auto store = open(now);
    // Recorded but not flushed; at now-1 it lands in the 10 s bucket that starts at now-10.
    store->record({{HistoryMetric::download, 2048}}, at(now - 1));
    std::optional<HistorySeries> received;
    QThread* thread = nullptr;
    int calls = 0;
    store->load({HistoryMetric::download}, HistoryRange::live, [&](HistorySeries series) {
        received = std::move(series);
        thread = QThread::currentThread();
        ++calls;
    });
    ASSERT_TRUE(waitUntil([&] { return received.has_value(); }));
    EXPECT_EQ(thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(received->times, (std::vector<double>{now - 10}));
    EXPECT_EQ(received->values.at(HistoryMetric::download), (Values{2048}));
    // Runs any events still queued, so a second call of the callback would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
}

TEST_F(HistoryQuery, LoadWithoutMetricsStillFlushes) {
    const double now = 1700000400;
    auto store = open(now);
    store->record({{HistoryMetric::upload, 1}}, at(now - 1));
    std::optional<HistorySeries> received;
    // An empty metric list: the pending sample must still reach the file.
    store->load({}, HistoryRange::live, [&](HistorySeries series) { received = series; });
    ASSERT_TRUE(waitUntil([&] { return received.has_value(); }));
    // No times and no lists, only the live bucket of 10.
    EXPECT_EQ(*received, (HistorySeries{{}, {}, 10, {}}));
    TestDatabase db(path);
    // The pending upload sample reached the raw table's net_up column.
    EXPECT_EQ(db.rows("SELECT net_up FROM raw"), (std::vector<Row>{{1}}));
}

TEST_F(HistoryQuery, ClearDeletesEverythingAndDropsWhatIsPending) {
    const double now = 1700000400;
    auto store = open(now);
    store->record({{HistoryMetric::cpuUser, 1}}, at(now - 100));
    store->flush();
    store->record({{HistoryMetric::cpuUser, 2}}, at(now - 50)); // pending when clearing
    bool cleared = false;
    // The callback's argument is the reason nothing was cleared; this test only waits for the
    // call.
    store->clear([&](const QString&) { cleared = true; });
    ASSERT_TRUE(waitUntil([&] { return cleared; }));
    // Every range reads empty, so neither the flushed row nor the pending sample survives.
    for (const HistoryRange range : allCases<HistoryRange>())
        EXPECT_TRUE(store->loadNow({HistoryMetric::cpuUser}, range).times.empty());
    TestDatabase db(path);
    EXPECT_EQ(db.rows("SELECT (SELECT count(*) FROM raw) + (SELECT count(*) FROM m1) + "
                      "(SELECT count(*) FROM m15)"),
              (std::vector<Row>{{0}}));

    // Recording works again after the clear, and loadNow sees the new sample with no flush in
    // between.
    store->record({{HistoryMetric::cpuUser, 3}}, at(now - 5));
    EXPECT_EQ(store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).values,
              (std::map<HistoryMetric, Values>{{HistoryMetric::cpuUser, {3}}}));
}

TEST_F(HistoryQuery, ASampleRecordedOnceClearingWasAskedStays) {
    const double now = 1700000400;
    auto store = open(now);
    store->record({{HistoryMetric::cpuUser, 1}}, at(now - 50));
    bool cleared = false;
    store->clear([&](const QString&) { cleared = true; });
    store->record({{HistoryMetric::cpuUser, 2}}, at(now - 40)); // before the clearing is done
    ASSERT_TRUE(waitUntil([&] { return cleared; }));
    // Only the sample at now-40 remains: the one at now-50 was pending when clear was asked and
    // went with it.
    EXPECT_EQ(store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).values,
              (std::map<HistoryMetric, Values>{{HistoryMetric::cpuUser, {2}}}));
}

TEST_F(HistoryQuery, ClearOnAReadOnlyStoreRemovesNothingButCompletes) {
    const double now = 1700000400;
    auto writer = open(now);
    writer->record({{HistoryMetric::cpuUser, 1}}, at(now - 5));
    writer->flush();
    // A second store on the same file, opened read-only.
    auto reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    bool cleared = false;
    reader->clear([&](const QString&) { cleared = true; });
    ASSERT_TRUE(waitUntil([&] { return cleared; }));
    // The callback still runs, but the writer's row is still there.
    EXPECT_EQ(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.size(), 1u);
}

} // namespace
