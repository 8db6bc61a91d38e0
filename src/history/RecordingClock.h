#pragma once

#include "history/HistoryTier.h"

#include <cstdint>
#include <optional>

namespace morvanex {

// The one rule of history time. The wall clock can step (a user's change, a dual-boot machine's
// local-time clock, a clock battery gone flat, NTP) and can be wrong when the program starts:
//
// - A sample is dated by the wall clock when it is read, whatever stands in the history.
// - The samples this run recorded are dated by the run's clock: when it steps, they are re-dated
//   by exactly the step (told apart from time passing, suspend included, by a clock that never
//   steps), so the run's record stays one continuous stretch that ends at the clock's now. A
//   re-dated row that would take a stored row's time is dropped; a stored row is never replaced.
// - Rows this run did not record that stand after the clock's now (written by a clock that was
//   ahead, or copied from another machine) are set aside, beside the history, when the history is
//   opened and after a step back; a later step forward that reaches them takes them back. They
//   never hold recording up, nor show in an answer: no query reads a row after now.
// - A tier is pruned by the time the machine lived through, not by the clock alone: a row goes
//   only once it is older than the tier's keep time by the clock and lies beyond the tier's
//   newest rows that hold that keep time (one per bucket). A clock stepped or started ahead so
//   deletes nothing the machine has not lived past; one behind deletes less.
class RecordingClock {
public:
    // A wall-clock jump smaller than this between two readings is drift or timer slack.
    static constexpr double stepTolerance = 60;

    // What one reading found: a step seen just now (seconds, + ahead), if any.
    struct Reading {
        std::optional<double> step;
    };

    // Takes a reading of both clocks. Readings must come in order of `elapsed`.
    Reading observe(double wall, double elapsed);

    // Whole seconds a stored row of `tier` moves by for a step of `step` seconds: the step itself
    // for one-second rows, whole buckets no later than the step for the rolled-up tiers.
    static std::int64_t rowShift(const HistoryTier& tier, double step);

    // The newest rows of `tier` that hold its keep time of lived time; older rows go only once
    // the clock too has left them behind.
    static std::int64_t livedRows(const HistoryTier& tier);

private:
    std::optional<double> lastWall_;
    double lastElapsed_ = 0;
};

} // namespace morvanex
