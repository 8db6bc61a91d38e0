/*
 * Builds the rows that list a process with a figure and an actions menu, and the cards that hold
 * such rows. `processMenu` decides the entries from facts that `actionsNow` collects at the moment
 * of asking, and `runProcessAction` carries out a chosen entry through the hooks in `PanelEnv`. A
 * row swaps its figure for an actions button while hovered, but only when the menu would offer
 * something. A highlighted row's background is a separate widget in the row's parent, kept in step
 * on every move, resize, show and hide. `ProcessCard::setRows` updates the figures in place only
 * when the same processes come in the same order; otherwise it returns false.
 */
#include "ui/kit/ProcessRow.h"

#include "ui/kit/AppIconCache.h"
#include "ui/kit/Card.h"
#include "ui/kit/Fills.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/Layouts.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/kit/TextLine.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <cmath>

namespace morvanex::ui {

// Quit and Force Quit appear only when the name allows quitting and the process can be signalled.
// Hand-over entries appear only for installed programs, and "Show in" is greyed out without a
// location. A separator (no action, empty title) goes in only when both groups have entries. For
// example, with only "Files" installed and a process that cannot be signalled, the menu is just
// "Show in Files".
std::vector<ProcessMenuEntry> processMenu(std::int32_t pid, const QString& name,
                                          const ProcessMenuFacts& facts,
                                          const ProcessMenuPrograms& programs) {
    std::vector<ProcessMenuEntry> entries;
    if (ProcessActions::canQuit(pid, name) && facts.canSignal) {
        entries.push_back({ProcessAction::quit, QStringLiteral("Quit"), true});
        entries.push_back({ProcessAction::forceQuit, QStringLiteral("Force Quit…"), true});
    }
    std::vector<ProcessMenuEntry> handOver;
    if (programs.fileManager)
        handOver.push_back({ProcessAction::showInFinder,
                            QStringLiteral("Show in ") + *programs.fileManager, facts.hasLocation});
    if (programs.systemMonitor)
        handOver.push_back({ProcessAction::openActivityMonitor,
                            QStringLiteral("Open ") + *programs.systemMonitor, true});
    if (!entries.empty() && !handOver.empty())
        entries.push_back({std::nullopt, QString(), true});
    entries.insert(entries.end(), handOver.begin(), handOver.end());
    return entries;
}

// A Quit that succeeds leaves the dropdown open. Only when there is a reason to tell does it close
// the dropdown first. Every other action closes the dropdown before it runs.
void runProcessAction(ProcessAction action, const ProcessSample& process,
                      const PanelActions& panelActions, const ProcessActionHooks& hooks) {
    // Copies first: closing the dropdown may destroy the row and the menu that hold the
    // arguments.
    const ProcessSample shown = process;
    const std::int32_t pid = process.pid;
    const ProcessActionHooks act = hooks;
    // The dismiss function is copied too, so closing the dropdown cannot destroy the callable
    // while it runs.
    const auto dismiss = [closeDropdown = panelActions.dismiss] {
        if (closeDropdown)
            closeDropdown();
    };
    // The reason is told in a window of its own, which the dropdown would not stay open under.
    const auto tell = [&](const ProcessActionHooks::Reason& reason) {
        if (reason && act.tell)
            act.tell(pid, *reason);
    };
    switch (action) {
    case ProcessAction::quit:
        if (act.quit)
            if (const ProcessActionHooks::Reason reason = act.quit(shown)) {
                dismiss();
                tell(reason);
            }
        break;
    case ProcessAction::forceQuit:
        dismiss();
        if (act.forceQuit)
            tell(act.forceQuit(shown));
        break;
    case ProcessAction::showInFinder:
        dismiss();
        if (act.showInFinder)
            act.showInFinder(pid);
        break;
    case ProcessAction::openActivityMonitor:
        dismiss();
        if (act.openActivityMonitor)
            act.openActivityMonitor();
        break;
    }
}

QString processActionsLabel(const QString& name) {
    return QStringLiteral("Actions for ") + name;
}

namespace {

// The row's actions for the process now: since the reading the row shows, the process may have
// ended (or become a zombie) or lost its place on disk.
std::vector<ProcessMenuEntry> actionsNow(const ProcessSample& process, const PanelEnv& env) {
    // A hook that is not set counts as false, so Quit and Force Quit are left out, and "Show in"
    // is greyed out.
    const ProcessMenuFacts facts{
        env.processActions.canSignal && env.processActions.canSignal(process),
        env.processActions.hasLocation && env.processActions.hasLocation(process.pid)};
    const auto name = [&env](platform::SystemLink link) {
        return env.linkName ? env.linkName(link) : std::nullopt;
    };
    const ProcessMenuPrograms programs{name(platform::SystemLink::fileManager),
                                       name(platform::SystemLink::systemMonitor)};
    return processMenu(process.pid, process.name, facts, programs);
}

// The process's icon in an 18-point square, or a faint rounded square when it has none.
class ProcessIcon : public QWidget {
public:
    // The image is scaled to fill all 18×18 points, whatever its own size.
    ProcessIcon(std::optional<QImage> image, Appearance appearance, QWidget* parent = nullptr)
        : QWidget(parent), image_(std::move(image)), appearance_(appearance) {
        setFixedSize(18, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (image_) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(rect()), *image_);
        } else {
            fillRoundedRect(painter, QRectF(rect()), 4, primaryFill(appearance_, 0.1));
        }
    }

private:
    std::optional<QImage> image_;
    Appearance appearance_;
};

// The usage bar under the name: a faint full-width capsule with the used part in colour.
class ProcessBar : public QWidget {
public:
    // NaN or infinity becomes 0, and values are clamped to 0–1: 1.4 draws full, and 0.25 on a
    // 200-point bar fills 50 points.
    ProcessBar(double fraction, QColor color, Appearance appearance, QWidget* parent = nullptr)
        : QWidget(parent), fraction_(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0),
          color_(color), appearance_(appearance) {
        setFixedHeight(3);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fillCapsule(painter, QRectF(rect()), primaryFill(appearance_, 0.1));
        // At zero only the faint track is painted.
        if (fraction_ > 0)
            fillCapsule(painter, QRectF(0, 0, width() * fraction_, height()), color_);
    }

private:
    double fraction_;
    QColor color_;
    Appearance appearance_;
};

// Paints the accent background of the highlighted row; lives in the row's parent, under it.
class HighlightBackground : public QWidget {
public:
    HighlightBackground(Appearance appearance, QWidget* parent)
        : QWidget(parent), appearance_(appearance) {
        // The background reaches outside the row, so it lets clicks pass to whatever lies under
        // that margin.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        fillRoundedRect(painter, QRectF(rect()), 6,
                        withOpacity(color(Tint::accent, appearance_), 0.18));
    }

private:
    Appearance appearance_;
};

} // namespace

// The figure at the trailing edge and the actions button laid over it: the figure keeps its
// place while hidden, the button sits at the same trailing edge.
class ValueSlot : public QWidget {
public:
    // The button moves into this slot and stays hidden until `setHovering(true)`.
    ValueSlot(const QString& value, QToolButton* button, Appearance appearance, QWidget* parent)
        : QWidget(parent), value_(value), button_(button), appearance_(appearance) {
        button_->setParent(this);
        button_->hide();
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    bool showsValue() const { return !hovering_; }
    // An unchanged figure returns early, so there is no relayout or repaint.
    void setValue(const QString& value) {
        if (value == value_)
            return;
        value_ = value;
        updateGeometry();
        update();
    }
    void setHovering(bool hovering) {
        hovering_ = hovering;
        button_->setVisible(hovering);
        update();
    }

    // The width is the larger of the text advance plus 1 and the button's width, so swapping one
    // for the other never resizes the row. For example, text 30.2 wide gives 31 + 1 = 32, against
    // a 20-wide button.
    QSize sizeHint() const override {
        const QFontMetricsF metrics(font());
        const QSize button = button_->sizeHint();
        return {std::max(int(std::ceil(metrics.horizontalAdvance(value_))) + 1, button.width()),
                std::max(int(std::ceil(metrics.height())), button.height())};
    }

protected:
    // The button is pinned to the trailing edge and centred vertically, the same edge the
    // right-aligned figure uses.
    void resizeEvent(QResizeEvent*) override {
        const QSize button = button_->sizeHint();
        button_->setGeometry(width() - button.width(), (height() - button.height()) / 2,
                             button.width(), button.height());
    }
    void paintEvent(QPaintEvent*) override {
        // While hovering, the figure is not painted, but `sizeHint` still reserves its room.
        if (hovering_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(color(Tint::primaryText, appearance_));
        painter.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter, value_);
    }

private:
    QString value_;
    QToolButton* button_;
    Appearance appearance_;
    bool hovering_ = false;
};

// The top line is the icon, the name, flexible space and the slot. The bar, when a fraction is
// given, sits beneath it.
ProcessRow::ProcessRow(const ProcessSample& process, const QString& value,
                       std::optional<double> fraction, Tint barColor, const PanelEnv& env,
                       QWidget* parent)
    : QWidget(parent), process_(process), env_(env) {
    setAttribute(Qt::WA_Hover);
    setFont(Fonts::font(13));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);

    auto* line = new QWidget;
    line->setMinimumHeight(19);
    auto* main = new QHBoxLayout(line);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(8);
    main->addWidget(new ProcessIcon(AppIconCache::shared().icon(process.pid), env.appearance), 0,
                    Qt::AlignVCenter);
    name_ = new TextLine(process.name, Fonts::font(13), env.color(Tint::primaryText));
    main->addWidget(name_, 0, Qt::AlignVCenter);
    addFlexibleSpace(main, 8);

    button_ = new QToolButton;
    button_->setAutoRaise(true);
    button_->setPopupMode(QToolButton::InstantPopup);
    button_->setIcon(
        SymbolIcon::icon(QStringLiteral("ellipsis.circle"), 13, env.color(Tint::secondaryText)));
    button_->setIconSize(QSize(15, 15));
    button_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"
                       "QToolButton::menu-indicator { image: none; width: 0; }"));
    button_->setAccessibleName(processActionsLabel(process.name));
    button_->setToolTip(processActionsLabel(process.name));
    button_->setMenu(makeMenu(button_));
    // The filter lets `eventFilter` stop a press that would open an empty menu.
    button_->installEventFilter(this);
    connect(button_->menu(), &QMenu::aboutToShow, this, [this] { menuOpen_ = true; });
    // A leave event can arrive while the menu holds the hover, so on close the hover state is
    // worked out again from where the pointer is.
    connect(button_->menu(), &QMenu::aboutToHide, this, [this] {
        menuOpen_ = false;
        setHovering(underMouse());
    });

    slot_ = new ValueSlot(value, button_, env.appearance, line);
    slot_->setFont(Fonts::font(13, QFont::Medium));
    main->addWidget(slot_, 0, Qt::AlignVCenter | Qt::AlignRight);
    column->addWidget(line);

    if (fraction) {
        auto* barLine = new QHBoxLayout;
        // The indent of 26 is the 18-point icon plus the 8-point spacing, so the bar lines up
        // under the name.
        barLine->setContentsMargins(26, 0, 0, 0);
        hasBar_ = true;
        barLine->addWidget(new ProcessBar(*fraction, env.color(barColor), env.appearance));
        column->addLayout(barLine);
    }
}

// Refused when the row has a bar, or when the pid, start time or name differ; in that case the row
// keeps its old sample and figure.
bool ProcessRow::setReading(const ProcessSample& process, const QString& value) {
    if (hasBar_ || process.pid != process_.pid || process.startTime != process_.startTime ||
        process.name != process_.name)
        return false;
    process_ = process;
    slot_->setValue(value);
    return true;
}

ProcessRow::~ProcessRow() {
    // The background is a child of the parent, not of the row, so the row deletes it itself; a
    // null pointer deletes nothing.
    delete highlight_.data();
}

bool ProcessRow::isHighlighted() const {
    // Matched by pid alone.
    return env_.highlightedProcess && *env_.highlightedProcess == process_.pid;
}

bool ProcessRow::showsValue() const {
    return slot_->showsValue();
}

QMenu* ProcessRow::makeMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    // Rebuilt each time it opens, from what is true of the process then.
    const auto fill = [menu, process = process_, env = env_] {
        menu->clear();
        for (const ProcessMenuEntry& entry : actionsNow(process, env)) {
            if (!entry.action) {
                menu->addSeparator();
                continue;
            }
            QAction* item = menu->addAction(entry.title);
            item->setEnabled(entry.enabled);
            const ProcessAction action = *entry.action;
            // The menu is the context object, so each connection ends with the menu.
            QObject::connect(item, &QAction::triggered, menu, [action, process, env] {
                runProcessAction(action, process, env.panelActions, env.processActions);
            });
        }
    };
    fill();
    connect(menu, &QMenu::aboutToShow, menu, fill);
    return menu;
}

void ProcessRow::setHovering(bool hovering) {
    // An open menu keeps the row in its hovered state even after the pointer leaves.
    hovering = hovering || menuOpen_;
    if (hovering == hovering_)
        return;
    hovering_ = hovering;
    // A button whose menu would be empty (another user's process, one that has ended, where no
    // program to hand it over to is installed) would do nothing: the figure stays instead.
    slot_->setHovering(hovering && (menuOpen_ || !actionsNow(process_, env_).empty()));
}

bool ProcessRow::eventFilter(QObject* watched, QEvent* event) {
    // The process may have ended since the pointer came: asked again as the button is pressed,
    // before its menu opens, and an empty one never does.
    const QEvent::Type type = event->type();
    // Swallowing the press keeps the instant-popup menu from opening, and the figure comes back.
    if (watched == button_ &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick ||
         type == QEvent::KeyPress) &&
        actionsNow(process_, env_).empty()) {
        slot_->setHovering(false);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ProcessRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void ProcessRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

void ProcessRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // A menu with no entries is deleted at once, and nothing pops up.
    if (menu->actions().isEmpty()) { // nothing to offer for this process on this machine
        delete menu;
        return;
    }
    // Each right-click makes a new menu, which is freed when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// Each move, resize and show repositions the background, which does not follow the row on its own.
void ProcessRow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    syncHighlight();
}

void ProcessRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    syncHighlight();
}

void ProcessRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    syncHighlight();
}

void ProcessRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (highlight_)
        highlight_->hide();
}

// This does nothing for a row that is not highlighted or has no parent. If the row changed
// parents, the old background is deleted and a new one made in the new parent. If both outsets
// were 4, a row at (10, 20) sized 100×19 would get a background at (6, 16) sized 108×27.
void ProcessRow::syncHighlight() {
    // The background reaches beyond the row, so it is drawn by a sibling under the row.
    if (!isHighlighted() || !parentWidget())
        return;
    if (highlight_ && highlight_->parentWidget() != parentWidget())
        delete highlight_.data();
    if (!highlight_)
        highlight_ = new HighlightBackground(env_.appearance, parentWidget());
    highlight_->setGeometry(geometry().adjusted(-highlightOutsetX, -highlightOutsetY,
                                                highlightOutsetX, highlightOutsetY));
    highlight_->stackUnder(this);
    // Follows the row's visibility, so a hidden row never leaves its background showing.
    highlight_->setVisible(isVisible());
}

// Rows are built without a bar, so `setRows` can later update them through `setReading`. The empty
// text appears only when there are no rows.
ProcessCard::ProcessCard(const QString& title, const std::optional<QString>& trailing,
                         const std::vector<std::pair<ProcessSample, QString>>& rows,
                         const QString& emptyText, const PanelEnv& env, QWidget* parent)
    : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* card = new Card(6, env.appearance);
    outer->addWidget(card);
    card->add(new CardHeader(title, trailing, nullptr, env.appearance));
    if (rows.empty()) {
        empty_ = new TextLine(emptyText, Fonts::font(13), env.color(Tint::tertiaryText));
        // Read whole: a text that says why no process is listed can take two lines.
        empty_->setWraps(true);
        card->add(empty_);
    }
    for (const auto& [process, value] : rows)
        card->add(new ProcessRow(process, value, std::nullopt, Tint::blue, env));
}

// The count, the empty state and each row's pid, start time and name are all checked before any
// row changes. A false therefore leaves every row as it was, and the caller must rebuild the card.
bool ProcessCard::setRows(const std::vector<std::pair<ProcessSample, QString>>& rows) {
    const std::vector<ProcessRow*> shown = this->rows();
    if (shown.size() != rows.size() || (empty_ != nullptr) != rows.empty())
        return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (shown[i]->process().pid != rows[i].first.pid ||
            shown[i]->process().startTime != rows[i].first.startTime ||
            shown[i]->process().name != rows[i].first.name)
            return false;
    for (std::size_t i = 0; i < rows.size(); ++i)
        shown[i]->setReading(rows[i].first, rows[i].second);
    return true;
}

std::vector<ProcessRow*> ProcessCard::rows() const {
    // `setRows` compares these with the new list position by position, so it relies on this order
    // matching the order the rows were added.
    const auto found = findChildren<ProcessRow*>();
    return {found.begin(), found.end()};
}

} // namespace morvanex::ui
