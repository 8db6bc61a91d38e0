/*
 * Builds the settings window: a sidebar with one row per pane and the build version, a divider,
 * and a detail area with a save-problem banner above the current pane. The selected pane is kept
 * in the stored defaults. Clicking a row writes that key, and the defaults' change signal leads to
 * follow() and showPane, so a selection made anywhere is shown here. A one-second timer polls
 * whether settings could be saved. The window's geometry is saved on hide and close, restored or
 * centred by restoreWindowGeometry, and refitted to the screen after each show, with a fixed size
 * under Wayland.
 */
#include "ui/settings/SettingsView.h"

#include "base/BuildInfo.h"
#include "platform/Display.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/IconTile.h"
#include "ui/settings/SettingsForm.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace morvanex::ui {
namespace {

// Until the window has been shown the window manager's frame is unknown; a title bar this high
// is kept free for it.
constexpr QMargins assumedFrame(0, 40, 0, 0);

// One sidebar row: the pane's tile and title, highlighted while selected.
class SidebarRow : public QWidget {
public:
    SidebarRow(const PaneEntry& entry, Appearance appearance, std::function<void()> onClick,
               QWidget* parent)
        : QWidget(parent), appearance_(appearance), onClick_(std::move(onClick)) {
        setFixedHeight(30);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(entry.title);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(10, 0, 10, 0);
        layout->setSpacing(8);
        layout->addWidget(new IconTile(entry.symbol, entry.tint, 20, 5, 11, appearance, this), 0,
                          Qt::AlignVCenter);
        title_ = formLabel(entry.title, 13, Tint::primaryText, appearance, this);
        layout->addWidget(title_, 1, Qt::AlignVCenter);
    }
    // A selected row has white title text over the accent-filled rounded rectangle that paintEvent
    // draws; unselected rows paint nothing of their own.
    void setSelected(bool selected) {
        selected_ = selected;
        QPalette palette = title_->palette();
        palette.setColor(QPalette::WindowText,
                         selected ? QColor(Qt::white) : color(Tint::primaryText, appearance_));
        title_->setPalette(palette);
        update();
    }
    bool isSelected() const { return selected_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!selected_)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color(Tint::accent, appearance_));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 6, 6);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A click counts only when the left button is released inside the row, so moving off the
        // row before releasing does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick_();
    }

private:
    Appearance appearance_;
    std::function<void()> onClick_;
    QLabel* title_;
    bool selected_ = false;
};

} // namespace

SettingsView::SettingsView(SettingsEnv env, PanelDefaults& defaults, QWidget* parent)
    : QWidget(parent), env_(std::move(env)), defaults_(defaults) {
    const Appearance appearance = env_.panel.appearance;
    setPalette(appearancePalette(appearance));
    setAutoFillBackground(true);
    setMinimumSize(minimumContentSize);
    resize(contentSize);

    auto* split = new QHBoxLayout(this);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setFixedWidth(210);
    sidebar->setAutoFillBackground(true);
    QPalette sidebarPalette = sidebar->palette();
    sidebarPalette.setColor(QPalette::Window, color(Tint::controlBackground, appearance));
    sidebar->setPalette(sidebarPalette);
    auto* sidebarLayout = new QVBoxLayout(sidebar);
    sidebarLayout->setContentsMargins(10, 12, 10, 0);
    sidebarLayout->setSpacing(2);
    // rows_ maps each pane to its row so that showPane can highlight the selected one.
    for (const PaneEntry& entry : settingsPanes()) {
        const SettingsPane pane = entry.pane;
        auto* row = new SidebarRow(
            entry, appearance, [this, pane] { select(pane); }, sidebar);
        rows_[pane] = row;
        sidebarLayout->addWidget(row);
    }
    sidebarLayout->addStretch(1);
    version_ = formLabel(versionText(), 11, Tint::tertiaryText, appearance, sidebar);
    version_->setContentsMargins(8, 0, 8, 12);
    sidebarLayout->addWidget(version_);
    split->addWidget(sidebar);

    auto* divider = new QWidget(this);
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, color(Tint::separator, appearance));
    divider->setPalette(dividerPalette);
    split->addWidget(divider);

    auto* detail = new QWidget(this);
    detail_ = new QVBoxLayout(detail);
    detail_->setContentsMargins(0, 0, 0, 0);
    // Every pane writes at once, so a change that could not be saved is said above all of them
    // until it is saved.
    saveProblem_ = formLabel(QString(), 11, Tint::red, appearance, detail, true);
    saveProblem_->setContentsMargins(16, 8, 16, 0);
    saveProblem_->hide();
    detail_->addWidget(saveProblem_);
    split->addWidget(detail, 1);
    // The banner is rechecked every second, and once now so that it is right from the start.
    auto* saveCheck = new QTimer(this);
    connect(saveCheck, &QTimer::timeout, this, &SettingsView::showSaveProblem);
    saveCheck->start(1000);
    showSaveProblem();

    connect(&defaults_, &PanelDefaults::changed, this, [this](const QString& key) {
        if (key == PanelKeys::settingsPane)
            follow();
    });
    pane_ = storedPane(defaults_.value(PanelKeys::settingsPane));
    showPane(pane_);
}

SettingsView::~SettingsView() = default;

QString SettingsView::versionText() const {
    return versionLine(QString::fromUtf8(BuildInfo::version));
}

QWidget* SettingsView::sidebarRow(SettingsPane pane) const {
    const auto it = rows_.find(pane);
    return it == rows_.end() ? nullptr : it->second;
}

void SettingsView::select(SettingsPane pane) {
    // The stored key is the selection: the write comes back through follow().
    defaults_.setValue(PanelKeys::settingsPane, rawValue(pane));
    // Whichever of follow() and this check sees the change first shows the pane; the other then
    // finds pane_ already equal, so the pane is built once.
    if (pane != pane_)
        showPane(pane);
}

// Also follows writes of the key made elsewhere, and shows the stored pane unless it is already
// current.
void SettingsView::follow() {
    const SettingsPane stored = storedPane(defaults_.value(PanelKeys::settingsPane));
    if (stored != pane_)
        showPane(stored);
}

void SettingsView::showPane(SettingsPane pane) {
    pane_ = pane;
    // The cast holds because rows_ only ever holds the SidebarRows made in the constructor.
    for (const auto& [p, row] : rows_)
        static_cast<SidebarRow*>(row)->setSelected(p == pane);
    // The previous pane goes with its state; its destructor ends what it started (a shortcut
    // recording gives the global hot keys back).
    if (paneView_) {
        detail_->removeWidget(paneView_);
        delete paneView_;
        paneView_ = nullptr;
    }
    const PaneEntry& entry = paneEntry(pane);
    // The new pane goes after the banner, the first item in detail_, and is parented to the detail
    // widget.
    paneView_ = entry.make(env_, detail_->parentWidget());
    detail_->addWidget(paneView_);
    setWindowTitle(entry.title);
}

void SettingsView::setMenuStrip(QMenuBar* strip) {
    menuStrip_ = strip;
    strip->setParent(this);
    // The strip is drawn in the window's appearance, whatever the application's palette says
    // for menu bars.
    strip->setPalette(appearancePalette(env_.panel.appearance));
    strip->setAutoFillBackground(true);
    // setMenuBar places the strip above the sidebar and the detail area in the window's layout.
    layout()->setMenuBar(strip);
}

SettingsView::Sizing SettingsView::sessionSizing() {
    // Under a Wayland session the window gets a fixed size; elsewhere it stays resizable above a
    // minimum.
    return platform::waylandSession(platform::DisplayProbe::fromEnvironment()) ? Sizing::fixed
                                                                               : Sizing::resizable;
}

void SettingsView::showSaveProblem() {
    const QString problem = platform::UserDefaults::saveProblem();
    // An empty problem clears the text and hides the banner; because this runs every second, the
    // text is set only when it changed.
    const QString text = problem.isEmpty()
                             ? QString()
                             : QStringLiteral("Settings could not be saved: ") + problem +
                                   QStringLiteral(". Your changes are kept and "
                                                  "saved as soon as that works.");
    if (saveProblem_->text() != text)
        saveProblem_->setText(text);
    saveProblem_->setVisible(!problem.isEmpty());
}

void SettingsView::restoreWindowGeometry() {
    const auto kept = defaults_.store().data(geometryKey);
    // A saved geometry is used only when it is present and restoreGeometry accepts it, and the
    // window is then pulled back onto its current screen.
    if (kept && restoreGeometry(*kept)) {
        fitToCurrentScreen();
        return;
    }
    // Otherwise the default size is fitted and centred with the assumed frame. A window of 800 by
    // 600 with a 40-high title bar is an 800 by 640 outer rectangle. On a 1920 by 1080 screen its
    // centre is (959, 539), so it moves to (560, 220).
    resize(contentSize);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // With no primary screen, the window keeps its default size and position.
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    fitToScreen(available, assumedFrame, sessionSizing());
    QRect outer(QPoint(), size().grownBy(assumedFrame));
    outer.moveCenter(available.center());
    move(outer.topLeft()); // a window's position is its frame's
}

void SettingsView::fitToCurrentScreen() {
    const QScreen* screen = this->screen();
    if (screen == nullptr)
        return;
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    // The frame is the difference between the frame and client geometry. While the two are equal,
    // no frame has been reported yet, and the assumed 40-high title bar is used.
    const QMargins frame =
        outer == inner ? assumedFrame
                       : QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                  outer.right() - inner.right(), outer.bottom() - inner.bottom());
    fitToScreen(screen->availableGeometry(), frame, sessionSizing());
}

void SettingsView::fitToScreen(QRect available, QMargins frame, Sizing sizing) {
    // room is what the client gets once the frame is taken off, at least 1 by 1. The minimum
    // shrinks to fit it, and the size is capped by room but not below that minimum. On a 1280 by
    // 720 area with a 40 top frame, room is 1280 by 680, and a 900 by 800 window becomes 900 by
    // 680.
    const QSize room = available.size().shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize least = minimumContentSize.boundedTo(room);
    const QSize fitted = size().boundedTo(room).expandedTo(least);
    if (sizing == Sizing::fixed) {
        setFixedSize(fitted);
    } else {
        setMinimumSize(least);
        // Lifting the maximum lets a window that once had a fixed size be resized again.
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        resize(fitted);
    }
    // Right and bottom first, so that a frame larger than the area keeps its title bar in view.
    QRect outer(pos(), fitted.grownBy(frame));
    if (outer.right() > available.right())
        outer.moveRight(available.right());
    if (outer.bottom() > available.bottom())
        outer.moveBottom(available.bottom());
    if (outer.left() < available.left())
        outer.moveLeft(available.left());
    if (outer.top() < available.top())
        outer.moveTop(available.top());
    move(outer.topLeft());
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Shown, the window knows its screen and, soon, its frame: it is fitted again with them.
    if (isWindow())
        QTimer::singleShot(0, this, [this] { fitToCurrentScreen(); });
}

void SettingsView::saveWindowGeometry() {
    // Only a top-level window saves its geometry; when embedded in another widget, it stores
    // nothing.
    if (isWindow())
        defaults_.store().setValue(geometryKey, saveGeometry());
}

void SettingsView::hideEvent(QHideEvent* event) {
    // Saving on hide as well as on close keeps the geometry when the window is only hidden.
    saveWindowGeometry();
    QWidget::hideEvent(event);
}

void SettingsView::closeEvent(QCloseEvent* event) {
    saveWindowGeometry();
    QWidget::closeEvent(event);
}

} // namespace morvanex::ui
