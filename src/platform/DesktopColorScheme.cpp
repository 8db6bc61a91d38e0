/*
 * Decides whether the light or dark preference comes from the settings portal or from the
 * desktop's own setting, and passes each answer on as changed. In an XFCE session start() reads
 * XFCE's panel setting at once, and without a bus it reads the current family's own setting.
 * Otherwise it asks who runs the status notifier watcher, subscribes to the portal's change signal
 * and reads the value once. A portal error, or XFCE's panel behind the watcher, hands the work to
 * a DesktopOwnColorScheme.
 */
#include "platform/DesktopColorScheme.h"

#include "platform/DesktopOwnColorScheme.h"
#include "platform/Log.h"
#include "platform/linux/WatcherPlacement.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <utility>

namespace morvanex::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
// The status notifier watcher's bus name, whose owner is asked for in start().
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

DesktopColorScheme::Preference DesktopColorScheme::fromValue(const QVariant& value) {
    // At most four levels of QDBusVariant are unwrapped; a plain number ends the loop at once, its
    // meta type not being QDBusVariant.
    QVariant inner = value;
    // The portal's Read wraps the value in one variant more than its signal does.
    for (int depth = 0; depth < 4 && inner.canConvert<QDBusVariant>() &&
                        inner.metaType() == QMetaType::fromType<QDBusVariant>();
         ++depth)
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = inner.toUInt(&ok);
    // Anything toUInt cannot read as a number gives no preference.
    if (!ok)
        return Preference::none;
    // Example: 1 gives dark and 2 light; 0 and any other number give none.
    switch (number) {
    case 1:
        return Preference::dark;
    case 2:
        return Preference::light;
    default:
        return Preference::none;
    }
}

void DesktopColorScheme::start() {
    const DesktopFamily family = desktopFamily(desktop.currentDesktop);
    if (family == DesktopFamily::xfce) {
        useDesktopSetting(DesktopFamily::xfce);
        return;
    }
    // Without a bus neither the portal nor the watcher can be asked.
    if (!bus_.isConnected()) {
        useDesktopSetting(family);
        return;
    }
    // XFCE's panel serves window managers' sessions too. (The status items log which panel
    // runs the watcher.)
    askWatcherHost(
        bus_, kWatcherService, roots, this,
        [this](WatcherHost host) {
            // Only XFCE's panel changes the source; any other host leaves the portal followed.
            if (host == WatcherHost::xfcePanel)
                useDesktopSetting(DesktopFamily::xfce);
        },
        false);
    // Subscribes before the read is sent, so a change arriving while the read is pending is seen
    // too.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kGroup << kKey;
    // Parented to this object, so a reply that never comes does not outlive it.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, family](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // The watcher's answer may have switched to XFCE's panel before this reply came;
                // the reply is then dropped.
                if (followsXfcePanel_)
                    return;
                const QDBusPendingReply<QDBusVariant> reply = *call;
                if (reply.isError()) {
                    // Every status item asks for itself; one line says it for all of them.
                    static bool told = false;
                    // std::exchange hands back the old value, so only the first error in the
                    // process is logged.
                    if (!std::exchange(told, true))
                        qCInfo(log::platform)
                            << "the settings portal gave no colour scheme:"
                            << reply.error().message() << "- the desktop's own setting is read";
                    useDesktopSetting(family);
                    return;
                }
                emit changed(fromValue(QVariant::fromValue(reply.value())));
            });
}

void DesktopColorScheme::useDesktopSetting(DesktopFamily family) {
    // Keeps the reader already running for this family instead of starting a second one.
    if (own_ != nullptr && ownFamily_ == family)
        return;
    // Deleting the previous reader stops its answers; on the first call own_ is null, which delete
    // ignores.
    delete own_;
    ownFamily_ = family;
    // Only XFCE silences the portal; for any other family the portal's change signals still pass.
    followsXfcePanel_ = family == DesktopFamily::xfce;
    auto* own = new DesktopOwnColorScheme(desktop, family, bus_, this);
    own_ = own;
    connect(own, &DesktopOwnColorScheme::answered, this, &DesktopColorScheme::changed);
    own->start();
}

void DesktopColorScheme::settingChanged(const QString& group, const QString& key,
                                        const QDBusVariant& value) {
    // SettingChanged reports every group and key, so only the colour scheme is passed on.
    if (!followsXfcePanel_ && group == kGroup && key == kKey)
        emit changed(fromValue(QVariant::fromValue(value)));
}

} // namespace morvanex::platform
