#pragma once

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"

#include <atomic>
#include <functional>

namespace morvanex::test {

// The steps a thread writing over the history's file has taken (the file emptied, each piece
// written), for a test that records alongside it. The store holds its samples while the file is
// being written, and while the writer pauses each flush returns at once: a test recording a
// sample on every turn of its loop would record as many as the machine's speed allows, past the
// hour the store keeps in memory. A sample only after a step keeps them no more than the writer's
// steps, on any machine.
class WriterSteps {
public:
    // The writer: one more step taken.
    void step() { taken_.fetch_add(1); }
    // The writer: it has written all it will.
    void finish() { finished_ = true; }
    bool finished() const { return finished_; }

    // Until `done()` (by default: until the writer has finished), records a sample of `value` on
    // each turn that finds a step taken since the one before, each a second of `clock` after the
    // last, and flushes every turn, so that the store looks at the file all the while, pauses
    // included. How many samples it recorded.
    int recordAlong(HistoryStore& store, ManualClock& clock, double value,
                    const std::function<bool()>& done = {}) {
        int recorded = 0;
        int seen = 0;
        while (done ? !done() : !finished()) {
            if (const int now = taken_.load(); now != seen) {
                seen = now;
                clock.advance(1);
                store.record({{HistoryMetric::cpuUser, value}}, at(clock.now()));
                ++recorded;
            }
            store.flush();
        }
        return recorded;
    }

private:
    std::atomic<int> taken_ = 0;
    std::atomic<bool> finished_ = false;
};

} // namespace morvanex::test
