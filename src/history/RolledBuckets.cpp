/*
 * Decides, per rolled-up tier, which stored rows a write may recompute, by comparing each row's
 * count of finer rows in the file with the count this connection recorded when it computed that
 * row. plan runs before the samples go in and lists the rows to keep. rollUp then recomputes the
 * rest and records their fresh counts in the Write. committed copies those counts into counted_
 * only after the transaction succeeded, so a write that was rolled back leaves the known counts as
 * they were. settle checks counted_ against the file again after other operations moved rows.
 */
#include "history/RolledBuckets.h"

#include "base/Numbers.h"
#include "history/HistorySql.h"
#include "history/Sqlite.h"

#include <set>
#include <string>

namespace morvanex {
namespace {

using Counts = std::map<std::int64_t, std::int64_t>;

// The (start, count) rows of a query; false when it failed.
bool readCounts(sqlite3* db, const std::string& sql, Counts& into) {
    // Rows sharing a start overwrite one another; a step that fails ends the loop with false and
    // leaves what was read so far in `into`.
    const sqlite::Statement statement = sqlite::prepare(db, sql);
    if (!statement)
        return false;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW)
        into[sqlite3_column_int64(statement.get(), 0)] = sqlite3_column_int64(statement.get(), 1);
    return result == SQLITE_DONE;
}

// The times of the tier's rows from `first` on; false when they could not be read.
bool readTimes(sqlite3* db, const HistoryTier& tier, std::int64_t first,
               std::set<std::int64_t>& into) {
    const sqlite::Statement statement =
        sqlite::prepare(db, "SELECT ts FROM " + std::string(tier.table) +
                                " WHERE ts >= " + numbers::integerText(first));
    if (!statement)
        return false;
    int result = SQLITE_OK;
    while ((result = sqlite3_step(statement.get())) == SQLITE_ROW)
        into.insert(sqlite3_column_int64(statement.get(), 0));
    return result == SQLITE_DONE;
}

} // namespace

std::optional<RolledBuckets::Write> RolledBuckets::plan(sqlite3* db, std::int64_t since,
                                                        QString& failure) const {
    Write write;
    write.since = since;
    // Index 0 holds the samples themselves, so the loop starts at 1 and each tier is read against
    // the one before it.
    for (std::size_t i = 1; i < historyTiers.size(); ++i) {
        const HistoryTier& into = historyTiers[i];
        Counts finer;
        std::set<std::int64_t> standing;
        // Standing rows are read from the start of the bucket that holds `since`: with `since` 130
        // and a 60-second bucket, from 120, so a bucket that began earlier but takes new samples
        // is checked too.
        if (!readCounts(db, historysql::finerRows(historyTiers[i - 1], into, since), finer) ||
            !readTimes(db, into, since / into.bucket * into.bucket, standing)) {
            failure = sqlite::failure(db);
            return std::nullopt;
        }
        for (const std::int64_t start : standing) {
            const auto known = counted_[i].find(start);
            const auto holds = finer.find(start);
            // A row is recomputed only when all three hold: this connection computed it, its finer
            // rows stand, and their count matches the one it recorded; any other case keeps the
            // stored mean.
            if (known == counted_[i].end() || holds == finer.end() ||
                holds->second != known->second)
                write.kept[i].push_back(start);
        }
    }
    return write;
}

bool RolledBuckets::rollUp(sqlite3* db, Write& write, QString& failure) {
    for (std::size_t i = 1; i < historyTiers.size(); ++i) {
        const HistoryTier& from = historyTiers[i - 1];
        const HistoryTier& into = historyTiers[i];
        Counts finer;
        // Tiers run finest first, so tier i's counts are read after tier i-1 was recomputed in the
        // same pass.
        if (sqlite::exec(db, historysql::rollUp(from, into, write.since, write.kept[i])) !=
                SQLITE_OK ||
            !readCounts(db, historysql::finerRows(from, into, write.since), finer)) {
            failure = sqlite::failure(db);
            return false;
        }
        // Kept rows were not recomputed, so their counts must not be recorded as known.
        for (const std::int64_t start : write.kept[i])
            finer.erase(start);
        write.counted[i] = std::move(finer);
    }
    return true;
}

void RolledBuckets::committed(const Write& write) {
    for (std::size_t i = 1; i < historyTiers.size(); ++i) {
        // Kept rows are erased first, because the connection no longer vouches for their means.
        for (const std::int64_t start : write.kept[i])
            counted_[i].erase(start);
        for (const auto& [start, count] : write.counted[i])
            counted_[i][start] = count;
    }
}

void RolledBuckets::settle(sqlite3* db) {
    for (std::size_t i = 1; i < historyTiers.size(); ++i) {
        const HistoryTier& from = historyTiers[i - 1];
        const HistoryTier& into = historyTiers[i];
        Counts& counted = counted_[i];
        Counts finer;
        Counts agreeing;
        std::set<std::int64_t> standing;
        // When any read fails, only this tier's knowledge is dropped; the other tiers are still
        // settled.
        if (!readCounts(db, historysql::finerRows(from, into, std::nullopt), finer) ||
            !readCounts(db, historysql::agreeingBuckets(from, into), agreeing) ||
            (!counted.empty() && !readTimes(db, into, counted.begin()->first, standing))) {
            counted.clear();
            continue;
        }
        // A known row stays only if it still stands and its bucket still holds the number of finer
        // rows it was counted over.
        std::erase_if(counted, [&](const auto& row) {
            const auto holds = finer.find(row.first);
            return !standing.contains(row.first) || holds == finer.end() ||
                   holds->second != row.second;
        });
        // Buckets the file vouches for are learned, and they replace this connection's own count
        // for the same start.
        for (const auto& [start, count] : agreeing)
            counted[start] = count;
    }
}

} // namespace morvanex
