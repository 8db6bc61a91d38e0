/*
 * Builds and paints the overview tile for one calendar event, while the texts and the choice of a
 * "Join" pill come from static functions that take the current time as an argument, so they can be
 * checked without a widget. The constructor reads the time once (the hub's clock, or the system's
 * UTC time without a hub) and uses it for both the time line and the pill. A click anywhere on the
 * tile reaches tap() through HoverClick and runs the stored action. A failed join adds one red
 * wrapping line under the time, which later failures reuse.
 */
#include "ui/panels/NextEventRow.h"

#include "app/Hub.h"
#include "base/Fmt.h"
#include "base/Numbers.h"
#include "platform/LocalTimeZone.h"
#include "platform/LocaleFacts.h"
#include "ui/kit/ColorBar.h"
#include "ui/kit/Fills.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HoverClick.h"
#include "ui/kit/Layouts.h"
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

// Fifteen minutes in seconds. showsJoin shows the pill while fewer than 900 seconds remain before
// the start, which includes any moment after the start.
constexpr qint64 joinLeadSeconds = 900;

} // namespace

QString NextEventRow::when(const CalendarEvent& event, const QDateTime& now, const QTimeZone& local,
                           const QString& locale) {
    // The event counts as ongoing on a half-open interval: it starts at `start` and stops being
    // ongoing at exactly `end`.
    if (event.start <= now && now < event.end)
        return QStringLiteral("Now · until ") + Fmt::time(event.end, local);
    // Whole minutes ahead, cut toward zero: 59 min 59 s gives 59.
    const std::optional<std::int64_t> minutes =
        numbers::truncatedInt64(double(now.msecsTo(event.start)) / 60000.0);
    // An event on the same local calendar day shows only its time. Any other day uses the locale
    // pattern, which adds the weekday, e.g. "Thu 9:00 AM".
    const QString start = event.start.toTimeZone(local).date() == now.toTimeZone(local).date()
                              ? Fmt::time(event.start, local)
                              : platform::LocaleFacts::format(event.start, QStringLiteral("Ejmm"),
                                                              locale, local.id());
    // This branch covers starts less than an hour away, and drops the location. The clamp to 1
    // turns 20 seconds ahead (0 whole minutes) into "In 1 min" instead of "In 0 min".
    if (minutes && *minutes <= 59)
        return QStringLiteral("In ") + QString::number(std::max<std::int64_t>(*minutes, 1)) +
               QStringLiteral(" min · ") + start;
    if (event.location)
        return start + QStringLiteral(" · ") + *event.location;
    return start;
}

bool NextEventRow::showsJoin(const CalendarEvent& event, const QDateTime& now) {
    return event.meetingURL && now.secsTo(event.start) < joinLeadSeconds;
}

NextEventRow::NextEventRow(const PanelEnv& env, CalendarEvent event, std::function<void()> action,
                           QWidget* parent)
    : QWidget(parent), env_(env), event_(std::move(event)), action_(std::move(action)) {
    // Without a caller-supplied action, a click opens the time module's panel with no extra
    // argument.
    if (!action_)
        action_ = [open = env_.openModule] { open.action(ModuleKind::time, std::nullopt); };
    const Appearance a = env_.appearance;
    const QDateTime now = env_.hub ? env_.hub->clock.now() : QDateTime::currentDateTimeUtc();
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // HoverClick is what turns presses into tap() and tracks hovering. paintEvent reads that hover
    // state through isHovering().
    pointer_ = new HoverClick(this, [this] { tap(); });
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(0);
    line->addSpacing(9);
    line->addWidget(
        new ColorBar(QColor(event_.color.red, event_.color.green, event_.color.blue), 30));
    line->addSpacing(10);
    words_ = new QVBoxLayout;
    words_->setSpacing(1);
    words_->addWidget(
        new TextLine(event_.title, Fonts::font(13, QFont::Medium), color(Tint::primaryText, a)));
    when_ = new TextLine(
        when(event_, now, platform::localTimeZone(), platform::LocaleFacts::userLocale()),
        Fonts::font(11), color(Tint::secondaryText, a));
    words_->addWidget(when_);
    line->addLayout(words_, 1);
    addFlexibleSpace(line, 0);
    // The pill is decided once here with the same `now` as the time line. It needs a meeting URL,
    // because the click dereferences it.
    if (showsJoin(event_, now)) {
        line->addSpacing(10);
        join_ = new PillButton(
            QStringLiteral("Join"), true,
            [this] {
                // The tile may be gone (the panel closed or rebuilt) before the answer comes.
                env_.openURL(*event_.meetingURL,
                             [tile = QPointer<NextEventRow>(this)](const QString& failure) {
                                 if (tile)
                                     tile->showFailure(failure);
                             });
            },
            a);
        line->addWidget(join_);
    }
}

void NextEventRow::showFailure(const QString& failure) {
    // The label is created and added under the time only on the first failure. Later failures
    // change its text, so lines never stack up.
    if (!failure_) {
        failure_ = wrappingText(failure, 11, Tint::red, env_.appearance);
        words_->addWidget(failure_);
    }
    failure_->setText(failure);
}

void NextEventRow::tap() {
    action_();
}

bool NextEventRow::isHovering() const {
    return pointer_->isHovering();
}

void NextEventRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Hovering raises the fill opacity from 0.05 to 0.1. WA_Hover, set in the constructor, makes
    // hover changes repaint the tile.
    fillRoundedRect(painter, QRectF(rect()), 10,
                    primaryFill(env_.appearance, fillOpacity(isHovering())));
}

} // namespace morvanex::ui
