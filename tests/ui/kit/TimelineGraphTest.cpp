/*
 * Tests how TimelineGraph turns a HistorySeries into what a history chart draws and says.
 * `segments` splits samples into runs that break at absent values and at wide gaps. `plotted` and
 * `scaleTop` give the values to draw, stacked or not, and the top of the scale. `hoverIndex` and
 * `hoverText` find and describe the sample under the pointer. `timelineGeometry` combines all of
 * these into areas, a marker and an overlay for a given size and current time.
 */
#include "ui/kit/TimelineGraph.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// An absent sample, so the case tables can mix present values and gaps in one braced list.
const std::optional<double> none;
const double now = 1'800'000'000; // Friday 2027-01-15 08:00 UTC (tests run in UTC, C locale)

// Only the metric and label vary between tests; tint and the other two fields are fixed.
StoredLine line(HistoryMetric metric, const char* label) {
    return StoredLine{metric, QString::fromLatin1(label), Tint::blue, 0.3, true};
}

// The value formatter given to `TimelineGraph::format`: `QString::number` prints 12.5 as "12.5"
// and 10 as "10", so hover texts read "12.5%" and "10%".
QString percent(double v) {
    return QString::number(v) + QLatin1Char('%');
}

// With a bucket of 60 s the widest gap kept in one run is 2.5 × 60 = 150 s, so times 0 and 150
// stay together and 0 and 151 split. Each expected segment lists sample indices.
TEST(TimelineSegments, BreakAtAbsentValuesAndWideGaps) {
    struct Case {
        const char* name;
        std::vector<double> times;
        PlottedValues values;
        Segments expected;
    };
    // In the last case the value at 60 is absent, so the gap is measured from 0 to 300. That is
    // 300 s, over 150, so the run breaks. A times entry with no matching value counts as absent.
    const Case cases[] = {
        {"exactly 2.5 buckets stays together", {0, 150}, {1, 2}, {{0, 1}}},
        {"just over 2.5 buckets breaks", {0, 151}, {1, 2}, {{0}, {1}}},
        {"an absent value splits", {0, 60, 120, 180}, {1, none, 3, 4}, {{0}, {2, 3}}},
        {"a lone sample is a run of one", {0, 60, 120}, {none, 5, none}, {{1}}},
        {"all absent", {0, 60}, {none, none}, {}},
        {"values shorter than times", {0, 60, 120}, {1, 2}, {{0, 1}}},
        {"the gap counts from the last present sample", {0, 60, 300}, {1, none, 2}, {{0}, {2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TimelineGraph::segments(c.times, c.values, 60), c.expected);
    }
}

// Three samples at 0, 100 and 200 s with a bucket of 10 s, so a sample is in reach up to 2.5 × 10
// = 25 s from the pointer.
TimelineGraph hovering(double hoverX) {
    TimelineGraph graph;
    graph.series = HistorySeries{{0, 100, 200}, {{HistoryMetric::cpuUser, {1, 2, 3}}}, 10, {}};
    graph.hoverX = hoverX;
    return graph;
}

// The view is 300 wide over 0 to 300 s, so hover x equals seconds. For example, 125 is 25 from
// sample 1 and in reach, 126 is not, and -20 is 20 from sample 0 and still picks it.
TEST(TimelineHoverIndex, NearestSampleWithinTwoAndAHalfBuckets) {
    struct Case {
        const char* name;
        double hoverX; // the view is 300 wide and shows 0...300 s
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"on a sample", 100, 1},
        {"nearer the later sample", 196, 2},
        {"exactly 2.5 buckets away", 125, 1},
        {"more than 2.5 buckets away", 126, std::nullopt},
        {"after the last sample, within reach", 225, 2},
        {"after the last sample, out of reach", 260, std::nullopt},
        {"before the first sample", -20, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(hovering(c.hoverX).hoverIndex(300, 0, 300), c.expected);
    }
    // Halfway between two samples the earlier one wins.
    TimelineGraph tie = hovering(50);
    // A bucket of 30 gives a reach of 75 s, so the 50 s distance to both neighbours is in reach
    // and only the tie rule decides.
    tie.series->bucket = 30;
    EXPECT_EQ(tie.hoverIndex(300, 0, 300), 0u);

    TimelineGraph away = hovering(100);
    // Without a pointer position there is no hovered sample.
    away.hoverX.reset();
    EXPECT_EQ(away.hoverIndex(300, 0, 300), std::nullopt);
    // A view of zero width maps no x to a time, so nothing is hovered.
    EXPECT_EQ(hovering(100).hoverIndex(0, 0, 300), std::nullopt);
    TimelineGraph loading = hovering(100);
    // An absent series means still loading; nothing is hovered.
    loading.series.reset();
    EXPECT_EQ(loading.hoverIndex(300, 0, 300), std::nullopt);
    TimelineGraph empty = hovering(100);
    // A series with no samples has nothing to hover.
    empty.series = HistorySeries{{}, {}, 10, {}};
    EXPECT_EQ(empty.hoverIndex(300, 0, 300), std::nullopt);
}

// Texts in a chosen locale; the test's own is restored afterwards.
class LocaleGuard {
public:
    // `saved_` is initialised before the constructor body runs, so it holds the previous default
    // locale. The destructor restores it even when an assertion fails.
    explicit LocaleGuard(const char* name) { QLocale::setDefault(QLocale(QLatin1String(name))); }
    ~LocaleGuard() { QLocale::setDefault(saved_); }

private:
    QLocale saved_;
};

TEST(TimelineHoverText, TimeThenEachLinesOwnValue) {
    const LocaleGuard guard("en_US");
    // Two samples 300 s apart. The second one's System value is absent, which shows how missing
    // values drop out of the text.
    HistorySeries series{
        {now - 600, now - 300},
        {{HistoryMetric::cpuUser, {10, 12.5}}, {HistoryMetric::cpuSystem, {5, none}}},
        300,
        {}};
    TimelineGraph one;
    one.range = HistoryRange::day;
    one.lines = {line(HistoryMetric::cpuUser, "User")};
    one.format = percent;
    // With a single line the label is left out, giving just time and formatted value.
    EXPECT_EQ(one.hoverText(series, 1), QStringLiteral("7:55 AM · 12.5%"));

    TimelineGraph two = one;
    two.stacked = true; // the text shows the lines' own values, not their sums
    // Adding a second line makes the text label each value.
    two.lines.push_back(line(HistoryMetric::cpuSystem, "System"));
    EXPECT_EQ(two.hoverText(series, 0), QStringLiteral("7:50 AM · User 10% · System 5%"));
    // System has no value at this sample, so its entry is omitted rather than shown empty.
    EXPECT_EQ(two.hoverText(series, 1), QStringLiteral("7:55 AM · User 12.5%"));

    // The week range puts the weekday before the time.
    two.range = HistoryRange::week;
    EXPECT_EQ(two.hoverText(series, 0), QStringLiteral("Fri 7:50 AM · User 10% · System 5%"));

    // When every line's value is absent, only the time remains.
    HistorySeries blank{{now}, {{HistoryMetric::cpuUser, {none}}}, 10, {}};
    one.range = HistoryRange::hour;
    EXPECT_EQ(one.hoverText(blank, 0), QStringLiteral("8:00 AM"));
}

TEST(TimelineHoverText, TimeFollowsTheLocale) {
    const LocaleGuard guard("de_DE");
    // The time format comes from the default locale: de_DE gives a 24-hour "07:55" where en_US
    // gave "7:55 AM".
    EXPECT_EQ(hoverTimeText(now - 300, HistoryRange::day), QStringLiteral("07:55"));
}

TEST(TimelineHoverText, TimeThatIsNoDateReadsAsDash) {
    // Times that make no valid date time, such as NaN or one far beyond any calendar, read as a
    // dash instead of failing.
    EXPECT_EQ(hoverTimeText(std::numeric_limits<double>::quiet_NaN(), HistoryRange::hour),
              QStringLiteral("—"));
    EXPECT_EQ(hoverTimeText(1e300, HistoryRange::month), QStringLiteral("—"));
}

TEST(TimelinePlotted, StackingAddsTheLinesBelowWhereTheLineHasAValue) {
    TimelineGraph graph;
    graph.lines = {line(HistoryMetric::cpuUser, "A"), line(HistoryMetric::cpuSystem, "B")};
    // Without a series each line still gets an entry, just an empty one, so indices stay aligned
    // with `lines`.
    EXPECT_EQ(graph.plotted(), (std::vector<PlottedValues>{{}, {}})); // still loading
    graph.series = HistorySeries{
        {0, 10, 20},
        {{HistoryMetric::cpuUser, {1, none, 3}}, {HistoryMetric::cpuSystem, {10, 20, none}}},
        10,
        {}};
    // Unstacked, B plots its own values, including the absent one.
    EXPECT_EQ(graph.plotted()[1], (PlottedValues{10, 20, none}));
    graph.stacked = true;
    // Stacked, B at sample 0 is 10 + 1 = 11. At sample 1, A is absent, so B stays 20. At sample 2,
    // B itself is absent, so nothing is added.
    EXPECT_EQ(graph.plotted()[1], (PlottedValues{11, 20, none}));
    // A metric the series lacks plots nothing.
    graph.lines.push_back(line(HistoryMetric::gpu, "C"));
    // A line whose metric the series lacks gets an empty entry, not an error.
    EXPECT_EQ(graph.plotted()[2], PlottedValues{});
}

TEST(TimelineScale, TopFollowsTheDataOrTheGivenMaximum) {
    TimelineGraph graph;
    // The scale tops out 15% above the largest present value, 40 × 1.15 = 46; absent values are
    // ignored.
    EXPECT_DOUBLE_EQ(graph.scaleTop({{40, none, 12}}), 46);
    // With no positive value the top falls to a floor of 0.0001, which keeps the scale from being
    // zero.
    EXPECT_DOUBLE_EQ(graph.scaleTop({{none, none}}), 0.0001);
    EXPECT_DOUBLE_EQ(graph.scaleTop({{-5}}), 0.0001);
    graph.maxValue = 100;
    // A given maximum replaces the data's top even when data exceed it.
    EXPECT_DOUBLE_EQ(graph.scaleTop({{250}}), 100);
    graph.maxValue = 0;
    EXPECT_DOUBLE_EQ(graph.scaleTop({{250}}), 0.0001); // the floor holds for a maximum too
}

// The hour range spans 3600 s over 360 points, so x = (t − (now − 3600)) / 10, and now − 1790
// lands at x 181. With maxValue 100 and height 101, a value v sits at y = 101 − v.
TEST(TimelineGeometry, AreasBreakAndClampAtTheEdges) {
    TimelineGraph graph;
    graph.range = HistoryRange::hour;
    graph.maxValue = 100;
    graph.lines = {line(HistoryMetric::cpuUser, "A")};
    graph.series = HistorySeries{{now - 3600, now - 1800, now - 1790, now},
                                 {{HistoryMetric::cpuUser, {250, none, -3, 50}}},
                                 1000,
                                 {}};
    // A bucket of 1000 s gives a reach of 2500 s, so only the absent value at index 1 splits the
    // line, into the run {0} and the run {2, 3}.
    const TimelineGeometry g = timelineGeometry(graph, QSizeF(360, 101), now);
    EXPECT_EQ(g.overlay, TimelineOverlay::none);
    ASSERT_EQ(g.areas.size(), 2u);
    // 250 clamps to the maximum 100, at y = 101 − 100 = 1.
    EXPECT_EQ(g.areas[0].top, (std::vector<QPointF>{{0, 1}})); // above the top: on its line
    ASSERT_EQ(g.areas[1].top.size(), 2u);
    EXPECT_EQ(g.areas[1].top[0], QPointF(181, 101)); // negative: on the bottom edge
    EXPECT_EQ(g.areas[1].top[1], QPointF(360, 51));
    // An unstacked area closes along the bottom edge, running back from the last top point to the
    // first.
    EXPECT_EQ(g.areas[1].base, (std::vector<QPointF>{{360, 101}, {181, 101}}));
}

// Stacked B adds A beneath it and closes along A's line wherever A has a value.
TEST(TimelineGeometry, StackedLineClosesAlongTheLineBelow) {
    TimelineGraph graph;
    graph.range = HistoryRange::hour;
    graph.maxValue = 100;
    graph.stacked = true;
    graph.lines = {line(HistoryMetric::cpuUser, "A"), line(HistoryMetric::cpuSystem, "B")};
    graph.series = HistorySeries{
        {now - 20, now - 10, now},
        {{HistoryMetric::cpuUser, {10, 20, none}}, {HistoryMetric::cpuSystem, {5, none, 30}}},
        10,
        {}};
    const TimelineGeometry g = timelineGeometry(graph, QSizeF(360, 101), now);
    // A: one run of two; B: a run at the first sample (gap in B only) and one at the last.
    ASSERT_EQ(g.areas.size(), 3u);
    // B's first sample is 5 stacked on A's 10, so its top is 101 − 15 and its base follows A at
    // 101 − 10.
    EXPECT_DOUBLE_EQ(g.areas[1].top[0].y(), 101 - 15);
    EXPECT_DOUBLE_EQ(g.areas[1].base[0].y(), 101 - 10);
    // Where A has no value B stands on the bottom edge.
    EXPECT_DOUBLE_EQ(g.areas[2].top[0].y(), 101 - 30);
    EXPECT_DOUBLE_EQ(g.areas[2].base[0].y(), 101);
}

// The overlay is loading without a series, empty with no samples, and hover when a sample is
// within reach of the pointer.
TEST(TimelineGeometry, OverlayFollowsLoadingEmptyAndHover) {
    TimelineGraph graph;
    graph.range = HistoryRange::hour;
    graph.lines = {line(HistoryMetric::cpuUser, "A")};
    graph.hoverX = 359;
    EXPECT_EQ(timelineGeometry(graph, QSizeF(360, 80), now).overlay, TimelineOverlay::loading);
    graph.series = HistorySeries{{}, {{HistoryMetric::cpuUser, {}}}, 10, {}};
    EXPECT_EQ(timelineGeometry(graph, QSizeF(360, 80), now).overlay, TimelineOverlay::empty);

    graph.series =
        HistorySeries{{now - 3600, now - 10}, {{HistoryMetric::cpuUser, {1, 2}}}, 10, {}};
    // hoverX 359 is 3590 s into the hour, exactly the x of the sample at now − 10, so it is
    // hovered. Because the pointer is on the right half, the label goes to the leading side.
    TimelineGeometry right = timelineGeometry(graph, QSizeF(360, 80), now);
    EXPECT_EQ(right.overlay, TimelineOverlay::hover);
    EXPECT_EQ(right.hoverIndex, 1u);
    EXPECT_DOUBLE_EQ(*right.markerX, 359);
    EXPECT_TRUE(right.labelAtLeading); // away from the pointer

    graph.hoverX = 180; // exactly the middle: the label goes right
    // Moving the first sample to now − 1800 puts it at x 180 under the pointer. At exactly half
    // the width the label is not at the leading side.
    graph.series->times = {now - 1800, now - 10};
    const TimelineGeometry middle = timelineGeometry(graph, QSizeF(360, 80), now);
    EXPECT_EQ(middle.hoverIndex, 0u);
    EXPECT_FALSE(middle.labelAtLeading);

    graph.hoverX = 90; // far from every sample: neither marker nor label
    // x 90 is now − 2700, 900 s from the nearest sample, far beyond the 25 s reach.
    const TimelineGeometry away = timelineGeometry(graph, QSizeF(360, 80), now);
    EXPECT_EQ(away.overlay, TimelineOverlay::none);
    EXPECT_FALSE(away.markerX);
}

} // namespace
