#include "support/TurningCall.h"

#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusPendingCall>

namespace morvanex::test {

QDBusMessage callTurning(const QDBusConnection& bus, const QDBusMessage& call,
                         std::chrono::milliseconds timeout) {
    const QDBusPendingCall pending = bus.asyncCall(call, int(timeout.count()));
    // The bus library ends the call with an error at `timeout`; the wait outlasts it a little.
    if (!waitUntil([&] { return pending.isFinished(); }, timeout + std::chrono::seconds(5)))
        return call.createErrorReply(QDBusError::Timeout, QStringLiteral("no answer in time"));
    // Signals that came before the answer were handed to this thread before it: delivered now,
    // a caller sees them once the call returns.
    QCoreApplication::sendPostedEvents();
    return pending.reply();
}

} // namespace morvanex::test
