/*
 * Builds the time panel from the hub's clock, settings and calendar as a stack of named sections:
 * a header, a month calendar, an optional events card, a card of figures and an optional
 * world-clocks card. Each section gets an id, a model value with defaulted equality, a builder and
 * sometimes an updater that reuses the widget already shown. The hub's changed signal and any
 * settings change trigger a full rebuild. Month navigation changes the offset and queues a
 * rebuild. The static helpers turn zones and clock strings into the texts the clocks and header
 * show.
 */
#include "ui/panels/TimePanel.h"

#include "app/Hub.h"
#include "base/Fmt.h"
#include "base/FuzzyClock.h"
#include "platform/ListedTimeZone.h"
#include "platform/LocalTimeZone.h"
#include "platform/LocaleFacts.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HeroValue.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/TextLine.h"
#include "ui/panels/EventsCard.h"
#include "ui/panels/LiveParts.h"
#include "ui/panels/MonthCalendar.h"

#include <QBoxLayout>
#include <cmath>

namespace morvanex::ui {

namespace {

QVBoxLayout* column(int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The difference is in seconds, zone minus local, at the same instant. For example, with a
// UTC+5:30 zone and a UTC+1 local zone, diff is 16200, which leaves a remainder of 1800, so the
// text is "4.5 h ahead". A zone three hours west of local gives -10800 and "3 h behind".
QString TimePanel::offsetDescription(const QTimeZone& zone, const QDateTime& now,
                                     const QTimeZone& local) {
    const int diff = zone.offsetFromUtc(now) - local.offsetFromUtc(now);
    const QDate here = now.toTimeZone(local).date();
    const QDate there = now.toTimeZone(zone).date();
    // The day word compares the calendar dates the same instant falls on in each zone. If either
    // date is invalid, it stays "Today".
    QString day = QStringLiteral("Today");
    if (here.isValid() && there.isValid() && here != there)
        day = there > here ? QStringLiteral("Tomorrow") : QStringLiteral("Yesterday");
    if (diff == 0)
        return day + QStringLiteral(", same time");
    const double hours = std::abs(diff / 3600.0);
    // Whole-hour differences use integer division of the absolute seconds, so they show no
    // decimal. Only offsets that are not whole hours get one decimal place. The sign of the
    // remainder does not matter, because the test is only for non-zero.
    const QString number =
        diff % 3600 != 0 ? QString::number(hours, 'f', 1) : QString::number(std::abs(diff) / 3600);
    return day + QStringLiteral(", ") + number + QStringLiteral(" h ") +
           (diff > 0 ? QStringLiteral("ahead") : QStringLiteral("behind"));
}

// Uses the last non-empty piece of a slash-separated identifier, with underscores turned into
// spaces. For example, "America/New_York" becomes "New York". An identifier made only of slashes,
// or an empty one, is returned unchanged.
QString TimePanel::cityLabel(const QString& identifier) {
    const QStringList pieces = identifier.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return identifier;
    return QString(pieces.last()).replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString TimePanel::daySymbol(const QTimeZone& zone, const QDateTime& now) {
    const int hour = now.toTimeZone(zone).time().hour();
    // The sun symbol covers hours 7 through 18 inclusive, so 18:59 still shows the sun and 19:00
    // shows the moon.
    return hour >= 7 && hour <= 18 ? QStringLiteral("sun.max") : QStringLiteral("moon");
}

// Splits any trailing non-digit text off a short time so it can be shown apart from the digits.
// For example, "9:41 PM" gives "9:41" and " PM", with the suffix keeping its leading space.
// "21:41", a suffix that is only whitespace, or a string with no digits gives the whole string and
// no suffix.
HeroValue::Content TimePanel::heroTime(const QString& shortTime) {
    qsizetype lastDigit = shortTime.size() - 1;
    while (lastDigit >= 0 && !shortTime[lastDigit].isDigit())
        --lastDigit;
    if (lastDigit < 0 || shortTime.mid(lastDigit + 1).trimmed().isEmpty())
        return {shortTime, std::nullopt};
    return {shortTime.left(lastDigit + 1), shortTime.mid(lastDigit + 1)};
}

QString TimePanel::capitalized(const QString& phrase) {
    if (phrase.isEmpty())
        return phrase;
    // Only the first QChar is upper-cased; the rest of the phrase is left as it is.
    return phrase.left(1).toUpper() + phrase.mid(1);
}

namespace {

// The header: the date, the spoken-style time and the exact time.
struct TimeHeader {
    QString date;
    HeaderModel text;
    bool operator==(const TimeHeader&) const = default;
};

struct MonthModel {
    int offset = 0;
    bool weekNumbers = false;
    // Holding today's date makes the model differ once the local day changes, even when the offset
    // and week-number setting do not.
    QDate today;
    bool operator==(const MonthModel&) const = default;
};

// What the events card reads; the times it shows move on by the minute.
struct EventsModel {
    std::int64_t days = 0;
    CalendarEvents::Access access = CalendarEvents::Access::notAsked;
    std::vector<CalendarEvent> events;
    // The minute makes the model differ each minute, so the event times it shows are refreshed on
    // the minute.
    QDateTime minute;
    bool operator==(const EventsModel&) const = default;
};

struct ClocksModel {
    QStringList identifiers;
    // The minute is the only part of the model that changes while the list of zones stays the
    // same, so the clock texts are refreshed each minute.
    QDateTime minute;
    bool operator==(const ClocksModel&) const = default;
};

// `now` without its seconds: what a clock showing hours and minutes depends on.
QDateTime toMinute(const QDateTime& now) {
    const qint64 ms = now.toMSecsSinceEpoch();
    // Subtracts the milliseconds past the last whole minute. For example, 12:34:56.789 becomes
    // 12:34:00.000, in the same time zone as the input.
    return QDateTime::fromMSecsSinceEpoch(ms - ms % 60000, now.timeZone());
}

} // namespace

TimePanel::TimePanel(PanelEnv env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), sections_(this) {
    // Without a hub nothing is connected, and rebuild does nothing, so the panel stays empty.
    if (env_.hub) {
        connect(env_.hub, &Hub::changed, this, &TimePanel::rebuild);
        // Both the old and the new Config are ignored; any settings change causes a full rebuild.
        env_.hub->settings.addObserver(this, [this](const Config&, const Config&) { rebuild(); });
    }
    rebuild();
}

void TimePanel::setMonthOffset(int offset) {
    // An unchanged offset neither stores anything nor queues a rebuild.
    if (offset == monthOffset_)
        return;
    monthOffset_ = offset;
    // The control that asked is part of what is rebuilt: replace it once its click is done.
    QMetaObject::invokeMethod(this, &TimePanel::rebuild, Qt::QueuedConnection);
}

void TimePanel::rebuild() {
    if (env_.hub)
        sections_.rebuild([this] { build(); });
}

// Called only through rebuild, which has already checked that env_.hub is set, so the hub is
// dereferenced here without a check.
void TimePanel::build() {
    const Appearance a = env_.appearance;
    const Config& config = env_.hub->settings.config();
    const QDateTime now = env_.hub->clock.now();
    const QTimeZone local = platform::localTimeZone();
    const QString locale = platform::LocaleFacts::userLocale();

    // The date line is formatted from the "EEEEMMMMd" pattern in the user's locale and the local
    // zone. The hero line splits the exact time with heroTime, and the spoken-style phrase from
    // FuzzyClock is capitalised.
    const TimeHeader header{
        platform::LocaleFacts::format(now, QStringLiteral("EEEEMMMMd"), locale, local.id()),
        {capitalized(FuzzyClock::string(now)), heroTime(Fmt::time(now, local))}};
    sections_.section(
        QStringLiteral("header"), header,
        [a](const TimeHeader& m) {
            return makeHeader(QStringLiteral("globe"), Tint::gray, m.date, m.text, a);
        },
        [](PanelHeader* shown, const TimeHeader& m) {
            if (!updateHeader(shown, m.text))
                return false;
            shown->titleLine()->setFullText(m.date);
            return true;
        });

    sections_.section(
        QStringLiteral("month"),
        MonthModel{monthOffset_, config.showWeekNumbers, now.toTimeZone(local).date()},
        [this, a, now](const MonthModel& m) {
            auto* month = new Card(7, a);
            month->add(new CalendarMonth(
                m.offset, m.weekNumbers, [this](int offset) { setMonthOffset(offset); }, now, a));
            return month;
        });

    if (config.showEvents) {
        const CalendarEvents& calendar = env_.hub->calendar;
        sections_.section(
            QStringLiteral("events"),
            EventsModel{config.eventDays, calendar.access(), calendar.events(), toMinute(now)},
            [this](const EventsModel& m) { return new EventsCard(m.days, env_); });
    }

    const RowTexts figures{
        {QStringLiteral("Week"),
         QString::number(platform::LocaleFacts::weekOfYear(now, locale, local.id()))},
        {QStringLiteral("Day of year"),
         QString::number(platform::LocaleFacts::dayOfYear(now, locale, local.id()))},
        {QStringLiteral("Uptime"), Fmt::duration(env_.hub->cpu.uptime)}};
    sections_.section(
        QStringLiteral("figures"), figures,
        [a](const RowTexts& rows) { return statRowsCard(rows, a); }, updateRowValues);

    // The world-clocks section is added only when at least one zone is configured.
    if (!config.worldClocks.isEmpty())
        sections_.section(
            QStringLiteral("clocks"), ClocksModel{config.worldClocks, toMinute(now)},
            [this, now](const ClocksModel& m) { return clocksCard(m.identifiers, now); });
}

QWidget* TimePanel::clocksCard(const QStringList& identifiers, const QDateTime& now) const {
    const Appearance a = env_.appearance;
    const QTimeZone local = platform::localTimeZone();
    auto* card = new Card(6, a);
    card->add(new CardHeader(QStringLiteral("World Clocks"), std::nullopt, nullptr, a));
    // Zones that listedTimeZone cannot resolve are skipped without any text. If none resolve, the
    // card shows only its header.
    for (const QString& identifier : identifiers) {
        const QTimeZone zone = platform::listedTimeZone(identifier);
        if (!zone.isValid())
            continue;
        auto* row = new QWidget;
        // Each row is named after its zone identifier, which distinguishes the rows from one
        // another.
        row->setObjectName(identifier);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* words = column(0);
        words->addWidget(
            new TextLine(cityLabel(identifier), Fonts::font(13), color(Tint::primaryText, a)));
        words->addWidget(new TextLine(offsetDescription(zone, now, local), Fonts::font(11),
                                      color(Tint::secondaryText, a)));
        // The name column takes the stretch, so the day symbol and the exact time stay packed at
        // the right edge.
        line->addLayout(words, 1);
        addFlexibleSpace(line, 8);
        line->addWidget(new SymbolIcon(daySymbol(zone, now), 11, color(Tint::secondaryText, a)));
        line->addWidget(new TextLine(Fmt::time(now, zone), Fonts::font(17, QFont::DemiBold),
                                     color(Tint::primaryText, a)));
        card->add(row);
    }
    return card;
}

} // namespace morvanex::ui
