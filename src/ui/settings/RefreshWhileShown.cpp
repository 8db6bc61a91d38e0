/*
 * Runs a refresh on each watched signal while the pane is visible; otherwise it notes the miss and
 * refreshes once on the pane's next show event.
 */
#include "ui/settings/RefreshWhileShown.h"

#include <QEvent>

namespace morvanex::ui {

RefreshWhileShown::RefreshWhileShown(QWidget* pane, std::function<void()> refresh)
    : QObject(pane), pane_(pane), refresh_(std::move(refresh)) {
    pane_->installEventFilter(this);
}

void RefreshWhileShown::signalled() {
    if (pane_->isVisible())
        refresh_();
    else
        missed_ = true;
}

bool RefreshWhileShown::eventFilter(QObject* watched, QEvent* event) {
    if (watched == pane_ && event->type() == QEvent::Show && missed_) {
        missed_ = false;
        refresh_();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace morvanex::ui
