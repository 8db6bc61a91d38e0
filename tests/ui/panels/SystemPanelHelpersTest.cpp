/*
 * Tests the static helpers behind the system panels: sensors, battery, processor, graphics, memory
 * and disks. Each test feeds plain values or small monitor objects to a helper and checks the
 * text, tint, fraction or ordering it returns, with no panel widgets built. The fixture fixes an
 * English, United States locale so grouped numbers use commas, and restores the C locale
 * afterwards. Across the helpers, NaN, infinite or overflowing inputs are expected to give a dash
 * or a zero instead of a number.
 */
#include "support/HubFixture.h"
#include "ui/panels/BatteryPanel.h"
#include "ui/panels/DisksPanel.h"
#include "ui/panels/GPUPanel.h"
#include "ui/panels/MemoryPanel.h"
#include "ui/panels/ProcessorPanel.h"
#include "ui/panels/SensorRows.h"
#include "ui/panels/SensorsPanel.h"
#include "ui/panels/SystemPanelParts.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Builds a sensor named after its key unless a name is given; the value fills both value fields of
// the Sensor.
Sensor sensor(const QString& key, SensorGroup group, SensorKind kind, double value,
              const QString& name = {}) {
    return Sensor{key, name.isEmpty() ? key : name, group, kind, value, value};
}

// Builds a process sample named "p" plus its pid, with the CPU, memory, disk read and disk write
// figures in that order.
ProcessSample process(std::int32_t pid, double cpu, double memory = 0, double read = 0,
                      double write = 0) {
    return ProcessSample{pid, QStringLiteral("p%1").arg(pid), cpu, memory, read, write};
}

std::vector<std::int32_t> pids(const std::vector<ProcessSample>& list) {
    std::vector<std::int32_t> out;
    for (const auto& p : list)
        out.push_back(p.pid);
    return out;
}

// Top-row helpers return pairs of a process sample and its display text; this takes just the pids,
// in row order.
template <typename Rows> std::vector<std::int32_t> rowPids(const Rows& rows) {
    std::vector<std::int32_t> out;
    for (const auto& [p, text] : rows)
        out.push_back(p.pid);
    return out;
}

class PanelHelpers : public testing::Test {
protected:
    // Grouping separators in the expected texts, such as "1,234", depend on this default locale.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Restores the C locale so tests run after this fixture don't inherit its number formatting.
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

} // namespace

TEST_F(PanelHelpers, WholeNumberTextsFailToADash) {
    // Whole numbers are cut, not rounded: 1234.9 gives 1,234.
    EXPECT_EQ(systempanel::wholeGrouped(1234.9), "1,234");
    EXPECT_EQ(systempanel::wholeGrouped(NaN), "—");
    // A value too large for a whole number gives a dash, like NaN.
    EXPECT_EQ(systempanel::wholeGrouped(1e300), "—");
    // roundedWhole rounds halves up, so 86.5 gives 87 while 86.4 gives 86.
    EXPECT_EQ(systempanel::roundedWhole(86.5), "87");
    EXPECT_EQ(systempanel::roundedWhole(86.4), "86");
    EXPECT_EQ(systempanel::roundedWhole(-Inf), "—");
}

// Two readings tie at 70; the GPU one comes first and wins, and the battery one is not chosen.
TEST_F(PanelHelpers, SensorsHottestAndMenuBarSensor) {
    SensorMonitor monitor(nullptr);
    monitor.sensors = {sensor("TG0P", SensorGroup::gpu, SensorKind::temperature, 70),
                       sensor("TC0P", SensorGroup::cpu, SensorKind::temperature, 60),
                       sensor("TC1P", SensorGroup::cpu, SensorKind::temperature, 60),
                       sensor("PSTR", SensorGroup::power, SensorKind::power, 90),
                       sensor("TB0T", SensorGroup::battery, SensorKind::temperature, 70)};
    // The first of equal values wins; power readings never count as hottest.
    EXPECT_EQ(SensorsPanel::hottest(monitor.sensors)->key, "TG0P");
    // With no chosen key the menu bar takes the first CPU temperature, TC0P at 60, even though
    // hotter sensors exist.
    EXPECT_EQ(SensorsPanel::menubarSensor(monitor, std::nullopt)->key, "TC0P");
    EXPECT_EQ(SensorsPanel::menubarSensor(monitor, QString("PSTR"))->key, "PSTR");
    // A chosen key not among the sensors falls back the same way as no choice.
    EXPECT_EQ(SensorsPanel::menubarSensor(monitor, QString("GONE"))->key, "TC0P");
    // After both CPU sensors are removed, the fallback finds nothing, although GPU and battery
    // temperatures remain.
    monitor.sensors.erase(monitor.sensors.begin() + 1, monitor.sensors.begin() + 3);
    EXPECT_EQ(SensorsPanel::menubarSensor(monitor, QString("GONE")), std::nullopt);
    EXPECT_EQ(SensorsPanel::hottest({}), std::nullopt);
}

TEST_F(PanelHelpers, SensorsLabelsValuesAndContent) {
    const Sensor dc = sensor("VD0R", SensorGroup::power, SensorKind::voltage, 20.123, "DC In");
    // Voltage and current labels add the kind to the sensor's name, while a temperature label is
    // the name alone.
    EXPECT_EQ(SensorsPanel::label(dc), "DC In voltage");
    EXPECT_EQ(SensorsPanel::value(dc, TempUnit::celsius, 2), "20.12 V");
    const Sensor amps = sensor("ID0R", SensorGroup::power, SensorKind::current, 1.5, "DC In");
    EXPECT_EQ(SensorsPanel::label(amps), "DC In current");
    EXPECT_EQ(SensorsPanel::value(amps, TempUnit::celsius, 1), "1.5 A");
    const Sensor heat = sensor("TC0P", SensorGroup::cpu, SensorKind::temperature, 45, "CPU");
    EXPECT_EQ(SensorsPanel::label(heat), "CPU");
    // 45 °C converts to 113.0 °F with one decimal; in kelvin, 45 + 273.15 = 318.15 shows as 318 K
    // with no decimals.
    EXPECT_EQ(SensorsPanel::value(heat, TempUnit::fahrenheit, 1), "113.0°");
    EXPECT_EQ(SensorsPanel::value(heat, TempUnit::kelvin, 0), "318 K");

    using C = SensorsPanel::Content;
    // The first flag decides first: when it is false the content is notAccessible whatever else is
    // passed; the second flag false gives discovering, and only then does the mode choose.
    EXPECT_EQ(SensorsPanel::content(false, true, SensorMode::detailed), C::notAccessible);
    EXPECT_EQ(SensorsPanel::content(true, false, SensorMode::detailed), C::discovering);
    EXPECT_EQ(SensorsPanel::content(true, true, SensorMode::detailed), C::detailed);
    EXPECT_EQ(SensorsPanel::content(true, true, SensorMode::simple), C::simple);
}

// Only power-group sensors stay, so the CPU temperature is dropped.
TEST_F(PanelHelpers, SensorsPowerOrder) {
    const std::vector<Sensor> rows =
        SensorsPanel::powerRows({sensor("PDTR", SensorGroup::power, SensorKind::power, 5),
                                 sensor("TC0P", SensorGroup::cpu, SensorKind::temperature, 50),
                                 sensor("ID0R", SensorGroup::power, SensorKind::current, 1),
                                 sensor("VD0R", SensorGroup::power, SensorKind::voltage, 20),
                                 sensor("PSTR", SensorGroup::power, SensorKind::power, 9),
                                 sensor("PZ0R", SensorGroup::power, SensorKind::power, 3)});
    QStringList keys;
    for (const Sensor& s : rows)
        keys << s.key;
    // PSTR comes first, the other power readings follow, then voltage and then current.
    EXPECT_EQ(keys, QStringList({"PSTR", "PDTR", "PZ0R", "VD0R", "ID0R"}));
}

TEST_F(PanelHelpers, SensorsFans) {
    struct Case {
        Fan fan;
        double fraction;
    };
    // Each fan is given as four numbers: an unchecked first field, then the RPM, minimum and
    // maximum. The fraction is (rpm − min) / (max − min), so 3500 between 1000 and 6000 gives 2500
    // / 5000 = 0.5; a zero range, a speed below the minimum and NaN give 0, and a speed above the
    // maximum gives 1.
    for (const Case& c : std::vector<Case>{{{0, 3500, 1000, 6000}, 0.5},
                                           {{0, 3000, 3000, 3000}, 0},
                                           {{0, 500, 1000, 6000}, 0},
                                           {{0, 7000, 1000, 6000}, 1},
                                           {{0, NaN, 1000, 6000}, 0}})
        EXPECT_DOUBLE_EQ(SensorsPanel::fanFraction(c.fan), c.fraction) << c.fan.rpm;
    // RPM text cuts to a whole grouped number, like wholeGrouped, and keeps its unit after a dash.
    EXPECT_EQ(SensorsPanel::rpmText(1234.9), "1,234 rpm");
    EXPECT_EQ(SensorsPanel::rpmText(NaN), "— rpm");
    // The range shows the fan's minimum and maximum, grouped.
    EXPECT_EQ(SensorsPanel::fanRange({0, 0, 1200, 6000}), "1,200 – 6,000");
}

// The bar position clamps the reading to between 0 and the scale's top, 110 here, and maps NaN to
// 0.
TEST_F(PanelHelpers, TemperatureBarScaleAndColour) {
    EXPECT_DOUBLE_EQ(TemperatureRow::position(0, 110), 0);
    EXPECT_DOUBLE_EQ(TemperatureRow::position(-5, 110), 0);
    EXPECT_DOUBLE_EQ(TemperatureRow::position(55, 110), 55);
    EXPECT_DOUBLE_EQ(TemperatureRow::position(150, 110), 110);
    EXPECT_DOUBLE_EQ(TemperatureRow::position(NaN, 110), 0);
    // 90 and above is red, 89.9 is orange, 50 is yellow and anything below 50 is green.
    EXPECT_EQ(TemperatureRow::fillTint(89.9), Tint::orange);
    EXPECT_EQ(TemperatureRow::fillTint(90), Tint::red);
    EXPECT_EQ(TemperatureRow::fillTint(50), Tint::yellow);
    EXPECT_EQ(TemperatureRow::fillTint(49.9), Tint::green);
    // Both readings round to whole degrees: 48.2 gives 48 and 61.4 gives 61.
    EXPECT_EQ(TemperatureRow::valuesText(48.2, 61.4, TempUnit::celsius), "48° / 61°");
    EXPECT_EQ(DetailedSensorRow::menuTitles(SensorKind::temperature),
              QStringList{"Show in Menu Bar"});
    for (SensorKind kind : {SensorKind::voltage, SensorKind::current, SensorKind::power})
        EXPECT_TRUE(DetailedSensorRow::menuTitles(kind).isEmpty());
}

// Times of an hour or more are split into hours and minutes: 125 minutes gives 2 h 5 min, and
// exactly 60 keeps "0 min".
TEST_F(PanelHelpers, BatterySubtitle) {
    BatteryMonitor b;
    b.present = true;
    b.isCharging = true;
    b.minutesRemaining = 125;
    EXPECT_EQ(BatteryPanel::subtitle(b), "Charging · 2 h 5 min until full");
    b.minutesRemaining = 60;
    EXPECT_EQ(BatteryPanel::subtitle(b), "Charging · 1 h 0 min until full");
    b.isCharging = false;
    b.minutesRemaining = 45;
    EXPECT_EQ(BatteryPanel::subtitle(b), "On battery · 45 min left");
    // On mains power with no time left and 99.6 percent, the subtitle reads Charged.
    b.onAC = true;
    b.percent = 99.6;
    b.minutesRemaining.reset();
    EXPECT_EQ(BatteryPanel::subtitle(b), "Charged");
    // A missing battery overrides every other field.
    b.present = false;
    EXPECT_EQ(BatteryPanel::subtitle(b), "No battery");
}

// Eight processes at 90, 80 … 20 percent CPU are all above 5 percent, so only the limit of six
// cuts the list.
TEST_F(PanelHelpers, BatterySignificantApps) {
    std::vector<ProcessSample> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back(process(i + 1, 90 - 10 * i));
    EXPECT_EQ(pids(BatteryPanel::significant(eight)),
              (std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}));
    // Ties keep the monitor's order; exactly 5 % is not listed; only the first six count.
    EXPECT_EQ(pids(BatteryPanel::significant(
                  {process(1, 5.0), process(2, 30), process(3, 30), process(4, 250)})),
              (std::vector<std::int32_t>{4, 2, 3}));
    // Six processes tie at 90 and one has 80; the limit of six keeps the six tied ones.
    std::vector<ProcessSample> seven{process(1, 90), process(2, 90), process(3, 90), process(4, 90),
                                     process(5, 90), process(6, 90), process(7, 80)};
    EXPECT_EQ(BatteryPanel::significant(seven).size(), 6u);
    // A count of zero leaves the label without a number.
    EXPECT_EQ(BatteryPanel::appsLabel(0), "Apps");
    EXPECT_EQ(BatteryPanel::appsLabel(3), "Apps · 3");
}

// Each expected text matches 50 × interval minutes for a default monitor: 1 gives 50 min and 2
// gives 100 min, while 3 (150 min) gives 2 h and 10 (500 min) gives 8 h, so hours are cut to whole
// ones. NaN and overflowing intervals give a dash.
TEST_F(PanelHelpers, BatteryHistoryStartAndSymbols) {
    BatteryMonitor b;
    struct Case {
        double interval;
        const char* text;
    };
    for (const Case& c : std::vector<Case>{{2, "100 min ago"},
                                           {1, "50 min ago"},
                                           {3, "2 h ago"},
                                           {5, "4 h ago"},
                                           {10, "8 h ago"},
                                           {NaN, "—"},
                                           {1e300, "—"}})
        EXPECT_EQ(BatteryPanel::historyStart(b, c.interval), c.text) << c.interval;

    // Matching ignores case, and a name with both keyboard and mouse gets the keyboard symbol.
    EXPECT_EQ(BatteryPanel::deviceSymbol("Magic KEYBOARD"), "keyboard");
    EXPECT_EQ(BatteryPanel::deviceSymbol("Keyboard and Mouse"), "keyboard");
    EXPECT_EQ(BatteryPanel::deviceSymbol("MX mouse"), "computermouse");
    EXPECT_EQ(BatteryPanel::deviceSymbol("Magic Trackpad"), "rectangle.and.hand.point.up.left");
    EXPECT_EQ(BatteryPanel::deviceSymbol("Ann's AirPods Pro"), "airpods");
    // A name matching none of the kinds gets the generic wireless symbol.
    EXPECT_EQ(BatteryPanel::deviceSymbol("Headset"), "dot.radiowaves.left.and.right");
}

TEST_F(PanelHelpers, BatteryHealth) {
    BatteryMonitor b;
    b.designCapacity = 5000;
    b.maxCapacity = 4000;
    // Health is max over design capacity as a percentage: 4000 / 5000 gives 80, which is still
    // Good.
    EXPECT_DOUBLE_EQ(*BatteryPanel::health(b), 80);
    EXPECT_EQ(BatteryPanel::healthWord(b), "Good");
    EXPECT_EQ(BatteryPanel::badgeLabel("Good"), "Normal");
    EXPECT_EQ(BatteryPanel::badgeTint("Good"), Tint::green);
    // 3990 / 5000 gives 79.8, just under 80, so the word becomes Service Recommended.
    b.maxCapacity = 3990;
    EXPECT_EQ(BatteryPanel::healthWord(b), "Service Recommended");
    EXPECT_EQ(BatteryPanel::badgeTint("Service Recommended"), Tint::orange);
    // A condition reported by the monitor replaces the computed word.
    b.condition = QString("Poor");
    EXPECT_EQ(BatteryPanel::healthWord(b), "Poor");
    EXPECT_EQ(BatteryPanel::badgeLabel("Poor"), "Poor");
    EXPECT_EQ(BatteryPanel::badgeTint("Poor"), Tint::red);
    EXPECT_EQ(BatteryPanel::badgeTint("Fair"), Tint::orange);
    // A zero design capacity gives no health figure, since no ratio is taken, yet a reported
    // condition is still used as the word.
    BatteryMonitor none;
    none.designCapacity = 0;
    none.maxCapacity = 4000;
    EXPECT_EQ(BatteryPanel::health(none), std::nullopt);
    EXPECT_EQ(BatteryPanel::healthWord(none), std::nullopt);
    none.condition = QString("Fair");
    EXPECT_EQ(BatteryPanel::healthWord(none), "Fair");
    EXPECT_EQ(BatteryPanel::capacityText(4382), "4,382 mAh");
    EXPECT_EQ(BatteryPanel::capacityText(std::nullopt), std::nullopt);
}

// On mains power, 12.0 V × 0.004 A = 0.048 W, and no charging-power line is added.
TEST_F(PanelHelpers, BatteryPowerLinesAndTemperature) {
    SensorMonitor sensors(nullptr);
    BatteryMonitor b;
    b.onAC = true;
    b.voltage = 12.0;
    b.amperage = 0.004;
    b.adapterWatts = 96;
    b.adapterName = QString("Power Adapter");
    using L = BatteryPanel::Line;
    EXPECT_EQ(BatteryPanel::powerLines(b, sensors, false),
              (std::vector<L>{{"Source", "Power adapter"},
                              {"Adapter", "96 W · Power Adapter"},
                              {"Power Saver", "Off"}}));
    // 12.0 V × 0.005 A = 0.06 W, which does get a charging line, shown as 0.1 W.
    b.amperage = 0.005;
    EXPECT_EQ(BatteryPanel::powerLines(b, sensors, true)[2], (L{"Charging power", "0.1 W"}));
    EXPECT_EQ(BatteryPanel::powerLines(b, sensors, true).back(), (L{"Power Saver", "On"}));
    // Without a battery present, the source stays the power adapter even off mains, as the
    // existing note says.
    b.onAC = false;
    b.amperage = -1.5;
    sensors.sensors = {sensor("PSTR", SensorGroup::power, SensorKind::power, 7.25)};
    // A machine without a battery can only be running from the mains.
    EXPECT_EQ(BatteryPanel::powerLines(b, sensors, false).front(), (L{"Source", "Power adapter"}));
    // Once present and off mains, the discharge rate uses the size of the negative current: 12.0 V
    // × 1.5 A = 18.0 W; system power comes from the PSTR sensor.
    b.present = true;
    EXPECT_EQ(BatteryPanel::powerLines(b, sensors, false),
              (std::vector<L>{{"Source", "Battery"},
                              {"Discharge rate", "18.0 W"},
                              {"System power", "7.2 W"},
                              {"Power Saver", "Off"}}));

    // With neither battery sensors nor a reading of its own, the battery has no temperature text.
    EXPECT_EQ(BatteryPanel::temperatureText(b, sensors, TempUnit::celsius), std::nullopt);
    sensors.sensors = {sensor("TB0T", SensorGroup::battery, SensorKind::temperature, 31.2),
                       sensor("TB1T", SensorGroup::battery, SensorKind::temperature, 33.4)};
    // With two battery sensors, the higher reading is shown.
    EXPECT_EQ(BatteryPanel::temperatureText(b, sensors, TempUnit::celsius), "33.4°");
    // The monitor's own temperature takes precedence over the sensors.
    b.temperature = 30.0;
    EXPECT_EQ(BatteryPanel::temperatureText(b, sensors, TempUnit::celsius), "30.0°");
}

// The subtitle pairs the brand with the logical count.
TEST_F(PanelHelpers, ProcessorTexts) {
    CPUMonitor cpu;
    cpu.brand = "Ryzen 7";
    cpu.logicalCount = 16;
    cpu.user = 60;
    cpu.system = 39.5;
    EXPECT_EQ(CPUPanel::subtitle(cpu), "Ryzen 7 · 16 cores");
    // The hero adds user and system, 60 + 39.5 = 99.5, rounded up to 100.
    EXPECT_EQ(CPUPanel::heroText(cpu), "100");
    // The third legend entry is the idle share, 100 − 99.5 = 0.5, shown as 1%.
    EXPECT_EQ(CPUPanel::legend(cpu)[2].value, "1%");
    // User and system now sum to 130, and the idle share is held at 0% rather than going negative.
    cpu.system = 70;
    EXPECT_EQ(CPUPanel::legend(cpu)[2].value, "0%");
    cpu.system = NaN;
    EXPECT_EQ(CPUPanel::heroText(cpu), "—");
    // Without performance and efficiency counts, the trailing text falls back to the logical count
    // as threads.
    EXPECT_EQ(CPUPanel::coresTrailing(cpu), "16 threads");
    cpu.performanceCount = 4;
    cpu.efficiencyCount = 6;
    EXPECT_EQ(CPUPanel::coresTrailing(cpu), "4 Performance · 6 Efficiency");
    // Load averages show two decimals joined with a spaced dot; an empty list gives an empty
    // string.
    EXPECT_EQ(CPUPanel::loadAverageText({1.5, 1.256, 0}), "1.50  ·  1.26  ·  0.00");
    EXPECT_EQ(CPUPanel::loadAverageText({}), "");
    // Rows sort by CPU, highest first, with tied processes 2 and 3 kept in input order, and the
    // idle process 6 is left out.
    const auto rows = CPUPanel::topRows({process(1, 3), process(2, 12.34), process(3, 12.34),
                                         process(4, 1), process(5, 50), process(6, 0)});
    EXPECT_EQ(rowPids(rows), (std::vector<std::int32_t>{5, 2, 3, 1, 4}));
    EXPECT_EQ(rows[1].second, "12.3%");
}

// Each core is built with a descending index and a flag that is true for indexes 5 and below.
TEST_F(PanelHelpers, CoreGridOrderAndFill) {
    std::vector<CPUMonitor::Core> cores;
    for (int i = 0; i < 10; ++i)
        cores.push_back({9 - i, 0, 0, 9 - i <= 5});
    std::vector<int> order;
    for (const auto& core : CoreGrid::ordered(cores))
        order.push_back(core.index);
    // Cores whose flag is false come first, then the flagged ones, each group in ascending index
    // order.
    EXPECT_EQ(order, (std::vector<int>{6, 7, 8, 9, 0, 1, 2, 3, 4, 5}));
    // These cases show the results only: the second case gives 1, a core of zeros gives 0, the
    // flagged case gives 0.25 and NaN gives 0.
    EXPECT_DOUBLE_EQ(CoreGrid::fill({0, 200, 50, false}), 1);
    EXPECT_DOUBLE_EQ(CoreGrid::fill({0, 0, 0, false}), 0);
    EXPECT_DOUBLE_EQ(CoreGrid::fill({0, 20, 5, true}), 0.25);
    EXPECT_DOUBLE_EQ(CoreGrid::fill({0, NaN, 5, true}), 0);
}

// A monitor with no GPUs gives a placeholder subtitle, a dash and no statistics.
TEST_F(PanelHelpers, GraphicsTexts) {
    GPUMonitor gpu;
    SensorMonitor sensors(nullptr);
    EXPECT_EQ(GPUPanel::subtitle(gpu), "No GPU statistics");
    EXPECT_EQ(GPUPanel::heroText(gpu), "—");
    EXPECT_TRUE(GPUPanel::statistics(gpu, sensors, TempUnit::celsius).empty());
    GPUMonitor::GPU first;
    first.name = "Radeon";
    first.utilization = 42.5;
    gpu.gpus.push_back(first);
    EXPECT_EQ(GPUPanel::subtitle(gpu), "Radeon");
    // Utilization 42.5 rounds half up to 43.
    EXPECT_EQ(GPUPanel::heroText(gpu), "43");
    gpu.gpus[0].cores = 32;
    gpu.gpus[0].renderer = 10;
    EXPECT_EQ(GPUPanel::subtitle(gpu), "Radeon · 32 cores");
    const auto legend = GPUPanel::legend(gpu.gpus[0]);
    ASSERT_EQ(legend.size(), 2u);
    EXPECT_EQ(legend[1].label, "Renderer");
    EXPECT_EQ(legend[1].color, Tint::indigo);
    sensors.sensors = {sensor("TG0P", SensorGroup::gpu, SensorKind::temperature, 40),
                       sensor("TG1P", SensorGroup::gpu, SensorKind::temperature, 51.85),
                       sensor("PG0R", SensorGroup::power, SensorKind::power, 12.34)};
    using L = GPUPanel::Line;
    // The GPU temperature sensors average (40 + 51.85) / 2 = 45.925 °C, which is 319.075 K, shown
    // as 319 K; the maximum 51.85 °C is 325 K. Power 12.34 W shows as 12.3 W.
    EXPECT_EQ(GPUPanel::statistics(gpu, sensors, TempUnit::kelvin),
              (std::vector<L>{{"Temperature", "319 K avg · 325 K max"}, {"Power", "12.3 W"}}));
    // 1536 MiB shows as 1.5 GB and becomes the first line once memory use is known.
    gpu.gpus[0].memoryUsed = 1536.0 * 1024 * 1024;
    EXPECT_EQ(GPUPanel::statistics(gpu, sensors, TempUnit::celsius)[0],
              (L{"Memory in use", "1.5 GB"}));
}

// Levels 0 and 1 are normal, 2 and 3 a warning, and 4 and above critical.
TEST_F(PanelHelpers, MemoryTexts) {
    for (auto [level, tint, word] :
         std::vector<std::tuple<int, Tint, const char*>>{{0, Tint::green, "Normal"},
                                                         {1, Tint::green, "Normal"},
                                                         {2, Tint::yellow, "Warning"},
                                                         {3, Tint::yellow, "Warning"},
                                                         {4, Tint::red, "Critical"},
                                                         {7, Tint::red, "Critical"}}) {
        EXPECT_EQ(MemoryPanel::levelTint(level), tint) << level;
        EXPECT_EQ(MemoryPanel::levelWord(level), word) << level;
    }
    MemoryMonitor m;
    m.total = 0; // a size not read yet
    // A zero total gives "0" and no segments, so there is no division by zero.
    EXPECT_EQ(MemoryPanel::heroText(m), "0");
    EXPECT_TRUE(MemoryPanel::segments(m).empty());
    // App, wired and compressed make up the hero share: (300 + 150 + 45) / 1000 = 49.5 percent.
    m.total = 1000;
    m.app = 300;
    m.wired = 150;
    m.compressed = 45;
    m.cached = 100;
    EXPECT_EQ(MemoryPanel::heroText(m), "50"); // 49.5 rounds up
    const auto segments = MemoryPanel::segments(m);
    ASSERT_EQ(segments.size(), 4u);
    // The fourth segment is the cached memory, 100 / 1000 = 0.1, drawn in gray.
    EXPECT_DOUBLE_EQ(segments[3].fraction, 0.1);
    EXPECT_EQ(segments[3].color, Tint::gray);
    m.app = NaN;
    EXPECT_EQ(MemoryPanel::heroText(m), "—");
    // Rows sort by memory, highest first, with tied processes 2 and 3 in input order; the smallest
    // of the six, process 5 at 1, is left out, keeping five rows.
    const auto rows = MemoryPanel::topRows({process(1, 0, 10), process(2, 0, 30), process(3, 0, 30),
                                            process(4, 0, 5), process(5, 0, 1), process(6, 0, 2)});
    EXPECT_EQ(rowPids(rows), (std::vector<std::int32_t>{2, 3, 1, 4, 6}));
}

// Used space is total minus the important available figure: 1000 − 100 = 900, exactly 90 percent,
// which stays blue.
TEST_F(PanelHelpers, DiskTexts) {
    DiskMonitor::Volume v;
    v.name = "Root";
    v.total = 1000;
    v.available = v.availableImportant = 100;
    EXPECT_EQ(DisksPanel::barTint(v), Tint::blue); // exactly 90 %
    v.available = v.availableImportant = 99;
    EXPECT_EQ(DisksPanel::barTint(v), Tint::red); // 90.1 %
    // An important available figure above the total clamps used bytes and percent to zero.
    v.availableImportant = 2000;
    EXPECT_DOUBLE_EQ(DisksPanel::usedBytes(v), 0);
    EXPECT_DOUBLE_EQ(DisksPanel::usedPercent(v), 0);
    // A zero total gives zero percent and a blue bar instead of a division by zero.
    v.total = 0;
    EXPECT_DOUBLE_EQ(DisksPanel::usedPercent(v), 0);
    EXPECT_EQ(DisksPanel::barTint(v), Tint::blue);

    DiskMonitor::Volume p;
    p.available = 5e9;
    // Purgeable space is the important available figure minus the plain one; exactly 1,000,000
    // bytes gives no text.
    p.availableImportant = 5e9 + 1'000'000;
    EXPECT_EQ(DisksPanel::purgeableText(p), std::nullopt);
    // One byte more than 1,000,000 is shown as 1.0 MB purgeable.
    p.availableImportant += 1;
    EXPECT_EQ(DisksPanel::purgeableText(p), "1.0 MB purgeable");

    // A removable local volume gets the external drive symbol, any non-local volume the network
    // one, and the default volume the internal drive.
    DiskMonitor::Volume removable;
    removable.isRemovable = true;
    removable.isLocal = true;
    EXPECT_EQ(DisksPanel::symbol(removable), "externaldrive");
    DiskMonitor::Volume network;
    network.isLocal = false;
    EXPECT_EQ(DisksPanel::symbol(network), "server.rack");
    EXPECT_EQ(DisksPanel::symbol(DiskMonitor::Volume{}), "internaldrive");

    DiskMonitor disks;
    EXPECT_EQ(DisksPanel::subtitle(disks), std::nullopt);
    EXPECT_EQ(DisksPanel::heroText(disks), "—");
    DiskMonitor::Volume root;
    root.name = "Root";
    root.isRoot = true;
    root.total = 500e9;
    // The subtitle names the root volume with its available space, 120.5e9 bytes shown as 120 GB;
    // the hero is (500 − 120.5) / 500 = 75.9 percent, shown as 76.
    root.available = root.availableImportant = 120.5e9;
    disks.volumes = {root};
    EXPECT_EQ(DisksPanel::subtitle(disks), "Root · 120 GB available");
    EXPECT_EQ(DisksPanel::heroText(disks), "76");

    std::vector<ProcessSample> seven;
    for (int i = 1; i <= 7; ++i)
        seven.push_back(process(i, 0, 0, 0, 0));
    seven[2].diskRead = 100;
    // Only processes with disk activity get rows, ordered by activity: process 6 writing 5000 B/s
    // comes before process 3 reading 100 B/s.
    seven[5].diskWrite = 5000;
    const auto rows = DisksPanel::topRows(seven);
    EXPECT_EQ(rowPids(rows), (std::vector<std::int32_t>{6, 3}));
    // Rates show read then write, and 5000 B/s is 4.9 KB/s in 1024-byte units.
    EXPECT_EQ(rows[0].second, "0 B/s / 4.9 KB/s");
    std::vector<ProcessSample> late = seven;
    for (auto& sample : late)
        sample.diskRead = sample.diskWrite = 0;
    // Five idle processes are put ahead of the now idle seven, and with no activity anywhere the
    // list is empty.
    for (int i = 0; i < 5; ++i)
        late.insert(late.begin(), process(100 + i, 0));
    EXPECT_TRUE(DisksPanel::topRows(late).empty());
}

// The process card without rows says why: the disks are quiet, or busy through processes whose
// counters this user may not read (a root process writing 462 MB/s showed "No disk activity").
TEST(DisksPanelHelpers, QuietProcessesTextSaysWhetherTheDisksAreBusy) {
    const QString quiet = QStringLiteral("No disk activity right now");
    const QString unseen = QStringLiteral("The activity comes from processes this user cannot see");
    struct Row {
        const char* name;
        double read, write;
        QString expected;
    };
    // Read plus write is compared with one byte a second: 0.8 counts as quiet, exactly 1 does not,
    // and NaN counts as quiet.
    const Row rows[] = {
        {"idle disks", 0, 0, quiet},
        {"less than a byte a second, shown as nothing", 0.4, 0.4, quiet},
        {"writes by other users' processes", 0, 462e6, unseen},
        {"reads alone", 4096, 0, unseen},
        {"a byte a second in all", 0.5, 0.5, unseen},
        {"no reading yet", std::nan(""), std::nan(""), quiet},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DisksPanel::quietProcessesText(row.read, row.write), row.expected);
    }
}
