#include "e2e/ChildProcess.h"
#include "e2e/RunBinary.h"
#include "support/PrivateBus.h"
#include "support/SniWatcher.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

// A process that is ended, whatever way the test leaves.
struct Ended {
    QProcess& process;
    ~Ended() { endProcess(process); }
};

} // namespace

// A Wayland session without X whose panel has not started yet: no item makes Qt's tray icon
// (which needs an X display to dock, and made without one has Qt complain once per item), no
// X11 tray is looked for, one line says the items wait, and they register once a panel's
// watcher comes.
TEST(WaylandTray, WithoutXTheItemsWaitForAPanelInsteadOfMakingTrayIcons) {
    if (QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty())
        GTEST_SKIP() << "needs weston";
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());

    // A compositor of the test's own, drawing nowhere, with no configuration of the machine's.
    QTemporaryDir runtime; // made readable by its owner alone, as a runtime folder must be
    ASSERT_TRUE(runtime.isValid());
    const QString socket = QStringLiteral("wayland-morvanex-test");
    QProcess compositor;
    QProcessEnvironment compositorEnvironment;
    compositorEnvironment.insert(QStringLiteral("PATH"), qEnvironmentVariable("PATH"));
    compositorEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    compositor.setProcessEnvironment(compositorEnvironment);
    compositor.setProcessChannelMode(QProcess::MergedChannels);
    compositor.start(QStringLiteral("weston"),
                     {QStringLiteral("--backend=headless-backend.so"),
                      QStringLiteral("--socket=") + socket, QStringLiteral("--no-config"),
                      QStringLiteral("--idle-time=0")});
    ASSERT_TRUE(compositor.waitForStarted(10000));
    const Ended compositorEnds{compositor};
    const bool listening = waitUntil([&] {
        return QFileInfo::exists(runtime.path() + QLatin1Char('/') + socket) ||
               compositor.state() == QProcess::NotRunning;
    });
    ASSERT_TRUE(listening && compositor.state() == QProcess::Running)
        << compositor.readAll().toStdString();

    QProcessEnvironment environment = localEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), socket);
    environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), scratchDir() + QStringLiteral("/data"));
    QProcess app;
    app.setProcessEnvironment(environment);
    const QStringList command = morvanexCommand({});
    app.start(command.first(), command.mid(1));
    ASSERT_TRUE(app.waitForStarted(10000));
    const Ended appEnds{app};
    QByteArray errors;
    const auto said = [&](const QByteArray& line) {
        errors += app.readAllStandardError();
        return errors.contains(line);
    };
    EXPECT_TRUE(waitUntil([&] {
        return said("the status items wait for a panel") || app.state() == QProcess::NotRunning;
    })) << errors.toStdString();
    ASSERT_EQ(app.state(), QProcess::Running) << errors.toStdString();

    // The panel starts: every item registers with its watcher.
    SniWatcher watcher(bus.connect(QStringLiteral("panel")));
    ASSERT_TRUE(watcher.start());
    EXPECT_TRUE(waitUntil([&] { return !watcher.registrations().isEmpty(); }));

    endProcess(app);
    errors += app.readAllStandardError();
    for (const char* unwanted :
         {"systemTrayWindowChanged", "X11 tray", "no X display to find", "uses the tray icon"})
        EXPECT_FALSE(errors.contains(unwanted)) << unwanted << " in\n" << errors.toStdString();
    EXPECT_EQ(errors.count("the status items wait for a panel"), 1) << errors.toStdString();
}
