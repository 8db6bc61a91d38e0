#include "platform/DesktopOwnColorScheme.h"

#include "support/FixtureTree.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace morvanex;
using namespace morvanex::platform;
using Preference = DesktopColorScheme::Preference;

namespace {

const QByteArray kBreezeLight = "[Colors:Window]\nBackgroundNormal=239,240,241\n"
                                "ForegroundNormal=35,38,41\n\n[General]\nColorScheme=BreezeLight\n";
const QByteArray kBreezeDark = "[Colors:Header]\nBackgroundNormal=49,54,59\n"
                               "[Colors:Window]\nBackgroundNormal=32,35,38\n"
                               "[General]\nColorScheme=BreezeDark\n";

} // namespace

TEST(DesktopOwnColorScheme, KdeSchemeComesFromTheWindowColourThenTheHeaderThenTheName) {
    struct Row {
        const char* name;
        std::vector<QByteArray> files; // the user's first
        Preference expected;
    };
    const Row rows[] = {
        {"Breeze Light", {kBreezeLight}, Preference::light},
        {"Breeze Dark", {kBreezeDark}, Preference::dark},
        {"the window colour outweighs the scheme's name",
         {"[General]\nColorScheme=MyDarkish\n[Colors:Window]\nBackgroundNormal=250,250,250\n"},
         Preference::light},
        {"only a header colour",
         {"[Colors:Header]\nBackgroundNormal=20,20,30\n"},
         Preference::dark},
        {"only a name", {"[General]\nColorScheme=BreezeDark\n"}, Preference::dark},
        {"only a light name", {"[General]\nColorScheme=Breeze\n"}, Preference::light},
        {"an unreadable colour leaves the name",
         {"[Colors:Window]\nBackgroundNormal=#202020\n[General]\nColorScheme=Nordic-dark\n"},
         Preference::dark},
        {"a key KDE expands",
         {"[Colors:Window]\nBackgroundNormal[$e]=30,30,30\n"},
         Preference::dark},
        {"a key of the same name in another group counts not",
         {"[Colors:View]\nBackgroundNormal=10,10,10\n"},
         Preference::light},
        {"the user's setting before the system's", {kBreezeLight, kBreezeDark}, Preference::light},
        {"a silent user file leaves the system's",
         {"[KDE]\nSingleClick=false\n", kBreezeDark},
         Preference::dark},
        {"nothing set: KDE's own default scheme is light", {}, Preference::light},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kdeColorScheme(row.files), row.expected);
    }
}

TEST(DesktopOwnColorScheme, GnomeSchemeAndTheDesktopFamily) {
    EXPECT_EQ(gnomeColorScheme("'prefer-dark'\n"), Preference::dark);
    EXPECT_EQ(gnomeColorScheme("'prefer-light'\n"), Preference::light);
    EXPECT_EQ(gnomeColorScheme("'default'\n"), Preference::none);
    EXPECT_EQ(gnomeColorScheme(""), Preference::none);

    EXPECT_EQ(desktopFamily({QStringLiteral("KDE")}), DesktopFamily::kde);
    EXPECT_EQ(desktopFamily({QStringLiteral("ubuntu"), QStringLiteral("GNOME")}),
              DesktopFamily::gnome);
    EXPECT_EQ(desktopFamily({QStringLiteral("XFCE")}), DesktopFamily::other);
    EXPECT_EQ(desktopFamily({}), DesktopFamily::other);
}

// The fallback as the status items meet it: a session bus without a settings portal.
class WithoutPortal : public testing::Test {
protected:
    // The preferences `scheme` announced, in order, once `count` have come.
    std::vector<Preference> announced(DesktopColorScheme& scheme, std::size_t count) {
        std::vector<Preference> seen;
        QObject::connect(&scheme, &DesktopColorScheme::changed,
                         [&](Preference preference) { seen.push_back(preference); });
        scheme.start();
        test::waitUntil([&] { return seen.size() >= count; });
        return seen;
    }

    DesktopSettingsSources sources(const char* desktop) const {
        DesktopSettingsSources sources;
        sources.currentDesktop = {QString::fromLatin1(desktop)};
        sources.configHome = config;
        sources.configDirs = {systemConfig};
        return sources;
    }

    test::PrivateBus bus;
    const QString config = test::scratchDir() + QStringLiteral("/user-config");
    const QString systemConfig = test::scratchDir() + QStringLiteral("/system-config");
};

TEST_F(WithoutPortal, KdeFollowsItsColourSettingsFile) {
    ASSERT_TRUE(bus.isRunning());
    test::writeFile(config, QStringLiteral("kdeglobals"), kBreezeLight);
    DesktopColorScheme scheme(bus.connect(QStringLiteral("scheme")));
    scheme.desktop = sources("KDE");
    std::vector<Preference> seen;
    QObject::connect(&scheme, &DesktopColorScheme::changed,
                     [&](Preference preference) { seen.push_back(preference); });
    scheme.start();
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.back(), Preference::light);

    // KDE saves the file by writing a new one in its place.
    test::writeFile(config, QStringLiteral("kdeglobals.new"), kBreezeDark);
    ASSERT_TRUE(QFile::remove(config + QStringLiteral("/kdeglobals")));
    ASSERT_TRUE(QFile::rename(config + QStringLiteral("/kdeglobals.new"),
                              config + QStringLiteral("/kdeglobals")));
    EXPECT_TRUE(test::waitUntil([&] { return seen.back() == Preference::dark; }));
}

TEST_F(WithoutPortal, GnomeAsksGsettingsAndAnotherDesktopSaysNothing) {
    ASSERT_TRUE(bus.isRunning());
    // A stand-in for gsettings that prints the answer GNOME gives with a dark scheme set, and
    // counts its runs.
    const QString runs = test::scratchDir() + QStringLiteral("/runs");
    test::writeFile(test::scratchDir(), QStringLiteral("gsettings"),
                    "#!/bin/sh\necho run >> '" + runs.toUtf8() +
                        "'\n[ \"$*\" = 'get org.gnome.desktop.interface color-scheme' ] || exit 1\n"
                        "echo \"'prefer-dark'\"\n");
    QFile::setPermissions(test::scratchDir() + QStringLiteral("/gsettings"),
                          QFile::ReadOwner | QFile::ExeOwner);
    DesktopSettingsSources gnome = sources("GNOME");
    gnome.gsettings = test::scratchDir() + QStringLiteral("/gsettings");

    // Every status item has a scheme of its own; one run answers them all.
    DesktopColorScheme first(bus.connect(QStringLiteral("first")));
    DesktopColorScheme second(bus.connect(QStringLiteral("second")));
    first.desktop = gnome;
    second.desktop = gnome;
    EXPECT_EQ(announced(first, 1), std::vector<Preference>{Preference::dark});
    EXPECT_EQ(announced(second, 1), std::vector<Preference>{Preference::dark});
    QFile counted(runs);
    ASSERT_TRUE(counted.open(QIODevice::ReadOnly));
    EXPECT_EQ(counted.readAll().count("run"), 1);

    // A program that is not there leaves no preference, as does a desktop of another family.
    DesktopSettingsSources missing = sources("ubuntu:GNOME");
    missing.currentDesktop = {QStringLiteral("ubuntu"), QStringLiteral("GNOME")};
    missing.gsettings = test::scratchDir() + QStringLiteral("/no-such-program");
    DesktopColorScheme withoutProgram(bus.connect(QStringLiteral("without")));
    withoutProgram.desktop = missing;
    EXPECT_EQ(announced(withoutProgram, 1), std::vector<Preference>{Preference::none});
    DesktopColorScheme other(bus.connect(QStringLiteral("other")));
    other.desktop = sources("XFCE");
    EXPECT_EQ(announced(other, 1), std::vector<Preference>{Preference::none});
}
