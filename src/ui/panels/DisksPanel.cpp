/*
 * Builds the disks panel from the hub's disk and process monitors. The constructor hands build()
 * to the section stack through follow() with the hub and settings, and each run of build() gives
 * the stack one keyed model per section: header, volumes, activity graph and top processes. Each
 * section has a factory, and most also have an updater. The static helpers turn a volume or the
 * whole monitor into strings, symbols and tints, and they serve both build() and the per-volume
 * entries.
 */
#include "ui/panels/DisksPanel.h"

#include "app/Hub.h"
#include "base/Fmt.h"
#include "ui/kit/Card.h"
#include "ui/kit/HeroValue.h"
#include "ui/kit/HistoryGraph.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Legend.h"
#include "ui/kit/LiveGraphs.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/ProcessRow.h"
#include "ui/kit/StatRow.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/UsageBars.h"
#include "ui/panels/LiveParts.h"
#include "ui/panels/SystemPanelParts.h"

#include <QBoxLayout>
#include <algorithm>

namespace morvanex::ui {

namespace sp = systempanel;

namespace {
// The one key topRows sorts and filters by: read rate plus write rate, so a process reading 3 and
// writing 2 bytes a second counts as 5.
double diskTotal(const ProcessSample& p) {
    return p.diskRead + p.diskWrite;
}
} // namespace

DisksPanel::DisksPanel(PanelEnv env, PanelDefaults* defaults, QWidget* parent)
    : QWidget(parent), env_(std::move(env)),
      defaults_(defaults ? *defaults : PanelDefaults::shared()), sections_(this) {
    // Reads env_, not the constructor's env parameter, which has already been moved from.
    shownProcesses_ = env_.hub->processes.holdShown();
    // Comes last so that build(), which uses env_, defaults_ and the process hold, only runs once
    // they are all set.
    sections_.follow(*env_.hub, env_.settings, [this] { build(); });
}

double DisksPanel::usedBytes(const DiskMonitor::Volume& volume) {
    return volume.used();
}

double DisksPanel::usedPercent(const DiskMonitor::Volume& volume) {
    return volume.usedPercent();
}

Tint DisksPanel::barTint(const DiskMonitor::Volume& volume) {
    // The test is strictly above 90, so exactly 90 % used stays blue and 90.5 % turns red.
    return usedPercent(volume) > 90 ? Tint::red : Tint::blue;
}

QString DisksPanel::symbol(const DiskMonitor::Volume& volume) {
    // Removable is checked first, so a removable drive counts as external even when it is also
    // local.
    if (volume.isRemovable)
        return QStringLiteral("externaldrive");
    return volume.isLocal ? QStringLiteral("internaldrive") : QStringLiteral("server.rack");
}

std::optional<QString> DisksPanel::subtitle(const DiskMonitor& disks) {
    const std::optional<DiskMonitor::Volume> startup = disks.startupVolume();
    if (!startup)
        return std::nullopt;
    // Free space here is the space available for important data, the same figure each volume entry
    // shows as "free".
    return startup->name + QStringLiteral(" · ") + Fmt::bytes(startup->availableImportant, 1000) +
           QStringLiteral(" available");
}

QString DisksPanel::heroText(const DiskMonitor& disks) {
    const std::optional<DiskMonitor::Volume> startup = disks.startupVolume();
    // Gives "—" without a startup volume; build() then leaves the hero's unit empty, so no "%"
    // follows the dash.
    return startup ? sp::roundedWhole(usedPercent(*startup)) : QStringLiteral("—");
}

std::optional<QString> DisksPanel::purgeableText(const DiskMonitor::Volume& volume) {
    // Space that may be reclaimed: for example 5.2e9 available for important data less 4.0e9
    // plainly available leaves 1.2e9 bytes.
    const double purgeable = volume.availableImportant - volume.available;
    // Written as a negated comparison so a NaN, a negative difference or exactly 1,000,000 bytes
    // all give nothing.
    if (!(purgeable > 1'000'000))
        return std::nullopt;
    return Fmt::bytes(purgeable, 1000) + QStringLiteral(" purgeable");
}

std::vector<std::pair<ProcessSample, QString>>
DisksPanel::topRows(std::vector<ProcessSample> processes) {
    // Sorts descending by read plus write; being stable, processes with equal totals keep the
    // monitor's order.
    std::stable_sort(
        processes.begin(), processes.end(),
        [](const ProcessSample& a, const ProcessSample& b) { return diskTotal(a) > diskTotal(b); });
    // Cutting to five before filtering only drops zero-traffic processes from the kept ones,
    // because those sort last. With totals 10, 0 and 0, one row remains.
    if (processes.size() > 5)
        processes.resize(5);
    std::vector<std::pair<ProcessSample, QString>> rows;
    for (const ProcessSample& p : processes)
        if (diskTotal(p) > 0)
            rows.emplace_back(p, Fmt::rate(p.diskRead, false) + QStringLiteral(" / ") +
                                     Fmt::rate(p.diskWrite, false));
    return rows;
}

QString DisksPanel::quietProcessesText(double readRate, double writeRate) {
    // Below a byte a second the legend shows nothing either. (A NaN compares false.)
    if (readRate + writeRate >= 1)
        return QStringLiteral("The activity comes from processes this user cannot see");
    return QStringLiteral("No disk activity right now");
}

namespace {

// One volume's block, in three parts: symbol, name and free space on top; the fullness bar; then
// used of total, plus purgeable space when there is any.
QWidget* volumeEntry(const DiskMonitor::Volume& volume, Appearance a) {
    auto* entry = new QWidget;
    auto* column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(new SymbolIcon(DisksPanel::symbol(volume), 11, color(Tint::secondaryText, a)), 0,
                   Qt::AlignVCenter);
    top->addWidget(sp::text(volume.name, 13, Tint::primaryText, a), 0, Qt::AlignVCenter);
    addFlexibleSpace(top, 8);
    top->addWidget(
        new StatValue(Fmt::bytes(volume.availableImportant, 1000) + QStringLiteral(" free"), a), 0,
        Qt::AlignVCenter);
    column->addLayout(top);

    // The bar takes a fraction, so the percentage is divided by 100: 45 % becomes 0.45.
    column->addWidget(new UsageBarView(
        UsageBar{DisksPanel::usedPercent(volume) / 100, DisksPanel::barTint(volume), 6}, a));

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(sp::text(Fmt::bytes(DisksPanel::usedBytes(volume), 1000) +
                                   QStringLiteral(" of ") + Fmt::bytes(volume.total, 1000) +
                                   QStringLiteral(" used"),
                               11, Tint::tertiaryText, a));
    // The stretch pushes the optional purgeable text to the right edge.
    bottom->addStretch(1);
    if (const std::optional<QString> purgeable = DisksPanel::purgeableText(volume))
        bottom->addWidget(sp::text(*purgeable, 11, Tint::tertiaryText, a));
    column->addLayout(bottom);
    return entry;
}

} // namespace

void DisksPanel::build() {
    const Appearance a = env_.appearance;
    Hub& hub = *env_.hub;
    const DiskMonitor& disks = hub.disks;

    // The hero unit starts empty and becomes "%" only with a startup volume, in step with
    // heroText's "—".
    HeaderModel header{subtitle(disks), {heroText(disks), std::nullopt}};
    if (disks.startupVolume())
        header.hero.unit = QStringLiteral("%");
    sections_.section(
        QStringLiteral("header"), header,
        [a](const HeaderModel& m) {
            return makeHeader(QStringLiteral("internaldrive"), Tint::gray, QStringLiteral("Disks"),
                              m, a);
        },
        updateHeader);

    // The model is the volume list itself; the card header shows its count, and each volume gets
    // one entry.
    sections_.section(QStringLiteral("volumes"), disks.volumes,
                      [a](const std::vector<DiskMonitor::Volume>& all) {
                          auto* volumes = new Card(10, a);
                          volumes->add(new CardHeader(QStringLiteral("Volumes"),
                                                      QString::number(all.size()), nullptr, a));
                          for (const DiskMonitor::Volume& volume : all)
                              volumes->add(volumeEntry(volume, a));
                          return volumes;
                      });

    sections_.graphCard(
        QStringLiteral("activity"), 7, a,
        [&](QWidget* parent) {
            // Two views of the same history: read in blue and write in orange, formatted as rates.
            // The live view is a mirrored graph of the same height, 56.
            return new HistoryGraph(
                env_,
                {{HistoryMetric::diskRead, QStringLiteral("Read"), Tint::blue, 0.15, true},
                 {HistoryMetric::diskWrite, QStringLiteral("Write"), Tint::orange, 0.15, true}},
                std::nullopt, false, 56, [](double v) { return Fmt::rate(v, false); },
                [&hub, a](QWidget* graphParent) {
                    return liveMirroredGraph(
                        hub,
                        [](const Hub& h) {
                            MirroredGraph graph;
                            // Write is drawn on the upper side and read on the lower side, with
                            // the same colours the legend uses.
                            graph.up = h.disks.writeHistory.values;
                            graph.down = h.disks.readHistory.values;
                            graph.height = 56;
                            graph.capacity = 120;
                            graph.upColor = Tint::orange;
                            graph.downColor = Tint::blue;
                            return graph;
                        },
                        a, graphParent);
                },
                defaults_, parent);
        },
        std::vector<LegendItem>{
            {QStringLiteral("Read"), Fmt::rate(disks.readRate, false), Tint::blue},
            {QStringLiteral("Write"), Fmt::rate(disks.writeRate, false), Tint::orange}},
        [a](const GraphCard& parts, const std::vector<LegendItem>& items) {
            // The first function builds the card's title and legend. The second applies new legend
            // values to the card already shown, and returns false when no Legend child is found or
            // setValues refuses them.
            parts.before->addWidget(
                new CardHeader(QStringLiteral("Activity"), std::nullopt, nullptr, a));
            parts.after->addWidget(new Legend(items, 14, a));
        },
        [](const GraphCard& parts, const std::vector<LegendItem>& items) {
            auto* shown = parts.card->findChild<Legend*>();
            return shown && shown->setValues(items);
        });

    // The text shown without rows is part of the model: a card that says it is made anew.
    using Processes = std::pair<std::vector<std::pair<ProcessSample, QString>>, QString>;
    // The quiet text is computed only when no process has any traffic, and is left empty
    // otherwise.
    std::vector<std::pair<ProcessSample, QString>> rows = topRows(hub.processes.processes);
    QString quiet = rows.empty() ? quietProcessesText(disks.readRate, disks.writeRate) : QString();
    sections_.section(
        QStringLiteral("processes"), Processes(std::move(rows), std::move(quiet)),
        [this](const Processes& shown) {
            return new ProcessCard(QStringLiteral("Top Processes"), QStringLiteral("Read / Write"),
                                   shown.first, shown.second, env_);
        },
        [](ProcessCard* card, const Processes& shown) {
            // Returns false whenever the rows are empty, so a card showing the quiet text is never
            // patched in place. Otherwise it gives the result of setRows.
            return !shown.first.empty() && card->setRows(shown.first);
        });
}

} // namespace morvanex::ui
