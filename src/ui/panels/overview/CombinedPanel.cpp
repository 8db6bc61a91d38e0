/*
 * Builds the overview panel as a vertical stack of keyed sections: a header with the uptime, one
 * view for each section that overview::sections picks from the shown config and the hub's facts,
 * and a card when everything is hidden. Each section gives stack_.section a value model and a
 * maker. Some also give an updater that writes new readings into the widget already shown, or
 * returns false when that widget's structure no longer fits the model. The constructor hands
 * build() to stack_.follow only when both hub and settings exist. rebuild() keeps the same guard,
 * because build() dereferences env_.hub unchecked. Taps on tiles and rows get their actions from
 * opener.
 */
#include "ui/panels/overview/CombinedPanel.h"

#include "app/Hub.h"
#include "app/InsightEngine.h"
#include "platform/LocalTimeZone.h"
#include "platform/LocaleFacts.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/TextLine.h"
#include "ui/kit/WrappingText.h"
#include "ui/panels/KeepAwakeCard.h"
#include "ui/panels/NextEventRow.h"
#include "ui/panels/overview/OverviewRows.h"
#include "ui/panels/overview/OverviewSummaries.h"
#include "ui/panels/overview/OverviewTiles.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QTimeZone>
#include <algorithm>

Q_LOGGING_CATEGORY(lcOverview, "morvanex.ui.overview")

namespace morvanex::ui {

using namespace overview;

namespace {

// The big tiles: their places in the grid and what each shows.
struct BigTilesModel {
    // One inner vector for each grid row; each GridCell carries its item and its column span.
    std::vector<std::vector<GridCell>> rows;
    std::vector<BigTileContent> tiles; // in the order of the cells
    bool operator==(const BigTilesModel&) const = default;
};

// items and tiles run in parallel: tiles[i] is the content of items[i], and the maker and the
// updater index both together.
struct SmallTilesModel {
    std::vector<OverviewItem> items;
    std::vector<SmallTileContent> tiles;
    bool operator==(const SmallTilesModel&) const = default;
};

// Carrying the unit with the state means a change of unit alone gives an unequal model.
struct WeatherModel {
    WeatherRowState state;
    TempUnit unit = TempUnit::celsius;
    bool operator==(const WeatherModel&) const = default;
};

// The world clocks as drawn: the identifiers and the columns they give now.
struct ClocksModel {
    QStringList clocks;
    std::vector<WorldClockColumn> columns;
    bool operator==(const ClocksModel&) const = default;
};

// when is the already formatted time text, and join says whether the join pill should show; the
// updater checks both against the shown row.
struct NextEventModel {
    CalendarEvent event;
    QString when;
    bool join = false;
    bool operator==(const NextEventModel&) const = default;
};

// The device rows stand together as one view, each keeping its device's name.
QWidget* stacked(const std::vector<QWidget*>& views) {
    // Zero margins and the panel's spacing make the stacked device rows line up with the other
    // sections.
    auto* view = new QWidget;
    auto* rows = new QVBoxLayout(view);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(CombinedPanel::spacing);
    for (QWidget* each : views)
        rows->addWidget(each);
    return view;
}

} // namespace

// Every default maker is set before anything is built, so build() can call the makers even when
// the caller passed none.
CombinedPanel::CombinedPanel(PanelEnv env, OverviewRowMakers makers, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), makers_(std::move(makers)), stack_(this, spacing) {
    // The rows of their own panels unless the caller brings others (tests, renders).
    if (!makers_.keepAwakeCard)
        makers_.keepAwakeCard = [](const PanelEnv& rowEnv) { return new KeepAwakeCard(rowEnv); };
    if (!makers_.nextEventRow)
        makers_.nextEventRow = [](const CalendarEvent& event, std::function<void()> open,
                                  const PanelEnv& rowEnv) {
            return new NextEventRow(rowEnv, event, std::move(open));
        };
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without a hub or settings nothing is followed, so build() never runs and the panel stays
    // empty.
    if (!env_.hub || !env_.settings) {
        qCWarning(lcOverview) << "overview panel made without a hub or settings";
        return;
    }
    // The sections come only from build(), which runs through the stack; the constructor itself
    // adds nothing.
    stack_.follow(*env_.hub, env_.settings, [this] { build(); });
}

// Without settings this is a default Config; otherwise it is the stored config with
// env_.previewOverrides applied by overview::shownConfig.
Config CombinedPanel::shownConfig() const {
    if (!env_.settings)
        return {};
    return overview::shownConfig(env_.settings->config(), env_.previewOverrides);
}

// An item with no module gets a null function. The closure copies the module action when the
// opener is made; a null action makes a tap do nothing, and the module always opens with no pid.
std::function<void()> CombinedPanel::opener(OverviewItem item) const {
    const auto module = opensModule(item);
    if (!module)
        return nullptr;
    return [open = env_.openModule.action, kind = *module] {
        if (open)
            open(kind, std::nullopt);
    };
}

// This does nothing without hub and settings, matching the constructor's guard, because build()
// dereferences env_.hub.
void CombinedPanel::rebuild() {
    if (env_.hub && env_.settings)
        stack_.rebuild([this] { build(); });
}

void CombinedPanel::build() {
    const Hub& hub = *env_.hub;
    const Config config = shownConfig();
    const Appearance appearance = env_.appearance;

    // The subtitle text is the model, and the updater always succeeds by writing the new uptime
    // into the existing header's subtitle line.
    header_ = stack_.section(
        QStringLiteral("header"), QStringLiteral("Up ") + uptimeText(hub.cpu.uptime),
        [appearance](const QString& subtitle) {
            return new PanelHeader(QStringLiteral("morvanex.lamp"), Tint::indigo,
                                   QStringLiteral("Overview"), subtitle, nullptr, appearance);
        },
        [](PanelHeader* header, const QString& subtitle) {
            header->subtitleLine()->setFullText(subtitle);
            return true;
        });

    // sections_ and sectionViews_ are refilled on every build. A section whose view comes back
    // null, such as no devices or no next event, is left out of sectionViews_.
    sections_ = overview::sections(config, OverviewFacts::from(hub));
    sectionViews_.clear();
    for (const Section& section : sections_) {
        QWidget* view = nullptr;
        // The section id's raw value serves as both the stack key and the view's object name.
        const QString key = rawValue(section.id());
        switch (section.kind) {
        case SectionKind::bigTiles:
            view = bigTiles(key, section.items, config.bandwidthBits);
            break;
        case SectionKind::smallTiles:
            view = smallTiles(key, section.items, config.temperatureUnit);
            break;
        case SectionKind::row:
            view = row(key, section.id(), config);
            break;
        }
        if (!view)
            continue;
        view->setObjectName(key);
        sectionViews_.push_back(view);
    }

    // emptyCard_ is reset first, so a card from an earlier build is not kept as the empty card
    // once something shows again.
    emptyCard_ = nullptr;
    if (everythingHidden(config))
        emptyCard_ = stack_.section(QStringLiteral("empty"), 0, [appearance](int) {
            auto* card = new Card(7, appearance);
            card->add(wrappingText(
                QStringLiteral("Everything is hidden. Choose what to show in Settings › Overview."),
                12, Tint::secondaryText, appearance));
            return card;
        });
}

QWidget* CombinedPanel::bigTiles(const QString& key, const std::vector<OverviewItem>& items,
                                 bool bits) {
    // Tile contents are flattened row by row, in the order the maker and updater walk the cells,
    // so index next or i meets its own cell. For example, rows [[a span 2], [b, c]] give tiles [a,
    // b, c].
    BigTilesModel model{gridRows(items), {}};
    for (const auto& cells : model.rows)
        for (const GridCell& cell : cells)
            model.tiles.push_back(bigTile(cell.item, *env_.hub, bits));
    return stack_.section(
        key, model,
        [this](const BigTilesModel& m) {
            auto* grid = new QWidget;
            auto* layout = new QGridLayout(grid);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setHorizontalSpacing(spacing);
            layout->setVerticalSpacing(spacing);
            // Two equally stretched columns: a cell with columnSpan 2 fills its row, and two cells
            // with span 1 share it.
            layout->setColumnStretch(0, 1);
            layout->setColumnStretch(1, 1);
            std::size_t next = 0;
            int rowIndex = 0;
            for (const auto& cells : m.rows) {
                int column = 0;
                for (const GridCell& cell : cells) {
                    auto* tile =
                        new OverviewTile(m.tiles[next++], opener(cell.item), env_.appearance);
                    tile->setObjectName(rawValue(cell.item));
                    // Each tile is named by its item so that the updater can find it with
                    // findChild.
                    layout->addWidget(tile, rowIndex, column, 1, cell.columnSpan);
                    column += cell.columnSpan;
                }
                ++rowIndex;
            }
            return grid;
        },
        [](QWidget* grid, const BigTilesModel& m) {
            // The same tiles in the same places take their new readings in place.
            std::vector<OverviewTile*> tiles;
            for (const auto& cells : m.rows)
                for (const GridCell& cell : cells)
                    tiles.push_back(grid->findChild<OverviewTile*>(rawValue(cell.item)));
            // A tile missing by name, or one whose label or colour changed, makes the update
            // refuse; only the other content is written in place.
            for (std::size_t i = 0; i < tiles.size(); ++i)
                if (!tiles[i] || tiles[i]->content().label != m.tiles[i].label ||
                    tiles[i]->content().color != m.tiles[i].color)
                    return false;
            // A leftover tile from a larger grid also refuses, since findChildren counts every
            // OverviewTile under the grid.
            if (grid->findChildren<OverviewTile*>().size() != qsizetype(tiles.size()))
                return false;
            for (std::size_t i = 0; i < tiles.size(); ++i)
                tiles[i]->setContent(m.tiles[i]);
            return true;
        });
}

QWidget* CombinedPanel::smallTiles(const QString& key, const std::vector<OverviewItem>& items,
                                   TempUnit unit) {
    SmallTilesModel model{items, {}};
    for (const OverviewItem item : items)
        model.tiles.push_back(smallTile(item, *env_.hub, unit));
    return stack_.section(
        key, model,
        [this](const SmallTilesModel& m) {
            auto* strip = new QWidget;
            auto* layout = new QHBoxLayout(strip);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(spacing);
            for (std::size_t i = 0; i < m.items.size(); ++i) {
                auto* tile = new SmallTile(m.tiles[i], opener(m.items[i]), env_.appearance);
                tile->setObjectName(rawValue(m.items[i]));
                // Stretch 1 for each tile gives the strip equal widths.
                layout->addWidget(tile, 1);
            }
            strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            return strip;
        },
        [](QWidget* strip, const SmallTilesModel& m) {
            std::vector<SmallTile*> tiles;
            for (const OverviewItem item : m.items)
                tiles.push_back(strip->findChild<SmallTile*>(rawValue(item)));
            // The update refuses when the tile count differs or when any item's tile cannot be
            // found by name.
            if (strip->findChildren<SmallTile*>().size() != qsizetype(tiles.size()) ||
                std::find(tiles.begin(), tiles.end(), nullptr) != tiles.end())
                return false;
            // A tile whose new detail is a QString must already have a detail line, and any other
            // detail must find none. setContent then only changes texts, never which lines exist.
            bool inPlace = true;
            for (std::size_t i = 0; i < tiles.size() && inPlace; ++i)
                inPlace = std::holds_alternative<QString>(m.tiles[i].detail) ==
                          (tiles[i]->detailLine() != nullptr);
            if (!inPlace)
                return false;
            for (std::size_t i = 0; i < tiles.size(); ++i)
                tiles[i]->setContent(m.tiles[i]);
            return true;
        });
}

QWidget* CombinedPanel::row(const QString& key, OverviewItem item, const Config& config) {
    Hub& hub = *env_.hub;
    const Appearance appearance = env_.appearance;
    const TempUnit unit = config.temperatureUnit;
    switch (item) {
    case OverviewItem::insight:
        // The tap opens the insight's own module with its pid, not the item's module. Without a
        // module on the insight the closure does nothing.
        return stack_.section(key, hub.insights().current, [this](const Insight& insight) {
            auto open = [open = env_.openModule.action, insight] {
                if (open && insight.module)
                    open(*insight.module, insight.pid);
            };
            return new InsightRow(insight, open, env_.appearance);
        });
    case OverviewItem::devices:
        // An empty device list makes the maker return null, so build() skips the section.
        return stack_.section(key, hub.devices.devices(),
                              [this](const std::vector<ConnectedDevice>& devices) -> QWidget* {
                                  if (devices.empty())
                                      return nullptr;
                                  std::vector<QWidget*> rows;
                                  for (const ConnectedDevice& device : devices) {
                                      auto* view =
                                          new DeviceRow(device, env_.openDevice, env_.appearance);
                                      // Rows are named by device id, so two devices with the same
                                      // name still differ.
                                      view->setObjectName(device.id);
                                      rows.push_back(view);
                                  }
                                  return stacked(rows);
                              });
    case OverviewItem::keepAwake:
        // Made once: the card follows the keep-awake state by itself.
        return stack_.section(key, 0, [this](int) -> QWidget* {
            return makers_.keepAwakeCard ? makers_.keepAwakeCard(env_) : nullptr;
        });
    case OverviewItem::weather:
        return stack_.section(key, WeatherModel{WeatherRowState::from(hub), unit},
                              [this, item, appearance](const WeatherModel& m) {
                                  return new WeatherRow(m.state, m.unit, opener(item), appearance);
                              });
    case OverviewItem::worldClocks: {
        // A single now feeds both the model's columns and the row. The model then changes whenever
        // the shown time does, even when the identifiers stay the same.
        const QDateTime now = hub.clock.now();
        return stack_.section(
            key, ClocksModel{config.worldClocks, worldClockColumns(config.worldClocks, now)},
            [this, item, appearance, now](const ClocksModel& m) {
                return new WorldClocksRow(m.clocks, now, opener(item), appearance);
            });
    }
    case OverviewItem::nextEvent: {
        // With no upcoming event, or no maker, the section is left out.
        const auto event = hub.calendar.next();
        if (!event || !makers_.nextEventRow)
            return nullptr;
        const QDateTime now = hub.clock.now();
        // when is formatted in the platform's local time zone and the user's locale; join records
        // whether the join pill shows at now.
        const NextEventModel model{*event,
                                   NextEventRow::when(*event, now, platform::localTimeZone(),
                                                      platform::LocaleFacts::userLocale()),
                                   NextEventRow::showsJoin(*event, now)};
        return stack_.section(
            key, model,
            [this, item](const NextEventModel& m) {
                return makers_.nextEventRow(m.event, opener(item), env_);
            },
            [](QWidget* view, const NextEventModel& m) {
                // The view may come from a caller's maker, so the cast can fail. The update
                // refuses then, or when the event or the pill's presence changed; otherwise only
                // the when line is rewritten.
                auto* shown = qobject_cast<NextEventRow*>(view);
                if (!shown || shown->event() != m.event || (shown->joinPill() != nullptr) != m.join)
                    return false;
                shown->whenLine()->setFullText(m.when);
                return true;
            });
    }
    // Any other item gives no view, so build() skips it.
    default:
        return nullptr;
    }
}

} // namespace morvanex::ui
