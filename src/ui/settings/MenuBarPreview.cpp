/*
 * Paints a miniature menu bar: a rounded, gradient-filled card with a translucent strip across its
 * top, where each shown module's image is placed right-aligned as in the real menu bar. It
 * repaints on every hub change and every settings change. The static helpers decide which items,
 * colours and positions are used, so paintEvent only fetches each module's image from the source
 * and draws it where row puts it.
 */
#include "ui/settings/MenuBarPreview.h"

#include "app/Hub.h"
#include "base/AppSettings.h"
#include "ui/kit/Fonts.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace morvanex::ui {
namespace {

// Sizes in points: the strip, the slot each item is centred in, and the margins, padding and gap
// that row uses.
constexpr double stripHeight = 24;
constexpr double itemHeight = 22;
constexpr double edgeMargin = 8;
constexpr double itemPadding = 5;
constexpr double itemGap = 2;

} // namespace

MenuBarPreview::MenuBarPreview(const PanelEnv& env, MenuBarPreviewSource source, QWidget* parent)
    : QWidget(parent), env_(env), source_(std::move(source)) {
    setFixedHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (env.hub)
        connect(env.hub, &Hub::changed, this, qOverload<>(&QWidget::update));
    if (env.settings)
        env.settings->addObserver(this, [this](const Config&, const Config&) { update(); });
}

std::vector<ModuleConfig> MenuBarPreview::shownModules(const Config& config, bool hasBattery) {
    std::vector<ModuleConfig> shown;
    for (const ModuleConfig& m : config.modules) {
        if (m.enabled && (hasBattery || m.kind != ModuleKind::battery))
            shown.push_back(m);
    }
    return shown;
}

std::array<QColor, 3> MenuBarPreview::gradientStops(Appearance appearance) {
    if (appearance == Appearance::dark)
        return {QColor::fromRgbF(0.23f, 0.16f, 0.36f), QColor::fromRgbF(0.08f, 0.10f, 0.15f),
                QColor::fromRgbF(0.07f, 0.23f, 0.29f)};
    return {QColor::fromRgbF(0.95f, 0.85f, 0.90f), QColor::fromRgbF(0.73f, 0.80f, 0.89f),
            QColor::fromRgbF(0.81f, 0.91f, 0.89f)};
}

MenuBarPreview::Row MenuBarPreview::row(const std::vector<double>& widths, double width) {
    Row row;
    if (widths.empty())
        return row;
    // The unscaled row width is each item plus padding on both sides, plus one gap between
    // neighbours. Widths {30, 40} in a strip 200 wide give 2 + 40 + 50 = 92, which fits in 200 -
    // 16 = 184. The scale stays 1, the row starts at 100, and the items' left edges are 105 and
    // 147.
    double total = itemGap * double(widths.size() - 1);
    for (const double w : widths)
        total += w + 2 * itemPadding;
    const double room = std::max(0.0, width - 2 * edgeMargin);
    if (total > room && total > 0)
        row.scale = room / total;
    // The scaled row ends 8 from the right; when it was scaled to fit, it starts exactly 8 from
    // the left.
    double x = width - edgeMargin - total * row.scale;
    for (const double w : widths) {
        row.x.push_back(x + itemPadding * row.scale);
        x += (w + 2 * itemPadding + itemGap) * row.scale;
    }
    return row;
}

void MenuBarPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath clip;
    clip.addRoundedRect(bounds, 10, 10);
    painter.setClipPath(clip);

    const auto stops = gradientStops(env_.appearance);
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, stops[0]);
    gradient.setColorAt(0.5, stops[1]);
    gradient.setColorAt(1, stops[2]);
    painter.fillRect(bounds, gradient);

    const QRectF strip(0, 0, bounds.width(), stripHeight);
    painter.fillRect(strip, env_.appearance == Appearance::dark ? QColor(0, 0, 0, 89)
                                                                : QColor(255, 255, 255, 115));
    if (source_ && env_.hub && env_.settings) {
        const Config& config = env_.settings->config();
        std::vector<QImage> images;
        std::vector<double> widths;
        for (const ModuleConfig& m : shownModules(config, env_.hub->battery.present)) {
            images.push_back(source_(m, *env_.hub, config, env_.appearance));
            // Widths are in device-independent points, so a high-density image counts at its
            // displayed size.
            widths.push_back(images.back().width() / images.back().devicePixelRatio());
        }
        const Row placed = row(widths, strip.width());
        // Scaled down, the pictures are resampled rather than picked pixel by pixel.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, placed.scale < 1);
        for (std::size_t i = 0; i < images.size(); ++i) {
            const double ratio = images[i].devicePixelRatio();
            const QSizeF size(images[i].width() / ratio * placed.scale,
                              images[i].height() / ratio * placed.scale);
            // The scaled slot is centred in the strip and the image is centred in the slot: at
            // scale 1, a 16-high image gets top (24 - 22) / 2 + (22 - 16) / 2 = 4.
            const double top = (stripHeight - itemHeight * placed.scale) / 2 +
                               (itemHeight * placed.scale - size.height()) / 2;
            painter.drawImage(QRectF(QPointF(placed.x[i], top), size), images[i]);
        }
    }

    // The caption and outline are drawn unclipped; the outline is inset by half its 0.5 pen so it
    // stays inside the widget.
    painter.setClipping(false);
    painter.setFont(Fonts::font(11));
    painter.setPen(color(Tint::secondaryText, env_.appearance));
    const QRectF caption(10, stripHeight, bounds.width() - 20, bounds.height() - stripHeight);
    painter.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Live preview"));

    QColor outline = color(Tint::primaryText, env_.appearance);
    outline.setAlphaF(0.10);
    painter.setPen(QPen(outline, 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
}

} // namespace morvanex::ui
