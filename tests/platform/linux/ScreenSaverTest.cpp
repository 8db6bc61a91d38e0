/*
 * Tests that ScreenSaverInhibitor asks a fake desktop's screen saver over a test bus and hands its
 * answer to a callback later. It also checks that the inhibitor releases its cookie when it ends.
 * Each test starts the bus, checks it runs, then puts a FakeDesktop on it before any request.
 * take() runs the event loop until the callback fires.
 */
#include "platform/linux/LogindTestBus.h"
#include "platform/linux/ScreenSaverInhibitor.h"

#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace morvanex::platform;
using morvanex::test::DesktopBus;
using morvanex::test::FakeDesktop;

namespace {

constexpr std::chrono::milliseconds patient(60000);
constexpr int waitMs = 60000;

// Asks the screen saver and waits for the answer, which never comes inside the request itself.
std::optional<ScreenSaverInhibitor> take(const QDBusConnection& bus, const QString& application,
                                         const QString& reason, std::chrono::milliseconds bound) {
    QObject context;
    // Nested optional: the outer one stays empty until the callback runs, and the inner one is
    // empty when the request failed.
    std::optional<std::optional<ScreenSaverInhibitor>> answer;
    ScreenSaverInhibitor::request(
        bus, application, reason, bound, &context,
        [&](std::optional<ScreenSaverInhibitor> inhibitor) { answer = std::move(inhibitor); });
    // Checked right after request() returns: a value here would mean the callback ran
    // synchronously.
    EXPECT_FALSE(answer.has_value()) << "the request waited for its answer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, waitMs));
    // A timed-out wait leaves the outer optional empty and is returned as nullopt, the same as a
    // failed request.
    return answer ? std::move(*answer) : std::nullopt;
}

} // namespace

TEST(ScreenSaverInhibitor, InhibitsUntilDestroyed) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    auto inhibitor = take(bus.connect("client"), "Morvanex", "Morvanex Keep Awake", patient);
    ASSERT_TRUE(inhibitor);
    const auto inhibits = desktop.screenSaver.inhibits();
    ASSERT_EQ(inhibits.size(), 1u);
    EXPECT_EQ(inhibits[0].application, "Morvanex");
    EXPECT_EQ(inhibits[0].reason, "Morvanex Keep Awake");
    EXPECT_EQ(inhibitor->cookie(), inhibits[0].cookie);
    EXPECT_TRUE(desktop.screenSaver.uninhibited().empty());

    // Release reaches the fake desktop asynchronously, so the test polls until exactly this one
    // cookie shows up as uninhibited.
    inhibitor.reset();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return desktop.screenSaver.uninhibited() == std::vector{inhibits[0].cookie}; },
        waitMs));
}

TEST(ScreenSaverInhibitor, ReleasesOnceWhateverMoves) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    const QDBusConnection client = bus.connect("client");
    auto first = take(client, "Morvanex", "one", patient);
    auto second = take(client, "Morvanex", "two", patient);
    ASSERT_TRUE(first && second);
    const std::uint32_t firstCookie = first->cookie();
    const std::uint32_t secondCookie = second->cookie();
    {
        ScreenSaverInhibitor moved(std::move(*first));
        first.reset();
        // Move-assignment drops the first cookie before it takes over the second.
        moved = std::move(*second); // releases the first
        second.reset();
    } // releases the second
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return desktop.screenSaver.uninhibited().size() >= 2; }, waitMs));
    EXPECT_EQ(desktop.screenSaver.uninhibited(), (std::vector{firstCookie, secondCookie}));
}

TEST(ScreenSaverInhibitor, NothingWithoutTheService) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus, true, false);
    ASSERT_TRUE(desktop.isReady());
    EXPECT_FALSE(take(bus.connect("client"), "Morvanex", "Morvanex Keep Awake", patient));
    // A named connection that was never connected must also give an empty result rather than hang.
    EXPECT_FALSE(
        take(QDBusConnection(QStringLiteral("never connected")), "Morvanex", "x", patient));
}
