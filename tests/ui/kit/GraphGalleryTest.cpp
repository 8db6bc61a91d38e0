/*
 * Paints each of the kit's graph and bar drawers onto an image, once per appearance, saves each
 * image and checks that enough of it differs from the card background. drawings() lists named
 * painting lambdas fed from synthetic data built by wave, recorded and timeline. canvas() makes a
 * double-resolution image sized for one entry, and GraphGallery::save writes it out and counts the
 * changed pixels. The second test fills a HubFixture's history store and live CPU history, then
 * renders whole HistoryGraph widgets the same way, once live and once for the hour range.
 */
#include "base/Fmt.h"
#include "history/HistoryStore.h"
#include "support/HubFixture.h"
#include "support/TestEnv.h"
#include "ui/kit/GraphPaint.h"
#include "ui/kit/HistoryGraph.h"
#include "ui/kit/LineAreaGraph.h"
#include "ui/kit/MirroredGraph.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/kit/RangeSwitch.h"
#include "ui/kit/SignalBars.h"
#include "ui/kit/TimelineGraphView.h"
#include "ui/kit/UsageBars.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// A fixed reference time in seconds. It dates the recorded series' samples and is also passed as
// the `now` of drawTimelineGraph, so the two agree and each run draws the same picture.
const double now = 1'800'000'000;
// Logical size of the drawing area. Each canvas is (300 + 2·12)·2 = 648 pixels wide at device
// pixel ratio 2, with the drawing inset by the margin on every side.
constexpr double margin = 12;
constexpr double width = 300;

// A slow wave with a faster ripple on top: base + swing·sin(i/period) + 0.3·swing·sin(1.7·i), so
// values stay within base ± 1.3·swing. For example, wave(90, 40, 25, 8) starts at 40 and stays
// between 7.5 and 72.5, below the line-area graph's maximum of 100.
std::vector<double> wave(int count, double base, double swing, double period) {
    std::vector<double> out;
    for (int i = 0; i < count; ++i)
        out.push_back(base + swing * std::sin(i / period) + swing * 0.3 * std::sin(i * 1.7));
    return out;
}

// A series for `range`, one point per bucket over the last `points`, with a stretch missing.
HistorySeries recorded(double bucket, int points) {
    HistorySeries series;
    series.bucket = bucket;
    for (int i = 0; i < points; ++i) {
        // Times run from bucket·points seconds before now up to one bucket before it. recorded(10,
        // 300) spans 3000 seconds, which fits inside an hour; recorded(1800, 336) spans 168 hours,
        // one week.
        series.times.push_back(now - bucket * (points - i));
        // A value is missing when points/3 < i < points/3 + points/10. For 300 points that is i =
        // 101 to 129, 29 gaps in a row; for 336 points it is i = 113 to 144.
        const bool missing = i > points / 3 && i < points / 3 + points / 10;
        // Both metrics get either a value or a gap at the same index, so each of their lists stays
        // as long as the times.
        series.values[HistoryMetric::cpuUser].push_back(
            missing ? std::nullopt : std::optional<double>(20 + 12 * std::sin(i / 9.0)));
        series.values[HistoryMetric::cpuSystem].push_back(
            missing ? std::nullopt : std::optional<double>(8 + 4 * std::cos(i / 5.0)));
    }
    return series;
}

// Wraps Fmt::percent as one named function of a double. Both the timeline and HistoryGraph take it
// as their value format.
QString percent(double v) {
    return Fmt::percent(v);
}

// Builds the timeline used by the timeline drawings. Only a stacked graph gets a fixed maximum of
// 100 and the second, System, line; an unstacked graph has no fixed maximum and shows User alone.
TimelineGraph timeline(std::optional<HistorySeries> series, HistoryRange range, bool stacked) {
    TimelineGraph graph;
    graph.series = std::move(series);
    graph.range = range;
    graph.stacked = stacked;
    graph.height = 70;
    graph.maxValue = stacked ? std::optional<double>(100) : std::nullopt;
    graph.format = percent;
    graph.lines = {{HistoryMetric::cpuUser, QStringLiteral("User"), Tint::blue, 0.35, true}};
    if (stacked)
        graph.lines.push_back(
            {HistoryMetric::cpuSystem, QStringLiteral("System"), Tint::red, 0.35, true});
    return graph;
}

// One gallery entry. Its name becomes the image file's stem, and its height sets both the canvas
// and the rectangle handed to paint.
struct Drawing {
    const char* name;
    double height;
    std::function<void(QPainter&, const QRectF&, Appearance)> paint;
};

std::vector<Drawing> drawings() {
    std::vector<Drawing> out;
    // The last two fractions lie outside 0 to 1, so the images show what drawUsageBar does with
    // values above full and below empty.
    out.push_back({"usage-bars", 30, [](QPainter& p, const QRectF& r, Appearance a) {
                       drawUsageBar(p, QRectF(r.left(), r.top(), r.width(), 3),
                                    UsageBar{0.62, Tint::blue, 3}, a);
                       drawUsageBar(p, QRectF(r.left(), r.top() + 10, r.width(), 6),
                                    UsageBar{1.7, Tint::green, 6}, a);
                       drawUsageBar(p, QRectF(r.left(), r.top() + 22, r.width(), 6),
                                    UsageBar{-0.2, Tint::red, 6}, a);
                   }});
    // The segments add up to 0.6, and one of them has a negative width.
    out.push_back({"segment-bar", 10, [](QPainter& p, const QRectF& r, Appearance a) {
                       drawSegmentBar(p, QRectF(r.left(), r.top(), r.width(), 10),
                                      SegmentBar{{{0.35, Tint::blue},
                                                  {0.2, Tint::orange},
                                                  {0.15, Tint::purple},
                                                  {-0.1, Tint::red}},
                                                 10},
                                      a);
                   }});
    // Five strengths from -50 to -90 in steps of 10. Each icon sits 40 to the right of the last,
    // so the fifth starts 160 in, inside the 300-wide area.
    out.push_back({"signal-bars", 14, [](QPainter& p, const QRectF& r, Appearance a) {
                       double x = r.left();
                       for (int rssi : {-50, -60, -70, -80, -90}) {
                           drawSignalBars(p, QPointF(x, r.top() + 1), SignalBars{rssi}, a);
                           x += 40;
                       }
                   }});
    out.push_back({"line-area", 50, [](QPainter& p, const QRectF& r, Appearance a) {
                       LineAreaGraph graph;
                       graph.height = 50;
                       graph.maxValue = 100;
                       graph.series = {GraphSeries{wave(90, 40, 25, 8), Tint::blue, 0.3, true}};
                       drawLineAreaGraph(p, r, graph, a);
                   }});
    // Three stacked series of unequal length: 120, 120 and 100 points.
    out.push_back({"line-area-stacked", 50, [](QPainter& p, const QRectF& r, Appearance a) {
                       LineAreaGraph graph;
                       graph.height = 50;
                       graph.stacked = true;
                       graph.series = {GraphSeries{wave(120, 20, 8, 6), Tint::blue, 0.5, false},
                                       GraphSeries{wave(120, 12, 5, 9), Tint::red, 0.5, false},
                                       GraphSeries{wave(100, 6, 3, 4), Tint::green, 0.5, true}};
                       drawLineAreaGraph(p, r, graph, a);
                   }});
    out.push_back({"mirrored", 50, [](QPainter& p, const QRectF& r, Appearance a) {
                       MirroredGraph graph;
                       graph.height = 50;
                       graph.up = wave(120, 40000, 30000, 7);
                       graph.down = wave(120, 90000, 60000, 11);
                       drawMirroredGraph(p, r, graph, a);
                   }});
    // No series at all, unlike the next entry, whose series exists but is empty.
    out.push_back({"timeline-loading", 70, [](QPainter& p, const QRectF& r, Appearance a) {
                       drawTimelineGraph(p, r, timeline(std::nullopt, HistoryRange::hour, false), a,
                                         now, 2);
                   }});
    out.push_back({"timeline-empty", 70, [](QPainter& p, const QRectF& r, Appearance a) {
                       drawTimelineGraph(
                           p, r, timeline(HistorySeries{{}, {}, 10, {}}, HistoryRange::hour, false),
                           a, now);
                   }});
    // The empty day timeline in a 200-wide rectangle instead of the full 300.
    out.push_back({"timeline-empty-narrow", 70, [](QPainter& p, const QRectF& r, Appearance a) {
                       drawTimelineGraph(
                           p, QRectF(r.left(), r.top(), 200, r.height()),
                           timeline(HistorySeries{{}, {}, 10, {}}, HistoryRange::day, false), a,
                           now);
                   }});
    // Hovered 80% of the way across, at x = 240 of 300, over the hour series with its gap.
    out.push_back({"timeline-hour-hover", 70, [](QPainter& p, const QRectF& r, Appearance a) {
                       TimelineGraph graph = timeline(recorded(10, 300), HistoryRange::hour, false);
                       graph.hoverX = r.width() * 0.8;
                       drawTimelineGraph(p, r, graph, a, now);
                   }});
    // Week range, stacked, hovered at x = 60. Its 336 half-hour buckets fill the week.
    out.push_back(
        {"timeline-week-stacked-hover", 70, [](QPainter& p, const QRectF& r, Appearance a) {
             TimelineGraph graph = timeline(recorded(1800, 336), HistoryRange::week, true);
             graph.hoverX = r.width() * 0.2;
             drawTimelineGraph(p, r, graph, a, now);
         }});
    return out;
}

// The image is twice the logical size at device pixel ratio 2, so painters work in logical units.
// It starts filled with the card background, the colour that drawnPixels compares against.
QImage canvas(double height, Appearance appearance) {
    QImage image(QSize(int(width + 2 * margin) * 2, int(height + 2 * margin) * 2),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(color(Tint::cardBackground, appearance));
    return image;
}

// Pixels that differ from the background: something was drawn.
int drawnPixels(const QImage& image, Appearance appearance) {
    // Whole ARGB values are compared, so antialiased edges and any colour that differs from the
    // background in even one channel count as drawn.
    const QRgb background = color(Tint::cardBackground, appearance).rgba();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background)
                ++count;
        }
    }
    return count;
}

class GraphGallery : public testing::Test {
protected:
    // Writes the image under the test's scratch folder and also to MORVANEX_TEST_GALLERY when that
    // is set. File names end in -light.png or -dark.png.
    void save(const QImage& image, const QString& name, Appearance appearance) {
        const QString file = name + (appearance == Appearance::dark ? QStringLiteral("-dark.png")
                                                                    : QStringLiteral("-light.png"));
        QStringList folders{test::scratchDir() + QStringLiteral("/gallery")};
        // Set to look at the drawings outside the test's own folder.
        const QString extra = qEnvironmentVariable("MORVANEX_TEST_GALLERY");
        if (!extra.isEmpty())
            folders << extra;
        for (const QString& folder : folders) {
            // ASSERT_TRUE inside this void helper returns only from save, not from the test, and
            // it skips the drawn-pixel check below.
            ASSERT_TRUE(QDir().mkpath(folder));
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + file)) << file.toStdString();
        }
        // Checked after saving, so an image that fails the check is still on disk to look at,
        // while a nearly blank drawing still fails.
        EXPECT_GT(drawnPixels(image, appearance), 100) << file.toStdString();
    }
};

TEST_F(GraphGallery, EachGraphDrawsInBothAppearances) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Drawing& drawing : drawings()) {
            QImage image = canvas(drawing.height, appearance);
            {
                // The painter lives in its own scope so it has ended before the image is saved.
                QPainter painter(&image);
                drawing.paint(painter, QRectF(margin, margin, width, drawing.height), appearance);
            }
            save(image, QString::fromLatin1(drawing.name), appearance);
        }
    }
}

TEST_F(GraphGallery, HistoryGraphsInBothAppearances) {
    test::HubFixture f;
    HistoryStore::Options options;
    // The store reads the fixture's clock, so records dated from f.now fall inside its current
    // hour.
    options.clock.now = [&f] { return f.now; };
    options.flushInterval = std::chrono::hours(1);
    f.hub->history =
        HistoryStore::open(test::scratchDir() + QStringLiteral("/gallery.sqlite"), false, options);
    ASSERT_NE(f.hub->history, nullptr);
    // 300 samples ten seconds apart, from 3000 down to 10 seconds before f.now. That covers the
    // last 50 minutes of the hour range.
    for (int i = 0; i < 300; ++i) {
        const double phase = i / 15.0;
        f.hub->history->record({{HistoryMetric::cpuUser, 25 + 15 * std::sin(phase)},
                                {HistoryMetric::cpuSystem, 10 + 5 * std::cos(phase * 2)}},
                               f.now.addSecs(-3000 + i * 10));
    }
    // 120 values for the live view that the factory below builds.
    for (int i = 0; i < 120; ++i)
        f.hub->cpu.totalHistory.add(35 + 20 * std::sin(i / 10.0));

    PanelDefaults defaults(platform::UserDefaults::inMemory());
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        // With no range override the graph is saved as history-live; with the hour override it is
        // saved as history-hour.
        for (std::optional<HistoryRange> range :
             {std::optional<HistoryRange>(), std::optional(HistoryRange::hour)}) {
            PanelEnv env;
            env.hub = f.hub.get();
            env.appearance = appearance;
            env.previewOverrides.isPreview = true;
            env.previewOverrides.historyRange = range;
            Hub& hub = *f.hub;
            HistoryGraph graph(
                env,
                {{HistoryMetric::cpuUser, QStringLiteral("User"), Tint::blue, 0.35, true},
                 {HistoryMetric::cpuSystem, QStringLiteral("System"), Tint::red, 0.35, true}},
                100.0, true, 70, percent,
                [&hub, appearance](QWidget* parent) {
                    // The factory captures the hub by reference and the appearance by value. It
                    // builds its live view from the 120 totals added above.
                    LineAreaGraph live;
                    live.height = 50;
                    live.maxValue = 100;
                    live.series = {GraphSeries{hub.cpu.totalHistory.values, Tint::blue, 0.3, true}};
                    return new LineAreaGraphView(live, appearance, parent);
                },
                defaults);
            // Fixed to the logical width, then shown and sized so that height() reflects the
            // laid-out content before the canvas is made from it.
            graph.setFixedWidth(int(width));
            graph.show();
            graph.adjustSize();
            QImage image = canvas(graph.height(), appearance);
            {
                QPainter painter(&image);
                // Only DrawChildren is passed, without DrawWindowBackground, so the widget's own
                // background is not painted and the canvas fill stays. An empty QRegion renders
                // the whole widget at the margin offset.
                graph.render(&painter, QPoint(int(margin), int(margin)), QRegion(),
                             QWidget::DrawChildren);
            }
            save(image, range ? QStringLiteral("history-hour") : QStringLiteral("history-live"),
                 appearance);
        }
    }
}

} // namespace
