#include "history/RecordingClock.h"

#include <gtest/gtest.h>
#include <vector>

using namespace morvanex;

namespace {

constexpr double start = 1800000000;

struct Reading {
    double passed;   // seconds since the first reading, on the clock that never steps
    double wallStep; // how far the wall clock stands from true time at this reading
    double dated;    // the recording time of a sample read at that moment
    bool stepSeen;
};

// Every case reads the clocks in order; a sample read at each moment is dated as given.
TEST(RecordingClock, DatesSamplesByTheTimeThatPassedUntilAStepHasHeld) {
    const double hold = RecordingClock::holdSeconds;
    const double slack = RecordingClock::stepTolerance;
    struct Case {
        const char* name;
        std::vector<Reading> readings;
    };
    const std::vector<Case> cases{
        {"no step", {{0, 0, 1800000000, false}, {5, 0, 1800000005, false}}},
        {"drift within the slack is no step",
         {{0, 0, 1800000000, false}, {5, slack - 1, 1800000005 + slack - 1, false}}},
        {"two days ahead and back before it held",
         {{0, 0, 1800000000, false},
          {10, 2 * 86400, 1800000010, true},
          {100, 2 * 86400, 1800000100, false},
          {110, 0, 1800000110, true},
          {120, 0, 1800000120, false}}},
        {"an hour back, still dated in true time until it held",
         {{0, 0, 1800000000, false},
          {1, -3600, 1800000001, true},
          {hold, -3600, 1800000000 + hold, false},
          {hold + 1, -3600, 1800000001 + hold - 3600, false}}},
        {"an hour ahead that holds is taken",
         {{0, 0, 1800000000, false},
          {1, 3600, 1800000001, true},
          {hold + 1, 3600, 1800000001 + hold + 3600, false}}},
        {"a second step restarts the hold",
         {{0, 0, 1800000000, false},
          {1, 3600, 1800000001, true},
          {hold, 7200, 1800000000 + hold, true},
          {hold + 2, 7200, 1800000002 + hold, false},
          {2 * hold + 1, 7200, 1800000001 + 2 * hold + 7200, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingClock clock;
        for (const Reading& r : c.readings) {
            SCOPED_TRACE(r.passed);
            const double wall = start + r.passed + r.wallStep;
            const RecordingClock::Reading seen = clock.observe(wall, 1000 + r.passed);
            EXPECT_EQ(seen.step.has_value(), r.stepSeen);
            EXPECT_EQ(double(clock.recordingTime(std::int64_t(wall))), r.dated);
        }
    }
}

} // namespace
