#pragma once

#include "history/HistoryTier.h"

#include <array>
#include <cstdint>
#include <vector>

namespace morvanex {

// The rows this run wrote while the wall clock was not synchronised: the rows a correction of
// that clock re-dates. Known row by row in each tier, never as a span of time, which would take
// in the rows of other runs that lie between them. Only the newest of each tier are kept, twice
// as many as the tier's prune leaves of lived time, so a long run without a time service stays
// small; the older ones are pruned from the history before they could be asked for.
class UnsureRows {
public:
    using Times = std::vector<std::int64_t>; // ascending

    // Adds the row of `tier` (an index into historyTiers) at `time`.
    void add(std::size_t tier, std::int64_t time);
    const Times& of(std::size_t tier) const { return tiers_.at(tier); }
    bool empty() const;

    // Each row's new time after a step of `step` seconds (RecordingClock::rowShift of its tier).
    void shift(double step);
    void clear();

private:
    std::array<Times, historyTiers.size()> tiers_;
};

} // namespace morvanex
