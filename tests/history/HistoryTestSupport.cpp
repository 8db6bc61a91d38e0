/*
 * Helpers shared by the history tests: a hand-set clock, store options driven by it, a raw SQLite
 * connection of the test's own, a recorder child killed mid-run, and small file and query helpers.
 * ManualClock keeps its state in shared atomics, so the closures it hands to a store keep
 * following later set, advance and step calls. writeHistory writes samples through
 * HistoryDatabase; TestDatabase and scalar read them back, and TestDatabase can also hold locks
 * against a running store.
 */
#include "HistoryTestSupport.h"

#include "base/Numbers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <limits>
#include <sqlite3.h>
#include <thread>

namespace morvanex::test {

std::int64_t killRecorder(const QString& path, std::int64_t first, int flushes) {
    QProcess child;
    child.start(MORVANEX_HISTORY_RECORDER_CHILD, {path, QString::number(first), "5"});
    EXPECT_TRUE(child.waitForStarted());
    QByteArray output;
    // Counts finished output lines. Each wait lasts at most 10 s, and the loop also ends if the
    // child exits early; the next check then reports that.
    while (output.count('\n') < flushes && child.state() == QProcess::Running) {
        child.waitForReadyRead(10000);
        output += child.readAllStandardOutput();
    }
    EXPECT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    EXPECT_TRUE(child.waitForFinished());
    output += child.readAllStandardOutput();
    // Output read after the kill is included, so the result is the last line the child printed,
    // which may come after the flushes-th. Text that is not a number yields 0.
    return output.trimmed().split('\n').back().toLongLong();
}

platform::Clock ManualClock::clock() const {
    platform::Clock clock;
    // Captures the shared pointers rather than their values, so copies see later changes. For
    // example, ManualClock(100) then step(5) reads 105 000 ms here, while elapsed() still gives
    // 100.
    clock.now = [truth = truth_, step = stepMs_] {
        return QDateTime::fromMSecsSinceEpoch(truth->load() + step->load(), Qt::UTC);
    };
    return clock;
}

std::function<double()> ManualClock::elapsed() const {
    // Leaves out the steps, so a stepped wall clock does not count as time passing.
    return [truth = truth_] { return static_cast<double>(truth->load()) / 1000; };
}

std::function<bool()> ManualClock::synchronised() const {
    return [synchronised = synchronised_] { return synchronised->load(); };
}

HistoryStore::Options manualOptions(const ManualClock& clock) {
    HistoryStore::Options options;
    options.clock = clock.clock();
    options.elapsed = clock.elapsed();
    options.synchronised = clock.synchronised();
    // Flushes then happen only when a test calls flush() or finish().
    options.flushInterval = std::chrono::hours(24);
    return options;
}

QDateTime at(double seconds) {
    // Truncates to whole milliseconds: at(1.0005) is 1000 ms.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), Qt::UTC);
}

TestDatabase::TestDatabase(const QString& path) {
    // Makes the folder first so that SQLITE_OPEN_CREATE can make the file. The open result is not
    // checked.
    QDir().mkpath(QFileInfo(path).absolutePath());
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db_,
                    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // Lets a statement wait up to 5 s for a store's lock; BEGIN EXCLUSIVE may take that long
    // before it fails.
    sqlite3_busy_timeout(db_, 5000);
}

TestDatabase::~TestDatabase() {
    sqlite3_close_v2(db_);
}

int TestDatabase::exec(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
}

std::vector<Row> TestDatabase::rows(const std::string& sql) {
    std::vector<Row> out;
    sqlite3_stmt* statement = nullptr;
    // A query that does not prepare gives no rows, the same as a query that matches none.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        Row row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_NULL)
                row.push_back(std::nullopt);
            else
                row.push_back(sqlite3_column_double(statement, i));
        }
        out.push_back(std::move(row));
    }
    sqlite3_finalize(statement);
    return out;
}

std::string TestDatabase::text(const std::string& sql) {
    std::string out;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return out;
    // Only column 0 of the first row is read; NULL or no row leaves the text empty.
    if (sqlite3_step(statement) == SQLITE_ROW) {
        if (const unsigned char* value = sqlite3_column_text(statement, 0))
            out = reinterpret_cast<const char*>(value);
    }
    sqlite3_finalize(statement);
    return out;
}

std::vector<std::string> TestDatabase::columns(const std::string& table) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    const std::string sql = "PRAGMA table_info(" + table + ")";
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        return out;
    while (sqlite3_step(statement) == SQLITE_ROW)
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    sqlite3_finalize(statement);
    return out;
}

bool waitUntil(const std::function<bool()>& condition) {
    // A hang guard of 30 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        // Runs queued main-thread work, such as the callback clear() is given, while this loop
        // waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // A missing file and an empty one both give empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

std::vector<std::string> metricColumns() {
    std::vector<std::string> out;
    for (const HistoryMetric metric : allCases<HistoryMetric>())
        out.emplace_back(columnName(metric));
    return out;
}

std::vector<HistorySample> samplesEachSecond(std::int64_t from, std::int64_t to, double value) {
    std::vector<HistorySample> samples;
    // Both ends are included: from 10 to 12 gives three samples.
    for (std::int64_t t = from; t <= to; ++t) {
        HistorySample sample;
        sample.time = t;
        // NaN marks a metric as absent.
        sample.values.fill(std::numeric_limits<double>::quiet_NaN());
        sample.values[metricIndex(HistoryMetric::cpuUser)] = value;
        samples.push_back(sample);
    }
    return samples;
}

void writeHistory(const QString& path, std::int64_t from, std::int64_t to, double value) {
    auto opened = HistoryDatabase::openWritable(path, from);
    // ASSERT returns from this function only, so the caller goes on after a failure.
    ASSERT_TRUE(opened.database.has_value()) << opened.failure.toStdString();
    ASSERT_TRUE(opened.database->write(samplesEachSecond(from, to, value)).failure.isEmpty());
    HistoryDatabase::close(std::move(*opened.database));
}

std::string number(std::int64_t value) {
    return numbers::integerText(value);
}

std::optional<double> scalar(const QString& path, const std::string& sql) {
    TestDatabase db(path);
    const std::vector<Row> rows = db.rows(sql);
    // No row, a row with no columns, or a NULL first column all give nullopt.
    return rows.empty() || rows.front().empty() ? std::nullopt : rows.front().front();
}

QStringList setAsideBeside(const QString& path) {
    // Matches foreign logs and damaged files by their suffixes, listed in name order.
    return QDir(QFileInfo(path).absolutePath())
        .entryList({"*.foreign-*", "*.corrupt-*"}, QDir::Files, QDir::Name);
}

} // namespace morvanex::test
