/*
 * Turns values into the shapes the menu-bar painter draws: bar rectangles for a history, the
 * fractions those bars show, a symbol's fitted size and a battery's fill. Every value first goes
 * through clamp01, so NaN and negatives count as 0 and anything above 1 as 1.
 */
#include "ui/menubar/MenuBarGeometry.h"

#include <algorithm>
#include <cmath>

namespace morvanex::ui::MenuBarGeometry {

namespace {

constexpr std::size_t maxBars = 20;
constexpr double symbolBox = 16;

double clamp01(double value) {
    // NaN draws as empty rather than reaching the geometry.
    if (!(value > 0))
        return 0;
    return std::min(value, 1.0);
}

// A bar's height in a box `height` high; 0 for a bar too low to draw.
double shownHeight(double value, double height) {
    const double shown = height * clamp01(value);
    return shown > 0.2 ? shown : 0;
}

} // namespace

std::vector<QRectF> barRects(const std::vector<double>& values, const QRectF& rect, bool upward) {
    const std::size_t n = std::min(values.size(), maxBars);
    // With fewer than 20 values n is their count, so this still starts at the first of them.
    const auto first = values.end() - std::ptrdiff_t(n);
    // The slot width is always a twentieth of the box, whatever n is: a 26-wide box gives slots of
    // 1.3 and bars of 1.0.
    const double slotWidth = rect.width() / double(maxBars);
    const double barWidth = std::max(slotWidth - 0.3, 0.5);
    std::vector<QRectF> bars;
    bars.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double height = shownHeight(first[std::ptrdiff_t(i)], rect.height());
        if (height == 0)
            continue;
        // Right-aligned: with 3 values, the first lands in slot 17 and the last in slot 19.
        const double x = rect.left() + slotWidth * double(maxBars - n + i);
        const double y = upward ? rect.bottom() - height : rect.top();
        bars.emplace_back(x, y, barWidth, height);
    }
    return bars;
}

std::vector<double> shownFractions(const std::vector<double>& values, double height) {
    const std::size_t n = std::min(values.size(), maxBars);
    std::vector<double> shown(maxBars - n, 0.0);
    shown.reserve(maxBars);
    for (auto value = values.end() - std::ptrdiff_t(n); value != values.end(); ++value)
        shown.push_back(shownHeight(*value, height) > 0 ? clamp01(*value) : 0);
    return shown;
}

QSizeF fittedSymbolSize(const std::optional<QSizeF>& natural) {
    if (!natural)
        return {symbolBox, symbolBox};
    const double w = natural->width();
    const double h = natural->height();
    double scale = 1;
    // A side of 1 or less leaves the scale alone; 32 × 8 scales by 0.5 to 16 × 4.
    if (w > 1)
        scale = std::min(scale, symbolBox / w);
    if (h > 1)
        scale = std::min(scale, symbolBox / h);
    return {std::ceil(w * scale), h * scale};
}

QRectF batteryFill(const QRectF& body, double level) {
    const QRectF inner = body.adjusted(2, 2, -2, -2);
    return {inner.left(), inner.top(), std::max(inner.width() * clamp01(level), 1.0),
            inner.height()};
}

} // namespace morvanex::ui::MenuBarGeometry
