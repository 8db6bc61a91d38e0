/*
 * Tests the dump's keep-awake line. keepAwakeCheckLine turns an optional list of inhibitor locks
 * into one text, and keepAwakeCheck fetches that list over a D-Bus connection, here from a fake
 * desktop bus. Every case without a matching lock, including no list or no answer, gives the same
 * not-found line.
 */
#include "dump/KeepAwakeCheck.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace morvanex;
using platform::InhibitorEntry;

namespace {

// The expected line reorders these fields: the second, then the two numbers, then the first, third
// and fourth, separated by two spaces.
const InhibitorEntry ours{"sleep", "Morvanex", "Morvanex Keep Awake", "block", 1000, 4242};
const InhibitorEntry other{"idle", "gnome-session", "User is inactive", "delay", 1000, 77};

TEST(KeepAwakeCheck, PrintsTheFirstLockOfKeepAwakeOrSaysItIsMissing) {
    struct Row {
        const char* name;
        std::optional<std::vector<InhibitorEntry>> locks;
        const char* line;
    };
    InhibitorEntry second = ours;
    second.pid = 9;
    // Same as ours but with pid 9 and listed after it, so the printed pid 4242 shows that the
    // first match wins.
    const Row rows[] = {
        {"among others, the first of ours", std::vector{other, ours, second},
         "KeepAwake Morvanex  1000  4242  sleep  Morvanex Keep Awake  block"},
        {"only other programs' locks", std::vector{other}, "KeepAwake assertion NOT found"},
        {"no locks at all", std::vector<InhibitorEntry>{}, "KeepAwake assertion NOT found"},
        {"no list (no bus or no login manager)", std::nullopt, "KeepAwake assertion NOT found"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(dump::keepAwakeCheckLine(row.locks).toStdString(), row.line);
    }
}

} // namespace

#include "monitors/KeepAwake.h"
#include "platform/linux/LogindTestBus.h"

#include <unistd.h>

namespace {

// The check finds the lock keep-awake really takes, and only while it holds it.
TEST(KeepAwakeCheck, FindsKeepAwakesOwnLockWhileItRuns) {
    test::DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    test::FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    desktop.logind.setOtherLocks({{"idle", "gnome-session", "User is inactive", "delay", 1000, 7}});
    const QDBusConnection client = bus.connect(QStringLiteral("client"));
    constexpr std::chrono::milliseconds patient(60000);

    KeepAwake keepAwake(platform::PowerAssertions::over(client, client, patient));
    EXPECT_EQ(dump::keepAwakeCheck(client, patient), "KeepAwake assertion NOT found");
    keepAwake.activate(false, QDateTime::currentDateTime().addSecs(3600));
    // Activation completes asynchronously over the bus, so the check waits for isActive rather
    // than running right after activate.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keepAwake.isActive; }, 60000));
    // The lock carries the running user's uid, read with getuid so the expectation holds for any
    // account.
    EXPECT_EQ(dump::keepAwakeCheck(client, patient),
              QStringLiteral("KeepAwake Morvanex  %1  4000  sleep  Morvanex Keep Awake  block")
                  .arg(::getuid()));
    keepAwake.stop(true);
    EXPECT_EQ(dump::keepAwakeCheck(client, patient), "KeepAwake assertion NOT found");
}

TEST(KeepAwakeCheck, AnUnansweredListIsGivenUp) {
    test::DesktopBus bus;
    ASSERT_TRUE(bus.isRunning());
    test::FakeDesktop desktop(bus);
    ASSERT_TRUE(desktop.isReady());
    desktop.logind.setAnswer(test::FakeLogind::Answer::never);
    const QDBusConnection client = bus.connect(QStringLiteral("client"));
    // A 200 ms limit lets the check give up on the silent fake quickly and report the lock as
    // missing.
    EXPECT_EQ(dump::keepAwakeCheck(client, std::chrono::milliseconds(200)),
              "KeepAwake assertion NOT found");
    // No bus at all answers at once.
    EXPECT_EQ(dump::keepAwakeCheck(QDBusConnection(QStringLiteral("never connected"))),
              "KeepAwake assertion NOT found");
}

} // namespace
