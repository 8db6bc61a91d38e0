/*
 * A test StatusNotifierWatcher exported on a given bus. Items reach take() either by calling
 * RegisterStatusNotifierItem or through seekItems(), which scans the bus for them. take() records
 * every registration, lists each item as live once and watches its owner's bus name. When that
 * name leaves the bus, the service watcher's handler unlists every live item under it and
 * announces each one. start() and stop() export and withdraw the object and the well-known name,
 * and the destructor calls stop().
 */
#include "support/SniWatcher.h"

#include "support/TurningCall.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QMap>

namespace morvanex::test {

namespace {
const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
} // namespace

// The service watcher starts with no names; take() adds each live item's owner, so only those
// departures are reported.
SniWatcher::SniWatcher(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)),
      owners_(new QDBusServiceWatcher(QString(), bus_, QDBusServiceWatcher::WatchForUnregistration,
                                      this)) {
    connect(owners_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& name) {
        owners_->removeWatchedService(name);
        // Walks backwards so removeAt skips nothing. An item matches either exactly (a well-known
        // name) or by its part before '/' (a unique name plus a path, e.g.
        // ':1.42/StatusNotifierItem' under ':1.42').
        for (qsizetype i = live_.size() - 1; i >= 0; --i) {
            const QString item = live_.at(i);
            if (item == name || item.startsWith(name + QLatin1Char('/'))) {
                live_.removeAt(i);
                emit itemUnregistered(item);
            }
        }
    });
}

SniWatcher::~SniWatcher() {
    stop();
}

bool SniWatcher::start() {
    if (running_)
        return true;
    // The object is exported first; if that fails, the name is not asked for. ExportAllProperties
    // exposes the three Q_PROPERTYs, and the scriptable flags expose only the Q_SCRIPTABLE slots
    // and signals.
    running_ = bus_.registerObject(kPath, this,
                                   QDBusConnection::ExportScriptableSlots |
                                       QDBusConnection::ExportScriptableSignals |
                                       QDBusConnection::ExportAllProperties) &&
               bus_.registerService(kService);
    return running_;
}

void SniWatcher::stop() {
    if (!running_)
        return;
    bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
    running_ = false;
}

void SniWatcher::RegisterStatusNotifierItem(const QString& service) {
    // While refusals remain, each call uses one up and gets a D-Bus error through QDBusContext; it
    // is neither recorded nor announced.
    if (refusals_ > 0) {
        --refusals_;
        ++refused_;
        sendErrorReply(QDBusError::Failed,
                       QStringLiteral("the test watcher refuses %1").arg(service));
        return;
    }
    // A path is joined to the caller's unique name from the incoming message, e.g.
    // '/StatusNotifierItem' from ':1.7' becomes ':1.7/StatusNotifierItem'; a bus name is kept as
    // given.
    take(service.startsWith(QLatin1Char('/')) ? message().service() + service : service);
}

int SniWatcher::seekItems() {
    const auto ask = [this](const QString& service, const QString& path, const QString& interface,
                            const QString& member, const QVariantList& arguments) {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, member);
        call.setArguments(arguments);
        // The items may answer from this thread.
        return callTurning(bus_, call);
    };
    const QString busService = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    // ListNames gives both unique (':'-prefixed) and well-known names; a failed call gives an
    // empty list and nothing is taken.
    const QStringList names = ask(busService, busPath, busService, QStringLiteral("ListNames"), {})
                                  .arguments()
                                  .value(0)
                                  .toStringList();
    // Each connection with the names it owns.
    QMap<QString, QStringList> owned;
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char(':'))) {
            // Unique names get an entry even when they own nothing, so every connection is
            // introspected.
            owned[name];
            continue;
        }
        const QDBusMessage owner =
            ask(busService, busPath, busService, QStringLiteral("GetNameOwner"), {name});
        // A name whose owner lookup fails, e.g. because it left meanwhile, is skipped.
        if (owner.type() == QDBusMessage::ReplyMessage)
            owned[owner.arguments().value(0).toString()] << name;
    }
    int taken = 0;
    for (auto it = owned.cbegin(); it != owned.cend(); ++it) {
        const QString& unique = it.key();
        // Skips this watcher's own connection.
        if (unique == bus_.baseService())
            continue;
        const QDBusMessage introspection =
            ask(unique, kItemPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                QStringLiteral("Introspect"), {});
        // Only a connection whose /StatusNotifierItem introspection names the item interface
        // counts; errors and other objects are passed over.
        if (introspection.type() != QDBusMessage::ReplyMessage ||
            !introspection.arguments().value(0).toString().contains(
                QStringLiteral("interface name=\"org.kde.StatusNotifierItem\"")))
            continue;
        QString item = unique;
        // Of the owned names with that prefix, the last one in list order wins; with none, the
        // unique name stands.
        for (const QString& name : it.value())
            if (name.startsWith(QStringLiteral("org.kde.StatusNotifierItem")))
                item = name;
        // Already listed under either form, so a repeated scan takes nothing and returns 0.
        if (live_.contains(item) || live_.contains(unique))
            continue;
        take(item);
        ++taken;
    }
    return taken;
}

void SniWatcher::take(const QString& item) {
    // Recorded and announced before the duplicate check, so registrations() keeps repeats.
    registrations_.append(item);
    emit registrationTaken(item);
    if (live_.contains(item))
        return;
    // The part before the first '/', or the whole name when it holds none.
    const QString owner = item.section(QLatin1Char('/'), 0, 0);
    // Watched before asking whether the owner is there, so a departure after the answer still
    // reaches the handler and unlists the item.
    owners_->addWatchedService(owner);
    // Gone already (it left between its call and now): not listed, as a desktop watcher does.
    if (!bus_.interface()->isServiceRegistered(owner).value()) {
        owners_->removeWatchedService(owner);
        return;
    }
    live_.append(item);
    // The D-Bus signal for hosts on the bus, then the Qt signal for the test.
    emit StatusNotifierItemRegistered(item);
    emit itemRegistered(item);
}

void SniWatcher::RegisterStatusNotifierHost(const QString&) {
    // Any host's call sets the flag, whatever it passes; awaitHost() clears it.
    hostRegistered_ = true;
    emit StatusNotifierHostRegistered();
}

} // namespace morvanex::test
