/*
 * Settings pane for the calendar events shown in the World Clock dropdown. It has a switch for
 * events, a day-range picker, and under them one of three things: a request for access, a notice
 * that no calendars were found, or one row per calendar with a show/hide check box. No control is
 * updated in place. rebuild() discards the whole section and builds a new one when the settings
 * observer sees a relevant field change, or when the hub reports an access state or calendar list
 * different from the snapshot taken at the last build. Hidden calendars live in Config as a list
 * of ids that the static helpers edit, and every control writes through settings->update.
 */
#include "ui/settings/CalendarPane.h"

#include "app/Hub.h"
#include "base/AppSettings.h"
#include "ui/kit/Dot.h"
#include "ui/kit/Layouts.h"
#include "ui/settings/PaneForm.h"
#include "ui/settings/RefreshWhileShown.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace morvanex::ui {

// The picker's item order follows this list, and the activated handler turns an item index back
// into days by indexing this same list.
const std::vector<std::pair<QString, std::int64_t>>& CalendarPane::dayChoices() {
    static const std::vector<std::pair<QString, std::int64_t>> choices{
        {QStringLiteral("Today"), 1},
        {QStringLiteral("Next 3 days"), 3},
        {QStringLiteral("Next 7 days"), 7}};
    return choices;
}

// A calendar counts as shown unless its id is listed, so a calendar not seen before starts out
// shown.
bool CalendarPane::isCalendarShown(const Config& config, const QString& id) {
    return !config.hiddenCalendars.contains(id);
}

void CalendarPane::showCalendar(Config& config, const QString& id) {
    config.hiddenCalendars.removeAll(id);
}

// Removing first keeps each id in the list at most once: hiding "a" twice still leaves a single
// "a".
void CalendarPane::hideCalendar(Config& config, const QString& id) {
    config.hiddenCalendars.removeAll(id);
    config.hiddenCalendars.append(id);
}

CalendarPane::CalendarPane(const PanelEnv& env, QWidget* parent) : QWidget(parent), env_(env) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    // Only these three fields rebuild the section; any other settings change leaves the controls
    // as they are.
    env_.settings->addObserver(this, [this](const Config& old, const Config& now) {
        if (old.showEvents != now.showEvents || old.eventDays != now.eventDays ||
            old.hiddenCalendars != now.hiddenCalendars)
            rebuild();
    });
    if (env_.hub)
        RefreshWhileShown::connect(this, env_.hub, &Hub::changed, [this] {
            // The hub may change often; rebuilding only when access or the calendar list differs
            // from the snapshot keeps unrelated hub changes from recreating the widgets.
            if (env_.hub->calendar.access() != shownAccess_ ||
                env_.hub->calendar.calendars() != shownCalendars_)
                rebuild();
        });
    // First build; it also takes the snapshot that the hub handler compares against.
    rebuild();
}

void CalendarPane::setShown(const QString& id, bool shown) {
    // Two stores, as the other list switches: every entry out, then back in once when hidden.
    env_.settings->update([&id](Config& c) { showCalendar(c, id); });
    // Showing stops after the first update. Hiding "a" with ["a"] stored removes it and then
    // appends it, ending with ["a"] again.
    if (!shown)
        env_.settings->update([&id](Config& c) { hideCalendar(c, id); });
}

void CalendarPane::rebuild() {
    const Appearance appearance = env_.appearance;
    const Config& config = env_.settings->config();
    // rebuild can run inside a signal from a control in the old section (a toggle leads to a
    // settings update, then to the observer). So the old section is detached from the layout and
    // hidden now, but deleted later, not while its own signal is still being delivered.
    if (section_) {
        layout_->removeWidget(section_);
        section_->hide();
        section_->setParent(nullptr);
        section_->deleteLater();
    }
    // Parented to the pane, so it is deleted with the pane if no later rebuild replaces it.
    auto* section = new FormSection(QStringLiteral("Calendar events"), appearance, this);
    section_ = section;
    layout_->addWidget(section);

    auto* show = new QCheckBox(QStringLiteral("Show events in the World Clock dropdown"));
    show->setObjectName(QStringLiteral("showEvents"));
    // The state is set before the toggled connection is made, so this initial value writes nothing
    // back to the settings.
    show->setChecked(config.showEvents);
    connect(show, &QCheckBox::toggled, this,
            [this](bool on) { env_.settings->update([on](Config& c) { c.showEvents = on; }); });
    section->addRow(show);

    auto* days = new QComboBox;
    days->setObjectName(QStringLiteral("eventDays"));
    // Stays -1 when the stored eventDays is none of 1, 3 or 7, and the picker then shows no
    // selection.
    int current = -1;
    for (const auto& [label, value] : dayChoices()) {
        if (value == config.eventDays)
            current = days->count();
        days->addItem(label, QVariant::fromValue(qint64(value)));
    }
    days->setCurrentIndex(current);
    // The picker and each calendar toggle are usable only while events are shown; the rebuild that
    // follows a showEvents change enables them again.
    days->setEnabled(config.showEvents);
    // activated fires only on a user's choice, so the setCurrentIndex above causes no write. Its
    // index always falls inside dayChoices, because the items came from that list.
    connect(days, &QComboBox::activated, this, [this](int index) {
        const std::int64_t value = dayChoices()[std::size_t(index)].second;
        env_.settings->update([value](Config& c) { c.eventDays = value; });
    });
    section->addLabeledRow(QStringLiteral("Show"), days);

    // This is the snapshot the hub handler compares against. Without a hub it is notAsked with an
    // empty list, so a pane with no hub always shows the access request.
    shownAccess_ = env_.hub ? env_.hub->calendar.access() : CalendarEvents::Access::notAsked;
    shownCalendars_ = env_.hub ? env_.hub->calendar.calendars() : std::vector<CalendarInfo>{};
    // Adds a text row to the current section; the button and its connection are added only when
    // the action is non-empty.
    const auto messageRow = [&](const QString& text, const QString& button, const char* name,
                                std::function<void()> action) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(formText(text, 13, Tint::secondaryText, appearance));
        line->addStretch(1);
        if (action) {
            auto* press = new QPushButton(button);
            press->setObjectName(QString::fromLatin1(name));
            connect(press, &QPushButton::clicked, this, std::move(action));
            line->addWidget(press);
        }
        section->addRow(row);
    };
    switch (shownAccess_) {
    case CalendarEvents::Access::notAsked:
        messageRow(QStringLiteral("Morvanex needs access to your calendars."),
                   QStringLiteral("Allow Access…"), "allowAccess", [this] {
                       // The settings window is raised and activated before the access request is
                       // made.
                       if (QWidget* top = window()) {
                           top->raise();
                           top->activateWindow();
                       }
                       if (env_.hub)
                           env_.hub->calendar.requestAccess();
                   });
        break;
    case CalendarEvents::Access::denied:
        // The button is left out where no program to add accounts in is installed.
        messageRow(QStringLiteral("No calendars found in Evolution or ~/.local/share/calendars."),
                   QStringLiteral("Open Online Accounts…"), "openPrivacy",
                   env_.linkName && env_.linkName(platform::SystemLink::onlineAccountsSettings)
                       ? std::function<void()>([this] {
                             env_.openLink(platform::SystemLink::onlineAccountsSettings);
                         })
                       : std::function<void()>());
        break;
    case CalendarEvents::Access::granted:
        for (const CalendarInfo& calendar : shownCalendars_) {
            auto* row = new QWidget;
            // The per-calendar object name, together with the toggle's name "shown", lets each row
            // and its check box be found by calendar id.
            row->setObjectName(QStringLiteral("calendar-") + calendar.id);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            auto* toggle = new QCheckBox;
            toggle->setObjectName(QStringLiteral("shown"));
            toggle->setAccessibleName(calendar.title);
            toggle->setChecked(isCalendarShown(config, calendar.id));
            toggle->setEnabled(config.showEvents);
            // The id is copied into the lambda so the handler does not refer into shownCalendars_,
            // which the next rebuild replaces.
            const QString id = calendar.id;
            connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) { setShown(id, on); });
            line->addWidget(toggle);
            line->addWidget(
                new Dot(QColor(calendar.color.red, calendar.color.green, calendar.color.blue), 8));
            line->addWidget(formText(calendar.title, 13,
                                     config.showEvents ? Tint::primaryText : Tint::secondaryText,
                                     appearance));
            line->addWidget(formText(calendar.source, 13, Tint::secondaryText, appearance));
            line->addStretch(1);
            section->addRow(row);
        }
        break;
    }
    section->setFooter(QStringLiteral(
        "Events come from Evolution's calendars (~/.local/share/evolution/calendar) and vdir "
        "folders in ~/.local/share/calendars, and stay on this computer. Video call links "
        "(Zoom, Meet, Teams, Webex, FaceTime) get a Join button shortly before the event."));
}

} // namespace morvanex::ui
