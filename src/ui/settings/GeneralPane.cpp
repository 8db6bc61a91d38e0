/*
 * Builds the General settings pane from sections: appearance, open at login and the update
 * interval, units, graph history (only when the hub has a history store), network and disks, and a
 * note on what needs root. Each control writes to AppSettings through update the moment the user
 * acts. refresh(), called from the settings observer, sets every picker, field and switch back to
 * the stored Config. Open at Login goes to the autostart entry, not Config, and is set back when
 * that fails. Clearing the history first checks the refusal cases, then asks the store whether
 * another copy records it, confirms, and clears; each store reply is guarded by a QPointer because
 * the pane may be gone by then. Sources gathers the platform objects and dialogs, so other ones
 * can be passed in.
 */
#include "ui/settings/GeneralPane.h"

#include "app/Hub.h"
#include "base/AppSettings.h"
#include "base/Fmt.h"
#include "base/ShownText.h"
#include "history/HistoryStore.h"
#include "ui/kit/AppearancePicker.h"
#include "ui/kit/Fonts.h"
#include "ui/settings/RefreshWhileShown.h"
#include "ui/settings/SettingsForm.h"
#include "ui/settings/SwitchToggle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace morvanex::ui {
namespace {

QComboBox* picker(const QStringList& labels) {
    auto* box = new QComboBox;
    box->addItems(labels);
    // The picker's width follows its longest label.
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return box;
}

// Maps a combo index to the same index in allCases<E>(), so the labels passed to picker() must be
// in the order allCases gives. For example, the third temperature label writes allCases()[2]. The
// box is the connection's context, so the connection ends with the box.
template <typename E> void bindEnumPicker(QComboBox* box, AppSettings& settings, E Config::*field) {
    QObject::connect(box, &QComboBox::activated, box, [&settings, field](int index) {
        const auto& cases = allCases<E>();
        // An index outside the cases, such as -1, writes nothing.
        if (index < 0 || std::size_t(index) >= cases.size())
            return;
        settings.update([&](Config& c) { c.*field = cases[std::size_t(index)]; });
    });
}

// Returns -1 for a value not among the cases, which leaves the combo with no selection.
template <typename E> int caseIndex(E value) {
    const auto& cases = allCases<E>();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (cases[i] == value)
            return int(i);
    }
    return -1;
}

} // namespace

// The constructor builds the interval picker's labels from this list in this order, so a combo
// index is an index here.
const std::vector<std::pair<QString, double>>& GeneralPane::intervalChoices() {
    static const std::vector<std::pair<QString, double>> choices = {
        {QStringLiteral("1 second"), 1.0},    {QStringLiteral("2 seconds"), 2.0},
        {QStringLiteral("3 seconds"), 3.0},   {QStringLiteral("5 seconds"), 5.0},
        {QStringLiteral("10 seconds"), 10.0},
    };
    return choices;
}

std::optional<int> GeneralPane::intervalIndex(double seconds) {
    const auto& choices = intervalChoices();
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // The comparison is exact, so a stored 2.5 matches nothing and refresh sets the picker to
        // -1.
        if (choices[i].second == seconds)
            return int(i);
    }
    return std::nullopt;
}

// Runs modally through exec(). It returns true only when Clear History was clicked; Cancel or
// closing the box gives false.
bool GeneralPane::defaultConfirmClear(QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Clear all graph history?"));
    box.setText(QStringLiteral("Clear all graph history?"));
    box.setInformativeText(
        QStringLiteral("The 1H, 24H, 7D and 30D graphs will start again from now."));
    QPushButton* clear =
        box.addButton(QStringLiteral("Clear History"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.exec();
    return box.clickedButton() == clear;
}

void GeneralPane::defaultTellClearRefused(QWidget* parent, const ClearRefusal& refusal) {
    // As the alert below: the window may close, and the pane go, while the box is open.
    auto* box = new QMessageBox(QMessageBox::Information, QString(), refusal.text, QMessageBox::Ok,
                                parent ? parent->window() : nullptr);
    box->setInformativeText(refusal.detail);
    // No one keeps the pointer, so deleting on close frees the box after OK; open() returns at
    // once, unlike exec().
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// clearHistory calls this twice: first with the store's read-only flag and false before asking the
// store, then with false and the store's answer. A read-only store is refused first, whatever the
// second flag.
std::optional<GeneralPane::ClearRefusal> GeneralPane::clearRefusal(bool readOnly,
                                                                   bool recordedElsewhere) {
    if (readOnly)
        return ClearRefusal{QStringLiteral("This copy of Morvanex only reads the history."),
                            QStringLiteral("It is cleared in the copy that records it.")};
    if (recordedElsewhere)
        return ClearRefusal{
            QStringLiteral("The history is recorded by another copy of Morvanex."),
            QStringLiteral("It is cleared there, in that copy's settings window; this copy "
                           "clears nothing.")};
    // A history that cannot be written now may still be cleared (a full disk): it is tried, and
    // a failure said after.
    return std::nullopt;
}

std::optional<GeneralPane::HistoryNote> GeneralPane::historyNote(const QString& writeProblem,
                                                                 bool recordedElsewhere) {
    // How every copy but the first runs, and no fault: it shows the history meanwhile.
    if (recordedElsewhere)
        return HistoryNote{QStringLiteral("Another copy of Morvanex records the history; this one "
                                          "records once it has ended."),
                           Tint::secondaryText};
    // With no problem and no other recorder there is no note, and the label is hidden. A problem
    // "disk full" gives, in red, "The history cannot be written: disk full".
    if (writeProblem.isEmpty())
        return std::nullopt;
    return HistoryNote{QStringLiteral("The history cannot be written: ") + writeProblem, Tint::red};
}

void GeneralPane::defaultTellNotCleared(QWidget* parent, const QString& sentence) {
    // Owned by the window and shown without an event loop of its own: the window may close, and
    // the pane go, while the alert is open.
    auto* box = new QMessageBox(QMessageBox::Warning, QString(), sentence, QMessageBox::Ok,
                                parent ? parent->window() : nullptr);
    // Deleted when closed, since only the window owns it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

// Delegates with default Sources: the standard defaults, the real autostart entry and the default
// dialogs.
GeneralPane::GeneralPane(const PanelEnv& env, QWidget* parent)
    : GeneralPane(env, Sources{}, parent) {}

GeneralPane::GeneralPane(const PanelEnv& env, Sources sources, QWidget* parent)
    : QWidget(parent), env_(env), sources_(std::move(sources)) {
    AppSettings& settings = *env.settings;
    const Appearance appearance = env.appearance;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new SettingsForm(appearance, this);
    layout->addWidget(form);

    // Appearance.
    FormSection* look = form->addSection();
    // The picker stores through the defaults it is given and then calls the apply callable, both
    // taken from sources_.
    auto* appearancePicker = new AppearancePicker(sources_.defaults);
    appearancePicker->setAppearance(appearance);
    appearancePicker->setApply(sources_.applyAppearance);
    look->addLabeledRow(QStringLiteral("Appearance"), appearancePicker);
    look->setFooter(QStringLiteral(
        "Applies to the dropdowns and this window. Menu bar items follow the menu bar."));

    // Login and interval.
    FormSection* general = form->addSection();
    auto* loginRow = new QWidget;
    auto* loginLayout = new QVBoxLayout(loginRow);
    loginLayout->setContentsMargins(0, 0, 0, 0);
    loginLayout->setSpacing(4);
    auto* toggleLine = new QWidget(loginRow);
    auto* toggleLayout = new QHBoxLayout(toggleLine);
    toggleLayout->setContentsMargins(0, 0, 0, 0);
    toggleLayout->addWidget(
        formLabel(QStringLiteral("Open at Login"), 13, Tint::primaryText, appearance, toggleLine));
    toggleLayout->addStretch(1);
    login_ = new SwitchToggle(appearance, false, toggleLine);
    login_->setAccessibleName(QStringLiteral("Open at Login"));
    // The state is read from the autostart entry before the toggled connection below, so the
    // initial value triggers no enable or disable.
    login_->setChecked(sources_.autostart.isEnabled());
    toggleLayout->addWidget(login_);
    loginLayout->addWidget(toggleLine);
    // Stays hidden until enabling or disabling autostart fails.
    loginError_ = formLabel(QString(), 10, Tint::red, appearance, loginRow, true);
    loginError_->hide();
    loginLayout->addWidget(loginError_);
    general->addRow(loginRow);
    connect(login_, &QAbstractButton::toggled, this, &GeneralPane::loginChanged);

    QStringList intervalLabels;
    for (const auto& [label, seconds] : intervalChoices())
        intervalLabels << label;
    interval_ = picker(intervalLabels);
    general->addLabeledRow(QStringLiteral("Update interval"), interval_);
    // Only indices inside intervalChoices write; the combo's items are that list's labels in
    // order.
    connect(interval_, &QComboBox::activated, this, [&settings](int index) {
        const auto& choices = intervalChoices();
        if (index >= 0 && std::size_t(index) < choices.size())
            settings.update(
                [&](Config& c) { c.updateInterval = choices[std::size_t(index)].second; });
    });

    // Units.
    FormSection* units = form->addSection(QStringLiteral("Units"));
    temperature_ = picker({QStringLiteral("Celsius (°C)"), QStringLiteral("Fahrenheit (°F)"),
                           QStringLiteral("Kelvin (K)")});
    units->addLabeledRow(QStringLiteral("Temperature"), temperature_);
    bindEnumPicker(temperature_, settings, &Config::temperatureUnit);
    bandwidth_ =
        picker({QStringLiteral("Bytes (KB/s, MB/s)"), QStringLiteral("Bits (Kb/s, Mb/s)")});
    units->addLabeledRow(QStringLiteral("Bandwidth"), bandwidth_);
    // Index 0 is bytes and index 1 is bits, stored as the bandwidthBits flag; any other index
    // writes nothing.
    connect(bandwidth_, &QComboBox::activated, this, [&settings](int index) {
        if (index == 0 || index == 1)
            settings.update([&](Config& c) { c.bandwidthBits = index == 1; });
    });
    wind_ = picker({QStringLiteral("km/h"), QStringLiteral("mph"), QStringLiteral("m/s"),
                    QStringLiteral("kn")});
    units->addLabeledRow(QStringLiteral("Wind speed"), wind_);
    bindEnumPicker(wind_, settings, &Config::windUnit);

    // Graph history, only with a store.
    if (env.hub && env.hub->history) {
        FormSection* history = form->addSection();
        auto* column = new QWidget;
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(4);
        auto* content = new QWidget(column);
        auto* contentLayout = new QHBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        contentLayout->setSpacing(10);
        historySize_ = formLabel(QString(), 13, Tint::secondaryText, appearance, content);
        contentLayout->addWidget(historySize_, 0, Qt::AlignVCenter);
        // Its click leads to clearHistory, which may refuse before any dialog asks.
        clearHistory_ = new QPushButton(QStringLiteral("Clear History…"), content);
        contentLayout->addWidget(clearHistory_, 0, Qt::AlignVCenter);
        columnLayout->addWidget(content);
        // Beside the size, because that is where a history that stopped growing shows; its
        // colour is the note's.
        historyProblem_ = formLabel(QString(), 10, Tint::secondaryText, appearance, column, true);
        historyProblem_->hide();
        columnLayout->addWidget(historyProblem_);
        history->addLabeledRow(QStringLiteral("Graph history"), column);
        history->setFooter(
            QStringLiteral("Morvanex keeps 30 days of graph history on this computer, "
                           "for the 1H · 24H · 7D · 30D ranges in the dropdowns."));
        connect(clearHistory_, &QPushButton::clicked, this, &GeneralPane::clearHistory);
        // Each hub change re-measures the size and recomputes the note; the call that follows
        // fills both in at once.
        RefreshWhileShown::connect(this, env.hub, &Hub::changed, [this] { refreshHistorySize(); });
        refreshHistorySize();
    }

    // Network and disks.
    FormSection* network = form->addSection(QStringLiteral("Network & Disks"));
    ping_ = new QLineEdit;
    ping_->setMinimumWidth(180);
    // No host name is longer; a stored text of megabytes is shown cut, not laid out whole.
    ping_->setMaxLength(int(shownTextLimit));
    network->addLabeledRow(QStringLiteral("Ping address"), ping_);
    // textEdited fires only on typing, not on setText in refresh, so refresh writing the field
    // back does not store the text again.
    connect(ping_, &QLineEdit::textEdited, this, [&settings](const QString& text) {
        settings.update([&](Config& c) { c.pingHost = text; });
    });
    networkDisks_ = new SwitchToggle(appearance);
    network->addLabeledRow(QStringLiteral("Show network disks"), networkDisks_);
    // clicked, unlike toggled, is not emitted by setChecked, so refresh setting the switch writes
    // nothing back.
    connect(networkDisks_, &QAbstractButton::clicked, this,
            [&settings](bool on) { settings.update([&](Config& c) { c.showNetworkDisks = on; }); });
    removableDisks_ = new SwitchToggle(appearance);
    network->addLabeledRow(QStringLiteral("Show removable disks"), removableDisks_);
    connect(removableDisks_, &QAbstractButton::clicked, this, [&settings](bool on) {
        settings.update([&](Config& c) { c.showRemovableDisks = on; });
    });

    // What needs root here: setting fan speeds, a disk's S.M.A.R.T. records and the traffic
    // of each process take privileges, and other users' processes are listed but their disk
    // activity (/proc/PID/io) is theirs and root's alone, as is ending them.
    FormSection* notice = form->addSection(QStringLiteral("Not available without root"));
    notice->addRow(formLabel(
        QStringLiteral("Fan control, S.M.A.R.T. disk health and per-process network usage need "
                       "root privileges, as do the disk activity of other users' processes and "
                       "quitting them. Morvanex runs as you and never asks for root."),
        10, Tint::secondaryText, appearance, nullptr, true));
    form->finish();

    // Any settings change refreshes every control. The call after it fills them in for the first
    // time.
    settings.addObserver(this, [this](const Config&, const Config&) { refresh(); });
    refresh();
}

void GeneralPane::loginChanged(bool on) {
    // Setting the toggle back after a failure is no request of the user's.
    if (correctingLogin_)
        return;
    // Each call returns an error text on failure and nothing on success.
    const std::optional<QString> error =
        on ? sources_.autostart.enable() : sources_.autostart.disable();
    if (!error) {
        loginError_->hide();
        loginError_->clear();
        return;
    }
    loginError_->setText(*error);
    loginError_->show();
    // setChecked emits toggled, which comes straight back here. The flag makes that call return,
    // so setting the switch back does not call enable or disable again. If enabling fails and
    // isEnabled() is false, the switch simply returns to off.
    correctingLogin_ = true;
    login_->setChecked(sources_.autostart.isEnabled());
    correctingLogin_ = false;
}

void GeneralPane::clearHistory() {
    // The hub or its store may be absent; the button exists only with a store, but this is checked
    // again at click time.
    HistoryStore* store = env_.hub ? env_.hub->history.get() : nullptr;
    if (!store)
        return;
    // False is passed for recordedElsewhere because that is asked of the store below; this pass
    // only catches a read-only store.
    if (const auto refusal = clearRefusal(store->isReadOnly(), false)) {
        sources_.tellClearRefused(this, *refusal);
        return;
    }
    // Whether another copy records the history, as of the click (it may have ended a moment
    // ago): asking whether to clear, where nothing would be cleared, promises what will not
    // happen. The store's queue looks; the window's thread waits for nothing.
    QPointer<GeneralPane> self(this);
    store->askRecordedElsewhere([self](bool recordedElsewhere) {
        // The pane may have been destroyed before the store answered; the QPointer is then null
        // and the answer is dropped.
        if (!self)
            return;
        if (const auto refusal = clearRefusal(false, recordedElsewhere)) {
            self->sources_.tellClearRefused(self, *refusal);
            return;
        }
        self->confirmAndClear();
    });
}

// Called from the store's answer, so the store is looked up again instead of being carried over.
void GeneralPane::confirmAndClear() {
    HistoryStore* store = env_.hub ? env_.hub->history.get() : nullptr;
    // The default confirmClear blocks in exec() until the user answers; nothing is cleared unless
    // it returns true.
    if (!store || !sources_.confirmClear(this))
        return;
    QPointer<GeneralPane> self(this);
    // An empty notCleared means the history was cleared; the size is re-measured in either case.
    store->clear([self](const QString& notCleared) {
        if (!self)
            return;
        self->refreshHistorySize();
        if (!notCleared.isEmpty())
            self->sources_.tellNotCleared(self, QStringLiteral("The history was not cleared: ") +
                                                    notCleared + '.');
    });
}

void GeneralPane::refreshHistorySize() {
    // Null when the pane was built without a history store, so there is nothing to show.
    if (!historySize_)
        return;
    HistoryStore* store = env_.hub ? env_.hub->history.get() : nullptr;
    // A preview, or a pane without a store, reads the size synchronously through the static
    // HistoryStore::fileSize().
    if (env_.previewOverrides.isPreview || !store) {
        // A render draws once, and has no queue to wait for.
        historySize_->setText(Fmt::bytes(double(HistoryStore::fileSize()), 1000));
    } else if (!sizeAsked_) {
        // Measured on the history's queue: its folder may not answer, and this is the window's
        // thread. One measure at a time, however many ticks come meanwhile.
        sizeAsked_ = true;
        QPointer<GeneralPane> self(this);
        store->fileSize([self](std::int64_t bytes) {
            if (!self)
                return;
            // The flag is reset before the text is set, so the next hub change may ask again.
            self->sizeAsked_ = false;
            self->historySize_->setText(Fmt::bytes(double(bytes), 1000));
        });
    }
    // The note is worked out on every call, even while a size request is still outstanding.
    const std::optional<HistoryNote> note =
        store ? historyNote(store->writeProblem(), store->recordedElsewhere()) : std::nullopt;
    historyProblem_->setText(note ? note->text : QString());
    if (note)
        setFormLabelTint(historyProblem_, note->tint, env_.appearance);
    historyProblem_->setVisible(note.has_value());
}

void GeneralPane::refresh() {
    const Config& config = env_.settings->config();
    // The four pickers stay silent until the blockers go out of scope at the end of refresh.
    const QSignalBlocker b1(interval_), b2(temperature_), b3(bandwidth_), b4(wind_);
    // A stored interval that matches no choice leaves the picker with no selection.
    interval_->setCurrentIndex(intervalIndex(config.updateInterval).value_or(-1));
    temperature_->setCurrentIndex(caseIndex(config.temperatureUnit));
    bandwidth_->setCurrentIndex(config.bandwidthBits ? 1 : 0);
    wind_->setCurrentIndex(caseIndex(config.windUnit));
    // The field is compared with the stored text cut to the field's limit. While the user types,
    // the text already matches, so setText is skipped and the cursor is not reset.
    if (const QString shown = config.pingHost.left(ping_->maxLength()); ping_->text() != shown)
        ping_->setText(shown);
    // setChecked does not emit the clicked signal these switches are connected to, so nothing is
    // written back.
    networkDisks_->setChecked(config.showNetworkDisks);
    removableDisks_->setChecked(config.showRemovableDisks);
}

} // namespace morvanex::ui
