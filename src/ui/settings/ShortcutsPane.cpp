/*
 * Builds the shortcuts pane: one recorder row per hot-key action, split into a dropdown section
 * and an actions section, then a note and a clear-all button. Each recorder callback and the
 * clear-all button act on the shared ShortcutSession and then call refresh. refresh redraws every
 * row from the stored config, the session's recording state and the hot-key center's failures, and
 * it also runs on each settings change through the observer added at the end of the constructor.
 * Whether global shortcuts are offered is fixed at construction and picks both the dropdown footer
 * text and whether failures are shown as taken.
 */
#include "ui/settings/ShortcutsPane.h"

#include "base/AppSettings.h"
#include "platform/Display.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/ShortcutBindings.h"
#include "ui/settings/ShortcutRecorder.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace morvanex::ui {
namespace {

// The row's label: the action's symbol in a 22-point column, then its title.
QWidget* actionLabel(const HotKeyAction& action, Appearance appearance) {
    auto* label = new QWidget;
    auto* layout = new QHBoxLayout(label);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* icon = new SymbolIcon(ShortcutBindings::symbol(action), 13,
                                color(Tint::secondaryText, appearance), label);
    // The symbol sits in a column of fixed width 22, so the titles of all rows start at the same x
    // whatever each icon's own width.
    auto* column = new QWidget(label);
    column->setFixedWidth(22);
    auto* columnLayout = new QHBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addWidget(column);
    layout->addWidget(
        formLabel(ShortcutBindings::title(action), 13, Tint::primaryText, appearance, label));
    return label;
}

} // namespace

// Probed on each call from the process environment: a Wayland session yields refusedByWayland, any
// other session yields offered.
ShortcutsPane::GlobalShortcuts ShortcutsPane::sessionShortcuts() {
    return platform::waylandSession(platform::DisplayProbe::fromEnvironment())
               ? GlobalShortcuts::refusedByWayland
               : GlobalShortcuts::offered;
}

// Delegates with the probed session value; the other constructor takes the value explicitly.
ShortcutsPane::ShortcutsPane(const PanelEnv& env, HotKeyCenter& hotKeys, QWidget* parent)
    : ShortcutsPane(env, hotKeys, sessionShortcuts(), parent) {}

ShortcutsPane::ShortcutsPane(const PanelEnv& env, HotKeyCenter& hotKeys,
                             GlobalShortcuts globalShortcuts, QWidget* parent)
    : QWidget(parent), env_(env), hotKeys_(hotKeys), globalShortcuts_(globalShortcuts),
      session_(*env.settings, hotKeys) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(env.appearance, this);
    layout->addWidget(form);

    // Each group keeps the order of HotKeyAction::all().
    std::vector<HotKeyAction> dropdowns;
    std::vector<HotKeyAction> others;
    for (const HotKeyAction& action : HotKeyAction::all())
        (action.kind == HotKeyAction::Kind::dropdown ? dropdowns : others).push_back(action);

    // Each callback captures its own action by value, so a row always reports the action it was
    // built for, and each ends in refresh so every recorder shows the session's new state, not
    // only the one clicked. Recorders are keyed by action id; an id seen twice keeps only the
    // later recorder in the map.
    const auto addRows = [&](FormSection* section, const std::vector<HotKeyAction>& actions) {
        for (const HotKeyAction& action : actions) {
            ShortcutRecorder::Callbacks callbacks;
            callbacks.onStart = [this, action] {
                session_.start(action);
                refresh();
            };
            // The recorded key, possibly empty, goes to the session together with the action; the
            // session decides what is stored.
            callbacks.onRecord = [this, action](std::optional<HotKey> key) {
                session_.assign(key, action);
                refresh();
            };
            callbacks.onCancel = [this] {
                session_.cancel();
                refresh();
            };
            auto* recorder = new ShortcutRecorder(env.appearance, std::move(callbacks));
            recorders_[action.id()] = recorder;
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            rowLayout->addWidget(actionLabel(action, env.appearance));
            rowLayout->addStretch(1);
            recorder->setParent(row);
            rowLayout->addWidget(recorder);
            section->addRow(row);
        }
    };

    FormSection* open = form->addSection(QStringLiteral("Open a dropdown"));
    addRows(open, dropdowns);
    // The footer is kept in dropdownFooter_ for the accessor; its wording follows
    // globalShortcuts_, which does not change after construction.
    dropdownFooter_ = open->setFooter(
        globalShortcuts_ == GlobalShortcuts::offered
            ? QStringLiteral("Works from any app. Press the shortcut again to close the dropdown. "
                             "Items that aren't in the menu bar open under the leftmost Morvanex "
                             "item.")
            : QStringLiteral("Wayland doesn't let apps use global shortcuts, so these work only "
                             "when you log in to an X11 session. There, pressing a shortcut "
                             "again closes its dropdown, and items that aren't in the menu bar "
                             "open under the leftmost Morvanex item."));

    FormSection* actions = form->addSection(QStringLiteral("Actions"));
    addRows(actions, others);

    FormSection* last = form->addSection();
    // The note (when there is one) above the button, in one row.
    auto* lastRow = new QWidget;
    auto* lastLayout = new QVBoxLayout(lastRow);
    lastLayout->setContentsMargins(0, 0, 0, 0);
    lastLayout->setSpacing(8);
    // Starts empty; refresh fills it from the session's note and hides it when there is none.
    note_ = formLabel(QString(), 11, Tint::secondaryText, env.appearance, lastRow, true);
    lastLayout->addWidget(note_);
    clearAll_ = new QPushButton(QStringLiteral("Clear All Shortcuts"), lastRow);
    lastLayout->addWidget(clearAll_, 0, Qt::AlignLeft);
    last->addRow(lastRow);
    last->setFooter(QStringLiteral(
        "Click a shortcut, then press the keys. It needs Ctrl, Alt or Super (function keys work "
        "alone). Esc cancels, Delete clears. The desktop's own shortcuts, like Super+Space for the "
        "input source, win over Morvanex's, so pick combinations they don't use."));
    connect(clearAll_, &QPushButton::clicked, this, [this] {
        session_.clearAll();
        refresh();
    });
    form->finish();

    // Called once here so the rows, note and button reflect the stored bindings before any change
    // arrives.
    env.settings->addObserver(this, [this](const Config&, const Config&) { refresh(); });
    refresh();
}

// Returns nullptr for an action that has no row.
ShortcutRecorder* ShortcutsPane::recorder(const HotKeyAction& action) const {
    const auto it = recorders_.find(action.id());
    return it == recorders_.end() ? nullptr : it->second;
}

// For each recorder the key is looked up by action id in config.hotKeys, with a missing id shown
// as no key. A row is marked recording only when its id equals session_.recording(), and taken
// only when shortcuts are offered and the id is in hotKeys_.failed. Clear All is enabled only
// while at least one binding is stored.
void ShortcutsPane::refresh() {
    const Config& config = env_.settings->config();
    for (const auto& [id, recorder] : recorders_) {
        const auto it = config.hotKeys.find(id);
        const std::optional<HotKey> key =
            it == config.hotKeys.end() ? std::nullopt : std::optional<HotKey>(it->second);
        // Under Wayland every shortcut is refused alike, which the footer says once; no other
        // app is to blame.
        const bool taken =
            globalShortcuts_ == GlobalShortcuts::offered && hotKeys_.failed.count(id) > 0;
        recorder->setState(key, session_.recording() == id, taken);
    }
    note_->setText(session_.note().value_or(QString()));
    note_->setVisible(session_.note().has_value());
    clearAll_->setEnabled(!config.hotKeys.empty());
}

} // namespace morvanex::ui
