/*
 * Builds the processor panel from the hub's CPU monitor and process list, and draws the per-core
 * bar grid. The constructor registers build() with a SectionStack, which runs it again on hub and
 * settings changes. build gives each section a key, a value model, a factory that makes the widget
 * and an updater. The updater applies a new model to the existing widget and returns false when it
 * cannot. Static helpers turn monitor readings into texts so each can be checked alone. CoreGrid
 * keeps its cores in drawing order and repaints only when a new set differs.
 */
#include "ui/panels/ProcessorPanel.h"

#include "app/Hub.h"
#include "base/Fmt.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fills.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HeroValue.h"
#include "ui/kit/HistoryGraph.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/LiveGraphs.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/ProcessRow.h"
#include "ui/kit/TextLine.h"
#include "ui/panels/LiveParts.h"
#include "ui/panels/SystemPanelParts.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace morvanex::ui {

namespace sp = systempanel;

// With no defaults given, the shared ones are used. The hold is kept as a member, so it lasts
// exactly as long as the panel.
CPUPanel::CPUPanel(PanelEnv env, PanelDefaults* defaults, QWidget* parent)
    : QWidget(parent), env_(std::move(env)),
      defaults_(defaults ? *defaults : PanelDefaults::shared()), sections_(this) {
    shownProcesses_ = env_.hub->processes.holdShown();
    sections_.follow(*env_.hub, env_.settings, [this] { build(); });
}

// E.g. brand "Apple M2" and 8 logical cores give "Apple M2 · 8 cores".
QString CPUPanel::subtitle(const CPUMonitor& cpu) {
    return cpu.brand + QStringLiteral(" · ") + QString::number(cpu.logicalCount) +
           QStringLiteral(" cores");
}

QString CPUPanel::heroText(const CPUMonitor& cpu) {
    return sp::roundedWhole(cpu.user + cpu.system);
}

std::vector<LegendItem> CPUPanel::legend(const CPUMonitor& cpu) {
    // Idle is whatever user and system leave of 100. E.g. user 60.5 and system 45 sum to 105.5,
    // and idle is clamped to 0 rather than -5.5.
    const double idle = std::max(0.0, 100 - (cpu.user + cpu.system));
    return {{QStringLiteral("User"), Fmt::percent(cpu.user), Tint::blue},
            {QStringLiteral("System"), Fmt::percent(cpu.system), Tint::orange},
            // The kit's legend draws gray for the faint primary key of idle time.
            {QStringLiteral("Idle"), Fmt::percent(idle), Tint::gray}};
}

QString CPUPanel::coresTrailing(const CPUMonitor& cpu) {
    // With core classes, the trailing text gives the two counts, e.g. 4 and 6 give "4 Performance
    // · 6 Efficiency". Otherwise it gives the logical count.
    if (cpu.hasCoreClasses())
        return QStringLiteral("%1 Performance · %2 Efficiency")
            .arg(cpu.performanceCount)
            .arg(cpu.efficiencyCount);
    return QStringLiteral("%1 threads").arg(cpu.logicalCount);
}

QString CPUPanel::loadAverageText(const std::vector<double>& loads) {
    // Each load gets two decimals. An empty list gives an empty string.
    QStringList parts;
    for (double load : loads)
        parts << Fmt::number(load, 2);
    return parts.join(QStringLiteral("  ·  "));
}

std::vector<std::pair<ProcessSample, QString>>
CPUPanel::topRows(std::vector<ProcessSample> processes) {
    // The sort is descending by CPU and stable, so processes with equal CPU keep the monitor's
    // order. Lists of five or fewer are kept whole.
    std::stable_sort(processes.begin(), processes.end(),
                     [](const ProcessSample& a, const ProcessSample& b) { return a.cpu > b.cpu; });
    if (processes.size() > 5)
        processes.resize(5);
    std::vector<std::pair<ProcessSample, QString>> rows;
    for (const ProcessSample& p : processes)
        rows.emplace_back(p, Fmt::number(p.cpu, 1) + QStringLiteral("%"));
    return rows;
}

void CPUPanel::build() {
    const Appearance a = env_.appearance;
    Hub& hub = *env_.hub;
    const CPUMonitor& cpu = hub.cpu;

    // The header model is the subtitle plus the hero number and its "%" unit. updateHeader applies
    // a new model to the existing header.
    sections_.section(
        QStringLiteral("header"), HeaderModel{subtitle(cpu), {heroText(cpu), QStringLiteral("%")}},
        [a](const HeaderModel& m) {
            return makeHeader(QStringLiteral("cpu"), Tint::blue, QStringLiteral("CPU"), m, a);
        },
        updateHeader);

    sections_.graphCard(
        QStringLiteral("history"), 7, a,
        [&](QWidget* parent) {
            // The graph's metric list and the live graph below use the same two series in the same
            // order (system, then user) with matching tints and values. This keeps the labels in
            // line with what is drawn: stacked, out of 100, 72 high.
            return new HistoryGraph(
                env_,
                {{HistoryMetric::cpuSystem, QStringLiteral("System"), Tint::orange, 0.75, false},
                 {HistoryMetric::cpuUser, QStringLiteral("User"), Tint::blue, 0.28, true}},
                100.0, true, 72, [](double v) { return Fmt::percent(v); },
                [&hub, a](QWidget* graphParent) {
                    return liveLineAreaGraph(
                        hub,
                        [](const Hub& h) {
                            LineAreaGraph graph;
                            graph.series = {
                                GraphSeries{h.cpu.systemHistory.values, Tint::orange, 0.75, false},
                                GraphSeries{h.cpu.userHistory.values, Tint::blue, 0.28, true}};
                            graph.maxValue = 100;
                            graph.stacked = true;
                            graph.height = 72;
                            graph.capacity = 120;
                            return graph;
                        },
                        a, graphParent);
                },
                defaults_, parent);
        },
        legend(cpu),
        [a](const GraphCard& parts, const std::vector<LegendItem>& items) {
            auto* legendRow = new QWidget;
            auto* row = new QHBoxLayout(legendRow);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new Legend(items, 14, a));
            // The flexible space after the legend keeps the legend at the row's left edge.
            addFlexibleSpace(row, 4);
            parts.after->addWidget(legendRow);
        },
        [](const GraphCard& parts, const std::vector<LegendItem>& items) {
            // The update fails when the card has no Legend or the Legend does not take the new
            // values.
            auto* shown = parts.card->findChild<Legend*>();
            return shown && shown->setValues(items);
        });

    sections_.section(
        QStringLiteral("cores"), CoresModel{coresTrailing(cpu), cpu.cores, cpu.hasCoreClasses()},
        [a](const CoresModel& m) {
            auto* cores = new Card(7, a);
            cores->add(new CardHeader(QStringLiteral("Cores"), m.trailing, nullptr, a));
            cores->add(new CoreGrid(m.cores, m.classes, a));
            return cores;
        },
        [](Card* card, const CoresModel& m) {
            auto* header = card->findChild<CardHeader*>();
            auto* grid = card->findChild<CoreGrid*>();
            // Whether the grid has classes decides its fixed height at construction. A change in
            // classes, or a missing header, trailing line or grid, therefore needs a new card.
            if (!header || !header->trailingLine() || !grid || grid->classes() != m.classes)
                return false;
            header->trailingLine()->setFullText(m.trailing);
            grid->setCores(m.cores);
            return true;
        });

    // The load averages are copied into a vector because loadAverageText takes one.
    const RowTexts stats{{QStringLiteral("Load average"),
                          loadAverageText({cpu.loadAverage.begin(), cpu.loadAverage.end()})},
                         {QStringLiteral("Uptime"), Fmt::duration(cpu.uptime)}};
    sections_.section(
        QStringLiteral("stats"), stats, [a](const RowTexts& rows) { return statRowsCard(rows, a); },
        updateRowValues);

    // The top rows are recomputed on every build. ProcessCard::setRows decides whether they fit
    // the existing card.
    sections_.section(
        QStringLiteral("processes"), topRows(hub.processes.processes),
        [this](const std::vector<std::pair<ProcessSample, QString>>& rows) {
            return new ProcessCard(QStringLiteral("Top Processes"), QStringLiteral("% CPU"), rows,
                                   QStringLiteral("No data yet"), env_);
        },
        [](ProcessCard* card, const std::vector<std::pair<ProcessSample, QString>>& rows) {
            return card->setRows(rows);
        });
}

CoreGrid::CoreGrid(std::vector<CPUMonitor::Core> cores, bool classes, Appearance appearance,
                   QWidget* parent)
    : QWidget(parent), cores_(ordered(std::move(cores))), classes_(classes),
      appearance_(appearance) {
    // The height is fixed once from sizeHint, which depends only on classes_. classes_ never
    // changes after construction.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(sizeHint().height());
}

void CoreGrid::setCores(std::vector<CPUMonitor::Core> cores) {
    cores = ordered(std::move(cores));
    // Loads are compared after ordering, so a set that only arrives in another order does not
    // repaint.
    if (cores == cores_)
        return;
    cores_ = std::move(cores);
    update();
}

QString CoreGrid::label(const CPUMonitor::Core& core, bool classes) {
    if (!classes)
        return {};
    return core.isEfficiency ? QStringLiteral("E") : QStringLiteral("P");
}

std::vector<CPUMonitor::Core> CoreGrid::ordered(std::vector<CPUMonitor::Core> cores) {
    // Non-efficiency (performance) cores come first, then by index within each kind. E.g. E0, P2,
    // P1 become P1, P2, E0.
    std::stable_sort(cores.begin(), cores.end(),
                     [](const CPUMonitor::Core& a, const CPUMonitor::Core& b) {
                         if (a.isEfficiency != b.isEfficiency)
                             return !a.isEfficiency;
                         return a.index < b.index;
                     });
    return cores;
}

double CoreGrid::fill(const CPUMonitor::Core& core) {
    const double load = core.user + core.system;
    // A non-finite load gives 1 for +infinity and 0 for NaN or -infinity. A finite load is
    // clamped, so 130 gives 1.0 and -5 gives 0.
    if (!std::isfinite(load))
        return load > 0 ? 1 : 0;
    return std::clamp(load, 0.0, 100.0) / 100;
}

namespace {
constexpr double kBarHeight = 38;
constexpr double kLabelGap = 3;
constexpr double kSpacing = 4;
} // namespace

QSize CoreGrid::sizeHint() const {
    // The width of 200 is only nominal, since the policy is Expanding. The label row adds the gap
    // and one line of the 9-point font.
    if (!classes_)
        return {200, int(std::ceil(kBarHeight))};
    const QFontMetricsF metrics(Fonts::font(9, QFont::DemiBold));
    return {200, int(std::ceil(kBarHeight + kLabelGap + metrics.height()))};
}

void CoreGrid::paintEvent(QPaintEvent*) {
    // Returning here also keeps the column width from dividing by zero.
    if (cores_.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double n = double(cores_.size());
    // The gaps are taken out before splitting the width. E.g. 200 px and 8 cores give (200 − 4·7)
    // / 8 = 21.5 px per bar. The width never goes below 0.
    const double column = std::max(0.0, (width() - kSpacing * (n - 1)) / n);
    const QFont font = Fonts::font(9, QFont::DemiBold);
    painter.setFont(font);
    for (std::size_t i = 0; i < cores_.size(); ++i) {
        const CPUMonitor::Core& core = cores_[i];
        const double x = i * (column + kSpacing);
        const QRectF bar(x, 0, column, kBarHeight);
        QPainterPath track;
        track.addRoundedRect(bar, 3, 3);
        painter.save();
        // The clip gives the filled part the track's rounded corners. save/restore keeps the clip
        // from cutting off the label drawn below.
        painter.setClipPath(track);
        painter.fillRect(bar, primaryFill(appearance_, 0.1));
        // Bars fill from the bottom. E.g. a fill of 0.5 is 19 px tall and starts at y = 19.
        const double h = fill(core) * kBarHeight;
        painter.fillRect(QRectF(x, kBarHeight - h, column, h),
                         color(core.isEfficiency ? Tint::teal : Tint::blue, appearance_));
        painter.restore();
        if (!classes_)
            continue;
        painter.setPen(color(Tint::tertiaryText, appearance_));
        // The label takes all the height left under the bar and its gap.
        painter.drawText(
            QRectF(x, kBarHeight + kLabelGap, column, height() - kBarHeight - kLabelGap),
            Qt::AlignHCenter | Qt::AlignTop, label(core, classes_));
    }
}

} // namespace morvanex::ui
