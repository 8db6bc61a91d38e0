/*
 * Builds the overview's full-width rows for insights, devices, weather and world clocks. Each
 * constructor lays out a body widget as a horizontal line of an icon, texts and extras. frame()
 * then wraps that body in a TileBackground that carries the tap action and fills the row. Two
 * local widgets back the rows: WrappedText wraps and elides text to a line limit and reports its
 * height for a width, and MulticolorSymbol draws a named symbol in its own colours, centred in its
 * box. The row classes keep pointers to their parts so that they can be read later.
 */
#include "ui/panels/overview/OverviewRows.h"

#include "services/WeatherCode.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TextLine.h"
#include "ui/kit/TileBackground.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

namespace morvanex::ui::overview {

namespace {

// This one size is shared by the row texts, the insight text and the battery symbol.
constexpr double rowTextSize = 13;

// A text that wraps onto at most `maxLines` lines and grows in height with them; a text longer
// than that ends its last line with "…".
class WrappedText : public QWidget {
public:
    WrappedText(const QString& text, const QFont& font, const QColor& color, int maxLines)
        : text_(text), color_(color), maxLines_(maxLines) {
        setFont(font);
        setAccessibleName(text);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    // The height is the wrapped line count times the line spacing. For example, 2 lines at a
    // spacing of 16.5 give ceil(33.0) = 33.
    int heightForWidth(int width) const override {
        return int(std::ceil(lines(width).size() * QFontMetricsF(font()).lineSpacing()));
    }
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        // The +1 keeps rounding from clipping the unwrapped width. The cap of 240 makes a long
        // text ask for a wrapped height rather than one very wide line.
        const int width = int(std::ceil(metrics.horizontalAdvance(text_))) + 1;
        return {std::min(width, 240), heightForWidth(std::min(width, 240))};
    }
    QSize minimumSizeHint() const override {
        // The minimum is one line tall and 40 wide, so the layout may squeeze the text but always
        // leaves a line of it.
        return {40, int(std::ceil(QFontMetricsF(font()).lineSpacing()))};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setFont(font());
        painter.setPen(color_);
        const QFontMetricsF metrics(font());
        // The first baseline sits at the ascent, so the top of the first line touches the widget's
        // top.
        double y = metrics.ascent();
        // Painting uses the same lines() as heightForWidth, so the text fills exactly the height
        // the layout granted.
        for (const QString& line : lines(width())) {
            painter.drawText(QPointF(0, y), line);
            y += metrics.lineSpacing();
        }
    }

private:
    // The lines the text takes at `width`, the last one shortened when there are too many.
    QStringList lines(int width) const {
        QTextLayout layout(text_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList result;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Clamping to 1 gives each line a positive width even when the widget has zero width.
            line.setLineWidth(std::max(width, 1));
            // On the last allowed line, everything left of the text goes onto it, elided with "…";
            // with maxLines_ 3 the third line holds the rest. With maxLines_ 0 or less this never
            // matches, and the text wraps without limit.
            if (int(result.size()) == maxLines_ - 1) {
                const QString rest = text_.mid(line.textStart());
                result << QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, width);
                break;
            }
            // trimmed() drops the blanks left at a wrap point.
            result << text_.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return result;
    }

    QString text_;
    QColor color_;
    int maxLines_;
};

// A symbol in its own colours (the weather's sun, clouds and rain).
class MulticolorSymbol : public QWidget {
public:
    MulticolorSymbol(const QString& name, double pointSize, Appearance appearance)
        : name_(name), pointSize_(pointSize), appearance_(appearance) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        // An unknown symbol name yields no size, so the widget asks for no room and paints
        // nothing.
        const auto size = Symbols::size(name_, pointSize_);
        return size ? size->toSize() : QSize(0, 0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto size = Symbols::size(name_, pointSize_);
        if (!size)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Symbols::Paint paint;
        paint.mode = Symbols::Paint::Mode::multicolor;
        paint.appearance = appearance_;
        // Half the spare room on each side centres the symbol when the layout gives more than its
        // size.
        const QPointF origin((width() - size->width()) / 2, (height() - size->height()) / 2);
        Symbols::draw(painter, name_, QRectF(origin, *size), paint);
    }

private:
    QString name_;
    double pointSize_;
    Appearance appearance_;
};

// A fixed-width box holding `child` centred, so icons of different widths line up.
QWidget* iconFrame(QWidget* child, int width, int height = 0) {
    auto* box = new QWidget;
    box->setFixedWidth(width);
    // A height of 0 leaves the box's height free; only device rows fix it.
    if (height > 0)
        box->setFixedHeight(height);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child, 0, Qt::AlignCenter);
    return box;
}

// The one-line row layout of the insight, device and weather rows.
QHBoxLayout* rowLine(QWidget* body) {
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    return line;
}

TileBackground* frame(QWidget* owner, QWidget* body, std::function<void()> action,
                      Appearance appearance) {
    // Zero margins let the background fill the whole row widget.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* background = new TileBackground(body, std::move(action), appearance);
    layout->addWidget(background);
    owner->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return background;
}

} // namespace

InsightRow::InsightRow(const Insight& insight, std::function<void()> action, Appearance appearance,
                       QWidget* parent)
    : QWidget(parent) {
    auto* body = new QWidget;
    auto* line = rowLine(body);
    symbol_ = new SymbolIcon(insightSymbol(insight.kind), 15,
                             color(insightTint(insight.severity, insight.kind), appearance));
    line->addWidget(iconFrame(symbol_, 22), 0, Qt::AlignVCenter);

    // A quiet insight is drawn in normal weight and grey; every other kind uses medium weight and
    // the primary colour.
    const bool quiet = insight.kind == Insight::Kind::quiet;
    text_ = new WrappedText(
        insight.text, Fonts::font(rowTextSize, quiet ? QFont::Normal : QFont::Medium),
        color(quiet ? Tint::secondaryText : Tint::primaryText, appearance), maximumLines);
    line->addWidget(text_, 1, Qt::AlignVCenter);

    if (insight.module) {
        chevron_ = new SymbolIcon(QStringLiteral("chevron.right"), 11,
                                  color(Tint::tertiaryText, appearance));
        line->addWidget(chevron_, 0, Qt::AlignVCenter);
    }
    setAccessibleName(insight.text);
    // The background gets the action only when the insight has a module, matching the chevron;
    // otherwise a tap has no action.
    background_ = frame(this, body, insight.module ? std::move(action) : nullptr, appearance);
}

DeviceRow::DeviceRow(const ConnectedDevice& device, const OpenDeviceAction& openDevice,
                     Appearance appearance, QWidget* parent)
    : QWidget(parent) {
    auto* body = new QWidget;
    auto* line = rowLine(body);
    // No system database maps model codes to pictures here: the kind's symbol stands in.
    line->addWidget(
        iconFrame(new SymbolIcon(device.symbol(), 20, color(Tint::secondaryText, appearance)), 26,
                  30),
        0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    name_ = new TextLine(device.displayName(), Fonts::font(rowTextSize, QFont::Medium),
                         color(Tint::primaryText, appearance));
    texts->addWidget(name_);
    // The detail lines come in order from overview::detailLines, and details_ keeps only the
    // non-empty ones.
    for (const QString& detail : overview::detailLines(device)) {
        // An untrusted device that tells nothing about itself leaves its first line empty.
        if (detail.isEmpty())
            continue;
        auto* text = new TextLine(detail, Fonts::font(11), color(Tint::secondaryText, appearance));
        texts->addWidget(text);
        details_.push_back(text);
    }
    line->addLayout(texts, 1);

    // The battery symbol and percentage appear only when the device reports a level, which is why
    // both pointers may stay null.
    if (device.batteryLevel) {
        const std::int64_t level = *device.batteryLevel;
        auto* battery = new QHBoxLayout;
        battery->setSpacing(4);
        battery_ = new SymbolIcon(deviceBatterySymbol(level, device.isCharging), rowTextSize,
                                  color(deviceBatteryTint(level, device.isCharging), appearance));
        battery->addWidget(battery_, 0, Qt::AlignVCenter);
        level_ =
            new TextLine(QString::number(level) + QLatin1Char('%'),
                         Fonts::font(15, QFont::DemiBold), color(Tint::primaryText, appearance));
        // Fixing the minimum width to the text's hint stops the stretched texts from squeezing the
        // percentage.
        level_->setMinimumWidth(level_->sizeHint().width());
        battery->addWidget(level_, 0, Qt::AlignVCenter);
        line->addLayout(battery);
    }

    // The action and id are captured by value, so the tap still names this device later; without
    // an action a tap does nothing.
    std::function<void()> open = [action = openDevice.action, id = device.id] {
        if (action)
            action(id);
    };
    background_ = frame(this, body, std::move(open), appearance);
}

WeatherRow::WeatherRow(const WeatherRowState& state, TempUnit unit, std::function<void()> action,
                       Appearance appearance, QWidget* parent)
    : QWidget(parent) {
    auto* body = new QWidget;
    auto* line = rowLine(body);
    if (state.report) {
        const WeatherReport& report = *state.report;
        // The sky symbol depends on both the weather code and whether it is day, so the same code
        // can draw a sun or a moon.
        symbolName_ = WeatherCode::symbol(report.current.code, report.current.isDay);
        line->addWidget(iconFrame(new MulticolorSymbol(symbolName_, 20, appearance), 26), 0,
                        Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        headline_ =
            new TextLine(weatherHeadline(report, unit), Fonts::font(rowTextSize, QFont::Medium),
                         color(Tint::primaryText, appearance));
        texts->addWidget(headline_);
        detail_ = new TextLine(weatherDetail(report, state.astronomySunset, unit), Fonts::font(11),
                               color(Tint::secondaryText, appearance));
        texts->addWidget(detail_);
        // An empty second line takes no room.
        if (detail_->fullText().isEmpty())
            detail_->hide();
        line->addLayout(texts, 1);
    } else {
        // Without a report, symbolName_ still gets a value, so symbolName() never returns an empty
        // name.
        symbolName_ = QStringLiteral("cloud");
        line->addWidget(
            iconFrame(new SymbolIcon(symbolName_, 18, color(Tint::secondaryText, appearance)), 26),
            0, Qt::AlignVCenter);
        // A failure is a whole sentence, often longer than the row: it wraps rather than
        // losing its end.
        placeholder_ =
            new WrappedText(weatherPlaceholder(state.isLoading, state.lastError),
                            Fonts::font(rowTextSize), color(Tint::secondaryText, appearance), 4);
        line->addWidget(placeholder_, 1, Qt::AlignVCenter);
    }
    background_ = frame(this, body, std::move(action), appearance);
}

WorldClocksRow::WorldClocksRow(const QStringList& clocks, const QDateTime& now,
                               std::function<void()> action, Appearance appearance, QWidget* parent)
    : QWidget(parent), columns_(worldClockColumns(clocks, now)) {
    auto* body = new QWidget;
    auto* line = new QHBoxLayout(body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    for (const WorldClockColumn& clock : columns_) {
        auto* column = new QVBoxLayout;
        column->setSpacing(1);
        column->addWidget(new TextLine(clock.city, Fonts::font(11, QFont::DemiBold),
                                       color(Tint::secondaryText, appearance)));
        column->addWidget(new TextLine(clock.time, Fonts::font(17, QFont::DemiBold),
                                       color(Tint::primaryText, appearance)));
        column->addWidget(
            new TextLine(clock.offset, Fonts::font(11), color(Tint::secondaryText, appearance)));
        line->addLayout(column, 1);
    }
    background_ = frame(this, body, std::move(action), appearance);
}

} // namespace morvanex::ui::overview
