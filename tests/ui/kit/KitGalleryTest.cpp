/*
 * Builds sheets of kit widgets, each in several states (plain, hovered, clicked, empty, long
 * text), and renders each sheet to an image in both appearances. Each filler function adds its
 * widgets to a GallerySheet's column. render sizes the sheet to 340 wide and paints it at twice
 * that resolution. The test checks each image's size and that something other than the window
 * background was drawn, then saves it.
 */
#include "support/GallerySheet.h"
#include "ui/kit/BackRow.h"
#include "ui/kit/Card.h"
#include "ui/kit/CopyButton.h"
#include "ui/kit/DisclosureRow.h"
#include "ui/kit/Fills.h"
#include "ui/kit/HeroValue.h"
#include "ui/kit/Legend.h"
#include "ui/kit/PanelFooter.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/Pill.h"
#include "ui/kit/ProcessRow.h"
#include "ui/kit/StatRow.h"

#include <QBoxLayout>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// Sends an enter event straight to the widget, so it draws its hovered state with no pointer over
// it.
void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QCoreApplication::sendEvent(widget, &enter);
}

// Only pid and name are set; the rest of the sample keeps its defaults.
ProcessSample process(std::int32_t pid, const QString& name) {
    ProcessSample sample;
    sample.pid = pid;
    sample.name = name;
    return sample;
}

// Another user's process in the renders: nothing can be done with it from here.
constexpr std::int32_t anotherUsers = 402;

// No process has a location, and only pid 402 cannot be signalled, so the rows tell that one
// process apart from the rest.
PanelEnv quietEnv(Appearance appearance) {
    PanelEnv env;
    env.appearance = appearance;
    env.processActions.hasLocation = [](std::int32_t) { return false; };
    env.processActions.canSignal = [](const ProcessSample& p) { return p.pid != anotherUsers; };
    // No program to hand a process over to, whatever this machine has.
    env.linkName = [](platform::SystemLink) -> std::optional<QString> { return std::nullopt; };
    return env;
}

void headers(QVBoxLayout* column, Appearance a) {
    // Three headers: one with a long subtitle, one with none, and one showing a zero temperature
    // in kelvin.
    column->addWidget(new PanelHeader("cpu", Tint::blue, "CPU",
                                      QString("Apple M2 Pro · 12 cores · 3.5 GHz boost clock"),
                                      new HeroValue({"42", "%"}, a), a));
    column->addWidget(
        new PanelHeader("morvanex.lamp", Tint::indigo, "Overview", std::nullopt,
                        new HeroValue(HeroValue::temperature(21.5, TempUnit::celsius), a), a));
    column->addWidget(
        new PanelHeader("thermometer.medium", Tint::orange, "Sensors", QString("Fans idle"),
                        new HeroValue(HeroValue::temperature(0, TempUnit::kelvin), a), a));
}

void cards(QVBoxLayout* column, Appearance a) {
    auto* card = new Card(8, a);
    // One card with every kind of row value: a tinted figure, an untinted one, a long IPv6
    // address, a label long enough to be shortened, a pill, and a legend whose last entry has no
    // value.
    card->add(new CardHeader("MEMORY", QString("16 GB"), new Pill("Normal", Tint::green, a), a));
    card->add(new StatRow("App memory", Tint::blue, new StatValue("6.2 GB", a), a));
    card->add(new StatRow("Wired", Tint::orange, new StatValue("2.1 GB", a), a));
    card->add(new StatRow("Public IP", std::nullopt,
                          new StatValue("2001:db8:85a3:8d3:1319:8a2e:370:7348", a), a));
    card->add(new StatRow("A label long enough to be shortened at its end", std::nullopt,
                          new StatValue("123 456 789", a), a));
    card->add(new StatRow("Status", std::nullopt, new Pill("Charging", Tint::green, a), a));
    card->add(new Legend({{"App", "6.2 GB", Tint::blue},
                          {"Wired", "2.1 GB", Tint::orange},
                          {"Free", std::nullopt, Tint::gray}},
                         10, a));
    column->addWidget(card);

    auto* copyRow = new Card(6, a);
    copyRow->add(new CardHeader("INTERNET", std::nullopt, nullptr, a));
    // A plain widget lines the address up with its copy buttons, so the stat row takes them all as
    // one value.
    auto* value = new QWidget;
    auto* line = new QHBoxLayout(value);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(4);
    line->addWidget(new StatValue("203.0.113.7", a));
    line->addWidget(new CopyButton("203.0.113.7", "Copy public IP", a));
    // Three copy buttons: one at rest, one hovered, and one clicked once with a handler that does
    // nothing with the text.
    auto* hovered = new CopyButton("x", "Copy", a);
    hover(hovered);
    line->addWidget(hovered);
    auto* copied = new CopyButton(
        "x", "Copy", a, nullptr, [](const QString&) {}, 600000);
    QTest::mouseClick(copied, Qt::LeftButton);
    line->addWidget(copied);
    copyRow->add(new StatRow("Public IP", std::nullopt, value, a));
    column->addWidget(copyRow);
}

void processes(QVBoxLayout* column, Appearance a) {
    PanelEnv env = quietEnv(a);
    // Highlights pid 311, the second row, so one row is drawn highlighted.
    env.highlightedProcess = 311;
    // The rows include the test's own pid. The first row is hovered once the card exists, but only
    // if the card built any rows.
    auto* card = new ProcessCard(
        "Top Processes", QString("% CPU"),
        {{process(310, "Web Browser Helper (Renderer)"), "23.4%"},
         {process(311, "compiler"), "12.0%"},
         {process(312, "a-process-with-a-very-long-name-indeed"), "0.4%"},
         {process(std::int32_t(QCoreApplication::applicationPid()), "morvanex_ui_tests"), "1.1%"}},
        "No data yet", env);
    column->addWidget(card);
    if (!card->rows().empty())
        hover(card->rows().front());

    auto* bars = new Card(6, a);
    bars->add(new CardHeader("ENERGY", std::nullopt, nullptr, a));
    // Each figure matches its bar fraction: 35 with 0.35 and 90 with 0.9.
    bars->add(new ProcessRow(process(400, "editor"), "35", 0.35, Tint::green, env));
    bars->add(new ProcessRow(process(401, "indexer"), "90", 0.9, Tint::red, env));
    // Hovered: its figure stays, as its actions button would offer nothing.
    auto* others = new ProcessRow(process(anotherUsers, "sshd"), "12", 0.12, Tint::green, env);
    hover(others);
    bars->add(others);
    column->addWidget(bars);
    // A card with no rows, so only its empty text shows.
    column->addWidget(new ProcessCard("Top Processes", QString("Memory"), {}, "No data yet", env));
}

void disclosures(QVBoxLayout* column, Appearance a) {
    const PreviewOverrides none;
    // Five rows that vary the two flags, the binding's starting value and the summary: a short
    // list, a single name, a count, a long list and none at all.
    column->addWidget(new DisclosureRow("Interfaces", QString("en0 · lo · wlan0 · docker0 · veth1"),
                                        true, false, BoolBinding::local(false),
                                        new QLabel("hidden"), none, a));
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->addWidget(new StatRow("IPv4", std::nullopt, new StatValue("192.168.1.20", a), a));
    rows->addWidget(new StatRow("MAC", std::nullopt, new StatValue("3c:22:fb:00:11:22", a), a));
    // The only row whose binding starts true; its content is real stat rows instead of a
    // placeholder label.
    column->addWidget(new DisclosureRow("Interfaces", QString("en0"), true, false,
                                        BoolBinding::local(true), content, none, a));
    column->addWidget(new DisclosureRow("Speed History", QString("3 tests"), false, true,
                                        BoolBinding::local(false), new QLabel("x"), none, a));
    column->addWidget(new DisclosureRow(
        "Interfaces",
        QString("enp0s31f6 · wlp0s20f3 · docker0 · br-5c1a2b · veth9f3e1 · tailscale0"), false,
        false, BoolBinding::local(false), new QLabel("x"), none, a));
    column->addWidget(new DisclosureRow("Details", std::nullopt, false, false,
                                        BoolBinding::local(false), new QLabel("x"), none, a));
}

void navigation(QVBoxLayout* column, Appearance a) {
    // A back row at rest and one hovered, both kept to their natural width at the left.
    column->addWidget(new BackRow(
                          "Overview", [] {}, a),
                      0, Qt::AlignLeft);
    auto* hovered = new BackRow(
        "Overview", [] {}, a);
    hover(hovered);
    column->addWidget(hovered, 0, Qt::AlignLeft);
    // Three footer rows, and only the last has a shortcut. The second row is hovered below.
    auto* footer =
        new PanelFooter({{QUuid::createUuid(), "Open System Monitor", std::nullopt, {}},
                         {QUuid::createUuid(), "Network Settings…", std::nullopt, {}},
                         {QUuid::createUuid(), "Morvanex Settings…", QString("Ctrl+,"), {}}},
                        a);
    column->addWidget(footer);
    hover(footer->rows()[1]);
}

QImage render(const std::function<void(QVBoxLayout*, Appearance)>& fill, Appearance appearance) {
    test::GallerySheet sheet(appearance, QMargins(12, 12, 12, 12), 10);
    fill(sheet.column, appearance);
    // The stretch takes any spare height below the widgets.
    sheet.column->addStretch(1);
    // The sheet is resized before and after show, so its height follows the size hint as it stands
    // once the widgets have been shown.
    sheet.resize(340, sheet.sizeHint().height());
    sheet.show();
    sheet.resize(340, sheet.sizeHint().height());
    // Lets pending layout and paint events run before rendering.
    QCoreApplication::processEvents();
    // Twice the sheet's size at device pixel ratio 2. It starts transparent, so only what the
    // sheet paints shows.
    QImage image(sheet.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    sheet.render(&image);
    return image;
}

} // namespace

// Renders every component in both appearances. The images go to a scratch folder, or to
// MORVANEX_KIT_GALLERY when set, for looking at them.
TEST(KitGallery, RendersEveryComponentDarkAndLight) {
    QTemporaryDir scratch;
    QString folder = qEnvironmentVariable("MORVANEX_KIT_GALLERY");
    if (folder.isEmpty())
        folder = scratch.path();
    QDir().mkpath(folder);
    // Each name becomes a file stem, and each filler is rendered once per appearance.
    const std::pair<const char*, std::function<void(QVBoxLayout*, Appearance)>> sheets[] = {
        {"headers", headers},         {"cards", cards},           {"processes", processes},
        {"disclosures", disclosures}, {"navigation", navigation},
    };
    for (const auto& [name, fill] : sheets)
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = render(fill, appearance);
            SCOPED_TRACE(name);
            // Height must be above 80 pixels (40 logical) and width exactly 680, which is the 340
            // set in render doubled.
            EXPECT_GT(image.height(), 2 * 40);
            EXPECT_EQ(image.width(), 2 * 340);
            // Something besides the background was drawn.
            const QRgb background = color(Tint::windowBackground, appearance).rgba();
            bool drawn = false;
            // Samples every other pixel in each direction and stops at the first one that differs
            // from the window background.
            for (int y = 0; y < image.height() && !drawn; y += 2)
                for (int x = 0; x < image.width() && !drawn; x += 2)
                    drawn = image.pixel(x, y) != background;
            EXPECT_TRUE(drawn);
            // Saved as FOLDER/NAME-light.png or FOLDER/NAME-dark.png.
            const QString file =
                QString("%1/%2-%3.png")
                    .arg(folder, name, appearance == Appearance::dark ? "dark" : "light");
            EXPECT_TRUE(image.save(file));
        }
}
