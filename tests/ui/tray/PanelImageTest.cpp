/*
 * Checks PanelImage, which turns a MenuBarImage into the pixels of a panel icon. appearance picks
 * dark for every desktop preference but light. draw rasterises the image at a device ratio,
 * keeping each pixel's coverage, and gives template (monochrome) images the primary text colour
 * and its opacity. square chooses which parts fit a 22 by 22 icon through squareParts and draws
 * them on a plate in the window background colour.
 */
#include "ui/tray/PanelImage.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;
using Preference = platform::DesktopColorScheme::Preference;

TEST(PanelImage, DarkPanelUnlessTheDesktopSaysLight) {
    EXPECT_EQ(PanelImage::appearance(Preference::none), Appearance::dark);
    EXPECT_EQ(PanelImage::appearance(Preference::dark), Appearance::dark);
    EXPECT_EQ(PanelImage::appearance(Preference::light), Appearance::light);
}

TEST(PanelImage, DrawsAtTheItemsWidthAndTintsTemplatesWithTheForeground) {
    const std::vector<MenuBarPart> parts{
        MenuBarSymbol{QStringLiteral("cpu"), false},
        MenuBarText{QStringLiteral("23%"), QStringLiteral("100%")}};
    // Every pairing of colour mode and appearance is drawn, so a template is checked against both
    // foregrounds.
    for (const bool monochrome : {false, true}) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(testing::Message()
                         << "monochrome " << monochrome << " appearance " << int(appearance));
            const MenuBarImage image = MenuBarRenderer::image(parts, monochrome);
            for (const double ratio : {1.0, 2.0}) {
                const QImage drawn = PanelImage::draw(image, appearance, ratio);
                // The width is rounded up after scaling: a 37.5-point item gives 38 pixels at
                // ratio 1 and 75 at ratio 2, while the height is 22 or 44.
                EXPECT_EQ(drawn.width(), int(std::ceil(image.size().width() * ratio)));
                EXPECT_EQ(drawn.height(), int(22 * ratio));
                EXPECT_EQ(drawn.format(), QImage::Format_ARGB32);
            }
            const QImage drawn = PanelImage::draw(image, appearance, 2);
            // The image's own rendering at the same scale serves as the reference for coverage
            // and, for colour images, for the pixels themselves.
            const QImage plain =
                image.toImage(appearance, 2).convertToFormat(QImage::Format_ARGB32);
            const QColor foreground = color(Tint::primaryText, appearance);
            int inked = 0;
            for (int y = 0; y < drawn.height(); ++y) {
                for (int x = 0; x < drawn.width(); ++x) {
                    const QColor pixel = drawn.pixelColor(x, y);
                    // Coverage is kept either way; a template takes the foreground's colour
                    // and opacity.
                    const int coverage = plain.pixelColor(x, y).alpha();
                    // With a tolerance of 2 for rounding: a fully covered pixel under a foreground
                    // of alpha 0.85 should be about 217 for a template and 255 otherwise.
                    ASSERT_NEAR(pixel.alpha(),
                                monochrome ? coverage * foreground.alphaF() : coverage, 2);
                    // Partly covered edge pixels blend with the clear background, so only nearly
                    // full ones are compared. For templates the threshold is scaled by the
                    // foreground's opacity, so their full pixels still count.
                    if (pixel.alpha() < 200 * (monochrome ? foreground.alphaF() : 1))
                        continue;
                    ++inked;
                    if (monochrome) {
                        EXPECT_NEAR(pixel.red(), foreground.red(), 2);
                        EXPECT_NEAR(pixel.green(), foreground.green(), 2);
                        EXPECT_NEAR(pixel.blue(), foreground.blue(), 2);
                    } else {
                        EXPECT_EQ(pixel, plain.pixelColor(x, y));
                    }
                }
            }
            // More than 20 inked pixels are needed, so that a blank drawing cannot pass the colour
            // checks by skipping every pixel.
            EXPECT_GT(inked, 20);
        }
    }
}

TEST(PanelImage, SquareShowsNarrowItemsWholeAndTheFirstReadingOfWideOnes) {
    const MenuBarSymbol cup{QStringLiteral("cup.and.saucer.fill"), false};
    const MenuBarText cpu{QStringLiteral("23%"), QStringLiteral("100%")};
    const MenuBarGraph graph{{0.5, 1}, Tint::blue};
    // The graph as an image keeps it: its bars right-aligned in twenty slots.
    std::vector<double> bars(20, 0.0);
    // Two readings padded at the front with zeros: slots 18 and 19 hold 0.5 and 1.
    bars[18] = 0.5;
    bars[19] = 1;
    const MenuBarGraph drawnGraph{bars, Tint::blue};
    struct Row {
        const char* name;
        std::vector<MenuBarPart> parts;
        std::vector<MenuBarPart> shown;
    };
    const Row rows[] = {
        {"a symbol alone", {cup}, {cup}},
        {"the glyph alone", {MenuBarAppGlyph{}}, {MenuBarAppGlyph{}}},
        {"cup before a reading: the reading", {cup, cpu}, {cpu}},
        {"graph before text: the graph", {graph, cpu}, {drawnGraph}},
        {"two symbols, too wide: the first",
         {cup, MenuBarSymbol{QStringLiteral("cpu"), false}, cup},
         {cup}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MenuBarImage image = MenuBarRenderer::image(row.parts, false);
        EXPECT_EQ(PanelImage::squareParts(image), row.shown);
        // The square is requested at 22 pixels, with no device ratio to scale it.
        const QImage square = PanelImage::square(image, Appearance::dark, 22);
        EXPECT_EQ(square.size(), QSize(22, 22));
        // On its own plate: the middle is opaque, the corners are left to the panel, and the
        // foreground stands out from the plate.
        EXPECT_EQ(square.pixelColor(11, 11).alpha(), 255);
        EXPECT_EQ(square.pixelColor(0, 0).alpha(), 0);
        const QColor plate = color(Tint::windowBackground, Appearance::dark);
        int inked = 0;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 22; ++x) {
                const QColor c = square.pixelColor(x, y);
                // Counts opaque pixels whose lightness is more than 40 away from the plate's, that
                // is, the drawn foreground.
                inked += c.alpha() == 255 && std::abs(c.lightness() - plate.lightness()) > 40;
            }
        EXPECT_GT(inked, 4);
    }
}
