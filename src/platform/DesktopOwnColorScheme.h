#pragma once

#include "platform/DesktopColorScheme.h"
#include "platform/DesktopSettingsSources.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <vector>

class QFileSystemWatcher;

namespace morvanex::platform {

// KDE's scheme from the contents of its kdeglobals files, most important first: the lightness
// of the window background ([Colors:Window] BackgroundNormal, else [Colors:Header]'s), else
// the scheme's name ([General] ColorScheme: dark when it says "Dark"). Files that say nothing
// leave KDE's own default scheme, Breeze, which is light.
DesktopColorScheme::Preference kdeColorScheme(const std::vector<QByteArray>& kdeglobals);

// GNOME's scheme from what `gsettings get org.gnome.desktop.interface color-scheme` printed:
// 'prefer-dark', 'prefer-light', or 'default' (no preference, as the portal says for it).
DesktopColorScheme::Preference gnomeColorScheme(const QByteArray& gsettingsOutput);

// Reads the setting of the desktop family `family` and follows the file or service it lives in
// (XFCE's on `bus`). Every answer arrives as `answered`, from the event loop; a desktop of
// another family answers none.
class DesktopOwnColorScheme : public QObject {
    Q_OBJECT
public:
    DesktopOwnColorScheme(DesktopSettingsSources sources, DesktopFamily family, QDBusConnection bus,
                          QObject* parent = nullptr);
    ~DesktopOwnColorScheme() override;

    // Reads now and again whenever the setting's file changes.
    void start();

signals:
    void answered(morvanex::platform::DesktopColorScheme::Preference preference);

private:
    void read();
    void readKde();
    void readGnome();
    void watch(const QStringList& files);

    const DesktopSettingsSources sources_;
    const DesktopFamily family_;
    QDBusConnection bus_;
    QFileSystemWatcher* files_ = nullptr; // child
};

} // namespace morvanex::platform
