// The tray application's history as a desktop meets it: ended by a hang-up or by its display
// going away, a history file it may not write, a data folder that fills up, a wall clock that
// steps. The real binary on a private X server with private buses.

#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"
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
#include <QRegularExpression>
#include <QStandardPaths>
#include <cctype>
#include <csignal>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

qint64 count(const QString& sql) {
    return historyScalar(sql).value_or(-1);
}

// Runs statements on the history file.
void execute(const QString& sql) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(historyFile()).constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
}

// A month of history up to `newest` (quarter hours, a day of minutes, an hour of ten-second
// samples), every value 1, pruned as the tray's next start would prune it. Its finest tier
// holds what a month of recording leaves there, the last 65 minutes: the store keeps older rows
// there only while its rows hold less than 65 minutes of recording, and a tray's first samples
// would push those out, as they should.
void plantMonth(qint64 newest) {
    plantHistory(newest, 30, {{HistoryMetric::cpuUser, 1}});
    HistoryStore::Options options;
    options.flushInterval = std::chrono::hours(1);
    auto store = HistoryStore::open(historyFile(), false, options);
    ASSERT_NE(store, nullptr);
    store->flush();
    store.reset();
    execute(QStringLiteral("DELETE FROM raw WHERE ts < %1").arg(newest - 3900));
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
        environment.insert(QStringLiteral("XDG_DATA_HOME"), historyDataHome());
        return environment;
    }

    // Starts the tray application behind `wrapper`, with `extra` added to its environment.
    bool startTray(const QStringList& wrapper = {}, const QProcessEnvironment& extra = {}) {
        QProcessEnvironment environment = this->environment();
        environment.insert(extra);
        const QStringList command = wrapper + morvanexCommand({});
        runBegan_ = errors().size();
        tray_.setProcessEnvironment(environment);
        tray_.start(command.first(), command.mid(1));
        started_.start();
        return tray_.waitForStarted(10000);
    }

    // Lets the tray run until `seconds` have passed since it started.
    void runFor(double seconds) {
        waitUntil([&] { return double(started_.elapsed()) / 1000 >= seconds; });
    }

    // Waits until the standard error of the tray started last holds `text`: an earlier run may
    // have said it too.
    bool says(const QByteArray& text) {
        return waitUntil([&] { return errors().mid(runBegan_).contains(text); }, 120s);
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
        const std::optional<int> status = morvanex::test::waitForEnd(tray_);
        errors();
        return status;
    }

    qint64 pid() const { return tray_.processId(); }

    // Waits until the tray has opened its history (the store's thread runs), which it does
    // right before its first tick records.
    bool historyOpened() {
        return waitUntil([&] { return hasThread(pid(), "Morvanex.history"); }, 120s);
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
    qsizetype runBegan_ = 0; // where the last run's standard error begins in errors_
};

// get_history answers of `morvanex --mcp` over the tray's history, in UTC, for the arguments.
std::vector<QJsonObject> historyAnswers(const std::vector<QByteArray>& arguments,
                                        const QProcessEnvironment& extra = {}) {
    QProcessEnvironment environment = localEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), historyDataHome());
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    environment.insert(extra);
    return askHistory(arguments, environment);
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
    // Recording: the first tick records right after the history opens, however long a loaded
    // machine takes to get there.
    ASSERT_TRUE(desktop.historyOpened()) << desktop.errors().toStdString();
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
    ASSERT_TRUE(desktop.historyOpened()) << desktop.errors().toStdString();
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
// again, and every sample kept meanwhile, those of the time between among them, is written then.
TEST(TrayHistory, AFullDataFolderIsSaidOnceAndItsSamplesAreWrittenOnceThereIsRoom) {
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    const auto wrapper = inMountNamespace(
        QStringLiteral("mount -t tmpfs -o size=4m morvanex-data '%1'").arg(historyDataHome()));
    if (!wrapper)
        GTEST_SKIP() << "no mount namespace can be made here (unshare --mount failed)";
    QDir().mkpath(historyDataHome());
    storeFastSettings();
    ASSERT_TRUE(desktop.startTray(*wrapper));
    ASSERT_TRUE(desktop.historyOpened()) << desktop.errors().toStdString();
    desktop.runFor(3);
    // The folder as the tray sees it, inside its mount namespace.
    const QString folder =
        QStringLiteral("/proc/%1/root%2").arg(desktop.pid()).arg(historyDataHome());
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
    // How many samples the tray kept while its writes failed, as it says, and how many of them it
    // had to let go.
    const QRegularExpressionMatch stored =
        QRegularExpression(QStringLiteral("History is written again: (\\d+) samples kept while "
                                          "writing failed are stored; (\\d+) older ones"))
            .match(QString::fromUtf8(desktop.errors()));
    ASSERT_TRUE(stored.hasMatch()) << desktop.errors().toStdString();
    const qint64 kept = stored.captured(1).toLongLong();
    EXPECT_EQ(stored.captured(2), QStringLiteral("0")) << desktop.errors().toStdString();
    // Read from a copy: SQLite would resolve the namespace's path to this namespace's folder.
    const QString copy = scratchDir() + QStringLiteral("/copy.sqlite");
    const QString file = folder + QStringLiteral("/Morvanex/history.sqlite");
    ASSERT_TRUE(QFile::copy(file, copy));
    // The log, unless SQLite has just moved all of it into the database and removed it (as it
    // may when it recovers from the failed writes).
    QFile log(file + QStringLiteral("-wal"));
    ASSERT_TRUE(log.copy(copy + QStringLiteral("-wal")) || !log.exists())
        << log.errorString().toStdString();
    const auto inCopy = [&](const QString& sql) { return historyScalar(sql, copy).value_or(-1); };
    // The folder held nothing before this run: every row is one of its samples. All it kept are
    // there, counted against its own word rather than the seconds that passed (a loaded
    // machine's ticks come late): those sampled before the failed write, and those taken while
    // the writes failed (dated after it was said), up to the write that worked.
    EXPECT_GE(inCopy(QStringLiteral("SELECT count(*) FROM raw")), kept)
        << desktop.errors().toStdString();
    EXPECT_GT(inCopy(QStringLiteral("SELECT count(*) FROM raw WHERE ts < %1").arg(failing)), 0)
        << desktop.errors().toStdString();
    EXPECT_GT(inCopy(rowsBetween(failing + 1, writing - 1)), 0) << desktop.errors().toStdString();
    EXPECT_TRUE(exitedCleanly(desktop.endBy(SIGTERM), desktop.errors()));
    EXPECT_EQ(desktop.errors().count("History cannot be written"), 1);
    EXPECT_EQ(desktop.errors().count("History is written again"), 1);
    EXPECT_FALSE(desktop.errors().contains("are lost")) << desktop.errors().toStdString();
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
        // Whether the clock is synchronised is the kernel's word, which the clock library does
        // not fake: a clock it moves is never synchronised here, whatever this machine's is.
        environment.insert(QStringLiteral("LD_PRELOAD"),
                           library_ + QLatin1Char(':') +
                               QStringLiteral(MORVANEX_TEST_UNSYNCED_CLOCK));
        environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), path_);
        environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1"));
        environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
        // The sanitizer runtime wants to come first; the clock library only wraps time calls.
        // Beside the clock library the leak checker at exit can end the process with the
        // sanitizer's status and no word of why (a run in three here, only under it), so it is
        // left out of these runs; every other run of the tray checks for leaks.
        QString asan = qEnvironmentVariable("ASAN_OPTIONS");
        if (!asan.isEmpty())
            asan += QLatin1Char(':');
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           asan + QStringLiteral("verify_asan_link_order=0:detect_leaks=0"));
        return environment;
    }

private:
    QString library_;
    QString path_ = scratchDir() + QStringLiteral("/faketime");
};

// The times of a table's rows, in the history (`aside` false) or beside it.
std::set<qint64> rowTimes(const char* table, bool aside = false) {
    std::set<qint64> times;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(historyFile()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const QByteArray sql = "SELECT ts FROM " + QByteArray(table) + (aside ? "_ahead" : "");
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW)
                times.insert(sqlite3_column_int64(statement, 0));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return times;
}

// Of the planted row times, those the graphs do not read though the clock's `now` has passed
// them (no row of any run stands there), and those lost altogether.
//
// From `relived` on, the clock stepped back over planted rows: the step set them aside beside
// the history, to come back where no row stands once the store next settles (at its next
// start, or its hourly prune), and meanwhile the run's own samples stand in the seconds it
// sampled. A second it did not sample (a loaded machine's tick comes late, or two fall in one
// second) holds no row until then: a planted row resting aside there is waiting, not missing.
// Counting every second the clock passed would count the run's ticks, not what was stored.
struct PlantedCount {
    std::size_t missing = 0;
    std::size_t lost = 0;
};
PlantedCount plantedMissing(const char* table, const std::set<qint64>& planted, qint64 now,
                            std::optional<qint64> relived = std::nullopt) {
    const std::set<qint64> history = rowTimes(table);
    const std::set<qint64> aside = rowTimes(table, true);
    PlantedCount counted;
    for (const qint64 time : planted) {
        const bool waiting = relived && time >= *relived && aside.contains(time);
        counted.missing += time <= now && !history.contains(time) && !waiting ? 1 : 0;
        counted.lost += history.contains(time) || aside.contains(time) ? 0 : 1;
    }
    return counted;
}

// Seconds of a libfaketime offset ("+365d", "-1h", "+0").
qint64 offsetSeconds(const QByteArray& offset) {
    const char unit = offset.back();
    const qint64 scale = unit == 'd' ? 86400 : unit == 'h' ? 3600 : unit == 'm' ? 60 : 1;
    return (std::isdigit(static_cast<unsigned char>(unit)) ? offset : offset.chopped(1))
               .toLongLong() *
           scale;
}

// One wrong or stepping clock, as the tray meets it.
struct ClockCase {
    const char* name;
    QByteArray atStart;           // the clock's offset when the tray starts
    std::vector<QByteArray> then; // offsets taken one after another, a few seconds apart
    const char* said;             // a line said once
};

class TrayClock : public testing::TestWithParam<ClockCase> {};

// After each, the month's rows are all kept, the present is recorded from the last change of
// the clock on, and no row stands, nor is any point answered, after the clock's now.
TEST_P(TrayClock, KeepsTheMonthAndRecordsThePresentFromTheCorrectionOn) {
    const ClockCase& c = GetParam();
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    const QString library = fakeTimeLibrary();
    if (library.isEmpty())
        GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
    const qint64 newest = QDateTime::currentSecsSinceEpoch() / 10 * 10;
    plantMonth(newest);
    // Rows dated ahead by a run whose clock was ahead, or copied from another machine.
    for (const char* table : {"raw", "m15"}) {
        for (const qint64 ahead : {2 * 86400, 365 * 86400})
            execute(QStringLiteral("INSERT INTO %1 (ts, cpu_user) VALUES (%2, 9)")
                        .arg(QLatin1StringView(table))
                        .arg(newest / 900 * 900 + ahead));
    }
    std::map<std::string, std::set<qint64>> planted;
    for (const char* table : {"raw", "m1", "m15"})
        planted[table] = rowTimes(table);
    storeFastSettings();
    FakeClock clock(library);
    clock.set(c.atStart);
    ASSERT_TRUE(desktop.startTray({}, clock.environment()));
    ASSERT_TRUE(desktop.historyOpened());
    waitAWhile(3);
    qint64 changed = QDateTime::currentSecsSinceEpoch();
    QByteArray offset = c.atStart;
    for (const QByteArray& next : c.then) {
        clock.set(next);
        offset = next;
        changed = QDateTime::currentSecsSinceEpoch();
        waitAWhile(4);
    }
    if (c.then.empty())
        waitAWhile(4);
    const qint64 shift = offsetSeconds(offset);
    // The present since the last change is recorded: a few of its samples reach the file (at a
    // flush), however late a loaded machine's ticks come.
    const qint64 since = changed + shift + 1;
    const QString recordedSince =
        QStringLiteral("SELECT count(*) FROM raw WHERE ts >= %1 AND cpu_user IS NOT 1").arg(since);
    qint64 seen = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            seen = count(recordedSince);
            return seen >= 3;
        },
        120s))
        << seen << " samples since the change\n"
        << desktop.errors().toStdString();
    EXPECT_TRUE(exitedCleanly(desktop.endBy(SIGTERM), desktop.errors()));
    const qint64 end = QDateTime::currentSecsSinceEpoch();
    EXPECT_EQ(desktop.errors().count(c.said), 1) << desktop.errors().toStdString();
    // What the graphs read: every planted row the clock has passed, none lost. A step back sets
    // aside what is dated after its now: the clock's time at the change, or the second before
    // (the tray may have read the clock before `changed` was).
    const std::optional<qint64> relived =
        c.then.empty() ? std::nullopt : std::optional<qint64>(changed + shift - 1);
    for (const char* table : {"raw", "m1", "m15"}) {
        const PlantedCount counted = plantedMissing(table, planted[table], end + shift, relived);
        EXPECT_EQ(counted.missing, 0u) << table;
        EXPECT_EQ(counted.lost, 0u) << table;
    }
    // The rows dated ahead of every clock that ends a case are set aside, not lost.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM raw WHERE cpu_user = 9")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM raw_ahead WHERE cpu_user = 9")), 2);
    // Nothing after the clock's now.
    for (const char* table : {"raw", "m1", "m15"})
        EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM %1 WHERE ts > %2")
                            .arg(QLatin1StringView(table))
                            .arg(end + shift)),
                  0)
            << table;
    // And none of them is lost at the end.
    EXPECT_GE(count(recordedSince), seen) << desktop.errors().toStdString();
    // An agent on that clock is answered nothing after its now, in every range.
    const std::vector<QJsonObject> answers =
        historyAnswers({R"({"metric":"cpu_user","range":"1h","points":200})",
                        R"({"metric":"cpu_user","range":"24h","points":200})",
                        R"({"metric":"cpu_user","range":"30d","points":200})"},
                       clock.environment());
    const qint64 agentNow = QDateTime::currentSecsSinceEpoch() + shift;
    for (const QJsonObject& answer : answers) {
        SCOPED_TRACE(QJsonDocument(answer).toJson().toStdString());
        ASSERT_TRUE(answer.contains("summary"));
        EXPECT_LE(secondsOf(answer.value("summary").toObject().value("to")), agentNow + 5);
        for (const QJsonValue& point : answer.value("points").toArray())
            EXPECT_LE(secondsOf(point.toObject().value("time")), agentNow + 5);
    }
}

// What is put at the history's path while the tray runs.
struct FileSwap {
    const char* name;
    const char* said;
};

class TrayHistoryFile : public testing::TestWithParam<FileSwap> {};

// Within one flush the tray says once that the file at the path is not its own any more and goes
// on with what is there; nothing sampled after the change is lost, and its old log is never
// written into another file.
TEST_P(TrayHistoryFile, GoesOnWithWhatIsAtThePath) {
    const std::string swap = GetParam().name;
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    const qint64 newest = QDateTime::currentSecsSinceEpoch() / 10 * 10;
    plantMonth(newest);
    const QString backup = scratchDir() + QStringLiteral("/backup.sqlite");
    execute(QStringLiteral("VACUUM INTO '%1'").arg(backup));
    storeFastSettings();
    ASSERT_TRUE(desktop.startTray());
    ASSERT_TRUE(desktop.historyOpened());
    waitAWhile(3);
    const QString file = historyFile();
    // The tray's own file, kept reachable under another name: what it writes there after the
    // change is out of the history's reach.
    const QString former = scratchDir() + QStringLiteral("/former.sqlite");
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(former).constData()),
              0);
    const auto put = [&](const QString& from) {
        return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(file).constData()) ==
               0;
    };
    if (swap == "Removed") {
        ASSERT_TRUE(QFile::remove(file));
    } else if (swap == "RestoredBackup") {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(backup).constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE notes (text TEXT)", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
        ASSERT_TRUE(put(backup));
    } else {
        QByteArray bytes(256 * 1024, '\0');
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        const QString placed = scratchDir() + QStringLiteral("/bytes");
        QFile out(placed);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        ASSERT_TRUE(put(placed));
    }
    const qint64 changed = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(desktop.says(GetParam().said)) << desktop.errors().toStdString();
    // Bytes that are no database are set aside only once they have stayed as they are a while:
    // a copy's source may pause.
    if (swap == "RandomBytes") {
        ASSERT_TRUE(desktop.says("is not a usable database")) << desktop.errors().toStdString();
    }
    // The tray goes on in the file at the path: samples it took after the change reach that
    // file at its next timed write, however late a loaded machine's ticks come.
    const QString sinceTheChange = rowsFrom(changed + 1);
    EXPECT_TRUE(waitForRowsInTheLog(sinceTheChange, 3))
        << scalarWithLog(sinceTheChange).value_or(-1) << " samples since the change\n"
        << desktop.errors().toStdString();
    const qint64 written = scalarWithLog(sinceTheChange).value_or(-1);
    EXPECT_TRUE(exitedCleanly(desktop.endBy(SIGTERM), desktop.errors()));
    EXPECT_EQ(desktop.errors().count(GetParam().said), 1) << desktop.errors().toStdString();
    // None is lost: what was written stays in the file at the path, the samples taken since join
    // it on the way out with no word of any that could not be, and none went to the file it
    // recorded before.
    EXPECT_GE(count(sinceTheChange), written) << desktop.errors().toStdString();
    EXPECT_FALSE(desktop.errors().contains("are lost")) << desktop.errors().toStdString();
    EXPECT_EQ(historyScalar(sinceTheChange, former), 0);
    // The month is there only where the file put in place held it.
    const bool restored = swap == "RestoredBackup";
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) > 2000 FROM m15 WHERE ts <= %1").arg(newest)),
              restored ? 1 : 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'notes'")),
              restored ? 1 : 0);
    if (swap == "RandomBytes") {
        QStringList aside = QDir(QFileInfo(file).absolutePath())
                                .entryList({QStringLiteral("history.sqlite.corrupt-*")});
        aside.removeIf([](const QString& name) {
            return name.endsWith(QStringLiteral("-wal")) || name.endsWith(QStringLiteral("-shm"));
        });
        EXPECT_EQ(aside.size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, TrayHistoryFile,
                         testing::Values(FileSwap{"Removed", "was removed while this program ran"},
                                         FileSwap{"RestoredBackup", "was replaced by another"},
                                         FileSwap{"RandomBytes", "was replaced by another"}),
                         [](const testing::TestParamInfo<FileSwap>& fileSwap) {
                             return std::string(fileSwap.param.name);
                         });

INSTANTIATE_TEST_SUITE_P(
    Clocks, TrayClock,
    testing::Values(
        ClockCase{"RowsAfterNowAtTheStart", "+0", {}, "set aside beside the history"},
        ClockCase{"AYearAheadAndBack", "+0", {"+365d", "+0"}, "The clock stepped back by 365 days"},
        ClockCase{"EightHoursAheadAtTheStartPutRight",
                  "+8h",
                  {"+0"},
                  "The clock stepped back by 8 hours"},
        ClockCase{"BehindAtTheStartPutRight", "-9490d", {"+0"}, "back in it"},
        ClockCase{"AnHourBackThatHolds", "+0", {"-1h"}, "The clock stepped back by 1 hour"}),
    [](const testing::TestParamInfo<ClockCase>& clockCase) {
        return std::string(clockCase.param.name);
    });

// A dual-boot machine started offline with its clock hours behind, put right before the next
// run: what the first run set aside as dated after its clock is back where the graphs read it
// once the next run opens the history, but where the first run recorded.
TEST(TrayHistory, RowsSetAsideByAClockBehindComeBackOnceItIsPutRightBetweenRuns) {
    Desktop desktop;
    DESKTOP_OR_SKIP(desktop);
    const QString library = fakeTimeLibrary();
    if (library.isEmpty())
        GTEST_SKIP() << "needs libfaketime (Debian package faketime)";
    const qint64 newest = QDateTime::currentSecsSinceEpoch() / 10 * 10;
    plantMonth(newest);
    std::map<std::string, std::set<qint64>> planted;
    for (const char* table : {"raw", "m1", "m15"})
        planted[table] = rowTimes(table);
    storeFastSettings();
    FakeClock clock(library);
    clock.set("-5h");
    ASSERT_TRUE(desktop.startTray({}, clock.environment()));
    ASSERT_TRUE(desktop.says("set aside beside the history")) << desktop.errors().toStdString();
    const QString behind = QStringLiteral("SELECT count(*) FROM raw WHERE cpu_user IS NOT 1 AND "
                                          "ts < %1")
                               .arg(newest - 4 * 3600);
    EXPECT_TRUE(waitUntil([&] { return count(behind) >= 3; }, 120s))
        << desktop.errors().toStdString();
    EXPECT_TRUE(exitedCleanly(desktop.endBy(SIGTERM), desktop.errors()));

    clock.set("+0");
    ASSERT_TRUE(desktop.startTray({}, clock.environment()));
    ASSERT_TRUE(desktop.says("back in it")) << desktop.errors().toStdString();
    EXPECT_TRUE(exitedCleanly(desktop.endBy(SIGTERM), desktop.errors()));
    for (const char* table : {"raw", "m1", "m15"}) {
        const PlantedCount counted =
            plantedMissing(table, planted[table], QDateTime::currentSecsSinceEpoch());
        EXPECT_EQ(counted.missing, 0u) << table;
        EXPECT_EQ(counted.lost, 0u) << table;
    }
    // The day graph an agent reads has points in every hour of the five.
    const std::vector<QJsonObject> answers =
        historyAnswers({R"({"metric":"cpu_user","range":"24h","points":288})"});
    ASSERT_TRUE(answers.at(0).contains("points"))
        << QJsonDocument(answers.at(0)).toJson().toStdString();
    std::set<qint64> hours;
    for (const QJsonValue& point : answers.at(0).value("points").toArray()) {
        const qint64 time = secondsOf(point.toObject().value("time"));
        if (time > newest - 5 * 3600 && time <= newest - 3600)
            hours.insert(time / 3600);
    }
    EXPECT_GE(hours.size(), 4u) << QJsonDocument(answers.at(0)).toJson().toStdString();
}

} // namespace
