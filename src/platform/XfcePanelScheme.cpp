/*
 * Works out whether XFCE's panel is dark or light from two settings read from its settings service
 * over D-Bus without blocking. start subscribes to the service's change signals and then sends a
 * GetProperty call for each Setting; every reply and every matching signal goes through take,
 * which stores the unwrapped value and calls answer. answer stays silent until both settings have
 * had a first reply, emits no preference when neither could be reached, and otherwise passes the
 * two values to xfcePanelColorScheme. Without a connected bus, start marks both settings
 * unreachable and queues answer, so `answered` still arrives after start returns.
 */
#include "platform/XfcePanelScheme.h"

#include "platform/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <utility>

namespace morvanex::platform {

namespace {

using Preference = DesktopColorScheme::Preference;

// Service name, object path and interface of the settings service, used for both the signal
// subscriptions and every GetProperty call.
const QString kService = QStringLiteral("org.xfce.Xfconf");
const QString kPath = QStringLiteral("/org/xfce/Xfconf");
const QString kInterface = QStringLiteral("org.xfce.Xfconf");
// The service answers a setting it does not hold with an error of its own, named under this.
const QString kServiceErrors = QStringLiteral("org.xfce.Xfconf.Error.");

// The value a variant of the service's stands for, unwrapped.
QVariant unwrapped(QVariant value) {
    // Peels up to four nested QDBusVariant layers, so QDBusVariant(QDBusVariant(true)) becomes
    // true after two passes; a value that is not a QDBusVariant comes back untouched.
    for (int depth = 0; depth < 4 && value.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

// Dark mode decides alone; otherwise the theme name is lowercased first, so "Arc-Dark" becomes
// "arc-dark", matches "dark" and gives dark, while an unset theme becomes an empty name and gives
// light.
Preference xfcePanelColorScheme(std::optional<bool> darkMode,
                                const std::optional<QString>& themeName) {
    // An unset dark-mode setting counts as off.
    if (darkMode.value_or(false))
        return Preference::dark;
    const QString name = themeName.value_or(QString()).toLower();
    return name.contains(QLatin1String("dark")) || name.contains(QLatin1String("inverse"))
               ? Preference::dark
               : Preference::light;
}

// Both settings start unasked and without a value; nothing is sent to the bus until start.
XfcePanelScheme::XfcePanelScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      bus_(std::move(bus)), darkMode_{QStringLiteral("xfce4-panel"),
                                      QStringLiteral("/panels/dark-mode"), std::nullopt},
      theme_{QStringLiteral("xsettings"), QStringLiteral("/Net/ThemeName"), std::nullopt} {}

void XfcePanelScheme::start() {
    // Both settings are marked as asked and unreachable so that answer emits no preference;
    // queueing the call lets a slot connected right after start still receive it.
    if (!bus_.isConnected()) {
        darkMode_.asked = theme_.asked = true;
        darkMode_.unreachable = theme_.unreachable = true;
        QMetaObject::invokeMethod(this, &XfcePanelScheme::answer, Qt::QueuedConnection);
        return;
    }
    // Both signals reach one slot, which tells them apart by their name.
    for (const QString& signal :
         {QStringLiteral("PropertyChanged"), QStringLiteral("PropertyRemoved")})
        if (!bus_.connect(kService, kPath, kInterface, signal, this,
                          SLOT(propertyEvent(QDBusMessage))))
            qCWarning(log::platform)
                << "could not follow XFCE's settings:" << signal << bus_.lastError().message();
    // The subscriptions are made before the calls are sent, so a change made while the calls are
    // in flight still arrives as a signal.
    ask(darkMode_);
    ask(theme_);
}

void XfcePanelScheme::ask(Setting& setting) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetProperty"));
    get << setting.channel << setting.property;
    // The watcher is parented to this object and deletes itself once its reply has been handled.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, &setting](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *call;
                // A failed reply also counts as the first answer, so one failing setting cannot
                // hold answer back forever.
                setting.asked = true;
                if (!reply.isError()) {
                    take(setting, reply.value().variant());
                    return;
                }
                // An error named under the service's own prefix means only that the setting is
                // unset, so the service stays reachable; any other error, such as no service on
                // the bus, marks the setting unreachable.
                if (!reply.error().name().startsWith(kServiceErrors)) {
                    setting.unreachable = true;
                    // Every status item asks for itself; one line says it for all of them.
                    static bool told = false;
                    if (!std::exchange(told, true))
                        qCInfo(log::platform) << "XFCE's settings service gave no panel colours:"
                                              << reply.error().message();
                }
                // Either kind of error leaves the setting without a value.
                take(setting, std::nullopt);
            });
}

void XfcePanelScheme::take(Setting& setting, std::optional<QVariant> value) {
    setting.value = value ? std::optional(unwrapped(*value)) : std::nullopt;
    // Each stored value triggers a fresh evaluation, so every change signal emits `answered`
    // again, even when the preference stays the same.
    answer();
}

void XfcePanelScheme::answer() {
    // Waits for the first reply to both GetProperty calls.
    if (!darkMode_.asked || !theme_.asked)
        return;
    // No preference only when both are unreachable; if just one is unreachable, its missing value
    // is treated like an unset setting.
    if (darkMode_.unreachable && theme_.unreachable) {
        emit answered(Preference::none);
        return;
    }
    const std::optional<bool> dark =
        darkMode_.value ? std::optional(darkMode_.value->toBool()) : std::nullopt;
    const std::optional<QString> theme =
        theme_.value ? std::optional(theme_.value->toString()) : std::nullopt;
    emit answered(xfcePanelColorScheme(dark, theme));
}

void XfcePanelScheme::propertyEvent(const QDBusMessage& message) {
    const QVariantList arguments = message.arguments();
    // Fewer than two arguments cannot name a channel and property, so such a message is ignored.
    if (arguments.size() < 2)
        return;
    const QString channel = arguments.at(0).toString();
    const QString property = arguments.at(1).toString();
    const bool removed = message.member() == QLatin1String("PropertyRemoved");
    // Only PropertyChanged carries a third argument with the new value.
    if (!removed && arguments.size() < 3)
        return;
    for (Setting* setting : {&darkMode_, &theme_})
        if (setting->channel == channel && setting->property == property) {
            // A signal about the setting shows that the service answers again.
            setting->unreachable = false;
            // The raw argument is passed on; take removes any variant wrapping.
            take(*setting, removed ? std::nullopt : std::optional(arguments.at(2)));
        }
}

} // namespace morvanex::platform
