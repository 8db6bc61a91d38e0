/*
 * Builds the Sun & Moon panel from the hub's astronomy snapshot. When a snapshot exists it shows a
 * header for the next sunrise or sunset, a sun card with a day timeline, a twilight card and a
 * moon card; otherwise it shows one waiting card. The static text helpers turn snapshot values
 * into row labels and values, each falling back to a dash when a time, date or number is missing.
 * Each card is a keyed section whose model is built fresh on every rebuild, and the hub's changed
 * signal triggers that rebuild. SunTimeline paints the local day as a capsule with night, civil
 * twilight and daylight bands and a marker at now.
 */
#include "ui/panels/AstronomyPanel.h"

#include "app/Hub.h"
#include "base/Fmt.h"
#include "base/Numbers.h"
#include "base/ShownText.h"
#include "platform/LocalTimeZone.h"
#include "platform/LocaleFacts.h"
#include "services/SunCalc.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fills.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HeroValue.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/StatRow.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/TextLine.h"
#include "ui/kit/WrappingText.h"
#include "ui/panels/LiveParts.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

namespace morvanex::ui {

namespace {

// Shown wherever a time, date, age or number cannot be produced.
const QString dash = QStringLiteral("—");
const QString rangeDash = QStringLiteral(" – ");

// Looks an event up by its name in the snapshot's event map; a name the calculation did not
// produce gives nullopt, which later draws as a dash or no band.
std::optional<QDateTime> sunEvent(const SunCalc::SunTimes& sun, const QString& key) {
    const auto found = sun.events.find(key);
    if (found == sun.events.end())
        return std::nullopt;
    return found->second;
}

QString timeOf(const std::optional<QDateTime>& date, const QTimeZone& local) {
    return Fmt::time(date, local);
}

QString range(const SunCalc::SunTimes& sun, const QString& from, const QString& to,
              const QTimeZone& local) {
    // Both ends are formatted separately, so one missing event still shows the other, e.g. a dash
    // before " – " and a time after it.
    return timeOf(sunEvent(sun, from), local) + rangeDash + timeOf(sunEvent(sun, to), local);
}

QString moonDate(const std::optional<QDateTime>& date, const QTimeZone& local,
                 const QString& locale) {
    // A missing date, or an empty string from the locale formatter, both end as the dash rather
    // than a blank row.
    if (!date)
        return dash;
    const QString text = platform::LocaleFacts::abbreviatedDateShortTime(*date, locale, local.id());
    return text.isEmpty() ? dash : text;
}

QVBoxLayout* column(int spacing) {
    // Zero margins so nested columns add no padding of their own; only the given spacing separates
    // their children.
    auto* layout = new QVBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// ---- SunTimeline

SunTimeline::SunTimeline(AstronomyMonitor::Snapshot snapshot, QDateTime now, QTimeZone local,
                         Appearance appearance, QWidget* parent)
    : QWidget(parent), snapshot_(std::move(snapshot)), now_(std::move(now)),
      local_(std::move(local)), appearance_(appearance) {
    // The widget is exactly as tall as the capsule; the paint code still centres the capsule
    // vertically in case the layout gives more.
    setFixedHeight(int(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

std::optional<double> SunTimeline::x(const std::optional<QDateTime>& date,
                                     const QDateTime& dayStart, double width) {
    // An invalid date is treated like a missing one, so it never produces a bogus position.
    if (!date || !date->isValid())
        return std::nullopt;
    // Every day counts 86400 seconds, also one of 23 or 25 hours.
    return double(dayStart.msecsTo(*date)) / 1000.0 / 86400.0 * width;
}

// Events before the day start give a negative x and events after its end give an x past the width;
// the capsule clip trims both. An end before the start yields a zero-width band rather than a
// negative one.
std::optional<SunTimeline::Band> SunTimeline::band(const SunCalc::SunTimes& sun,
                                                   const QString& from, const QString& to,
                                                   const QDateTime& dayStart, double width) {
    const std::optional<double> start = x(sunEvent(sun, from), dayStart, width);
    const std::optional<double> end = x(sunEvent(sun, to), dayStart, width);
    if (!start || !end)
        return std::nullopt;
    // For example, with a width of 300, sunrise at 06:00 and sunset at 18:00 on a 24-hour day give
    // x 75 and width 150.
    return Band{*start, std::max(*end - *start, 0.0)};
}

void SunTimeline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, (QWidget::height() - height) / 2, width(), height);
    // The rounded rectangle is used as the clip, so the bands and the marker take the capsule's
    // round ends too.
    QPainterPath capsule;
    capsule.addRoundedRect(frame, height / 2, height / 2);
    painter.setClipPath(capsule);
    // The day is the local calendar date of now, starting at its local midnight, so the bands line
    // up with the times shown in the rows.
    const QDateTime dayStart = now_.toTimeZone(local_).date().startOfDay(local_);
    // Night is the base fill; the later fills paint over it, so the order matters. Civil twilight
    // goes first and is then covered by daylight, leaving orange only at dawn and dusk.
    painter.fillRect(frame, withOpacity(color(Tint::indigo, appearance_), 0.45));
    auto fillBand = [&](const QString& from, const QString& to, Tint tint, double opacity) {
        if (const auto b = band(snapshot_.sun, from, to, dayStart, frame.width()))
            painter.fillRect(QRectF(b->x, frame.y(), b->width, height),
                             withOpacity(color(tint, appearance_), opacity));
    };
    fillBand(QStringLiteral("civilDawn"), QStringLiteral("civilDusk"), Tint::orange, 0.55);
    fillBand(QStringLiteral("sunrise"), QStringLiteral("sunset"), Tint::yellow, 0.85);
    // The marker is drawn last so it stays visible over every band; it is 2 points wide and
    // centred on now's x.
    if (const auto marker = x(now_, dayStart, frame.width()))
        painter.fillRect(QRectF(*marker - 1, frame.y(), 2, height),
                         color(Tint::primaryText, appearance_));
}

// ---- AstronomyPanel: texts

QString AstronomyPanel::age(double phase) {
    // The phase fraction is scaled by the synodic month and truncated, e.g. 0.5 × 29.53 = 14.765
    // becomes "14 days"; a value that cannot be truncated to an integer shows the dash.
    const std::optional<std::int64_t> days = numbers::truncatedInt64(phase * 29.53);
    if (!days)
        return dash;
    // Only exactly one day uses the singular; zero reads "0 days".
    return *days == 1 ? QStringLiteral("1 day") : QString::number(*days) + QStringLiteral(" days");
}

QString AstronomyPanel::place(const QString& name) {
    // Keeps the text before the first comma, e.g. "Lyon, France" becomes "Lyon"; a name without a
    // comma is kept whole.
    const qsizetype comma = name.indexOf(QLatin1Char(','));
    return shownText(comma < 0 ? name : name.left(comma));
}

QString AstronomyPanel::whole(double degrees) {
    // Truncates toward zero, so 34.9 becomes 34 and −3.7 becomes −3; a value that cannot be
    // truncated shows the dash.
    const std::optional<std::int64_t> value = numbers::truncatedInt64(degrees);
    return value ? QString::number(*value) : dash;
}

// For example, an altitude of 34.2 and an azimuth of 181.6 give "altitude 34° · azimuth 181°".
QString AstronomyPanel::sunPosition(double altitude, double azimuth) {
    return QStringLiteral("altitude ") + whole(altitude) + QStringLiteral("° · azimuth ") +
           whole(azimuth) + QStringLiteral("°");
}

std::vector<AstronomyPanel::Line> AstronomyPanel::sunLines(const AstronomyMonitor::Snapshot& s,
                                                           const QTimeZone& local) {
    const SunCalc::SunTimes& sun = s.sun;
    // The day length may be absent (e.g. when the sun never rises or sets), and the row then shows
    // the dash.
    const std::optional<double> dayLength = s.dayLength();
    return {
        {"Sunrise – sunset", range(sun, "sunrise", "sunset", local)},
        {"Day length", dayLength ? Fmt::duration(*dayLength) : dash},
        {"Solar noon", timeOf(sun.solarNoon, local)},
        {"Golden hour", "until " + timeOf(sunEvent(sun, "goldenHourEnd"), local) + " · from " +
                            timeOf(sunEvent(sun, "goldenHourStart"), local)},
        {"Blue hour", "until " + timeOf(sunEvent(sun, "blueHourEnd"), local) + " · from " +
                          timeOf(sunEvent(sun, "blueHourStart"), local)},
    };
}

std::vector<AstronomyPanel::Line> AstronomyPanel::twilightLines(const SunCalc::SunTimes& sun,
                                                                const QTimeZone& local) {
    // Always exactly three rows, in this order; the twilight card's three dot colours rely on that
    // count and order.
    return {
        {"Civil", range(sun, "civilDawn", "civilDusk", local)},
        {"Nautical", range(sun, "nauticalDawn", "nauticalDusk", local)},
        {"Astronomical", range(sun, "astronomicalDawn", "astronomicalDusk", local)},
    };
}

QString AstronomyPanel::moonLine(double fraction, double phase) {
    return Fmt::percent(fraction * 100) + QStringLiteral(" illuminated · ") + age(phase) +
           QStringLiteral(" old");
}

std::vector<AstronomyPanel::Line> AstronomyPanel::moonLines(const AstronomyMonitor::Snapshot& s,
                                                            const QTimeZone& local,
                                                            const QString& locale) {
    // The distance is truncated to whole kilometres and grouped by the user's locale, e.g.
    // 384400.7 becomes "384,400 km" in an English locale.
    const std::optional<std::int64_t> distance = numbers::truncatedInt64(s.moonDistance);
    return {
        {"Moonrise", timeOf(s.moonrise, local)},
        {"Moonset", timeOf(s.moonset, local)},
        {"Altitude", whole(s.moonAltitude) + QStringLiteral("°")},
        {"Distance",
         distance ? QLocale(locale).toString(qlonglong(*distance)) + QStringLiteral(" km") : dash},
        {"Next full moon", moonDate(s.nextFullMoon, local, locale)},
        {"Next new moon", moonDate(s.nextNewMoon, local, locale)},
    };
}

// ---- AstronomyPanel: views

namespace {

// The sun card: its position, its rows, and the day its timeline draws with the hour of now.
struct SunModel {
    QString position;
    RowTexts rows;
    SunCalc::SunTimes sun;
    // Now truncated to the minute, so two rebuilds within the same minute compare equal on this
    // field.
    QDateTime minute;
    // The defaulted comparison checks every member, letting a new model be compared with an
    // earlier one field by field.
    bool operator==(const SunModel&) const = default;
};

struct MoonModel {
    QString symbol;
    QString name;
    QString line;
    RowTexts rows;
    bool operator==(const MoonModel&) const = default;
};

// Drops the Line type and keeps each label and value pair in order, in the form the stat row
// helpers take.
RowTexts rowTexts(const std::vector<AstronomyPanel::Line>& lines) {
    RowTexts rows;
    for (const AstronomyPanel::Line& line : lines)
        rows.emplace_back(line.label, line.value);
    return rows;
}

} // namespace

AstronomyPanel::AstronomyPanel(PanelEnv env, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), sections_(this) {
    // Without a hub the panel is never rebuilt after this, and it stays on the waiting card.
    if (env_.hub)
        connect(env_.hub, &Hub::changed, this, &AstronomyPanel::rebuild);
    // Fills the panel once at construction; later fills come from the hub's changed signal.
    rebuild();
}

void AstronomyPanel::rebuild() {
    sections_.rebuild([this] {
        // Any missing piece, the hub or its snapshot, leads to the waiting card.
        if (env_.hub && env_.hub->astronomy.snapshot())
            addSnapshot(*env_.hub->astronomy.snapshot());
        else
            addWaiting();
    });
}

void AstronomyPanel::addWaiting() {
    const Appearance a = env_.appearance;
    // The model is a constant 0, so this section's content never changes once it has been made.
    sections_.section(QStringLiteral("waiting"), 0, [a](int) {
        auto* pieces = new QWidget;
        auto* stack = column(8);
        pieces->setLayout(stack);
        stack->addWidget(new PanelHeader(QStringLiteral("moon.stars"), Tint::orange,
                                         QStringLiteral("Sun & Moon"),
                                         QStringLiteral("Waiting for location"), nullptr, a));
        auto* card = new Card(7, a);
        card->add(wrappingText(
            QStringLiteral("Set a location in Settings › Weather, or wait for it to be detected."),
            13, Tint::secondaryText, a));
        stack->addWidget(card);
        return pieces;
    });
}

void AstronomyPanel::addSnapshot(const AstronomyMonitor::Snapshot& s) {
    const Appearance a = env_.appearance;
    // All times and texts in this call are taken from one clock reading, so the header, the rows
    // and the timeline agree.
    const QDateTime now = env_.hub->clock.now();
    const QTimeZone local = platform::localTimeZone();
    const QString locale = platform::LocaleFacts::userLocale();

    const std::optional<AstronomyMonitor::SunEvent> next = env_.hub->astronomy.nextSunEvent(now);
    // With no next event, the header falls back to the sunset variant and shows the dash as its
    // time.
    const bool sunrise = next && next->isSunrise;
    // Sunrise and sunset have headers of their own, so a change of icon makes a new one.
    sections_.section(
        sunrise ? QStringLiteral("header|sunrise") : QStringLiteral("header|sunset"),
        HeaderModel{(sunrise ? QStringLiteral("Sunrise") : QStringLiteral("Sunset")) +
                        QStringLiteral(" · ") + place(s.location.name),
                    {next ? Fmt::time(next->date, local) : dash, std::nullopt}},
        [a, sunrise](const HeaderModel& m) {
            return makeHeader(sunrise ? QStringLiteral("sunrise.fill")
                                      : QStringLiteral("sunset.fill"),
                              Tint::orange, QStringLiteral("Sun & Moon"), m, a);
        },
        updateHeader);

    // Rounds now down to the whole minute, e.g. 12:34:56.789 becomes 12:34:00.000, so the sun
    // model changes at most once a minute from the clock alone.
    const qint64 ms = now.toMSecsSinceEpoch();
    const SunModel sun{sunPosition(s.sunAltitude, s.sunAzimuth), rowTexts(sunLines(s, local)),
                       s.sun, QDateTime::fromMSecsSinceEpoch(ms - ms % 60000, now.timeZone())};
    // The timeline is given the exact now and snapshot captured here, not the minute in the model;
    // the model only decides when the card is made again.
    sections_.section(QStringLiteral("sun"), sun, [a, s, now, local](const SunModel& m) {
        auto* sunCard = new Card(5, a);
        sunCard->add(new CardHeader(QStringLiteral("Sun"), m.position, nullptr, a));
        auto* timeline = new QWidget;
        auto* timelineBox = new QVBoxLayout(timeline);
        timelineBox->setContentsMargins(0, 3, 0, 3);
        timelineBox->addWidget(new SunTimeline(s, now, local, a));
        sunCard->add(timeline);
        return addStatRows(sunCard, m.rows, a);
    });

    sections_.section(QStringLiteral("twilight"), rowTexts(twilightLines(s.sun, local)),
                      [a](const RowTexts& ranges) {
                          auto* twilight = new Card(5, a);
                          twilight->add(new CardHeader(QStringLiteral("Twilight"),
                                                       QStringLiteral("dawn – dusk"), nullptr, a));
                          // One dot per twilight row (civil, nautical, astronomical); the index
                          // stays in range because twilightLines always returns three rows.
                          const Tint dots[] = {Tint::orange, Tint::indigo,
                                               Tint::tertiaryText}; // the faintest: primary at
                                                                    // about 0.3
                          for (std::size_t i = 0; i < ranges.size(); ++i)
                              twilight->add(new StatRow(ranges[i].first, dots[i],
                                                        new StatValue(ranges[i].second, a), a));
                          return twilight;
                      });

    // The symbol, name and illumination line all derive from the same phase value, so they change
    // together.
    const MoonModel moon{SunCalc::phaseSymbol(s.moonPhase), SunCalc::phaseName(s.moonPhase),
                         moonLine(s.moonFraction, s.moonPhase),
                         rowTexts(moonLines(s, local, locale))};
    sections_.section(
        QStringLiteral("moon"), moon,
        [a](const MoonModel& m) {
            auto* card = new Card(5, a);
            card->add(new CardHeader(QStringLiteral("Moon"), std::nullopt, nullptr, a));
            auto* phaseRow = new QWidget;
            auto* phaseLine = new QHBoxLayout(phaseRow);
            phaseLine->setContentsMargins(0, 2, 0, 2);
            phaseLine->setSpacing(12);
            phaseLine->addWidget(new SymbolIcon(m.symbol, 30, color(Tint::primaryText, a)));
            auto* words = column(1);
            words->addWidget(
                new TextLine(m.name, Fonts::font(13, QFont::Medium), color(Tint::primaryText, a)));
            auto* line = new TextLine(m.line, Fonts::font(11), color(Tint::secondaryText, a));
            // The object name lets the update function below find this line among the card's other
            // text lines.
            line->setObjectName(QStringLiteral("moonLine"));
            words->addWidget(line);
            phaseLine->addLayout(words, 1);
            card->add(phaseRow);
            return addStatRows(card, m.rows, a);
        },
        [](Card* card, const MoonModel& m) {
            // The phase's symbol and name change by the day; the figures under them by the tick.
            auto* symbol = card->findChild<SymbolIcon*>();
            // The name line has no object name, so the name is checked by scanning every text line
            // for its text.
            auto* line = card->findChild<TextLine*>(QStringLiteral("moonLine"));
            bool sameName = false;
            for (const TextLine* text : card->findChildren<TextLine*>())
                sameName = sameName || text->fullText() == m.name;
            // Evaluation stops at the first failed check, so the rows are updated only when the
            // symbol and name still match; on any failure, including a row that cannot be updated,
            // false is returned and the illumination line is left untouched.
            if (!symbol || !line || symbol->name() != m.symbol || !sameName ||
                !updateRowValues(card, m.rows))
                return false;
            line->setFullText(m.line);
            return true;
        });
}

} // namespace morvanex::ui
