#pragma once

#include "HistoryTestSupport.h"
#include "history/HistoryStore.h"

#include <QString>
#include <gtest/gtest.h>

namespace morvanex::test {

// A test that records into the history at its default path, one sample a second of a clock of
// its own, from 1800000000 (2027-01-15).
class RecordingFixture : public testing::Test {
protected:
    // Records `seconds` samples of `value` as the processor's user share, the clock advancing a
    // second before each.
    void recordFor(HistoryStore& store, int seconds, double value) {
        for (int i = 0; i < seconds; ++i) {
            clock.advance(1);
            store.record({{HistoryMetric::cpuUser, value}}, at(clock.now()));
        }
    }

    const QString path = HistoryStore::defaultURL();
    ManualClock clock{1800000000.0};
};

} // namespace morvanex::test
