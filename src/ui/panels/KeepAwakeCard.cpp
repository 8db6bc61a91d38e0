/*
 * Shows the keep-awake state as one card whose content is rebuilt as a whole from a small Model.
 * The card is laid out as icon, title and status, then either a plain text or a duration menu, an
 * optional failure line, and below that nothing, a display text or the display checkbox. refresh
 * gathers the model from the hub's keep-awake object, the settings and the preview flag. build
 * runs only when last_ reports a change, so repeated signals carrying the same values leave the
 * widgets alone. Menu actions and the checkbox call the keep-awake helpers directly; the card
 * redraws when the hub signals a change or the display setting changes.
 */
#include "ui/panels/KeepAwakeCard.h"

#include "app/Hub.h"
#include "ui/kit/Fills.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/Symbols.h"
#include "ui/kit/TextLine.h"
#include "ui/kit/WrappingText.h"
#include "ui/panels/KeepAwakeTexts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

namespace morvanex::ui {

namespace {

// A small checkbox drawn in the panel's own colours in both appearances: a rounded square,
// filled with the accent colour and a white check mark while on, then its title.
class SmallCheckBox : public QCheckBox {
public:
    SmallCheckBox(const QString& title, Appearance appearance)
        : QCheckBox(title), appearance_(appearance) {
        setFont(Fonts::font(11));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    // The width is the square, the gap, the title's advance and one spare pixel, and the height is
    // the taller of square and line. With a title 40 px wide that is 13 + 6 + 40 + 1 = 60; the
    // fixed size policy makes this the size used.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {int(box + gap + metrics.horizontalAdvance(text()) + 1),
                std::max(int(box), metrics.height())};
    }
    // Same as sizeHint, so layouts are not asked to make it narrower than the full title.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Any point in the widget counts, so a click on the title toggles it as well as a click on the
    // square.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel offsets put the 1 px outline on pixel centres; the square is 12 px and
        // centred vertically, so in a 15 px tall box its top is at 1.5.
        const QRectF square(0.5, (height() - box) / 2 + 0.5, box - 1, box - 1);
        if (isChecked()) {
            fillRoundedRect(painter, square, 3, color(Tint::accent, appearance_));
            // The mark sits 2.5 px inside each edge, leaving a 7 px area for the check symbol.
            const QRectF mark = square.adjusted(2.5, 2.5, -2.5, -2.5);
            Symbols::draw(painter, QStringLiteral("checkmark"), mark,
                          Symbols::Paint::monochrome(Qt::white));
        } else {
            painter.setPen(QPen(color(Tint::tertiaryText, appearance_), 1));
            painter.setBrush(primaryFill(appearance_, 0.06));
            painter.drawRoundedRect(square, 3, 3);
        }
        painter.setPen(color(Tint::primaryText, appearance_));
        painter.setFont(font());
        // The title starts after the square and the gap (19 px) and takes the remaining width.
        painter.drawText(QRectF(box + gap, 0, width() - box - gap, height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text());
    }

private:
    static constexpr double box = 13;
    static constexpr double gap = 6;
    Appearance appearance_;
};

// The duration menu's button: its title on a faint rounded fill.
QString menuButtonStyle(Appearance appearance) {
    const QColor text = color(Tint::primaryText, appearance);
    const QColor fill = primaryFill(appearance, 0.10);
    const QColor hover = primaryFill(appearance, 0.16);
    // The menu indicator gets no image and zero width, so only the title shows on the fill.
    return QStringLiteral("QToolButton { color: %1; background: %2; border: none;"
                          " border-radius: 5px; padding: 2px 10px; }"
                          "QToolButton:hover { background: %3; }"
                          "QToolButton::menu-indicator { image: none; width: 0; }")
        .arg(text.name(QColor::HexArgb), fill.name(QColor::HexArgb), hover.name(QColor::HexArgb));
}

} // namespace

KeepAwakeCard::KeepAwakeCard(const PanelEnv& env, QWidget* parent)
    : Card(8, env.appearance, parent), env_(env) {
    // content_ is the one holder whose content each build replaces; it is added to the card once,
    // here.
    content_ = new PanelSection;
    add(content_);
    refresh();
    // Any hub change calls refresh; refresh itself decides whether anything is rebuilt.
    connect(env_.hub, &Hub::changed, this, [this] { refresh(); });
    // Of the settings, only a change to keepAwakeDisplay leads to a refresh; other setting changes
    // are ignored here.
    env_.settings->addObserver(this, [this](const Config& old, const Config& now) {
        if (old.keepAwakeDisplay != now.keepAwakeDisplay)
            refresh();
    });
}

void KeepAwakeCard::refresh() {
    const KeepAwake& keepAwake = env_.hub->keepAwake;
    const Model model{keepAwake.isActive, keepAwake.statusText(),
                      env_.settings->config().keepAwakeDisplay, env_.previewOverrides.isPreview,
                      keepAwake.failure};
    // Model compares all five fields with the defaulted ==, so a change in the status text alone
    // is enough for last_ to report a change and rebuild.
    if (last_.changed(model))
        content_->setContent(build(model));
}

QWidget* KeepAwakeCard::build(const Model& model) {
    const Appearance appearance = env_.appearance;
    // The old widgets are replaced by setContent, so the accessors are reset first and set again
    // only for the parts this build creates; a part that is not built stays null.
    menuButton_ = nullptr;
    checkbox_ = nullptr;
    failure_ = nullptr;
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    auto* cup = new SymbolIcon(keepawake::symbolName(model.active), 15,
                               color(keepawake::symbolTint(model.active), appearance));
    // The fixed 22 px plus the row spacing of 10 gives the 32 px indent used by the failure line,
    // display text and checkbox below, lining them up with the title.
    cup->setFixedWidth(22);
    row->addWidget(cup, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(new TextLine(keepawake::title, Fonts::font(13, QFont::Medium),
                                  color(Tint::primaryText, appearance)));
    texts->addWidget(
        new TextLine(model.status, Fonts::font(11), color(Tint::secondaryText, appearance)));
    row->addLayout(texts);
    addFlexibleSpace(row, 8);

    // When controlIsText picks text, the control is a plain label titled controlTitle(true), and
    // menuButton_ stays null.
    if (keepawake::controlIsText(model.isPreview, model.active)) {
        row->addWidget(new TextLine(keepawake::controlTitle(true), Fonts::font(13),
                                    color(Tint::secondaryText, appearance)),
                       0, Qt::AlignVCenter);
    } else {
        menuButton_ = new QToolButton;
        menuButton_->setText(keepawake::controlTitle(model.active));
        menuButton_->setFont(Fonts::font(11));
        menuButton_->setPopupMode(QToolButton::InstantPopup);
        menuButton_->setToolButtonStyle(Qt::ToolButtonTextOnly);
        menuButton_->setCursor(Qt::PointingHandCursor);
        menuButton_->setStyleSheet(menuButtonStyle(appearance));
        // The menu is parented to the button, so it goes with the button when the next build
        // replaces the content.
        auto* menu = new QMenu(menuButton_);
        menu->setFont(Fonts::font(13));
        // The actions capture the keep-awake object, the settings and the clock rather than the
        // card, and they read the display setting and the time when chosen, not at build time.
        KeepAwake* keepAwake = &env_.hub->keepAwake;
        AppSettings* settings = env_.settings;
        const platform::Clock* clock = &env_.hub->clock;
        // There is one entry per duration in allDurations; each passes keepawake::choose the
        // current display setting, its duration and the clock's time at the moment of the click.
        for (const KeepAwake::Duration duration : KeepAwake::allDurations)
            menu->addAction(KeepAwake::label(duration), [keepAwake, settings, clock, duration] {
                keepawake::choose(*keepAwake, settings->config().keepAwakeDisplay, duration,
                                  clock->now());
            });
        // Turn Off, after a separator, is offered only while active.
        if (model.active) {
            menu->addSeparator();
            menu->addAction(keepawake::turnOffTitle, [keepAwake] { keepAwake->stop(true); });
        }
        menuButton_->setMenu(menu);
        row->addWidget(menuButton_, 0, Qt::AlignVCenter);
    }
    column->addLayout(row);

    // An empty failure text means no line, and failure_ stays null.
    if (!model.failure.isEmpty()) {
        // Said where it was asked for: the choice in this card's menu changed nothing.
        failure_ = wrappingText(model.failure, 11, Tint::red, appearance);
        auto* indented = new QHBoxLayout;
        indented->setContentsMargins(32, 0, 0, 0);
        indented->addWidget(failure_);
        column->addLayout(indented);
    }

    // keepawake::below chooses what goes under the row from the preview, active and display flags;
    // each case adds at most one indented widget.
    switch (keepawake::below(model.isPreview, model.active, model.keepDisplay)) {
    case keepawake::Below::nothing:
        break;
    case keepawake::Below::displayText: {
        auto* line = new TextLine(keepawake::displayText(model.keepDisplay), Fonts::font(11),
                                  color(Tint::secondaryText, appearance));
        line->setContentsMargins(32, 0, 0, 0);
        column->addWidget(line);
        break;
    }
    case keepawake::Below::checkbox: {
        checkbox_ = new SmallCheckBox(keepawake::checkboxTitle, appearance);
        checkbox_->setChecked(model.keepDisplay);
        KeepAwake* keepAwake = &env_.hub->keepAwake;
        AppSettings* settings = env_.settings;
        // Clicks only: the rebuild that follows sets the state without acting again.
        connect(checkbox_, &QCheckBox::clicked, this, [keepAwake, settings](bool checked) {
            keepawake::setKeepDisplay(*keepAwake, *settings, checked);
        });
        auto* indented = new QHBoxLayout;
        indented->setContentsMargins(32, 0, 0, 0);
        indented->addWidget(checkbox_);
        // The stretch keeps the fixed-size checkbox at the left.
        indented->addStretch(1);
        column->addLayout(indented);
        break;
    }
    }
    return content;
}

} // namespace morvanex::ui
