#include "monitors/ProcessBaselines.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace morvanex {
namespace {

template <typename Kept> auto newestOldEnough(Kept& kept, double startedAt, double span) {
    // Kept oldest first: the last one begun `span` before `startedAt` at least.
    const auto tooYoung = std::ranges::find_if(
        kept, [&](const auto& reading) { return startedAt - reading.startedAt < span; });
    return tooYoung == kept.begin() ? kept.end() : std::prev(tooYoung);
}

} // namespace

const ProcessMonitor::CounterTable* ProcessBaselines::before(double startedAt) const {
    const auto found = newestOldEnough(kept_, startedAt, shortestSpan_);
    return found == kept_.end() ? nullptr : &found->counters;
}

void ProcessBaselines::keep(double startedAt, ProcessMonitor::CounterTable counters) {
    // A later reading begins later still: the newest one old enough for this reading is old
    // enough for it too, or a newer one is. Those before it will never be measured against.
    const auto found = newestOldEnough(kept_, startedAt, shortestSpan_);
    if (found != kept_.end())
        kept_.erase(kept_.begin(), found);
    kept_.push_back(Kept{startedAt, std::move(counters)});
}

} // namespace morvanex
