#pragma once

#include "history/HistoryMetric.h"
#include "history/HistoryRange.h"
#include "history/HistoryTier.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The statement texts of the history database. Table and column names come only from the
// fixed tier and metric lists, never from outside, so they are written into the text directly.
namespace morvanex::historysql {

// The tier table with `ts` and every metric column, if it does not exist yet.
std::string createTable(std::string_view table);
// One row per existing column; column 1 holds its name.
std::string tableInfo(std::string_view table);
std::string addColumn(std::string_view table, HistoryMetric metric);

// Writes the "raw" row of one second unless one of that second is stored: a stored row is
// never replaced. Parameter 1 is the time, 2 to 14 the metrics.
std::string insertRaw();

// The table beside a tier's that holds its rows set aside as dated after the clock's now.
std::string aheadTable(const HistoryTier& tier);

// Copies the rows of table `from` that `where` (an SQL condition) picks into table `into`, each
// moved by `shift` seconds; a row whose new time `into` holds already is left out, so nothing
// stored there is replaced.
std::string copyRowsWhere(std::string_view from, std::string_view into, std::int64_t shift,
                          std::string_view where);

// Recomputes every `into` bucket from the one holding `since` onwards as the mean of the
// `from` rows in it, but for the buckets starting at the times `kept`.
std::string rollUp(const HistoryTier& from, const HistoryTier& into, std::int64_t since,
                   const std::vector<std::int64_t>& kept = {});

// One row per `into` bucket that holds `from` rows (from the one holding `since` on, when
// given): its start, and how many `from` rows it holds.
std::string finerRows(const HistoryTier& from, const HistoryTier& into,
                      std::optional<std::int64_t> since);

// The `into` rows whose mean agrees with the `from` rows of their bucket, with no sign that the
// bucket held other rows: each metric's stored mean is the mean of those rows (but for the last
// digits, which the order of summing can move), no prune can have cut rows off the bucket, and
// none of its time stands among the `from` rows set aside. A prune takes the oldest rows, and
// only those older than the `from` tier's keep time before its newest rows: so a bucket that
// starts at the oldest row or later, or within that keep time of the newest, lost none. The
// second holds a new history's first minute, which starts before its first second: a run that
// ends inside it leaves its row for the next run to go on with. One row each: its start, and how
// many `from` rows its bucket holds.
std::string agreeingBuckets(const HistoryTier& from, const HistoryTier& into);

// Deletes the tier's rows older than `cutoff` that lie beyond its `lived` newest rows; none
// while it holds no more rows than that.
std::string prune(const HistoryTier& tier, std::int64_t cutoff, std::int64_t lived);

// One row per bucket of the range's width over the rows from `start` to `end` (both included):
// the bucket start, then the mean of each requested metric in the order given.
std::string query(const std::vector<HistoryMetric>& metrics, const HistoryRangeSource& source,
                  std::int64_t start, std::int64_t end);

} // namespace morvanex::historysql
