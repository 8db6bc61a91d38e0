// The wall clock steps, or is wrong when the tray starts (a user's change, a dual-boot machine's
// local-time clock, a flat clock battery, a history copied from another machine, a virtual
// machine's host asleep): a correction of a clock that was not synchronised moves what that
// clock dated and nothing else, a step of a synchronised clock moves nothing, nothing stored
// within its keep time of true time is lost from what the graphs read once the clock has passed
// it, the present is recorded from the correction on, and no answer holds a point after the
// clock's now.

#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryStore.h"
#include "support/LogCapture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>
#include <set>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr double day = 86400;
constexpr double year = 365 * day;
constexpr double start = 1800000000; // a multiple of every bucket: the planted month ends here
constexpr double y2000 = 946684800;

std::string number(double value) {
    return numbers::realText(value);
}

// One thing that happens to the tray and its clock.
struct Event {
    enum Kind {
        open,       // the tray starts (ending a run still open)
        close,      // the tray ends
        record,     // `seconds` of samples of `value`, one every `every` seconds
        step,       // the wall clock alone moves by `seconds`
        pass,       // time passes unrecorded (a suspend, the machine off)
        plantAhead, // a stored row of `value` dated `seconds` after true time
        plantRaw,   // the same, one-second row alone
        sync,       // the kernel now calls the clock synchronised (`value` 1) or not (0)
    };
    Kind kind;
    double seconds = 0;
    double value = 0;
    double every = 1;
};

Event opens() {
    return {Event::open};
}
Event closes() {
    return {Event::close};
}
Event records(double seconds, double value, double every = 1) {
    return {Event::record, seconds, value, every};
}
Event steps(double seconds) {
    return {Event::step, seconds};
}
Event passes(double seconds) {
    return {Event::pass, seconds};
}
Event plantsAhead(double seconds, double value) {
    return {Event::plantAhead, seconds, value};
}
Event plantsRaw(double seconds, double value) {
    return {Event::plantRaw, seconds, value};
}
Event syncs(bool synchronised) {
    return {Event::sync, 0, synchronised ? 1.0 : 0.0};
}

// Where the rows of one value stand at the end (one-second rows unless `table` says).
struct Rows {
    double value;
    double count;       // in the history
    double first, last; // their times, when any
    double aside = 0;   // rows of it set aside beside the history
    std::string table = "raw";
};

struct Scenario {
    const char* name;
    std::vector<Event> events;
    std::vector<Rows> rows;
    int stepsSaid = 0;
    int asideSaid = 0; // lines that say rows were set aside
    // Quarter-hour rows of the one that begins at `start`, in the history or beside it; -1 for
    // no check.
    int quarterAtStart = -1;
};

class HistoryClockStep : public testing::Test {
protected:
    // Thirty days of quarter hours, a day of minutes and an hour of seconds, up to `start`,
    // every value 1.
    void plantMonth() {
        HistoryStore::open(path, false, manualOptions(clock)).reset();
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

    void play(const Event& event) {
        switch (event.kind) {
        case Event::open:
            store.reset();
            store = HistoryStore::open(path, false, manualOptions(clock));
            ASSERT_NE(store, nullptr);
            store->flush();
            return;
        case Event::close:
            store.reset();
            return;
        case Event::record:
            for (double t = event.every; t <= event.seconds; t += event.every) {
                clock.advance(event.every);
                store->record({{HistoryMetric::cpuUser, event.value}}, at(clock.now()));
            }
            store->flush();
            return;
        case Event::step:
            clock.step(event.seconds);
            return;
        case Event::pass:
            clock.advance(event.seconds);
            return;
        case Event::sync:
            clock.setSynchronised(event.value != 0);
            return;
        case Event::plantAhead:
        case Event::plantRaw: {
            TestDatabase db(path);
            for (const char* table : {"raw", "m15"}) {
                if (event.kind == Event::plantAhead || table == std::string("raw"))
                    db.exec(std::string("INSERT INTO ") + table + " (ts, cpu_user) VALUES (" +
                            number(clock.truth() + event.seconds) + ", " + number(event.value) +
                            ")");
            }
            return;
        }
        }
    }

    double count(const std::string& sql) {
        TestDatabase db(path);
        return db.rows(sql).at(0).at(0).value_or(-1);
    }

    std::set<double> times(const std::string& table) {
        TestDatabase db(path);
        std::set<double> found;
        for (const Row& row : db.rows("SELECT ts FROM " + table))
            found.insert(row.at(0).value_or(-1));
        return found;
    }

    // What the graphs read: each planted row of `table` (every `spacing` seconds from `first` up
    // to `start`) that is within the tier's keep time of true time and that the clock has passed
    // is in the history, or a row recorded since stands at its time; one the clock has not passed
    // is set aside, and none is lost.
    void expectPlantedKept(const std::string& table, double first, double spacing, double keep) {
        SCOPED_TRACE(table);
        const std::set<double> history = times(table);
        const std::set<double> aside = times(table + "_ahead");
        int missing = 0;
        int lost = 0;
        for (double t = first; t < start; t += spacing) {
            if (t < clock.truth() - keep)
                continue;
            if (t <= clock.now() && !history.contains(t))
                ++missing;
            if (t > clock.now() && !aside.contains(t))
                ++lost;
        }
        EXPECT_EQ(missing, 0);
        EXPECT_EQ(lost, 0);
    }

    // No row of the history is after the clock's now, and every range answers points, none
    // after now.
    void expectNothingAfterNow() {
        for (const char* table : {"raw", "m1", "m15"})
            EXPECT_EQ(count(std::string("SELECT count(*) FROM ") + table + " WHERE ts > " +
                            number(clock.now())),
                      0)
                << table;
        for (const HistoryRange range : allCases<HistoryRange>()) {
            SCOPED_TRACE(rawValue(range).toStdString());
            const HistorySeries series = store->loadNow({HistoryMetric::cpuUser}, range);
            EXPECT_TRUE(series.failure.isEmpty());
            EXPECT_FALSE(series.times.empty());
            for (const double time : series.times)
                EXPECT_LE(time, clock.now());
        }
    }

    const QString path = HistoryStore::defaultURL();
    ManualClock clock{start};
    std::unique_ptr<HistoryStore> store;
};

TEST_F(HistoryClockStep, KeepsWhatWasRecordedAndRecordsThePresentWhateverTheClockDoes) {
    const std::vector<Scenario> scenarios{
        {"a row two days and one a year ahead at the start",
         {plantsAhead(2 * day, 9), plantsAhead(year, 9), opens(), records(30, 2)},
         {{2, 30, start + 1, start + 30}, {9, 0, 0, 0, 2}},
         0,
         1},
        {"a run two days ahead, then one at the true time",
         {steps(2 * day), opens(), records(40, 3), closes(), steps(-2 * day), opens(),
          records(30, 2)},
         {{3, 0, 0, 0, 40}, {2, 30, start + 41, start + 70}},
         0,
         1},
        {"a year ahead for two hours and back",
         {opens(), records(10, 2), steps(year), records(7200, 3, 10), steps(-year), records(30, 4)},
         {{2, 10, start + 1, start + 10},
          {3, 720, start + 20, start + 7210},
          {4, 30, start + 7211, start + 7240}},
         2,
         0},
        {"a year ahead, restarted while ahead, then back",
         {opens(), records(10, 2), steps(year), records(600, 3, 10), closes(), opens(),
          records(600, 4, 10), steps(-year), records(30, 5)},
         {{2, 0, 0, 0, 10},
          {3, 0, 0, 0, 60},
          {4, 60, start + 620, start + 1210},
          {5, 30, start + 1211, start + 1240}},
         2,
         1},
        {"eight hours ahead at the start, put right after fifteen minutes",
         {steps(8 * 3600), opens(), records(900, 2), steps(-8 * 3600), records(30, 3)},
         {{2, 900, start + 1, start + 900}, {3, 30, start + 901, start + 930}},
         1,
         0},
        {"a flat clock battery's year 2000 at the start, put right later",
         {steps(y2000 - start), opens(), records(60, 2), steps(start - y2000), records(30, 3)},
         {{2, 60, start + 1, start + 60}, {3, 30, start + 61, start + 90}},
         1,
         1},
        // The clock stays an hour behind: what this run recorded moves onto the planted hour,
        // whose rows there are set aside for it, and the planted rows after the clock's now are
        // set aside.
        {"an hour back that holds",
         {opens(), records(100, 2), steps(-3600), records(700, 3)},
         {{2, 100, start + 1 - 3600, start + 100 - 3600},
          {3, 700, start + 101 - 3600, start + 800 - 3600}},
         1,
         1},
        // A second this run samples that a stored row already holds keeps that row, and a step
        // re-dates only the rows this run added: the stored one stays, set aside once the
        // clock's now is before it. The minute and quarter hour holding both stay where they
        // are.
        {"a second this run records that a stored row holds, then an hour back",
         {opens(), plantsRaw(1, 5), records(100, 2), steps(-3600), records(700, 3)},
         {{5, 0, 0, 0, 1},
          {2, 99, start + 2 - 3600, start + 100 - 3600},
          {3, 700, start + 101 - 3600, start + 800 - 3600}},
         1,
         1,
         1},
        // Rows set aside while the clock was behind come back after this run's samples are
        // re-dated onto their times, where none of them stands: where both hold a second, this
        // run's row stays in the history and the stored one beside it.
        {"year 2000 at the start over a stored row of the true time, put right later",
         {plantsRaw(1, 5), steps(y2000 - start), opens(), records(60, 2), steps(start - y2000),
          records(30, 3)},
         {{5, 0, 0, 0, 1}, {2, 60, start + 1, start + 60}, {3, 30, start + 61, start + 90}},
         1,
         1},
        // A virtual machine's host asleep: the clock was right, and what it dated stays.
        {"a synchronised clock ten hours ahead with no time lived",
         {syncs(true), opens(), records(600, 2, 10), steps(10 * 3600), records(30, 3)},
         {{2, 60, start + 10, start + 600},
          {2, 11, start, start + 600, 0, "m1"},
          {3, 30, start + 36601, start + 36630}},
         1,
         0},
        {"a clock five hours behind at the start, put right and synchronised",
         {steps(-5 * 3600), opens(), records(900, 2), steps(5 * 3600), syncs(true), records(30, 3)},
         {{2, 900, start + 1, start + 900}, {3, 30, start + 901, start + 930}},
         1,
         1},
        {"a synchronised clock set back an hour by hand and put right ten minutes later",
         {syncs(true), opens(), records(600, 2), steps(-3600), syncs(false), records(600, 3),
          steps(3600), syncs(true), records(30, 4)},
         {{2, 600, start + 1, start + 600},
          {3, 600, start + 601, start + 1200},
          {4, 30, start + 1201, start + 1230}},
         2,
         1},
        // One run records an hour, the next two hours; its clock is set back an hour by mistake
        // and put right ten minutes later. Synchronised or not, every minute stands where it was
        // recorded.
        {"an hour back by mistake and put right, synchronised",
         {syncs(true), opens(), records(3590, 2, 10), closes(), opens(), records(7200, 3, 10),
          steps(-3600), syncs(false), records(600, 4, 10), steps(3600), syncs(true),
          records(30, 5, 10)},
         {{2, 60, start, start + 3540, 0, "m1"},
          {3, 120, start + 3600, start + 10740, 0, "m1"},
          {4, 10, start + 10800, start + 11340, 0, "m1"},
          {5, 1, start + 11400, start + 11400, 0, "m1"}},
         2,
         1},
        {"an hour back by mistake and put right, never synchronised",
         {opens(), records(3590, 2, 10), closes(), opens(), records(7200, 3, 10), steps(-3600),
          records(600, 4, 10), steps(3600), records(30, 5, 10)},
         {{2, 60, start, start + 3540, 0, "m1"},
          {3, 120, start + 3600, start + 10740, 0, "m1"},
          {4, 10, start + 10800, start + 11340, 0, "m1"},
          {5, 1, start + 11400, start + 11400, 0, "m1"}},
         2,
         0},
        // The clock is put right while the program is not running: the rows set aside at the
        // start come back at the next opening, but where that run recorded.
        {"a clock five hours behind for a run, put right before the next",
         {steps(-5 * 3600), opens(), records(600, 2), closes(), steps(5 * 3600), opens(),
          records(30, 3)},
         {{2, 10, start - 5 * 3600 + 60, start + 600 - 5 * 3600, 0, "m1"},
          {3, 30, start + 601, start + 630}},
         0,
         1},
        {"a suspend of three days",
         {opens(), records(10, 2), passes(3 * day), records(10, 3)},
         {{2, 10, start + 1, start + 10}, {3, 10, start + 3 * day + 11, start + 3 * day + 20}},
         0,
         0},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        store.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(path + suffix);
        clock = ManualClock{start};
        plantMonth();
        LogCapture log;
        for (const Event& event : scenario.events) {
            play(event);
            if (HasFatalFailure())
                return;
        }
        if (!store)
            play(opens());
        for (const Rows& rows : scenario.rows) {
            SCOPED_TRACE(rows.value);
            SCOPED_TRACE(rows.table);
            const std::string of =
                " FROM " + rows.table + " WHERE cpu_user = " + number(rows.value);
            EXPECT_EQ(count("SELECT count(*)" + of), rows.count);
            if (rows.count > 0) {
                EXPECT_EQ(count("SELECT min(ts)" + of), rows.first);
                EXPECT_EQ(count("SELECT max(ts)" + of), rows.last);
            }
            EXPECT_EQ(count("SELECT count(*) FROM " + rows.table +
                            "_ahead WHERE cpu_user = " + number(rows.value)),
                      rows.aside);
        }
        expectPlantedKept("m15", start - 30 * day, 900, 2678400);
        expectPlantedKept("m1", start - day, 60, 90000);
        expectPlantedKept("raw", start - 3600, 1, 3900);
        expectNothingAfterNow();
        EXPECT_EQ(log.count("The clock stepped"), scenario.stepsSaid) << log.all();
        EXPECT_EQ(log.count(": set aside beside the history") +
                      log.count("are set aside beside the history") +
                      log.count("is set aside beside the history"),
                  scenario.asideSaid)
            << log.all();
        if (scenario.quarterAtStart >= 0) {
            EXPECT_EQ(count("SELECT count(*) FROM (SELECT ts FROM m15 WHERE ts = " + number(start) +
                            " UNION ALL SELECT ts FROM m15_ahead WHERE ts = " + number(start) +
                            ")"),
                      scenario.quarterAtStart);
        }
    }
}

} // namespace
