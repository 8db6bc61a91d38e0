#pragma once

#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

// The pure geometry of menu-bar parts, apart from the painting so it can be checked directly.
namespace morvanex::ui::MenuBarGeometry {

// The bars of a history in `rect`: only the last 20 values, right-aligned in 20 slots so the
// newest stands at the right edge; each value clamped to 0...1 of the height; a bar of 0.2
// points or less is left out. `upward` grows bars from the bottom edge, otherwise they hang
// from the top edge.
std::vector<QRectF> barRects(const std::vector<double>& values, const QRectF& rect, bool upward);

// The height of a graph's box, and of each half of a mirrored graph's.
constexpr double graphHeight = 14;
constexpr double mirroredHeight = graphHeight / 2;

// What barRects draws of a history in a box `height` points high, as fractions of its 20
// slots: the last 20 values right-aligned, each clamped to 0...1, and 0 for an empty slot or a
// bar left out. Two histories with the same shown fractions draw the same bars, so an image
// holds these rather than the history.
std::vector<double> shownFractions(const std::vector<double>& values, double height);

// A symbol's natural size shrunk to fit 16 × 16, never enlarged: the width rounded up, the
// height not. 16 × 16 for a symbol that does not exist.
QSizeF fittedSymbolSize(const std::optional<QSizeF>& natural);

// The fill of a battery body: inset 2 on every side, its width times the level clamped to
// 0...1 and then at least 1.
QRectF batteryFill(const QRectF& body, double level);

} // namespace morvanex::ui::MenuBarGeometry
