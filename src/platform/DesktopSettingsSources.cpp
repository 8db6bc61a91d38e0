/*
 * Fills the settings sources from this session's XDG variables, and derives from them the files
 * KDE and GNOME keep their light or dark setting in, and the session's desktop family. system()
 * reads the environment once; kdeglobalsFiles() and dconfDatabase() only join file names onto the
 * folders it stored.
 */
#include "platform/DesktopSettingsSources.h"

#include "platform/XdgPaths.h"

#include <QDir>

namespace morvanex::platform {

DesktopSettingsSources DesktopSettingsSources::system() {
    DesktopSettingsSources sources;
    sources.currentDesktop =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    sources.configHome = xdg::configHome();
    for (const QString& dir :
         qEnvironmentVariable("XDG_CONFIG_DIRS").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(dir))
            sources.configDirs << dir;
    // When XDG_CONFIG_DIRS is unset, empty or holds only relative entries, the default folder
    // stands in, so the list is never empty.
    if (sources.configDirs.isEmpty())
        sources.configDirs << QStringLiteral("/etc/xdg");
    return sources;
}

QStringList DesktopSettingsSources::kdeglobalsFiles() const {
    QStringList files{configHome + QStringLiteral("/kdeglobals")};
    for (const QString& dir : configDirs)
        files << dir + QStringLiteral("/kdeglobals");
    return files;
}

QString DesktopSettingsSources::dconfDatabase() const {
    return configHome + QStringLiteral("/dconf/user");
}

DesktopFamily desktopFamily(const QStringList& currentDesktop) {
    // Names are tried in the order the variable lists them, and the first known one decides:
    // "KDE:GNOME" gives kde.
    for (const QString& name : currentDesktop) {
        if (name.compare(QStringLiteral("KDE"), Qt::CaseInsensitive) == 0)
            return DesktopFamily::kde;
        // Ubuntu's, Budgie's and the classic session list GNOME too; Unity keeps GNOME's setting.
        if (name.compare(QStringLiteral("GNOME"), Qt::CaseInsensitive) == 0 ||
            name.compare(QStringLiteral("Unity"), Qt::CaseInsensitive) == 0)
            return DesktopFamily::gnome;
        if (name.compare(QStringLiteral("XFCE"), Qt::CaseInsensitive) == 0)
            return DesktopFamily::xfce;
    }
    return DesktopFamily::other;
}

} // namespace morvanex::platform
