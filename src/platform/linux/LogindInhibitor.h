#pragma once

#include <QDBusConnection>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

class QDBusMessage;
class QObject;

namespace morvanex::platform {

// An inhibitor lock of the login manager (logind): while it is held, the operations it names
// ("sleep", "idle", "shutdown", ...) are blocked or delayed. logind hands out the lock as a
// file descriptor and drops it when the last copy is closed, so the lock lives exactly as
// long as this object. Move-only.
class LogindInhibitor {
public:
    struct Request {
        QString what; // colon-separated operations: "sleep", "idle:sleep"
        QString who;  // the application, as logind lists it
        QString why;  // the reason shown beside it
        QString mode; // "block" or "delay"
    };

    // The lock, or nothing and why not (a clause: "the login manager refused: …").
    using Done = std::function<void(std::optional<LogindInhibitor> lock, QString failure)>;

    // Asks logind on `bus` (the system bus) for the lock without waiting for the answer: `done`
    // runs later from the event loop of `context`'s thread, with nothing when logind is missing,
    // refuses, or does not answer within `bound`. Never runs once `context` is gone; a lock
    // that arrives then is released.
    static void request(const QDBusConnection& bus, const Request& request,
                        std::chrono::milliseconds bound, QObject* context, Done done);

    LogindInhibitor(LogindInhibitor&& other) noexcept;
    LogindInhibitor& operator=(LogindInhibitor&& other) noexcept;
    LogindInhibitor(const LogindInhibitor&) = delete;
    LogindInhibitor& operator=(const LogindInhibitor&) = delete;
    ~LogindInhibitor();

    int fd() const { return fd_; }

private:
    explicit LogindInhibitor(int fd) : fd_(fd) {}
    // The lock from logind's answer, or nothing and why not in `failure`.
    static std::optional<LogindInhibitor> fromReply(const QDBusMessage& reply, const QString& what,
                                                    QString& failure);
    void release();

    int fd_ = -1;
};

} // namespace morvanex::platform
