#pragma once

#include <QObject>
#include <QWidget>
#include <functional>

namespace morvanex::ui {

// Runs a pane's refresh on each of the hub's signals while the pane is shown. The settings
// window is only hidden when closed, and its pane stays: refreshing what nobody sees would cost
// every tick its time for nothing. A hidden pane notes that it missed a signal and refreshes
// once as it is shown again. Owned by the pane.
class RefreshWhileShown : public QObject {
    Q_OBJECT
public:
    // `signal` is one of the hub's signals, such as &Hub::changed.
    template <typename Sender, typename Signal>
    static void connect(QWidget* pane, const Sender* sender, Signal signal,
                        std::function<void()> refresh) {
        auto* watch = new RefreshWhileShown(pane, std::move(refresh));
        QObject::connect(sender, signal, watch, [watch] { watch->signalled(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    RefreshWhileShown(QWidget* pane, std::function<void()> refresh);
    void signalled();

    QWidget* const pane_;
    const std::function<void()> refresh_;
    bool missed_ = false;
};

} // namespace morvanex::ui
