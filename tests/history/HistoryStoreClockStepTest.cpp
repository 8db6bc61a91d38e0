// The wall clock steps (a user's change, a dual-boot machine's local-time clock, a clock that was
// never set): nothing stored is deleted or replaced because of it, and no answer holds a point
// after the clock's now.

#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr double day = 86400;
constexpr double start = 1800000000; // a multiple of every bucket

std::string number(double value) {
    return numbers::realText(value);
}

class HistoryClockStep : public testing::Test {
protected:
    std::unique_ptr<HistoryStore> open() {
        auto store = HistoryStore::open(path, false, manualOptions(clock));
        if (store)
            store->flush(); // the opening prune has run
        return store;
    }

    // Thirty days of quarter hours, a day of minutes and an hour of seconds, up to `start`.
    void plantMonth() {
        TestDatabase db(path);
        db.exec("BEGIN");
        for (double t = start - 30 * day; t < start; t += 900)
            db.exec("INSERT INTO m15 (ts, cpu_user) VALUES (" + number(t) + ", 1)");
        for (double t = start - day; t < start; t += 60)
            db.exec("INSERT INTO m1 (ts, cpu_user) VALUES (" + number(t) + ", 1)");
        for (double t = start - 3600; t < start; t += 1)
            db.exec("INSERT INTO raw (ts, cpu_user) VALUES (" + number(t) + ", 1)");
        db.exec("COMMIT");
    }

    // One sample a second for `seconds`, each with `value`, at the wall clock's time.
    void recordFor(HistoryStore& store, int seconds, double value) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            store.record({{HistoryMetric::cpuUser, value}}, at(clock.now()));
        }
        store.flush();
    }

    double count(const std::string& sql) {
        TestDatabase db(path);
        return db.rows(sql).at(0).at(0).value_or(-1);
    }

    // Every point of every range is at or before the wall clock's now.
    void expectNothingAfterNow(HistoryStore& store) {
        for (const HistoryRange range : allCases<HistoryRange>()) {
            SCOPED_TRACE(rawValue(range).toStdString());
            const HistorySeries series = store.loadNow({HistoryMetric::cpuUser}, range);
            EXPECT_TRUE(series.failure.isEmpty());
            EXPECT_FALSE(series.times.empty());
            for (const double time : series.times)
                EXPECT_LE(time, clock.now());
        }
    }

    const QString path = HistoryStore::defaultURL();
    ManualClock clock{start};
};

TEST_F(HistoryClockStep, TwoDaysAheadAndBackDeletesNothingAndDatesNothingAhead) {
    open().reset();
    plantMonth();
    auto store = open();
    ASSERT_NE(store, nullptr);
    const double quarterHours = count("SELECT count(*) FROM m15");
    recordFor(*store, 10, 2);

    clock.step(2 * day);
    recordFor(*store, 20, 3);
    // A prune while the step lasts, as a new start would run it.
    store = open();
    ASSERT_NE(store, nullptr);
    const double trueNow = start + 30;
    EXPECT_EQ(count("SELECT count(*) FROM m15 WHERE ts < " + number(start)), quarterHours);
    EXPECT_EQ(count("SELECT count(*) FROM raw WHERE ts > " + number(trueNow)), 0);
    EXPECT_EQ(count("SELECT count(*) FROM raw WHERE cpu_user = 3"), 20);

    clock.step(-2 * day);
    recordFor(*store, 20, 4);
    EXPECT_EQ(count("SELECT count(*) FROM m15 WHERE ts < " + number(start)), quarterHours);
    EXPECT_EQ(count("SELECT count(*) FROM raw WHERE cpu_user = 4"), 20);
    EXPECT_EQ(count("SELECT max(ts) FROM raw"), start + 50);
    expectNothingAfterNow(*store);
}

TEST_F(HistoryClockStep, AnHourBackReplacesNoRowAndIsSaidOnce) {
    open().reset();
    plantMonth();
    auto store = open();
    ASSERT_NE(store, nullptr);
    recordFor(*store, 100, 2);
    const std::string before = "SELECT count(*) FROM raw WHERE ts <= " + number(start + 100);
    const double stored = count(before);

    LogCapture log;
    clock.step(-3600);
    recordFor(*store, 100, 3);
    // Dated in the time that really passed: after the wall clock's now, so not shown yet.
    EXPECT_EQ(count(before), stored);
    EXPECT_EQ(count("SELECT count(*) FROM raw WHERE cpu_user = 2"), 100);
    EXPECT_EQ(count("SELECT min(ts) FROM raw WHERE cpu_user = 3"), start + 101);
    expectNothingAfterNow(*store);

    // Once the step has held, the repeated hour's samples are left out: every row stays.
    clock.advance(600);
    recordFor(*store, 100, 4);
    EXPECT_EQ(count("SELECT count(*) FROM raw WHERE cpu_user = 4"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM raw WHERE cpu_user = 3"), 100);
    EXPECT_EQ(count(before), stored);
    expectNothingAfterNow(*store);
    EXPECT_EQ(log.count("The clock stepped back by 1 hour"), 1) << log.all();
    EXPECT_EQ(log.count("The clock is behind the history"), 1) << log.all();
}

// A start with the wall clock ahead (a clock that was never set, a local-time hardware clock)
// prunes nothing the recording has not reached; one behind prunes by itself, less.
TEST_F(HistoryClockStep, AStartPrunesOnlyUpToWhatTheRecordingReached) {
    for (const double offset : {2 * day, 365 * day, -3 * 365 * day}) {
        SCOPED_TRACE(offset);
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
        clock.set(start);
        open().reset();
        plantMonth();
        const double quarterHours = count("SELECT count(*) FROM m15");
        const double minutes = count("SELECT count(*) FROM m1");
        const double seconds = count("SELECT count(*) FROM raw");
        clock.set(start + offset);
        ASSERT_NE(open(), nullptr);
        EXPECT_EQ(count("SELECT count(*) FROM m15"), quarterHours);
        EXPECT_EQ(count("SELECT count(*) FROM m1"), minutes);
        EXPECT_EQ(count("SELECT count(*) FROM raw"), seconds);
    }
}

} // namespace
