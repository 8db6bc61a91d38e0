/*
 * Helpers for end-to-end tests on the tray's history database. They cover where it lives under the
 * scratch data home, planting samples in it, reading counts from it, and running the --mcp
 * get_history tool on it. They also start and kill the tray around it. scalarWithLog and
 * scalarAsFound query copies of the database and its write-ahead log in a temporary folder.
 * plantHistory writes through HistoryStore, and settleHistory checkpoints the log into the main
 * file. The tray helpers take a thread with the history's name as the sign the history is open,
 * and new rows as the sign the tray wrote.
 */
#include "e2e/HistoryFixture.h"

#include "e2e/RunBinary.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace morvanex::test {

QString historyDataHome() {
    return scratchDir() + QStringLiteral("/data");
}

// The layout is <scratch>/data/Morvanex/history.sqlite; historyDataHome is what XDG_DATA_HOME is
// set to.
QString historyFolder() {
    return historyDataHome() + QStringLiteral("/Morvanex");
}

QString historyFile() {
    return historyFolder() + QStringLiteral("/history.sqlite");
}

// Opens read-only and returns the first column of the first row. It returns nothing when the file
// cannot be opened, the SQL does not prepare, or no row comes; a NULL first column reads as 0.
std::optional<qint64> historyScalar(const QString& sql, const QString& file) {
    sqlite3* db = nullptr;
    std::optional<qint64> value;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        // Waits up to five seconds for a writer's lock instead of failing with SQLITE_BUSY at
        // once.
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    // Called even when opening failed, since SQLite may hand back a handle then too; closing a
    // null handle does nothing.
    sqlite3_close(db);
    return value;
}

QStringList filesInHistoryFolder() {
    QStringList files = QDir(historyFolder())
                            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The recorder file is left out, and the entries come sorted by name.
    files.removeAll(QStringLiteral("history.sqlite-recorder"));
    return files;
}

void storeFastSettings() {
    Config config = localConfig();
    config.updateInterval = 1;
    storeSettings(config);
}

void execute(const QString& file, const QString& sql) {
    sqlite3* db = nullptr;
    // ASSERT_EQ in a void function returns from it on failure, so the SQL is not run.
    ASSERT_EQ(
        sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
        SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

void settleHistory(const QString& file) {
    // TRUNCATE copies the whole log into the main file and empties the log, so the file alone then
    // holds every row.
    execute(file, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

namespace {

// `sql` on a copy of the history file and, with `log`, of the log beside it, in a folder of
// their own; nothing when a copy or the query failed.
std::optional<qint64> scalarOfCopies(const QString& sql, bool log) {
    // The temporary folder and both copies are removed when it goes out of scope, after the query.
    const QTemporaryDir folder;
    const QString copy = folder.path() + QStringLiteral("/history.sqlite");
    if (!folder.isValid() || !QFile::copy(historyFile(), copy) ||
        (log &&
         !QFile::copy(historyFile() + QStringLiteral("-wal"), copy + QStringLiteral("-wal"))))
        return std::nullopt;
    return historyScalar(sql, copy);
}

} // namespace

std::optional<qint64> scalarWithLog(const QString& sql) {
    return scalarOfCopies(sql, true);
}

std::optional<qint64> scalarAsFound(const QString& sql) {
    // SQLite removes a log only once it is copied into the file whole: with none there, the file
    // alone holds everything. A copy of the file taken while the log is being copied in is made
    // whole again by the log copied after it; a log removed before it was copied is looked for
    // again, and is then gone.
    for (int look = 0; look < 2; ++look) {
        if (!QFileInfo::exists(historyFile() + QStringLiteral("-wal")))
            return scalarOfCopies(sql, false);
        if (const std::optional<qint64> value = scalarOfCopies(sql, true))
            return value;
    }
    return std::nullopt;
}

bool waitForRowsInTheLog(const QString& sql, qint64 atLeast) {
    QElapsedTimer looked;
    return waitUntil(
        [&] {
            // Queries at most every half second, and the first call runs at once because the timer
            // has not started. A failed query counts as 0 rows.
            if (looked.isValid() && looked.elapsed() < 500)
                return false;
            looked.start();
            return scalarWithLog(sql).value_or(0) >= atLeast;
        },
        std::chrono::seconds(120));
}

void plantHistory(qint64 newest, int days, const HistoryStore::Values& values,
                  const QString& file) {
    HistoryStore::Options options;
    // With a one-hour flush interval, the rows reach the file at the flush() at the end.
    options.flushInterval = std::chrono::hours(1);
    auto store = HistoryStore::open(file, false, options);
    ASSERT_NE(store, nullptr);
    const auto at = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC); };
    // Three densities by age: every 15 minutes up to a day old, every minute up to an hour old,
    // and every 10 seconds in the last hour, newest included. With days = 3 that is 192, 1380 and
    // 361 rows.
    for (qint64 t = newest - qint64(days) * 86400; t < newest - 86400; t += 900)
        store->record(values, at(t));
    for (qint64 t = newest - 86400; t < newest - 3600; t += 60)
        store->record(values, at(t));
    for (qint64 t = newest - 3600; t <= newest; t += 10)
        store->record(values, at(t));
    store->flush();
}

qint64 plantRecentHistory() {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The newest sample is two minutes before now, the oldest three days back, with cpu_user 1
    // throughout; the checkpoint then leaves it all in the file.
    plantHistory(now - 120, 3, {{HistoryMetric::cpuUser, 1}});
    settleHistory(historyFile());
    return now;
}

std::vector<QJsonObject> askHistory(const std::vector<QByteArray>& arguments,
                                    const QProcessEnvironment& environment) {
    QByteArray input;
    int id = 1;
    // All requests go into one standard input, with ids 1, 2 and so on, and the program runs until
    // that input ends.
    for (const QByteArray& argument : arguments)
        input += R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id++) +
                 R"(,"method":"tools/call","params":{"name":"get_history","arguments":)" +
                 argument + "}}\n";
    const RunResult run = runMorvanex({QStringLiteral("--mcp")}, environment, input);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    std::vector<QJsonObject> answers;
    // Answers are taken in output order, not by id, and blank lines are skipped.
    for (const QByteArray& line : run.standardOutput.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonObject result =
            QJsonDocument::fromJson(line).object().value("result").toObject();
        const QString text =
            result.value("content").toArray().at(0).toObject().value("text").toString();
        answers.push_back(result.value("isError").toBool()
                              ? QJsonObject{{"error", text}}
                              : QJsonDocument::fromJson(text.toUtf8()).object());
    }
    EXPECT_EQ(answers.size(), arguments.size());
    // Missing answers become empty objects and extra ones are dropped, so callers can index by
    // request.
    answers.resize(arguments.size());
    return answers;
}

bool hasThread(qint64 pid, const QByteArray& name) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        // Linux keeps at most 15 characters of a thread name in comm, so "Morvanex.history" is
        // matched as "Morvanex.histor".
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(name.left(15)))
            return true;
    }
    return false;
}

testing::AssertionResult startTrayWithHistory(TrayScene& scene) {
    if (!scene.startApp())
        return testing::AssertionFailure() << "the tray did not start";
    const qint64 pid = scene.app().processId();
    // The history thread gets up to two minutes to appear.
    if (!waitUntil([&] { return hasThread(pid, "Morvanex.history"); }, std::chrono::seconds(120)))
        return testing::AssertionFailure() << "the history was not opened\n"
                                           << scene.appErrors().toStdString();
    return testing::AssertionSuccess();
}

QString rowsBetween(qint64 from, qint64 to) {
    // BETWEEN includes both ends, so from 100 to 100 counts the rows of second 100.
    return QStringLiteral("SELECT count(*) FROM raw WHERE ts BETWEEN %1 AND %2").arg(from).arg(to);
}

QString rowsFrom(qint64 since) {
    return QStringLiteral("SELECT count(*) FROM raw WHERE ts >= %1").arg(since);
}

bool waitPastSecond(qint64 second) {
    // Returns once the clock has moved past `second`, so anything written afterwards has a later
    // timestamp.
    return waitUntil([second] { return QDateTime::currentSecsSinceEpoch() > second; });
}

testing::AssertionResult startTrayUntilItWrote(TrayScene& scene, qint64 since) {
    // A scene that failed to set up is reported before the tray is started.
    if (!scene.failure().isEmpty())
        return testing::AssertionFailure() << scene.failure().toStdString();
    if (const testing::AssertionResult started = startTrayWithHistory(scene); !started)
        return started;
    if (!waitForRowsInTheLog(rowsFrom(since)))
        return testing::AssertionFailure() << "no samples of the tray's in its log\n"
                                           << scene.appErrors().toStdString();
    return testing::AssertionSuccess();
}

testing::AssertionResult killTrayOnceItWrote(qint64 since, const std::function<bool()>& meanwhile) {
    TrayScene scene(TrayScene::Host::watcher);
    if (const testing::AssertionResult wrote = startTrayUntilItWrote(scene, since); !wrote)
        return wrote;
    if (meanwhile && !meanwhile())
        return testing::AssertionFailure() << "what runs beside the tray failed";
    ::kill(pid_t(scene.app().processId()), SIGKILL);
    if (!scene.app().waitForFinished(60000))
        return testing::AssertionFailure() << "the killed tray did not end";
    return testing::AssertionSuccess();
}

} // namespace morvanex::test
