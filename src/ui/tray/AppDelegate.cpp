/*
 * Runs the tray application's lifetime: on launch it starts the hub, builds the dropdown
 * controller (whose factory makes a PanelRoot per module), the status items, the updater hooks,
 * the settings reactions and the hot keys, all tied to one hub that is created on first use.
 * Callbacks stored in shared objects capture a QPointer to the delegate and do nothing once it is
 * gone, and the destructor resets the two global ones. The settings window is built on first
 * request and then kept. Closing only hides it and drops the activation policy to accessory. An
 * appearance change rebuilds it outside the event that caused it. Termination closes the dropdown
 * and shuts the hub down once.
 */
#include "ui/tray/AppDelegate.h"

#include "app/HotKeys.h"
#include "app/Hub.h"
#include "base/AppActions.h"
#include "base/AppSettings.h"
#include "platform/Notifier.h"
#include "ui/kit/AppearanceMode.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/menubar/MenuBarPreviewImages.h"
#include "ui/settings/SettingsPanes.h"
#include "ui/settings/SettingsView.h"
#include "ui/tray/AppShutdown.h"
#include "ui/tray/DropdownController.h"
#include "ui/tray/HotKeyActions.h"
#include "ui/tray/MainMenu.h"
#include "ui/tray/PanelRoot.h"
#include "ui/tray/SettingsReactions.h"
#include "ui/tray/StatusItemController.h"
#include "ui/tray/Updater.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMenuBar>
#include <QTimer>

namespace morvanex::ui {

AppDelegate::AppDelegate(AppSettings& settings, MakeHub makeHub, QObject* parent)
    : QObject(parent), settings_(settings), makeHub_(std::move(makeHub)) {}

// openSettings gets a no-op rather than null because the dropdown's Ctrl+"," callback calls it
// unconditionally.
AppDelegate::~AppDelegate() {
    AppActions::openSettings = [] {};
    HotKeyCenter::shared().onTrigger = nullptr;
    if (settingsWindow_) {
        // The window's own teardown sends events (children leaving) through its filters while
        // it is no longer a SettingsView; this filter must not see them.
        settingsWindow_->removeEventFilter(this);
        delete settingsWindow_.data();
    }
}

// Whichever comes first, launch or a settings window built early, creates the hub. A missing
// makeHub_ falls back to a Hub made from the settings.
Hub& AppDelegate::hub() {
    if (!hub_)
        hub_ = makeHub_ ? makeHub_(settings_) : std::make_unique<Hub>(settings_);
    return *hub_;
}

void AppDelegate::applicationDidFinishLaunching() {
    apply(currentAppearanceMode());
    // Rules, events and insights reach the desktop's notifications from here on.
    Notifier::shared().setup();

    // The guard lets callbacks held by AppActions, the updater and the hot key center outlive the
    // delegate harmlessly.
    QPointer<AppDelegate> self(this);
    AppActions::openSettings = [self] {
        if (self)
            self->showSettings();
    };

    // The factory captures the hub by reference. hub_ is only ever assigned in hub(), so the
    // reference stays valid while the delegate lives.
    Hub& live = hub();
    AppSettings* settings = &settings_;
    dropdown_ = std::make_unique<DropdownController>(
        [&live, settings](ModuleKind kind, PanelActions actions,
                          std::function<void(double)> onHeightChange) -> QWidget* {
            PanelEnv env;
            env.hub = &live;
            env.settings = settings;
            env.panelActions = std::move(actions);
            env.appearance = currentAppearance();
            return new PanelRoot(kind, std::move(env), std::move(onHeightChange));
        });
    // Routed through AppActions so Ctrl+"," reaches the guarded showSettings, or the no-op after
    // destruction.
    dropdown_->openSettings = [] { AppActions::openSettings(); };
    DropdownController* dropdown = dropdown_.get();
    statusController_ = std::make_unique<StatusItemController>(
        live, settings_,
        DropdownHooks{[dropdown](ModuleKind kind, QRect anchor) { dropdown->toggle(kind, anchor); },
                      [dropdown] { dropdown->close(); }});
    // The status menu's update check is wired only when the updater has a feed; otherwise
    // checkForUpdates keeps whatever default it has.
    Updater& updater = Updater::shared();
    if (updater.hasFeed())
        statusController_->checkForUpdates = [&updater] {
            if (UpdaterController* controller = updater.controller())
                controller->checkForUpdates();
        };
    // Lets the updater switch the activation policy and activate the application.
    updater.hooks = {[self](ActivationPolicy policy) {
                         if (self)
                             self->policy_.setPolicy(policy);
                     },
                     [self] {
                         if (self)
                             self->policy_.activate();
                     },
                     &Updater::settingsWindowShowing};

    StatusItemController* items = statusController_.get();
    // Each hub tick refreshes the status items in place; rebuilds come only from settings changes
    // below.
    connect(&live, &Hub::ticked, items, [items] { items->refresh(); });
    // Reactions in order: rebuild the items, refresh them, and re-register the hot key table when
    // it changes.
    subscribeSettingsReactions(settings_, this, live,
                               {[items] { items->rebuild(); }, [items] { items->refresh(); },
                                [](const std::map<QString, HotKey>& table) {
                                    applyHotKeys(HotKeyCenter::shared(), table);
                                }});

    live.start(Hub::Mode::application);
    // The items are built once here after the hub starts; later rebuilds come from the settings
    // reactions.
    items->rebuild();
    if (updater.hasFeed())
        if (UpdaterController* controller = updater.controller())
            controller->startUpdater();

    HotKeyCenter& center = HotKeyCenter::shared();
    // One hot key opens settings and the others toggle a module's dropdown through the status
    // controller. The table from the current config is then registered.
    center.onTrigger = hotKeyHandler(live,
                                     {[self] {
                                          if (self)
                                              self->showSettings();
                                      },
                                      [self](ModuleKind kind) {
                                          if (self && self->statusController_)
                                              self->statusController_->toggleDropdown(kind);
                                      }},
                                     this);
    applyHotKeys(center, settings_.config().hotKeys);
}

void AppDelegate::applicationShouldHandleReopen() {
    showSettings();
}

// A second call, for example from both a quit action and process exit, returns at once. The hub is
// shut down only if it was ever created.
void AppDelegate::applicationWillTerminate() {
    if (terminated_)
        return;
    terminated_ = true;
    if (dropdown_)
        dropdown_->close();
    if (hub_)
        shutDown(*hub_);
}

void AppDelegate::showAbout() {
    // The pane is chosen in the shared defaults before the window is shown, so both a new and an
    // existing window are affected.
    PanelDefaults::shared().setValue(PanelKeys::settingsPane, QStringLiteral("about"));
    showSettings();
}

// settingsAppearance_ records the appearance the window is drawn in; eventFilter and
// remakeSettingsWindow compare against it. With WA_DeleteOnClose off, closing keeps
// settingsWindow_ pointing at a live window.
void AppDelegate::buildSettingsWindow() {
    SettingsEnv env;
    env.panel.hub = &hub();
    env.panel.settings = &settings_;
    env.panel.appearance = currentAppearance();
    settingsAppearance_ = env.panel.appearance;
    env.menuBarPreview = menuBarPreviewImages();
    auto* view = new SettingsView(std::move(env), PanelDefaults::shared());
    view->setObjectName(Updater::settingsWindowName);
    view->setAttribute(Qt::WA_DeleteOnClose, false);

    QPointer<AppDelegate> self(this);
    // The menu's close and minimize act through a QPointer, so a menu left on a replaced window
    // does nothing.
    QPointer<SettingsView> window(view);
    MainMenuActions actions;
    actions.about = [self] {
        if (self)
            self->showAbout();
    };
    if (Updater::shared().hasFeed())
        actions.checkForUpdates = [] {
            if (UpdaterController* controller = Updater::shared().controller())
                controller->checkForUpdates();
        };
    actions.settings = [self] {
        if (self)
            self->showSettings();
    };
    actions.quit = [] { QCoreApplication::quit(); };
    actions.close = [window] {
        if (window)
            window->close();
    };
    actions.minimize = [window] {
        if (window)
            window->showMinimized();
    };
    // The main menu shows only while the settings window is open: it is that window's bar.
    view->setMenuStrip(makeMainMenu(actions, view));
    view->restoreWindowGeometry();
    view->installEventFilter(this);
    settingsWindow_ = view;
}

void AppDelegate::showSettings() {
    if (!settingsWindow_)
        buildSettingsWindow();
    // The application becomes regular before the window is shown, and returns to accessory when
    // the window closes (see eventFilter).
    policy_.setPolicy(ActivationPolicy::regular);
    policy_.activate();
    settingsWindow_->showNormal();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The event type first: reading the window pointer casts to the window's class, which a
    // window in its own teardown no longer is.
    const QEvent::Type type = event->type();
    // All other events pass straight through without touching settingsWindow_.
    if (type != QEvent::Close && type != QEvent::ApplicationPaletteChange)
        return QObject::eventFilter(watched, event);
    if (watched == settingsWindow_) {
        // Closing the window only hides it; the same window serves the next opening.
        if (type == QEvent::Close)
            policy_.setPolicy(ActivationPolicy::accessory);
        // The window draws in the appearance it was made with: a change (the user's choice on
        // the General pane, or the desktop's scheme) makes it anew, once control is back in
        // the event loop, since the click that chose it is still running inside the window.
        if (type == QEvent::ApplicationPaletteChange && currentAppearance() != settingsAppearance_)
            QTimer::singleShot(0, this, [this] { remakeSettingsWindow(); });
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::remakeSettingsWindow() {
    // Several palette changes can queue several remakes. The first rebuilds the window and records
    // the new appearance, so the later ones return here.
    if (!settingsWindow_ || currentAppearance() == settingsAppearance_)
        return;
    const QByteArray geometry = settingsWindow_->saveGeometry();
    const bool visible = settingsWindow_->isVisible();
    SettingsView* old = settingsWindow_;
    // The filter goes first, so the old window's hiding and teardown never reach eventFilter.
    // deleteLater is used because the old window may still be inside its own event handler.
    old->removeEventFilter(this);
    old->hide();
    old->deleteLater();
    buildSettingsWindow();
    // Geometry and visibility carry over, so a hidden window stays hidden and only a visible one
    // is raised.
    settingsWindow_->restoreGeometry(geometry);
    if (visible) {
        settingsWindow_->show();
        settingsWindow_->raise();
        settingsWindow_->activateWindow();
    }
}

} // namespace morvanex::ui
