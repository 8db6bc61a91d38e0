#pragma once

#include "history/HistoryTier.h"

#include <cstdint>
#include <optional>

namespace morvanex {

// The one rule of history time. The wall clock can step (a user's change, a dual-boot machine's
// local-time clock, a clock battery gone flat, NTP, a virtual machine's host asleep) and can be
// wrong when the program starts:
//
// - A sample is dated by the wall clock when it is read, whatever stands in the history; a
//   second that holds a stored row keeps it.
// - A step is told apart from time passing, suspend included, by a clock that never steps. The
//   kernel says whether the wall clock was synchronised to a time source before it. When it was
//   not, the step corrects it: the rows this run wrote since the clock was last synchronised are
//   re-dated by exactly the step. When it was, the step is time that passed unseen (a paused
//   virtual machine) or a new mistake: what was recorded before it was dated right and stays,
//   and the history shows a gap. The run knows the rows it may have to move exactly, row by
//   row, never as a span of time.
// - A re-dated row that meets a stored row takes its time, and the stored row is set aside.
// - Rows that stand after the clock's now (written by a clock that was ahead, or by a clock
//   that was right before a step back) are set aside, beside the history, when the history is
//   opened and after a step back. They come back where no row stands once the clock has passed
//   them: after a step, at every opening and at every prune; rows set aside that are older than
//   the longest keep time are deleted. They never hold recording up, nor show in an answer: no
//   query reads a row after now.
// - A tier is pruned by the time the machine lived through, not by the clock alone: a row goes
//   only once it is older than the tier's keep time by the clock and lies beyond the tier's
//   newest rows that hold that keep time (one per bucket). A clock stepped or started ahead so
//   deletes nothing the machine has not lived past; one behind deletes less.
class RecordingClock {
public:
    // A wall-clock jump smaller than this between two readings is drift or timer slack.
    static constexpr double stepTolerance = 60;

    // What one reading found: a step seen just now (seconds, + ahead), if any, and whether it
    // corrects a clock that was not synchronised before it, so that what that clock dated moves.
    struct Reading {
        std::optional<double> step;
        bool redates = false;
    };

    // Takes a reading of both clocks and of whether the wall clock is synchronised now. Readings
    // must come in order of `elapsed`.
    Reading observe(double wall, double elapsed, bool synchronised);

    // Whole seconds a stored row of `tier` moves by for a step of `step` seconds: the step itself
    // for one-second rows, whole buckets no later than the step for the rolled-up tiers.
    static std::int64_t rowShift(const HistoryTier& tier, double step);

    // The newest rows of `tier` that hold its keep time of lived time; older rows go only once
    // the clock too has left them behind.
    static std::int64_t livedRows(const HistoryTier& tier);

private:
    std::optional<double> lastWall_;
    double lastElapsed_ = 0;
    bool lastSynchronised_ = false;
};

} // namespace morvanex
