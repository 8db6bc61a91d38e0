#include "platform/QuitOnBusLoss.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QDBusError>

namespace morvanex::platform {
namespace {

// The signal the bus library itself delivers on a connection whose bus closed it.
const QString localPath = QStringLiteral("/org/freedesktop/DBus/Local");
const QString localInterface = QStringLiteral("org.freedesktop.DBus.Local");
const QString disconnected = QStringLiteral("Disconnected");

} // namespace

QuitOnBusLoss::QuitOnBusLoss(QDBusConnection bus, std::function<void()> onLoss, QObject* parent)
    : QObject(parent), bus_(std::move(bus)),
      onLoss_(onLoss ? std::move(onLoss) : [] { QCoreApplication::quit(); }) {
    if (!bus_.isConnected())
        return;
    watching_ =
        bus_.connect(QString(), localPath, localInterface, disconnected, this, SLOT(busGone()));
    if (!watching_)
        qCWarning(log::platform, "The end of the session bus cannot be watched: %s",
                  qUtf8Printable(bus_.lastError().message()));
}

QuitOnBusLoss::~QuitOnBusLoss() {
    if (watching_)
        bus_.disconnect(QString(), localPath, localInterface, disconnected, this, SLOT(busGone()));
}

void QuitOnBusLoss::busGone() {
    qCInfo(log::platform, "The session bus went away with the session: Morvanex ends.");
    onLoss_(); // last: the call may quit the loop that owns this object
}

} // namespace morvanex::platform
