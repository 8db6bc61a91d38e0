#pragma once

#include "platform/Roots.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

namespace morvanex::platform {

// The panel behind a status notifier watcher, as far as the items must tell panels apart.
enum class WatcherHost {
    gnomeShell, // GNOME Shell's indicator extension: new items at the left, text labels shown
    xfcePanel,  // XFCE's status tray, in the panel or its plugin wrapper: new items at the left
    other,      // gtk-sni-tray, waybar, LXQt, KDE, ...: new items at the right (or sorted)
};

// Where the panel puts an item that registers.
enum class NewItemPlacement { leftmost, rightmost };

NewItemPlacement placementOf(WatcherHost host);
// Whether the panel shows an item's text label beside a small square picture (of which it
// squeezes a wide image into the square), rather than the item's whole image.
bool showsLabels(WatcherHost host);
// How the host is named in what the program logs.
QString hostName(WatcherHost host);

// The host run by the program named `program`: a process's command name (at most 15 bytes, as
// the kernel keeps it) or the file name of its executable. XFCE's panel runs its plugins
// either inside "xfce4-panel" or each in a "wrapper-2.0" process that renames itself
// "panel-<n>-<plugin>"; the status tray is the "systray" plugin.
WatcherHost hostOfProgram(QByteArrayView program);

// Recognises the watcher by the process that owns `service` on `bus`: the bus tells its id
// (GetConnectionUnixProcessID), and its command name and executable under `roots.proc` tell
// the program. Asks without waiting; `answer` is called once on `context`'s thread, unless
// `context` is gone by then. A process that cannot be told (the bus refuses, the process
// ended) counts as another host. The answer is logged unless `logged` is false (for askers that
// follow the answer of another that logs it).
void askWatcherHost(const QDBusConnection& bus, const QString& service, const Roots& roots,
                    QObject* context, std::function<void(WatcherHost)> answer, bool logged = true);

} // namespace morvanex::platform
