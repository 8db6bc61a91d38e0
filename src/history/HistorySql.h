#pragma once

#include "history/HistoryMetric.h"
#include "history/HistoryRange.h"
#include "history/HistoryTier.h"

#include <cstdint>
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

// Writes the "raw" row of one second, replacing one of the same second; parameter 1 is the
// time, 2 to 14 the metrics. The caller lets through only seconds newer than any stored row.
std::string insertRaw();

// One row, one column: the newest time stored in any tier; NULL when all are empty.
std::string newestTime();

// Recomputes every `into` bucket from the one holding `since` onwards as the mean of the
// `from` rows in it.
std::string rollUp(const HistoryTier& from, const HistoryTier& into, std::int64_t since);

// Deletes the tier's rows older than `cutoff`, and never any that its own newest row, less its
// keep time, does not leave behind: rows go only as far as the recording has reached.
std::string prune(const HistoryTier& tier, std::int64_t cutoff);

// One row per bucket of the range's width over the rows from `start` to `end` (both included):
// the bucket start, then the mean of each requested metric in the order given.
std::string query(const std::vector<HistoryMetric>& metrics, const HistoryRangeSource& source,
                  std::int64_t start, std::int64_t end);

} // namespace morvanex::historysql
