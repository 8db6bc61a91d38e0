/*
 * Asks the session's screen saver to hold off through an asynchronous Inhibit call, and wraps the
 * cookie it returns in a move-only object whose release sends UnInhibit. request always reports
 * through done from context's event loop. When the bus is down, it queues a call with nothing.
 * Otherwise it reports from the watcher's finished signal, with an inhibitor built from the
 * cookie. The held_ flag is what ties the object to its cookie: moves pass it on and clear it in
 * the source, so UnInhibit goes out once per cookie.
 */
#include "platform/linux/ScreenSaverInhibitor.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <algorithm>
#include <limits>
#include <utility>

namespace morvanex::platform {
namespace {

QDBusMessage screenSaverCall(const QString& method) {
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

} // namespace

void ScreenSaverInhibitor::request(const QDBusConnection& bus, const QString& application,
                                   const QString& reason, std::chrono::milliseconds bound,
                                   QObject* context, Done done) {
    // Even without a bus, done is queued rather than called here, so the caller sees the same
    // later-from-the-event-loop behaviour in every case.
    if (!bus.isConnected()) {
        QMetaObject::invokeMethod(
            context, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << application << reason;
    // asyncCall takes an int of milliseconds. The clamp keeps a zero or negative bound off the
    // call, and keeps a long bound from wrapping when narrowed: 30 days (2,592,000,000 ms) becomes
    // 2,147,483,647.
    const int timeout = int(std::clamp<std::chrono::milliseconds::rep>(
        bound.count(), 1, std::numeric_limits<int>::max()));
    // The watcher's parent is context, so it is destroyed along with context, and its finished
    // connection goes with it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeout), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, bus, done = std::move(done)] {
                         // The watcher is deleted later, not now, because it is still emitting
                         // finished and its reply is read just below.
                         watcher->deleteLater();
                         const QDBusMessage reply = watcher->reply();
                         const QVariant cookie = reply.arguments().value(0);
                         // Only a plain reply carrying exactly one unsigned 32-bit argument counts
                         // as a cookie; an error, a timeout or a reply of any other shape gives
                         // nothing.
                         if (reply.type() != QDBusMessage::ReplyMessage ||
                             reply.arguments().size() != 1 ||
                             cookie.metaType() != QMetaType::fromType<uint>()) {
                             // Many desktops have no such service; the system is kept awake all the
                             // same.
                             qCInfo(log::platform, "The screen saver was not held off: %s",
                                    qUtf8Printable(reply.type() == QDBusMessage::ErrorMessage
                                                       ? reply.errorMessage()
                                                       : QStringLiteral("unexpected answer")));
                             done(std::nullopt);
                             return;
                         }
                         done(ScreenSaverInhibitor(bus, cookie.toUInt()));
                     });
}

ScreenSaverInhibitor::ScreenSaverInhibitor(ScreenSaverInhibitor&& other) noexcept
    : bus_(other.bus_), cookie_(other.cookie_), held_(std::exchange(other.held_, false)) {}

ScreenSaverInhibitor& ScreenSaverInhibitor::operator=(ScreenSaverInhibitor&& other) noexcept {
    if (this != &other) {
        // This object's own inhibition is released first; otherwise its cookie would be
        // overwritten and never uninhibited.
        release();
        bus_ = other.bus_;
        cookie_ = other.cookie_;
        held_ = std::exchange(other.held_, false);
    }
    return *this;
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() {
    release();
}

void ScreenSaverInhibitor::release() {
    if (!held_)
        return;
    // The flag is cleared before sending, so a later release of this object sends nothing.
    held_ = false;
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie_;
    // Sent, not awaited: a hung screen saver must not hold up the caller.
    bus_.send(call);
}

} // namespace morvanex::platform
