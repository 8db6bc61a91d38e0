/*
 * Asks logind for an inhibitor lock over D-Bus without blocking, and turns the answer into a
 * LogindInhibitor that owns its own duplicate of the descriptor logind sent. request() sends the
 * Inhibit call and lets a QDBusPendingCallWatcher tied to `context` pick up the answer. It passes
 * that answer to fromReply(), which checks it and duplicates the descriptor. Every outcome,
 * including having no bus at all, reaches `done` from the context's event loop. After that, the
 * object is the only owner of its descriptor: moves hand it over and release() closes it.
 */
#include "platform/linux/LogindInhibitor.h"

#include "platform/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <utility>

namespace morvanex::platform {

void LogindInhibitor::request(const QDBusConnection& bus, const Request& request,
                              std::chrono::milliseconds bound, QObject* context, Done done) {
    // Even with no bus, `done` is queued on `context` rather than called here, so the caller never
    // sees its callback run inside request(). The queued call is discarded if `context` is
    // destroyed before the loop runs it.
    if (!bus.isConnected()) {
        const QString failure =
            QStringLiteral("there is no system bus: %1").arg(bus.lastError().message());
        qCWarning(log::platform, "No system bus to ask logind to keep the machine awake: %s",
                  qUtf8Printable(bus.lastError().message()));
        QMetaObject::invokeMethod(
            context, [done = std::move(done), failure] { done(std::nullopt, failure); },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    // The argument order matches logind's Inhibit(what, who, why, mode).
    call << request.what << request.who << request.why << request.mode;
    // asyncCall takes an int of milliseconds, where -1 means Qt's default timeout. The clamp keeps
    // any bound a real limit: 0 or -5 becomes 1, and 5000000000 becomes 2147483647.
    const int timeout = int(std::clamp<std::chrono::milliseconds::rep>(
        bound.count(), 1, std::numeric_limits<int>::max()));
    // The watcher is a child of `context`, and the connection below is bound to it too. If
    // `context` dies first, the answer is never handled, and the descriptor inside the message
    // closes with the message.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, timeout), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, what = request.what, done = std::move(done)] {
                         // deleteLater, not delete, because this runs inside the watcher's own
                         // finished signal.
                         watcher->deleteLater();
                         QString failure;
                         std::optional<LogindInhibitor> lock =
                             fromReply(watcher->reply(), what, failure);
                         done(std::move(lock), failure);
                     });
}

std::optional<LogindInhibitor> LogindInhibitor::fromReply(const QDBusMessage& reply,
                                                          const QString& what, QString& failure) {
    // Error replies, including the one Qt makes when the timeout passes, take this path.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        qCWarning(log::platform, "logind did not take the %s lock: %s", qUtf8Printable(what),
                  qUtf8Printable(reply.errorMessage()));
        failure =
            QStringLiteral("the login manager did not take the lock: %1").arg(reply.errorMessage());
        return std::nullopt;
    }
    // value(0) gives an empty QVariant when there are no arguments. The type check keeps any other
    // type from being converted into a descriptor.
    const QVariant argument = reply.arguments().value(0);
    const auto descriptor = argument.metaType() == QMetaType::fromType<QDBusUnixFileDescriptor>()
                                ? argument.value<QDBusUnixFileDescriptor>()
                                : QDBusUnixFileDescriptor();
    if (reply.arguments().size() != 1 || !descriptor.isValid()) {
        qCWarning(log::platform, "logind answered the %s lock without a file descriptor",
                  qUtf8Printable(what));
        failure = QStringLiteral("the login manager answered without a lock");
        return std::nullopt;
    }
    // Our own copy: the message's copy closes with the message.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        qCWarning(log::platform, "The logind lock could not be kept: %s", std::strerror(errno));
        failure = QStringLiteral("the lock could not be kept: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    return LogindInhibitor(fd);
}

// The source is left at -1, so its destructor closes nothing.
LogindInhibitor::LogindInhibitor(LogindInhibitor&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)) {}

LogindInhibitor& LogindInhibitor::operator=(LogindInhibitor&& other) noexcept {
    // Without this guard, a self-move would close the descriptor it then goes on to keep.
    if (this != &other) {
        release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

LogindInhibitor::~LogindInhibitor() {
    release();
}

// Resetting to -1 makes a second release do nothing. Otherwise it would close a number that may
// since belong to another file.
void LogindInhibitor::release() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace morvanex::platform
