#include "ui/menubar/MenuBarRenderer.h"

#include "ui/kit/Fonts.h"
#include "ui/kit/Symbols.h"
#include "ui/menubar/MenuBarGeometry.h"
#include "ui/menubar/MenuBarPainter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <deque>

namespace morvanex::ui {

namespace {

constexpr double gap = 4;
constexpr double graphWidth = 26;
constexpr double barWidth = 4;
constexpr double batteryWidth = 25;
constexpr double glyphWidth = 15;
constexpr double symbolPointSize = 13;

// Every tick measures every item's texts and width templates again, and most are the texts of
// the tick before ("100%", "↓ 1023 MB/s", "12%"): each font keeps the widths it measured. The
// two fonts are made once per process and never change, so a width once measured stays true.
// Bounded: a long run of ever new texts starts the table afresh rather than growing it.
class MeasuredWidths {
public:
    explicit MeasuredWidths(const QFont& font) : metrics_(font) {}

    double of(const QString& text) {
        if (const auto found = widths_.constFind(text); found != widths_.cend())
            return *found;
        if (widths_.size() >= limit)
            widths_.clear();
        const double width = std::ceil(metrics_.horizontalAdvance(text));
        widths_.insert(text, width);
        return width;
    }

private:
    static constexpr qsizetype limit = 1024;
    const QFontMetricsF metrics_;
    QHash<QString, double> widths_;
};

double textWidth(const QFont& font, const QString& text) {
    // One table per thread, so no drawing ever waits for another.
    thread_local MeasuredWidths regular(MenuBarRenderer::font());
    thread_local MeasuredWidths stacked(MenuBarRenderer::stackedFont());
    if (&font == &MenuBarRenderer::font())
        return regular.of(text);
    if (&font == &MenuBarRenderer::stackedFont())
        return stacked.of(text);
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

double widestOf(const QFont& font, std::initializer_list<const QString*> texts,
                const std::optional<QString>& widthTemplate) {
    double widest = widthTemplate ? textWidth(font, *widthTemplate) : 0;
    for (const QString* text : texts)
        widest = std::max(widest, textWidth(font, *text));
    return widest;
}

struct WidthOf {
    double operator()(const MenuBarText& part) const {
        return widestOf(MenuBarRenderer::font(), {&part.text}, part.widthTemplate);
    }
    double operator()(const MenuBarStacked& part) const {
        return widestOf(MenuBarRenderer::stackedFont(), {&part.first, &part.second},
                        part.widthTemplate);
    }
    double operator()(const MenuBarGraph&) const { return graphWidth; }
    double operator()(const MenuBarMirrored&) const { return graphWidth; }
    double operator()(const MenuBarBar&) const { return barWidth; }
    double operator()(const MenuBarSymbol& part) const {
        return MenuBarRenderer::symbolSize(part.name).width();
    }
    double operator()(const MenuBarBattery&) const { return batteryWidth; }
    double operator()(const MenuBarAppGlyph&) const { return glyphWidth; }
};

// A graph keeps only what it draws (see MenuBarGeometry::shownFractions): two images alike in
// what they show are then equal, and an item compares them rather than drawing again.
struct Shown {
    void operator()(MenuBarGraph& part) const {
        part.values = MenuBarGeometry::shownFractions(part.values, MenuBarGeometry::graphHeight);
    }
    void operator()(MenuBarMirrored& part) const {
        part.up = MenuBarGeometry::shownFractions(part.up, MenuBarGeometry::mirroredHeight);
        part.down = MenuBarGeometry::shownFractions(part.down, MenuBarGeometry::mirroredHeight);
    }
    void operator()(auto&) const {}
};

// How a part is painted, beside what it shows.
struct Look {
    Appearance appearance;
    bool isTemplate;
    double ratio;
    bool operator==(const Look&) const = default;
};

// `part` alone in `slot`, at the place within its first pixel it has on the whole image (see
// MenuBarImage::drawTinted): `rows` device pixels high, MenuBarCanvas::margin wider each side.
MenuBarCanvas::Painted paintAlone(const Look& look, const MenuBarPart& part, const QRectF& slot,
                                  int rows) {
    constexpr int margin = MenuBarCanvas::margin;
    const double left = slot.left() * look.ratio;
    const double first = std::floor(left);
    const double offset = left - first;
    QImage pixels(int(std::ceil(offset + slot.width() * look.ratio)) + 2 * margin, rows,
                  QImage::Format_ARGB32_Premultiplied);
    pixels.setDevicePixelRatio(look.ratio);
    pixels.fill(Qt::transparent);
    {
        QPainter painter(&pixels);
        painter.translate((margin - first) / look.ratio, 0);
        MenuBarPainter parts(painter, look.appearance, look.isTemplate);
        parts.keepTracks();
        parts.draw(part, slot);
    }
    pixels.setDevicePixelRatio(1);
    return {part, slot.width(), offset, std::move(pixels)};
}

// The parts painted last on this thread, by any canvas: at most a few items' worth. Two items
// often show the same part (the processor graph alone and beside the memory): one painting
// serves both.
struct Recent {
    Look look;
    MenuBarCanvas::Painted painted;
};
constexpr std::size_t recentLimit = 16;

std::deque<Recent>& recentlyPainted() {
    thread_local std::deque<Recent> recent;
    return recent;
}

const MenuBarCanvas::Painted* paintedLately(const Look& look, const MenuBarPart& part, double width,
                                            double offset) {
    const auto& recent = recentlyPainted();
    const auto same = std::find_if(recent.begin(), recent.end(), [&](const Recent& other) {
        return other.look == look && other.painted.shows(part, width, offset);
    });
    return same == recent.end() ? nullptr : &same->painted;
}

void remember(const Look& look, const MenuBarCanvas::Painted& painted) {
    auto& recent = recentlyPainted();
    recent.push_front({look, painted});
    if (recent.size() > recentLimit)
        recent.pop_back();
}

} // namespace

MenuBarImage::MenuBarImage(std::vector<MenuBarPart> parts, std::vector<double> widths, double width,
                           bool isTemplate)
    : parts_(std::move(parts)), widths_(std::move(widths)), width_(width), isTemplate_(isTemplate) {
}

void MenuBarImage::draw(QPainter& painter, const QPointF& origin, Appearance appearance) const {
    const MenuBarPainter partPainter(painter, appearance, isTemplate_);
    double x = origin.x();
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        partPainter.draw(parts_[i], QRectF(x, origin.y(), widths_[i], height));
        x += widths_[i] + gap;
    }
}

QSize MenuBarImage::pixels(double devicePixelRatio) const {
    return {int(std::ceil(width_ * devicePixelRatio)), int(std::ceil(height * devicePixelRatio))};
}

void MenuBarImage::tint(QImage& image, Appearance appearance) const {
    if (!isTemplate_)
        return;
    // The renderer draws templates black for a host to tint; keep the alpha, take the
    // foreground colour.
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(QRectF(QPointF(0, 0), size()), color(Tint::primaryText, appearance));
}

QImage MenuBarImage::toImage(Appearance appearance, double devicePixelRatio) const {
    QImage image(pixels(devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, QPointF(0, 0), appearance);
    return image;
}

QImage MenuBarImage::toTintedImage(Appearance appearance, double devicePixelRatio) const {
    QImage image = toImage(appearance, devicePixelRatio);
    tint(image, appearance);
    return image;
}

void MenuBarImage::drawTinted(MenuBarCanvas& canvas, Appearance appearance,
                              double devicePixelRatio) const {
    if (canvas.appearance_ != appearance || canvas.isTemplate_ != isTemplate_ ||
        canvas.ratio_ != devicePixelRatio) {
        canvas.parts_.clear();
        canvas.appearance_ = appearance;
        canvas.isTemplate_ = isTemplate_;
        canvas.ratio_ = devicePixelRatio;
    }
    canvas.parts_.resize(parts_.size());
    // Each part is painted on its own at the same place within its first pixel as on the whole
    // image, moved by whole pixels only, so it has the pixels it would have there; parts never
    // overlap, so copying them side by side gives the image drawn whole.
    const QSize size = pixels(devicePixelRatio);
    const int rows = size.height();
    double x = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const double left = x * devicePixelRatio;
        const double first = std::floor(left);
        const double offset = left - first;
        MenuBarCanvas::Painted& painted = canvas.parts_[i];
        if (painted.pixels.isNull() || !painted.shows(parts_[i], widths_[i], offset)) {
            const Look look{appearance, isTemplate_, devicePixelRatio};
            if (const MenuBarCanvas::Painted* same =
                    paintedLately(look, parts_[i], widths_[i], offset)) {
                painted = *same;
            } else {
                painted = paintAlone(look, parts_[i], QRectF(x, 0, widths_[i], height), rows);
                ++canvas.paintedParts_;
                remember(look, painted);
            }
        }
        x += widths_[i] + gap;
    }

    QImage& image = canvas.image_;
    if (image.size() != size)
        image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(1);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        x = 0;
        for (std::size_t i = 0; i < parts_.size(); ++i) {
            const int first = int(std::floor(x * devicePixelRatio));
            painter.drawImage(QPoint(first - MenuBarCanvas::margin, 0), canvas.parts_[i].pixels);
            x += widths_[i] + gap;
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    tint(image, appearance);
}

namespace MenuBarRenderer {

const QFont& font() {
    static const QFont font = Fonts::font(12, QFont::Normal);
    return font;
}

const QFont& stackedFont() {
    static const QFont font = Fonts::font(10, QFont::DemiBold);
    return font;
}

double width(const MenuBarPart& part) {
    return std::visit(WidthOf{}, part);
}

QSizeF symbolSize(const QString& name) {
    return MenuBarGeometry::fittedSymbolSize(Symbols::size(name, symbolPointSize));
}

MenuBarImage image(std::vector<MenuBarPart> parts, bool monochrome) {
    std::vector<double> widths;
    widths.reserve(parts.size());
    double sum = 0;
    for (MenuBarPart& part : parts) {
        std::visit(Shown{}, part);
        widths.push_back(width(part));
        sum += widths.back();
    }
    const double gaps = parts.empty() ? 0 : gap * double(parts.size() - 1);
    const double total = std::ceil(std::max(sum + gaps, 1.0));
    return MenuBarImage(std::move(parts), std::move(widths), total, monochrome);
}

} // namespace MenuBarRenderer
} // namespace morvanex::ui
