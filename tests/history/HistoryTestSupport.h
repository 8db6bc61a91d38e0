#pragma once

#include "history/HistoryDatabase.h"
#include "history/HistoryStore.h"
#include "platform/Clock.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace morvanex::test {

// A wall clock the test sets by hand; copies of clock() and elapsed() follow every later
// change. Setting or advancing it is time passing; step() moves the wall clock alone, as a
// user's change or a dual-boot machine's clock does.
class ManualClock {
public:
    explicit ManualClock(double seconds = 0) { set(seconds); }

    void set(double seconds) {
        truth_->store(static_cast<std::int64_t>(seconds * 1000) - stepMs_->load());
    }
    void advance(double seconds) { set(now() + seconds); }
    void step(double seconds) { stepMs_->fetch_add(static_cast<std::int64_t>(seconds * 1000)); }
    // Whether the kernel would call the wall clock synchronised now; not, until set.
    void setSynchronised(bool synchronised) { synchronised_->store(synchronised); }
    double now() const { return static_cast<double>(truth_->load() + stepMs_->load()) / 1000; }
    // The true time, which the wall clock stands apart from by the steps taken.
    double truth() const { return static_cast<double>(truth_->load()) / 1000; }
    platform::Clock clock() const;
    // Seconds that really passed, on the test's own scale.
    std::function<double()> elapsed() const;
    std::function<bool()> synchronised() const;

private:
    std::shared_ptr<std::atomic<std::int64_t>> truth_ =
        std::make_shared<std::atomic<std::int64_t>>();
    std::shared_ptr<std::atomic<std::int64_t>> stepMs_ =
        std::make_shared<std::atomic<std::int64_t>>();
    std::shared_ptr<std::atomic<bool>> synchronised_ = std::make_shared<std::atomic<bool>>(false);
};

// Store options driven by `clock`, with a flush timer too slow to fire during a test.
HistoryStore::Options manualOptions(const ManualClock& clock);

// A time `seconds` after the Unix epoch.
QDateTime at(double seconds);

using Row = std::vector<std::optional<double>>;

// A connection of the test's own to a database file, beside any store using it.
class TestDatabase {
public:
    explicit TestDatabase(const QString& path);
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    ~TestDatabase();

    // Runs statements; the SQLite result code.
    int exec(const std::string& sql);
    // Every row of a query, each column as a number or absent (NULL).
    std::vector<Row> rows(const std::string& sql);
    // The single text of a one-row, one-column query (empty when none).
    std::string text(const std::string& sql);
    // Column names of a table, in order.
    std::vector<std::string> columns(const std::string& table);

private:
    sqlite3* db_ = nullptr;
};

// Processes main-thread events until `condition` holds; false if it never does (a hang guard,
// not a timing check).
bool waitUntil(const std::function<bool()>& condition);

// The file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// Runs the crash test's recorder (a child process recording one sample a simulated second from
// `first`, flushing every five) on the history at `path` until it has flushed `flushes` times,
// and kills it with SIGKILL wherever it is: its log and index stay beside the file. The newest
// sample of the last flush it reported done.
std::int64_t killRecorder(const QString& path, std::int64_t first, int flushes = 20);

// A sample of `value` as the processor's user share each second from `from` to `to`, the other
// metrics absent.
std::vector<HistorySample> samplesEachSecond(std::int64_t from, std::int64_t to, double value);

// A history at `path` holding those samples, written by a run that ended cleanly: the file alone
// holds them.
void writeHistory(const QString& path, std::int64_t from, std::int64_t to, double value);

// A whole number as SQL text.
std::string number(std::int64_t value);

// The first column of a query's first row; absent when there is none, or it is NULL.
std::optional<double> scalar(const QString& path, const std::string& sql);

// The files set aside beside the history at `path` (its foreign logs and damaged files).
QStringList setAsideBeside(const QString& path);

// The thirteen column names in their fixed order.
std::vector<std::string> metricColumns();

} // namespace morvanex::test
