/*
 * Finds the smallest rectangle holding every pixel whose alpha is above 16, checking each pixel
 * one by one, and copies that part out.
 */
#include "ui/kit/InkedPart.h"

#include <algorithm>

namespace morvanex::ui {

QImage inkedPart(const QImage& image) {
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 16) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // `right` stays -1 only when no pixel passed the test.
    if (right < 0)
        return image;
    // For example, ink in columns 3 to 7 gives a width of 7 - 3 + 1 = 5.
    return image.copy(left, top, right - left + 1, bottom - top + 1);
}

} // namespace morvanex::ui
