#pragma once

#include <QByteArray>
#include <QString>

namespace morvanex::platform {

// What decides whether a graphical session can be reached, read from the environment.
struct DisplayProbe {
    QString display;        // $DISPLAY, e.g. ":0"
    QString waylandDisplay; // $WAYLAND_DISPLAY, e.g. "wayland-0" or an absolute path
    QString qpaPlatform;    // $QT_QPA_PLATFORM: an explicit platform is trusted as given
    QString runtimeDir;     // $XDG_RUNTIME_DIR, where Wayland sockets live
    QString x11SocketDir = QStringLiteral("/tmp/.X11-unix");
    QString sessionType; // $XDG_SESSION_TYPE: "x11", "wayland", "tty", ...

    static DisplayProbe fromEnvironment();
};

// True when a Qt GUI application can start: an explicit Qt platform is set, a Wayland socket
// exists, or $DISPLAY names a local X server socket (or a remote/TCP display, which cannot be
// checked without connecting and is trusted).
bool displayAvailable(const DisplayProbe& probe);

// The Qt platforms the tray application asks for, in the order Qt tries them: X11 first where an
// X server can be reached (its dropdowns can be placed under their items; XWayland serves under
// a Wayland session), Wayland next where its socket exists ("xcb;wayland", "xcb", "wayland").
// Empty when the environment names a platform itself or neither can be reached.
QByteArray trayPlatforms(const DisplayProbe& probe);

// Whether the desktop session is a Wayland one, whichever platform this program draws on
// (XWayland included): its compositor keeps other programs' key presses from X11 key grabs.
bool waylandSession(const DisplayProbe& probe);

} // namespace morvanex::platform
