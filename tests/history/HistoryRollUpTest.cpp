// A write recomputes the minutes and quarter hours it lands in from the finer rows that stand
// in them: a bucket whose finer rows left (pruned, set aside when the clock stepped back onto
// it) keeps its mean, while a bucket whose finer rows are all there takes the new ones in.

#include "HistoryTestSupport.h"
#include "base/Numbers.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"

#include <cctype>
#include <gtest/gtest.h>
#include <limits>

using namespace morvanex;
using namespace morvanex::test;

namespace {

constexpr std::int64_t start = 1800000000; // a multiple of every bucket

// One thing done to the database.
struct Step {
    enum Kind {
        open,     // a run opens the file (closing the one before)
        record,   // a sample of `value` each second from `from` to `to`, `perWrite` a write
        setAside, // the clock steps back to `from`: the rows after it are set aside
        prune,    // a prune at `from`
        redate,   // a correction of the clock re-dates by `to` what was recorded since `from`
    };
    Kind kind;
    std::int64_t from = 0;
    std::int64_t to = 0;
    double value = 0;
    std::int64_t perWrite = 30;
};

Step opens() {
    return {Step::open};
}
Step records(std::int64_t from, std::int64_t to, double value, std::int64_t perWrite = 30) {
    return {Step::record, from, to, value, perWrite};
}
Step stepsBackTo(std::int64_t now) {
    return {Step::setAside, now};
}
Step prunes(std::int64_t now) {
    return {Step::prune, now};
}
Step redates(std::int64_t since, std::int64_t by) {
    return {Step::redate, since, by};
}

// A row's value afterwards.
struct Held {
    const char* table;
    std::int64_t ts;
    double value;
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Held> held;
};

HistorySample sample(std::int64_t time, double value) {
    HistorySample sample;
    sample.time = time;
    sample.values.fill(std::numeric_limits<double>::quiet_NaN());
    sample.values[metricIndex(HistoryMetric::cpuUser)] = value;
    return sample;
}

class HistoryRollUp : public testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        if (database)
            HistoryDatabase::close(std::move(*database));
    }

    void play(const Step& step) {
        switch (step.kind) {
        case Step::open: {
            if (database)
                HistoryDatabase::close(std::move(*std::exchange(database, std::nullopt)));
            database = HistoryDatabase::openWritable(path, start).database;
            ASSERT_TRUE(database.has_value());
            return;
        }
        case Step::record:
            for (std::int64_t first = step.from; first <= step.to; first += step.perWrite) {
                std::vector<HistorySample> batch;
                for (std::int64_t t = first; t < first + step.perWrite && t <= step.to; ++t) {
                    batch.push_back(sample(t, step.value));
                    recorded.push_back(t);
                }
                const HistoryWrite done = database->write(batch);
                ASSERT_TRUE(done.failure.isEmpty()) << done.failure.toStdString();
                for (std::size_t i = 1; i < historyTiers.size(); ++i)
                    added[i].insert(added[i].end(), done.added[i].begin(), done.added[i].end());
            }
            return;
        case Step::setAside:
            ASSERT_TRUE(database->setAsideAfter(step.from).has_value());
            return;
        case Step::prune:
            database->prune(double(step.from));
            return;
        case Step::redate: {
            HistoryTierTimes rows;
            for (const std::int64_t t : recorded) {
                if (t >= step.from)
                    rows[0].push_back(t);
            }
            for (std::size_t i = 1; i < historyTiers.size(); ++i)
                rows[i] = added[i];
            const HistoryShift shifted = database->shift(rows, double(step.to));
            ASSERT_TRUE(shifted.failure.isEmpty()) << shifted.failure.toStdString();
            return;
        }
        }
    }

    const QString path = HistoryStore::defaultURL();
    std::optional<HistoryDatabase> database;
    std::vector<std::int64_t> recorded;
    HistoryTierTimes added;
};

TEST_P(HistoryRollUp, NoBucketLeavesOutRowsItHeld) {
    for (const Step& step : GetParam().steps) {
        play(step);
        if (HasFatalFailure())
            return;
    }
    TestDatabase db(path);
    for (const Held& held : GetParam().held) {
        SCOPED_TRACE(std::string(held.table) + " " + numbers::integerText(held.ts - start));
        const std::vector<Row> rows = db.rows("SELECT cpu_user FROM " + std::string(held.table) +
                                              " WHERE ts = " + numbers::integerText(held.ts));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_NEAR(rows[0].at(0).value_or(-1), held.value, 1e-9);
    }
}

const std::vector<Case> cases{
    // This run's own buckets take in every second it records, whatever the writes.
    {"several writes in one minute",
     {opens(), records(start, start + 9, 2), records(start + 10, start + 19, 4)},
     {{"m1", start, 3}, {"m15", start, 3}}},
    {"a minute's end within a write",
     {opens(), records(start + 30, start + 89, 2, 60), records(start + 90, start + 119, 5)},
     {{"m1", start, 2}, {"m1", start + 60, 3.5}, {"m15", start, 2.75}}},
    // The next run goes on with what the last left whole.
    {"the next run in the same minute and quarter hour",
     {opens(), records(start, start + 119, 1), records(start + 120, start + 139, 1), opens(),
      records(start + 140, start + 159, 3)},
     {{"m1", start + 120, 2}, {"m15", start, (1 + 1 + 2) / 3.0}}},
    // A new history's first minute and quarter hour start before its first second: a run that
    // ends inside them leaves them to the next, which goes on with them.
    {"a new history's first buckets, its first run ending inside them",
     {opens(), records(start + 17, start + 57, 1), opens(), records(start + 58, start + 119, 4)},
     {{"m1", start, (41 * 1 + 2 * 4) / 43.0},
      {"m1", start + 60, 4},
      {"m15", start, ((41 * 1 + 2 * 4) / 43.0 + 4) / 2}}},
    // An earlier run recorded an hour at 1; the clock of a later run, synchronised, is set back
    // an hour, one second into that run's half past. The seconds after it are set aside and
    // lived again at 3: the minute and quarter hour they belonged to keep 1; the minutes lived
    // again afresh read 3.
    {"an earlier run's hour, the clock set back onto it",
     {opens(), records(start, start + 3599, 1), opens(), stepsBackTo(start + 1801),
      records(start + 1802, start + 2399, 3)},
     {{"raw", start + 1801, 1},
      {"raw", start + 1802, 3},
      {"m1", start + 1800, 1},
      {"m15", start + 1800, 1},
      {"m1", start + 1860, 3},
      {"m1", start + 1740, 1},
      {"m15", start + 900, 1}}},
    // The same within one run: its quarter hour recorded at 2 keeps 2 after a step back to
    // seven and a half minutes past.
    {"this run's quarter hour, the clock set back within the run",
     {opens(), records(start, start + 1199, 2), stepsBackTo(start + 450),
      records(start + 451, start + 960, 3)},
     {{"m1", start + 420, 2}, {"m15", start, 2}, {"m1", start + 480, 3}, {"m15", start + 900, 3}}},
    // The prune took a minute's seconds, and some of the next one's; samples dated in them
    // (a clock set back) leave both minutes as they were.
    {"minutes whose seconds the prune took",
     {opens(), records(start, start + 59, 1), records(start + 60, start + 3999, 2, 600),
      prunes(start + 4000), records(start + 30, start + 30, 3), records(start + 65, start + 65, 9)},
     {{"m1", start, 1}, {"m1", start + 60, 2}, {"raw", start + 30, 3}}},
    // A correction of a clock that was not synchronised re-dates what this run recorded, by
    // whole minutes here: the minute goes on taking in the seconds that follow.
    {"a correction re-dates this run's minute, which goes on",
     {opens(), records(start, start + 40, 2), redates(start, 3 * 3600),
      records(start + 3 * 3600 + 41, start + 3 * 3600 + 59, 4)},
     {{"m1", start + 3 * 3600, (41 * 2 + 19 * 4) / 60.0},
      {"m15", start + 3 * 3600, (41 * 2 + 19 * 4) / 60.0}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, HistoryRollUp, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& row) {
                             std::string name;
                             bool upper = true;
                             for (const char c : std::string(row.param.name)) {
                                 if (std::isalnum(static_cast<unsigned char>(c))) {
                                     name += upper ? char(std::toupper(c)) : c;
                                     upper = false;
                                 } else {
                                     upper = true;
                                 }
                             }
                             return name;
                         });

} // namespace
