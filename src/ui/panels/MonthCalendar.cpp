/*
 * Draws one month as a grid: a title row with the month name, previous and next arrows and a Today
 * link, a row of weekday symbols, then one row per week of day cells, optionally led by week
 * numbers. CalendarMonth::grid does the date work: it finds the shown month from today plus an
 * offset, the locale's first weekday, the leading blanks, the weekend flags and each row's week
 * number. The constructor only lays out that result. The widget never changes its own offset; the
 * arrows and Today pass the wanted offset to setOffset_, and what is shown next is up to that
 * callback.
 */
#include "ui/panels/MonthCalendar.h"

#include "platform/LocalTimeZone.h"
#include "platform/LocaleFacts.h"
#include "ui/kit/Fills.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/HoverClick.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TextLine.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>

namespace morvanex::ui {

namespace {

// A cell is 28 by 22 px, and the today disc is as wide as the cell is tall.
constexpr int cellWidth = 28;
constexpr int cellHeight = 22;

// Weekdays numbered as the locale facts number them: 1 = Sunday ... 7 = Saturday.
int weekday(const QDate& date) {
    // Qt's dayOfWeek runs from 1 = Monday to 7 = Sunday; % 7 + 1 shifts that, so Sunday 7 becomes
    // 1, Monday 1 becomes 2 and Saturday 6 becomes 7.
    return date.dayOfWeek() % 7 + 1;
}

// One day of the grid: its number, on a red disc when it is today; empty without a date.
class DayCell : public QWidget {
public:
    DayCell(std::optional<CalendarMonth::Cell> cell, Appearance appearance)
        : cell_(std::move(cell)), appearance_(appearance) {
        setFixedSize(cellWidth, cellHeight);
        // The object name is the day number, so a cell can be found by its day; blank cells keep
        // no name.
        if (cell_)
            setObjectName(QString::number(cell_->date.day()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A cell without a date paints nothing and only keeps its place in the grid.
        if (!cell_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        QColor ink = color(cell_->isWeekend ? Tint::secondaryText : Tint::primaryText, appearance_);
        QFont font = Fonts::font(12);
        if (cell_->isToday) {
            // The disc is centred horizontally: (28 − 22) / 2 puts it 3 px from the left edge.
            const QRectF disc((width() - cellHeight) / 2.0, 0, cellHeight, cellHeight);
            painter.setPen(Qt::NoPen);
            painter.setBrush(color(Tint::red, appearance_));
            painter.drawEllipse(disc);
            ink = Qt::white;
            font = Fonts::font(12, QFont::DemiBold);
        }
        painter.setFont(font);
        painter.setPen(ink);
        painter.drawText(QRectF(rect()), Qt::AlignCenter, QString::number(cell_->date.day()));
    }

private:
    std::optional<CalendarMonth::Cell> cell_;
    Appearance appearance_;
};

TextLine* gridText(const QString& text, const QFont& font, Tint tint, Appearance a) {
    auto* line = new TextLine(text, font, color(tint, a));
    line->setAlignment(Qt::AlignCenter);
    return line;
}

} // namespace

// ---- NavIcon

NavIcon::NavIcon(const QString& symbol, std::function<void()> action, Appearance appearance,
                 QWidget* parent)
    : QWidget(parent), symbol_(symbol), action_(std::move(action)), appearance_(appearance) {
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(symbol);
    setAttribute(Qt::WA_Hover);
    // HoverClick tracks hover and calls click when clicked; paintEvent asks it for the hover
    // state.
    pointer_ = new HoverClick(this, [this] { click(); });
}

void NavIcon::click() {
    if (action_)
        action_();
}

bool NavIcon::isHovering() const {
    return pointer_->isHovering();
}

void NavIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The hover fill is drawn first, so the symbol sits on top of it.
    if (isHovering())
        fillRoundedRect(painter, QRectF(rect()), 5, primaryFill(appearance_, 0.08));
    const std::optional<QSizeF> size = Symbols::size(symbol_, 11);
    // When Symbols has no size for the name, nothing is drawn beyond the hover fill.
    if (!size)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(QPointF((width() - size->width()) / 2, (height() - size->height()) / 2),
                     *size);
    Symbols::draw(painter, symbol_, box,
                  Symbols::Paint::monochrome(
                      color(isHovering() ? Tint::primaryText : Tint::secondaryText, appearance_)));
}

// ---- CalendarMonth

CalendarMonth::Grid CalendarMonth::grid(const QDateTime& now, int offset, const QString& locale,
                                        const QTimeZone& zone) {
    const QByteArray zoneId = zone.id();
    // Today is taken in the given zone, so near midnight the date, and with it the month, follows
    // that zone.
    const QDate today = now.toTimeZone(zone).date();
    Grid result;
    // Starting from the 1st keeps addMonths from clamping a late day, such as 31 January plus one
    // month.
    result.shown = QDate(today.year(), today.month(), 1).addMonths(offset);
    result.title = platform::LocaleFacts::format(result.shown.startOfDay(zone),
                                                 QStringLiteral("MMMMy"), locale, zoneId);

    const int first = platform::LocaleFacts::firstWeekday(locale);
    const QStringList symbols = platform::LocaleFacts::veryShortWeekdaySymbols(locale);
    // The symbols are rotated to start at the locale's first weekday: with first = 2, index 1
    // comes first and index 0 last; value() gives an empty string for an index the list lacks.
    for (int i = 0; i < 7; ++i)
        result.weekdays.append(symbols.value((first - 1 + i) % 7));
    const QList<int> weekend = platform::LocaleFacts::weekendDays(locale);

    // The leading blanks are the days from the first weekday up to the 1st: a month starting on
    // Wednesday (4) with Monday first (2) gets (4 − 2 + 7) % 7 = 2 blanks.
    std::vector<std::optional<Cell>> cells(std::size_t((weekday(result.shown) - first + 7) % 7),
                                           std::nullopt);
    for (int day = 0; day < result.shown.daysInMonth(); ++day) {
        const QDate date = result.shown.addDays(day);
        cells.push_back(Cell{date, date == today, weekend.contains(weekday(date))});
    }
    // Cells are cut into rows of seven; the last row may be shorter, and the constructor pads it
    // with blank cells.
    for (std::size_t start = 0; start < cells.size(); start += 7) {
        Row row;
        row.cells.assign(cells.begin() + std::ptrdiff_t(start),
                         cells.begin() + std::ptrdiff_t(std::min(start + 7, cells.size())));
        // The week number comes from the first dated cell of the row, so the blanks at the start
        // of the first row do not affect it.
        for (const auto& cell : row.cells) {
            if (cell) {
                const int week =
                    platform::LocaleFacts::weekOfYear(cell->date.startOfDay(zone), locale, zoneId);
                row.week = QString::number(week);
                break;
            }
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

CalendarMonth::CalendarMonth(int offset, bool showWeekNumbers, std::function<void(int)> setOffset,
                             QDateTime now, Appearance a, QWidget* parent)
    : QWidget(parent), offset_(offset), setOffset_(std::move(setOffset)) {
    const Grid g =
        grid(now, offset, platform::LocaleFacts::userLocale(), platform::localTimeZone());
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);

    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    title_ = new TextLine(g.title, Fonts::font(13, QFont::DemiBold), color(Tint::primaryText, a));
    titleRow->addWidget(title_);
    addFlexibleSpace(titleRow, 0);
    previous_ = new NavIcon(
        QStringLiteral("chevron.left"), [this] { setOffset_(offset_ - 1); }, a);
    titleRow->addWidget(previous_);
    today_ = new TextLine(QStringLiteral("Today"), Fonts::font(11, QFont::Medium),
                          color(offset == 0 ? Tint::tertiaryText : Tint::secondaryText, a));
    today_->setCursor(Qt::PointingHandCursor);
    // The label is plain text, so its clicks are caught through this widget's event filter.
    today_->installEventFilter(this);
    titleRow->addWidget(today_);
    next_ = new NavIcon(
        QStringLiteral("chevron.right"), [this] { setOffset_(offset_ + 1); }, a);
    titleRow->addWidget(next_);
    stack->addLayout(titleRow);

    auto* cells = new QGridLayout;
    cells->setHorizontalSpacing(2);
    cells->setVerticalSpacing(2);
    // With week numbers, the day columns move one to the right of a "Wk" column.
    const int firstColumn = showWeekNumbers ? 1 : 0;
    const QFont headerFont = Fonts::font(10, QFont::DemiBold);
    if (showWeekNumbers)
        cells->addWidget(gridText(QStringLiteral("Wk"), headerFont, Tint::tertiaryText, a), 0, 0);
    for (int c = 0; c < 7; ++c) {
        auto* symbol = gridText(g.weekdays.value(c), headerFont, Tint::secondaryText, a);
        symbol->setFixedWidth(cellWidth);
        cells->addWidget(symbol, 0, firstColumn + c);
    }
    for (std::size_t r = 0; r < g.rows.size(); ++r) {
        const Row& row = g.rows[r];
        // Row 0 holds the weekday symbols, so week rows start at 1.
        const int line = int(r) + 1;
        if (showWeekNumbers) {
            auto* week = gridText(row.week, Fonts::font(12), Tint::tertiaryText, a);
            week->setObjectName(QStringLiteral("week"));
            cells->addWidget(week, line, 0);
        }
        for (std::size_t c = 0; c < 7; ++c)
            cells->addWidget(new DayCell(c < row.cells.size() ? row.cells[c] : std::nullopt, a),
                             line, firstColumn + int(c));
    }
    // Stretches on both sides keep the fixed-size grid centred.
    auto* centred = new QHBoxLayout;
    centred->addStretch();
    centred->addLayout(cells);
    centred->addStretch();
    stack->addLayout(centred);
}

bool CalendarMonth::eventFilter(QObject* watched, QEvent* event) {
    // A release on Today is consumed whether or not it changes anything; the offset is reset only
    // when it is not already 0.
    if (watched == today_ && event->type() == QEvent::MouseButtonRelease) {
        if (offset_ != 0)
            setOffset_(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace morvanex::ui
