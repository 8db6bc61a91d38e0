#include "support/GallerySheet.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HeroValue.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/TextLine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

struct HeaderCase {
    QString title;
    QString subtitle;
    HeroValue::Content hero;
};

// The headers that ran out of room: a long date beside the clock, a processor's whole name
// beside its load, and longer names still.
const HeaderCase cases[] = {
    {"Saturday, December 12", "Ten to nine", {"08:49", std::nullopt}},
    {"Wednesday, September 30", "Twenty-five past eleven", {"11:25", std::nullopt}},
    {"CPU", "Intel(R) Xeon(R) Processor · 8 cores", {"100", "%"}},
    {"CPU", "AMD Ryzen Threadripper PRO 7995WX 96-Cores · 96 cores", {"100", "%"}},
};

// Whether every line of `line`'s text has room in the height it was given.
bool showsWhole(const TextLine* line) {
    const QFontMetrics metrics(line->font());
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, line->width(), 10000), Qt::TextWordWrap, line->fullText());
    return !line->isElided() && needed.width() <= line->width() &&
           needed.height() <= line->height();
}

} // namespace

// A header's title and subtitle beside a wide reading go on over more lines instead of being
// cut off, and the header grows to hold them; a short one stays one line high.
TEST(PanelHeaderTexts, LongTitlesWrapAndTheHeaderGivesThemRoom) {
    const QString renders = qEnvironmentVariable("HEADER_RENDERS");
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        test::GallerySheet sheet(appearance, QMargins(12, 6, 12, 6), 6);
        std::vector<PanelHeader*> headers;
        for (const HeaderCase& c : cases) {
            auto* header = new PanelHeader(QStringLiteral("cpu"), Tint::blue, c.title, c.subtitle,
                                           new HeroValue(c.hero, appearance), appearance);
            sheet.column->addWidget(header);
            headers.push_back(header);
        }
        // A dropdown's width.
        sheet.resize(340, sheet.heightForWidth(340));
        sheet.show();
        QCoreApplication::processEvents();
        for (const PanelHeader* header : headers) {
            SCOPED_TRACE(header->subtitleLine()->fullText().toStdString());
            EXPECT_TRUE(showsWhole(header->titleLine())) << header->titleLine()->height();
            EXPECT_TRUE(showsWhole(header->subtitleLine())) << header->subtitleLine()->height();
            EXPECT_TRUE(header->rect().contains(header->subtitleLine()->geometry()));
        }
        // The processor's name needs a second line beside its load only where it does not fit.
        const int oneLine = QFontMetrics(headers[2]->titleLine()->font()).height();
        EXPECT_LE(headers[2]->titleLine()->height(), oneLine + 1);

        if (!renders.isEmpty()) {
            QImage image(sheet.size() * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            sheet.render(&image);
            const QString scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1");
            image.save(QDir(renders).filePath(
                QStringLiteral("headers-%1-x%2.png")
                    .arg(appearance == Appearance::dark ? "dark" : "light", scale)));
        }
    }
}
