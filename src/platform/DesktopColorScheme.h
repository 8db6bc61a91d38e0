#pragma once

#include "platform/DesktopSettingsSources.h"
#include "platform/Roots.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace morvanex::platform {

// The desktop's light or dark preference, as the freedesktop settings portal publishes it
// ("org.freedesktop.appearance" "color-scheme": 0 no preference, 1 dark, 2 light). Asks once,
// without waiting, and then follows the portal's change signal while this object lives. Where
// no portal answers (or there is no session bus), the desktop's own setting is read and
// followed instead (see DesktopOwnColorScheme), so a light panel is not taken for a dark one.
//
// XFCE is the exception: it sets nothing the portal reads (what the portal says there is GNOME's
// setting, left at its default), and its panel has a light or dark setting of its own. In an
// XFCE session, and wherever XFCE's panel runs the status notifier watcher, the panel's setting
// is followed and the portal is not.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    enum class Preference { none, dark, light };

    explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

    // Where the desktop's own setting is read when the portal does not answer; set before start.
    DesktopSettingsSources desktop = DesktopSettingsSources::system();
    // Where the process behind the status notifier watcher is told; set before start.
    Roots roots = Roots::system();

    // Sends the read and subscribes to changes; each answer arrives as `changed`.
    void start();

    // The preference a portal value stands for (plain or wrapped in variants); anything
    // unreadable is no preference.
    static Preference fromValue(const QVariant& value);

signals:
    void changed(morvanex::platform::DesktopColorScheme::Preference preference);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    // Reads and follows the setting of the desktop family `family`, in place of any other.
    void useDesktopSetting(DesktopFamily family);

    QDBusConnection bus_;
    QObject* own_ = nullptr; // child: the desktop's own setting, once read
    DesktopFamily ownFamily_ = DesktopFamily::other;
    bool followsXfcePanel_ = false; // the portal's answers are left aside
};

} // namespace morvanex::platform
