#pragma once

#include <QImage>

namespace morvanex::ui {

// The part of `image` that is not transparent: what a picture or a line of text covers, without
// the empty margin around it. The whole image when nothing is drawn.
QImage inkedPart(const QImage& image);

} // namespace morvanex::ui
