/*
 * Keeps each tier's times sorted and without duplicates, trimmed to the newest entries, and moves
 * them all at once when the clock steps.
 */
#include "history/UnsureRows.h"

#include "history/RecordingClock.h"

#include <algorithm>

namespace morvanex {

void UnsureRows::add(std::size_t tier, std::int64_t time) {
    Times& times = tiers_.at(tier);
    // Rows come in order of time but for a step's new times; a second already known is kept once.
    if (times.empty() || times.back() < time)
        times.push_back(time);
    else if (const auto at = std::lower_bound(times.begin(), times.end(), time);
             at == times.end() || *at != time)
        times.insert(at, time);
    // Past twice the tier's lived rows, the oldest times go: a tier with a 3600-second keep and
    // 60-second buckets holds at most 120.
    const auto limit = static_cast<std::size_t>(2 * RecordingClock::livedRows(historyTiers[tier]));
    if (times.size() > limit)
        times.erase(times.begin(), times.begin() + std::ptrdiff_t(times.size() - limit));
}

bool UnsureRows::empty() const {
    return std::all_of(tiers_.begin(), tiers_.end(), [](const Times& t) { return t.empty(); });
}

void UnsureRows::shift(double step) {
    for (std::size_t tier = 0; tier < tiers_.size(); ++tier) {
        // Every time in a tier moves by the same amount, so each tier stays ascending and free of
        // duplicates.
        const std::int64_t by = RecordingClock::rowShift(historyTiers[tier], step);
        for (std::int64_t& time : tiers_[tier])
            time += by;
    }
}

void UnsureRows::clear() {
    for (Times& times : tiers_)
        times.clear();
}

} // namespace morvanex
