/*
 * Tests how the program works out whether the desktop wants a light or dark colour scheme when no
 * settings portal answers. First it checks the pure readers for KDE colour files, XFCE panel
 * settings, GNOME's gsettings output and the desktop family, using tables of cases. Then it runs
 * live `DesktopColorScheme` objects on a private session bus. Each one is given scratch config
 * directories, a scripted gsettings or fake Xfconf and portal objects, and its `desktop` (and
 * `roots`) are set before `start()`. After that, the test waits on the `changed` signal until
 * enough preferences have arrived and compares the sequence.
 */
#include "platform/DesktopOwnColorScheme.h"

#include "platform/XfcePanelScheme.h"
#include "support/FixtureTree.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace morvanex;
using namespace morvanex::platform;
using Preference = DesktopColorScheme::Preference;

namespace {

// Here the window background and the scheme name both point to light, so the row using this file
// cannot tell which source won.
const QByteArray kBreezeLight = "[Colors:Window]\nBackgroundNormal=239,240,241\n"
                                "ForegroundNormal=35,38,41\n\n[General]\nColorScheme=BreezeLight\n";
// The header group comes before the window group, and both colours are dark, matching the name.
const QByteArray kBreezeDark = "[Colors:Header]\nBackgroundNormal=49,54,59\n"
                               "[Colors:Window]\nBackgroundNormal=32,35,38\n"
                               "[General]\nColorScheme=BreezeDark\n";

} // namespace

// Each row's files are ordered with the user's file first and the system's after. The rows pin the
// order of precedence: the window background, then the header background, then the ColorScheme
// name, with light when nothing is found.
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
    // SCOPED_TRACE labels any failed expectation with the row's name, because the loop otherwise
    // gives no way to tell which row failed.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kdeColorScheme(row.files), row.expected);
    }
}

// A stored dark mode of true gives dark whatever the theme. False or unset falls back to the
// theme's name, which is matched regardless of case ("Arc-Dark") and also catches "Inverse"
// themes.
TEST(DesktopOwnColorScheme, XfcePanelFromItsDarkModeThenItsThemesName) {
    struct Row {
        const char* name;
        std::optional<bool> darkMode; // unset: the panel has no such setting stored
        std::optional<QString> theme;
        Preference expected;
    };
    const Row rows[] = {
        {"dark mode on", true, QStringLiteral("Greybird"), Preference::dark},
        {"dark mode on wears the dark variant of any theme", true, std::nullopt, Preference::dark},
        {"dark mode off with a light theme", false, QStringLiteral("Greybird"), Preference::light},
        {"dark mode off with a dark theme", false, QStringLiteral("Greybird-dark"),
         Preference::dark},
        {"no dark mode stored: the theme", std::nullopt, QStringLiteral("Adwaita-dark"),
         Preference::dark},
        {"a theme named in capitals", std::nullopt, QStringLiteral("Arc-Dark"), Preference::dark},
        {"an inverted high-contrast theme", false, QStringLiteral("HighContrastInverse"),
         Preference::dark},
        {"a light theme", std::nullopt, QStringLiteral("Adwaita"), Preference::light},
        {"nothing stored: GTK's own theme is light", std::nullopt, std::nullopt, Preference::light},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(xfcePanelColorScheme(row.darkMode, row.theme), row.expected);
    }
}

// Only 'prefer-dark' and 'prefer-light' yield a preference; 'default' and empty output give none.
// In the desktop list, "GNOME" is found even when it is not the first entry.
TEST(DesktopOwnColorScheme, GnomeSchemeAndTheDesktopFamily) {
    EXPECT_EQ(gnomeColorScheme("'prefer-dark'\n"), Preference::dark);
    EXPECT_EQ(gnomeColorScheme("'prefer-light'\n"), Preference::light);
    EXPECT_EQ(gnomeColorScheme("'default'\n"), Preference::none);
    EXPECT_EQ(gnomeColorScheme(""), Preference::none);

    EXPECT_EQ(desktopFamily({QStringLiteral("KDE")}), DesktopFamily::kde);
    EXPECT_EQ(desktopFamily({QStringLiteral("ubuntu"), QStringLiteral("GNOME")}),
              DesktopFamily::gnome);
    EXPECT_EQ(desktopFamily({QStringLiteral("XFCE")}), DesktopFamily::xfce);
    EXPECT_EQ(desktopFamily({QStringLiteral("LXQt")}), DesktopFamily::other);
    EXPECT_EQ(desktopFamily({}), DesktopFamily::other);
}

// The fallback as the status items meet it: a session bus without a settings portal.
class WithoutPortal : public testing::Test {
protected:
    // The preferences `scheme` announced, in order, once `count` have come.
    std::vector<Preference> announced(DesktopColorScheme& scheme, std::size_t count) {
        // The handler is connected before start() so the first announcement cannot be missed. If
        // waitUntil times out, the shorter vector is returned, and the caller's comparison fails.
        std::vector<Preference> seen;
        QObject::connect(&scheme, &DesktopColorScheme::changed,
                         [&](Preference preference) { seen.push_back(preference); });
        scheme.start();
        test::waitUntil([&] { return seen.size() >= count; });
        return seen;
    }

    // Each call gives a single desktop name, the scratch user config as configHome and the scratch
    // system config as the only entry in configDirs.
    DesktopSettingsSources sources(const char* desktop) const {
        DesktopSettingsSources sources;
        sources.currentDesktop = {QString::fromLatin1(desktop)};
        sources.configHome = config;
        sources.configDirs = {systemConfig};
        return sources;
    }

    // A private bus on which nothing registers the portal name, so every scheme built on it has to
    // use the desktop's own settings.
    test::PrivateBus bus;
    const QString config = test::scratchDir() + QStringLiteral("/user-config");
    const QString systemConfig = test::scratchDir() + QStringLiteral("/system-config");
};

TEST_F(WithoutPortal, KdeFollowsItsColourSettingsFile) {
    ASSERT_TRUE(bus.isRunning());
    // The file is written before the scheme exists, so the first announcement has to come from
    // reading it at start().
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
    // Removing and renaming replaces the file's inode rather than changing it in place. A watcher
    // that only followed the original file would never see the dark scheme.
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
    // The script appends a line to `runs` each time it is run. It exits 1 unless its arguments are
    // exactly the color-scheme query, and otherwise prints GNOME's dark answer.
    test::writeFile(test::scratchDir(), QStringLiteral("gsettings"),
                    "#!/bin/sh\necho run >> '" + runs.toUtf8() +
                        "'\n[ \"$*\" = 'get org.gnome.desktop.interface color-scheme' ] || exit 1\n"
                        "echo \"'prefer-dark'\"\n");
    // Owner read and execute are what the scheme needs to run the script.
    QFile::setPermissions(test::scratchDir() + QStringLiteral("/gsettings"),
                          QFile::ReadOwner | QFile::ExeOwner);
    DesktopSettingsSources gnome = sources("GNOME");
    gnome.gsettings = test::scratchDir() + QStringLiteral("/gsettings");

    // Every status item has a scheme of its own; one run answers them all.
    DesktopColorScheme first(bus.connect(QStringLiteral("first")));
    DesktopColorScheme second(bus.connect(QStringLiteral("second")));
    first.desktop = gnome;
    second.desktop = gnome;
    // Both schemes announce dark, yet `runs` holds a single line, so the second scheme is answered
    // from the first one's run.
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
    // LXQt belongs to no known family, so none is announced without anything being run.
    DesktopColorScheme other(bus.connect(QStringLiteral("other")));
    other.desktop = sources("LXQt");
    EXPECT_EQ(announced(other, 1), std::vector<Preference>{Preference::none});
}

namespace {

// XFCE's settings service, holding what it is given; a setting it does not hold is answered
// with the service's own error, as xfconfd does.
class FakeXfconf : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.xfce.Xfconf")
public:
    // The connection is kept so set() and remove() can emit signals on it.
    explicit FakeXfconf(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Settings keyed by (channel, property). Tests may change the map directly when no signal
    // should go out.
    std::map<std::pair<QString, QString>, QVariant> held;

    // Stores a setting and says so, as the service does when a program sets one.
    void set(const QString& channel, const QString& property, const QVariant& value) {
        // The value is stored before the signal is sent, so a GetProperty prompted by the signal
        // already finds the new value.
        held[{channel, property}] = value;
        QDBusMessage changed = QDBusMessage::createSignal(QStringLiteral("/org/xfce/Xfconf"),
                                                          QStringLiteral("org.xfce.Xfconf"),
                                                          QStringLiteral("PropertyChanged"));
        // The value goes out wrapped in a D-Bus variant, as the third signal argument.
        changed << channel << property << QVariant::fromValue(QDBusVariant(value));
        bus_.send(changed);
    }
    void remove(const QString& channel, const QString& property) {
        held.erase({channel, property});
        QDBusMessage removed = QDBusMessage::createSignal(QStringLiteral("/org/xfce/Xfconf"),
                                                          QStringLiteral("org.xfce.Xfconf"),
                                                          QStringLiteral("PropertyRemoved"));
        // PropertyRemoved carries no value, only the channel and the property.
        removed << channel << property;
        bus_.send(removed);
    }

public slots:
    QDBusVariant GetProperty(const QString& channel, const QString& property) {
        const auto found = held.find({channel, property});
        if (found == held.end()) {
            // Once sendErrorReply has been called, Qt sends the error in place of the reply, so
            // the empty variant returned below is discarded.
            sendErrorReply(QStringLiteral("org.xfce.Xfconf.Error.PropertyNotFound"),
                           QStringLiteral("Property \"%1\" does not exist on channel \"%2\"")
                               .arg(property, channel));
            return {};
        }
        return QDBusVariant(found->second);
    }

private:
    QDBusConnection bus_;
};

// The settings portal, saying the desktop prefers dark: what it says under XFCE is GNOME's
// setting, which no XFCE setting changes.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public slots:
    // Both arguments are ignored: every key read returns the same value. The variant nested inside
    // a variant matches the shape of the portal's Read reply.
    QDBusVariant Read(const QString&, const QString&) {
        return QDBusVariant(QVariant::fromValue(QDBusVariant(1u)));
    }
};

// These channel and property pairs are the keys of FakeXfconf::held, and they name what each
// signal carries.
const QString kPanel = QStringLiteral("xfce4-panel");
const QString kDarkMode = QStringLiteral("/panels/dark-mode");
const QString kXsettings = QStringLiteral("xsettings");
const QString kTheme = QStringLiteral("/Net/ThemeName");

// One connection that owns XFCE's settings service, the portal and, when asked, the status
// notifier watcher: its signals arrive in the order they are sent.
class XfceDesktop : public WithoutPortal {
protected:
    // The fake services are registered here rather than in the constructor because ASSERT_TRUE can
    // only stop the test from within SetUp. The seed values are dark mode off and a light theme,
    // so a newly started scheme first announces light.
    void SetUp() override {
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.xfce.Xfconf")));
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/xfce/Xfconf"), &xfconf,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        ASSERT_TRUE(desktop.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"),
                                           &portal, QDBusConnection::ExportAllSlots));
        xfconf.held[{kPanel, kDarkMode}] = false;
        xfconf.held[{kXsettings, kTheme}] = QStringLiteral("Greybird");
    }

    // The signal is sent on `desktop`, the same connection as Xfconf's signals, so it reaches the
    // scheme before any Xfconf change sent after it.
    void portalSaysDark() {
        QDBusMessage changed = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"));
        changed << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
                << QVariant::fromValue(QDBusVariant(1u));
        desktop.send(changed);
    }

    // It is declared before `xfconf`, so it is initialised before being handed to it, and after
    // the base's `bus`, which it connects to.
    QDBusConnection desktop = bus.connect(QStringLiteral("desktop"));
    FakeXfconf xfconf{desktop};
    FakePortal portal;
};

} // namespace

TEST_F(XfceDesktop, ItemsFollowThePanelsDarkModeThenItsThemeAndNeverThePortal) {
    DesktopColorScheme scheme(bus.connect(QStringLiteral("scheme")));
    scheme.desktop = sources("XFCE");
    std::vector<Preference> seen;
    QObject::connect(&scheme, &DesktopColorScheme::changed,
                     [&](Preference preference) { seen.push_back(preference); });
    scheme.start();
    // A light panel, whatever the portal says.
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
    // Exactly one light is seen, even though the portal object would answer dark if read.
    EXPECT_EQ(seen, std::vector<Preference>{Preference::light});

    // Each change as the panel's preferences make it; what the portal says in between counts not.
    portalSaysDark();
    xfconf.set(kPanel, kDarkMode, true);
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 2; }));
    // With dark mode removed, the scheme falls back to the theme, which is still Greybird, so it
    // announces light.
    xfconf.remove(kPanel, kDarkMode);
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 3; }));
    xfconf.set(kXsettings, kTheme, QStringLiteral("Adwaita-dark"));
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() >= 4; }));
    // Four entries, one for each panel change, in the order they were made.
    EXPECT_EQ(seen, (std::vector<Preference>{Preference::light, Preference::dark, Preference::light,
                                             Preference::dark}));

    // A panel that has stored neither setting: GTK's own light theme.
    xfconf.held.clear();
    DesktopColorScheme bare(bus.connect(QStringLiteral("bare")));
    bare.desktop = sources("XFCE");
    EXPECT_EQ(announced(bare, 1), std::vector<Preference>{Preference::light});
}

TEST_F(XfceDesktop, XfcesPanelAsTheWatcherOfAnotherSessionIsFollowedToo) {
    // A window manager's session whose status items XFCE's panel shows: the watcher's name is
    // owned by this process, which the fixture names as the panel.
    ASSERT_TRUE(desktop.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    // A temporary root holds a fake proc tree, in which this process's comm reads "xfce4-panel".
    // That is how the watcher's owner is identified as XFCE's panel.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const Roots roots = Roots::under(root.path());
    test::writeFile(roots.proc,
                    QString::number(QCoreApplication::applicationPid()) + QStringLiteral("/comm"),
                    "xfce4-panel\n");

    DesktopColorScheme scheme(bus.connect(QStringLiteral("scheme")));
    // i3 is not XFCE, so following the panel here depends only on who owns the watcher name.
    scheme.desktop = sources("i3");
    scheme.roots = roots;
    std::vector<Preference> seen;
    QObject::connect(&scheme, &DesktopColorScheme::changed,
                     [&](Preference preference) { seen.push_back(preference); });
    scheme.start();
    // The portal may answer before the panel is known; the panel's setting is the last word.
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty() && seen.back() == Preference::light; }));
    // The test counts what has been seen so far, so that only announcements after the portal's
    // dark signal and the theme change are checked.
    const std::size_t known = seen.size();
    portalSaysDark();
    xfconf.set(kXsettings, kTheme, QStringLiteral("Adwaita"));
    ASSERT_TRUE(test::waitUntil([&] { return seen.size() > known; }));
    // Only a single light may follow: the portal's dark signal, sent first, must not produce an
    // entry.
    EXPECT_EQ(std::vector<Preference>(seen.begin() + qsizetype(known), seen.end()),
              std::vector<Preference>{Preference::light});

    // Under another panel the portal is followed, as before.
    ASSERT_TRUE(desktop.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")));
    DesktopColorScheme other(bus.connect(QStringLiteral("other")));
    other.desktop = sources("i3");
    other.roots = roots;
    EXPECT_EQ(announced(other, 1), std::vector<Preference>{Preference::dark});
}

// No fake Xfconf is registered on this bus, so reading the panel's settings fails and none is
// announced.
TEST_F(WithoutPortal, XfceWithoutItsSettingsServiceSaysNothing) {
    ASSERT_TRUE(bus.isRunning());
    DesktopColorScheme scheme(bus.connect(QStringLiteral("scheme")));
    scheme.desktop = sources("XFCE");
    EXPECT_EQ(announced(scheme, 1), std::vector<Preference>{Preference::none});
}

#include "DesktopOwnColorSchemeTest.moc"
