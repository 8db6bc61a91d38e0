#pragma once

#include "platform/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QString>
#include <optional>

namespace morvanex::platform {

// XFCE's panel by its own settings: with "dark mode" on ("/panels/dark-mode" of the
// "xfce4-panel" channel) it wears its GTK theme's dark variant, so it is dark; otherwise it wears
// the theme as it is, and the theme's name ("/Net/ThemeName" of the "xsettings" channel) tells
// its lightness: dark when the name says "dark" (Adwaita-dark, Greybird-dark, Arc-Dark) or
// "inverse", light otherwise and when no theme is set (GTK's own, Adwaita, is light).
DesktopColorScheme::Preference xfcePanelColorScheme(std::optional<bool> darkMode,
                                                    const std::optional<QString>& themeName);

// Reads those two settings from XFCE's settings service (org.xfce.Xfconf on the session bus,
// the store the panel and xfconf-query use) without waiting, and follows its change signals
// while this object lives. Every answer arrives as `answered`; where the service does not
// answer at all, the answer is no preference.
class XfcePanelScheme : public QObject {
    Q_OBJECT
public:
    explicit XfcePanelScheme(QDBusConnection bus, QObject* parent = nullptr);

    void start();

signals:
    void answered(morvanex::platform::DesktopColorScheme::Preference preference);

private slots:
    // PropertyChanged (channel, property, value) or PropertyRemoved (channel, property).
    void propertyEvent(const QDBusMessage& message);

private:
    // One of the two settings this follows.
    struct Setting {
        QString channel;
        QString property;
        std::optional<QVariant> value; // unset: the service holds none
        bool asked = false;            // the first answer came
        bool unreachable = false;      // the service did not answer
    };

    void ask(Setting& setting);
    // Sets `setting` from a value the service sent (plain or in a variant); none: removed.
    void take(Setting& setting, std::optional<QVariant> value);
    void answer();

    QDBusConnection bus_;
    Setting darkMode_;
    Setting theme_;
};

} // namespace morvanex::platform
