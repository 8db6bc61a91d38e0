// A history whose folder stopped answering (a home on a share whose server went away) holds the
// store's own queue and nothing else: making the store, recording, and the way out return on
// the caller's thread, the way out waits a bounded time and says what it leaves unwritten, and
// what the queue holds is written should the folder answer again. A way out held by another
// program's reader, after every sample was written, loses nothing, and says so.

#include "history/HistoryStore.h"
#include "history/HistoryTestSupport.h"
#include "history/RecorderLock.h"
#include "history/Sqlite.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

constexpr double start = 1'700'000'000;

// Whether the file at `path` holds `rows` one-second rows and nothing beside it: the queue let
// go has written what it held and closed the file.
bool closedHolding(const QString& path, std::int64_t rows) {
    if (!QFile::exists(path))
        return false;
    // Read through a connection of the test's own, which, closing last, takes the log away.
    const bool holds =
        TestDatabase(path).rows("SELECT COUNT(*) FROM raw") == std::vector<Row>{{double(rows)}};
    return holds && !QFile::exists(path + QStringLiteral("-wal"));
}

// Holds every thread but the test's own that reads the clock, as a file system that stopped
// answering holds whoever touches it; shared, as the held queue outlives the store.
struct Hold {
    std::mutex mutex;
    std::condition_variable released;
    bool holding = true;
    std::atomic<int> held = 0;
    std::thread::id test = std::this_thread::get_id();

    void passOrWait() {
        if (std::this_thread::get_id() == test)
            return;
        std::unique_lock lock(mutex);
        if (holding)
            ++held;
        released.wait(lock, [&] { return !holding; });
    }
    void release() {
        const std::lock_guard lock(mutex);
        holding = false;
        released.notify_all();
    }
};

// A read transaction of another program on the history (an agent's, which opens it read-only),
// held open from its making until it goes: it keeps the log's frames after its snapshot out of
// the file, and a checkpoint that empties the log waits for it.
class HeldRead {
public:
    explicit HeldRead(const QString& path)
        : db_(sqlite::open(QFile::encodeName(path).toStdString(), SQLITE_OPEN_READONLY)) {
        holding_ = db_ && sqlite::exec(db_.get(), "BEGIN; SELECT COUNT(*) FROM raw") == SQLITE_OK;
    }

    bool holding() const { return holding_; }

private:
    sqlite::Connection db_;
    bool holding_ = false;
};

// The one-second rows the file itself holds, its log not read (none before the file has the
// table); nothing when it cannot be read.
std::optional<std::int64_t> rowsInFileAlone(const QString& path) {
    // An immutable connection reads the file alone.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    const sqlite::Connection db =
        sqlite::open(uri.toStdString(), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
    const auto count = [&](const char* sql) -> std::optional<std::int64_t> {
        const sqlite::Statement statement =
            db ? sqlite::prepare(db.get(), sql) : sqlite::Statement();
        if (!statement || sqlite3_step(statement.get()) != SQLITE_ROW)
            return std::nullopt;
        return sqlite3_column_int64(statement.get(), 0);
    };
    const std::optional<std::int64_t> tables =
        count("SELECT COUNT(*) FROM sqlite_master WHERE name = 'raw'");
    return tables == 1 ? count("SELECT COUNT(*) FROM raw") : tables;
}

// Whether no program holds the history's recorder lock: a store let go has closed the file.
bool recorderLetGo(const QString& path) {
    RecorderLock::Outcome outcome = RecorderLock::Outcome::unavailable;
    return RecorderLock::take(path, outcome).has_value();
}

TEST(HistoryStoreHeldQueue, NeverHoldsTheCallerAndSaysWhatTheWayOutLeaves) {
    const QString path = scratchDir() + QStringLiteral("/held/history.sqlite");
    ManualClock clock(start);
    clock.setSynchronised(true);
    const auto hold = std::make_shared<Hold>();
    HistoryStore::Options options = manualOptions(clock);
    options.clock.now = [hold, now = options.clock.now] {
        hold->passOrWait();
        return now();
    };

    LogCapture log;
    auto store = HistoryStore::open(path, false, options);
    ASSERT_NE(store, nullptr);
    // The queue opens the file first, and is held there.
    ASSERT_TRUE(waitUntil([&] { return hold->held.load() > 0; }));
    for (int second = 1; second <= 5; ++second) {
        clock.advance(1);
        store->record({{HistoryMetric::cpuUser, double(second)}}, at(clock.now()));
    }
    EXPECT_FALSE(store->finish(50ms));
    EXPECT_EQ(log.count("did not answer within 50 ms as this program ended: the 5 samples "
                        "recorded since its last write are lost"),
              1)
        << log.all();
    // Finished: it records, reads and waits for nothing more.
    store->record({{HistoryMetric::cpuUser, 6.0}}, at(clock.now() + 1));
    store->flush();
    EXPECT_TRUE(store->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.empty());
    store.reset();
    EXPECT_EQ(log.count("did not answer within"), 1) << log.all();

    // The folder answers again before the program ends: the queue, let go, writes what it held
    // and closes the file alone.
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return closedHolding(path, 5); })) << log.all();
    TestDatabase db(path);
    EXPECT_EQ(db.rows("SELECT ts, cpu_user FROM raw ORDER BY ts"),
              (std::vector<Row>{
                  {start + 1, 1}, {start + 2, 2}, {start + 3, 3}, {start + 4, 4}, {start + 5, 5}}));
}

// Samples recorded while the queue does not get to them wait, an hour of them at most: a folder
// that never answers again costs bounded memory.
TEST(HistoryStoreHeldQueue, WhatWaitsForAHeldQueueIsBounded) {
    const QString path = scratchDir() + QStringLiteral("/bounded/history.sqlite");
    ManualClock clock(start);
    clock.setSynchronised(true);
    const auto hold = std::make_shared<Hold>();
    HistoryStore::Options options = manualOptions(clock);
    options.clock.now = [hold, now = options.clock.now] {
        hold->passOrWait();
        return now();
    };
    LogCapture log;
    auto store = HistoryStore::open(path, false, options);
    ASSERT_TRUE(waitUntil([&] { return hold->held.load() > 0; }));
    constexpr int recorded = 4000;
    for (int second = 1; second <= recorded; ++second) {
        clock.advance(1);
        store->record({{HistoryMetric::cpuUser, double(second)}}, at(clock.now()));
    }
    EXPECT_FALSE(store->finish(10ms));
    EXPECT_EQ(log.count("the 3600 samples recorded since its last write are lost"), 1) << log.all();
    store.reset();
    hold->release();
    ASSERT_TRUE(waitUntil([&] { return closedHolding(path, 3600); })) << log.all();
    TestDatabase db(path);
    EXPECT_EQ(db.rows("SELECT COUNT(*), MIN(ts), MAX(ts) FROM raw"),
              (std::vector<Row>{{3600, start + recorded - 3599, start + recorded}}));
    EXPECT_EQ(log.count("did not fit in memory"), 1) << log.all();
}

// An agent reading the history as the program ends keeps the close's checkpoint waiting past
// the way out's limit, though every sample is written: they are in the log, which stays beside
// the file, and the next start copies them in. The way out says so, and never that they are lost.
TEST(HistoryStoreHeldQueue, AReaderHoldingTheWayOutLosesNothingWritten) {
    const QString path = scratchDir() + QStringLiteral("/read/history.sqlite");
    ManualClock clock(start);
    clock.setSynchronised(true);
    LogCapture log;
    auto store = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(store, nullptr);
    store->flush(); // behind the opening
    // The reader's snapshot comes before the samples: what they are written to stays in the log.
    std::optional<HeldRead> reader(std::in_place, path);
    ASSERT_TRUE(reader->holding());
    for (int second = 1; second <= 5; ++second) {
        clock.advance(1);
        store->record({{HistoryMetric::cpuUser, double(second)}}, at(clock.now()));
    }
    store->flush();

    EXPECT_FALSE(store->finish(HistoryStore::endWait));
    EXPECT_EQ(log.count("was not closed within 1500 ms as this program ended (a reader or a "
                        "slow disk held it): nothing recorded is lost; its log is left beside it, "
                        "and the next start copies it into "
                        "the file."),
              1)
        << log.all();
    EXPECT_FALSE(log.contains("lost unless")) << log.all();
    EXPECT_FALSE(log.contains("are lost")) << log.all();
    store.reset();

    // The queue, let go, gives the checkpoint up and closes; the reader ends after it, and the
    // samples are in the log beside the file alone.
    ASSERT_TRUE(waitUntil([&] { return recorderLetGo(path); })) << log.all();
    reader.reset();
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    ASSERT_EQ(rowsInFileAlone(path), 0);

    // The next start copies the log into the file, as its own.
    auto next = HistoryStore::open(path, false, manualOptions(clock));
    ASSERT_NE(next, nullptr);
    next->flush();
    next.reset();
    EXPECT_FALSE(QFile::exists(path + QStringLiteral("-wal")));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath())
                  .entryList({QStringLiteral("*.foreign-*"), QStringLiteral("*.corrupt-*")}),
              QStringList())
        << log.all();
    EXPECT_EQ(TestDatabase(path).rows("SELECT ts, cpu_user FROM raw ORDER BY ts"),
              (std::vector<Row>{
                  {start + 1, 1}, {start + 2, 2}, {start + 3, 3}, {start + 4, 4}, {start + 5, 5}}))
        << log.all();
}

} // namespace
