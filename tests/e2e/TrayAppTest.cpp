// The tray application as a desktop meets it: the real binary on a private X server with a
// window manager, its items registered with a panel's watcher (or embedded in an XEmbed tray),
// driven over D-Bus the way panels drive it and checked through the X server.

#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "e2e/TrayScene.h"
#include "support/Wait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <map>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
// The dropdown's window title.
const QString kDropdownTitle = QStringLiteral("Morvanex");
// The settings window opens on its first pane, which titles it.
const QString kSettingsTitle = QStringLiteral("General");

#define SKIP_WITHOUT(host)                                                                         \
    do {                                                                                           \
        const QStringList missing = TrayScene::missingPrograms(host);                              \
        if (!missing.isEmpty())                                                                    \
            GTEST_SKIP() << "needs " << missing.join(QStringLiteral(", ")).toStdString();          \
    } while (false)

// --- The items over D-Bus ---------------------------------------------------------------------

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& member, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 20000);
}

QVariant itemProperty(const QDBusConnection& bus, const QString& service, const QString& name) {
    const QDBusMessage reply =
        call(bus, service, kItemPath, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {kItemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().first().value<QDBusVariant>().variant();
}

struct Pixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes; // big-endian ARGB words
    bool operator==(const Pixmap&) const = default;
};

// IconPixmap, a(iiay).
std::vector<Pixmap> iconPixmaps(const QDBusConnection& bus, const QString& service) {
    const QVariant value = itemProperty(bus, service, QStringLiteral("IconPixmap"));
    std::vector<Pixmap> pixmaps;
    if (!value.canConvert<QDBusArgument>())
        return pixmaps;
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        Pixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
        argument.endStructure();
        pixmaps.push_back(pixmap);
    }
    argument.endArray();
    return pixmaps;
}

QString itemId(const QDBusConnection& bus, const QString& service) {
    return itemProperty(bus, service, QStringLiteral("Id")).toString();
}

// Registered service → its Id, for every item the watcher has seen.
std::map<QString, QString> itemsById(TrayScene& scene) {
    std::map<QString, QString> byId;
    for (const QString& service : scene.registeredItems())
        byId[itemId(scene.bus(), service)] = service;
    return byId;
}

void activate(const QDBusConnection& bus, const QString& service, int x, int y,
              const QString& member = QStringLiteral("Activate")) {
    const QDBusMessage reply = call(bus, service, kItemPath, kItemInterface, member, {x, y});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
}

// --- The exported menu -------------------------------------------------------------------------

struct MenuNode {
    int id = 0;
    QVariantMap properties;
    std::vector<MenuNode> children;

    QString label() const { return properties.value(QStringLiteral("label")).toString(); }
    bool isSeparator() const {
        return properties.value(QStringLiteral("type")).toString() == QStringLiteral("separator");
    }
    // "—" for a separator, else the label.
    QString text() const { return isSeparator() ? QStringLiteral("—") : label(); }
    QStringList childTexts() const {
        QStringList texts;
        for (const MenuNode& child : children)
            texts << child.text();
        return texts;
    }
    const MenuNode* child(const QString& label) const {
        for (const MenuNode& node : children)
            if (node.label() == label)
                return &node;
        return nullptr;
    }
};

// (ia{sv}av)
MenuNode readMenuNode(const QDBusArgument& argument) {
    MenuNode node;
    argument.beginStructure();
    argument >> node.id >> node.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        node.children.push_back(readMenuNode(child.variant().value<QDBusArgument>()));
    }
    argument.endArray();
    argument.endStructure();
    return node;
}

// The menu as a host shows it: AboutToShow on the root, then the whole layout.
std::optional<MenuNode> shownMenu(const QDBusConnection& bus, const QString& service,
                                  const QString& menuPath) {
    const QDBusMessage shown =
        call(bus, service, menuPath, kMenuInterface, QStringLiteral("AboutToShow"), {0});
    if (shown.type() != QDBusMessage::ReplyMessage)
        return std::nullopt;
    const QDBusMessage layout = call(bus, service, menuPath, kMenuInterface,
                                     QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2)
        return std::nullopt;
    return readMenuNode(layout.arguments().at(1).value<QDBusArgument>());
}

// --- Windows -----------------------------------------------------------------------------------

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

std::vector<QByteArray> visibleWindows(const TrayScene& scene, const QStringList& search) {
    const auto found =
        scene.x(QStringLiteral("xdotool"),
                QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} + search);
    std::vector<QByteArray> ids;
    if (found)
        for (const QByteArray& line : found->split('\n'))
            if (!line.trimmed().isEmpty())
                ids.push_back(line.trimmed());
    return ids;
}

// The viewable windows titled exactly `title`.
std::vector<QByteArray> windowsNamed(const TrayScene& scene, const QString& title) {
    return visibleWindows(
        scene, {QStringLiteral("--name"),
                QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$')});
}

struct WindowInfo {
    Geometry geometry;
    bool overrideRedirect = false;
};

std::optional<WindowInfo> windowInfo(const TrayScene& scene, const QByteArray& id) {
    const auto text =
        scene.x(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(id)});
    if (!text)
        return std::nullopt;
    const auto number = [&](const char* label) {
        const QRegularExpression pattern(QString::fromLatin1(label) +
                                         QStringLiteral(":\\s*(-?\\d+)"));
        return pattern.match(QString::fromUtf8(*text)).captured(1).toInt();
    };
    WindowInfo info;
    info.geometry = {number("Absolute upper-left X"), number("Absolute upper-left Y"),
                     number("Width"), number("Height")};
    info.overrideRedirect = text->contains("Override Redirect State: yes");
    return info;
}

// The one viewable window titled `title`, once there is exactly one.
std::optional<Geometry> waitForWindow(const TrayScene& scene, const QString& title) {
    std::vector<QByteArray> ids;
    if (!waitUntil([&] {
            ids = windowsNamed(scene, title);
            return ids.size() == 1;
        }))
        return std::nullopt;
    const auto info = windowInfo(scene, ids.front());
    return info ? std::optional(info->geometry) : std::nullopt;
}

bool waitForNoWindow(const TrayScene& scene, const QString& title) {
    return waitUntil([&] { return windowsNamed(scene, title).empty(); });
}

// Presses Escape until `closed` holds. The key goes to the window that has the keyboard, and a
// window that has just been mapped may not have it yet (a menu grabs it a moment later); once
// the window has closed, a further Escape meets nothing of ours.
bool pressEscapeUntil(const TrayScene& scene, const std::function<bool()>& closed) {
    return waitUntil([&] {
        if (closed())
            return true;
        scene.x(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")});
        return waitUntil(closed, 1s);
    });
}

// --- Expectations ------------------------------------------------------------------------------

// Whether the machine has an internal battery as the application counts one: a power supply
// of type Battery that does not belong to a device.
bool machineHasBattery() {
    const QDir supplies(QStringLiteral("/sys/class/power_supply"));
    for (const QString& name : supplies.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto read = [&](const char* file) {
            QFile f(supplies.filePath(name + QLatin1Char('/') + QLatin1String(file)));
            return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
        };
        if (read("type") == "Battery" && read("scope") != "Device")
            return true;
    }
    return false;
}

// The Ids of the items the configuration shows, leftmost first: one per kind, where it first
// shows.
QStringList shownIds(const Config& config) {
    QStringList ids;
    for (const ModuleConfig& module : config.modules) {
        const QString id = QStringLiteral("Morvanex.") + rawValue(module.kind);
        if (module.enabled && (module.kind != ModuleKind::battery || machineHasBattery()) &&
            !ids.contains(id))
            ids << id;
    }
    return ids;
}

// Every module that needs nothing beyond this machine, in the icon style: each item's image
// is then the module's symbol alone, the same on every machine and every tick.
Config iconConfig() {
    Config config = localConfig();
    for (ModuleConfig& module : config.modules) {
        module.enabled = module.kind != ModuleKind::weather &&
                         module.kind != ModuleKind::astronomy &&
                         module.kind != ModuleKind::combined;
        module.style = DisplayStyle::icon;
    }
    return config;
}

// Module → the pixmaps (1× then 2×) each variant of its icon-style image publishes.
using ExpectedImages = std::map<QString, std::map<QString, std::vector<Pixmap>>>;

ExpectedImages expectedImages(const QStringList& modules) {
    QProcess helper;
    helper.start(QStringLiteral(MORVANEX_TEST_ITEM_IMAGES), modules);
    ExpectedImages expected;
    if (!helper.waitForFinished(60000) || helper.exitCode() != 0) {
        ADD_FAILURE() << "the image helper failed: " << helper.readAllStandardError().toStdString();
        return expected;
    }
    for (const QByteArray& line : helper.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() != 6)
            continue;
        expected[QString::fromLatin1(fields[0])][QString::fromLatin1(fields[1])].push_back(
            {fields[3].toInt(), fields[4].toInt(), QByteArray::fromBase64(fields[5])});
    }
    return expected;
}

// A drawn item image at 1× and 2×: 22 and 44 pixels high, the 2× one twice as wide (give or
// take the rounding up of a fractional width), four bytes a pixel, and not one flat colour.
void expectItemPixmaps(const std::vector<Pixmap>& pixmaps, const QString& id) {
    SCOPED_TRACE(id.toStdString());
    ASSERT_EQ(pixmaps.size(), 2u);
    EXPECT_EQ(pixmaps[0].height, 22);
    EXPECT_EQ(pixmaps[1].height, 44);
    EXPECT_GT(pixmaps[0].width, 0);
    EXPECT_GE(pixmaps[1].width, 2 * pixmaps[0].width - 1);
    EXPECT_LE(pixmaps[1].width, 2 * pixmaps[0].width);
    for (const Pixmap& pixmap : pixmaps) {
        EXPECT_EQ(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
        bool uniform = true;
        for (qsizetype i = 4; i + 4 <= pixmap.bytes.size() && uniform; i += 4)
            uniform = pixmap.bytes.mid(i, 4) == pixmap.bytes.left(4);
        EXPECT_FALSE(uniform) << pixmap.width << "x" << pixmap.height;
    }
}

// A scene with the application running and every item it shows registered; the items by Id.
class RunningTray {
public:
    explicit RunningTray(const Config& config, TrayScene::Host host = TrayScene::Host::watcher)
        : scene(host), expectedIds(shownIds(config)) {
        storeSettings(config);
        if (!scene.failure().isEmpty()) {
            ADD_FAILURE() << scene.failure().toStdString();
            return;
        }
        if (!scene.startApp()) {
            ADD_FAILURE() << "morvanex did not start";
            return;
        }
        if (host != TrayScene::Host::xembedTray &&
            !waitUntil([this] { return scene.registeredItems().size() >= expectedIds.size(); })) {
            ADD_FAILURE() << "items registered: "
                          << scene.registeredItems().join(QStringLiteral(", ")).toStdString()
                          << "\n"
                          << scene.appErrors().toStdString();
            return;
        }
        items = itemsById(scene);
        ready = true;
    }

    // SIGTERM ends the application normally.
    void expectCleanExit() {
        const std::optional<int> status = scene.terminateApp();
        EXPECT_TRUE(exitedCleanly(status, scene.appErrors()));
    }

    TrayScene scene;
    QStringList expectedIds;
    std::map<QString, QString> items; // Id → service
    bool ready = false;
};

// --- The tests ---------------------------------------------------------------------------------

TEST(TrayApp, PublishesOneItemPerShownModuleDrawnByTheRendererAndFlushesHistoryOnSigterm) {
    SKIP_WITHOUT(TrayScene::Host::watcher);
    const Config config = iconConfig();
    RunningTray tray(config);
    ASSERT_TRUE(tray.ready);
    const QDBusConnection bus = tray.scene.bus();

    QStringList ids;
    for (const auto& [id, service] : tray.items)
        ids << id;
    QStringList wanted = tray.expectedIds;
    wanted.sort();
    EXPECT_EQ(ids, wanted);
    EXPECT_EQ(tray.scene.registeredItems().size(), tray.expectedIds.size())
        << tray.scene.registeredItems().join(QStringLiteral(", ")).toStdString();

    QStringList modules;
    for (const QString& id : tray.expectedIds)
        modules << id.section(QLatin1Char('.'), 1);
    const ExpectedImages expected = expectedImages(modules);
    for (const auto& [id, service] : tray.items) {
        const QString module = id.section(QLatin1Char('.'), 1);
        SCOPED_TRACE(id.toStdString());
        std::vector<Pixmap> published;
        ASSERT_TRUE(waitUntil([&] {
            published = iconPixmaps(bus, service);
            return !published.empty();
        }));
        expectItemPixmaps(published, id);
        // The battery's symbol shows its level, which only the application knows.
        if (module == rawValue(ModuleKind::battery))
            continue;
        const auto variants = expected.find(module);
        ASSERT_NE(variants, expected.end());
        bool matched = false;
        for (const auto& [variant, pixmaps] : variants->second)
            matched = matched || pixmaps == published;
        EXPECT_TRUE(matched) << "published " << published[0].width << "x" << published[0].height
                             << ", expected " << variants->second.begin()->second[0].width << "x"
                             << variants->second.begin()->second[0].height;
    }

    // A few ticks get recorded; the history is written every half minute, and on the way out.
    QElapsedTimer running;
    running.start();
    waitUntil([&] { return running.elapsed() > 3000; });
    EXPECT_EQ(tray.scene.registeredItems().size(), tray.expectedIds.size());
    tray.expectCleanExit();
    const QString database = tray.scene.dataHome() + QStringLiteral("/Morvanex/history.sqlite");
    ASSERT_TRUE(QFile::exists(database));
    EXPECT_GT(historyScalar(QStringLiteral("SELECT COUNT(*) FROM raw"), database).value_or(-1), 0);
}

TEST(TrayApp, ActivateOpensTheDropdownUnderThePointAndASecondActivateOrEscapeClosesIt) {
    SKIP_WITHOUT(TrayScene::Host::watcher);
    RunningTray tray(localConfig());
    ASSERT_TRUE(tray.ready);
    ASSERT_FALSE(tray.items.empty());
    const QDBusConnection bus = tray.scene.bus();
    const QString service = tray.items.begin()->second;

    constexpr int width = 340;
    constexpr int right = TrayScene::screenWidth - width - 8;
    constexpr int bottom = TrayScene::screenHeight;
    struct Case {
        const char* name;
        int x, y;
        int left;                  // the panel's expected left edge
        std::optional<int> top;    // for a top bar: 5 under the 1×1 anchor
        std::optional<int> bottom; // for a bottom bar: 5 above it
    };
    const Case cases[] = {
        {"centred under the point", 700, 10, 531, 16, {}},
        {"kept off the left edge", 20, 10, 8, 16, {}},
        {"kept off the right edge", 1430, 10, right, 16, {}},
        {"above a bottom bar", 700, bottom - 10, 531, {}, bottom - 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activate(bus, service, c.x, c.y);
        const std::optional<Geometry> shown = waitForWindow(tray.scene, kDropdownTitle);
        ASSERT_TRUE(shown) << tray.scene.appErrors().toStdString();
        EXPECT_EQ(shown->x, c.left) << *shown;
        EXPECT_EQ(shown->width, width) << *shown;
        EXPECT_GT(shown->height, 0) << *shown;
        EXPECT_LE(shown->height, TrayScene::screenHeight - 40) << *shown;
        if (c.top) {
            EXPECT_EQ(shown->y, *c.top) << *shown;
        }
        if (c.bottom) {
            EXPECT_EQ(shown->y + shown->height, *c.bottom) << *shown;
        }
        // The same item again closes it.
        activate(bus, service, c.x, c.y);
        EXPECT_TRUE(waitForNoWindow(tray.scene, kDropdownTitle));
    }

    // Escape closes it too.
    activate(bus, service, 700, 10);
    const std::optional<Geometry> shown = waitForWindow(tray.scene, kDropdownTitle);
    ASSERT_TRUE(shown);
    const std::vector<QByteArray> panel = windowsNamed(tray.scene, kDropdownTitle);
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_TRUE(tray.scene.x(QStringLiteral("xdotool"),
                             {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                              QString::fromLatin1(panel.front())}));
    EXPECT_TRUE(pressEscapeUntil(tray.scene,
                                 [&] { return windowsNamed(tray.scene, kDropdownTitle).empty(); }));

    tray.expectCleanExit();
}

TEST(TrayApp, ContextMenuOffersKeepAwakeSettingsAndQuitAndKeepAwakeShowsTheCup) {
    SKIP_WITHOUT(TrayScene::Host::watcher);
    const Config config = localConfig();
    RunningTray tray(config);
    ASSERT_TRUE(tray.ready);
    const QDBusConnection bus = tray.scene.bus();
    ASSERT_FALSE(tray.expectedIds.isEmpty());
    // The cup joins the leftmost item: the first shown module.
    const QString leftmost = tray.items.at(tray.expectedIds.front());
    const QString menuPath =
        itemProperty(bus, leftmost, QStringLiteral("Menu")).value<QDBusObjectPath>().path();
    ASSERT_FALSE(menuPath.isEmpty());

    const std::optional<MenuNode> menu = shownMenu(bus, leftmost, menuPath);
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->childTexts(),
              (QStringList{"Keep Awake", "—", "Morvanex Settings…", "—", "Quit Morvanex"}));
    const MenuNode* keepAwake = menu->child(QStringLiteral("Keep Awake"));
    ASSERT_TRUE(keepAwake);
    EXPECT_EQ(keepAwake->properties.value(QStringLiteral("children-display")).toString(),
              QStringLiteral("submenu"));
    EXPECT_EQ(keepAwake->childTexts(),
              (QStringList{"30 minutes", "1 hour", "2 hours", "Until turned off"}));
    const MenuNode* hour = keepAwake->child(QStringLiteral("1 hour"));
    ASSERT_TRUE(hour);

    std::vector<Pixmap> before;
    ASSERT_TRUE(waitUntil([&] {
        before = iconPixmaps(bus, leftmost);
        return !before.empty();
    }));
    const QDBusMessage clicked = call(
        bus, leftmost, menuPath, kMenuInterface, QStringLiteral("Event"),
        {hour->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    EXPECT_EQ(clicked.type(), QDBusMessage::ReplyMessage) << clicked.errorMessage().toStdString();
    std::vector<Pixmap> after;
    EXPECT_TRUE(waitUntil([&] {
        after = iconPixmaps(bus, leftmost);
        return !after.empty() && after[0].width > before[0].width;
    })) << "the leftmost item stayed "
        << before[0].width << " wide\n"
        << tray.scene.appErrors().toStdString();
    EXPECT_EQ(tray.scene.locksTaken(), 1);
    // Only the leftmost item shows the cup.
    for (const auto& [id, service] : tray.items) {
        if (service != leftmost)
            expectItemPixmaps(iconPixmaps(bus, service), id);
    }

    const std::optional<MenuNode> awake = shownMenu(bus, leftmost, menuPath);
    ASSERT_TRUE(awake);
    ASSERT_FALSE(awake->children.empty());
    const MenuNode& title = awake->children.front();
    EXPECT_TRUE(title.label().startsWith(QStringLiteral("Keep Awake: Until ")))
        << title.label().toStdString();
    EXPECT_NE(title.label(), QStringLiteral("Keep Awake: Until turned off"));
    EXPECT_EQ(title.childTexts(), (QStringList{"30 minutes", "1 hour", "2 hours",
                                               "Until turned off", "—", "Turn Off"}));

    // The menu a host asks the item itself to show pops up at the point, over everything.
    const auto popups = [&] {
        std::vector<Geometry> found;
        for (const QByteArray& id : visibleWindows(
                 tray.scene, {QStringLiteral("--pid"),
                              QString::number(tray.scene.app().processId()), QStringLiteral(".")}))
            if (const auto info = windowInfo(tray.scene, id); info && info->overrideRedirect)
                found.push_back(info->geometry);
        return found;
    };
    activate(bus, leftmost, 600, 400, QStringLiteral("ContextMenu"));
    std::vector<Geometry> shown;
    ASSERT_TRUE(waitUntil([&] {
        shown = popups();
        return !shown.empty();
    })) << tray.scene.appErrors().toStdString();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().x, 600) << shown.front();
    EXPECT_EQ(shown.front().y, 400) << shown.front();
    EXPECT_TRUE(pressEscapeUntil(tray.scene, [&] { return popups().empty(); }));

    tray.expectCleanExit();
}

TEST(TrayApp, ASecondStartShowsTheFirstOnesSettingsAndEnds) {
    SKIP_WITHOUT(TrayScene::Host::watcher);
    RunningTray tray(localConfig());
    ASSERT_TRUE(tray.ready);
    EXPECT_TRUE(windowsNamed(tray.scene, kSettingsTitle).empty());

    const RunResult second = runMorvanex({}, tray.scene.appEnvironment());
    EXPECT_EQ(second.exitCode, 0) << second.standardError.toStdString();
    const std::optional<Geometry> settings = waitForWindow(tray.scene, kSettingsTitle);
    EXPECT_TRUE(settings) << tray.scene.appErrors().toStdString();
    // The first start still runs, with its items as they were.
    EXPECT_EQ(tray.scene.app().state(), QProcess::Running);
    EXPECT_EQ(tray.scene.registeredItems().size(), tray.expectedIds.size());

    tray.expectCleanExit();
}

// The watcher's RegisteredStatusNotifierItems as a host reads it, as item Ids.
QStringList registeredIds(TrayScene& scene) {
    const QDBusMessage reply =
        call(scene.bus(), QStringLiteral("org.kde.StatusNotifierWatcher"),
             QStringLiteral("/StatusNotifierWatcher"),
             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.kde.StatusNotifierWatcher"),
              QStringLiteral("RegisteredStatusNotifierItems")});
    QStringList ids;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return ids;
    for (const QString& service :
         reply.arguments().first().value<QDBusVariant>().variant().toStringList())
        ids << itemId(scene.bus(), service);
    return ids;
}

QStringList reversed(QStringList list) {
    std::reverse(list.begin(), list.end());
    return list;
}

// The registrations the running watcher took, repeats included, as item Ids.
QStringList registrationIds(TrayScene& scene) {
    QStringList ids;
    for (const QString& service : scene.registeredItems())
        ids << itemId(scene.bus(), service);
    return ids;
}

// Ids as one line, for readable comparisons.
std::string line(const QStringList& ids) {
    return ids.join(QStringLiteral(", ")).toStdString();
}

// Waits until the watcher lists `count` items and then a moment longer, for any late repeat;
// how long the list took to fill, in milliseconds.
qint64 settle(TrayScene& scene, qsizetype count) {
    QElapsedTimer filled;
    filled.start();
    EXPECT_TRUE(waitUntil([&] { return registeredIds(scene).size() == count; }))
        << registeredIds(scene).join(QStringLiteral(", ")).toStdString() << "\n"
        << scene.appErrors().toStdString();
    const qint64 took = filled.elapsed();
    QElapsedTimer settled;
    settled.start();
    waitUntil([&] { return settled.elapsed() > 1000; });
    return took;
}

struct HostCase {
    const char* name;
    TrayScene::Host host;
    bool insertsLeftmost; // else the panel appends new items at the right
};
const HostCase kHosts[] = {
    {"an appending panel", TrayScene::Host::watcher, false},
    {"GNOME Shell", TrayScene::Host::gnomeShellWatcher, true},
};

// An order unlike the default one, with a module off in the middle.
Config reorderedConfig() {
    Config config = iconConfig();
    std::reverse(config.modules.begin(), config.modules.end());
    for (ModuleConfig& module : config.modules)
        if (module.kind == ModuleKind::memory)
            module.enabled = false;
    return config;
}

TEST(TrayApp, ItemsRegisterOnceEachInTheSequenceThatShowsTheConfiguredOrderOnTheHost) {
    SKIP_WITHOUT(TrayScene::Host::watcher);
    for (const HostCase& host : kHosts) {
        SCOPED_TRACE(host.name);
        RunningTray tray(reorderedConfig(), host.host);
        ASSERT_TRUE(tray.ready);
        const QStringList wanted =
            host.insertsLeftmost ? reversed(tray.expectedIds) : tray.expectedIds;
        settle(tray.scene, tray.expectedIds.size());
        EXPECT_EQ(line(registeredIds(tray.scene)), line(wanted));
        EXPECT_EQ(line(registrationIds(tray.scene)), line(wanted));
        tray.expectCleanExit();
    }
}

TEST(TrayApp, AfterEachOfFiveWatcherRestartsEveryItemIsRegisteredOnceInOrder) {
    SKIP_WITHOUT(TrayScene::Host::watcher);
    for (const HostCase& host : kHosts) {
        SCOPED_TRACE(host.name);
        RunningTray tray(reorderedConfig(), host.host);
        ASSERT_TRUE(tray.ready);
        const QStringList wanted =
            host.insertsLeftmost ? reversed(tray.expectedIds) : tray.expectedIds;
        settle(tray.scene, tray.expectedIds.size());
        // Some watchers refuse the first registrations they get, before they are ready.
        for (const int refuse : {0, 1, 2, 0, 3}) {
            SCOPED_TRACE(testing::Message() << "a restart refusing " << refuse);
            ASSERT_TRUE(tray.scene.restartWatcher(refuse)) << tray.scene.failure().toStdString();
            // How fast, the note says; a sanitizer build on a loaded machine is slow.
            std::cerr << "note: every item listed again after "
                      << settle(tray.scene, tray.expectedIds.size()) << " ms\n";
            EXPECT_EQ(line(registeredIds(tray.scene)), line(wanted));
            EXPECT_EQ(line(registrationIds(tray.scene)), line(wanted));
        }
        EXPECT_EQ(tray.scene.app().state(), QProcess::Running);
        tray.expectCleanExit();
    }
}

TEST(TrayApp, AWatcherThatStartsAfterTheItemsAndThenRestartsListsEveryItemOnceInOrder) {
    SKIP_WITHOUT(TrayScene::Host::watcher);
    // GNOME Shell's watcher also takes the items it finds on the bus when it starts, as after
    // the shell restarts or its extension is turned off and on (at every screen unlock).
    for (const HostCase& host : kHosts) {
        SCOPED_TRACE(host.name);
        const Config config = reorderedConfig();
        const QStringList expected = shownIds(config);
        const QStringList wanted = host.insertsLeftmost ? reversed(expected) : expected;
        storeSettings(config);
        TrayScene scene(host.host);
        ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
        ASSERT_TRUE(scene.stopWatcher());
        ASSERT_TRUE(scene.startApp());
        // The items are on the bus, with no watcher to tell.
        EXPECT_TRUE(waitUntil([&] { return scene.appConnections() >= expected.size(); }))
            << scene.appConnections() << " connections\n"
            << scene.appErrors().toStdString();

        ASSERT_TRUE(scene.startWatcher()) << scene.failure().toStdString();
        settle(scene, expected.size());
        EXPECT_EQ(line(registeredIds(scene)), line(wanted));
        EXPECT_EQ(line(registrationIds(scene)), line(wanted));

        for (int restart = 1; restart <= 2; ++restart) {
            SCOPED_TRACE(testing::Message() << "restart " << restart);
            ASSERT_TRUE(scene.restartWatcher()) << scene.failure().toStdString();
            settle(scene, expected.size());
            EXPECT_EQ(line(registeredIds(scene)), line(wanted));
            EXPECT_EQ(line(registrationIds(scene)), line(wanted));
        }

        const std::optional<int> status = scene.terminateApp();
        EXPECT_TRUE(exitedCleanly(status, scene.appErrors()));
    }
}

TEST(TrayApp, ThousandsOfRepeatedModulesGiveOneItemPerKindAndSigtermIsAnsweredDuringStartUp) {
    SKIP_WITHOUT(TrayScene::Host::watcher);
    Config config = iconConfig();
    const std::vector<ModuleConfig> once = config.modules;
    config.modules.clear();
    for (int i = 0; i < 10000 / int(once.size()) + 1; ++i)
        config.modules.insert(config.modules.end(), once.begin(), once.end());
    {
        RunningTray tray(config);
        ASSERT_TRUE(tray.ready);
        Config single = config;
        single.modules = once;
        const QStringList wanted = shownIds(single);
        QStringList ids;
        EXPECT_TRUE(waitUntil([&] {
            ids = registeredIds(tray.scene);
            return ids.size() == wanted.size();
        }));
        EXPECT_EQ(ids, wanted);
        // No more come.
        QElapsedTimer settled;
        settled.start();
        waitUntil([&] { return settled.elapsed() > 1000; });
        EXPECT_EQ(registeredIds(tray.scene).size(), wanted.size());
        tray.expectCleanExit();
    }

    // SIGTERM at moments along the start-up with the same list ends the process in time:
    // before the application catches it, by its default action (nothing is recorded yet);
    // after, through the normal way out.
    for (const int delay : {0, 50, 150, 400, 1000, 2000, 3500}) {
        SCOPED_TRACE(testing::Message() << "SIGTERM " << delay << " ms after the start");
        TrayScene scene(TrayScene::Host::watcher);
        ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
        ASSERT_TRUE(scene.startApp());
        QElapsedTimer started;
        started.start();
        waitUntil([&] { return started.elapsed() >= delay; }, 5s);
        QElapsedTimer answered;
        answered.start();
        ::kill(pid_t(scene.app().processId()), SIGTERM);
        // Answered, not fast: before, SIGTERM went unanswered for minutes. How fast the way out
        // is, the shutdown benchmark measures; a sanitizer build on a loaded machine is slow.
        EXPECT_TRUE(scene.app().waitForFinished(10000))
            << "still running " << answered.elapsed() << " ms after SIGTERM";
        const ExitJudgement judgement = scene.app().exitStatus() == QProcess::NormalExit
                                            ? judgeExit(scene.app().exitCode(), scene.appErrors())
                                            : ExitJudgement::failed;
        if (judgement == ExitJudgement::leakCheckMissing)
            noteMissingLeakCheck();
        const bool clean = judgement != ExitJudgement::failed;
        const bool bySignal =
            scene.app().exitStatus() == QProcess::CrashExit && scene.app().exitCode() == SIGTERM;
        EXPECT_TRUE(clean || bySignal)
            << "status " << scene.app().exitStatus() << " code " << scene.app().exitCode() << "\n"
            << scene.appErrors().toStdString();
    }
}

TEST(TrayApp, WithoutAWatcherTheItemsSitInAnXEmbedTray) {
    SKIP_WITHOUT(TrayScene::Host::xembedTray);
    RunningTray tray(localConfig(), TrayScene::Host::xembedTray);
    ASSERT_TRUE(tray.ready);
    // Each item is a tray icon window of the application's, embedded in the tray's panel.
    const auto embedded = [&] {
        int count = 0;
        for (const QByteArray& panel : visibleWindows(
                 tray.scene, {QStringLiteral("--classname"), QStringLiteral("^panel$")})) {
            const auto tree = tray.scene.x(
                QStringLiteral("xwininfo"),
                {QStringLiteral("-tree"), QStringLiteral("-id"), QString::fromLatin1(panel)});
            if (tree)
                count += int(tree->count("(\"morvanex\" \"Morvanex\")"));
        }
        return count;
    };
    int count = 0;
    EXPECT_TRUE(waitUntil([&] {
        count = embedded();
        return count == tray.expectedIds.size();
    })) << count
        << " embedded\n"
        << tray.scene.appErrors().toStdString();

    tray.expectCleanExit();
}

} // namespace
