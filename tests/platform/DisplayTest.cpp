/*
 * Checks the display probe against a table of environment combinations: DISPLAY,
 * WAYLAND_DISPLAY-style socket names, an explicit Qt platform, the runtime directory and the
 * session type. A scratch root gets an X socket file X3 under x11 and wayland-1 under runtime.
 * Each row is checked for whether a display is available, which platforms the tray application
 * asks Qt for, and whether the session counts as Wayland.
 */
#include "platform/Display.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace morvanex::platform;

namespace {

TEST(Display, DecidesFromEnvironmentAndSockets) {
    const QString root = morvanex::test::scratchDir();
    // Plain files take the place of sockets; the rows depend only on whether they exist.
    QDir(root).mkpath(QStringLiteral("x11"));
    QFile(root + QStringLiteral("/x11/X3")).open(QIODevice::WriteOnly);
    QFile(root + QStringLiteral("/runtime/wayland-1")).open(QIODevice::WriteOnly);

    // What the tray application asks Qt for, and whether the session is a Wayland one (which
    // refuses global shortcuts whatever platform this program draws on).
    struct Row {
        const char* name;
        QString display, wayland, qpa, runtime;
        bool available;
        const char* platforms;
        // Rows that leave out these two fields mean neither a Wayland session nor a stated session
        // type.
        bool waylandSession = false;
        QString sessionType = {};
    };
    const QString runtime = root + QStringLiteral("/runtime");
    // For example, ":3.0" drops the screen suffix and finds X3, while ":9" finds no X9. A remote
    // host is accepted without any socket check. An explicit Qt platform yields an empty platform
    // list. XWayland whose server is gone keeps only "wayland".
    const Row rows[] = {
        {"nothing set", {}, {}, {}, runtime, false, ""},
        {"explicit Qt platform", {}, {}, QStringLiteral("offscreen"), {}, true, ""},
        {"local X socket present", QStringLiteral(":3"), {}, {}, {}, true, "xcb"},
        {"local X screen suffix", QStringLiteral(":3.0"), {}, {}, {}, true, "xcb"},
        {"local X socket missing", QStringLiteral(":9"), {}, {}, {}, false, ""},
        {"remote X display trusted", QStringLiteral("host:10.0"), {}, {}, {}, true, "xcb"},
        {"malformed DISPLAY", QStringLiteral("garbage"), {}, {}, {}, false, ""},
        {"wayland socket present",
         {},
         QStringLiteral("wayland-1"),
         {},
         runtime,
         true,
         "wayland",
         true},
        {"wayland socket missing", {}, QStringLiteral("wayland-7"), {}, runtime, false, "", true},
        {"wayland without runtime dir", {}, QStringLiteral("wayland-1"), {}, {}, false, "", true},
        {"wayland absolute path",
         {},
         runtime + QStringLiteral("/wayland-1"),
         {},
         {},
         true,
         "wayland",
         true},
        {"XWayland beside Wayland",
         QStringLiteral(":3"),
         QStringLiteral("wayland-1"),
         {},
         runtime,
         true,
         "xcb;wayland",
         true},
        {"XWayland whose server is gone",
         QStringLiteral(":9"),
         QStringLiteral("wayland-1"),
         {},
         runtime,
         true,
         "wayland",
         true},
        {"explicit platform in a Wayland session", QStringLiteral(":3"),
         QStringLiteral("wayland-1"), QStringLiteral("xcb"), runtime, true, "", true},
        {"session type alone says Wayland",
         QStringLiteral(":3"),
         {},
         {},
         {},
         true,
         "xcb",
         true,
         QStringLiteral("wayland")},
        {"an X11 session",
         QStringLiteral(":3"),
         {},
         {},
         {},
         true,
         "xcb",
         false,
         QStringLiteral("x11")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The x11 directory under the scratch root is where the probe looks for X sockets.
        DisplayProbe probe{row.display, row.wayland,   row.qpa,
                           row.runtime, root + "/x11", row.sessionType};
        EXPECT_EQ(displayAvailable(probe), row.available);
        EXPECT_EQ(trayPlatforms(probe), QByteArray(row.platforms));
        EXPECT_EQ(waylandSession(probe), row.waylandSession);
    }
}

} // namespace
