#include "history/RecordingClock.h"

#include "base/Numbers.h"

#include <cmath>

namespace morvanex {

RecordingClock::Reading RecordingClock::observe(double wall, double elapsed) {
    Reading reading;
    if (lastWall_) {
        const double jump = (wall - *lastWall_) - (elapsed - lastElapsed_);
        if (std::abs(jump) > stepTolerance) {
            reading.step = jump;
            offset_ += jump;
            pendingSince_ = elapsed;
            // Stepped back to within slack of recording time: nothing is pending any more.
            if (std::abs(offset_) <= stepTolerance)
                offset_ = 0;
        }
    }
    lastWall_ = wall;
    lastElapsed_ = elapsed;
    if (offset_ != 0 && elapsed - pendingSince_ >= holdSeconds)
        offset_ = 0; // the step held: recording time takes the wall clock's
    return reading;
}

std::int64_t RecordingClock::recordingTime(std::int64_t wallSeconds) const {
    return wallSeconds - numbers::roundedInt64(offset_).value_or(0);
}

} // namespace morvanex
