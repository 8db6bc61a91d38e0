#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Hands an address (a meeting's video-call link) to the desktop's program for it, through
// xdg-open, which asks the desktop (GNOME, KDE, XFCE) or falls back on the installed browsers.
// Whether that worked is known only when xdg-open ends, so the answer comes later: the caller
// is told only of a failure, with a sentence to show where the user asked.
namespace morvanex::platform {

inline const QString noProgramForAddressMessage =
    QStringLiteral("Couldn't open the link: no program for it is installed.");
inline const QString addressNotOpenedMessage = QStringLiteral("Couldn't open the link.");

// Runs `opener` (a name looked up in PATH, or a path) with `url` and returns at once. When
// there is no opener, or it ends saying that no program takes such addresses (its status 3 or
// 4), `onFailed` gets noProgramForAddressMessage; when it cannot start or ends with another
// failure, addressNotOpenedMessage. Called at most once, on this thread's event loop, never
// from inside this call. The opener may stay running as long as the program it started (a
// browser it waits for); it is not stopped before this process ends.
void openAddress(const QUrl& url, std::function<void(const QString& failure)> onFailed,
                 const QString& opener = QStringLiteral("xdg-open"));

} // namespace morvanex::platform
