/*
 * Tests how MenuBarRenderer sizes and draws the parts of a status item's image: texts, stacked
 * texts, graphs, bars, battery and symbols. Widths come from the pinned fonts, or fixed sizes per
 * part, plus gaps of 4 between parts. MenuBarImage holds the parts with their slot widths and
 * draws them either onto a fresh QImage or onto a kept MenuBarCanvas, which repaints only changed
 * parts. MenuBarGeometry supplies bar, battery and symbol rectangles, and MenuBarPainter draws
 * single parts, which serves as the reference for whole-history drawing.
 */
#include "ui/menubar/MenuBarRenderer.h"

#include "ui/kit/Palette.h"
#include "ui/menubar/MenuBarGeometry.h"
#include "ui/menubar/MenuBarPainter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace morvanex::ui;

namespace {

// Rounds the font's advance up to whole points, the width the renderer is expected to report for a
// text.
double advance(const QFont& font, const QString& text) {
    return std::ceil(QFontMetricsF(font).horizontalAdvance(text));
}

// A symbol name with no image, so the symbol takes the fallback width of 16 tested below.
const QString unknownSymbol = QStringLiteral("no.such.symbol");

// Where two images differ: how many pixels, the largest difference of a channel, the first.
std::string difference(const QImage& a, const QImage& b) {
    // Pixel comparison only makes sense for equal sizes and formats, so those mismatches are
    // reported alone.
    if (a.size() != b.size() || a.format() != b.format())
        return "sizes or formats differ";
    int pixels = 0;
    int largest = 0;
    QPoint first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q)
                continue;
            // The post-increment tests the count before this pixel, so only the first differing
            // pixel is recorded.
            if (pixels++ == 0)
                first = QPoint(x, y);
            // Tracks the single largest channel difference across all differing pixels.
            largest =
                std::max({largest, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                          std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return std::to_string(pixels) + " pixels differ, by up to " + std::to_string(largest) +
           ", the first at " + std::to_string(first.x()) + "," + std::to_string(first.y());
}

// An empty list still yields a 1-point-wide, 22-point-tall image, so the status item never has
// zero width.
TEST(MenuBarRenderer, EmptyListIsOnePointWide) {
    const MenuBarImage image = MenuBarRenderer::image({}, false);
    EXPECT_EQ(image.size(), QSizeF(1, 22));
    EXPECT_FALSE(image.isTemplate());
}

TEST(MenuBarRenderer, PartWidths) {
    const QFont& font = MenuBarRenderer::font();
    const QFont& small = MenuBarRenderer::stackedFont();
    struct Case {
        const char* what;
        MenuBarPart part;
        double width;
    };
    // A text is as wide as the wider of its reading and its template in the main font. A stacked
    // part uses the smaller font and the widest of its two lines and template. The other parts
    // have fixed widths: graph 26, bar 4, battery 25, glyph 15, fallback symbol 16.
    const Case cases[] = {
        {"text narrower than its template", MenuBarText{"5%", QStringLiteral("100%")},
         advance(font, "100%")},
        {"text wider than its template", MenuBarText{"10000%", QStringLiteral("100%")},
         advance(font, "10000%")},
        {"text without template", MenuBarText{"42%", std::nullopt}, advance(font, "42%")},
        {"stacked, template widest",
         MenuBarStacked{"↑ 0 B/s", "↓ 5.2 KB/s", QStringLiteral("↓ 1023 MB/s")},
         advance(small, "↓ 1023 MB/s")},
        {"stacked, lower line widest", MenuBarStacked{"48°", "1234 rpm", std::nullopt},
         advance(small, "1234 rpm")},
        {"graph", MenuBarGraph{{0.5}, Tint::blue}, 26},
        {"mirrored", MenuBarMirrored{{0.1}, {0.2}}, 26},
        {"bar", MenuBarBar{0.4, Tint::green}, 4},
        {"battery", MenuBarBattery{0.5, true}, 25},
        {"glyph", MenuBarAppGlyph{}, 15},
        {"unknown symbol", MenuBarSymbol{unknownSymbol, false}, 16},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MenuBarRenderer::width(c.part), c.width) << c.what;
    // The templates hold the widest readings of the pinned font, so items keep their width
    // whatever they read, though the readings themselves differ in width.
    for (const char* reading : {"0%", "5%", "42%", "99%", "100%"}) {
        EXPECT_DOUBLE_EQ(MenuBarRenderer::width(MenuBarText{reading, QStringLiteral("100%")}),
                         advance(font, "100%"))
            << reading;
    }
    // Shows that the readings really are narrower, so the equal widths above come from the
    // template.
    EXPECT_LT(advance(font, "5%"), advance(font, "100%"));
}

// Widths are kept per font between ticks: a text measured again, one measured in the other font,
// and one measured after the table started afresh all still measure as the font does.
TEST(MenuBarRenderer, RemeasuredTextsKeepTheirFontsWidths) {
    const QFont& font = MenuBarRenderer::font();
    const QFont& small = MenuBarRenderer::stackedFont();
    const QString wide = QStringLiteral("↓ 1023 MB/s");
    // If both fonts gave the same width, a table that mixed up fonts would go unnoticed.
    ASSERT_NE(advance(font, wide), advance(small, wide));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_DOUBLE_EQ(MenuBarRenderer::width(MenuBarText{wide, std::nullopt}),
                         advance(font, wide));
        EXPECT_DOUBLE_EQ(MenuBarRenderer::width(MenuBarStacked{wide, wide, std::nullopt}),
                         advance(small, wide));
    }
    // Many more different texts than the table holds, then the first ones again.
    for (int i = 0; i < 3000; ++i) {
        const QString reading = QString::number(i) + QLatin1Char('%');
        ASSERT_DOUBLE_EQ(MenuBarRenderer::width(MenuBarText{reading, std::nullopt}),
                         advance(font, reading))
            << i;
    }
    // After the table has started afresh, the first texts measure again as their own fonts do.
    EXPECT_DOUBLE_EQ(MenuBarRenderer::width(MenuBarText{wide, std::nullopt}), advance(font, wide));
    EXPECT_DOUBLE_EQ(MenuBarRenderer::width(MenuBarStacked{wide, wide, std::nullopt}),
                     advance(small, wide));
}

// One canvas drawn on again and again, as a status item does on every tick, shows each image
// exactly as a fresh one would, pixel for pixel, whatever the size, ratio, tint, appearance or
// the place of each part within its first pixel; and it paints again only the parts that
// changed, copying the others.
TEST(MenuBarRenderer, AKeptCanvasDrawsAsAFreshImageAndPaintsOnlyWhatChanged) {
    // The template is wider than both lines, so changing rates keep the stacked part's width.
    const MenuBarStacked rates{QStringLiteral("↑ 12 KB/s"), QStringLiteral("↓ 3 KB/s"),
                               QStringLiteral("↓ 1023 MB/s")};
    // Slots a fraction of a point wide put the parts after them part-way into a pixel, at
    // ratio 1 and at ratio 2.
    const auto image = [&](std::vector<double> graph, QString reading, bool monochrome) {
        std::vector<MenuBarPart> parts{MenuBarSymbol{QStringLiteral("cpu"), true},
                                       MenuBarGraph{std::move(graph), Tint::blue},
                                       MenuBarText{std::move(reading), QStringLiteral("100%")},
                                       rates, MenuBarBar{0.4, Tint::green}};
        // The fractions push the parts after them part-way into a pixel. Zeros leave some parts
        // where a fresh image would put them.
        const double fractions[] = {0.3, 0, 0.75, 0.4, 0};
        std::vector<double> widths;
        double width = 4 * 4;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            widths.push_back(MenuBarRenderer::width(parts[i]) + fractions[i]);
            width += widths.back();
        }
        return MenuBarImage(std::move(parts), std::move(widths), std::ceil(width), monochrome);
    };
    // These images differ step by step: one more graph value, another reading, then monochrome.
    const MenuBarImage wide = image({0.2, 0.9, 0.4}, "57%", false);
    const MenuBarImage graphMoved = image({0.2, 0.9, 0.4, 0.7}, "57%", false);
    const MenuBarImage readingChanged = image({0.2, 0.9, 0.4, 0.7}, "9%", false);
    const MenuBarImage tinted = image({0.2, 0.9, 0.4, 0.7}, "9%", true);
    // A single part drawn over a wider canvas checks that the leftovers of the wider image are
    // cleared.
    const MenuBarImage narrow = MenuBarRenderer::image({MenuBarText{"3%", std::nullopt}}, false);
    // Its first part equals narrow's, so only the five parts after it change.
    const MenuBarImage shifted = MenuBarRenderer::image(
        {MenuBarText{"3%", std::nullopt}, MenuBarSymbol{QStringLiteral("thermometer.medium")},
         MenuBarMirrored{{0.1, 0.5}, {0.9, 0.3}}, MenuBarBattery{0.1, true}, MenuBarAppGlyph{},
         rates},
        false);
    struct Step {
        const char* what;
        const MenuBarImage* image;
        Appearance appearance;
        double ratio;
        int painted; // parts painted afresh
    };
    // Expected repaint counts. Unchanged images paint nothing. One changed part paints one. A
    // change of appearance, monochrome or ratio repaints every part. At ratio one shifted has six
    // parts to paint, but five at ratio two because its first part matches narrow's.
    const Step steps[] = {
        {"first drawing", &wide, Appearance::dark, 2, 5},
        {"the same again", &wide, Appearance::dark, 2, 0},
        {"the graph gains a bar", &graphMoved, Appearance::dark, 2, 1},
        {"the reading changes", &readingChanged, Appearance::dark, 2, 1},
        {"a template of the same parts", &tinted, Appearance::dark, 2, 5},
        {"the template in the other appearance", &tinted, Appearance::light, 2, 5},
        {"narrower over it", &narrow, Appearance::light, 2, 1},
        {"other parts after the same first one", &shifted, Appearance::light, 2, 5},
        {"at ratio one", &shifted, Appearance::light, 1, 6},
        {"the same at ratio one", &shifted, Appearance::light, 1, 0},
        {"the first image at ratio one", &wide, Appearance::dark, 1, 5},
        {"its graph at ratio one", &graphMoved, Appearance::dark, 1, 1},
    };
    MenuBarCanvas canvas;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // `paintedParts` accumulates across draws, so the count for one step is the difference
        // from before.
        const int before = canvas.paintedParts();
        step.image->drawTinted(canvas, step.appearance, step.ratio);
        const QImage fresh = step.image->toTintedImage(step.appearance, step.ratio);
        // The kept canvas must carry the same device pixel ratio as the fresh image, or equal
        // pixels could still draw at another size.
        EXPECT_EQ(canvas.image().devicePixelRatio(), fresh.devicePixelRatio());
        EXPECT_TRUE(canvas.image() == fresh) << difference(canvas.image(), fresh);
        EXPECT_EQ(canvas.paintedParts() - before, step.painted);
    }
}

// The processor graph shows alone in one item and beside the memory in another: painted once
// for both, each item still showing it exactly as drawn whole; a graph of another appearance or
// ratio is painted apart.
TEST(MenuBarRenderer, ItemsShowingTheSamePartPaintItOnce) {
    // The same graph value in both images lets one painting of it serve both items.
    const MenuBarGraph graph{{0.31, 0.62, 0.05, 0.77}, Tint::blue};
    const MenuBarImage alone =
        MenuBarRenderer::image({graph, MenuBarText{"61%", std::nullopt}}, false);
    const MenuBarImage combined = MenuBarRenderer::image(
        {graph, MenuBarBar{0.3, Tint::green},
         MenuBarStacked{QStringLiteral("CPU 61%"), QStringLiteral("MEM 40%"), std::nullopt}},
        false);
    struct Row {
        const char* what;
        const MenuBarImage* image;
        Appearance appearance;
        double ratio;
        int painted;
    };
    // Each row uses a new canvas, yet counts depend on earlier rows, so reordering rows changes
    // them. The combined image at ratio two paints only its bar and stacked text, reusing the
    // graph. Alone at ratio one paints only its text, since the graph at ratio one was painted for
    // the combined image.
    const Row rows[] = {
        {"the graph alone", &alone, Appearance::dark, 2, 2},
        {"beside the memory", &combined, Appearance::dark, 2, 2},
        {"beside the memory at ratio one", &combined, Appearance::dark, 1, 3},
        {"alone at ratio one", &alone, Appearance::dark, 1, 1},
        {"alone on a light panel", &alone, Appearance::light, 2, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        MenuBarCanvas canvas;
        row.image->drawTinted(canvas, row.appearance, row.ratio);
        EXPECT_EQ(canvas.paintedParts(), row.painted);
        const QImage fresh = row.image->toTintedImage(row.appearance, row.ratio);
        EXPECT_TRUE(canvas.image() == fresh) << difference(canvas.image(), fresh);
    }
}

// The five slots sum to 86, and four gaps of 4 make 102 points.
TEST(MenuBarRenderer, ImageWidthIsSumOfSlotsPlusGaps) {
    const std::vector<MenuBarPart> parts = {MenuBarGraph{{}, Tint::blue}, MenuBarBar{0, Tint::red},
                                            MenuBarBattery{1, false}, MenuBarAppGlyph{},
                                            MenuBarSymbol{unknownSymbol, true}};
    const MenuBarImage image = MenuBarRenderer::image(parts, false);
    EXPECT_EQ(image.size().width(), 26 + 4 + 25 + 15 + 16 + 16);
    EXPECT_EQ(image.size().height(), 22);
    EXPECT_EQ(image.widths(), (std::vector<double>{26, 4, 25, 15, 16}));
    // A fractional text width rounds the whole image up.
    const MenuBarImage text = MenuBarRenderer::image({MenuBarText{"42%", std::nullopt}}, false);
    // A text's advance may be fractional, but the image width is always a whole number of points.
    EXPECT_EQ(text.size().width(), std::ceil(text.size().width()));
}

TEST(MenuBarGeometry, BarsKeepTheNewestTwentyRightAligned) {
    // A 26 × 14 box holds 20 slots of 26 / 20 = 1.3 points each. A bar is 0.3 narrower than its
    // slot, leaving 1.0 points.
    const QRectF box(0, 4, 26, 14);
    const double slot = 26.0 / 20;

    const std::vector<double> thirty(30, 0.5);
    const auto full = MenuBarGeometry::barRects(thirty, box, true);
    ASSERT_EQ(full.size(), 20u);
    EXPECT_DOUBLE_EQ(full.front().left(), 0);
    EXPECT_DOUBLE_EQ(full.back().left(), slot * 19);
    EXPECT_DOUBLE_EQ(full.front().width(), slot - 0.3);

    // Fewer than twenty values fill the rightmost slots, so five bars start at slot 15.
    const auto five = MenuBarGeometry::barRects({0.1, 0.2, 0.3, 0.4, 0.5}, box, true);
    ASSERT_EQ(five.size(), 5u);
    EXPECT_DOUBLE_EQ(five.front().left(), slot * 15);
    EXPECT_DOUBLE_EQ(five.back().left(), slot * 19);

    // The newest of thirty decides the last bar: only the later twenty are drawn.
    std::vector<double> rising(30);
    for (int i = 0; i < 30; ++i)
        rising[std::size_t(i)] = i / 30.0;
    const auto later = MenuBarGeometry::barRects(rising, box, true);
    // Of thirty values only indices 10 to 29 are drawn, so the first bar is 10 / 30 of the box
    // height.
    EXPECT_DOUBLE_EQ(later.front().height(), 14 * 10 / 30.0);
}

TEST(MenuBarGeometry, BarHeightsClampAndSkipTinyBars) {
    const QRectF box(0, 4, 26, 14);
    struct Case {
        double value;
        std::optional<double> height; // nothing: no bar
    };
    // 0.01 draws no bar but 0.02 draws one of 14 × 0.02. 1.7 clamps to the full 14. Negative and
    // NaN values draw nothing.
    const Case cases[] = {
        {0.01, std::nullopt},         {0.02, 14 * 0.02}, {1.7, 14.0}, {-0.5, std::nullopt},
        {std::nan(""), std::nullopt}, {0.5, 7.0},
    };
    for (const Case& c : cases) {
        const auto bars = MenuBarGeometry::barRects({c.value}, box, true);
        if (!c.height) {
            EXPECT_TRUE(bars.empty()) << c.value;
            continue;
        }
        ASSERT_EQ(bars.size(), 1u) << c.value;
        EXPECT_NEAR(bars[0].height(), *c.height, 1e-9) << c.value;
        EXPECT_NEAR(bars[0].bottom(), box.bottom(), 1e-9) << "rises from the bottom";
        // The same value with the flag false makes a bar that hangs from the box's top instead of
        // rising from its bottom.
        const auto hanging = MenuBarGeometry::barRects({c.value}, box, false);
        EXPECT_NEAR(hanging[0].top(), box.top(), 1e-9) << "hangs from the top";
    }
}

// A status item draws its image again only when the image changed: an image keeps what its
// graphs draw, so histories that draw alike make equal images, and the image draws exactly what
// the whole history draws.
TEST(MenuBarRenderer, AGraphKeepsWhatItDrawsNotItsHistory) {
    // Thirty values: the newest is 0.9, and only the last twenty are drawn.
    std::vector<double> thirty(30, 0.3);
    thirty.back() = 0.9;
    std::vector<double> older = thirty; // differs only before the last twenty
    older.front() = 0.7;
    struct Case {
        const char* what;
        std::vector<double> history;
        std::vector<double> alike;   // draws the same
        std::vector<double> differs; // draws otherwise
    };
    // Each case pairs histories that draw alike, such as a leading value too low to draw, padding,
    // NaN against a negative value, or 2 against 1. It also gives a history that draws otherwise,
    // so the part equality follows pixels, not raw values.
    const Case cases[] = {
        {"values before the last twenty", thirty, older, std::vector<double>(30, 0.3)},
        {"a bar too low to draw, or none", {0.5, 0.3}, {0.01, 0.5, 0.3}, {0.05, 0.5, 0.3}},
        {"the newest too low to draw", {0.5, 0.004}, {0.5, 0.013}, {0.5, 0.5}},
        {"clamped", {-1, 2}, {std::nan(""), 1}, {0.05, 1}},
        {"a short history", {}, {0, 0, 0}, {0.5}},
    };
    const auto graph = [](const std::vector<double>& values) {
        return MenuBarRenderer::image({MenuBarGraph{values, Tint::blue}}, false);
    };
    const auto mirrored = [](const std::vector<double>& values) {
        return MenuBarRenderer::image({MenuBarMirrored{values, values}}, false);
    };
    // The whole history, drawn as the image draws its parts.
    const auto drawnWhole = [](const MenuBarPart& part, double width) {
        QImage canvas(QSize(int(std::ceil(width * 2)), 44), QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(2);
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        MenuBarPainter(painter, Appearance::dark, false).draw(part, QRectF(0, 0, width, 22));
        painter.end();
        return canvas;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(graph(c.history).parts(), graph(c.alike).parts());
        EXPECT_NE(graph(c.history).parts(), graph(c.differs).parts());
        EXPECT_EQ(mirrored(c.history).parts(), mirrored(c.alike).parts());
        EXPECT_NE(mirrored(c.history).parts(), mirrored(c.differs).parts());
        for (const auto& values : {c.history, c.alike, c.differs}) {
            const MenuBarImage image = graph(values);
            // The image's kept, trimmed part must draw exactly what the full history draws.
            EXPECT_EQ(image.toImage(Appearance::dark, 2),
                      drawnWhole(MenuBarGraph{values, Tint::blue}, image.size().width()));
            const MenuBarImage both = mirrored(values);
            EXPECT_EQ(both.toImage(Appearance::dark, 2),
                      drawnWhole(MenuBarMirrored{values, values}, both.size().width()));
        }
    }
}

TEST(MenuBarGeometry, SymbolsShrinkToSixteenNeverGrow) {
    struct Case {
        std::optional<QSizeF> natural;
        QSizeF fitted;
    };
    // A symbol is scaled so its larger side is at most 16, keeping its aspect; 20 × 14 becomes 16
    // × 11.2. The width then rounds up to a whole point, so 11.2 becomes 12 and 15.2 becomes 16,
    // while the height stays exact. Without a natural size a symbol takes 16 × 16.
    const Case cases[] = {
        {QSizeF(20, 14), QSizeF(16, 11.2)}, {QSizeF(14, 20), QSizeF(std::ceil(14 * 0.8), 16)},
        {QSizeF(10, 10), QSizeF(10, 10)},   {QSizeF(15.2, 8.5), QSizeF(16, 8.5)},
        {std::nullopt, QSizeF(16, 16)},
    };
    for (const Case& c : cases) {
        const QSizeF fitted = MenuBarGeometry::fittedSymbolSize(c.natural);
        EXPECT_DOUBLE_EQ(fitted.width(), c.fitted.width());
        EXPECT_NEAR(fitted.height(), c.fitted.height(), 1e-9);
    }
}

TEST(MenuBarGeometry, BatteryFillKeepsAPointAtEmpty) {
    const QRectF body(0.5, 5.5, 21, 11);
    // The fill spans the body less 2 on each side, 21 − 4 = 17 wide and 11 − 4 = 7 tall. An empty
    // or NaN level still gets 1 point. Half fills 8.5, and levels above 1 clamp to 17.
    EXPECT_DOUBLE_EQ(MenuBarGeometry::batteryFill(body, 0).width(), 1);
    EXPECT_DOUBLE_EQ(MenuBarGeometry::batteryFill(body, std::nan("")).width(), 1);
    EXPECT_DOUBLE_EQ(MenuBarGeometry::batteryFill(body, 0.5).width(), 8.5);
    EXPECT_DOUBLE_EQ(MenuBarGeometry::batteryFill(body, 3).width(), 17);
    EXPECT_EQ(MenuBarGeometry::batteryFill(body, 1).height(), 7);
}

// Pixels in device pixels (ratio 2) of a point rectangle.
std::vector<QRgb> pixelsIn(const QImage& image, const QRectF& points) {
    std::vector<QRgb> out;
    // Scaling by the ratio of 2 and aligning outward covers every device pixel the point rectangle
    // touches. Pixels outside the image are skipped.
    const QRect area = QRectF(points.topLeft() * 2, points.size() * 2).toAlignedRect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.rect().contains(x, y))
                out.push_back(image.pixel(x, y));
    return out;
}

// A pixel matches when it is mostly opaque and each channel is within 11 of the colour, allowing
// for antialiasing.
bool anyNear(const std::vector<QRgb>& pixels, const QColor& colour) {
    for (QRgb p : pixels) {
        const QColor c = QColor::fromRgba(p);
        if (c.alpha() > 200 && std::abs(c.red() - colour.red()) < 12 &&
            std::abs(c.green() - colour.green()) < 12 && std::abs(c.blue() - colour.blue()) < 12)
            return true;
    }
    return false;
}

TEST(MenuBarRenderer, MonochromeIsBlackOnlyAndATemplate) {
    const std::vector<MenuBarPart> parts = {
        MenuBarGraph{{0.2, 0.9, 0.5}, Tint::blue},
        MenuBarMirrored{{0.5, 1}, {1, 0.4}},
        MenuBarBar{0.7, Tint::red},
        MenuBarStacked{"↑ 1 KB/s", "↓ 2 KB/s", std::nullopt},
        MenuBarBattery{0.05, true},
        MenuBarText{"42%", QStringLiteral("100%")},
        MenuBarAppGlyph{},
    };
    const MenuBarImage image = MenuBarRenderer::image(parts, true);
    EXPECT_TRUE(image.isTemplate());
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        // In monochrome every drawn pixel, whatever the appearance, must be pure black; only its
        // alpha may vary.
        const QImage pixels = image.toImage(appearance).convertToFormat(QImage::Format_ARGB32);
        int drawn = 0;
        for (int y = 0; y < pixels.height(); ++y) {
            for (int x = 0; x < pixels.width(); ++x) {
                const QRgb p = pixels.pixel(x, y);
                if (qAlpha(p) == 0)
                    continue;
                ++drawn;
                ASSERT_EQ(qRed(p) | qGreen(p) | qBlue(p), 0) << x << "," << y;
            }
        }
        // More than 200 drawn pixels rules out passing on an image that drew almost nothing.
        EXPECT_GT(drawn, 200);
    }
}

TEST(MenuBarRenderer, BatteryFillIsRedOnlyBelowFifteenPercent) {
    // The fill's left end (body inset 2) is inside the fill at every level.
    const QRectF fillStart(3, 8, 1, 5);
    const QColor red = color(Tint::red, Appearance::light);
    const QColor green = color(Tint::green, Appearance::light);
    const auto at = [&](double level, bool charging) {
        return pixelsIn(MenuBarRenderer::image({MenuBarBattery{level, charging}}, false)
                            .toImage(Appearance::light)
                            .convertToFormat(QImage::Format_ARGB32),
                        fillStart);
    };
    // At 0.14 the fill is red, and 0.15 is no longer red.
    EXPECT_TRUE(anyNear(at(0.14, false), red));
    // A low level is red even while charging.
    EXPECT_TRUE(anyNear(at(0.0, true), red)) << "low wins over charging";
    EXPECT_FALSE(anyNear(at(0.15, false), red));
    // A charging battery at a normal level fills green.
    EXPECT_TRUE(anyNear(at(0.5, true), green));
    const auto monochrome = pixelsIn(MenuBarRenderer::image({MenuBarBattery{0.05, false}}, true)
                                         .toImage(Appearance::light)
                                         .convertToFormat(QImage::Format_ARGB32),
                                     fillStart);
    // A monochrome image never uses red, even for a low battery.
    EXPECT_FALSE(anyNear(monochrome, red));
}

TEST(MenuBarRenderer, StackedArrowsTakeTheirDirectionsColour) {
    const QFontMetricsF metrics(MenuBarRenderer::stackedFont());
    const double arrow = metrics.horizontalAdvance(QStringLiteral("↑"));
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const QImage image =
            MenuBarRenderer::image({MenuBarStacked{"↑ 12 KB/s", "↓ 3 MB/s", std::nullopt}}, false)
                .toImage(appearance)
                .convertToFormat(QImage::Format_ARGB32);
        // The arrow's advance bounds the region checked. The upper line's arrow sits in the top 11
        // points and the lower line's in the bottom 11.
        const auto upper = pixelsIn(image, QRectF(0, 0, arrow, 11));
        const auto lower = pixelsIn(image, QRectF(0, 11, arrow, 11));
        // The up arrow is orange and the down arrow blue, in each appearance's own tint.
        EXPECT_TRUE(anyNear(upper, color(Tint::orange, appearance)));
        EXPECT_FALSE(anyNear(upper, color(Tint::blue, appearance)));
        EXPECT_TRUE(anyNear(lower, color(Tint::blue, appearance)));
        // Past the arrow the line is in the text colour, neither orange nor blue.
        const auto rest = pixelsIn(image, QRectF(arrow + 2, 0, 30, 22));
        EXPECT_FALSE(anyNear(rest, color(Tint::orange, appearance)));
        EXPECT_FALSE(anyNear(rest, color(Tint::blue, appearance)));
    }
    // A line that starts with a digit is not tinted.
    const QImage plain =
        MenuBarRenderer::image({MenuBarStacked{"48°", "1234 rpm", std::nullopt}}, false)
            .toImage(Appearance::light)
            .convertToFormat(QImage::Format_ARGB32);
    const auto all = pixelsIn(plain, QRectF(0, 0, 40, 22));
    EXPECT_FALSE(anyNear(all, color(Tint::orange, Appearance::light)));
    EXPECT_FALSE(anyNear(all, color(Tint::blue, Appearance::light)));
}

} // namespace
