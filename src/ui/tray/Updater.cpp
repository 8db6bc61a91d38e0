/*
 * Reads the update feed address from text, and builds a controller for it on first use, and only
 * when the feed is valid. The shared instance uses the build's feed, and its controller opens that
 * feed with the desktop's address opener. When an update is to be shown, the update-session
 * callbacks switch the activation policy to regular and activate, through the optional hooks and
 * always on the main thread. When the session ends they switch back to accessory, unless the
 * settings window is visible.
 */
#include "ui/tray/Updater.h"

#include "base/BuildInfo.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/OpenUrl.h"

#include <QApplication>
#include <QCoreApplication>
#include <QThread>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace morvanex::ui {

namespace {

// The feed as an address, or an invalid one when it is empty or not an absolute address.
QUrl feedFrom(const QString& text) {
    // Whitespace alone counts as empty, so "  " gives no feed and no warning.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QUrl url(trimmed, QUrl::StrictMode);
    // StrictMode rejects malformed text; a relative one such as "feed.xml" parses but is refused
    // too, leaving feed_ invalid.
    if (!url.isValid() || url.isRelative()) {
        qCWarning(log::ui) << "The update feed" << trimmed
                           << "is not an absolute address; no updates are offered";
        return {};
    }
    return url;
}

// The policy may only change on the main thread.
void onMainThread(std::function<void()> work) {
    const QCoreApplication* app = QCoreApplication::instance();
    // Inline only on the application's own thread; with no application object yet, the work is
    // always posted.
    if (app && QThread::currentThread() == app->thread())
        work();
    else
        platform::postToMain(std::move(work));
}

} // namespace

Updater& Updater::shared() {
    // A function-local static is built once, even under concurrent first calls; the lambda calls
    // shared() again only when a controller is made, after construction has finished.
    static Updater updater(QString::fromUtf8(BuildInfo::feedURL),
                           [] { return desktopController(shared().feedURL()); });
    return updater;
}

bool Updater::settingsWindowShowing() {
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* window) {
        return window->isVisible() && window->objectName() == settingsWindowName;
    });
}

UpdaterController Updater::desktopController(const QUrl& feed) {
    return {
        [] {},
        [feed] {
            if (!platform::openUrl(feed))
                qCWarning(log::ui) << "Could not open the update feed" << feed.toString();
        },
    };
}

Updater::Updater(const QString& feedURL, MakeController makeController)
    : feed_(feedFrom(feedURL)), makeController_(std::move(makeController)) {}

UpdaterController* Updater::controller() {
    if (!hasFeed())
        return nullptr;
    // Made once and kept; without a factory, a default UpdaterController is used.
    if (!controller_)
        controller_ = std::make_unique<UpdaterController>(makeController_ ? makeController_()
                                                                          : UpdaterController{});
    return controller_.get();
}

void Updater::willHandleShowingUpdate(bool handleShowingUpdate) {
    if (!handleShowingUpdate)
        return;
    onMainThread([this] {
        if (hooks.setPolicy)
            hooks.setPolicy(ActivationPolicy::regular);
        if (hooks.activate)
            hooks.activate();
    });
}

void Updater::willFinishUpdateSession() {
    onMainThread([this] {
        // While the settings window shows, the policy is left as regular.
        if (hooks.settingsWindowVisible && hooks.settingsWindowVisible())
            return;
        if (hooks.setPolicy)
            hooks.setPolicy(ActivationPolicy::accessory);
    });
}

} // namespace morvanex::ui
