/*
 * Exercises the settings window and its panes by building real widgets and driving them with QTest
 * clicks, key presses and direct combo-box signals, then reading back the stored Config, widget
 * states and hot-key counters. SettingsFixture owns an in-memory hub, a separate in-memory
 * defaults store and a FakeHotKeys center, and its env() wires pointers to all three into a
 * SettingsEnv that each test hands to a view or pane. Changes pushed through hub.settings.update
 * reach panes that are already open, so several tests change the Config after construction and
 * check that the widgets follow. Table-driven tests label each case with SCOPED_TRACE so a failure
 * names its row.
 */
#include "support/HubFixture.h"
#include "support/TestEnv.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/menubar/MenuBarPreviewImages.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/MenuBarPane.h"
#include "ui/settings/MenuBarPreview.h"
#include "ui/settings/ModuleRow.h"
#include "ui/settings/SettingsView.h"
#include "ui/settings/ShortcutRecorder.h"
#include "ui/settings/ShortcutsPane.h"
#include "ui/settings/SwitchToggle.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// A hot-key center whose grabs are counted instead of sent to a display.
struct FakeHotKeys {
    // Counts calls of the registrar's grab callback; that callback always returns true, so every
    // registration in these tests succeeds.
    int grabs = 0;
    int ungrabs = 0;
    // The center is built with a factory that hands back a Registrar made of a grab and an ungrab
    // callback; both capture this, so the counters they bump belong to the FakeHotKeys object the
    // center was constructed in.
    HotKeyCenter center{[this](HotKeyCenter&) -> std::optional<HotKeyCenter::Registrar> {
        return HotKeyCenter::Registrar{[this](std::uint32_t, const HotKey&) {
                                           ++grabs;
                                           return true;
                                       },
                                       [this](std::uint32_t) { ++ungrabs; }};
    }};
};

// Members are built in declaration order, so hub exists before env() reads it; the SettingsEnv
// returned by env() holds pointers into this fixture and must not outlive it.
struct SettingsFixture {
    test::HubFixture hub;
    PanelDefaults defaults{platform::UserDefaults::inMemory()};
    FakeHotKeys hotKeys;

    // Each call builds a fresh SettingsEnv; general.defaults comes from its own inMemory() call,
    // so it is a store apart from the fixture's defaults that SettingsView uses for the chosen
    // pane.
    SettingsEnv env(Appearance appearance = Appearance::light) {
        SettingsEnv e;
        e.panel.hub = hub.hub.get();
        e.panel.settings = &hub.settings;
        e.panel.appearance = appearance;
        e.hotKeys = &hotKeys.center;
        e.menuBarPreview = menuBarPreviewImages();
        e.general.defaults = platform::UserDefaults::inMemory();
        // The autostart entry lives under the scratch directory, so toggling "open at login"
        // writes only inside the test area.
        e.general.autostart = platform::AutostartEntry(
            test::scratchDir() + QStringLiteral("/autostart"), QStringLiteral("/usr/bin/morvanex"));
        // The appearance hook does nothing and the clear confirmation always answers false, so any
        // clear that asks first is declined.
        e.general.applyAppearance = [](AppearanceMode) {};
        e.general.confirmClear = [](QWidget*) { return false; };
        return e;
    }
};

} // namespace

// An unknown stored pane name falls back to the general pane; writes to the defaults while the
// view is open switch pane and title, and a sidebar click writes the raw pane name back.
TEST(SettingsView, FollowsTheStoredPaneWhileOpen) {
    SettingsFixture f;
    f.defaults.setValue(PanelKeys::settingsPane, QStringLiteral("Weather")); // not a raw value
    SettingsView view(f.env(), f.defaults);
    EXPECT_EQ(view.pane(), SettingsPane::general);
    EXPECT_NE(qobject_cast<GeneralPane*>(view.paneView()), nullptr);
    // The fallback does not overwrite the stored value: the unrecognised string is still there
    // after the view opened.
    EXPECT_EQ(f.defaults.value(PanelKeys::settingsPane).toString(), QStringLiteral("Weather"));

    f.defaults.setValue(PanelKeys::settingsPane, QStringLiteral("shortcuts"));
    EXPECT_EQ(view.pane(), SettingsPane::shortcuts);
    EXPECT_NE(qobject_cast<ShortcutsPane*>(view.paneView()), nullptr);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Shortcuts"));

    // The lowercase raw name is recognised and gives the pane title with a capital letter.
    f.defaults.setValue(PanelKeys::settingsPane, QStringLiteral("weather"));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Weather"));

    QTest::mouseClick(view.sidebarRow(SettingsPane::menuBar), Qt::LeftButton);
    EXPECT_EQ(view.pane(), SettingsPane::menuBar);
    EXPECT_EQ(f.defaults.value(PanelKeys::settingsPane).toString(), QStringLiteral("menuBar"));
    EXPECT_NE(qobject_cast<MenuBarPane*>(view.paneView()), nullptr);
    EXPECT_TRUE(view.versionText().startsWith(QStringLiteral("Morvanex")));
    // Without fitToScreen the view keeps its own least size of 760×520.
    EXPECT_EQ(view.minimumSize(), QSize(760, 520));
}

// Clicking a recorder's caption starts a recording, which suspends the hot-key center; switching
// pane must end that recording, resume the center and store no binding.
TEST(SettingsView, LeavingShortcutsDuringARecordingGivesHotKeysBack) {
    SettingsFixture f;
    f.defaults.setValue(PanelKeys::settingsPane, QStringLiteral("shortcuts"));
    SettingsView view(f.env(), f.defaults);
    auto* pane = qobject_cast<ShortcutsPane*>(view.paneView());
    ASSERT_NE(pane, nullptr);
    QTest::mouseClick(pane->recorder(HotKeyAction::settings())->captionField(), Qt::LeftButton);
    EXPECT_TRUE(f.hotKeys.center.suspended);
    view.select(SettingsPane::general);
    EXPECT_FALSE(f.hotKeys.center.suspended);
    // Nothing was recorded, so the hot-key map is still empty after leaving the pane.
    EXPECT_TRUE(f.hub.settings.config().hotKeys.empty());
}

// The observer counts every stored change, so the expected counts below prove each widget writes
// once per user action.
TEST(GeneralPane, ToggleWritesOnceAndObserverSeesOneChange) {
    SettingsFixture f;
    int changes = 0;
    auto subscription =
        f.hub.settings.addObserver([&](const Config&, const Config&) { ++changes; });
    GeneralPane pane(f.env().panel, f.env().general);
    QTest::mouseClick(pane.networkDisksToggle(), Qt::LeftButton);
    // One click yields exactly one change, and the setting goes from its default true to false.
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(f.hub.settings.config().showNetworkDisks);
    EXPECT_FALSE(pane.networkDisksToggle()->isChecked());

    // Every keystroke of the ping address is stored as it stands.
    pane.pingField()->selectAll();
    // Select-all plus Backspace is one edit that stores the empty string; typing "9.9" is three
    // more keystrokes, three more stores, giving 1 toggle + 1 + 3 = 5 changes.
    QTest::keyClick(pane.pingField(), Qt::Key_Backspace);
    EXPECT_EQ(f.hub.settings.config().pingHost, QString());
    QTest::keyClicks(pane.pingField(), QStringLiteral("9.9"));
    EXPECT_EQ(f.hub.settings.config().pingHost, QStringLiteral("9.9"));
    EXPECT_EQ(changes, 1 + 4);
}

// A stored ping host of megabytes: the field shows its start, and nothing is stored until the
// person edits it.
TEST(GeneralPane, AHugeStoredPingHostIsShownCut) {
    SettingsFixture f;
    // 10 << 20 is 10,485,760 characters of 'h'.
    const QString huge(10 << 20, u'h');
    f.hub.settings.update([&](Config& c) { c.pingHost = huge; });
    GeneralPane pane(f.env().panel, f.env().general);
    // Only the first 256 characters are shown, while the stored value stays the full string.
    EXPECT_EQ(pane.pingField()->text(), QString(256, u'h'));
    EXPECT_EQ(f.hub.settings.config().pingHost, huge);
    // An unrelated update makes the pane refresh; the refresh must not write the shortened field
    // text back, so the stored host is still the full string.
    f.hub.settings.update([](Config& c) { c.monochrome = true; }); // the pane refreshes
    EXPECT_EQ(pane.pingField()->text(), QString(256, u'h'));
    EXPECT_EQ(f.hub.settings.config().pingHost, huge);
}

// A stored interval of 4 matches no entry, so the picker shows no selection instead of a wrong
// one.
TEST(GeneralPane, IntervalNotAmongTheChoicesShowsNone) {
    SettingsFixture f;
    f.hub.settings.update([](Config& c) { c.updateInterval = 4; });
    GeneralPane pane(f.env().panel, f.env().general);
    EXPECT_EQ(pane.intervalPicker()->currentIndex(), -1);
    // Emitting activated directly acts like a user pick; index 4 stores an interval of 10, and the
    // picker then shows that index.
    pane.intervalPicker()->activated(4);
    EXPECT_EQ(f.hub.settings.config().updateInterval, 10.0);
    EXPECT_EQ(pane.intervalPicker()->currentIndex(), 4);
    // Index 2 of the temperature picker stores kelvin, and index 1 of the bandwidth picker
    // switches to bits.
    pane.temperaturePicker()->activated(2);
    EXPECT_EQ(f.hub.settings.config().temperatureUnit, TempUnit::kelvin);
    pane.bandwidthPicker()->activated(1);
    EXPECT_TRUE(f.hub.settings.config().bandwidthBits);
}

// The toggle starts off because the scratch autostart entry does not exist yet; two clicks create
// and remove it.
TEST(GeneralPane, OpenAtLoginWritesTheEntryAndSetsBackAfterAFailure) {
    SettingsFixture f;
    SettingsEnv env = f.env();
    GeneralPane pane(env.panel, env.general);
    EXPECT_FALSE(pane.loginToggle()->isChecked());
    QTest::mouseClick(pane.loginToggle(), Qt::LeftButton);
    EXPECT_TRUE(env.general.autostart.isEnabled());
    // A successful write keeps the error label hidden.
    EXPECT_TRUE(pane.loginErrorLabel()->isHidden());
    QTest::mouseClick(pane.loginToggle(), Qt::LeftButton);
    EXPECT_FALSE(env.general.autostart.isEnabled());

    // A folder that cannot be made: the error shows, the toggle goes back to off, and that
    // correction asks for nothing (a removal would succeed and hide the error).
    QFile blocker(test::scratchDir() + QStringLiteral("/blocker"));
    // A plain file named blocker is created so that a path below it cannot become a directory,
    // making the autostart write fail.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    env.general.autostart =
        platform::AutostartEntry(blocker.fileName() + QStringLiteral("/autostart"), "/usr/bin/m");
    // A new pane is built because the environment's autostart entry was replaced after the first
    // pane was made.
    GeneralPane failing(env.panel, env.general);
    QTest::mouseClick(failing.loginToggle(), Qt::LeftButton);
    EXPECT_FALSE(failing.loginToggle()->isChecked());
    EXPECT_FALSE(failing.loginErrorLabel()->isHidden());
    // The error text is matched only on "Couldn't" so the check does not depend on the rest of the
    // wording.
    EXPECT_TRUE(failing.loginErrorLabel()->text().contains(QStringLiteral("Couldn't")));
}

// Default modules give seven enabled rows of 40 pixels each and four disabled ones, which are
// named in the header but have no rows while folded.
TEST(MenuBarPane, RowsHeaderAndEdits) {
    SettingsFixture f;
    SettingsEnv env = f.env();
    MenuBarPane pane(env.panel, env.menuBarPreview);
    ASSERT_EQ(pane.enabledRows().size(), 7u);
    EXPECT_EQ(pane.enabledList()->height(), 7 * 40);
    EXPECT_EQ(pane.hiddenNamesLabel()->text(),
              QStringLiteral("Overview, GPU, Sun & Moon, World Clock"));
    EXPECT_EQ(pane.hiddenCountLabel()->text(), QStringLiteral("4 more hidden"));
    EXPECT_TRUE(pane.hiddenRows().empty());

    // The first row cannot move up, the last cannot move down.
    std::unique_ptr<QMenu> first(pane.contextMenu(pane.enabledRows().front(), nullptr));
    EXPECT_FALSE(first->actions()[0]->isEnabled());
    EXPECT_TRUE(first->actions()[1]->isEnabled());
    std::unique_ptr<QMenu> last(pane.contextMenu(pane.enabledRows().back(), nullptr));
    EXPECT_FALSE(last->actions()[1]->isEnabled());
    // Moving the first row down swaps it with the second, so memory now comes before cpu in the
    // stored order.
    first->actions()[1]->trigger();
    EXPECT_EQ(f.hub.settings.config().modules[0].kind, ModuleKind::memory);
    EXPECT_EQ(f.hub.settings.config().modules[1].kind, ModuleKind::cpu);

    // Unfolded rows have no handle and a disabled picker; switching one on moves it up.
    pane.setShowHidden(true);
    EXPECT_EQ(pane.hiddenCountLabel()->text(), QStringLiteral("Hide"));
    ASSERT_EQ(pane.hiddenRows().size(), 4u);
    // Index 1 is GPU, the second name in the header list.
    ModuleRow* gpu = pane.hiddenRows()[1];
    EXPECT_FALSE(gpu->showsHandle());
    EXPECT_FALSE(gpu->stylePicker()->isEnabled());
    // Switching GPU on appends it at the end of the enabled rows: 7 + 1 = 8 enabled and 4 - 1 = 3
    // hidden.
    QTest::mouseClick(gpu->toggle(), Qt::LeftButton);
    ASSERT_EQ(pane.enabledRows().size(), 8u);
    EXPECT_EQ(pane.enabledRows().back()->module().kind, ModuleKind::gpu);
    EXPECT_EQ(pane.hiddenRows().size(), 3u);
    EXPECT_EQ(pane.hiddenRows()[0]->toggle()->accessibleName(), QStringLiteral("Show Combined"));
}

// The first sensor choice is the hottest-CPU entry and is selected while no sensor key is stored.
TEST(MenuBarPane, OptionsWriteTheirFields) {
    SettingsFixture f;
    SettingsEnv env = f.env();
    MenuBarPane pane(env.panel, env.menuBarPreview);
    EXPECT_EQ(pane.sensorPicker()->itemText(0), QStringLiteral("Hottest CPU sensor"));
    EXPECT_EQ(pane.sensorPicker()->currentIndex(), 0);
    QTest::mouseClick(pane.monochromeToggle(), Qt::LeftButton);
    EXPECT_TRUE(f.hub.settings.config().monochrome);
    pane.sensorModePicker()->activated(1);
    EXPECT_EQ(f.hub.settings.config().sensorMode, SensorMode::detailed);
    // A stored key that is not among the choices leaves the picker without a selection.
    f.hub.settings.update([](Config& c) { c.menubarSensorKey = QStringLiteral("GONE"); });
    EXPECT_EQ(pane.sensorPicker()->currentIndex(), -1);
    // Picking the hottest-CPU entry stores no key at all rather than a sensor name.
    pane.sensorPicker()->activated(0);
    EXPECT_EQ(f.hub.settings.config().menubarSensorKey, std::nullopt);
    // Each sensor is listed as "name (key)" after the hottest-CPU entry.
    EXPECT_EQ(
        MenuBarPane::sensorChoices({QStringLiteral("CPU Die")}, {QStringLiteral("TC0D")}),
        (QStringList{QStringLiteral("Hottest CPU sensor"), QStringLiteral("CPU Die (TC0D)")}));
}

// The default Config has seven enabled modules; with the second argument false the battery is left
// out, giving six.
TEST(MenuBarPreview, ShownModules) {
    Config config;
    auto shown = MenuBarPreview::shownModules(config, false);
    EXPECT_EQ(shown.size(), 6u); // the battery left out
    EXPECT_EQ(MenuBarPreview::shownModules(config, true).size(), 7u);
    for (ModuleConfig& m : config.modules)
        m.enabled = false;
    // With every module disabled nothing is shown, even when the battery is allowed.
    EXPECT_TRUE(MenuBarPreview::shownModules(config, true).empty());
}

// The strip shows every item: right-aligned at their size while they fit, the whole row scaled
// down when they do not (ten items once lost the four leftmost off the strip's left edge).
TEST(MenuBarPreview, RowFitsEveryItemIntoTheStrip) {
    // One placement case: the item widths, the strip width, and the expected scale and left x of
    // each item.
    struct Row {
        const char* name;
        std::vector<double> widths;
        double width;
        double scale;
        std::vector<double> x;
    };
    // Each item takes 5 of padding on each side and 2 between items; for "exactly the room", 122 +
    // 8 + 8 = 138, so x starts at 8 + 5 = 13 and the next at 13 + 40 + 5 + 2 + 5 = 65; for 77 the
    // room is 77 - 16 = 61, half of 122.
    const Row rows[] = {
        {"nothing shown", {}, 400, 1, {}},
        // 40 + 10 padding + 2 + 60 + 10 = 122 wide, ending 8 from the right edge.
        {"two that fit", {40, 60}, 400, 1, {275, 327}},
        {"exactly the room", {40, 60}, 138, 1, {13, 65}},
        // Twice the room: everything at half size, starting 8 from the left edge.
        {"twice too wide", {40, 60}, 77, 0.5, {10.5, 36.5}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const MenuBarPreview::Row placed = MenuBarPreview::row(row.widths, row.width);
        EXPECT_DOUBLE_EQ(placed.scale, row.scale);
        // ASSERT stops the case before the index loop if the counts differ.
        ASSERT_EQ(placed.x.size(), row.x.size());
        for (std::size_t i = 0; i < row.x.size(); ++i)
            EXPECT_DOUBLE_EQ(placed.x[i], row.x[i]);
    }
    // Ten wide items in the pane's strip: each inside it, in order, none overlapping.
    const std::vector<double> ten(10, 70);
    const MenuBarPreview::Row placed = MenuBarPreview::row(ten, 450);
    EXPECT_LT(placed.scale, 1);
    // The first item's scaled left padding must stay at least 8 from the left edge; 1e-9 absorbs
    // floating-point rounding.
    EXPECT_GE(placed.x.front() - 5 * placed.scale, 8 - 1e-9);
    // The last item plus its scaled right padding must end at least 8 before the right edge.
    EXPECT_LE(placed.x.back() + (70 + 5) * placed.scale, 450 - 8 + 1e-9);
    // Each item starts no earlier than where the previous one ends at the same scale, so none
    // overlap.
    for (std::size_t i = 1; i < placed.x.size(); ++i)
        EXPECT_GE(placed.x[i], placed.x[i - 1] + 70 * placed.scale);
}

TEST(MenuBarPreview, MonochromeItemsTakeTheForegroundOfTheAppearance) {
    SettingsFixture f;
    // One tick gives the hub readings for the CPU item to draw.
    f.hub.hub->tick();
    Config config = f.hub.settings.config();
    config.monochrome = true;
    ModuleConfig cpu;
    cpu.kind = ModuleKind::cpu;
    cpu.style = DisplayStyle::text;
    // The same text-style CPU item is rendered for both appearances, with monochrome on.
    for (const Appearance appearance : {Appearance::dark, Appearance::light}) {
        const QImage image = menuBarPreviewImages()(cpu, *f.hub.hub, config, appearance);
        // The brightest opaque pixel: light on the dark strip, dark on the light one.
        int lightest = 0, darkest = 255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Pixels below alpha 200 are skipped, so the transparent background and faint
                // anti-aliased edges do not count.
                if (pixel.alpha() < 200)
                    continue;
                lightest = std::max(lightest, pixel.lightness());
                darkest = std::min(darkest, pixel.lightness());
            }
        // The thresholds are HSL lightness on the 0–255 scale QColor uses.
        if (appearance == Appearance::dark)
            EXPECT_GT(lightest, 200);
        else
            EXPECT_LT(darkest, 60);
    }
}

TEST(ShortcutRecorder, RecordsClearsCancelsAndSwallowsKeys) {
    std::vector<std::optional<HotKey>> recorded;
    int starts = 0;
    int cancels = 0;
    ShortcutRecorder::Callbacks callbacks;
    callbacks.onStart = [&] { ++starts; };
    callbacks.onRecord = [&](std::optional<HotKey> key) { recorded.push_back(key); };
    callbacks.onCancel = [&] { ++cancels; };

    QWidget window;
    int quits = 0;
    // An application-wide Ctrl+Q action counts quits, to show the recorder swallows keys while
    // listening and lets them through once stopped.
    auto* quit = new QAction(&window);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(quit, &QAction::triggered, [&] { ++quits; });
    window.addAction(quit);
    // The line edit holds focus, so any key the recorder does not take would type into it.
    auto* field = new QLineEdit(&window);
    auto* recorder = new ShortcutRecorder(Appearance::light, callbacks, &window);
    window.show();
    window.activateWindow();
    // Focus and shortcuts need an active window; without it the key checks below would mean
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();

    EXPECT_EQ(recorder->text(), QStringLiteral("Record Shortcut"));
    EXPECT_FALSE(recorder->showsClear());
    // A click only calls onStart; the test then calls setState with no key and listening on, as a
    // pane would.
    QTest::mouseClick(recorder->captionField(), Qt::LeftButton);
    EXPECT_EQ(starts, 1);
    recorder->setState(std::nullopt, true, true);
    EXPECT_TRUE(recorder->isListening());
    EXPECT_EQ(recorder->text(), QStringLiteral("Type shortcut…"));
    EXPECT_FALSE(recorder->showsWarning());

    // Shift-A is no shortcut: consumed, the caption asks for more.
    QTest::keyClick(field, Qt::Key_A, Qt::ShiftModifier);
    EXPECT_EQ(recorder->text(), QStringLiteral("Add Ctrl, Alt or Super"));
    // The empty field shows the Shift-A press was consumed and not typed.
    EXPECT_TRUE(field->text().isEmpty());
    // Super alone is only a modifier.
    QTest::keyClick(field, Qt::Key_Meta, Qt::MetaModifier);
    EXPECT_TRUE(recorded.empty());

    // Alt+Super+K is accepted; the label, key code and modifier bits are checked exactly as
    // stored.
    QTest::keyClick(field, Qt::Key_K, Qt::MetaModifier | Qt::AltModifier);
    ASSERT_EQ(recorded.size(), 1u);
    ASSERT_TRUE(recorded[0]);
    EXPECT_EQ(recorded[0]->label, QStringLiteral("⌥⌘K"));
    EXPECT_EQ(recorded[0]->keyCode, 40u);
    EXPECT_EQ(recorded[0]->modifiers, 0x800u | 0x100u);

    // Ctrl+Q is recorded, not performed.
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 0);
    ASSERT_EQ(recorded.size(), 2u);
    EXPECT_EQ(recorded[1]->label, QStringLiteral("⌃Q"));

    // A function key needs no modifier, unlike the letter A earlier.
    QTest::keyClick(field, Qt::Key_F5);
    ASSERT_EQ(recorded.size(), 3u);
    EXPECT_EQ(recorded[2]->label, QStringLiteral("F5"));

    // Delete and Backspace each record an empty optional, one per press.
    QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClick(field, Qt::Key_Backspace);
    ASSERT_EQ(recorded.size(), 5u);
    EXPECT_FALSE(recorded[3]);
    EXPECT_FALSE(recorded[4]);
    // Escape calls onCancel and types nothing into the field.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_TRUE(field->text().isEmpty());

    // A second click while recording cancels.
    QTest::mouseClick(recorder->captionField(), Qt::LeftButton);
    EXPECT_EQ(cancels, 2);

    // Stopped: keys reach the window again.
    const HotKey key{40, 0x900, QStringLiteral("⌥⌘K")};
    recorder->setState(key, false, true);
    EXPECT_FALSE(recorder->isListening());
    // The stored label keeps its marks; the caption reads the Linux way.
    EXPECT_EQ(recorder->text(), QStringLiteral("Alt+Super+K"));
    // Stopped with the third argument true, the recorder shows both the warning and the clear
    // control.
    EXPECT_TRUE(recorder->showsWarning());
    EXPECT_TRUE(recorder->showsClear());
    // Ctrl+Q now reaches the action and a plain X types into the field.
    QTest::keyClick(field, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quits, 1);
    QTest::keyClick(field, Qt::Key_X);
    EXPECT_EQ(field->text(), QStringLiteral("x"));
}

TEST(ShortcutsPane, MovesACombinationAndDrivesTheHotKeys) {
    SettingsFixture f;
    SettingsEnv env = f.env();
    const HotKey key{40, 0x1900, QStringLiteral("⌃⌥⌘K")};
    f.hub.settings.update([&](Config& c) { c.hotKeys[QStringLiteral("dropdown.cpu")] = key; });
    // The application's observer, as the tray installs it.
    auto observer = f.hub.settings.addObserver([&](const Config& old, const Config& now) {
        if (old.hotKeys == now.hotKeys)
            return;
        f.hotKeys.center.current = now.hotKeys;
        if (!f.hotKeys.center.suspended)
            f.hotKeys.center.registerAll();
    });
    f.hotKeys.center.current = f.hub.settings.config().hotKeys;
    f.hotKeys.center.registerAll();
    // One stored binding gives exactly one grab.
    ASSERT_EQ(f.hotKeys.grabs, 1);

    ShortcutsPane pane(env.panel, f.hotKeys.center);
    ShortcutRecorder* memory = pane.recorder(HotKeyAction::dropdown(ModuleKind::memory));
    ShortcutRecorder* cpu = pane.recorder(HotKeyAction::dropdown(ModuleKind::cpu));
    EXPECT_EQ(cpu->text(), QStringLiteral("Ctrl+Alt+Super+K"));
    EXPECT_TRUE(pane.clearAllButton()->isEnabled());

    QTest::mouseClick(cpu->captionField(), Qt::LeftButton);
    // Clicking a second recorder moves the recording there; the center stays suspended and its
    // bindings were unregistered once.
    QTest::mouseClick(memory->captionField(), Qt::LeftButton); // moves the recording
    EXPECT_EQ(f.hotKeys.ungrabs, 1);                           // unregistered once
    EXPECT_TRUE(f.hotKeys.center.suspended);
    EXPECT_FALSE(cpu->isListening());
    EXPECT_TRUE(memory->isListening());

    // Assigning the combination already bound to CPU moves it to Memory, ends the recording and
    // resumes the center.
    pane.session().assign(key, HotKeyAction::dropdown(ModuleKind::memory));
    EXPECT_FALSE(f.hotKeys.center.suspended);
    EXPECT_EQ(f.hub.settings.config().hotKeys,
              (std::map<QString, HotKey>{{QStringLiteral("dropdown.memory"), key}}));
    EXPECT_EQ(pane.noteLabel()->text(),
              QStringLiteral("Ctrl+Alt+Super+K moved from CPU to Memory."));
    EXPECT_FALSE(pane.noteLabel()->isHidden());
    EXPECT_EQ(memory->text(), QStringLiteral("Ctrl+Alt+Super+K"));
    EXPECT_EQ(cpu->text(), QStringLiteral("Record Shortcut"));
    EXPECT_EQ(f.hotKeys.grabs, 3); // restored, then the new binding

    // The next recording clears the note; "Clear All Shortcuts" empties the map.
    QTest::mouseClick(cpu->captionField(), Qt::LeftButton);
    EXPECT_TRUE(pane.noteLabel()->isHidden());
    QTest::mouseClick(pane.clearAllButton(), Qt::LeftButton);
    EXPECT_TRUE(f.hub.settings.config().hotKeys.empty());
    EXPECT_FALSE(pane.clearAllButton()->isEnabled());
    // Clearing all bindings leaves the recording running.
    EXPECT_TRUE(cpu->isListening()); // the recording goes on
    // Escape sent to the button is still caught by the listening recorder, which cancels and
    // resumes the center.
    QTest::keyClick(pane.clearAllButton(), Qt::Key_Escape);
    EXPECT_FALSE(f.hotKeys.center.suspended);
}

// Under Wayland no registration succeeds (the center has no way to grab keys): the pane says
// why once and blames no other app; where shortcuts are offered, a refused one is marked taken.
TEST(ShortcutsPane, UnderWaylandSaysOnceThatGlobalShortcutsAreRefused) {
    SettingsFixture f;
    SettingsEnv env = f.env();
    // The factory returns no Registrar, so registerAll can grab nothing and puts every binding in
    // failed.
    HotKeyCenter refusing([](HotKeyCenter&) { return std::optional<HotKeyCenter::Registrar>(); });
    const HotKey key{40, 0x1900, QStringLiteral("⌃⌥⌘K")};
    f.hub.settings.update([&](Config& c) {
        c.hotKeys[QStringLiteral("dropdown.cpu")] = key;
        c.hotKeys[QStringLiteral("settings")] = HotKey{96, 0, QStringLiteral("F5")};
    });
    refusing.current = f.hub.settings.config().hotKeys;
    refusing.registerAll();
    ASSERT_EQ(refusing.failed.size(), 2u);

    // Per mode: whether the footer promises any app, whether recorders warn, and how many labels
    // mention Wayland.
    struct Case {
        ShortcutsPane::GlobalShortcuts shortcuts;
        bool promisesAnyApp;
        bool warns;
        int waylandTexts;
    };
    for (const Case& c : {Case{ShortcutsPane::GlobalShortcuts::refusedByWayland, false, false, 1},
                          Case{ShortcutsPane::GlobalShortcuts::offered, true, true, 0}}) {
        SCOPED_TRACE(int(c.shortcuts));
        ShortcutsPane pane(env.panel, refusing, c.shortcuts);
        EXPECT_EQ(pane.dropdownFooter()->text().contains(QStringLiteral("Works from any app.")),
                  c.promisesAnyApp);
        int waylandTexts = 0;
        for (const QLabel* label : pane.findChildren<QLabel*>()) {
            // When refused, no label anywhere may promise working from any app; the label text is
            // printed on failure.
            EXPECT_FALSE(label->text().contains(QStringLiteral("any app")) && !c.promisesAnyApp)
                << label->text().toStdString();
            if (label->text().contains(QStringLiteral("Wayland")))
                ++waylandTexts;
        }
        EXPECT_EQ(waylandTexts, c.waylandTexts);
        for (const HotKeyAction& action :
             {HotKeyAction::dropdown(ModuleKind::cpu), HotKeyAction::settings()}) {
            EXPECT_EQ(pane.recorder(action)->showsWarning(), c.warns);
            // A failed registration keeps its binding, so the clear control stays offered in both
            // modes.
            EXPECT_TRUE(pane.recorder(action)->showsClear()); // the binding is still there
        }
    }
}

// A 1920×1080 screen at twice the pixel density is 960×540 to the window; a 64-pixel panel
// leaves 960×508 from y 32. The window, its least size and its frame fit there, wherever it
// was; kept fixed (Wayland), its least and greatest sizes are the size it ends with.
TEST(SettingsView, FitsTheScreensAvailableArea) {
    SettingsFixture f;
    // The available area and the frame margins of a 1 + 1 wide, 20 + 1 high frame, as described
    // above.
    const QRect available(0, 32, 960, 508);
    const QMargins frame(1, 20, 1, 1);
    struct Case {
        const char* name;
        QPoint at;
        SettingsView::Sizing sizing;
    };
    // Starting inside, below and above-left of the screen, every case must end with its framed
    // rectangle inside the area.
    for (const Case& c : {Case{"Centred", {60, 10}, SettingsView::Sizing::resizable},
                          Case{"BelowTheScreen", {500, 700}, SettingsView::Sizing::resizable},
                          Case{"AboveAndLeft", {-300, -80}, SettingsView::Sizing::resizable},
                          Case{"Fixed", {60, 10}, SettingsView::Sizing::fixed}}) {
        SCOPED_TRACE(c.name);
        SettingsView view(f.env(), f.defaults);
        view.resize(SettingsView::contentSize);
        view.move(c.at);
        view.fitToScreen(available, frame, c.sizing);
        // Height 508 - 20 - 1 = 487; the width stays 840.
        EXPECT_EQ(view.size(), QSize(840, 487));
        EXPECT_TRUE(available.contains(QRect(view.pos(), view.size().grownBy(frame))))
            << view.pos().x() << "," << view.pos().y();
        if (c.sizing == SettingsView::Sizing::fixed) {
            EXPECT_EQ(view.minimumSize(), view.size());
            EXPECT_EQ(view.maximumSize(), view.size());
        } else {
            // The least height drops to the 487 that fits, while the least width stays 760 and the
            // greatest size stays unlimited.
            EXPECT_EQ(view.minimumSize(), QSize(760, 487));
            EXPECT_EQ(view.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
    }
    // Where there is room the window keeps its size and its least size.
    SettingsView roomy(f.env(), f.defaults);
    roomy.resize(SettingsView::contentSize);
    // Width 1920 and height 1050 leave room, so neither size nor least size changes.
    roomy.fitToScreen(QRect(0, 0, 1920, 1050), frame, SettingsView::Sizing::resizable);
    EXPECT_EQ(roomy.size(), SettingsView::contentSize);
    EXPECT_EQ(roomy.minimumSize(), SettingsView::minimumContentSize);
}

// In the room a 1920×1080 screen leaves at twice the pixel density, every pane fits the window
// and scrolls what does not fit.
TEST(SettingsView, OnASmallScreenEveryPaneFitsAndScrolls) {
    SettingsFixture f;
    SettingsView view(f.env(), f.defaults);
    view.resize(SettingsView::contentSize);
    view.fitToScreen(QRect(0, 32, 960, 508), QMargins(0, 20, 0, 0),
                     SettingsView::Sizing::resizable);
    // A frame of 20 on top only leaves 508 - 20 = 488.
    ASSERT_EQ(view.height(), 488);
    view.show();
    int scrolling = 0;
    for (const PaneEntry& entry : settingsPanes()) {
        SCOPED_TRACE(entry.title.toStdString());
        view.select(entry.pane);
        // Activating the layout and processing events lets geometry settle before sizes and scroll
        // bars are read.
        view.layout()->activate();
        QCoreApplication::processEvents();
        // Nothing in the window asks for more height than it has: what does not fit scrolls.
        EXPECT_LE(view.minimumSizeHint().height(), view.height());
        for (const QScrollArea* area : view.paneView()->findChildren<QScrollArea*>()) {
            if (area->widget() != nullptr &&
                area->widget()->sizeHint().height() > area->viewport()->height()) {
                EXPECT_TRUE(area->verticalScrollBar()->isVisible());
                ++scrolling;
            }
        }
    }
    // At least one pane must scroll, so the loop above did not pass without checking anything.
    EXPECT_GT(scrolling, 0) << "some pane is taller than the room and scrolls";
    view.hide();
}
