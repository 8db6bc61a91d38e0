#pragma once

#include "monitors/ProcessMonitor.h"

#include <deque>

namespace morvanex {

// The counters of the latest readings of the processes, each with the moment its reading began,
// so that a reading is measured against one begun a while before it. Readings can come one
// right after the other (a tick's and an agent's, a tick's and a new viewer's): a rate over the
// few milliseconds between such two is mostly the readings' own error, and the process doing
// the reading shows several cores. Lives on the reading thread.
class ProcessBaselines {
public:
    // Readings are measured against one begun `shortestSpan` seconds before them at least.
    explicit ProcessBaselines(double shortestSpan) : shortestSpan_(shortestSpan) {}

    // The counters to measure a reading begun at `startedAt` against: those of the newest kept
    // reading begun shortestSpan before it at least; none when no kept reading is that old.
    const ProcessMonitor::CounterTable* before(double startedAt) const;

    // Keeps the counters of a reading begun at `startedAt`, and forgets those no later reading
    // would be measured against: older than the one this reading was measured against.
    void keep(double startedAt, ProcessMonitor::CounterTable counters);

private:
    struct Kept {
        double startedAt = 0;
        ProcessMonitor::CounterTable counters;
    };

    double shortestSpan_;
    std::deque<Kept> kept_; // oldest first
};

} // namespace morvanex
