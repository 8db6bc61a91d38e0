#pragma once

#include <QDBusConnection>
#include <QObject>
#include <functional>

namespace morvanex::platform {

// Makes a call on the main thread's event loop, by default QCoreApplication::quit(), when the
// connection to `bus` closes because the bus went away: the session bus ends with the session
// (a logout), and with it the status items, the single-instance name and every way to reach the
// program. Ending then runs the normal way out (history written and closed, keep-awake
// released), as a termination signal does; left running, the program would live on unseen and
// a later session could start a second one. A bus that is not connected is not watched.
class QuitOnBusLoss final : public QObject {
    Q_OBJECT
public:
    explicit QuitOnBusLoss(QDBusConnection bus = QDBusConnection::sessionBus(),
                           std::function<void()> onLoss = {}, QObject* parent = nullptr);
    QuitOnBusLoss(const QuitOnBusLoss&) = delete;
    QuitOnBusLoss& operator=(const QuitOnBusLoss&) = delete;
    ~QuitOnBusLoss() override;

private slots:
    void busGone();

private:
    QDBusConnection bus_;
    const std::function<void()> onLoss_;
    bool watching_ = false;
};

} // namespace morvanex::platform
