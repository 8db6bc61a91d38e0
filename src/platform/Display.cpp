/*
 * Decides, from environment variables and the sockets they point at, whether a Qt GUI can reach a
 * display server, which platforms to offer the tray, and whether the session is Wayland.
 * fromEnvironment() reads the variables once; the other functions only look at the file system
 * through the probe, so a probe built by hand tests them.
 */
#include "platform/Display.h"

#include <QByteArrayList>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace morvanex::platform {

DisplayProbe DisplayProbe::fromEnvironment() {
    DisplayProbe probe;
    probe.display = qEnvironmentVariable("DISPLAY");
    probe.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    probe.qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    probe.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    probe.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    return probe;
}

namespace {

bool waylandSocketExists(const DisplayProbe& probe) {
    if (probe.waylandDisplay.isEmpty())
        return false;
    // An absolute WAYLAND_DISPLAY is the socket itself; otherwise it is a name under the runtime
    // folder, so "wayland-0" with "/run/user/1000" looks for "/run/user/1000/wayland-0".
    if (QDir::isAbsolutePath(probe.waylandDisplay))
        return QFileInfo::exists(probe.waylandDisplay);
    if (probe.runtimeDir.isEmpty())
        return false;
    return QFileInfo::exists(probe.runtimeDir + QLatin1Char('/') + probe.waylandDisplay);
}

bool x11DisplayReachable(const DisplayProbe& probe) {
    if (probe.display.isEmpty())
        return false;
    // ":N" or ":N.S" is a local server with a socket we can look for; "host:N" is remote.
    static const QRegularExpression local(QStringLiteral("^(?:unix)?:(\\d+)(?:\\.\\d+)?$"));
    const auto match = local.match(probe.display);
    // A display the pattern rejects, such as "host:0", counts as reachable just for having a
    // colon; one without any colon does not.
    if (!match.hasMatch())
        return probe.display.contains(QLatin1Char(':'));
    // ":1.0" captures "1", so the socket looked for is "X1" in the X11 socket folder.
    return QFileInfo::exists(probe.x11SocketDir + QStringLiteral("/X") + match.captured(1));
}

} // namespace

bool displayAvailable(const DisplayProbe& probe) {
    if (!probe.qpaPlatform.isEmpty())
        return true;
    return waylandSocketExists(probe) || x11DisplayReachable(probe);
}

QByteArray trayPlatforms(const DisplayProbe& probe) {
    if (!probe.qpaPlatform.isEmpty())
        return {};
    QByteArrayList platforms;
    if (x11DisplayReachable(probe))
        platforms << QByteArrayLiteral("xcb");
    if (waylandSocketExists(probe))
        platforms << QByteArrayLiteral("wayland");
    return platforms.join(';');
}

bool waylandSession(const DisplayProbe& probe) {
    return !probe.waylandDisplay.isEmpty() || probe.sessionType == QStringLiteral("wayland");
}

} // namespace morvanex::platform
