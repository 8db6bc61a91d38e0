#pragma once

#include "history/HistoryTier.h"

#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <vector>

namespace morvanex {

// Which minute and quarter-hour rows a write may recompute. A recomputed row is the mean of the
// finer rows that stand in its bucket, so it may replace a stored row only when those are all
// the rows the stored mean was taken over. A row whose finer rows left (pruned, set aside after
// the clock stepped back onto it, re-dated) keeps its mean: a mean of what is left would leave
// out rows it held, and the rows set aside stand at times that samples of the present take. A
// row a write makes, and one whose finer rows are all there, is recomputed from what stands.
//
// A connection knows this of the rows it computed: it keeps the count of finer rows each was
// taken over, and after anything but a write moved rows it keeps counting only those whose bucket
// holds that count still (an operation only takes rows out of a tier or only puts rows in, so a
// changed set of rows shows as a changed count). Of a row it did not compute (another run's, or
// an earlier connection's) it knows it only where the file shows nothing else: see
// historysql::agreeingBuckets. Any other row stays as it is. One connection's; not thread-safe.
class RolledBuckets {
public:
    // A write's roll-ups. Per tier, an index into historyTiers; the first, holding the samples
    // themselves, has none.
    struct Write {
        std::int64_t since = 0;
        std::array<std::vector<std::int64_t>, historyTiers.size()> kept; // stored rows left be
        // Each recomputed row's count of finer rows, once the roll-ups ran.
        std::array<std::map<std::int64_t, std::int64_t>, historyTiers.size()> counted;
    };

    // Inside a write's transaction, before its samples go in: the stored rows from the bucket
    // holding `since` on that stay as they are. Nothing, with the reason, when the rows could
    // not be read.
    std::optional<Write> plan(sqlite3* db, std::int64_t since, QString& failure) const;
    // After the write's samples went in, inside the same transaction: recomputes each tier's
    // rows from `since` on but the kept, finest first, and counts their finer rows. False, with
    // the reason, at the first statement that failed.
    static bool rollUp(sqlite3* db, Write& write, QString& failure);
    // Once the write's transaction committed.
    void committed(const Write& write);
    // After rows were set aside, taken back, re-dated, pruned or cleared, and once a connection
    // opened: forgets the rows whose finer rows changed and learns those the file vouches for.
    // What cannot be read is forgotten.
    void settle(sqlite3* db);

private:
    // Per tier, each row whose finer rows this connection knows to be all it was taken over:
    // its start, and their count.
    std::array<std::map<std::int64_t, std::int64_t>, historyTiers.size()> counted_;
};

} // namespace morvanex
