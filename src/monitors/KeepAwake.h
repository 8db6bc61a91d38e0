#pragma once

#include "platform/Clock.h"
#include "platform/linux/LogindPowerAssertion.h"

#include <QDateTime>
#include <QString>
#include <QTimer>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace morvanex {

// Keeps the machine from sleeping, for a chosen time or until turned off, by holding one power
// assertion; with the display option the display stays awake as well. Main thread only.
class KeepAwake {
public:
    enum class Duration { minutes30, hour1, hours2, indefinitely };
    static constexpr std::array<Duration, 4> allDurations{Duration::minutes30, Duration::hour1,
                                                          Duration::hours2, Duration::indefinitely};

    // "30 minutes", "1 hour", "2 hours", "Until turned off".
    static QString label(Duration duration);
    // Seconds; nothing for indefinitely.
    static std::optional<double> length(Duration duration);
    // When keep-awake started at `start` for `duration` ends; nothing for indefinitely.
    static std::optional<QDateTime> endTime(Duration duration, const QDateTime& start);

    explicit KeepAwake(platform::PowerAssertions power = platform::PowerAssertions::system(),
                       platform::Clock clock = platform::Clock::system());
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;
    // Releases a held assertion, without a callback.
    ~KeepAwake();

    // Asks for a new assertion until `until` (or until turned off), without waiting for the
    // answer. Once it comes, a running keep-awake ends silently and the new one starts; when the
    // assertion cannot be taken, a running one stays as it was, `failure` says so, onFailure
    // hears why and `onFailed` (the caller's own, such as a menu that is gone by then) gets the
    // sentence to show. Either way onChange follows. Only the latest request counts: an earlier
    // one still unanswered, or one a stop() came after, is dropped.
    void activate(bool keepDisplayOn, std::optional<QDateTime> until,
                  std::function<void(const QString& failure)> onFailed = {});
    // Releases the assertion and drops a request still unanswered; calls onChange when `notify`
    // is true, even when inactive.
    void stop(bool notify);

    // "Off", "Until " and the end's short clock time, or "Until turned off".
    QString statusText() const;

    // What `failure` says when no assertion could be had: with none running, and with one
    // running that therefore stays as it was.
    static inline const QString notKeptMessage = QStringLiteral(
        "Couldn't keep this computer awake: the login manager refused or isn't running.");
    static inline const QString notChangedMessage =
        QStringLiteral("Couldn't change keep-awake: the login manager refused or isn't "
                       "running. It stays as it was.");

    bool isActive = false;
    std::optional<QDateTime> endDate;
    bool keepsDisplayOn = false;
    // Why the last activation took no assertion, for the card that asked; empty once an
    // activation succeeds or keep-awake stops.
    QString failure;
    std::function<void()> onChange;
    // Why keep-awake could not be turned on or changed, as a clause for the screen ("the login
    // manager did not take the lock: …").
    std::function<void(const QString& reason)> onFailure;
    std::uint32_t assertion = 0;   // identifier of the held assertion; 0 while none is held
    std::unique_ptr<QTimer> timer; // fires at endDate

private:
    // The answer to the latest request: the assertion, or none and why.
    void answered(platform::HeldToken taken, const QString& reason, bool keepDisplayOn,
                  std::optional<QDateTime> until,
                  const std::function<void(const QString& failure)>& onFailed);
    // Ends the running keep-awake, silently.
    void release();
    // Stops once the end time has passed; otherwise waits again.
    void checkEnd();
    void armTimer();

    const platform::PowerAssertions power_;
    const platform::Clock clock_;
    platform::HeldToken held_;
    platform::HeldToken resumeWatch_;
    // Receives the queued end checks; they die with it.
    std::unique_ptr<QObject> context_;
    std::uint32_t lastAssertion_ = 0;
    // Counts requests and stops: an answer counts only when none came after its request.
    std::uint64_t requests_ = 0;
};

} // namespace morvanex
