#pragma once

#include "platform/Roots.h"
#include "platform/linux/WatcherPlacement.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace morvanex::platform {

// The X11 tray (XEmbed system tray protocol) that icons dock into: its program, and where it
// puts an icon that docks. trayer puts each new icon at the left; other trays append.
NewItemPlacement xembedPlacementOfProgram(QByteArrayView program);

// The command name of the process that owns the display's system tray selection
// (_NET_SYSTEM_TRAY_S<screen>, by the _NET_WM_PID of the owner's window), looked up under
// `roots.proc`; nothing when no tray runs or the owner does not say. `display` empty: the
// DISPLAY of the environment.
std::optional<QByteArray> xembedTrayProgram(const Roots& roots, const QString& display = {});

} // namespace morvanex::platform
