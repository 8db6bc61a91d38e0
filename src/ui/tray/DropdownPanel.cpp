/*
 * Draws the dropdown as a frameless, stay-on-top tool window with rounded corners. When a
 * compositor runs, it paints a translucent background with a rounded fill. Without one, a region
 * mask cuts the corners. Exact placement bypasses the window manager and sets the geometry
 * directly, while Wayland placement only fixes the size and requests a position. The content fills
 * the whole panel and is masked to the same rounded shape. A mouse-transparent PanelEdge child is
 * kept raised above it to stroke the border.
 */
#include "ui/tray/DropdownPanel.h"

#include "ui/kit/Palette.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace morvanex::ui {

namespace {

// xcb replies are allocated with malloc and must be released with free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

template <class T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

bool isWayland() {
    return QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

// A compositing manager owns the selection "_NET_WM_CM_S<screen>" of the screen it draws.
bool x11CompositorRunning() {
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr)
        return false;
    xcb_connection_t* connection = x11->connection();

    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // With a null name xcb reads the DISPLAY variable. On a parse failure (return 0) screen 0 is
    // assumed, and the host string is freed in either case.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);

    // For screen 0 this gives "_NET_WM_CM_S0".
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    // only_if_exists is 1, so an atom that no client has created comes back as none, meaning no
    // compositor.
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.constData()),
        nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
    // A failed request counts as no compositor.
    return owner && owner->owner != XCB_NONE;
}

QPainterPath roundedShape(const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, DropdownPanel::cornerRadius, DropdownPanel::cornerRadius);
    return path;
}

QRegion roundedRegion(const QRect& rect) {
    // The rounded path is flattened to an integer polygon, so the mask's corners are only
    // approximately round.
    return QRegion(roundedShape(QRectF(rect)).toFillPolygon().toPolygon());
}

// The border line, drawn above the content (which fills the panel to its edges).
class PanelEdge : public QWidget {
public:
    explicit PanelEdge(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color(Tint::separator, currentAppearance()), DropdownPanel::borderWidth);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Half the pen width is inset so the stroke lies fully inside the widget; a width of 1
        // gives an inset of 0.5.
        const double inset = DropdownPanel::borderWidth / 2;
        painter.drawPath(roundedShape(QRectF(rect()).adjusted(inset, inset, -inset, -inset)));
    }
};

} // namespace

bool DropdownPanel::compositingActive() {
    if (qGuiApp == nullptr)
        return false;
    if (isWayland())
        return true; // every Wayland compositor composites
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        return x11CompositorRunning();
    return false;
}

DropdownPanel::Placement DropdownPanel::platformPlacement() {
    return qGuiApp != nullptr && isWayland() ? Placement::byCompositor : Placement::exact;
}

DropdownPanel::DropdownPanel(Placement placement, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          (placement == Placement::exact ? Qt::X11BypassWindowManagerHint
                                                         : Qt::WindowFlags())),
      placement_(placement), translucent_(compositingActive()) {
    setAttribute(Qt::WA_TranslucentBackground, translucent_);
    if (!translucent_)
        setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    setWindowTitle(QStringLiteral("Morvanex"));
    edge_ = new PanelEdge(this);
    // A placeholder height of 300 at the current position holds until the controller places the
    // panel.
    place(QRect(pos(), QSize(panelWidth, 300)));
}

void DropdownPanel::place(const QRect& frame) {
    if (placement_ == Placement::exact) {
        setGeometry(frame);
        return;
    }
    // A fixed size keeps the compositor from resizing the window; the move is only a request.
    setFixedSize(frame.size());
    move(frame.topLeft());
}

void DropdownPanel::setContent(QWidget* content) {
    // Passing the same content again keeps it; a different one deletes the old content.
    if (content_ != nullptr && content_ != content)
        delete content_;
    content_ = content;
    if (content_ != nullptr) {
        content_->setParent(this);
        content_->show();
    }
    reshape();
}

void DropdownPanel::reshape() {
    const QRect area = rect();
    if (content_ != nullptr) {
        content_->setGeometry(area);
        // Nothing the content draws (a scroll bar, a card) pokes out of the corners.
        content_->setMask(roundedRegion(area));
    }
    edge_->setGeometry(area);
    // The border is raised after every reshape so content never covers it.
    edge_->raise();
    if (!translucent_)
        setMask(roundedRegion(area));
}

void DropdownPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor fill = color(Tint::windowBackground, currentAppearance());
    if (translucent_) {
        painter.setRenderHint(QPainter::Antialiasing);
        // Source mode clears the backing store to fully transparent before the rounded fill is
        // drawn over it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillPath(roundedShape(QRectF(rect())), fill);
    } else {
        painter.fillRect(rect(), fill); // the mask cuts the corners
    }
}

void DropdownPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    reshape();
}

void DropdownPanel::keyPressEvent(QKeyEvent* event) {
    // Escape is accepted here so it does not propagate to a parent. Closing goes through onCancel,
    // which the controller ties to its own close.
    if (event->key() == Qt::Key_Escape) {
        if (onCancel)
            onCancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void DropdownPanel::changeEvent(QEvent* event) {
    // The application's appearance changed: the fill and the border follow it.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        update();
        edge_->update();
    }
    QWidget::changeEvent(event);
}

} // namespace morvanex::ui
