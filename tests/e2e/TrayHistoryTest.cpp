// The tray application's history as a desktop meets it: ended by a hang-up or by its display
// going away, a history file it may not write, a data folder that fills up, a wall clock that
// steps. The real binary on a private X server with private buses.

#include "e2e/ExitCheck.h"
#include "e2e/RunBinary.h"
#include "history/HistoryStore.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"
#include "support/Wait.h"
#include "support/XServer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

QString dataHome() {
    return scratchDir() + QStringLiteral("/data");
}

QString historyFile() {
    return dataHome() + QStringLiteral("/Morvanex/history.sqlite");
}

// One number a query gives on the history file (or `file`), read-only; nothing when it cannot
// be read.
std::optional<qint64> scalar(const QString& sql, const QString& file = historyFile()) {
    sqlite3* db = nullptr;
    std::optional<qint64> value;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return value;
}

qint64 count(const QString& sql) {
    return scalar(sql).value_or(-1);
}

QString number(qint64 value) {
    return QString::number(value);
}

// A month of history up to `newest` (quarter hours, a day of minutes, an hour of ten-second
// samples), every value 1, written as the tray application writes it.
void plantMonth(qint64 newest) {
    HistoryStore::Options options;
    options.flushInterval = std::chrono::hours(1);
    auto store = HistoryStore::open(historyFile(), false, options);
    ASSERT_NE(store, nullptr);
    const auto at = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC); };
    for (qint64 t = newest - 30 * 86400; t < newest - 86400; t += 900)
        store->record({{HistoryMetric::cpuUser, 1}}, at(t));
    for (qint64 t = newest - 86400; t < newest - 3600; t += 60)
        store->record({{HistoryMetric::cpuUser, 1}}, at(t));
    for (qint64 t = newest - 3600; t <= newest; t += 10)
        store->record({{HistoryMetric::cpuUser, 1}}, at(t));
    store->flush();
    // Opened again, it prunes what its tiers no longer keep, as the tray's next start would.
    store.reset();
    store = HistoryStore::open(historyFile(), false, options);
    ASSERT_NE(store, nullptr);
    store->flush();
}

// Settings with one-second ticks and nothing that reaches beyond this machine.
void storeFastSettings() {
    Config config = localConfig();
    config.updateInterval = 1;
    storeSettings(config);
}

// Where libfaketime is, or empty.
QString fakeTimeLibrary() {
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                             "/usr/lib/faketime/libfaketime.so.1"}) {
        if (QFileInfo::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    }
    return {};
}

// The command prefix that runs `script` as root of a mount namespace of its own (a user
// namespace too where the test is not root), the command after it as "$@"; nothing where the
// machine allows no such namespace.
std::optional<QStringList> inMountNamespace(const QString& script) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return std::nullopt;
    QStringList options{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private")};
    if (::geteuid() != 0)
        options << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    QProcess probe;
    probe.start(unshare, options + QStringList{QStringLiteral("--"), QStringLiteral("sh"),
                                               QStringLiteral("-c"),
                                               QStringLiteral("mount -t tmpfs none /mnt")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        return std::nullopt;
    return QStringList{unshare} + options +
           QStringList{QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                       script + QStringLiteral(" && exec \"$@\""), QStringLiteral("sh")};
}

// A desktop of the test's own: an X server and private session and system buses.
class Desktop {
public:
    Desktop() : display_(std::make_unique<XServer>()) {}
    ~Desktop() {
        if (tray_.state() != QProcess::NotRunning) {
            tray_.kill();
            tray_.waitForFinished(10000);
        }
    }

    bool ready() const {
        return !display_->display().isEmpty() && session_.isRunning() && system_.isRunning();
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = bareEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_->display()));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session_.address());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system_.address());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        return environment;
    }

    // Starts the tray application behind `wrapper`, with `extra` added to its environment.
    bool startTray(const QStringList& wrapper = {}, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment environment = this->environment();
        environment.insert(extra);
        const QStringList command = wrapper + morvanexCommand({});
        tray_.setProcessEnvironment(environment);
        tray_.start(command.first(), command.mid(1));
        started_.start();
        return tray_.waitForStarted(10000);
    }

    // Lets the tray run until `seconds` have passed since it started.
    void runFor(double seconds) {
        waitUntil([&] { return double(started_.elapsed()) / 1000 >= seconds; });
    }

    // Waits until its standard error holds `text`.
    bool says(const QByteArray& text) {
        return waitUntil([&] { return errors().contains(text); }, 120s);
    }

    QByteArray errors() {
        errors_ += tray_.readAllStandardError();
        return errors_;
    }

    // Sends `signal` and waits for the end; the exit status, or nothing when it did not exit.
    std::optional<int> endBy(int signal) {
        if (tray_.state() == QProcess::NotRunning)
            return std::nullopt;
        ::kill(pid_t(tray_.processId()), signal);
        return waitForEnd();
    }

    std::optional<int> waitForEnd() {
        if (!tray_.waitForFinished(60000)) {
            tray_.kill();
            tray_.waitForFinished(10000);
            return std::nullopt;
        }
        errors();
        if (tray_.exitStatus() != QProcess::NormalExit)
            return std::nullopt;
        return tray_.exitCode();
    }

    qint64 pid() const { return tray_.processId(); }

    // Waits until the tray has opened its history (the store's thread runs), which it does
    // right before its first tick records.
    bool historyOpened() {
        return waitUntil(
            [&] {
                const QString tasks = QStringLiteral("/proc/%1/task").arg(pid());
                for (const QString& task :
                     QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
                    if (comm.open(QIODevice::ReadOnly) &&
                        comm.readAll().startsWith("Morvanex.histor"))
                        return true;
                }
                return false;
            },
            120s);
    }

    // Ends the X server, as a session that logs out does.
    void endDisplay() { display_.reset(); }

private:
    std::unique_ptr<XServer> display_;
    PrivateBus session_;
    PrivateBus system_;
    QProcess tray_;
    QElapsedTimer started_;
    QByteArray errors_;
};

// get_history answers of `morvanex --mcp` for the arguments, each the tool's text parsed, or
// {"error": text} for an error.
std::vector<QJsonObject> historyAnswers(const std::vector<QByteArray>& arguments,
                                        const QProcessEnvironment& extra = {}) {
    QByteArray input;
    int id = 1;
    for (const QByteArray& argument : arguments) {
        input += R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id++) +
                 R"(,"method":"tools/call","params":{"name":"get_history","arguments":)" +
                 argument + "}}\n";
    }
    QProcessEnvironment environment = localEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    environment.insert(extra);
    const RunResult run = runMorvanex({QStringLiteral("--mcp")}, environment, input);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();
    std::vector<QJsonObject> answers;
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
    answers.resize(arguments.size());
    return answers;
}

// Unix seconds of an answer's time text (UTC).
qint64 secondsOf(const QJsonValue& time) {
    return QDateTime::fromString(time.toString(), Qt::ISODate).toSecsSinceEpoch();
}

// Runs the event loop for `seconds`.
void waitAWhile(double seconds) {
    QElapsedTimer timer;
    timer.start();
    waitUntil([&] { return double(timer.elapsed()) / 1000 >= seconds; });
}

#define DESKTOP_OR_SKIP(desktop)                                                                   \
    do {                                                                                           \
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())                      \
            GTEST_SKIP() << "needs Xvfb";                                                          \
        ASSERT_TRUE((desktop).ready());                                                            \
    } while (false)

// Logging out hangs up the session's programs and ends the display: either way what was
// sampled is written before the end.
TEST(TrayHistory, AHangUpEndsTheTrayAsTerminationDoesAndStoresWhatWasSampled) {
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    storeFastSettings();
    ASSERT_TRUE(desktop.startTray());
    desktop.runFor(5);
    const std::optional<int> status = desktop.endBy(SIGHUP);
    EXPECT_TRUE(exitedCleanly(status, desktop.errors()));
    EXPECT_GT(count(QStringLiteral("SELECT count(*) FROM raw")), 0);
}

TEST(TrayHistory, ADisplayThatGoesAwayStillLeavesWhatWasSampledStored) {
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    storeFastSettings();
    ASSERT_TRUE(desktop.startTray());
    desktop.runFor(5);
    desktop.endDisplay();
    const std::optional<int> status = desktop.waitForEnd();
    ASSERT_TRUE(status.has_value()) << desktop.errors().toStdString();
    EXPECT_FALSE(desktop.errors().contains("Sanitizer")) << desktop.errors().toStdString();
    EXPECT_GT(count(QStringLiteral("SELECT count(*) FROM raw")), 0)
        << desktop.errors().toStdString();
}

// As a copy, a restore or a run under another user leaves it: the file may be read, not written.
TEST(TrayHistory, AHistoryItMayNotWriteIsSaidOnceAndStillAnswers) {
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    const QString file = historyFile();
    const auto wrapper =
        inMountNamespace(QStringLiteral("mount --bind '%1' '%1' && mount -o remount,bind,ro '%1' "
                                        "'%1'")
                             .arg(file));
    if (!wrapper)
        GTEST_SKIP() << "no mount namespace can be made here (unshare --mount failed)";
    const qint64 newest = QDateTime::currentSecsSinceEpoch() / 10 * 10;
    plantMonth(newest);
    const qint64 rows = count(QStringLiteral("SELECT count(*) FROM raw"));
    storeFastSettings();
    ASSERT_TRUE(desktop.startTray(*wrapper));
    ASSERT_TRUE(desktop.says("cannot be written")) << desktop.errors().toStdString();

    // An agent asking while the tray runs gets the samples of each range.
    const std::vector<QJsonObject> answers = historyAnswers(
        {R"({"metric":"cpu_user","range":"1h"})", R"({"metric":"cpu_user","range":"24h"})",
         R"({"metric":"cpu_user","range":"30d"})"});
    for (const QJsonObject& answer : answers) {
        SCOPED_TRACE(QJsonDocument(answer).toJson().toStdString());
        EXPECT_FALSE(answer.contains("error"));
        EXPECT_FALSE(answer.contains("note"));
        EXPECT_EQ(answer.value("summary").toObject().value("average"), 1);
    }
    desktop.runFor(5);
    EXPECT_TRUE(exitedCleanly(desktop.endBy(SIGTERM), desktop.errors()));
    EXPECT_EQ(desktop.errors().count("cannot be written"), 1) << desktop.errors().toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM raw")), rows);
}

// The data folder fills up for a while: one line when writing starts failing, one when it works
// again, and the samples of the time between are written then.
TEST(TrayHistory, AFullDataFolderIsSaidOnceAndItsSamplesAreWrittenOnceThereIsRoom) {
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    const auto wrapper = inMountNamespace(
        QStringLiteral("mount -t tmpfs -o size=4m morvanex-data '%1'").arg(dataHome()));
    if (!wrapper)
        GTEST_SKIP() << "no mount namespace can be made here (unshare --mount failed)";
    QDir().mkpath(dataHome());
    storeFastSettings();
    ASSERT_TRUE(desktop.startTray(*wrapper));
    desktop.runFor(3);
    // The folder as the tray sees it, inside its mount namespace.
    const QString folder = QStringLiteral("/proc/%1/root%2").arg(desktop.pid()).arg(dataHome());
    const QString filler = folder + QStringLiteral("/filler");
    {
        QFile fill(filler);
        ASSERT_TRUE(fill.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            << fill.errorString().toStdString();
        const QByteArray block(64 * 1024, 'x');
        while (fill.write(block) == block.size()) {
        }
    }
    ASSERT_TRUE(desktop.says("History cannot be written")) << desktop.errors().toStdString();
    const qint64 failing = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_TRUE(desktop.says("History is written again")) << desktop.errors().toStdString();
    const qint64 writing = QDateTime::currentSecsSinceEpoch();
    // The samples of the time between are stored, about one a second. Read from a copy: SQLite
    // would resolve the namespace's path to this namespace's folder.
    const QString copy = scratchDir() + QStringLiteral("/copy.sqlite");
    const QString file = folder + QStringLiteral("/Morvanex/history.sqlite");
    ASSERT_TRUE(QFile::copy(file, copy));
    // The log, unless SQLite has just moved all of it into the database and removed it (as it
    // may when it recovers from the failed writes).
    QFile log(file + QStringLiteral("-wal"));
    ASSERT_TRUE(log.copy(copy + QStringLiteral("-wal")) || !log.exists())
        << log.errorString().toStdString();
    const qint64 between =
        scalar(QStringLiteral("SELECT count(*) FROM raw WHERE ts BETWEEN %1 AND %2")
                   .arg(failing)
                   .arg(writing - 1),
               copy)
            .value_or(-1);
    EXPECT_GE(between, (writing - failing) / 4) << desktop.errors().toStdString();
    EXPECT_TRUE(exitedCleanly(desktop.endBy(SIGTERM), desktop.errors()));
    EXPECT_EQ(desktop.errors().count("History cannot be written"), 1);
    EXPECT_EQ(desktop.errors().count("History is written again"), 1);
}

// libfaketime moves the tray's wall clock while it runs (the offset is read again from a file
// on every call); the clock that counts time passed is left alone, as a real step leaves it.
class FakeClock {
public:
    explicit FakeClock(const QString& library) : library_(library) { set("+0"); }

    void set(const QByteArray& offset) {
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(offset + "\n");
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("LD_PRELOAD"), library_);
        environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), path_);
        environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // The sanitizer runtime wants to come first; the clock library only wraps time calls.
        QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        if (!asan.isEmpty())
            asan += QLatin1Char(':');
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           asan + QStringLiteral("verify_asan_link_order=0"));
        return environment;
    }

private:
    QString library_;
    QString path_ = scratchDir() + QStringLiteral("/faketime");
};

TEST(TrayHistory, AWallClockThatStepsDeletesReplacesAndDatesAheadNothing) {
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    const QString library = fakeTimeLibrary();
    if (library.isEmpty())
        GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
    const qint64 newest = QDateTime::currentSecsSinceEpoch() / 10 * 10;
    plantMonth(newest);
    // Planted rows the recording cannot have pruned yet: within each tier's keep time, an hour
    // to spare, of the planted newest.
    const QString planted = QStringLiteral("SELECT count(*) FROM %1 WHERE ts <= ") +
                            number(newest) + QStringLiteral(" AND ts > %2");
    const auto plantedIn = [&](const char* table, qint64 keep) {
        return count(planted.arg(QLatin1StringView(table)).arg(newest - keep + 3600));
    };
    const qint64 quarterHours = plantedIn("m15", 2678400);
    const qint64 minutes = plantedIn("m1", 90000);
    const qint64 seconds = plantedIn("raw", 3900);
    const auto expectPlantedKept = [&] {
        EXPECT_EQ(plantedIn("m15", 2678400), quarterHours);
        EXPECT_EQ(plantedIn("m1", 90000), minutes);
        EXPECT_EQ(plantedIn("raw", 3900), seconds);
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM raw WHERE ts <= %1 AND cpu_user != 1")
                            .arg(newest)),
                  0);
    };
    storeFastSettings();
    FakeClock clock(library);

    // Two days ahead, ended while it lasts: the last write and its prune come by the stepped
    // clock.
    ASSERT_TRUE(desktop.startTray({}, clock.environment()));
    // The step comes after ticks that recorded: a start-up slower than the step would see the
    // stepped clock as the time it started at.
    ASSERT_TRUE(desktop.historyOpened());
    waitAWhile(3);
    clock.set("+2d");
    waitAWhile(7);
    EXPECT_TRUE(exitedCleanly(desktop.endBy(SIGTERM), desktop.errors()));
    EXPECT_EQ(desktop.errors().count("The clock stepped ahead by 2 days"), 1)
        << desktop.errors().toStdString();
    expectPlantedKept();
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(count(QStringLiteral("SELECT max(ts) <= %1 FROM raw").arg(after)), 1);

    // An hour back in a new run: the repeated hour replaces nothing.
    Desktop again;
    ASSERT_TRUE(again.ready());
    clock.set("+0");
    ASSERT_TRUE(again.startTray({}, clock.environment()));
    ASSERT_TRUE(again.historyOpened());
    waitAWhile(3);
    clock.set("-1h");
    waitAWhile(7);
    EXPECT_TRUE(exitedCleanly(again.endBy(SIGTERM), again.errors()));
    EXPECT_EQ(again.errors().count("The clock stepped back by 1 hour"), 1)
        << again.errors().toStdString();
    expectPlantedKept();

    // An agent on the stepped clock is answered nothing after its now.
    const std::vector<QJsonObject> answers =
        historyAnswers({R"({"metric":"cpu_user","range":"1h","points":200})"}, clock.environment());
    const qint64 fakeNow = QDateTime::currentSecsSinceEpoch() - 3600;
    ASSERT_TRUE(answers[0].contains("summary")) << QJsonDocument(answers[0]).toJson().toStdString();
    EXPECT_LE(secondsOf(answers[0].value("summary").toObject().value("to")), fakeNow + 5);
    for (const QJsonValue& point : answers[0].value("points").toArray())
        EXPECT_LE(secondsOf(point.toObject().value("time")), fakeNow + 5);
}

} // namespace
