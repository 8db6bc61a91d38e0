/*
 * Publishes one panel item either as a StatusNotifierItem on its own bus connection or, when no
 * watcher is running, as Qt's tray icon. The constructor wires the adaptor, menu exporter and
 * colour-scheme listener, then picks watcher or fallback. Images reach render(), which draws
 * either whole images or label pictures, publishes them only when they differ from the published
 * ones, and mirrors them into the tray icon. Publication and registration go in a fixed order:
 * publish, then the asynchronous register call, then withdraw when the watcher's owner changes.
 */
#include "ui/tray/StatusItem.h"

#include "platform/DesktopColorScheme.h"
#include "platform/Log.h"
#include "ui/tray/DBusMenuExporter.h"
#include "ui/tray/LabelPicture.h"
#include "ui/tray/PanelImage.h"
#include "ui/tray/StatusNotifierItemAdaptor.h"
#include "ui/tray/TrayIconFallback.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <atomic>
#include <utility>

namespace morvanex::ui {

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

// Each item gets a distinct connection name, because connectToBus with a name already in use
// returns that same connection instead of opening a new one.
int nextItemNumber() {
    static std::atomic<int> last{0};
    return ++last;
}

QDBusConnection connectItem(const QString& busAddress, const QString& name) {
    // An empty address means the session bus.
    return busAddress.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                : QDBusConnection::connectToBus(busAddress, name);
}

} // namespace

StatusItem::StatusItem(const QString& id, const QString& title, QObject* parent)
    : StatusItem(id, title, QString(), Registration::immediate, parent) {}

StatusItem::StatusItem(const QString& id, const QString& title, const QString& busAddress,
                       Registration registration, QObject* parent)
    : QObject(parent), id_(id), title_(title),
      connectionName_(QStringLiteral("morvanex-status-item-%1").arg(nextItemNumber())),
      bus_(connectItem(busAddress, connectionName_)), registration_(registration) {
    adaptor_ = new StatusNotifierItemAdaptor(this);
    adaptor_->itemId = id_;
    adaptor_->itemTitle = title_;
    adaptor_->menuPath = QDBusObjectPath(menuPath());
    // The host's point becomes a 1×1 anchor rect.
    adaptor_->onActivate = [this](int x, int y) { emit activated(QRect(x, y, 1, 1)); };
    adaptor_->onContextMenu = [this](int x, int y) { showContextMenu(x, y); };
    adaptor_->onImageRead = [this] { emit imageRead(); };

    exporter_ = new DBusMenuExporter(this);
    exporter_->fill = [this](QMenu& menu) {
        if (provider_)
            provider_(menu);
    };
    exporter_->aboutToShow = [this] { emit menuAboutToShow(); };

    // The colour scheme is read over the item's own connection. Each change of preference redraws
    // the item in the new appearance.
    scheme_ = new platform::DesktopColorScheme(bus_, this);
    connect(scheme_, &platform::DesktopColorScheme::changed, this,
            [this](platform::DesktopColorScheme::Preference preference) {
                setAppearance(PanelImage::appearance(preference));
            });
    scheme_->start();

    // Without a bus, no watcher is watched and the item stays on the fallback for good.
    if (!bus_.isConnected()) {
        useFallback("no session bus");
        return;
    }
    if (registration_ == Registration::immediate) {
        watcher_ = new QDBusServiceWatcher(kWatcherService, bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    // Any owner change removes the objects first. A new owner then gets a fresh
                    // publication and registration, while a vanished one leaves the item
                    // unpublished.
                    withdraw();
                    if (newOwner.isEmpty())
                        return;
                    useWatcher();
                    registerWithWatcher();
                });
    }
    // A question to the bus itself, which answers at once (unlike the watcher, which is asked
    // without waiting below).
    if (bus_.interface()->isServiceRegistered(kWatcherService)) {
        useWatcher();
        if (registration_ == Registration::immediate)
            registerWithWatcher();
    } else {
        useFallback("no status notifier watcher");
    }
}

StatusItem::~StatusItem() {
    // The tray icon goes first, then the objects leave the bus, and only then is the named
    // connection closed.
    fallback_.reset();
    withdraw();
    QDBusConnection::disconnectFromBus(connectionName_);
}

QString StatusItem::menuPath() {
    return QStringLiteral("/MenuBar");
}

bool StatusItem::usesWatcher() const {
    return onWatcher_;
}

void StatusItem::publish() {
    // ExportAdaptors puts the adaptor child's interface on the object.
    if (!bus_.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors))
        qCWarning(log::ui) << "could not publish status item" << id_ << ":"
                           << bus_.lastError().message();
    exporter_->publish(bus_, menuPath());
    published_ = true;
}

void StatusItem::withdraw() {
    // The exchange makes a second withdraw a no-op and clears the flag before unregistering.
    if (!std::exchange(published_, false))
        return;
    bus_.unregisterObject(menuPath());
    bus_.unregisterObject(kItemPath);
}

void StatusItem::registerWithWatcher(std::function<void(bool accepted)> answered) {
    // With no watcher in use, the caller hears false synchronously and nothing is published.
    if (!onWatcher_) {
        if (answered)
            answered(false);
        return;
    }
    if (!published_)
        publish();
    QDBusMessage call =
        QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService,
                                       QStringLiteral("RegisterStatusNotifierItem"));
    // The unique name is sent, not a well-known one.
    call << registeredName();
    // The watcher object is a child of the item, so a reply arriving after the item is destroyed
    // never runs the callback.
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, answered = std::move(answered)](QDBusPendingCallWatcher* reply) {
                reply->deleteLater();
                if (reply->isError())
                    qCWarning(log::ui) << "the status notifier watcher refused item" << id_ << ":"
                                       << reply->error().message();
                if (answered)
                    answered(!reply->isError());
            });
}

void StatusItem::useWatcher() {
    // Without a bus, onWatcher_ stays false, so registerWithWatcher answers false.
    if (!bus_.isConnected())
        return;
    if (fallback_) {
        qCInfo(log::ui) << "a status notifier watcher appeared: status item" << id_
                        << "leaves the tray icon";
        fallback_.reset();
    }
    onWatcher_ = true;
}

void StatusItem::useFallback(const char* reason) {
    if (!TrayIconFallback::canDock(QGuiApplication::platformName())) {
        // One line for all the items; a watcher that comes later takes them.
        static bool told = false;
        // The static flag is shared by every item, so the message is logged once per process.
        if (!std::exchange(told, true))
            qCInfo(log::ui) << reason
                            << "and no X display for tray icons: the status items wait for a panel";
        return;
    }
    qCInfo(log::ui) << (reason + QByteArrayLiteral(": status item")).constData() << id_
                    << "uses the tray icon";
    fallback_ = std::make_unique<TrayIconFallback>(title_);
    // The tray menu is filled by the same provider as the bus menu.
    fallback_->fill = [this](QMenu& menu) {
        if (provider_)
            provider_(menu);
    };
    connect(fallback_.get(), &TrayIconFallback::activated, this, &StatusItem::activated);
    connect(fallback_.get(), &TrayIconFallback::menuAboutToShow, this,
            &StatusItem::menuAboutToShow);
}

void StatusItem::setImage(const MenuBarImage& image) {
    // Every tick hands every item its image; most ticks leave some items as they were, and
    // drawing them again at two ratios would only find the same pixels. The image holds what
    // it shows (a graph its drawn bars, not its history), so an equal one draws the same.
    // (A tray icon not shown yet, its host not there, is tried again.)
    if (image_ && image_->parts() == image.parts() && image_->widths() == image.widths() &&
        image_->isTemplate() == image.isTemplate() && (!fallback_ || fallback_->isShown()))
        return;
    image_ = image;
    render();
}

void StatusItem::setAppearance(Appearance appearance) {
    if (appearance == appearance_)
        return;
    appearance_ = appearance;
    // Cached label pictures carry old colours, and pictured_ does not record the appearance, so
    // the cache is cleared to force a redraw.
    pictured_.reset();
    render();
}

void StatusItem::render() {
    if (!image_)
        return;
    const StatusLabel label = statusLabel(image_->parts());
    // A panel that shows labels gets the reading as the label and one symbol beside it; the
    // others get the whole image at 1× and 2×.
    const SniPixmaps pixmaps = showsLabel_ ? labelPictures(!label.label.isEmpty()) : wholeImages();
    // When labelPictures reuses the published pixmaps, this is false and no NewIcon is sent.
    const bool iconChanged = pixmaps != adaptor_->pixmaps;
    if (iconChanged) {
        adaptor_->pixmaps = pixmaps;
        emit adaptor_->NewIcon();
    }
    // The label signal is sent only when the label or guide changed.
    if (label != label_) {
        label_ = label;
        adaptor_->labelText = label.label;
        adaptor_->guideText = label.guide;
        emit adaptor_->XAyatanaNewLabel(label.label, label.guide);
    }
    // The tray icon is refreshed when the pixmaps changed or when it has not been shown yet.
    if (fallback_ && (iconChanged || !fallback_->isShown()))
        showInFallback();
}

SniPixmaps StatusItem::wholeImages() {
    // One count covers both ratios.
    ++drawings_;
    return {SniPixmap::from(PanelImage::draw(*image_, appearance_, 1, canvases_[0])),
            SniPixmap::from(PanelImage::draw(*image_, appearance_, 2, canvases_[1]))};
}

SniPixmaps StatusItem::labelPictures(bool hasLabel) {
    // Drawn only when what it shows changed: the reading beside it changes on most ticks.
    const Pictured shown{LabelPicture::parts(*image_, hasLabel, moduleSymbol_),
                         image_->isTemplate()};
    if (pictured_ == shown)
        return adaptor_->pixmaps;
    pictured_ = shown;
    ++drawings_;
    SniPixmaps pixmaps;
    // One pixmap is drawn per published side, four in all.
    for (const int side : LabelPicture::sides)
        pixmaps.append(
            SniPixmap::from(LabelPicture::draw(shown.parts, shown.monochrome, appearance_, side)));
    return pixmaps;
}

void StatusItem::setShowsLabel(bool showsLabel) {
    if (showsLabel == showsLabel_)
        return;
    showsLabel_ = showsLabel;
    // Without this reset, switching to labels could match an old key and return the whole-image
    // pixmaps still held by the adaptor.
    pictured_.reset();
    render();
}

void StatusItem::setModuleSymbol(const std::vector<MenuBarPart>& symbol) {
    if (symbol == moduleSymbol_)
        return;
    moduleSymbol_ = symbol;
    // The module symbol matters only to label pictures, so whole-image panels skip the redraw.
    if (showsLabel_)
        render();
}

void StatusItem::showInFallback() {
    // A square face, once set, takes precedence over the shrunk image.
    if (face_)
        fallback_->setFace(*face_, appearance_);
    else if (image_)
        fallback_->setImage(*image_, appearance_);
}

void StatusItem::setSquareFace(const SquareFace& face) {
    if (face_ == face)
        return;
    face_ = face;
    // Nothing is shown until an image exists, even when a face is set.
    if (fallback_ && image_)
        showInFallback();
}

void StatusItem::setMenuProvider(std::function<void(QMenu& menu)> fill) {
    provider_ = std::move(fill);
    // Hosts that read the menu before asking to show it find it filled.
    exporter_->refill();
}

void StatusItem::showContextMenu(int x, int y) {
    emit menuAboutToShow();
    // The menu shown before (if still open) goes: every showing is filled afresh.
    popup_ = std::make_unique<QMenu>();
    if (provider_)
        provider_(*popup_);
    popup_->popup(QPoint(x, y));
}

} // namespace morvanex::ui
