// The tray application's way out when its display goes away under it (the X server ended, the
// session logged out): Qt's X11 platform then calls exit() from inside the event loop while
// every thread of the application still runs. The real binary on a private X server with
// private buses, every module on and a month of history, ended that way again and again.

#include "e2e/HistoryFixture.h"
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

// The rows of the one-second tier dated `from` (Unix seconds) or later; -1 when the file
// cannot be read.
qint64 rawRowsFrom(qint64 from) {
    return historyScalar(QStringLiteral("SELECT count(*) FROM raw WHERE ts >= %1").arg(from))
        .value_or(-1);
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
    plantHistory(start - 60, 31, {{HistoryMetric::cpuUser, 1}, {HistoryMetric::memoryUsed, 2}});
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
        environment.insert(QStringLiteral("XDG_DATA_HOME"), historyDataHome());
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
