/*
 * Turns a TimelineGraph's stored series into drawing geometry for one size. plotted gathers each
 * line's samples, summing them onto the line below when stacked; scaleTop picks the value at the
 * top edge; segments splits samples into gap-free runs; timelineGeometry maps those runs to closed
 * areas, then finds the hovered sample, its text and the overlay. The x axis always ends at now
 * and spans timelineSpan of the range, while y puts zero on the bottom edge and the scale top at
 * one pixel below the top edge. Free helpers give the hover time text and the empty-state text.
 */
#include "ui/kit/TimelineGraph.h"

#include "base/Fmt.h"
#include "base/Numbers.h"
#include "platform/LocalTimeZone.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <limits>

namespace morvanex::ui {

namespace {

// Upper bound for the scale top, so an infinite maxValue or an overflowing 1.15 × peak still
// divides to a finite height.
constexpr double largest = std::numeric_limits<double>::max();
// Floor for the scale top: y divides by it, so it is never zero.
constexpr double minimumTop = 0.0001;

// A sample's height on the scale: absent, NaN and non-positive values lie on the bottom edge,
// values above the top on it.
double clampedToScale(std::optional<double> value, double top) {
    if (!value || std::isnan(*value) || *value <= 0)
        return 0;
    return std::min(*value, top);
}

} // namespace

// Seconds shown for each range; live shares the hour's span, and month counts 30 days.
double timelineSpan(HistoryRange range) {
    switch (range) {
    case HistoryRange::live:
    case HistoryRange::hour:
        return 3600;
    case HistoryRange::day:
        return 86400;
    case HistoryRange::week:
        return 604800;
    case HistoryRange::month:
        return 2592000;
    }
    // Reached only for a value outside the listed enumerators.
    return 3600;
}

QString timelineEmptyText() {
    return QStringLiteral("No history yet. It builds up while Morvanex is running.");
}

QString hoverTimeText(double seconds, HistoryRange range) {
    // When the milliseconds do not round into a 64-bit integer there is no date, and the dash is
    // shown.
    const std::optional<std::int64_t> ms = numbers::roundedInt64(seconds * 1000);
    const QDateTime date = ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::LocalTime) : QDateTime();
    if (!date.isValid())
        return QStringLiteral("—");
    const QString time = Fmt::time(date, platform::localTimeZone());
    switch (range) {
    case HistoryRange::live:
    case HistoryRange::hour:
    case HistoryRange::day:
        return time;
    case HistoryRange::week:
    case HistoryRange::month:
        break;
    }
    // Week and month ranges put the locale's short day name before the time, since one span holds
    // several days.
    return QLocale().dayName(date.date().dayOfWeek(), QLocale::ShortFormat) + QLatin1Char(' ') +
           time;
}

// Returns one list per entry of lines, in the same order, so callers index both with the same i.
std::vector<PlottedValues> TimelineGraph::plotted() const {
    std::vector<PlottedValues> result;
    if (!series) {
        // Without a series each line gets an empty list, keeping the count equal to lines.size().
        result.resize(lines.size());
        return result;
    }
    result.reserve(lines.size());
    for (const StoredLine& line : lines) {
        const auto found = series->values.find(line.metric);
        PlottedValues taken = found != series->values.end() ? found->second : PlottedValues{};
        // result.back() already holds the running sum of every line below, so each stacked line
        // adds onto it: 2 over 5 becomes 7. A missing sample here stays missing, a missing one
        // below counts as 0, and the list is cut to the shorter length.
        if (stacked && !result.empty()) {
            const PlottedValues& below = result.back();
            const std::size_t common = std::min(taken.size(), below.size());
            PlottedValues combined(common);
            for (std::size_t i = 0; i < common; ++i) {
                if (taken[i])
                    combined[i] = *taken[i] + below[i].value_or(0);
            }
            taken = std::move(combined);
        }
        result.push_back(std::move(taken));
    }
    return result;
}

// A fixed maxValue wins unless it is NaN; otherwise the top is 1.15 × the largest non-NaN sample,
// so a peak of 40 gives 46 and the peak sits below the edge.
double TimelineGraph::scaleTop(const std::vector<PlottedValues>& plotted) const {
    double top = 0;
    if (maxValue && !std::isnan(*maxValue)) {
        top = *maxValue;
    } else {
        double peak = 0;
        bool any = false;
        for (const PlottedValues& values : plotted) {
            for (const std::optional<double>& v : values) {
                if (!v || std::isnan(*v))
                    continue;
                peak = any ? std::max(peak, *v) : *v;
                any = true;
            }
        }
        top = any ? 1.15 * peak : 0;
    }
    // Written as a negated test so NaN, zero and negative tops all fall to minimumTop.
    if (!(top > minimumTop))
        top = minimumTop;
    return std::min(top, largest);
}

// A run ends at an absent sample or where two present samples lie more than 2.5 buckets apart:
// with bucket 60 and times 0, 60, 240, the gap of 180 exceeds 150 and 240 starts a new run. Only
// the shorter of times and values is read.
Segments TimelineGraph::segments(const std::vector<double>& times, const PlottedValues& values,
                                 double bucket) {
    Segments result;
    std::vector<std::size_t> current;
    const std::size_t count = std::min(times.size(), values.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!values[i]) {
            if (!current.empty()) {
                result.push_back(std::move(current));
                current.clear();
            }
            continue;
        }
        if (!current.empty() && times[i] - times[current.back()] > 2.5 * bucket) {
            result.push_back(std::move(current));
            current.clear();
        }
        current.push_back(i);
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

std::optional<std::size_t> TimelineGraph::hoverIndex(double width, double start, double end) const {
    if (!hoverX || !series || series->times.empty() || !(width > 0))
        return std::nullopt;
    const std::vector<double>& times = series->times;
    // Maps the pointer linearly onto the time axis: width 600, a one-hour span and hoverX 300 give
    // start + 1800.
    const double t = start + (end - start) * *hoverX / width;
    if (std::isnan(t))
        return std::nullopt;
    // lower_bound relies on times being in ascending order.
    const auto after = std::lower_bound(times.begin(), times.end(), t);
    std::size_t index = std::size_t(after - times.begin());
    // Past the last sample the last one is the candidate; otherwise the nearer of the two
    // neighbours wins.
    if (index == times.size()) {
        index = times.size() - 1;
    } else if (index > 0 && t - times[index - 1] <= times[index] - t) {
        index -= 1; // a tie goes to the earlier sample
    }
    // A pointer more than 2.5 buckets from the nearest sample, or a NaN distance, hovers nothing.
    if (!(std::abs(times[index] - t) <= 2.5 * series->bucket))
        return std::nullopt;
    return index;
}

// Values come from shown as stored, not the stacked sums, so each line reports its own reading.
// Parts are the time, then each line with a sample at index, joined by " · ".
QString TimelineGraph::hoverText(const HistorySeries& shown, std::size_t index) const {
    QStringList parts;
    if (index < shown.times.size())
        parts << hoverTimeText(shown.times[index], range);
    for (const StoredLine& line : lines) {
        const auto found = shown.values.find(line.metric);
        if (found == shown.values.end() || index >= found->second.size() || !found->second[index])
            continue;
        const double value = *found->second[index];
        const QString text =
            format ? format(value) : QString::fromStdString(numbers::realText(value));
        // A lone line needs no label; with two or more each value is prefixed by its line's label.
        parts << (lines.size() >= 2 ? line.label + QLatin1Char(' ') + text : text);
    }
    return parts.join(QStringLiteral(" · "));
}

TimelineGeometry timelineGeometry(const TimelineGraph& graph, QSizeF size, double now) {
    const double W = size.width();
    const double H = size.height();
    TimelineGeometry geometry;
    geometry.end = now;
    geometry.start = now - timelineSpan(graph.range);
    // Grid lines at a quarter, half and three quarters of the height.
    geometry.gridYs = {0.25 * H, 0.5 * H, 0.75 * H};

    const std::vector<PlottedValues> plotted = graph.plotted();
    const double top = graph.scaleTop(plotted);
    geometry.scaleTop = top;
    const double span = geometry.end - geometry.start;
    auto x = [&](double t) { return W * (t - geometry.start) / span; };
    // Zero, absent or NaN values map to H; the scale top maps to 1.
    auto y = [&](std::optional<double> v) { return H - (H - 1) * clampedToScale(v, top) / top; };

    if (graph.series && !graph.series->times.empty()) {
        const HistorySeries& series = *graph.series;
        const std::vector<double>& times = series.times;
        for (std::size_t i = 0; i < graph.lines.size(); ++i) {
            const PlottedValues& values = plotted[i];
            // In a stacked graph each area's lower edge follows the previous line's stacked top;
            // otherwise its lower edge is the bottom of the graph.
            const PlottedValues* base = graph.stacked && i > 0 ? &plotted[i - 1] : nullptr;
            for (const std::vector<std::size_t>& run :
                 TimelineGraph::segments(times, values, series.bucket)) {
                TimelineArea area;
                area.color = graph.lines[i].color;
                area.fillOpacity = graph.lines[i].fillOpacity;
                area.line = graph.lines[i].line;
                // The top edge runs left to right and the base right to left, so the points
                // together trace one closed outline.
                for (std::size_t k : run)
                    area.top.emplace_back(x(times[k]), y(values[k]));
                for (auto it = run.rbegin(); it != run.rend(); ++it) {
                    const std::optional<double> below =
                        base && *it < base->size() ? (*base)[*it] : std::nullopt;
                    area.base.emplace_back(x(times[*it]), y(below));
                }
                geometry.areas.push_back(std::move(area));
            }
        }
    }

    geometry.hoverIndex = graph.hoverIndex(W, geometry.start, geometry.end);
    // Loading without a series, empty with no samples, hover when a sample is hovered; otherwise
    // the overlay keeps its default.
    if (!graph.series) {
        geometry.overlay = TimelineOverlay::loading;
    } else if (graph.series->times.empty()) {
        geometry.overlay = TimelineOverlay::empty;
    } else if (geometry.hoverIndex) {
        geometry.overlay = TimelineOverlay::hover;
    }
    if (geometry.hoverIndex) {
        geometry.markerX = x(graph.series->times[*geometry.hoverIndex]);
        geometry.hoverText = graph.hoverText(*graph.series, *geometry.hoverIndex);
        // The label moves to the leading side while the pointer is in the right half: W 400 and
        // hoverX 250 put it there, keeping it away from the pointer's edge.
        geometry.labelAtLeading = *graph.hoverX > W / 2;
    }
    return geometry;
}

} // namespace morvanex::ui
