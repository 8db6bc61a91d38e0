/*
 * Turns a received signal strength in dBm into a count of lit bars and a tint, lays out four bars
 * of rising height in a fixed frame and paints them: lit bars in the tint, the rest in faintly
 * faded primary text. SignalBarsView sizes itself from that frame plus one point, and paints one
 * point down so the tallest bar's overshoot stays inside the widget.
 */
#include "ui/kit/SignalBars.h"

#include "ui/kit/GraphPaint.h"

#include <QPainter>
#include <QPainterPath>

namespace morvanex::ui {

// Positive readings and anything below -85 light nothing. For example, -70 fails both the -55 and
// -67 tests but meets -75, giving 2.
int SignalBars::litBars(int rssi) {
    if (rssi > 0 || rssi < -85)
        return 0;
    if (rssi >= -55)
        return 4;
    if (rssi >= -67)
        return 3;
    if (rssi >= -75)
        return 2;
    return 1;
}

// Readings above 0 or below -85 fall through to red, though litBars lights no bar for them.
Tint SignalBars::color(int rssi) {
    if (rssi >= -67 && rssi <= 0)
        return Tint::green;
    if (rssi >= -75 && rssi <= -68)
        return Tint::yellow;
    return Tint::red;
}

std::array<QRectF, 4> signalBarRects() {
    std::array<QRectF, 4> rects;
    for (int i = 0; i < 4; ++i) {
        // Heights run 4, 6.7, 9.4 and 12.1, so the last one's top sits at -0.1. Each bar starts 5
        // points after the previous one: 3 wide plus a 2-point gap.
        const double height = 4 + 2.7 * i;
        rects[std::size_t(i)] = QRectF(i * (3 + 2), signalBarsHeight - height, 3, height);
    }
    return rects;
}

void drawSignalBars(QPainter& painter, const QPointF& origin, const SignalBars& bars,
                    Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int lit = SignalBars::litBars(bars.rssi);
    const QColor on = color(SignalBars::color(bars.rssi), appearance);
    const QColor off = faded(Tint::primaryText, appearance, 0.15);
    const std::array<QRectF, 4> rects = signalBarRects();
    for (int i = 0; i < 4; ++i) {
        QPainterPath bar;
        bar.addRoundedRect(rects[std::size_t(i)].translated(origin), 1, 1);
        painter.fillPath(bar, i < lit ? on : off);
    }
    painter.restore();
}

SignalBarsView::SignalBarsView(SignalBars bars, Appearance appearance, QWidget* parent)
    : QWidget(parent), bars_(bars), appearance_(appearance) {
    setFixedSize(sizeHint());
}

QSize SignalBarsView::sizeHint() const {
    // One more point above the frame for the tallest bar's tenth of a point.
    return {viewExtent(signalBarsWidth), viewExtent(signalBarsHeight) + 1};
}

void SignalBarsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawSignalBars(painter, QPointF(0, 1), bars_, appearance_);
}

} // namespace morvanex::ui
