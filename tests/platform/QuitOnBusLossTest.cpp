#include "platform/QuitOnBusLoss.h"

#include "support/PrivateBus.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <gtest/gtest.h>
#include <optional>

using namespace morvanex;
using morvanex::test::PrivateBus;
using morvanex::test::waitUntil;

// The session's bus ending is the session's end: the call comes once, on the main thread's
// loop. One whose watcher went first, or a bus never connected, calls nothing.
TEST(QuitOnBusLoss, CallsOnceWhenTheBusGoesAndNotAfterTheWatcherWent) {
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection watched = bus.connect(QStringLiteral("quit-on-bus-loss-watched"));
    const QDBusConnection released = bus.connect(QStringLiteral("quit-on-bus-loss-released"));
    ASSERT_TRUE(watched.isConnected() && released.isConnected());
    int calls = 0;
    int releasedCalls = 0;
    int unconnectedCalls = 0;
    const platform::QuitOnBusLoss watcher(watched, [&] { ++calls; });
    std::optional<platform::QuitOnBusLoss> gone;
    gone.emplace(released, [&] { ++releasedCalls; });
    gone.reset();
    const platform::QuitOnBusLoss unconnected(QDBusConnection(QStringLiteral("never-connected")),
                                              [&] { ++unconnectedCalls; });

    bus.stop();
    EXPECT_TRUE(waitUntil([&] { return calls > 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(releasedCalls, 0);
    EXPECT_EQ(unconnectedCalls, 0);
}
