/*
 * Edits the world clocks, the menu-bar clock label and week numbering, followed by an embedded
 * CalendarPane. The clock rows are built from config.worldClocks and config.menubarClocks and
 * rebuilt only when either list differs from the copy last shown; their time labels alone are
 * updated on each hub tick while the pane is shown. Typing in the query field offers up to six
 * matching zone identifiers not yet added. Adding, removing or toggling a clock only writes the
 * config; the observer's refresh then redraws the pane.
 */
#include "ui/settings/WorldClockPane.h"

#include "app/Hub.h"
#include "base/AppSettings.h"
#include "base/Fmt.h"
#include "platform/ListedTimeZone.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/settings/CalendarPane.h"
#include "ui/settings/PaneForm.h"
#include "ui/settings/RefreshWhileShown.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimeZone>
#include <QToolButton>

namespace morvanex::ui {

namespace {

// Widgets are hidden and unparented at once but deleted later, because the button whose click led
// here, such as an Add suggestion or a row's checkbox, can be among them.
void clear(QVBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        delete item;
    }
}

// With stretch, the widget keeps its own width and sits at the left of the row.
QWidget* line(QWidget* first, bool stretch = true) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(first);
    if (stretch)
        layout->addStretch(1);
    return row;
}

} // namespace

// Takes the last non-empty path piece and turns underscores into spaces: "America/New_York" gives
// "New York", "UTC" stays "UTC", and a string of only slashes is returned unchanged.
QString WorldClockPane::cityName(const QString& identifier) {
    const QStringList pieces = identifier.split(u'/', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return identifier;
    QString city = pieces.last();
    city.replace(u'_', u' ');
    return city;
}

// The term is trimmed of spaces and tabs and its spaces become underscores, so "new york" matches
// "America/New_York" case-insensitively. Terms shorter than two characters match nothing. Zones
// already in clocks are skipped, results keep the order of zones, and the scan stops at six.
QStringList WorldClockPane::matches(const QString& query, const QStringList& clocks,
                                    const QByteArrayList& zones) {
    qsizetype begin = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(query[begin]))
        ++begin;
    while (end > begin && blank(query[end - 1]))
        --end;
    QString term = query.mid(begin, end - begin);
    term.replace(u' ', u'_');
    QStringList found;
    if (term.size() < 2)
        return found;
    for (const QByteArray& zone : zones) {
        const QString identifier = QString::fromUtf8(zone);
        if (identifier.contains(term, Qt::CaseInsensitive) && !clocks.contains(identifier)) {
            found.append(identifier);
            if (found.size() == 6)
                break;
        }
    }
    return found;
}

// Any value other than city gets the abbreviation title.
QString WorldClockPane::labelTitle(ClockLabel label) {
    return label == ClockLabel::city ? QStringLiteral("City name")
                                     : QStringLiteral("Time zone abbreviation");
}

bool WorldClockPane::isOnMenuBar(const Config& config, const QString& identifier) {
    return config.menubarClocks.contains(identifier);
}

// Without an explicit list, the suggestions come from every zone id Qt reports as available.
WorldClockPane::WorldClockPane(const PanelEnv& env, QWidget* parent)
    : WorldClockPane(env, QTimeZone::availableTimeZoneIds(), parent) {}

WorldClockPane::WorldClockPane(const PanelEnv& env, QByteArrayList zones, QWidget* parent)
    : QWidget(parent), env_(env), zones_(std::move(zones)) {
    host_ = fillWithFormHost(this, env_.appearance);
    build();
    env_.settings->addObserver(this, [this](const Config&, const Config&) { refresh(); });
    if (env_.hub)
        RefreshWhileShown::connect(this, env_.hub, &Hub::ticked, [this] { refreshTimes(); });
    refresh();
}

void WorldClockPane::build() {
    const Appearance appearance = env_.appearance;
    PaneForm* form = host_->replaceForm();

    FormSection* clocks = form->addSection(QStringLiteral("World clocks"));
    auto* clocksBox = new QWidget;
    clocksBox->setObjectName(QStringLiteral("clocks"));
    clocks_ = new QVBoxLayout(clocksBox);
    clocks_->setContentsMargins(0, 0, 0, 0);
    clocks_->setSpacing(4);
    clocks->addRow(clocksBox);
    zoneQuery_ = new QLineEdit;
    zoneQuery_->setObjectName(QStringLiteral("zoneQuery"));
    zoneQuery_->setPlaceholderText(QStringLiteral("Add time zone (e.g. Lisbon, Tokyo, Sydney)"));
    connect(zoneQuery_, &QLineEdit::textChanged, this, [this] { refreshSuggestions(); });
    clocks->addRow(zoneQuery_);
    auto* suggestionsBox = new QWidget;
    suggestions_ = new QVBoxLayout(suggestionsBox);
    suggestions_->setContentsMargins(0, 0, 0, 0);
    suggestions_->setSpacing(2);
    suggestionsRow_ = clocks->addRow(suggestionsBox);
    clocks->setFooter(QStringLiteral(
        "Checked clocks appear in the menu bar. Your local time follows the system clock."));

    FormSection* menuBar = form->addSection(QStringLiteral("Menu bar"));
    label_ = new QComboBox;
    label_->setObjectName(QStringLiteral("clockLabel"));
    // The handler and refresh both read index 0 as city and any other index as abbreviation, which
    // matches the titles only while EnumCases lists city first.
    for (const auto& [value, name] : EnumCases<ClockLabel>::cases)
        label_->addItem(labelTitle(value));
    // activated fires only on user choice, so setting the index in refresh does not write the
    // config back.
    connect(label_, &QComboBox::activated, this, [this](int index) {
        env_.settings->update([index](Config& c) {
            c.clockLabel = index == 0 ? ClockLabel::city : ClockLabel::abbreviation;
        });
    });
    menuBar->addLabeledRow(QStringLiteral("Label"), label_);

    FormSection* calendar = form->addSection(QStringLiteral("Calendar"));
    weekNumbers_ = new QCheckBox(QStringLiteral("Show week numbers"));
    weekNumbers_->setObjectName(QStringLiteral("showWeekNumbers"));
    // toggled also fires on programmatic changes, which is why refresh blocks this box's signals
    // while setting it.
    connect(weekNumbers_, &QCheckBox::toggled, this, [this](bool on) {
        env_.settings->update([on](Config& c) { c.showWeekNumbers = on; });
    });
    calendar->addRow(weekNumbers_);

    form->addWidget(new CalendarPane(env_));
    (void)appearance;
}

void WorldClockPane::refresh() {
    const Config& config = env_.settings->config();
    {
        const QSignalBlocker blockLabel(label_);
        label_->setCurrentIndex(config.clockLabel == ClockLabel::city ? 0 : 1);
        const QSignalBlocker blockWeeks(weekNumbers_);
        weekNumbers_->setChecked(config.showWeekNumbers);
    }
    // Skipping the rebuild when both lists are unchanged keeps the existing rows, and their times,
    // when some other setting changes.
    if (config.worldClocks != shownClocks_ || config.menubarClocks != shownMenubar_) {
        shownClocks_ = config.worldClocks;
        shownMenubar_ = config.menubarClocks;
        clear(clocks_);
        const Appearance appearance = env_.appearance;
        for (const QString& identifier : config.worldClocks) {
            auto* row = new QWidget;
            row->setObjectName(QStringLiteral("clock-") + identifier);
            auto* layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(6);
            auto* check = new QCheckBox;
            check->setObjectName(QStringLiteral("menubar"));
            check->setAccessibleName(cityName(identifier));
            check->setChecked(isOnMenuBar(config, identifier));
            connect(check, &QCheckBox::toggled, this,
                    [this, identifier](bool on) { setOnMenuBar(identifier, on); });
            layout->addWidget(check);
            layout->addWidget(formText(cityName(identifier), 13, Tint::primaryText, appearance));
            layout->addWidget(formText(identifier, 13, Tint::secondaryText, appearance));
            layout->addStretch(1);
            // A time label is added only for a valid zone; its object name and zone property are
            // what refreshTimes searches for and reads.
            const QTimeZone zone = platform::listedTimeZone(identifier);
            if (zone.isValid()) {
                QLabel* time = formText(QString(), 13, Tint::secondaryText, appearance);
                time->setObjectName(QStringLiteral("time"));
                time->setProperty("zone", identifier);
                layout->addWidget(time);
            }
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("remove"));
            remove->setAutoRaise(true);
            remove->setToolTip(QStringLiteral("Remove"));
            remove->setIcon(SymbolIcon::icon(QStringLiteral("minus.circle"), 14,
                                             color(Tint::secondaryText, appearance)));
            connect(remove, &QToolButton::clicked, this,
                    [this, identifier] { this->remove(identifier); });
            layout->addWidget(remove);
            clocks_->addWidget(row);
        }
        refreshTimes();
    }
    refreshSuggestions();
}

// Uses one current instant for all labels, finding them by the object name "time" among all
// descendants, and resolves each label's zone from its stored property.
void WorldClockPane::refreshTimes() {
    const QDateTime now = QDateTime::currentDateTime();
    for (QLabel* label : findChildren<QLabel*>(QStringLiteral("time")))
        label->setText(
            Fmt::time(now, platform::listedTimeZone(label->property("zone").toString())));
}

// Rebuilt on each query edit and each refresh, so a clock just added drops out of the suggestions.
void WorldClockPane::refreshSuggestions() {
    clear(suggestions_);
    const QStringList found =
        matches(zoneQuery_->text(), env_.settings->config().worldClocks, zones_);
    for (const QString& identifier : found) {
        auto* button = new QPushButton(QStringLiteral("Add ") + identifier);
        button->setObjectName(QStringLiteral("add"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, identifier] { add(identifier); });
        suggestions_->addWidget(line(button));
    }
    suggestionsRow_->setVisible(!found.isEmpty());
}

// Removing first keeps the identifier in menubarClocks at most once; turning it on appends it at
// the end. These are two separate config updates.
void WorldClockPane::setOnMenuBar(const QString& identifier, bool on) {
    env_.settings->update([&identifier](Config& c) { c.menubarClocks.removeAll(identifier); });
    if (on)
        env_.settings->update([&identifier](Config& c) { c.menubarClocks.append(identifier); });
}

// Removed from both lists, so a deleted clock leaves no menu-bar entry behind.
void WorldClockPane::remove(const QString& identifier) {
    env_.settings->update([&identifier](Config& c) { c.worldClocks.removeAll(identifier); });
    env_.settings->update([&identifier](Config& c) { c.menubarClocks.removeAll(identifier); });
}

// matches excludes clocks already in worldClocks, so a suggestion never offers a duplicate;
// clearing the query leaves a term shorter than two characters, which hides the suggestions.
void WorldClockPane::add(const QString& identifier) {
    env_.settings->update([&identifier](Config& c) { c.worldClocks.append(identifier); });
    zoneQuery_->clear();
}

} // namespace morvanex::ui
