/*
 * Checks that stores opened on the same file as a writer (second argument false) and readers
 * (true) stay consistent with each other. A reader opened before the file exists starts reading it
 * once a writer has made it. A reader thread polling while the writer flushes in batches sees only
 * whole, aligned, growing series. Queries leave nothing that blocks a full checkpoint. A recorder
 * killed mid-run leaves an intact file that reopens normally.
 */
#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryStore.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace morvanex;
using namespace morvanex::test;

namespace {

// Every sample is dated at most 600 seconds before this, so all of them fall inside the hour
// range.
constexpr double now = 1700000400;

TEST(HistoryConcurrency, AReaderOpenedBeforeTheFileExistsSeesHistoryOnceItDoes) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    auto reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    // Opening a reader alone must not create the file.
    EXPECT_FALSE(QFileInfo::exists(path));

    auto writer = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(writer, nullptr);
    // The writer exists but has recorded nothing, so the reader still answers an empty series.
    EXPECT_TRUE(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    writer->record({{HistoryMetric::cpuUser, 30}}, at(now - 5));
    writer->flush();
    const HistorySeries series = reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
    EXPECT_EQ(series.values.at(HistoryMetric::cpuUser), (std::vector<std::optional<double>>{30}));
}

TEST(HistoryConcurrency, AWriterAndAReaderAtOnce) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    auto writer = HistoryStore::open(path, false, manualOptions(clock));
    writer->flush(); // the queue has made the file and its tables
    auto reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(writer, nullptr);
    ASSERT_NE(reader, nullptr);

    constexpr int samples = 600;
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<bool> consistent = true;
    std::thread readerThread([&] {
        std::size_t seen = 0;
        // The loop keeps reading until the writer is done and at least one read has happened, so
        // `reads` is above zero even if the writer finishes first.
        while (!done.load() || reads.load() == 0) {
            const HistorySeries series =
                reader->loadNow({HistoryMetric::cpuUser, HistoryMetric::fan}, HistoryRange::hour);
            const auto& cpu = series.values.at(HistoryMetric::cpuUser);
            const auto& fan = series.values.at(HistoryMetric::fan);
            // Committed batches only, never fewer points than before, lists always aligned.
            if (series.times.size() < seen || cpu.size() != series.times.size() ||
                fan.size() != series.times.size())
                consistent = false;
            for (std::size_t i = 0; i < cpu.size(); ++i) {
                // An empty optional also differs from 1.0 or 2.0, so a point missing from either
                // list counts as inconsistent.
                if (cpu[i] != 1.0 || fan[i] != 2.0)
                    consistent = false;
            }
            seen = series.times.size();
            ++reads;
        }
    });
    for (int i = 0; i < samples; ++i) {
        writer->record({{HistoryMetric::cpuUser, 1}, {HistoryMetric::fan, 2}},
                       at(now - samples + i));
        // Flushes every 15 samples (at i = 14, 29, …), so the reader sees 40 committed batches;
        // the flush after the loop writes whatever is left.
        if (i % 15 == 14)
            writer->flush();
    }
    writer->flush();
    done = true;
    readerThread.join();
    EXPECT_TRUE(consistent);
    EXPECT_GT(reads.load(), 0);
    // The hour range answers one point per ten seconds: 600 samples give 60 points.
    EXPECT_EQ(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.size(),
              std::size_t(samples / 10));
}

// A reader that kept a statement open would pin its snapshot, and the log could never be
// checkpointed back into the database: it would grow for as long as the reader lives.
TEST(HistoryConcurrency, QueriesLeaveNothingThatHoldsUpACheckpoint) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    auto writer = HistoryStore::open(path, false, manualOptions(clock));
    auto reader = HistoryStore::open(path, true, manualOptions(clock));
    for (int i = 0; i < 100; ++i)
        writer->record({{HistoryMetric::cpuUser, double(i)}}, at(now - 100 + i));
    writer->flush();
    for (const HistoryRange range : allCases<HistoryRange>()) {
        EXPECT_FALSE(reader->loadNow({HistoryMetric::cpuUser}, range).times.empty());
        EXPECT_FALSE(writer->loadNow({HistoryMetric::cpuUser}, range).times.empty());
    }
    TestDatabase db(path);
    // With no busy wait, a snapshot still held by a reader makes the checkpoint report busy at
    // once instead of waiting.
    db.exec("PRAGMA busy_timeout=0");
    // busy, log frames, frames checkpointed
    EXPECT_EQ(db.rows("PRAGMA wal_checkpoint(TRUNCATE)").at(0).at(0), 0);
    // A TRUNCATE checkpoint that completes leaves the log at zero bytes.
    EXPECT_EQ(QFileInfo(path + "-wal").size(), 0);
}

TEST(HistoryConcurrency, AKilledRecorderLeavesACleanFileWithEverythingItFlushed) {
    const QString path = HistoryStore::defaultURL();
    const std::int64_t first = 1700000000;
    // Let it run through a good number of flushes, then kill it wherever it is.
    const std::int64_t lastFlushed = killRecorder(path, first, 40);
    // At least 200 seconds, first through first + 199, must have been flushed before the kill.
    ASSERT_GE(lastFlushed, first + 199);

    {
        TestDatabase db(path);
        EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok");
        const std::string flushed = " FROM raw WHERE ts <= " + numbers::integerText(lastFlushed);
        // One row per second with no gap: for lastFlushed = first + 199, that is 200 rows starting
        // at first.
        EXPECT_EQ(db.rows("SELECT count(*), min(ts)" + flushed).at(0),
                  (Row{double(lastFlushed - first + 1), double(first)}));
        // Every flushed second holds the values recorded for it.
        EXPECT_EQ(db.rows("SELECT count(*)" + flushed + " AND (fan <> 1000 + ts - " +
                          numbers::integerText(first) + " OR cpu_user <> (ts - " +
                          numbers::integerText(first) + ") % 100)")
                      .at(0),
                  (Row{0}));
        EXPECT_GT(db.rows("SELECT count(*) FROM m1").at(0).at(0).value_or(0), 0);
    }
    // The clock is set to the last flushed second, so the hour range still covers the flushed
    // rows.
    const ManualClock clock{static_cast<double>(lastFlushed)};
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    store->flush(); // the queue has opened the file
    // A file judged unusable would be set aside under this name, so its absence shows the killed
    // file was accepted.
    EXPECT_FALSE(QFileInfo::exists(path + ".corrupt-" +
                                   QString::fromStdString(numbers::integerText(lastFlushed))));
    EXPECT_FALSE(store->loadNow({HistoryMetric::fan}, HistoryRange::hour).times.empty());
}

} // namespace
