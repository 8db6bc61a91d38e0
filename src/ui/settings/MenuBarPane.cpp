/*
 * Builds the menu-bar settings pane. It has a live preview, a reorderable list of the modules
 * shown in the menu bar, a collapsible list of the hidden ones, and options for monochrome drawing
 * and the temperature sensors. Every control writes straight to the settings through update(). The
 * settings observer registered in the constructor then rebuilds the module rows and resyncs the
 * options, so the widgets show the stored configuration rather than state of their own. Reordering
 * comes from drops on EnabledList and from the rows' context menu, and both end in a new module
 * list from ModuleList. Hub ticks refresh the sensor choices only while the pane is shown.
 */
#include "ui/settings/MenuBarPane.h"

#include "app/Hub.h"
#include "base/AppSettings.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/settings/MenuBarPreview.h"
#include "ui/settings/ModuleList.h"
#include "ui/settings/ModuleRow.h"
#include "ui/settings/RefreshWhileShown.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SwitchToggle.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace morvanex::ui {
namespace {

// Height of each enabled row and the unit that drop positions are measured in; EnabledList's
// height is this times the row count.
constexpr int rowHeight = 40;

// The enabled rows' list: takes drops of rows and turns the drop point into a destination.
class EnabledList : public QWidget {
public:
    EnabledList(std::function<void(ModuleKind, std::size_t)> drop, QWidget* parent)
        : QWidget(parent), drop_(std::move(drop)) {
        setAcceptDrops(true);
    }
    // Kinds of the enabled rows in display order, filled by rebuildModules; the drop handler uses
    // only its size, to bound the destination.
    std::vector<ModuleKind> kinds;

protected:
    // Only drags carrying a module row's MIME data are accepted, so other drops never reach
    // dropEvent.
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasFormat(ModuleRow::mimeType))
            event->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        const auto kind = fromRawValue<ModuleKind>(
            QString::fromUtf8(event->mimeData()->data(ModuleRow::mimeType)));
        // Data that names no known module kind is ignored, and the drop is not accepted.
        if (!kind)
            return;
        const double y = event->position().y();
        // The destination is the row boundary nearest the drop point: half a row is added before
        // dividing by the row height. A drop at y = 55 gives (55 + 20) / 40 = 1.875, truncated to
        // 1, the slot before the second row, while y = 10 gives 0. The clamp keeps points above
        // the list at 0 and points below it at the row count, meaning after the last row.
        const std::size_t destination =
            std::size_t(std::clamp(int((y + rowHeight / 2.0) / rowHeight), 0, int(kinds.size())));
        event->acceptProposedAction();
        drop_(*kind, destination);
    }

private:
    // Called with the dropped kind and the destination slot; MenuBarPane turns the call into a
    // move.
    std::function<void(ModuleKind, std::size_t)> drop_;
};

} // namespace

MenuBarPane::MenuBarPane(const PanelEnv& env, MenuBarPreviewSource preview, QWidget* parent)
    : QWidget(parent), env_(env) {
    const Appearance appearance = env.appearance;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(appearance, this);
    layout->addWidget(form);

    auto* previewBlock = new QWidget;
    auto* previewLayout = new QVBoxLayout(previewBlock);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(8);
    preview_ = new MenuBarPreview(env, std::move(preview), previewBlock);
    previewLayout->addWidget(preview_);
    QLabel* caption = formLabel(
        QStringLiteral("Drag to reorder. Items appear in the menu bar from left to right."), 11,
        Tint::secondaryText, appearance, previewBlock, true);
    caption->setContentsMargins(4, 0, 4, 0);
    previewLayout->addWidget(caption);
    form->addWidget(previewBlock);

    // The module section is rebuilt from the configuration after every change.
    FormSection* modules = form->addSection();
    auto* host = new QWidget;
    moduleHost_ = new QVBoxLayout(host);
    moduleHost_->setContentsMargins(0, 0, 0, 0);
    modules->addRow(host);

    FormSection* options = form->addSection();
    monochrome_ = new SwitchToggle(appearance);
    options->addLabeledRow(QStringLiteral("Monochrome menu bar"), monochrome_);
    // clicked fires only on user activation, so refreshOptions's setChecked does not write back
    // into the settings.
    connect(monochrome_, &QAbstractButton::clicked, this,
            [this](bool on) { env_.settings->update([&](Config& c) { c.monochrome = on; }); });
    sensor_ = new QComboBox;
    sensor_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    options->addLabeledRow(QStringLiteral("Menu bar temperature"), sensor_);
    // Index 0 is the hottest-CPU choice and stores no key. Index i above it stores sensorKeys_[i -
    // 1], so index 2 with keys {a, b} stores b. Any other index, such as -1 or one past the keys,
    // changes nothing.
    connect(sensor_, &QComboBox::activated, this, [this](int index) {
        std::optional<QString> key;
        if (index > 0 && std::size_t(index) <= sensorKeys_.size())
            key = sensorKeys_[std::size_t(index - 1)];
        else if (index != 0)
            return;
        env_.settings->update([&](Config& c) { c.menubarSensorKey = key; });
    });
    sensorMode_ = new QComboBox;
    sensorMode_->addItems({QStringLiteral("Simple"), QStringLiteral("Detailed")});
    options->addLabeledRow(QStringLiteral("Sensors dropdown"), sensorMode_);
    // Only the two listed indexes map to a mode; any other index leaves the setting alone.
    connect(sensorMode_, &QComboBox::activated, this, [this](int index) {
        if (index == 0 || index == 1)
            env_.settings->update([&](Config& c) {
                c.sensorMode = index == 0 ? SensorMode::simple : SensorMode::detailed;
            });
    });
    form->finish();

    // Every settings change, whichever control or window made it, rebuilds the module rows and
    // resyncs the options; this is also how the pane's own writes reach its widgets.
    env.settings->addObserver(this, [this](const Config&, const Config&) {
        rebuildModules();
        refreshOptions();
    });
    // Without a hub there are no sensors to list, and the combo offers only the hottest-CPU
    // choice.
    if (env.hub)
        RefreshWhileShown::connect(this, env.hub, &Hub::changed, [this] { refreshOptions(); });
    // The first build runs after the observer is registered and all the widgets it touches exist.
    rebuildModules();
    refreshOptions();
}

// sources are positions among the enabled modules, and destination is a slot as EnabledList
// computes it. ModuleList works out the new full list, which is then written unconditionally.
void MenuBarPane::move(const std::set<std::size_t>& sources, std::size_t destination) {
    const auto modules = ModuleList::move(env_.settings->config().modules, sources, destination);
    env_.settings->update([&](Config& c) { c.modules = modules; });
}

// by is a signed count of places, -1 for up and +1 for down from the context menu; when
// ModuleList::step returns no list, nothing is written.
void MenuBarPane::step(ModuleKind kind, int by) {
    if (const auto modules = ModuleList::step(env_.settings->config().modules, kind, by))
        env_.settings->update([&](Config& c) { c.modules = *modules; });
}

ModuleConfig MenuBarPane::binding(ModuleKind kind) const {
    return ModuleList::read(env_.settings->config().modules, kind);
}

// Stores one module's configuration; an empty result from ModuleList::write leaves the settings
// untouched.
void MenuBarPane::setBinding(ModuleKind kind, const ModuleConfig& value) {
    if (const auto modules = ModuleList::write(env_.settings->config().modules, kind, value))
        env_.settings->update([&](Config& c) { c.modules = *modules; });
}

// Item 0 is always the hottest-CPU choice, followed by one "name (key)" label per pair, stopping
// at the shorter vector. The order matches sensorKeys_, which the activated handler relies on when
// it subtracts one.
QStringList MenuBarPane::sensorChoices(const std::vector<QString>& names,
                                       const std::vector<QString>& keys) {
    QStringList out{QStringLiteral("Hottest CPU sensor")};
    for (std::size_t i = 0; i < names.size() && i < keys.size(); ++i)
        out << names[i] + QStringLiteral(" (") + keys[i] + QStringLiteral(")");
    return out;
}

// A rebuild is needed because the hidden rows are created only while showHidden_ is true.
void MenuBarPane::setShowHidden(bool show) {
    showHidden_ = show;
    rebuildModules();
}

// The caller owns the returned menu. Move Up is disabled for the first enabled module, Move Down
// for the last, and both when none are enabled. The actions capture the kind rather than a
// position, so each step applies to wherever the module is when the action is chosen.
QMenu* MenuBarPane::contextMenu(ModuleRow* row, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const ModuleKind kind = row->module().kind;
    const std::vector<ModuleConfig> on = ModuleList::enabled(env_.settings->config().modules);
    QAction* up =
        menu->addAction(QStringLiteral("Move Up"), this, [this, kind] { step(kind, -1); });
    up->setEnabled(!on.empty() && on.front().kind != kind);
    QAction* down =
        menu->addAction(QStringLiteral("Move Down"), this, [this, kind] { step(kind, +1); });
    down->setEnabled(!on.empty() && on.back().kind != kind);
    return menu;
}

bool MenuBarPane::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        // Only enabled rows get the context menu; hidden rows never install this filter.
        for (ModuleRow* row : enabledRows_) {
            if (row == watched) {
                QMenu* menu = contextMenu(row, this);
                // The popup frees itself once dismissed, rather than living on as a child of the
                // pane.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
                return true;
            }
        }
    }
    // A release anywhere on the header toggles the hidden list, and returning true stops the event
    // here.
    if (watched == hiddenHeader_ && event->type() == QEvent::MouseButtonRelease) {
        setShowHidden(!showHidden_);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MenuBarPane::rebuildModules() {
    // The old rows may be the ones whose signal led here: they go once control returns.
    if (modules_) {
        modules_->hide();
        modules_->deleteLater();
    }
    // The row lists are emptied before the new rows are made, so eventFilter never matches a row
    // from the old build.
    enabledRows_.clear();
    hiddenRows_.clear();
    const Appearance appearance = env_.appearance;
    const std::vector<ModuleConfig>& all = env_.settings->config().modules;
    modules_ = new QWidget;
    auto* layout = new QVBoxLayout(modules_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Makes, for each kind, the callback that a row calls with its edited configuration.
    const auto write = [this](ModuleKind kind) {
        return [this, kind](const ModuleConfig& value) { setBinding(kind, value); };
    };

    const std::vector<ModuleConfig> on = ModuleList::enabled(all);
    auto* list = new EnabledList(
        [this](ModuleKind kind, std::size_t destination) {
            // Reads the configuration at drop time instead of using the captured list, and moves
            // the kind only if it is currently enabled; a kind not among the enabled modules
            // changes nothing.
            const auto enabled = ModuleList::enabled(env_.settings->config().modules);
            for (std::size_t i = 0; i < enabled.size(); ++i) {
                if (enabled[i].kind == kind)
                    move({i}, destination);
            }
        },
        modules_);
    enabledList_ = list;
    // The fixed height of rows times 40 keeps the drop arithmetic in line with the layout; with no
    // enabled modules the list is zero high.
    list->setFixedHeight(int(on.size()) * rowHeight);
    auto* listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    for (const ModuleConfig& m : on) {
        list->kinds.push_back(m.kind);
        auto* row = new ModuleRow(m, write(m.kind), true, appearance, list);
        row->setContentsMargins(0, 4, 0, 4);
        row->setFixedHeight(rowHeight);
        row->installEventFilter(this);
        enabledRows_.push_back(row);
        listLayout->addWidget(row);
    }
    layout->addWidget(list);

    const std::vector<ModuleConfig> off = ModuleList::disabled(all);
    // Cleared so that eventFilter never compares against widgets inside the container being
    // deleted; they stay null when no module is hidden.
    hiddenHeader_ = nullptr;
    hiddenNames_ = nullptr;
    hiddenCount_ = nullptr;
    if (!off.empty()) {
        auto* header = new QWidget(modules_);
        header->setCursor(Qt::PointingHandCursor);
        header->setAccessibleDescription(QStringLiteral("button"));
        header->setFixedHeight(32);
        auto* headerLayout = new QHBoxLayout(header);
        headerLayout->setContentsMargins(0, 0, 0, 0);
        headerLayout->setSpacing(8);
        hiddenNames_ =
            formLabel(ModuleList::hiddenNames(all), 13, Tint::secondaryText, appearance, header);
        // An Ignored horizontal policy lets the name list shrink below its text width, down to 40,
        // instead of widening the pane.
        hiddenNames_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        hiddenNames_->setMinimumWidth(40);
        headerLayout->addWidget(hiddenNames_, 1);
        // When expanded, the label offers Hide; when collapsed, it shows ModuleList's count text
        // for the hidden modules.
        hiddenCount_ =
            formLabel(showHidden_ ? QStringLiteral("Hide") : ModuleList::hiddenCount(off.size()),
                      12, Tint::secondaryText, appearance, header);
        headerLayout->addWidget(hiddenCount_);
        chevron_ = new SymbolIcon(QStringLiteral("chevron.right"), 10,
                                  color(Tint::tertiaryText, appearance), header);
        chevron_->setRotation(showHidden_ ? 90 : 0);
        headerLayout->addWidget(chevron_);
        header->installEventFilter(this);
        hiddenHeader_ = header;
        layout->addWidget(header);
        // Hidden rows get no event filter and sit outside EnabledList, so they have neither a
        // context menu nor the list's drop handling.
        if (showHidden_) {
            for (const ModuleConfig& m : off) {
                auto* row = new ModuleRow(m, write(m.kind), false, appearance, modules_);
                hiddenRows_.push_back(row);
                layout->addWidget(row);
            }
        }
    }
    moduleHost_->addWidget(modules_);
}

void MenuBarPane::refreshOptions() {
    const Config& config = env_.settings->config();
    monochrome_->setChecked(config.monochrome);
    std::vector<QString> names;
    std::vector<QString> keys;
    if (env_.hub) {
        // Only temperature sensors are offered, and names and keys stay index-aligned.
        for (const Sensor& sensor : env_.hub->sensors.sensors) {
            if (sensor.kind == SensorKind::temperature) {
                names.push_back(sensor.name);
                keys.push_back(sensor.key);
            }
        }
    }
    // Blocking the combo's signals keeps the repopulation and reselection below from reaching any
    // handler.
    const QSignalBlocker blockSensor(sensor_);
    const QStringList labels = sensorChoices(names, keys);
    QStringList current;
    for (int i = 0; i < sensor_->count(); ++i)
        current << sensor_->itemText(i);
    // Items are replaced only when the labels differ, so an unchanged sensor list on a hub tick
    // leaves the combo untouched.
    if (current != labels) {
        sensor_->clear();
        sensor_->addItems(labels);
    }
    sensorKeys_ = keys;
    // 0 means no stored key, and a stored key found among the sensors selects the label one past
    // its index. A key that is no longer present leaves -1, an empty selection. With duplicate
    // keys, the last match wins.
    int selected = -1;
    if (!config.menubarSensorKey) {
        selected = 0;
    } else {
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (keys[i] == *config.menubarSensorKey)
                selected = int(i) + 1;
        }
    }
    sensor_->setCurrentIndex(selected);
    const QSignalBlocker blockMode(sensorMode_);
    sensorMode_->setCurrentIndex(config.sensorMode == SensorMode::simple ? 0 : 1);
}

} // namespace morvanex::ui
