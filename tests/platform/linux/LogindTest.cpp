/*
 * Runs the logind-backed power code on a private D-Bus with a fake login manager and screen saver.
 * LogindInhibitor asks for a lock asynchronously, holds it while the object lives and releases it
 * when destroyed or replaced. PowerAssertions takes that lock, and when asked to keep the display
 * on also inhibits the screen saver. LogindSleepWatch and watchResume call back on wake, and
 * listInhibitors lists the locks logind holds. Every test first requires the bus and the fakes to
 * be ready. take and create turn callbacks into values by spinning the event loop.
 */
#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/LogindInhibitors.h"
#include "platform/linux/LogindPowerAssertion.h"
#include "platform/linux/LogindSleepWatch.h"
#include "platform/linux/LogindTestBus.h"
#include "support/LogCapture.h"

#include <QObject>
#include <QTest>
#include <gtest/gtest.h>

using namespace morvanex::platform;
using morvanex::test::DesktopBus;
using morvanex::test::FakeDesktop;
using morvanex::test::FakeLogind;

namespace {

// The bound handed to the code under test when the fake is expected to answer.
constexpr std::chrono::milliseconds patient(60000);
constexpr int waitMs = 60000;

// The fields are what, who, why and mode, in the order expectOnlyTheSleepLock checks them.
const LogindInhibitor::Request sleepLock{"sleep", "Morvanex", "Morvanex Keep Awake", "block"};

// The login manager holds one lock, and it is the sleep lock as asked.
void expectOnlyTheSleepLock(const FakeLogind& logind) {
    const auto inhibits = logind.inhibits();
    ASSERT_EQ(inhibits.size(), 1u);
    EXPECT_EQ(inhibits[0].what, "sleep");
    EXPECT_EQ(inhibits[0].who, "Morvanex");
    EXPECT_EQ(inhibits[0].why, "Morvanex Keep Awake");
    EXPECT_EQ(inhibits[0].mode, "block");
}

// Whether the login manager sees lock `index` released (its descriptor closed) in good time.
bool releasedSoon(const FakeLogind& logind, std::size_t index) {
    // Release is seen by the fake only after the descriptor is closed and the bus delivers it, so
    // the test polls instead of checking once.
    return QTest::qWaitFor([&] { return logind.released(index); }, waitMs);
}

// Asks for the lock and waits for the answer, which never comes inside the request itself.
std::optional<LogindInhibitor> take(const QDBusConnection& bus,
                                    const LogindInhibitor::Request& request,
                                    std::chrono::milliseconds bound, QString* failure = nullptr) {
    QObject context;
    // The outer optional tells "no answer yet" apart from "answered with no lock".
    std::optional<std::optional<LogindInhibitor>> answer;
    LogindInhibitor::request(bus, request, bound, &context,
                             [&](std::optional<LogindInhibitor> lock, QString why) {
                                 answer = std::move(lock);
                                 if (failure != nullptr)
                                     *failure = why;
                             });
    // Fails if the callback ran synchronously inside request.
    EXPECT_FALSE(answer.has_value()) << "the request waited for its answer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, waitMs));
    // If the wait timed out, the result is no lock; the failed expectation above records why.
    return answer ? std::move(*answer) : std::nullopt;
}

HeldToken create(const PowerAssertions& power, bool keepDisplayOn) {
    QObject context;
    std::optional<HeldToken> answer;
    power.create(keepDisplayOn, "Morvanex Keep Awake", &context,
                 [&](HeldToken token, QString) { answer = std::move(token); });
    EXPECT_FALSE(answer.has_value()) << "the request waited for its answer";
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.has_value(); }, waitMs));
    // On timeout a default HeldToken is returned, which the tests treat as false.
    return answer ? std::move(*answer) : HeldToken();
}

} // namespace

TEST(LogindInhibitor, HoldsTheLockUntilDestroyed) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    auto lock = take(bus.connect("client"), sleepLock, patient);
    ASSERT_TRUE(lock);
    EXPECT_GE(lock->fd(), 0);
    expectOnlyTheSleepLock(desktop.logind);
    // The ASSERTs in expectOnlyTheSleepLock return only from the helper, so the test must check
    // here for a fatal failure before going on.
    if (HasFatalFailure())
        return;
    // Held while the object lives.
    EXPECT_FALSE(desktop.logind.released(0));

    // Destroying the inhibitor closes its descriptor, and logind then counts lock 0 as released.
    lock.reset();
    EXPECT_TRUE(releasedSoon(desktop.logind, 0));
}

TEST(LogindInhibitor, MovingHandsTheLockOverAndReplacingReleasesTheOld) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    const QDBusConnection client = bus.connect("client");
    auto first = take(client, sleepLock, patient);
    auto second = take(client, sleepLock, patient);
    ASSERT_TRUE(first && second);

    LogindInhibitor moved(std::move(*first));
    // Lock 0 must still be held after the moved-from object is destroyed, because the moved-to
    // object now owns it.
    first.reset(); // the moved-from shell closes nothing
    EXPECT_FALSE(desktop.logind.released(0));

    // Move-assigning releases the lock moved already held (index 0) and takes over lock 1.
    moved = std::move(*second);
    EXPECT_TRUE(releasedSoon(desktop.logind, 0));
    EXPECT_FALSE(desktop.logind.released(1));
}

TEST(LogindInhibitor, NoLockWithoutAnAnsweringLoginManager) {
    struct Row {
        const char* name;
        bool withLogind;
        FakeLogind::Answer answer;
    };
    const Row rows[] = {
        {"no login manager on the bus", false, FakeLogind::Answer::lock},
        {"refused", true, FakeLogind::Answer::refuse},
        {"never answers", true, FakeLogind::Answer::never},
    };
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeDesktop desktop(bus, row.withLogind);
        ASSERT_TRUE(desktop.isReady());
        desktop.logind.setAnswer(row.answer);
        // A short bound: the call gives up instead of hanging with the login manager.
        const auto bound =
            row.answer == FakeLogind::Answer::never ? std::chrono::milliseconds(100) : patient;
        const morvanex::test::LogCapture logged;
        QString failure;
        EXPECT_FALSE(take(bus.connect("client"), sleepLock, bound, &failure));
        EXPECT_TRUE(failure.startsWith("the login manager did not take the lock: "))
            << failure.toStdString();
        // With no login manager on the bus, no call reaches the fake. In the other rows exactly
        // one call is made.
        EXPECT_EQ(desktop.logind.calls(), row.withLogind ? 1 : 0);
        EXPECT_TRUE(logged.contains("morvanex.platform: logind did not take the sleep lock"))
            << logged.all();
    }
    const morvanex::test::LogCapture logged;
    // A connection that was never made fails before any call, with its own log line.
    EXPECT_FALSE(take(QDBusConnection(QStringLiteral("never connected")), sleepLock, patient));
    EXPECT_TRUE(logged.contains("morvanex.platform: No system bus")) << logged.all();
}

TEST(LogindSleepWatch, CallsBackWhenTheMachineWakes) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    int resumed = 0;
    LogindSleepWatch watch(bus.connect("client"), [&] { ++resumed; });
    ASSERT_TRUE(watch.isWatching());
    // The subscription reaches the bus on its own time: send until it is heard.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            // Both signals are resent on every poll until the callback fires, because the
            // subscription is not in place right after construction.
            desktop.sendPrepareForSleep(true);
            desktop.sendPrepareForSleep(false);
            return resumed > 0;
        },
        waitMs));

    // An unconnected bus gives a watch that reports it is not watching.
    LogindSleepWatch idle(QDBusConnection(QStringLiteral("never connected")), [] {});
    EXPECT_FALSE(idle.isWatching());
}

TEST(PowerAssertions, SystemSleepTakesOnlyTheSleepLock) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    const QDBusConnection client = bus.connect("client");
    const PowerAssertions power = PowerAssertions::over(client, client, patient);
    HeldToken token = create(power, false);
    ASSERT_TRUE(token);
    expectOnlyTheSleepLock(desktop.logind);
    if (HasFatalFailure())
        return;
    // With keepDisplayOn false, the screen saver must not be asked for anything.
    EXPECT_TRUE(desktop.screenSaver.inhibits().empty());

    token.reset();
    EXPECT_TRUE(releasedSoon(desktop.logind, 0));
}

TEST(PowerAssertions, TheDisplayAlsoInhibitsIdleAndTheScreenSaver) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    const QDBusConnection client = bus.connect("client");
    HeldToken token = create(PowerAssertions::over(client, client, patient), true);
    ASSERT_TRUE(token);
    ASSERT_EQ(desktop.logind.inhibits().size(), 1u);
    // Keeping the display on widens the logind lock to idle and sleep, in one inhibit.
    EXPECT_EQ(desktop.logind.inhibits()[0].what, "idle:sleep");
    const auto screen = desktop.screenSaver.inhibits();
    ASSERT_EQ(screen.size(), 1u);
    EXPECT_EQ(screen[0].application, "Morvanex");
    EXPECT_EQ(screen[0].reason, "Morvanex Keep Awake");

    token.reset();
    EXPECT_TRUE(releasedSoon(desktop.logind, 0));
    // The screen saver must get exactly one uninhibit call, with the cookie it handed out, after
    // the token is reset.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return desktop.screenSaver.uninhibited() == std::vector{screen[0].cookie}; },
        waitMs));
}

TEST(PowerAssertions, TheLoginManagerDecides) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection client = bus.connect("client");
    const PowerAssertions power = PowerAssertions::over(client, client, patient);
    {
        // Without logind nothing is held, not even the screen saver's part.
        FakeDesktop desktop(bus, false, true);
        ASSERT_TRUE(desktop.isReady());
        // The screen saver is available here, yet nothing is held: logind's refusal decides the
        // whole request.
        EXPECT_FALSE(create(power, true));
        EXPECT_TRUE(desktop.screenSaver.inhibits().empty());
    }
    {
        // A desktop without a screen saver service still keeps the system awake.
        FakeDesktop desktop(bus, true, false);
        ASSERT_TRUE(desktop.isReady());
        HeldToken token = create(power, true);
        EXPECT_TRUE(token);
        // Only the logind lock exists, and the token is still valid.
        EXPECT_EQ(desktop.logind.inhibits().size(), 1u);
    }
}

TEST(PowerAssertions, WatchesWakeUps) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    const QDBusConnection client = bus.connect("client");
    int resumed = 0;
    HeldToken watch =
        PowerAssertions::over(client, client, patient).watchResume([&] { ++resumed; });
    // The token from watchResume keeps the subscription alive for the rest of the test.
    ASSERT_TRUE(watch);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            desktop.sendPrepareForSleep(false);
            return resumed > 0;
        },
        waitMs));
}

TEST(LogindInhibitors, ListsEveryHeldLockWithItsFields) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    // A lock held by another program, which must be listed alongside this test's own lock.
    desktop.logind.setOtherLocks({{"shutdown", "NetworkManager", "Saving state", "delay", 0, 12}});
    const QDBusConnection client = bus.connect("client");
    auto lock = take(client, sleepLock, patient);
    ASSERT_TRUE(lock);

    const auto listed = listInhibitors(client, patient);
    ASSERT_TRUE(listed);
    const std::vector<InhibitorEntry> expected{
        {"shutdown", "NetworkManager", "Saving state", "delay", 0, 12},
        {"sleep", "Morvanex", "Morvanex Keep Awake", "block", std::uint32_t(::getuid()), 4000}};
    EXPECT_EQ(*listed, expected);

    lock.reset();
    ASSERT_TRUE(releasedSoon(desktop.logind, 0));
    // After the release, only the other program's lock remains.
    EXPECT_EQ(listInhibitors(client, patient)->size(), 1u);
}

TEST(LogindInhibitors, NoListWithoutAnAnsweringLoginManager) {
    DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    {
        FakeDesktop desktop(bus, false);
        EXPECT_FALSE(listInhibitors(bus.connect("client"), patient));
    }
    {
        FakeDesktop desktop(bus);
        desktop.logind.setAnswer(FakeLogind::Answer::never);
        EXPECT_FALSE(listInhibitors(bus.connect("client"), std::chrono::milliseconds(200)));
    }
    // The three cases that give no list are no login manager, no answer within 200 ms and an
    // unconnected bus.
    EXPECT_FALSE(listInhibitors(QDBusConnection(QStringLiteral("not connected")), patient));
}
