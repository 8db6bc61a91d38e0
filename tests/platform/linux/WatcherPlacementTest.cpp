/*
 * Checks how the panel behind the status notifier watcher is recognised and what that means for
 * new items. A private bus is started, one connection takes the watcher's name and another asks
 * `askWatcherHost`, which is pointed at a fixture proc tree standing for the name owner's process.
 * Each row fills that tree with a `comm` file, an `exe` link, both or neither, and expects a host
 * kind; `placementOf` and `showsLabels` then map each kind to insertion side and label display.
 */
#include "platform/linux/WatcherPlacement.h"

#include "support/FixtureTree.h"
#include "support/PrivateBus.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace morvanex;
using namespace morvanex::platform;

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");

// The panel behind the watcher, as askWatcherHost answers for `service`.
std::optional<WatcherHost> ask(const QDBusConnection& bus, const QString& service,
                               const Roots& roots) {
    QObject context;
    std::optional<WatcherHost> answer;
    // The answer comes through the callback; `waitUntil` keeps running until it has stored a host,
    // and if it gives up `answer` stays empty, so the comparison with the expected host fails.
    askWatcherHost(bus, service, roots, &context, [&](WatcherHost host) { answer = host; });
    test::waitUntil([&] { return answer.has_value(); });
    return answer;
}

} // namespace

TEST(WatcherPlacement, GnomeShellAndXfceInsertAtTheLeftAndOnlyGnomeShellShowsLabels) {
    EXPECT_EQ(placementOf(WatcherHost::gnomeShell), NewItemPlacement::leftmost);
    EXPECT_EQ(placementOf(WatcherHost::xfcePanel), NewItemPlacement::leftmost);
    EXPECT_EQ(placementOf(WatcherHost::other), NewItemPlacement::rightmost);
    EXPECT_TRUE(showsLabels(WatcherHost::gnomeShell));
    EXPECT_FALSE(showsLabels(WatcherHost::xfcePanel));
    EXPECT_FALSE(showsLabels(WatcherHost::other));
}

TEST(WatcherPlacement, TheHostIsToldByTheWatchersProcess) {
    test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    // The watcher's name is taken by this process, whose proc folder the fixture stands for.
    QDBusConnection watcher = bus.connect(QStringLiteral("watcher"));
    ASSERT_TRUE(watcher.registerService(kWatcher));
    const QDBusConnection client = bus.connect(QStringLiteral("client"));
    // Both connections belong to this process, so the owner of the watcher's name has this pid and
    // the fixture folder is named after it.
    const QString pid = QString::number(QCoreApplication::applicationPid());

    struct Row {
        const char* name;
        QByteArray comm; // empty: no such file
        QString exe;     // empty: no such link
        WatcherHost expected;
    };
    const QString wrapper = QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/panel/wrapper-2.0");
    // The kernel keeps only 15 characters of a command name: "panel-12-systray" has 16 and becomes
    // "panel-12-systra", while "panel-6-sys" is shorter than any cut and so is not taken as the
    // wrapper. "gnome-shell-cal" is such a cut, but its executable is the calendar server, so it
    // is not the shell.
    const Row rows[] = {
        {"the shell by its command name", "gnome-shell\n", {}, WatcherHost::gnomeShell},
        {"the shell by its executable, its command name changed", "gnome-shell-ext\n",
         QStringLiteral("/usr/bin/gnome-shell"), WatcherHost::gnomeShell},
        {"an appending panel", "gtk-sni-tray-st\n",
         QStringLiteral("/usr/bin/gtk-sni-tray-standalone"), WatcherHost::other},
        {"a name that only starts like the shell's", "gnome-shell-cal\n",
         QStringLiteral("/usr/libexec/gnome-shell-calendar-server"), WatcherHost::other},
        {"XFCE's panel with the status tray inside", "xfce4-panel\n",
         QStringLiteral("/usr/bin/xfce4-panel"), WatcherHost::xfcePanel},
        {"the status tray in XFCE's plugin wrapper", "panel-6-systray\n", wrapper,
         WatcherHost::xfcePanel},
        {"the wrapper by its command name alone", "panel-6-systray\n", {}, WatcherHost::xfcePanel},
        {"the wrapper's name cut by the kernel", "panel-12-systra\n", {}, WatcherHost::xfcePanel},
        {"the wrapper by its executable alone", "wrapper-2.0\n", wrapper, WatcherHost::xfcePanel},
        {"a name cut where the kernel does not cut", "panel-6-sys\n", {}, WatcherHost::other},
        {"another plugin", "panel-3-clock\n", {}, WatcherHost::other},
        {"waybar", "waybar\n", QStringLiteral("/usr/bin/waybar"), WatcherHost::other},
        {"a process folder that cannot be read", {}, {}, WatcherHost::other},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh root for each row keeps one row's files and link from reaching the next.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        Roots roots = Roots::under(root.path());
        ASSERT_TRUE(QDir().mkpath(roots.proc + QLatin1Char('/') + pid));
        // An empty `comm` or `exe` leaves that file out, so the rows also cover a missing file or
        // link.
        if (!row.comm.isEmpty())
            test::writeFile(roots.proc, pid + QStringLiteral("/comm"), row.comm);
        if (!row.exe.isEmpty()) {
            const QString link = roots.proc + QLatin1Char('/') + pid + QStringLiteral("/exe");
            ASSERT_TRUE(QFile::link(row.exe, link));
        }
        EXPECT_EQ(ask(client, kWatcher, roots), row.expected);
    }

    // Nobody owns the name (the panel has just quit): an appending panel is assumed.
    watcher.unregisterService(kWatcher);
    QTemporaryDir root;
    Roots roots = Roots::under(root.path());
    // The `comm` here names the shell, yet the answer is `other`: without an owner of the name,
    // this file is not what decides the answer.
    test::writeFile(roots.proc, pid + QStringLiteral("/comm"), "gnome-shell\n");
    EXPECT_EQ(ask(client, kWatcher, roots), WatcherHost::other);
}
