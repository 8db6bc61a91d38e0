/*
 * Renders every settings pane to PNG, dark and light, inside an off-screen window built as the
 * application builds it. The pane to show is picked by writing its raw value under the stored
 * settings-pane key before each pair of renders. StoredSettingsPane captures the value stored
 * under that key when it is made. restore() puts that value back, or removes the key if there was
 * none.
 */
#include "dump/DumpSettingsPanes.h"

#include "dump/PanelRenderFrame.h"
#include "ui/menubar/MenuBarPreviewImages.h"
#include "ui/settings/SettingsView.h"
#include "ui/tray/MainMenu.h"

#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

namespace morvanex::dump {
namespace {

const char* appearanceName(ui::Appearance appearance) {
    return appearance == ui::Appearance::dark ? "dark" : "light";
}

// A nested event loop that ends after `duration`, so timers and queued work run before the
// capture.
void runMainLoop(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// The view is built anew for every render, with a fresh environment.
QImage renderSettings(Hub& hub, AppSettings& settings, ui::PanelDefaults& defaults,
                      ui::Appearance appearance, std::chrono::milliseconds settle) {
    ui::SettingsEnv env;
    env.panel.hub = &hub;
    env.panel.settings = &settings;
    env.panel.appearance = appearance;
    env.menuBarPreview = ui::menuBarPreviewImages();

    // The view sits inside a window of its own, as in the application; the window is laid out
    // and drawn but kept off every screen. The view is not the window, so it keeps no frame.
    QWidget window;
    window.setAttribute(Qt::WA_DontShowOnScreen);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new ui::SettingsView(env, defaults, &window);
    // The window's menu strip, as the application gives it; its items do nothing here.
    view->setMenuStrip(ui::makeMainMenu(ui::MainMenuActions{}, view));
    layout->addWidget(view);
    window.setFixedSize(ui::SettingsView::contentSize);
    window.show();
    // Layouts are settled, then the event loop runs for `settle`, then layouts are settled again,
    // so anything the wait changed is laid out before drawing.
    settleLayouts(window);
    runMainLoop(settle);
    settleLayouts(window);

    // Sized in device pixels: a 100×50 window at scale 2 gives a 200×100 image. If the image
    // cannot be made, the null image is returned and handed to the writer as it is.
    QImage image(window.size() * renderScale, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    // With the ratio set, the window draws in its own logical coordinates and fills the whole
    // image.
    image.setDevicePixelRatio(renderScale);
    // Filled with the window background first, so areas the window leaves undrawn do not keep
    // uninitialised pixels.
    image.fill(ui::color(ui::Tint::windowBackground, appearance));
    window.render(&image);
    return image;
}

} // namespace

// Only a valid stored value is remembered; an absent key leaves remembered_ empty.
StoredSettingsPane::StoredSettingsPane(ui::PanelDefaults& defaults) : defaults_(defaults) {
    const QVariant stored = defaults_.value(ui::PanelKeys::settingsPane);
    if (stored.isValid())
        remembered_ = stored;
}

void StoredSettingsPane::restore() {
    if (remembered_)
        defaults_.setValue(ui::PanelKeys::settingsPane, *remembered_);
    else
        defaults_.remove(ui::PanelKeys::settingsPane);
}

int writeSettingsRenders(Hub& hub, AppSettings& settings, ui::PanelDefaults& defaults,
                         RenderWriter& writer, std::chrono::milliseconds settle) {
    int written = 0;
    // Panes are visited in the order allCases gives.
    for (const ui::SettingsPane pane : allCases<ui::SettingsPane>()) {
        if (writer.stopped())
            break;
        // The key is still set after the loop ends; putting it back is restore()'s work.
        defaults.setValue(ui::PanelKeys::settingsPane, rawValue(pane));
        for (const ui::Appearance appearance : {ui::Appearance::dark, ui::Appearance::light}) {
            if (writer.stopped())
                break;
            const QImage image = renderSettings(hub, settings, defaults, appearance, settle);
            // For example, "settings-" + raw value + "-light.png".
            const QString name = QStringLiteral("settings-") + rawValue(pane) + u'-' +
                                 QString::fromLatin1(appearanceName(appearance)) +
                                 QStringLiteral(".png");
            if (writer.writePng(image, name))
                ++written;
        }
    }
    return written;
}

} // namespace morvanex::dump
