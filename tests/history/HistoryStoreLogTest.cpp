#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr double now = 1700000400;
// One sample a flush, each its own commit: several pages of log apiece, so this many make a
// log well past the length at which it is copied back into the database.
constexpr int longLogFlushes = 120;

// Rows of "raw" in a copy of the database file, with or without its log. Without it: what has
// been copied back into the file (no table yet counts as none).
std::optional<double> rawRows(const QString& path, bool withLog) {
    const QString copy = scratchDir() + "/copy.sqlite";
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + suffix);
    if (!QFile::copy(path, copy) || (withLog && !QFile::copy(path + "-wal", copy + "-wal")))
        return std::nullopt;
    TestDatabase db(copy);
    const std::vector<Row> tables =
        db.rows("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'raw'");
    if (tables.size() != 1 || tables.front().empty())
        return std::nullopt;
    if (tables.front().front() == 0.0)
        return 0.0;
    const std::vector<Row> rows = db.rows("SELECT COUNT(*) FROM raw");
    return rows.size() == 1 && !rows.front().empty() ? rows.front().front() : std::nullopt;
}

void recordFlushingEach(HistoryStore& store, int count) {
    for (int i = 0; i < count; ++i) {
        store.record({{HistoryMetric::cpuUser, double(i)}}, at(now - count + i));
        store.flush();
    }
}

bool logOrIndexBeside(const QString& path) {
    return QFile::exists(path + "-wal") || QFile::exists(path + "-shm");
}

// The history is the file alone: closing copies the log into it, the sample still pending
// too, and removes the log and its index.
TEST(HistoryLog, ClosingLeavesTheFileAloneHoldingEveryRow) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    {
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        ASSERT_NE(store, nullptr);
        recordFlushingEach(*store, longLogFlushes);
        store->record({{HistoryMetric::cpuUser, 99}}, at(now));
    } // closed with one sample still pending
    EXPECT_FALSE(logOrIndexBeside(path));
    EXPECT_EQ(rawRows(path, false), double(longLogFlushes + 1));
}

// An agent's reader is open when the writer closes, so the writer's close is not the last: the
// file alone holds every row all the same, and the reader, the last to close, removes the log
// and index it cannot write.
TEST(HistoryLog, AReaderThatClosesLastLeavesTheFileAlone) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    auto writer = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(writer, nullptr);
    recordFlushingEach(*writer, 10);
    auto reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());

    writer.reset();
    EXPECT_EQ(rawRows(path, false), 10.0);
    EXPECT_FALSE(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    reader.reset();
    EXPECT_FALSE(logOrIndexBeside(path));

    // A reader alone: it opens the log and index itself, and removes them as it lets the file go
    // once reads stop coming.
    reader = HistoryStore::open(path, true, manualOptions(clock));
    ASSERT_NE(reader, nullptr);
    EXPECT_FALSE(logOrIndexBeside(path)); // opened and let go at once
    EXPECT_FALSE(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    EXPECT_TRUE(waitUntil([&] { return !logOrIndexBeside(path); }));
    EXPECT_FALSE(reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    reader.reset();
    EXPECT_FALSE(logOrIndexBeside(path));
    EXPECT_EQ(rawRows(path, false), 10.0);
}

// The timed flush copies a long log back while the application runs, so the log does not grow
// for as long as it runs: flushes asked for never copy, so the file alone holds rows before the
// store closes only through the timed flush.
TEST(HistoryLog, TheTimedFlushCopiesALongLogBack) {
    const QString path = HistoryStore::defaultURL();
    ManualClock clock(now);
    HistoryStore::Options options = manualOptions(clock);
    options.flushInterval = std::chrono::milliseconds(20);
    auto store = HistoryStore::open(path, false, options);
    ASSERT_NE(store, nullptr);
    recordFlushingEach(*store, longLogFlushes);
    EXPECT_TRUE(waitUntil([&] { return rawRows(path, false).value_or(0) > 0; }));
}

} // namespace
