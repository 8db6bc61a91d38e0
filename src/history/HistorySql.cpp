/*
 * Builds the SQL text of each history statement by joining the fixed tier table names and metric
 * column names into strings. allColumns walks the metrics in their fixed order, so the column
 * lists of createTable, insertRaw, copyRowsWhere and rollUp all line up with one another and with
 * insertRaw's placeholders. Every bucket is computed by bucketExpression, so roll-ups, counts and
 * queries group rows the same way.
 */
#include "history/HistorySql.h"

#include "base/Numbers.h"

#include <algorithm>

namespace morvanex::historysql {
namespace {

using numbers::integerText;

// Turns a view into an owned string, so that the `+` chains below can join it.
std::string text(std::string_view view) {
    return std::string(view);
}

// The metric columns in their fixed order, each passed through `decorate`, joined by ", ".
template <typename Decorate> std::string allColumns(Decorate decorate) {
    std::string out;
    for (const HistoryMetric metric : allCases<HistoryMetric>()) {
        if (!out.empty())
            out += ", ";
        out += decorate(columnName(metric));
    }
    return out;
}

std::string averageOf(std::string_view column) {
    return "AVG(" + text(column) + ")";
}

// Bucket starts by integer division; every stored time is positive, so this floors.
std::string bucketExpression(std::int64_t bucket) {
    // The bucket is ts floored to a multiple of the width: with a bucket of 60, ts 125 gives (125
    // / 60) * 60 = 120.
    return "(ts / " + integerText(bucket) + ") * " + integerText(bucket) + " AS bucket";
}

} // namespace

std::string createTable(std::string_view table) {
    return "CREATE TABLE IF NOT EXISTS " + text(table) + " (ts INTEGER PRIMARY KEY, " +
           allColumns([](std::string_view column) { return text(column) + " REAL"; }) + ")";
}

std::string tableInfo(std::string_view table) {
    return "PRAGMA table_info(" + text(table) + ")";
}

std::string addColumn(std::string_view table, HistoryMetric metric) {
    return "ALTER TABLE " + text(table) + " ADD COLUMN " + text(columnName(metric)) + " REAL";
}

std::string insertRaw() {
    // One "?" for ts, then one more per metric, in the order allColumns lists the columns.
    std::string parameters = "?";
    for (std::size_t i = 0; i < historyMetricCount; ++i)
        parameters += ", ?";
    return "INSERT OR IGNORE INTO raw (ts, " + allColumns(text) + ") VALUES (" + parameters + ")";
}

std::string aheadTable(const HistoryTier& tier) {
    return text(tier.table) + "_ahead";
}

std::string copyRowsWhere(std::string_view from, std::string_view into, std::int64_t shift,
                          std::string_view where) {
    // INSERT OR IGNORE leaves any row already at the shifted time in place; rows are read in time
    // order.
    return "INSERT OR IGNORE INTO " + text(into) + " (ts, " + allColumns(text) + ")\n" +
           "SELECT ts + " + integerText(shift) + ", " + allColumns(text) + " FROM " + text(from) +
           " WHERE " + text(where) + " ORDER BY ts";
}

std::string rollUp(const HistoryTier& from, const HistoryTier& into, std::int64_t since,
                   const std::vector<std::int64_t>& kept) {
    const std::int64_t bucket = into.bucket;
    // Floored so the bucket holding `since` is averaged over all its rows: with since 125 and
    // bucket 60, rows from 120 on are read.
    const std::int64_t flooredSince = since / bucket * bucket;
    // INSERT OR REPLACE overwrites bucket rows that are already stored with the new means.
    std::string statement = "INSERT OR REPLACE INTO " + text(into.table) + " (ts, " +
                            allColumns(text) + ")\n" + "SELECT " + bucketExpression(bucket) + ", " +
                            allColumns(averageOf) + "\n" + "FROM " + text(from.table) +
                            " WHERE ts >= " + integerText(flooredSince) + " GROUP BY bucket";
    if (!kept.empty()) {
        std::string list;
        for (const std::int64_t start : kept)
            list += (list.empty() ? "" : ", ") + integerText(start);
        // With kept {60, 120} this adds "HAVING bucket NOT IN (60, 120)", so those stored buckets
        // are not recomputed.
        statement += " HAVING bucket NOT IN (" + list + ")";
    }
    return statement;
}

std::string finerRows(const HistoryTier& from, const HistoryTier& into,
                      std::optional<std::int64_t> since) {
    const std::int64_t bucket = into.bucket;
    return "SELECT " + bucketExpression(bucket) + ", COUNT(*) FROM " + text(from.table) +
           (since ? " WHERE ts >= " + integerText(*since / bucket * bucket) : std::string()) +
           " GROUP BY bucket";
}

std::string agreeingBuckets(const HistoryTier& from, const HistoryTier& into) {
    const std::string width = integerText(into.bucket);
    const std::string inBucket = ".ts >= c.ts AND ";
    std::string agree;
    for (const HistoryMetric metric : allCases<HistoryMetric>()) {
        const std::string stored = "c." + text(columnName(metric));
        const std::string mean = "AVG(f." + text(columnName(metric)) + ")";
        // IS covers the case where both sides are NULL; otherwise the values must match within a
        // relative 1e-9 of the stored value.
        agree += (agree.empty() ? "" : " AND ") + ("(" + stored + " IS " + mean + " OR ABS(") +
                 stored + " - " + mean + ") <= 1e-9 * ABS(" + stored + "))";
    }
    return "SELECT c.ts, COUNT(*) FROM " + text(into.table) + " AS c JOIN " + text(from.table) +
           " AS f ON f" + inBucket + "f.ts < c.ts + " + width +
           "\nWHERE (c.ts >= (SELECT MIN(ts) FROM " + text(from.table) +
           ") OR c.ts >= (SELECT MAX(ts) FROM " + text(from.table) + ") - " +
           integerText(static_cast<std::int64_t>(from.keep)) + ") AND NOT EXISTS (SELECT 1 FROM " +
           aheadTable(from) + " AS a WHERE a" + inBucket + "a.ts < c.ts + " + width +
           ")\nGROUP BY c.ts HAVING " + agree;
}

std::string prune(const HistoryTier& tier, std::int64_t cutoff, std::int64_t lived) {
    const std::string table = text(tier.table);
    // MIN of a NULL (fewer rows than `lived`) is NULL, and no time is less than NULL.
    return "DELETE FROM " + table + " WHERE ts < MIN(" + integerText(cutoff) +
           ", (SELECT ts FROM " + table + " ORDER BY ts DESC LIMIT 1 OFFSET " +
           integerText(std::max<std::int64_t>(lived - 1, 0)) + "))";
}

std::string query(const std::vector<HistoryMetric>& metrics, const HistoryRangeSource& source,
                  std::int64_t start, std::int64_t end) {
    std::string averages;
    for (const HistoryMetric metric : metrics)
        averages += ", " + averageOf(columnName(metric));
    // Buckets come out in ascending order, the order HistorySeries::times holds.
    return "SELECT " + bucketExpression(source.bucket) + averages + "\n" + "FROM " +
           text(source.table) + " WHERE ts >= " + integerText(start) +
           " AND ts <= " + integerText(end) + " GROUP BY bucket ORDER BY bucket";
}

} // namespace morvanex::historysql
