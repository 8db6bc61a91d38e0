#include "ui/tray/SniTypes.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace morvanex::ui;

namespace {

// Every alpha from clear to opaque over a few colours, one pixel each, premultiplied as Qt
// paints them.
QImage everyAlpha() {
    const QRgb colours[] = {qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(10, 132, 255),
                            qRgb(255, 69, 58)};
    QImage image(256, int(std::size(colours)), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int alpha = 0; alpha < 256; ++alpha) {
            const QRgb c = colours[y];
            image.setPixel(alpha, y, qRgba(qRed(c), qGreen(c), qBlue(c), alpha));
        }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// What the bus must carry: Qt's own unpremultiplied pixels, each a big-endian ARGB word.
QByteArray expectedBytes(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QByteArray bytes;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            for (const int shift : {24, 16, 8, 0})
                bytes.append(char((pixel >> shift) & 0xff));
        }
    return bytes;
}

} // namespace

// Premultiplied pixels (the canvas an item draws on), plain ones, other formats and a padded
// line each reach the bus as unpremultiplied big-endian words.
TEST(SniPixmap, CarriesUnpremultipliedBigEndianWordsFromAnyFormat) {
    const QImage premultiplied = everyAlpha();
    // 3 pixels of RGB888 make a line of 9 bytes, padded to 12.
    QImage padded(3, 2, QImage::Format_RGB888);
    padded.fill(QColor(12, 34, 56));
    padded.setPixel(1, 1, qRgb(200, 100, 0));
    const struct {
        const char* what;
        QImage image;
    } cases[] = {
        {"premultiplied", premultiplied},
        {"plain", premultiplied.convertToFormat(QImage::Format_ARGB32)},
        {"another format", premultiplied.convertToFormat(QImage::Format_RGBA8888)},
        {"padded lines", padded},
        {"empty", QImage()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SniPixmap pixmap = SniPixmap::from(c.image);
        EXPECT_EQ(pixmap.width, c.image.width());
        EXPECT_EQ(pixmap.height, c.image.height());
        EXPECT_EQ(pixmap.bytes, expectedBytes(c.image));
    }
}
