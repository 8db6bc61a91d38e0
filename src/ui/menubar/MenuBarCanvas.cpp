/*
 * Converts the canvas's own image in place to unpremultiplied ARGB32 at ratio one, then returns
 * it.
 */
#include "ui/menubar/MenuBarCanvas.h"

namespace morvanex::ui {

QImage MenuBarCanvas::unpremultiplied() {
    image_.setDevicePixelRatio(1);
    image_.convertTo(QImage::Format_ARGB32);
    return image_;
}

} // namespace morvanex::ui
