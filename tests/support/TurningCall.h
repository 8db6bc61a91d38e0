#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <chrono>

namespace morvanex::test {

// Sends a method call and turns the event loop until it is answered or `timeout` has passed, so
// that a callee in this same thread can answer: the answer, or an error message. The signals
// that reached this connection before the answer have been delivered when it returns. It asks
// whether the answer came on every turn: a call that blocks in Qt's own loop was seen to wait
// past its timeout for good on a loaded machine.
QDBusMessage callTurning(const QDBusConnection& bus, const QDBusMessage& call,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

} // namespace morvanex::test
