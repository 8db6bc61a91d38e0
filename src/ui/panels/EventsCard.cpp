/*
 * Builds the time panel's upcoming-events card and its event rows from the hub's calendar service.
 * The card's constructor chooses what to show by the service's access state. Once access is
 * granted, it groups the events by day with grouped(), titles each group with dayTitle() and adds
 * one EventRow per event, all measured against a single reading of the hub's clock. Each row
 * decides at construction, from that instant, whether it shows "Now" and "Join". A click on the
 * row goes to the desktop's calendar, and "Join" opens the meeting address, with a reported
 * failure shown under the time.
 */
#include "ui/panels/EventsCard.h"

#include "app/Hub.h"
#include "base/Fmt.h"
#include "platform/LocalTimeZone.h"
#include "platform/LocaleFacts.h"
#include "ui/kit/ColorBar.h"
#include "ui/kit/Fills.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HoverClick.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Pill.h"
#include "ui/kit/PillButton.h"
#include "ui/kit/TextLine.h"
#include "ui/kit/WrappingText.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <algorithm>

namespace morvanex::ui {

namespace {

// How long before its start an event's video call can be joined.
constexpr qint64 joinLeadSeconds = 900;

// Builds the colour from its red, green and blue parts only, so the bar is always opaque.
QColor viewColor(const CalendarColor& c) {
    return QColor(c.red, c.green, c.blue);
}

// The wrapped 12-point secondary text used for every card-level message: invitation, hint and
// nothing-coming-up.
QLabel* message(const QString& text, Appearance a) {
    return wrappingText(text, 12, Tint::secondaryText, a);
}

} // namespace

// ---- EventRow

QString EventRow::detail(const CalendarEvent& event, const QTimeZone& local) {
    // A timed event gives its start and end in `local`, such as "09:00 – 10:00"; an all-day event
    // gives "All day" instead. The place, when shown, follows after " · ".
    QStringList parts{event.isAllDay ? QStringLiteral("All day")
                                     : Fmt::time(event.start, local) + QStringLiteral(" – ") +
                                           Fmt::time(event.end, local)};
    // A web address as the place usually repeats the meeting link: shown only without one.
    if (event.location && !(event.meetingURL && event.location->startsWith(QLatin1String("http"))))
        parts.append(*event.location);
    return parts.join(QStringLiteral(" · "));
}

bool EventRow::showsNow(const CalendarEvent& event, const QDateTime& now) {
    // The start is inclusive and the end exclusive: a 9:00–10:00 event shows "Now" at 9:00 but not
    // at 10:00. All-day events never show it.
    return !event.isAllDay && event.start <= now && now < event.end;
}

bool EventRow::showsJoin(const CalendarEvent& event, const QDateTime& now) {
    // secsTo is negative once the event has started, so "Join" stays until the end. For a 9:00
    // start it appears at 8:45:01 (899 s) but not at 8:45:00 (900 s).
    return event.meetingURL && event.end > now && now.secsTo(event.start) < joinLeadSeconds;
}

EventRow::EventRow(CalendarEvent event, QDateTime now, PanelEnv env, QWidget* parent)
    : QWidget(parent), event_(std::move(event)), env_(std::move(env)) {
    const Appearance a = env_.appearance;
    setObjectName(event_.id);
    setToolTip(QStringLiteral("Open in Calendar"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // HoverClick reports hover for paintEvent and runs open() on a click.
    pointer_ = new HoverClick(this, [this] { open(); });
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(4, 2, 4, 2);
    line->setSpacing(8);
    line->addWidget(new ColorBar(viewColor(event_.color), 28));
    // Kept as a member so showFailure can later add a line below the title and time.
    words_ = new QVBoxLayout;
    words_->setSpacing(1);
    words_->addWidget(
        new TextLine(event_.title, Fonts::font(13, QFont::Medium), color(Tint::primaryText, a)));
    words_->addWidget(new TextLine(detail(event_, platform::localTimeZone()), Fonts::font(11),
                                   color(Tint::secondaryText, a)));
    line->addLayout(words_, 1);
    addFlexibleSpace(line, 6);
    // Both pills are settled once, from the `now` given to the constructor.
    if (showsNow(event_, now)) {
        nowPill_ = new Pill(QStringLiteral("Now"), Tint::green, a);
        line->addWidget(nowPill_);
    }
    if (showsJoin(event_, now)) {
        join_ = new PillButton(
            QStringLiteral("Join"), true,
            [this] {
                // The row may be gone (the panel closed or rebuilt) before the answer comes.
                env_.openURL(*event_.meetingURL,
                             [row = QPointer<EventRow>(this)](const QString& failure) {
                                 if (row)
                                     row->showFailure(failure);
                             });
            },
            a);
        line->addWidget(join_);
    }
}

void EventRow::showFailure(const QString& failure) {
    // The label is made on the first failure and reused afterwards, so repeated failures replace
    // its text rather than stacking lines.
    if (!failure_) {
        failure_ = wrappingText(failure, 11, Tint::red, env_.appearance);
        words_->addWidget(failure_);
    }
    failure_->setText(failure);
}

void EventRow::open() {
    // The desktop's calendar programs show the calendars but take no address of one event.
    if (event_.calendarAppURL())
        env_.openLink(platform::SystemLink::calendar);
}

bool EventRow::isHovering() const {
    return pointer_->isHovering();
}

void EventRow::paintEvent(QPaintEvent*) {
    // Paints only while hovered. Qt::WA_Hover, set in the constructor, makes the widget repaint
    // when the pointer enters or leaves.
    if (!isHovering())
        return;
    QPainter painter(this);
    fillRoundedRect(painter, QRectF(rect()), 6, primaryFill(env_.appearance, 0.06));
}

// ---- EventsCard

std::vector<EventsCard::DayGroup> EventsCard::grouped(const std::vector<CalendarEvent>& events,
                                                      const QDateTime& now,
                                                      const QTimeZone& local) {
    // Days are compared in the local zone, so an event at 23:30 UTC may fall on the next local
    // day.
    const QDate today = now.toTimeZone(local).date();
    std::vector<DayGroup> groups;
    for (const CalendarEvent& event : events) {
        // Events that began before today file under today: an event that started yesterday at
        // 22:00 and is still listed goes in today's group.
        const QDate key = std::max(event.start.toTimeZone(local).date(), today);
        // A linear search over the groups built so far; within a group, events keep the input
        // order.
        const auto found = std::find_if(groups.begin(), groups.end(),
                                        [&](const DayGroup& g) { return g.day == key; });
        if (found != groups.end())
            found->events.push_back(event);
        else
            groups.push_back({key, {event}});
    }
    // Groups are created in the order their days first appear, so they are sorted by day
    // afterwards.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const DayGroup& l, const DayGroup& r) { return l.day < r.day; });
    return groups;
}

QString EventsCard::dayTitle(const QDate& day, const QDateTime& now, const QTimeZone& local,
                             const QString& locale) {
    const QDate today = now.toTimeZone(local).date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow");
    // Any other day is formatted from the weekday, month and day skeleton, at the start of that
    // day in `local`.
    return platform::LocaleFacts::format(day.startOfDay(local), QStringLiteral("EEEEMMMMd"), locale,
                                         local.id());
}

QString EventsCard::emptyText(std::int64_t days) {
    // Only exactly one day gives the "today" sentence; any other count, 0 included, gives the
    // plural sentence.
    if (days == 1)
        return QStringLiteral("Nothing else today.");
    return QStringLiteral("Nothing in the next ") + QString::number(days) +
           QStringLiteral(" days.");
}

EventsCard::EventsCard(std::int64_t days, PanelEnv env, QWidget* parent)
    : Card(6, env.appearance, parent) {
    const Appearance a = env.appearance;
    const auto header = [a](const QString& title) {
        return new CardHeader(title, std::nullopt, nullptr, a);
    };
    // Without a hub, the card stays an empty frame with no header.
    if (!env.hub)
        return;
    CalendarEvents& calendar = env.hub->calendar;
    switch (calendar.access()) {
    case CalendarEvents::Access::notAsked:
        add(header(QStringLiteral("Events")));
        add(message(
            QStringLiteral("See upcoming events from Evolution or ~/.local/share/calendars here."),
            a));
        access_ = new PillButton(
            QStringLiteral("Show Calendar Events"), true, [&calendar] { calendar.requestAccess(); },
            a);
        body()->addWidget(access_, 0, Qt::AlignLeft);
        return;
    case CalendarEvents::Access::denied:
        add(header(QStringLiteral("Events")));
        add(message(QStringLiteral("No calendars found in Evolution or ~/.local/share/calendars."),
                    a));
        // Offered only where the desktop has a program to add accounts in.
        if (env.linkName && env.linkName(platform::SystemLink::calendarPrivacySettings)) {
            access_ = new PillButton(
                QStringLiteral("Open Online Accounts…"), false,
                [open = env.openLink] { open(platform::SystemLink::calendarPrivacySettings); }, a);
            body()->addWidget(access_, 0, Qt::AlignLeft);
        }
        return;
    case CalendarEvents::Access::granted:
        break;
    }
    // The clock is read once, so every group title and every row's pills agree on the same
    // instant.
    const QDateTime now = env.hub->clock.now();
    const QTimeZone local = platform::localTimeZone();
    const std::vector<DayGroup> groups = grouped(calendar.events(), now, local);
    if (groups.empty()) {
        add(header(QStringLiteral("Events")));
        add(message(emptyText(days), a));
        return;
    }
    // The locale is read once and used for every day title.
    const QString locale = platform::LocaleFacts::userLocale();
    for (const DayGroup& group : groups) {
        add(header(dayTitle(group.day, now, local, locale)));
        for (const CalendarEvent& event : group.events)
            add(new EventRow(event, now, env));
    }
}

} // namespace morvanex::ui
