#include "history/RecordingClock.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace morvanex;

namespace {

constexpr double start = 1800000000;

// A step is the wall clock moving apart from the time that passed; a suspend moves both. A step
// corrects what was dated only when the clock was not synchronised before it.
TEST(RecordingClock, TellsAStepFromTimePassingAndWhetherItCorrectsTheClock) {
    const double slack = RecordingClock::stepTolerance;
    struct Reading {
        double passed;   // seconds since the first reading, suspend included
        double wallStep; // how far the wall clock stands from true time
        std::optional<double> step;
        bool synchronised = false; // as the kernel says at this reading
        bool redates = false;
    };
    struct Case {
        const char* name;
        std::vector<Reading> readings;
    };
    const std::vector<Case> cases{
        {"no step", {{0, 0, {}}, {5, 0, {}}}},
        {"drift within the slack is no step", {{0, 0, {}}, {5, slack - 1, {}}}},
        {"a suspend of three days is no step",
         {{0, 0, {}}, {3 * 86400, 0, {}}, {3 * 86401, 0, {}}}},
        {"two days ahead and back",
         {{0, 0, {}},
          {10, 2 * 86400, 2 * 86400, false, true},
          {100, 2 * 86400, {}},
          {110, 0, -2 * 86400, false, true}}},
        {"the first reading sees no step however far the clock is off", {{0, -3600, {}}}},
        {"an hour back during a suspend", {{0, 0, {}}, {86400, -3600, -3600, false, true}}},
        {"a synchronised clock ten hours ahead with no time lived",
         {{0, 0, {}, true}, {2, 36000, 36000, true, false}}},
        {"synchronised, set back by hand, then put right by the time service",
         {{0, 0, {}, true},
          {2, -3600, -3600, false, false},
          {600, -3600, {}, false},
          {602, 0, 3600, true, true}}},
        {"corrected the moment it is synchronised", {{0, 28800, {}}, {2, 0, -28800, true, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingClock clock;
        for (const Reading& r : c.readings) {
            SCOPED_TRACE(r.passed);
            const auto seen =
                clock.observe(start + r.passed + r.wallStep, 1000 + r.passed, r.synchronised);
            ASSERT_EQ(seen.step.has_value(), r.step.has_value());
            if (seen.step) {
                EXPECT_DOUBLE_EQ(*seen.step, *r.step);
                EXPECT_EQ(seen.redates, r.redates);
            }
        }
    }
}

// A re-dated bucket never starts after the samples in it, and a step read a hair off its true
// size still moves rows by whole buckets of it.
TEST(RecordingClock, MovesRowsByTheStepInWholeBucketsNoLaterThanIt) {
    struct Case {
        double step;
        std::int64_t raw, m1, m15;
    };
    const std::vector<Case> cases{
        {-28800.4, -28800, -28800, -28800},
        {-28799.6, -28800, -28800, -28800},
        {28800.4, 28800, 28800, 28800},
        {4020, 4020, 4020, 3600},
        {-4020, -4020, -4020, -4500},
        {-4050, -4050, -4080, -4500},
        {0.2, 0, 0, 0},
    };
    const auto& tiers = historyTiers;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_EQ(RecordingClock::rowShift(tiers[0], c.step), c.raw);
        EXPECT_EQ(RecordingClock::rowShift(tiers[1], c.step), c.m1);
        EXPECT_EQ(RecordingClock::rowShift(tiers[2], c.step), c.m15);
    }
    EXPECT_EQ(RecordingClock::livedRows(tiers[0]), 3900);
    EXPECT_EQ(RecordingClock::livedRows(tiers[1]), 1500);
    EXPECT_EQ(RecordingClock::livedRows(tiers[2]), 2976);
}

} // namespace
