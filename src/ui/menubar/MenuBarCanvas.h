#pragma once

#include "ui/kit/Palette.h"
#include "ui/menubar/MenuBarPart.h"

#include <QImage>
#include <vector>

namespace morvanex::ui {

// What one status item's image is drawn on at one ratio, kept from one drawing to the next:
// the canvas, and each part as it was last painted on its own. A drawing paints afresh only the
// parts that changed and copies the others (on most ticks a graph gains a bar while the texts
// beside it stay, and shaping text costs more than the rest of the item). Drawn by
// MenuBarImage::drawTinted.
class MenuBarCanvas {
public:
    // The last drawing, in Format_ARGB32_Premultiplied at the drawing's ratio.
    const QImage& image() const { return image_; }
    // How many parts this canvas painted afresh over its life (the others were copied from its
    // last drawing or from another canvas's).
    int paintedParts() const { return paintedParts_; }

    // One part as painted on its own, with what it was painted from.
    struct Painted {
        MenuBarPart part;
        double width = 0;
        // Where the slot starts within its first pixel: painting depends on it.
        double offset = 0;
        QImage pixels; // Premultiplied, device pixels, `margin` wider on each side than the slot

        bool shows(const MenuBarPart& other, double otherWidth, double otherOffset) const {
            return width == otherWidth && offset == otherOffset && part == other;
        }
    };
    // Pixels a part may paint beyond its slot (antialiased edges).
    static constexpr int margin = 2;

private:
    friend class MenuBarImage;

    QImage image_;
    std::vector<Painted> parts_;
    Appearance appearance_ = Appearance::dark;
    bool isTemplate_ = false;
    double ratio_ = 0;
    int paintedParts_ = 0;
};

} // namespace morvanex::ui
