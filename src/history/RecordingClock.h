#pragma once

#include <cstdint>
#include <optional>

namespace morvanex {

// The time history is recorded in. It follows the wall clock, except across a step: when the
// wall clock jumps (a user's change, a dual-boot machine's local-time clock, a clock that was
// never set, NTP), recording time carries on by the time that really passed, until the wall
// clock has stayed at its new offset for `holdSeconds`; only then does recording time take the
// new offset. So a step that is undone within that time never dates a sample, nor prunes a
// row, by the stepped clock. Time passed is measured on a clock that counts suspend and never
// steps (CLOCK_BOOTTIME).
class RecordingClock {
public:
    // A wall-clock jump smaller than this between two readings is drift or timer slack.
    static constexpr double stepTolerance = 60;
    static constexpr double holdSeconds = 600;

    // What one reading found: a step seen just now (seconds, + ahead), if any.
    struct Reading {
        std::optional<double> step;
    };

    // Takes a reading of both clocks. Readings must come in order of `elapsed`.
    Reading observe(double wall, double elapsed);

    // Seconds the wall clock stands ahead of recording time (0 while no step is pending).
    double offset() const { return offset_; }

    // The recording time of a wall-clock time read at the last observation.
    std::int64_t recordingTime(std::int64_t wallSeconds) const;

private:
    std::optional<double> lastWall_;
    double lastElapsed_ = 0;
    double offset_ = 0;
    double pendingSince_ = 0; // elapsed time of the step that set offset_
};

} // namespace morvanex
