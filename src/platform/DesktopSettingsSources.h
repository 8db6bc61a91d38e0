#pragma once

#include <QString>
#include <QStringList>

namespace morvanex::platform {

// Where a desktop keeps its own light or dark setting, for when the settings portal does not
// answer: KDE in kdeglobals (the user's, then the system-wide ones), GNOME in its
// "org.gnome.desktop.interface" "color-scheme" setting, read through the gsettings program, XFCE
// in its settings service (see XfcePanelScheme).
struct DesktopSettingsSources {
    QStringList currentDesktop; // the names in XDG_CURRENT_DESKTOP
    QString configHome;         // the user's configuration folder
    QStringList configDirs;     // the system-wide ones (XDG_CONFIG_DIRS)
    QString gsettings = QStringLiteral("gsettings");

    // This session's.
    static DesktopSettingsSources system();
    // The user's kdeglobals first, then the system-wide ones: the first that sets a key wins.
    QStringList kdeglobalsFiles() const;
    // The file GNOME's settings are stored in; it changes whenever a setting does.
    QString dconfDatabase() const;
};

enum class DesktopFamily { kde, gnome, xfce, other };

// The desktop the session runs, by the names XDG_CURRENT_DESKTOP lists.
DesktopFamily desktopFamily(const QStringList& currentDesktop);

} // namespace morvanex::platform
