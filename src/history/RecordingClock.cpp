#include "history/RecordingClock.h"

#include "base/Numbers.h"

#include <cmath>

namespace morvanex {

RecordingClock::Reading RecordingClock::observe(double wall, double elapsed, bool synchronised) {
    Reading reading;
    if (lastWall_) {
        const double jump = (wall - *lastWall_) - (elapsed - lastElapsed_);
        if (std::abs(jump) > stepTolerance) {
            reading.step = jump;
            reading.redates = !lastSynchronised_;
        }
    }
    lastWall_ = wall;
    lastElapsed_ = elapsed;
    lastSynchronised_ = synchronised;
    return reading;
}

std::int64_t RecordingClock::rowShift(const HistoryTier& tier, double step) {
    if (tier.bucket == 1)
        return numbers::roundedInt64(step).value_or(0);
    // Whole buckets, rounded toward the past so that a re-dated bucket never starts after the
    // samples in it; the second added covers how far apart the two clocks were read.
    const double buckets = std::floor((step + 1) / static_cast<double>(tier.bucket));
    return numbers::truncatedInt64(buckets).value_or(0) * tier.bucket;
}

std::int64_t RecordingClock::livedRows(const HistoryTier& tier) {
    return static_cast<std::int64_t>(std::ceil(tier.keep / static_cast<double>(tier.bucket)));
}

} // namespace morvanex
