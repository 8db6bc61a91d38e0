// The tray application's way out when its display goes away under it (the X server ended, the
// session logged out): Qt's X11 platform then calls exit() from inside the event loop while
// every thread of the application still runs. The real binary on a private X server with
// private buses, every module on and a month of history, ended that way again and again.

#include "e2e/RunBinary.h"
#include "history/HistoryStore.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"
#include "support/Wait.h"
#include "support/XServer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sqlite3.h>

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

// The rows of the one-second tier dated `from` (Unix seconds) or later; -1 when the file
// cannot be read.
qint64 rawRowsFrom(qint64 from) {
    sqlite3* db = nullptr;
    qint64 rows = -1;
    if (sqlite3_open_v2(QFile::encodeName(historyFile()).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM raw WHERE ts >= ?", -1, &statement,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_int64(statement, 1, from);
            if (sqlite3_step(statement) == SQLITE_ROW)
                rows = sqlite3_column_int64(statement, 0);
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// 31 days of history up to `newest` in every tier (quarter hours, then a day of minutes, then
// an hour of ten-second samples), written as the tray application writes it.
void plantMonth(qint64 newest) {
    HistoryStore::Options options;
    options.flushInterval = std::chrono::hours(1);
    auto store = HistoryStore::open(historyFile(), false, options);
    ASSERT_NE(store, nullptr);
    const auto at = [](qint64 t) { return QDateTime::fromSecsSinceEpoch(t, Qt::UTC); };
    const HistoryStore::Values values{{HistoryMetric::cpuUser, 1}, {HistoryMetric::memoryUsed, 2}};
    for (qint64 t = newest - 31 * 86400; t < newest - 86400; t += 900)
        store->record(values, at(t));
    for (qint64 t = newest - 86400; t < newest - 3600; t += 60)
        store->record(values, at(t));
    for (qint64 t = newest - 3600; t <= newest; t += 10)
        store->record(values, at(t));
    store->flush();
}

// Every module shown, one-second ticks, devices and events on. Modules that ask services
// beyond this machine stay off where the binary cannot be kept from the network.
void storeEveryModule() {
    Config config = localConfig();
    const bool isolated = networkIsolated();
    for (ModuleConfig& module : config.modules) {
        module.enabled = isolated || (module.kind != ModuleKind::weather &&
                                      module.kind != ModuleKind::astronomy &&
                                      module.kind != ModuleKind::combined);
    }
    config.updateInterval = 1;
    config.showDevices = true;
    config.showEvents = true;
    config.showNetworkDisks = true;
    storeSettings(config);
}

// Whether process `pid` has a thread whose name starts with `name` (names are cut to 15
// bytes).
bool hasThread(qint64 pid, const QByteArray& name) {
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + QLatin1Char('/') + task + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith(name.left(15)))
            return true;
    }
    return false;
}

// Whether standard error holds a sanitizer's report.
bool hasSanitizerReport(const QByteArray& errors) {
    return errors.contains("Sanitizer") || errors.contains("runtime error:");
}

TEST(TrayLostDisplay, EndedAgainAndAgainItStopsItsThreadsFirstAndKeepsWhatItSampled) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "needs Xvfb";
    const PrivateBus session;
    const PrivateBus system;
    ASSERT_TRUE(session.isRunning() && system.isRunning());
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    plantMonth(start - 60);
    storeEveryModule();
    const QStringList command = morvanexCommand({});

    constexpr int runs = 20;
    for (int run = 1; run <= runs; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        auto display = std::make_unique<XServer>();
        ASSERT_FALSE(display->display().isEmpty());
        QProcessEnvironment environment = bareEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display->display()));
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session.address());
        environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system.address());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
        const qint64 startedAt = QDateTime::currentSecsSinceEpoch();

        QProcess tray;
        tray.setProcessEnvironment(environment);
        tray.start(command.first(), command.mid(1));
        ASSERT_TRUE(tray.waitForStarted(10000));
        // Up and recording: the first tick, which records, runs as the history's thread, the
        // process reader and the volume scan have started, before the event loop that can see
        // the display go. The display then goes while the first readings are still in progress.
        const bool up = waitUntil(
            [&] {
                return tray.state() != QProcess::Running ||
                       (hasThread(tray.processId(), "Morvanex.history") &&
                        hasThread(tray.processId(), "processes") &&
                        hasThread(tray.processId(), "Morvanex.volumes"));
            },
            120s);
        ASSERT_TRUE(up && tray.state() == QProcess::Running)
            << tray.readAllStandardError().toStdString();
        display.reset();

        const bool ended = tray.waitForFinished(60000);
        if (!ended) {
            tray.kill();
            tray.waitForFinished(10000);
        }
        const QByteArray errors = tray.readAllStandardError();
        ASSERT_TRUE(ended) << "the tray did not end without its display\n" << errors.toStdString();
        EXPECT_EQ(tray.exitStatus(), QProcess::NormalExit) << errors.toStdString();
        EXPECT_FALSE(hasSanitizerReport(errors)) << errors.toStdString();
        EXPECT_GT(rawRowsFrom(startedAt), 0) << "what the run sampled is not stored\n"
                                             << errors.toStdString();
        if (HasFailure())
            break;
    }
    // The month that was there is there still.
    EXPECT_GE(rawRowsFrom(start - 3660), 361);
}

} // namespace
