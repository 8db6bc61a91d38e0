/*
 * Tests the network panel against a hub fixture whose network monitor fields are set directly.
 * `connected` fills a primary Ethernet interface with addresses and rates, and adds a bare Wi-Fi
 * interface. `tick` emits the hub's changed signal and settles, after which the panel is read
 * through its header, cards, disclosure row and session line. Panel defaults live in an in-memory
 * store, so a disclosure's expanded state can be checked. The location permission starts as
 * authorized when in use, and single tests change it.
 */
#include "ui/panels/NetworkPanel.h"

#include "PanelProbe.h"
#include "support/FixtureTree.h"
#include "support/HubFixture.h"
#include "ui/kit/CopyButton.h"
#include "ui/kit/DisclosureRow.h"
#include "ui/kit/Dot.h"
#include "ui/kit/HistoryGraph.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/kit/PanelHeader.h"
#include "ui/kit/Pill.h"
#include "ui/panels/LocationPermission.h"
#include "ui/panels/RateLabel.h"
#include "ui/panels/SpeedTestCard.h"

#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;
using namespace morvanex::test;

namespace {

// Only the two names are set; every other field keeps its default, which is why wlan0 later shows
// no address rows.
InterfaceInfo iface(const QString& bsd, const QString& display) {
    InterfaceInfo info;
    info.bsdName = bsd;
    info.displayName = display;
    return info;
}

struct NetworkPanelTest : ::testing::Test {
    HubFixture f;
    PanelDefaults defaults{platform::UserDefaults::inMemory()};
    LocationPermission location{LocationStatus::authorizedWhenInUse};

    NetworkMonitor& net() { return f.hub->network; }

    PanelEnv env() {
        PanelEnv e;
        e.hub = f.hub.get();
        e.settings = &f.settings;
        return e;
    }

    std::unique_ptr<NetworkPanel> make() {
        return std::make_unique<NetworkPanel>(env(), defaults, location);
    }

    void tick() {
        emit f.hub->changed();
        settle();
    }

    // The 2048 and 512 byte rates show as "2.0 KB/s" and "512 B/s". Of the three IPv6 addresses
    // the interface list shows two rows, and a ping of 12.34 reads "12.3 ms".
    void connected() {
        InterfaceInfo eth = iface("eth0", "Ethernet");
        eth.ipv4 = {"192.0.2.10"};
        eth.ipv6 = {"2001:db8::1", "2001:db8::2", "2001:db8::3"};
        eth.mac = "00:11:22:33:44:55";
        eth.download = 2048;
        eth.upload = 512;
        InterfaceInfo wlan = iface("wlan0", "Wi-Fi");
        net().interfaces = {eth, wlan};
        net().primaryInterface = "eth0";
        net().internetReachable = true;
        net().download = 2048;
        net().upload = 512;
        net().pingHost = "1.1.1.1";
        net().pingMs = 12.34;
    }
};

QString subtitleOf(const NetworkPanel& panel) {
    auto* header = panel.header()->findChild<PanelHeader*>();
    if (!header) {
        header = qobject_cast<PanelHeader*>(panel.header());
    }
    return header && header->subtitleLine() ? header->subtitleLine()->fullText() : "<none>";
}

} // namespace

// The subtitle follows reachability to "No internet". Once no interface is primary it drops the
// interface name and reads "Not connected".
TEST_F(NetworkPanelTest, HeaderShowsTheConnectionAndBothRates) {
    connected();
    auto panel = make();
    EXPECT_EQ(subtitleOf(*panel), "Ethernet · Connected");
    const auto labels = panel->header()->findChildren<RateLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->arrowLine()->fullText(), "↓");
    EXPECT_EQ(labels[0]->textLine()->fullText(), "2.0 KB/s");
    EXPECT_EQ(labels[1]->arrowLine()->fullText(), "↑");
    EXPECT_EQ(labels[1]->textLine()->fullText(), "512 B/s");

    net().internetReachable = false;
    tick();
    EXPECT_EQ(subtitleOf(*panel), "Ethernet · No internet");
    net().primaryInterface.reset();
    tick();
    EXPECT_EQ(subtitleOf(*panel), "Not connected");
}

// Unknown reachability reads "Checking…" with a yellow dot. A missing public IP shows a dash and
// no copy button. Once readings arrive, Router, DNS and VPN rows are appended, and DNS lists only
// the first two of three servers.
TEST_F(NetworkPanelTest, InternetCardRowsFollowTheReadings) {
    connected();
    net().internetReachable.reset();
    net().pingMs.reset();
    auto panel = make();
    QWidget* card = panel->internetCard();
    EXPECT_EQ(rowLabels(card), QStringList({"Status", "Public IP", "Ping · 1.1.1.1"}));
    EXPECT_EQ(rowValue(card, "Status"), "Checking…");
    EXPECT_EQ(card->findChild<Dot*>()->tint(), Tint::yellow);
    EXPECT_EQ(rowValue(card, "Public IP"), "—");
    EXPECT_EQ(card->findChild<CopyButton*>(), nullptr);
    EXPECT_EQ(rowValue(card, "Ping · 1.1.1.1"), "—");

    net().internetReachable = false;
    net().publicIP = "203.0.113.7";
    net().pingMs = 12.34;
    net().router = "192.0.2.1";
    net().dns = {"1.1.1.1", "8.8.8.8", "9.9.9.9"};
    net().vpnInterfaces = {"tun0"};
    tick();
    // The card is fetched again after the tick rather than reused from before.
    card = panel->internetCard();
    EXPECT_EQ(rowLabels(card),
              QStringList({"Status", "Public IP", "Ping · 1.1.1.1", "Router", "DNS", "VPN"}));
    EXPECT_EQ(rowValue(card, "Status"), "No connection");
    EXPECT_EQ(card->findChildren<Dot*>().front()->tint(), Tint::red);
    EXPECT_EQ(rowValue(card, "Public IP"), "203.0.113.7");
    EXPECT_NE(card->findChild<CopyButton*>(), nullptr);
    EXPECT_EQ(rowValue(card, "Ping · 1.1.1.1"), "12.3 ms");
    EXPECT_EQ(rowValue(card, "DNS"), "1.1.1.1, 8.8.8.8");
    EXPECT_EQ(rowValue(card, "VPN"), "Connected · tun0");
}

// The copy button's copied state is checked after a tick that changes only the header; the same
// button must still be there and still marked copied.
TEST_F(NetworkPanelTest, AnUnchangedCardKeepsItsViewsAcrossTicks) {
    connected();
    net().publicIP = "203.0.113.7";
    auto panel = make();
    auto* copy = panel->internetCard()->findChild<CopyButton*>();
    ASSERT_NE(copy, nullptr);
    QTest::mouseClick(copy, Qt::LeftButton); // copies to the offscreen clipboard
    EXPECT_TRUE(copy->isCopied());
    net().download = 99999; // the header changes, the internet card does not
    tick();
    EXPECT_EQ(panel->internetCard()->findChild<CopyButton*>(), copy);
    EXPECT_TRUE(copy->isCopied());
}

TEST_F(NetworkPanelTest, WiFiCard) {
    connected();
    auto panel = make();
    EXPECT_EQ(panel->wifiCard(), nullptr);

    WiFiInfo wifi;
    wifi.interfaceName = "wlan0";
    net().wifi = wifi;
    tick();
    ASSERT_NE(panel->wifiCard(), nullptr);
    EXPECT_EQ(texts(panel->wifiCard()), QStringList({"Wi-Fi", "wlan0", "Not connected"}));

    wifi.rssi = -55;
    wifi.noise = -90;
    wifi.ssid = "Home";
    wifi.band = "5 GHz";
    wifi.transmitRate = 866.7;
    wifi.phyMode = "802.11ax (Wi-Fi 6)";
    wifi.security = "WPA3 Personal";
    net().wifi = wifi;
    tick();
    QWidget* card = panel->wifiCard();
    EXPECT_EQ(rowLabels(card), QStringList({"Network", "Signal", "Noise", "Channel", "Tx rate",
                                            "Standard", "Security"}));
    EXPECT_EQ(rowValue(card, "Network"), "Home");
    EXPECT_EQ(rowValue(card, "Signal"), "-55 dBm · SNR 35");
    EXPECT_EQ(rowValue(card, "Noise"), "-90 dBm");
    EXPECT_EQ(rowValue(card, "Channel"), "5 GHz");
    EXPECT_EQ(rowValue(card, "Tx rate"), "866 Mbps");

    wifi.bssid = "aa:bb:cc:dd:ee:ff";
    net().wifi = wifi;
    tick();
    EXPECT_EQ(rowLabels(panel->wifiCard()).last(), "BSSID");
}

// An undetermined permission turns the network name into a clickable "Allow Location…". After the
// click the permission is granted, but with no SSID the name reads "Hidden · enable Location", and
// a later denial shows the same.
TEST_F(NetworkPanelTest, AWithheldNetworkNameOffersToAskForLocation) {
    connected();
    WiFiInfo wifi;
    wifi.interfaceName = "wlan0";
    wifi.rssi = -60;
    wifi.noise = -92;
    net().wifi = wifi;
    location.setStatus(LocationStatus::notDetermined);
    auto panel = make();
    EXPECT_EQ(rowValue(panel->wifiCard(), "Network"), "Allow Location…");

    TextLine* ask = nullptr;
    for (TextLine* line : panel->wifiCard()->findChildren<TextLine*>())
        if (line->fullText() == "Allow Location…")
            ask = line;
    ASSERT_NE(ask, nullptr);
    QTest::mouseClick(ask, Qt::LeftButton);
    settle();
    EXPECT_EQ(location.status(), LocationStatus::authorizedWhenInUse);
    EXPECT_EQ(rowValue(panel->wifiCard(), "Network"), "Hidden · enable Location");

    location.setStatus(LocationStatus::denied);
    settle();
    EXPECT_EQ(rowValue(panel->wifiCard(), "Network"), "Hidden · enable Location");
}

// The summary joins interface names with " · ". Toggling stores the expanded state in the panel
// defaults, and the row stays open across ticks that rebuild it.
TEST_F(NetworkPanelTest, InterfacesDisclosure) {
    connected();
    auto panel = make();
    auto* row = qobject_cast<DisclosureRow*>(panel->interfaces());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->summaryLine()->fullText(), "eth0 · wlan0");
    EXPECT_FALSE(row->isExpanded());
    row->toggle();
    EXPECT_TRUE(defaults.boolValue(PanelKeys::interfacesExpanded));

    QWidget* eth = row->content()->findChild<QWidget*>("eth0");
    QWidget* wlan = row->content()->findChild<QWidget*>("wlan0");
    ASSERT_TRUE(eth && wlan);
    EXPECT_EQ(rowLabels(eth), QStringList({"IPv4", "IPv6", "IPv6", "MAC"}));
    EXPECT_EQ(rowLabels(wlan), QStringList());
    ASSERT_EQ(eth->findChildren<Pill*>().size(), 1);
    EXPECT_EQ(eth->findChild<Pill*>()->text(), "Primary");
    EXPECT_EQ(wlan->findChild<Pill*>(), nullptr);
    EXPECT_TRUE(texts(eth).contains("↓ 2.0 KB/s  ↑ 512 B/s"));

    // No primary interface: the list stays, without the pill.
    net().primaryInterface.reset();
    tick();
    row = qobject_cast<DisclosureRow*>(panel->interfaces());
    EXPECT_TRUE(row->isExpanded());
    EXPECT_EQ(row->content()->findChildren<Pill*>().size(), 0);

    // Only loopback, which is never listed: the open list says so instead of showing nothing.
    net().interfaces.clear();
    tick();
    row = qobject_cast<DisclosureRow*>(panel->interfaces());
    EXPECT_EQ(row->summaryLine()->fullText(), "");
    const auto shown = row->content()->findChildren<QLabel*>();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->text(), "No network interfaces other than loopback.");
    EXPECT_TRUE(shown.front()->wordWrap());
}

// Bits use a factor of 8 and steps of 1000: 2048 B/s is 16384 b/s, shown as "16.4 Kb/s", and 512
// B/s is "4.1 Kb/s". The header and the interface list change after the same settle.
TEST_F(NetworkPanelTest, BitRatesSwitchEverywhereAtOnce) {
    connected();
    auto panel = make();
    f.settings.update([](Config& c) { c.bandwidthBits = true; });
    settle();
    const auto labels = panel->header()->findChildren<RateLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->textLine()->fullText(), "16.4 Kb/s");
    EXPECT_TRUE(texts(panel->interfaces()).contains("↓ 16.4 Kb/s  ↑ 4.1 Kb/s"));
}

// Session totals use steps of 1024: 1536 bytes is "1.5 KB" and 2048 is "2.0 KB".
TEST_F(NetworkPanelTest, SessionTotalsAndGraph) {
    connected();
    net().sessionDown = 1536;
    net().sessionUp = 0;
    auto panel = make();
    EXPECT_EQ(panel->sessionLine()->fullText(), "Session ↓ 1.5 KB ↑ 0 B");
    ASSERT_NE(panel->graph(), nullptr);
    net().sessionUp = 2048;
    tick();
    EXPECT_EQ(panel->sessionLine()->fullText(), "Session ↓ 1.5 KB ↑ 2.0 KB");
}

// The card follows whether an executable "no-speed-test" file exists in the fixture's machine
// directory. It is checked again on each tick, so removing the file removes the card.
TEST_F(NetworkPanelTest, SpeedTestCardOnlyWhileTheToolIsInstalled) {
    auto panel = make();
    EXPECT_EQ(panel->speedTestCard(), nullptr);
    const QString tool = f.machine + "/no-speed-test";
    writeFile(f.machine, "no-speed-test", "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    tick();
    ASSERT_NE(panel->speedTestCard(), nullptr);
    QFile::remove(tool);
    tick();
    EXPECT_EQ(panel->speedTestCard(), nullptr);

    // A render of the card's sample results shows it on a machine without the tool.
    PanelEnv preview = env();
    // Both overrides together make the panel show the card from sample results, whatever is
    // installed.
    preview.previewOverrides.isPreview = true;
    preview.previewOverrides.speedTestCard = true;
    NetworkPanel rendered(preview, defaults, location);
    EXPECT_NE(rendered.speedTestCard(), nullptr);
}
