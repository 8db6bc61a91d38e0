#pragma once

#include "ui/kit/Palette.h"
#include "ui/menubar/MenuBarRenderer.h"

#include <QImage>
#include <array>
#include <vector>

// What a panel that shows an item's text label (GNOME Shell's indicator extension) puts beside
// the label: one square picture at its icon size (16 points). An item's whole image squeezed
// into that square cannot be read, so the picture is one symbol and the reading is the label.
namespace morvanex::ui::LabelPicture {

// The sides published; the panel takes the smallest at least its icon size (16 pixels at
// 1×, 32 at 2×) and scales it to that size.
inline constexpr std::array<int, 4> sides = {16, 24, 32, 48};

// The parts the picture shows. Beside a label: the item's first symbol (the keep-awake cup,
// the module's own symbol), else `moduleSymbol` (what the module shows in the icon style),
// since the panel leaves a square for a picture whatever the item has. Without a label (an
// item of symbols or graphs only): the image as a square slot shows it (see
// PanelImage::squareParts).
std::vector<MenuBarPart> parts(const MenuBarImage& image, bool hasLabel,
                               const std::vector<MenuBarPart>& moduleSymbol);

// `parts` drawn as large as they fit in a transparent square `side` pixels wide, centred by
// their ink, in the appearance's colours (in its primary text colour when `monochrome`).
QImage draw(const std::vector<MenuBarPart>& parts, bool monochrome, Appearance appearance,
            int side);

} // namespace morvanex::ui::LabelPicture
