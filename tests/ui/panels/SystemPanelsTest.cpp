/*
 * Tests the system dropdown panels (sensors, battery, CPU, disks, GPU, memory) against a fixture
 * hub. They check the texts each panel shows, the settings and defaults its controls write, and
 * that its widgets outlive refreshes. Several tests also draw panels to PNG images so they can be
 * looked at. A shared fixture builds each panel's environment from the hub and settings, fills
 * sensor readings on demand, and offers helpers to read visible texts, click a picker segment and
 * flush deferred deletions. Tests change hub fields directly, then emit the hub's changed signal
 * and call settle before asserting.
 */
#include "dump/PanelRenderFrame.h"
#include "support/HubFixture.h"
#include "support/TestEnv.h"
#include "support/Wait.h"
#include "ui/kit/DisclosureRow.h"
#include "ui/kit/HeroValue.h"
#include "ui/kit/HistoryGraph.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/ProcessRow.h"
#include "ui/kit/SegmentedPicker.h"
#include "ui/kit/StatRow.h"
#include "ui/kit/TextLine.h"
#include "ui/panels/BatteryPanel.h"
#include "ui/panels/DisksPanel.h"
#include "ui/panels/GPUPanel.h"
#include "ui/panels/MemoryPanel.h"
#include "ui/panels/ProcessorPanel.h"
#include "ui/panels/SensorRows.h"
#include "ui/panels/SensorsPanel.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

class SystemPanels : public testing::Test {
protected:
    // The appearance defaults to light; tests that draw both appearances pass it in, and each one
    // changes the returned copy freely without touching the fixture.
    PanelEnv env(Appearance appearance = Appearance::light) {
        PanelEnv e;
        e.hub = f.hub.get();
        e.settings = &f.settings;
        e.appearance = appearance;
        e.processActions.hasLocation = [](std::int32_t) { return false; };
        return e;
    }

    // Every text the panel shows now (visible widgets only).
    static QStringList texts(QWidget& panel) {
        QStringList all;
        for (QLabel* label : panel.findChildren<QLabel*>())
            if (label->isVisibleTo(&panel))
                all << (qobject_cast<TextLine*>(label) ? static_cast<TextLine*>(label)->fullText()
                                                       : label->text());
        return all;
    }

    // Only a release event is sent, at the centre of the segment. The picker is resized to 200
    // wide first, so segmentRect is computed on a known width.
    static void click(SegmentedPicker* picker, int index) {
        picker->resize(200, SegmentedPicker::height);
        const QPointF at = picker->segmentRect(index).center();
        QMouseEvent release(QEvent::MouseButtonRelease, at, picker->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(picker, &release);
    }

    // Only deferred deletions are delivered, so widgets a panel replaced are gone before
    // findChildren counts them; other posted events stay queued.
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Six sensors across the cpu, gpu, battery and power groups, one fan, and 60 history samples
    // each for TC1C, PSTR and the fan give the sensor panels rows and graphs to draw. isReady
    // marks discovery as done.
    void fillSensors() {
        SensorMonitor& s = f.hub->sensors;
        s.isReady = true;
        s.sensors = {{"TC0P", "CPU Proximity", SensorGroup::cpu, SensorKind::temperature, 52, 60},
                     {"TC1C", "CPU Core 1", SensorGroup::cpu, SensorKind::temperature, 64.5, 71},
                     {"TG0P", "GPU Proximity", SensorGroup::gpu, SensorKind::temperature, 47, 55},
                     {"TB0T", "Battery", SensorGroup::battery, SensorKind::temperature, 31, 33},
                     {"PSTR", "System Total", SensorGroup::power, SensorKind::power, 14.2, 30},
                     {"VD0R", "DC In", SensorGroup::power, SensorKind::voltage, 20.1, 20.2}};
        s.fans = {{0, 2400, 1200, 6000}};
        for (int i = 0; i < 60; ++i) {
            s.histories["TC1C"].add(55 + 8 * std::sin(i / 6.0));
            s.histories["PSTR"].add(12 + 4 * std::cos(i / 5.0));
            s.fanHistory.add(2300 + 200 * std::sin(i / 7.0));
        }
    }

    test::HubFixture f;
    // Defaults kept in memory, so a disclosure state a panel writes is read back within the same
    // test.
    PanelDefaults defaults{platform::UserDefaults::inMemory()};
};

} // namespace

// Whether the controller opens depends on the machine, so the expectation follows isOpen: the
// not-accessible text shows exactly when it is closed, and the Sensors title shows either way.
TEST_F(SystemPanels, SensorsShowTheControllerMessageWhenItIsClosed) {
    f.hub->sensors.isReady = true;
    SensorsPanel panel(env(), &defaults);
    const bool open = f.hub->smc().isOpen();
    EXPECT_EQ(texts(panel).contains(SensorsPanel::notAccessibleText), !open);
    EXPECT_TRUE(texts(panel).contains("Sensors"));
}

TEST_F(SystemPanels, SensorsPickerWritesTheModeAndTheDetailedRowChoosesTheMenuBarSensor) {
    if (!f.hub->smc().isOpen())
        GTEST_SKIP() << "the fixture machine's controller does not open here";
    fillSensors();
    SensorsPanel panel(env(), &defaults);
    // With the fixture's sensors, the compact view marks CPU Core 1 as the menu bar sensor and
    // names the DC In row with a voltage suffix.
    EXPECT_TRUE(texts(panel).contains("CPU Core 1 · in menu bar"));
    EXPECT_TRUE(texts(panel).contains("System Total"));
    EXPECT_TRUE(texts(panel).contains("DC In voltage"));
    // Segment 1 is the detailed mode. The click writes sensorMode to the settings, and the panel
    // then has a detail scroll area of DetailedSensorRow widgets.
    click(panel.picker(), 1);
    settle();
    EXPECT_EQ(f.settings.config().sensorMode, SensorMode::detailed);
    ASSERT_NE(panel.detailScroll(), nullptr);
    const QList<DetailedSensorRow*> rows = panel.findChildren<DetailedSensorRow*>();
    for (DetailedSensorRow* row : rows)
        if (row->sensor().key == "TG0P")
            row->showInMenuBar();
    settle();
    EXPECT_EQ(f.settings.config().menubarSensorKey, QString("TG0P"));
    // The rows are found again after settle, in case choosing rebuilt them. Exactly one row, TG0P,
    // must report being in the menu bar, and the message names any row that disagrees.
    for (DetailedSensorRow* row : panel.findChildren<DetailedSensorRow*>())
        EXPECT_EQ(row->inMenuBar(), row->sensor().key == "TG0P") << row->sensor().key.toStdString();
}

// The panel holds one HistoryGraph, and the same object survives a tick with new readings. A
// changed signal with unchanged readings must leave the build and update counters where they were.
TEST_F(SystemPanels, GraphCardsStayAcrossTicksAndAnUnchangedTickMakesNothing) {
    CPUPanel panel(env(), &defaults);
    const auto graphs = panel.findChildren<HistoryGraph*>();
    ASSERT_EQ(graphs.size(), 1);
    f.advance(2);
    f.hub->tick();
    settle();
    EXPECT_EQ(panel.findChildren<HistoryGraph*>(), graphs);

    // A second look at the same readings makes and updates nothing.
    const int builds = panel.sections().builds();
    const int updates = panel.sections().updates();
    emit f.hub->changed();
    settle();
    EXPECT_EQ(panel.sections().builds(), builds);
    EXPECT_EQ(panel.sections().updates(), updates);
    EXPECT_EQ(panel.findChildren<HistoryGraph*>(), graphs);
}

TEST_F(SystemPanels, BatteryTabsAndForcedTab) {
    // Two processes follow the pid and name with figures of 40 and 1. Only the busy one counts
    // toward the Apps tab, hence "Apps · 1" and the "Using Significant CPU" heading.
    f.hub->processes.processes = {{11, "busy", 40, 0, 0, 0}, {12, "idle", 1, 0, 0, 0}};
    BatteryPanel panel(env(), &defaults, [](platform::PowerProfileDone) {});
    EXPECT_EQ(panel.tabSwitch()->labels(), QStringList({"Battery", "Apps · 1"}));
    EXPECT_TRUE(texts(panel).contains("Health"));
    click(panel.tabSwitch(), 1);
    settle();
    EXPECT_EQ(panel.shownTab(), 1);
    EXPECT_TRUE(texts(panel).contains("Using Significant CPU"));
    EXPECT_TRUE(texts(panel).contains("busy"));

    // A preview environment with batteryTab 0 forces the Battery tab, and this panel is built
    // without a profile callback.
    PanelEnv forced = env();
    forced.previewOverrides.isPreview = true;
    forced.previewOverrides.batteryTab = 0;
    BatteryPanel render(forced, &defaults);
    EXPECT_EQ(render.shownTab(), 0);
    EXPECT_TRUE(texts(render).contains("Power"));
}

// The header gives the charge beside the state; without a battery there is no charge.
TEST_F(SystemPanels, BatteryHeaderChargeOrADashWithoutABattery) {
    BatteryMonitor& b = f.hub->battery;
    // Returns an empty Content when the header or its HeroValue is missing, so the comparison
    // fails instead of dereferencing null.
    const auto hero = [](BatteryPanel& panel) {
        auto* header = panel.findChild<PanelHeader*>();
        HeroValue* value = header ? header->findChild<HeroValue*>() : nullptr;
        return value ? value->content() : HeroValue::Content{};
    };
    b.present = false;
    b.percent = 0;
    {
        BatteryPanel panel(env(), &defaults, [](platform::PowerProfileDone) {});
        EXPECT_TRUE(texts(panel).contains("No battery"));
        EXPECT_EQ(hero(panel), (HeroValue::Content{"—", std::nullopt}));
        // A battery that appears gets its charge in the same header.
        b.present = true;
        // A charge of 42.4 shows as "42" with a separate "%" unit, so the header drops the
        // fraction.
        b.percent = 42.4;
        emit f.hub->changed();
        settle();
        EXPECT_EQ(hero(panel), (HeroValue::Content{"42", "%"}));
    }
}

TEST_F(SystemPanels, BatteryLowPowerModeFollowsTheProfileAnswer) {
    platform::PowerProfileDone answer;
    // The panel hands its completion to this starter during construction. The test keeps it and
    // answers later, as a reply that arrives after the panel is built.
    BatteryPanel panel(env(), &defaults,
                       [&answer](platform::PowerProfileDone done) { answer = std::move(done); });
    ASSERT_TRUE(answer);
    EXPECT_FALSE(panel.lowPowerMode()); // not answered yet: the firmware's reading, off here
    // Answering "power-saver" turns low-power mode on. The row's value is the text listed right
    // after its "Power Saver" label, an order that comes from the order findChildren returns the
    // labels in.
    answer(QString("power-saver"));
    settle();
    EXPECT_TRUE(panel.lowPowerMode());
    QStringList shown = texts(panel);
    const int row = shown.indexOf("Power Saver");
    ASSERT_GE(row, 0) << shown.join('|').toStdString();
    EXPECT_EQ(shown.value(row + 1), "On");
}

TEST_F(SystemPanels, DetailsDisclosureIsStored) {
    BatteryPanel panel(env(), &defaults, [](platform::PowerProfileDone) {});
    DisclosureRow* details = panel.findChild<DisclosureRow*>();
    ASSERT_NE(details, nullptr);
    // The details disclosure starts collapsed with fresh defaults, and one toggle stores true
    // under detailsKey.
    EXPECT_FALSE(details->isExpanded());
    details->toggle();
    EXPECT_TRUE(defaults.boolValue(BatteryPanel::detailsKey));
}

// Busy disks with no readable process to show say so, whole, and idle ones say they are idle.
TEST_F(SystemPanels, DisksSayWhenTheActivityComesFromProcessesThisUserCannotSee) {
    f.hub->tick();
    // The only listed process has zeros for its last two figures, while the disks report a write
    // rate of 462e6. The activity is therefore not matched by any visible process.
    f.hub->processes.processes = {{101, "editor", 3, 4e8, 0, 0}};
    f.hub->disks.readRate = 0;
    f.hub->disks.writeRate = 462e6;
    for (const Appearance a : {Appearance::dark, Appearance::light}) {
        SCOPED_TRACE(a == Appearance::dark ? "dark" : "light");
        DisksPanel panel(env(a), &defaults);
        // Laid out offscreen at the dropdown's 320 width, so isElided reflects the real line
        // length.
        panel.setAttribute(Qt::WA_DontShowOnScreen);
        panel.setFixedWidth(320);
        panel.show();
        panel.adjustSize();
        // The card shown (one replaced is hidden until it goes).
        const auto emptyLine = [&]() -> TextLine* {
            for (ProcessCard* card : panel.findChildren<ProcessCard*>())
                if (card->isVisibleTo(&panel))
                    return card->emptyLine();
            return nullptr;
        };
        ASSERT_NE(emptyLine(), nullptr);
        EXPECT_EQ(emptyLine()->fullText(),
                  QStringLiteral("The activity comes from processes this user cannot see"));
        EXPECT_FALSE(emptyLine()->isElided());
        // Drawn as the dropdown shows it, beside the gallery's renders, to be looked at.
        const QImage image = dump::renderPanelFrame(new DisksPanel(env(a), &defaults), a);
        const QString out = QStringLiteral("/tmp/syspanels-gallery");
        QDir().mkpath(out);
        image.save(
            out +
            QStringLiteral("/disks-unseen-%1.png").arg(a == Appearance::dark ? "dark" : "light"));

        // With the write rate at zero the card is replaced. The new one appears from the event
        // loop, so the test waits for it instead of asserting right after settle.
        f.hub->disks.writeRate = 0;
        emit f.hub->changed();
        settle();
        // A new card shows from the event loop.
        ASSERT_TRUE(test::waitUntil([&] { return emptyLine() != nullptr; }));
        EXPECT_EQ(emptyLine()->fullText(), QStringLiteral("No disk activity right now"));
        // Restores the busy rate so the next appearance starts from the same state.
        f.hub->disks.writeRate = 462e6;
        emit f.hub->changed();
        settle();
    }
}

// The pointer on a row of another user's process, where no program to hand it over to is
// installed: its figure stays, with no actions button that would offer nothing; on the row of a
// process this user may quit, the button stands in its place. Drawn to be looked at.
TEST_F(SystemPanels, AnotherUsersProcessOffersNoActionsButton) {
    f.hub->tick();
    f.hub->processes.processes = {{101, "compiler", 180, 1.2e9, 3e6, 1e6},
                                  {102, "sshd", 22, 2.4e8, 0, 5e5}};
    const QString out = QStringLiteral("/tmp/syspanels-gallery");
    QDir().mkpath(out);
    for (const Appearance a : {Appearance::light, Appearance::dark}) {
        for (const std::int32_t hovered : {101, 102}) {
            SCOPED_TRACE(hovered);
            PanelEnv e = env(a);
            // Only pid 101 may be signalled, and linkName answering nullopt leaves no program to
            // hand 102 over to, so 102's row has nothing to offer.
            e.processActions.canSignal = [](const ProcessSample& p) { return p.pid != 102; };
            e.linkName = [](platform::SystemLink) -> std::optional<QString> {
                return std::nullopt;
            };
            CPUPanel panel(e, &defaults);
            panel.setAttribute(Qt::WA_DontShowOnScreen);
            panel.setFixedWidth(320);
            panel.show();
            panel.adjustSize();
            ProcessRow* row = nullptr;
            // Takes the visible row with the wanted pid, passing over a hidden one that is waiting
            // to be replaced.
            for (ProcessRow* each : panel.findChildren<ProcessRow*>())
                if (each->process().pid == hovered && each->isVisibleTo(&panel))
                    row = each;
            ASSERT_NE(row, nullptr);
            // A synthetic enter event at (4, 4) puts the row into its hover state without a real
            // pointer.
            QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
            QCoreApplication::sendEvent(row, &enter);
            ASSERT_TRUE(row->isHovering());
            // Hovering 101 swaps the figure for the actions button; hovering 102 keeps the figure,
            // and no button shows.
            EXPECT_EQ(row->showsValue(), hovered == 102);
            EXPECT_EQ(row->actionsButton()->isVisibleTo(&panel), hovered == 101);

            // A 340-wide canvas leaves a 10 px margin on each side of the 320-wide panel. It is
            // doubled in pixels and marked with a device pixel ratio of 2.
            QImage image(QSize(340, panel.height() + 20) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(color(Tint::windowBackground, a));
            {
                QPainter painter(&image);
                panel.render(&painter, QPoint(10, 10), QRegion(), QWidget::DrawChildren);
            }
            const QString file = QStringLiteral("cpu-hover-%1-%2.png")
                                     .arg(hovered == 102 ? "another-user" : "own",
                                          a == Appearance::dark ? "dark" : "light");
            // Only the save to the scratch folder must succeed; the shared gallery copy is not
            // checked.
            ASSERT_TRUE(image.save(test::scratchDir() + "/" + file));
            image.save(out + "/" + file);
        }
    }
}

TEST_F(SystemPanels, GalleryInBothAppearances) {
    fillSensors();
    f.hub->tick();
    BatteryMonitor& b = f.hub->battery;
    b.present = true;
    b.percent = 86.5;
    b.isCharging = true;
    b.onAC = true;
    b.minutesRemaining = 125;
    b.designCapacity = 5000;
    b.maxCapacity = 4382;
    b.currentCapacity = 3800;
    b.cycleCount = 212;
    b.voltage = 12.6;
    b.amperage = 1.25;
    b.adapterWatts = 65;
    // Cell voltages, two Bluetooth devices and 200 history points give the battery panel's detail
    // rows content in the preview.
    b.cellVoltages = {4.201, 4.199, 4.2};
    b.bluetooth = {{"Magic Keyboard", 64}, {"MX Mouse", 12}};
    for (int i = 0; i < 200; ++i)
        b.history.add(40 + i * 0.2);
    GPUMonitor::GPU gpu;
    gpu.name = "Radeon 780M";
    gpu.utilization = 34;
    gpu.memoryUsed = 900e6;
    for (int i = 0; i < 120; ++i)
        gpu.history.add(30 + 10 * std::sin(i / 8.0));
    f.hub->gpu.gpus = {gpu};
    f.hub->processes.processes = {{101, "compiler", 180, 1.2e9, 3e6, 1e6},
                                  {102, "browser", 22, 2.4e9, 0, 5e5},
                                  {103, "editor", 3, 4e8, 0, 0}};

    const QString out = QStringLiteral("/tmp/syspanels-gallery");
    QDir().mkpath(out);
    const QString scratch = test::scratchDir();
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        PanelEnv e = env(a);
        e.previewOverrides.isPreview = true;
        // The preview expands every disclosure, so hidden detail rows are drawn too.
        e.previewOverrides.expandDisclosures = true;
        // The panels are held as owning QWidget pointers, so one loop lays out, draws and checks
        // each kind alike.
        std::vector<std::pair<QString, std::unique_ptr<QWidget>>> panels;
        panels.emplace_back("sensors", std::make_unique<SensorsPanel>(e, &defaults));
        PanelEnv detailed = e;
        detailed.previewOverrides.sensorMode = SensorMode::detailed;
        panels.emplace_back("sensors-detailed",
                            std::make_unique<SensorsPanel>(detailed, &defaults));
        panels.emplace_back("battery", std::make_unique<BatteryPanel>(e, &defaults));
        PanelEnv apps = e;
        apps.previewOverrides.batteryTab = 1;
        panels.emplace_back("battery-apps", std::make_unique<BatteryPanel>(apps, &defaults));
        panels.emplace_back("cpu", std::make_unique<CPUPanel>(e, &defaults));
        panels.emplace_back("gpu", std::make_unique<GPUPanel>(e, &defaults));
        panels.emplace_back("memory", std::make_unique<MemoryPanel>(e, &defaults));
        panels.emplace_back("disks", std::make_unique<DisksPanel>(e, &defaults));
        for (auto& [name, panel] : panels) {
            panel->setAttribute(Qt::WA_DontShowOnScreen);
            panel->setFixedWidth(320);
            panel->show();
            panel->adjustSize();
            QImage image(QSize(340, panel->height() + 20) * 2, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(2);
            image.fill(color(Tint::windowBackground, a));
            {
                QPainter painter(&image);
                panel->render(&painter, QPoint(10, 10), QRegion(), QWidget::DrawChildren);
            }
            const QString file =
                QStringLiteral("%1-%2.png").arg(name, a == Appearance::dark ? "dark" : "light");
            ASSERT_TRUE(image.save(scratch + "/" + file));
            image.save(out + "/" + file);
            // Something besides the background was drawn.
            const QImage plain = image.convertToFormat(QImage::Format_RGB32);
            int differing = 0;
            const QRgb background = color(Tint::windowBackground, a).rgb();
            for (int y = 0; y < plain.height(); y += 4)
                for (int x = 0; x < plain.width(); x += 4)
                    differing += plain.pixel(x, y) != background;
            EXPECT_GT(differing, 200) << file.toStdString();
        }
    }
}
