/*
 * Builds the PowerAssertions table from logind on the system bus and the screen saver on the
 * session bus. create first takes a logind block lock on "sleep", or on "idle:sleep" when the
 * display must stay on. Only once that is granted does it ask the screen saver, and it keeps both
 * inside one shared KeepAwakeAssertion, which becomes the token. Dropping the token's last copy
 * destroys that object and so releases both. watchResume hands out a LogindSleepWatch as its
 * token. system() looks the buses up on each call, while over() captures the connections it is
 * given.
 */
#include "platform/linux/LogindPowerAssertion.h"

#include "platform/linux/LogindInhibitor.h"
#include "platform/linux/LogindSleepWatch.h"
#include "platform/linux/ScreenSaverInhibitor.h"

#include <optional>

namespace morvanex::platform {
namespace {

const QString application = QStringLiteral("Morvanex");

// The system stays awake through a logind sleep lock. For the display, logind's idle lock
// stops the session's idle action and the screen saver's inhibition stops the desktop from
// blanking; a desktop without that service still keeps the system awake.
struct KeepAwakeAssertion {
    LogindInhibitor inhibitor;
    std::optional<ScreenSaverInhibitor> screenSaver;
};

// The callbacks run one inside the other: the screen saver is asked only from inside logind's
// answer, so it is never asked once the sleep lock is refused.
void takeAssertion(const QDBusConnection& systemBus, const QDBusConnection& sessionBus,
                   std::chrono::milliseconds bound, bool keepDisplayOn, const QString& name,
                   QObject* context, PowerAssertions::Created done) {
    const LogindInhibitor::Request request{keepDisplayOn ? QStringLiteral("idle:sleep")
                                                         : QStringLiteral("sleep"),
                                           application, name, QStringLiteral("block")};
    LogindInhibitor::request(
        systemBus, request, bound, context,
        [sessionBus, bound, keepDisplayOn, name, context,
         done = std::move(done)](std::optional<LogindInhibitor> inhibitor, QString failure) {
            // A refused sleep lock ends the request with logind's failure and an empty token.
            if (!inhibitor) {
                done({}, failure);
                return;
            }
            // The assertion is built as a shared_ptr of its own type. The screen saver callback
            // can then fill the same object, and converting it to HeldToken (shared_ptr<void>)
            // still destroys it as a KeepAwakeAssertion.
            auto held = std::make_shared<KeepAwakeAssertion>(
                KeepAwakeAssertion{std::move(*inhibitor), std::nullopt});
            // When only the system is to stay awake, the token carries no screen saver part.
            if (!keepDisplayOn) {
                done(held, {});
                return;
            }
            // The screen saver's answer never fails the request: without one, `done` still gets
            // the logind lock and an empty failure.
            ScreenSaverInhibitor::request(
                sessionBus, application, name, bound, context,
                [held, done](std::optional<ScreenSaverInhibitor> screenSaver) {
                    held->screenSaver = std::move(screenSaver);
                    done(held, {});
                });
        });
}

// An empty token tells the caller that wake-ups cannot be watched. Otherwise the watch lasts
// exactly as long as the token does.
HeldToken watch(const QDBusConnection& systemBus, std::function<void()> onResume) {
    auto watcher = std::make_shared<LogindSleepWatch>(systemBus, std::move(onResume));
    if (!watcher->isWatching())
        return {};
    return watcher;
}

} // namespace

PowerAssertions PowerAssertions::system() {
    // The buses are looked up at each use: creating the object connects to nothing.
    const std::chrono::milliseconds bound(1000);
    return {
        [bound](bool keepDisplayOn, const QString& name, QObject* context, Created done) {
            takeAssertion(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), bound,
                          keepDisplayOn, name, context, std::move(done));
        },
        [](std::function<void()> onResume) {
            return watch(QDBusConnection::systemBus(), std::move(onResume));
        },
    };
}

PowerAssertions PowerAssertions::over(QDBusConnection systemBus, QDBusConnection sessionBus,
                                      std::chrono::milliseconds bound) {
    return {
        [systemBus, sessionBus, bound](bool keepDisplayOn, const QString& name, QObject* context,
                                       Created done) {
            takeAssertion(systemBus, sessionBus, bound, keepDisplayOn, name, context,
                          std::move(done));
        },
        [systemBus](std::function<void()> onResume) {
            return watch(systemBus, std::move(onResume));
        },
    };
}

} // namespace morvanex::platform
