/*
 * Tests StatusItem against a private test bus held by the fixture, which also provides a watcher
 * to register with and a client for calls and signal recording. Most tests start the watcher,
 * build an item that connects to that bus's address, feed it images or a menu provider, then read
 * its StatusNotifierItem and dbusmenu objects back over the bus. Signal counts are only read after
 * a reply (roundTrip) or a poll (waitUntil), because emissions and registration arrive
 * asynchronously. The last tests cover the tray icon fallback used while no watcher exists or the
 * bus cannot be reached, and the square pictures published when a panel shows labels.
 */
#include "ui/tray/StatusItem.h"

#include "SniTestBus.h"
#include "platform/DesktopColorScheme.h"
#include "support/DBusSignalRecorder.h"
#include "support/Wait.h"
#include "ui/tray/DBusMenuTypes.h"
#include "ui/tray/LabelPicture.h"
#include "ui/tray/SniTypes.h"
#include "ui/tray/TrayIconFallback.h"

#include <QSignalSpy>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// D-Bus interface names for the item and its exported menu; the item object always lives at
// kItemPath.
const QString kItem = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");
const QString kMenu = QStringLiteral("com.canonical.dbusmenu");

// A coloured bar and a text: as a template, the bar takes the text's colour.
MenuBarImage cpuImage(const char* percent, bool monochrome = false) {
    // The guide "100%" is what the item publishes as XAyatanaLabelGuide, alongside the actual text
    // as the label.
    return MenuBarRenderer::image({MenuBarBar{0.5, Tint::green},
                                   MenuBarText{QString::fromUtf8(percent), QStringLiteral("100%")}},
                                  monochrome);
}

// Each test gets its own SniTestBus, so registrations and bus names never carry over between
// tests.
struct StatusItemTest : testing::Test {
    test::SniTestBus sni;

    // A failed ASSERT in SetUp stops the test body from running against a dead bus.
    void SetUp() override { ASSERT_TRUE(sni.bus.isRunning()); }

    // The third argument points the item at the test bus instead of the user's session bus.
    std::unique_ptr<StatusItem> makeItem() {
        return std::make_unique<StatusItem>(QStringLiteral("Morvanex.cpu"),
                                            QStringLiteral("Morvanex — CPU"), sni.bus.address());
    }
    // Asks over the bus under the item's unique name; when nobody answers, the result is an
    // invalid QVariant, which later tests rely on.
    QVariant itemProperty(const StatusItem& item, const char* name) {
        return sni.property(item.registeredName(), kItemPath, kItem, QString::fromUtf8(name));
    }
    // A call to the item whose answer comes after every signal the item sent before it.
    void roundTrip(const StatusItem& item) { itemProperty(item, "Id"); }
};

// The pixels of an image as ARGB words, each read back from big-endian bytes.
QList<quint32> wordsOf(const SniPixmap& pixmap) {
    // The i + 4 <= size bound drops a trailing partial word, so 10 bytes yield 2 words; reading
    // big-endian makes each word equal QImage::pixel's ARGB value on any host.
    QList<quint32> words;
    for (qsizetype i = 0; i + 4 <= pixmap.bytes.size(); i += 4)
        words.append(qFromBigEndian<quint32>(pixmap.bytes.constData() + i));
    return words;
}

QList<quint32> wordsOf(const QImage& image) {
    // Converting first means both sides of a comparison share one pixel format, whatever format
    // the drawn image came in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    QList<quint32> words;
    // Row-major order, matching the byte layout of an SniPixmap.
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            words.append(argb.pixel(x, y));
    return words;
}

} // namespace

TEST_F(StatusItemTest, RegistersWithTheWatcherAndPublishesItsProperties) {
    // The watcher runs before the item exists, so the item registers as part of starting up.
    ASSERT_TRUE(sni.watcher.start());
    auto item = makeItem();
    EXPECT_TRUE(item->usesWatcher());
    // Registration is asynchronous, so poll until the watcher has heard of it.
    ASSERT_TRUE(test::waitUntil([&] { return !sni.watcher.registrations().isEmpty(); }));
    EXPECT_EQ(sni.watcher.registrations(), QStringList{item->registeredName()});
    // Known by its connection's unique name alone: a panel that looks for items by their bus
    // names finds no second name to show it under.
    const QDBusMessage names =
        sni.call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    // Any owned name beginning with the item interface name would be a second name for the same
    // item.
    for (const QString& owned : names.arguments().value(0).toStringList())
        EXPECT_FALSE(owned.startsWith(kItem)) << owned.toStdString();

    const MenuBarImage image = cpuImage("23%");
    // The image is set before reading properties so that the label and pixmaps have content.
    item->setImage(image);

    EXPECT_EQ(itemProperty(*item, "Category").toString(), "ApplicationStatus");
    EXPECT_EQ(itemProperty(*item, "Id").toString(), "Morvanex.cpu");
    EXPECT_EQ(itemProperty(*item, "Title").toString(), "Morvanex — CPU");
    EXPECT_EQ(itemProperty(*item, "Status").toString(), "Active");
    // The picture travels only as pixmaps, never as a themed icon name.
    EXPECT_EQ(itemProperty(*item, "IconName").toString(), "");
    EXPECT_EQ(itemProperty(*item, "ItemIsMenu").toBool(), false);
    EXPECT_EQ(itemProperty(*item, "Menu").value<QDBusObjectPath>().path(), "/MenuBar");
    EXPECT_EQ(itemProperty(*item, "XAyatanaLabel").toString(), "23%");
    EXPECT_EQ(itemProperty(*item, "XAyatanaLabelGuide").toString(), "100%");

    const auto tip = test::fromBus<SniToolTip>(itemProperty(*item, "ToolTip"));
    EXPECT_EQ(tip.title, "Morvanex — CPU");
    EXPECT_EQ(tip.iconName, "");

    const auto pixmaps = test::fromBus<SniPixmaps>(itemProperty(*item, "IconPixmap"));
    // One pixmap per scale, ratio 1 then 2.
    ASSERT_EQ(pixmaps.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const double ratio = i + 1;
        SCOPED_TRACE(ratio);
        // Drawn with the item's current appearance so the comparison holds whether the desktop is
        // light or dark.
        const QImage drawn = image.toImage(item->appearance(), ratio);
        // Width is rounded up per scale: a width of 30.5 would give 31 at ratio 1 and 61 at ratio
        // 2, while height is 22 and 44.
        EXPECT_EQ(pixmaps[i].width, int(std::ceil(image.size().width() * ratio)));
        EXPECT_EQ(pixmaps[i].height, int(22 * ratio));
        EXPECT_EQ(wordsOf(pixmaps[i]), wordsOf(drawn));
    }

    // Every property at once, as panels ask on first sight.
    const QDBusMessage all = sni.call(item->registeredName(), kItemPath,
                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                      QStringLiteral("GetAll"), {kItem});
    // On failure the bus error text is printed with the assertion.
    ASSERT_EQ(all.type(), QDBusMessage::ReplyMessage) << all.errorMessage().toStdString();
    const auto properties = test::fromBus<QVariantMap>(all.arguments().front());
    EXPECT_TRUE(properties.contains("IconPixmap"));
    EXPECT_TRUE(properties.contains("XAyatanaLabel"));

    const QString service = item->registeredName();
    // Destroying the item closes its connection, so its unique name loses its owner.
    item.reset();
    EXPECT_FALSE(sni.hasOwner(service)); // left the bus
}

TEST_F(StatusItemTest, AnnouncesIconAndLabelOnlyWhenTheyChange) {
    ASSERT_TRUE(sni.watcher.start());
    auto item = makeItem();
    // Recorders subscribe before the first setImage so its signals cannot be missed.
    test::DBusSignalRecorder icons(sni.client, item->registeredName(), kItemPath, kItem, "NewIcon");
    test::DBusSignalRecorder labels(sni.client, item->registeredName(), kItemPath, kItem,
                                    "XAyatanaNewLabel");
    ASSERT_TRUE(icons.isConnected() && labels.isConnected());

    item->setImage(cpuImage("23%"));
    // XAyatanaNewLabel carries the label and its guide as two arguments.
    ASSERT_TRUE(test::waitUntil([&] { return icons.count() == 1 && labels.count() == 1; }));
    EXPECT_EQ(labels.received().back(), (QVariantList{"23%", "100%"}));

    item->setImage(cpuImage("23%")); // the same picture again
    // Any signal sent before this reply has arrived by the time it returns, so an unchanged count
    // proves nothing was emitted.
    roundTrip(*item);
    EXPECT_EQ(icons.count(), 1);
    EXPECT_EQ(labels.count(), 1);

    item->setImage(cpuImage("57%"));
    ASSERT_TRUE(test::waitUntil([&] { return icons.count() == 2 && labels.count() == 2; }));
    EXPECT_EQ(labels.received().back(), (QVariantList{"57%", "100%"}));

    // A template of the same parts is another picture, with the same label.
    item->setImage(cpuImage("57%", true));
    // Monochrome changes the pixels and so gives a new icon; the text is unchanged, so no new
    // label signal follows.
    ASSERT_TRUE(test::waitUntil([&] { return icons.count() == 3; }));
    roundTrip(*item);
    EXPECT_EQ(labels.count(), 2);
}

// Every tick hands every item its image: an item draws and announces a picture only when what
// it shows changed, and draws again when the desktop turns light or dark.
TEST_F(StatusItemTest, DrawsOnlyWhenWhatItShowsChanges) {
    ASSERT_TRUE(sni.watcher.start());
    auto item = makeItem();
    test::DBusSignalRecorder icons(sni.client, item->registeredName(), kItemPath, kItem, "NewIcon");
    ASSERT_TRUE(icons.isConnected());
    // What the item hears of the desktop's light or dark preference.
    auto* scheme = item->findChild<platform::DesktopColorScheme*>();
    ASSERT_NE(scheme, nullptr);
    using Preference = platform::DesktopColorScheme::Preference;
    // No image has been set yet, so this must not draw: the first step expects exactly one
    // drawing.
    emit scheme->changed(Preference::dark); // as the item starts: nothing to draw yet

    // A history of 30 readings ending in `newest`; `oldest` lies before the last twenty.
    const auto history = [](double newest, double oldest = 0.4) {
        std::vector<double> values(30, 0.4);
        values.front() = oldest;
        values.back() = newest;
        return values;
    };
    const auto image = [](std::vector<double> values, const char* text, bool monochrome = false) {
        return MenuBarRenderer::image(
            {MenuBarGraph{std::move(values), Tint::blue},
             MenuBarText{QString::fromUtf8(text), QStringLiteral("100%")}},
            monochrome);
    };
    struct Step {
        const char* what;
        MenuBarImage image;
        bool draws;
    };
    // Change is judged by what would be drawn, not by the raw values: 0.01 differs visibly from
    // 0.4 and draws, but 0.012 looks the same as 0.01 and does not.
    const Step steps[] = {
        {"the first image", image(history(0.4), "1%"), true},
        {"the same again", image(history(0.4), "1%"), false},
        {"a reading before the last twenty", image(history(0.4, 0.9), "1%"), false},
        {"the newest too low to draw", image(history(0.01), "1%"), true},
        {"another newest too low to draw", image(history(0.012), "1%"), false},
        {"a newest that shows", image(history(0.5), "1%"), true},
        {"another text", image(history(0.5), "50%"), true},
        {"the same as a template", image(history(0.5), "50%", true), true},
        {"that again", image(history(0.5), "50%", true), false},
    };
    // Running total of expected drawings, checked after every step.
    int drawings = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        item->setImage(step.image);
        drawings += step.draws ? 1 : 0;
        // drawings() is counted during setImage itself, while the NewIcon count is only read after
        // a round trip.
        EXPECT_EQ(item->drawings(), drawings);
        roundTrip(*item);
        EXPECT_EQ(icons.count(), drawings);
    }

    // The desktop turns light, then dark: each turn draws the same image anew and announces it.
    const MenuBarImage shown = steps[std::size(steps) - 1].image;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        SCOPED_TRACE(appearance == Appearance::light ? "light" : "dark");
        emit scheme->changed(appearance == Appearance::light ? Preference::light
                                                             : Preference::dark);
        ASSERT_EQ(item->appearance(), appearance);
        // The scheme change alone redraws, adding exactly one drawing without any new setImage.
        EXPECT_EQ(item->drawings(), ++drawings);
        ASSERT_TRUE(test::waitUntil([&] { return icons.count() == drawings; }));
        const auto pixmaps = test::fromBus<SniPixmaps>(itemProperty(*item, "IconPixmap"));
        ASSERT_EQ(pixmaps.size(), 2);
        // pixmaps[1] is the ratio-2 pixmap; a template is tinted for the current appearance.
        EXPECT_EQ(wordsOf(pixmaps[1]), wordsOf(shown.toTintedImage(appearance, 2)));
        // Handing over the same image after the redraw must not draw again.
        item->setImage(shown);
        EXPECT_EQ(item->drawings(), drawings);
    }
}

TEST_F(StatusItemTest, ClicksReachTheApplication) {
    ASSERT_TRUE(sni.watcher.start());
    auto item = makeItem();
    int fills = 0;
    // The provider is called each time the menu is filled; fills counts those calls.
    item->setMenuProvider([&](QMenu& menu) {
        ++fills;
        menu.addAction(QStringLiteral("Quit Morvanex"));
    });
    QSignalSpy activated(item.get(), &StatusItem::activated);
    QSignalSpy aboutToShow(item.get(), &StatusItem::menuAboutToShow);

    struct Row {
        const char* method;
        int x, y;
    };
    // Both activation methods emit activated with a 1×1 rectangle at the coordinates the panel
    // passed.
    for (const Row& row : {Row{"Activate", 120, 4}, Row{"SecondaryActivate", 300, 12}}) {
        SCOPED_TRACE(row.method);
        activated.clear();
        const QDBusMessage reply =
            sni.call(item->registeredName(), kItemPath, kItem, row.method, {row.x, row.y});
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        ASSERT_EQ(activated.size(), 1);
        EXPECT_EQ(activated.front().front().toRect(), QRect(row.x, row.y, 1, 1));
    }

    const int before = fills;
    // The reply is not checked here; what matters is that the item emits menuAboutToShow and fills
    // the menu exactly once.
    sni.call(item->registeredName(), kItemPath, kItem, "ContextMenu", {50, 5});
    EXPECT_EQ(aboutToShow.size(), 1);
    EXPECT_EQ(fills, before + 1); // filled afresh for this showing

    const QDBusMessage scroll = sni.call(item->registeredName(), kItemPath, kItem, "Scroll",
                                         {3, QStringLiteral("vertical")});
    // Scroll is answered but does not count as an activation, so activated stays at 1.
    EXPECT_EQ(scroll.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(activated.size(), 1);
}

TEST_F(StatusItemTest, ExportsTheContextMenuForPanelsThatDrawIt) {
    ASSERT_TRUE(sni.watcher.start());
    auto item = makeItem();
    int fills = 0;
    QString chosen;
    item->setMenuProvider([&](QMenu& menu) {
        ++fills;
        // Six top-level entries in order: submenu, separator, disabled item, checkable item, item
        // with a shortcut, and a label that records the fill count.
        QMenu* sub = menu.addMenu(QStringLiteral("Keep Awake: Until turned off"));
        for (const char* title : {"30 minutes", "1 hour"})
            QObject::connect(sub->addAction(QString::fromUtf8(title)), &QAction::triggered,
                             [&chosen, title] { chosen = QString::fromUtf8(title); });
        menu.addSeparator();
        QAction* disabled = menu.addAction(QStringLiteral("Show_all"));
        disabled->setEnabled(false);
        QAction* check = menu.addAction(QStringLiteral("Pinned"));
        check->setCheckable(true);
        check->setChecked(true);
        menu.addAction(QStringLiteral("Quit Morvanex"))->setShortcut(QKeySequence("Ctrl+Q"));
        menu.addAction(QStringLiteral("Fill %1").arg(fills));
    });
    const QString service = item->registeredName();
    const QString path = StatusItem::menuPath();

    // dbusmenu protocol version 3 and status "normal" are read as plain properties.
    EXPECT_EQ(sni.property(service, path, kMenu, "Version").toUInt(), 3u);
    EXPECT_EQ(sni.property(service, path, kMenu, "Status").toString(), "normal");

    auto layout = [&] {
        const QDBusMessage reply =
            sni.call(service, path, kMenu, "GetLayout", {0, -1, QStringList()});
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The reply's first argument is the layout revision, the second the tree.
        return std::pair{reply.arguments().value(0).toUInt(),
                         test::fromBus<DBusMenuLayoutItem>(reply.arguments().value(1))};
    };
    const auto [revision, root] = layout();
    EXPECT_EQ(root.id, 0);
    ASSERT_EQ(root.children.size(), 6);
    const DBusMenuLayoutItem& keepAwake = root.children[0];
    EXPECT_EQ(keepAwake.properties.value("label").toString(), "Keep Awake: Until turned off");
    EXPECT_EQ(keepAwake.properties.value("children-display").toString(), "submenu");
    ASSERT_EQ(keepAwake.children.size(), 2);
    EXPECT_EQ(keepAwake.children[1].properties.value("label").toString(), "1 hour");
    EXPECT_EQ(root.children[1].properties.value("type").toString(), "separator");
    // The single underscore comes back doubled so the host does not take it as an access-key
    // marker.
    EXPECT_EQ(root.children[2].properties.value("label").toString(), "Show__all");
    EXPECT_EQ(root.children[2].properties.value("enabled").toBool(), false);
    EXPECT_EQ(root.children[3].properties.value("toggle-type").toString(), "checkmark");
    // Checked state is sent as 1.
    EXPECT_EQ(root.children[3].properties.value("toggle-state").toInt(), 1);
    EXPECT_EQ(test::fromBus<DBusMenuShortcut>(root.children[4].properties.value("shortcut")),
              (DBusMenuShortcut{{"Control", "q"}}));
    // "Fill 1" shows the provider ran once before this first layout was read.
    EXPECT_EQ(root.children[5].properties.value("label").toString(), "Fill 1");

    // Depth 0 gives the item without children; a submenu can be asked for alone.
    const QDBusMessage shallow =
        sni.call(service, path, kMenu, "GetLayout", {keepAwake.id, 0, QStringList{"label"}});
    const auto alone = test::fromBus<DBusMenuLayoutItem>(shallow.arguments().value(1));
    EXPECT_TRUE(alone.children.isEmpty());
    EXPECT_EQ(alone.properties.keys(), QStringList{"label"});

    // A click runs the action, after the host has its answer.
    const QDBusMessage click = sni.call(service, path, kMenu, "Event",
                                        {keepAwake.children[1].id, QStringLiteral("clicked"),
                                         QVariant::fromValue(QDBusVariant(QString())), 0u});
    ASSERT_EQ(click.type(), QDBusMessage::ReplyMessage);
    // The action runs after the reply, so wait for it instead of checking at once.
    ASSERT_TRUE(test::waitUntil([&] { return chosen == "1 hour"; }));
    const QDBusMessage unknown = sni.call(
        service, path, kMenu, "Event",
        {999, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
    // An id that names no menu entry is answered with an error.
    EXPECT_EQ(unknown.type(), QDBusMessage::ErrorMessage);

    // Before showing, the menu is filled afresh and hosts are told to read it again.
    test::DBusSignalRecorder updates(sni.client, service, path, kMenu, "LayoutUpdated");
    QSignalSpy aboutToShow(item.get(), &StatusItem::menuAboutToShow);
    const QDBusMessage show = sni.call(service, path, kMenu, "AboutToShow", {0});
    ASSERT_EQ(show.type(), QDBusMessage::ReplyMessage);
    // The boolean reply says the host must read the layout again.
    EXPECT_TRUE(show.arguments().value(0).toBool());
    EXPECT_EQ(aboutToShow.size(), 1);
    const auto [newRevision, refilled] = layout();
    // Refilling the menu raises the revision.
    EXPECT_GT(newRevision, revision);
    EXPECT_EQ(refilled.children.value(5).properties.value("label").toString(), "Fill 2");
    ASSERT_TRUE(test::waitUntil([&] { return updates.count() >= 1; }));
    // LayoutUpdated carries the new revision number.
    EXPECT_EQ(updates.received().back().value(0).toUInt(), newRevision);

    // The group forms answer for known ids and name the unknown ones.
    const QDBusMessage group = sni.call(service, path, kMenu, "AboutToShowGroup",
                                        {QVariant::fromValue(QList<int>{0, 999})});
    ASSERT_EQ(group.type(), QDBusMessage::ReplyMessage) << group.errorMessage().toStdString();
    EXPECT_EQ(test::fromBus<QList<int>>(group.arguments().value(0)), QList<int>{0});
    EXPECT_EQ(test::fromBus<QList<int>>(group.arguments().value(1)), QList<int>{999});
    EXPECT_EQ(fills, 3);
    const DBusMenuLayoutItem third = layout().second;
    // The id is taken from the layout read after the latest fill.
    const int quitId = third.children.value(4).id;
    const QDBusMessage props =
        sni.call(service, path, kMenu, "GetGroupProperties",
                 {QVariant::fromValue(QList<int>{quitId}), QStringList{"label"}});
    ASSERT_EQ(props.type(), QDBusMessage::ReplyMessage) << props.errorMessage().toStdString();
    const auto items = test::fromBus<DBusMenuItems>(props.arguments().value(0));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].properties.value("label").toString(), "Quit Morvanex");
}

TEST_F(StatusItemTest, RegistersAgainWhenTheWatcherComesBack) {
    ASSERT_TRUE(sni.watcher.start());
    auto item = makeItem();
    ASSERT_TRUE(test::waitUntil([&] { return sni.watcher.registrations().size() == 1; }));
    EXPECT_TRUE(item->isPublished());
    // Stopping the watcher makes the item unpublish its object.
    sni.watcher.stop(); // the panel quits: the item leaves the bus…
    ASSERT_TRUE(test::waitUntil([&] { return !item->isPublished(); }));
    // With the object gone, the property read gets no answer and yields an invalid value.
    EXPECT_FALSE(itemProperty(*item, "Id").isValid());
    ASSERT_TRUE(sni.watcher.start()); // …and is back once the panel is
    // The watcher's list now has two entries, the latest being the item's new registration.
    ASSERT_TRUE(test::waitUntil([&] { return sni.watcher.registrations().size() == 2; }));
    EXPECT_EQ(sni.watcher.registrations().back(), item->registeredName());
    EXPECT_TRUE(item->usesWatcher());
    EXPECT_EQ(itemProperty(*item, "Id").toString(), "Morvanex.cpu");
}

TEST_F(StatusItemTest, UsesTheTrayIconUntilAWatcherAppears) {
    // No watcher has been started, so the item starts on the tray icon.
    auto item = makeItem();
    EXPECT_FALSE(item->usesWatcher());
    item->setImage(cpuImage("23%"));
    item->setMenuProvider([](QMenu& menu) { menu.addAction(QStringLiteral("Quit Morvanex")); });
    EXPECT_FALSE(item->isPublished());
    // The item is not on the bus while it uses the tray icon.
    EXPECT_FALSE(itemProperty(*item, "Id").isValid());

    ASSERT_TRUE(sni.watcher.start());
    ASSERT_TRUE(test::waitUntil([&] { return !sni.watcher.registrations().isEmpty(); }));
    EXPECT_TRUE(item->usesWatcher());
    EXPECT_EQ(sni.watcher.registrations(), QStringList{item->registeredName()});
    // The image set before the watcher appeared is published once the item registers.
    EXPECT_EQ(test::fromBus<SniPixmaps>(itemProperty(*item, "IconPixmap")).size(), 2);
    EXPECT_EQ(itemProperty(*item, "XAyatanaLabel").toString(), "23%");
}

TEST(StatusItemWithoutBus, UsesTheTrayIcon) {
    // This address cannot be connected to, so the item has only the tray icon, yet it still keeps
    // its label.
    StatusItem item(QStringLiteral("Morvanex.cpu"), QStringLiteral("Morvanex — CPU"),
                    QStringLiteral("unix:path=/nonexistent/morvanex-bus"));
    EXPECT_FALSE(item.usesWatcher());
    item.setImage(cpuImage("23%"));
    item.setMenuProvider([](QMenu& menu) { menu.addAction(QStringLiteral("Quit Morvanex")); });
    EXPECT_EQ(item.label().label, "23%");
}

TEST(TrayIconFallback, RefillsItsMenuBeforeEveryShowing) {
    // Tested directly, without any bus.
    TrayIconFallback fallback(QStringLiteral("Morvanex — CPU"));
    int fills = 0;
    fallback.fill = [&](QMenu& menu) {
        ++fills;
        menu.addAction(QStringLiteral("Fill %1").arg(fills));
    };
    QSignalSpy aboutToShow(&fallback, &TrayIconFallback::menuAboutToShow);
    for (int showing = 1; showing <= 2; ++showing) {
        // Emitting aboutToShow stands in for opening the menu; each fill replaces the previous
        // actions.
        emit fallback.contextMenu().aboutToShow();
        EXPECT_EQ(aboutToShow.size(), showing);
        ASSERT_EQ(fallback.contextMenu().actions().size(), 1); // the last fill only
        EXPECT_EQ(fallback.contextMenu().actions().front()->text(),
                  QStringLiteral("Fill %1").arg(showing));
    }
    // Setting an image with an appearance makes the tray icon visible.
    fallback.setImage(cpuImage("23%"), Appearance::dark);
    EXPECT_TRUE(fallback.isShown());
}

TEST_F(StatusItemTest, APanelThatShowsLabelsGetsTheWholeReadingBesideOneSymbol) {
    ASSERT_TRUE(sni.watcher.start());
    auto item = makeItem();
    // The module's symbol is shown when an image has no symbol of its own.
    const std::vector<MenuBarPart> chip{MenuBarSymbol{QStringLiteral("memorychip")}};
    item->setModuleSymbol(chip);
    // In label mode the pixmaps become squares showing a symbol, while the text goes out as the
    // label.
    item->setShowsLabel(true);
    const auto squares = [&] {
        std::vector<QSize> sizes;
        for (const SniPixmap& pixmap : test::fromBus<SniPixmaps>(itemProperty(*item, "IconPixmap")))
            sizes.push_back(QSize(pixmap.width, pixmap.height));
        return sizes;
    };
    // Four square sizes, 16 to 48 pixels.
    const std::vector<QSize> published{{16, 16}, {24, 24}, {32, 32}, {48, 48}};
    const auto pictureOf = [&](const std::vector<MenuBarPart>& parts, bool monochrome) {
        // The expected 16-pixel picture is drawn by LabelPicture with the item's current
        // appearance.
        return wordsOf(LabelPicture::draw(parts, monochrome, item->appearance(), 16));
    };
    const auto published16 = [&] {
        return wordsOf(test::fromBus<SniPixmaps>(itemProperty(*item, "IconPixmap")).value(0));
    };

    struct Row {
        const char* name;
        std::vector<MenuBarPart> parts;
        QString label;
        std::vector<MenuBarPart> picture;
    };
    const MenuBarSymbol cup{QStringLiteral("cup.and.saucer.fill")};
    const MenuBarSymbol drive{QStringLiteral("internaldrive")};
    // A bar has no symbol, so the module's chip stands in; a leading symbol of the image wins;
    // with no text the label is empty and the symbol shows alone.
    const Row rows[] = {
        {"a bar and a text: the module's symbol beside the reading",
         {MenuBarBar{0.5, Tint::green}, MenuBarText{QStringLiteral("23%"), {}}},
         "23%",
         chip},
        {"the item's own symbol before the module's",
         {cup, MenuBarText{QStringLiteral("New York 9:41 AM"), {}}},
         "New York 9:41 AM",
         {cup}},
        {"no text: the item's symbol alone", {drive}, "", {drive}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Images are templates here, matching the monochrome pictures expected below.
        item->setImage(MenuBarRenderer::image(row.parts, true));
        EXPECT_EQ(itemProperty(*item, "XAyatanaLabel").toString(), row.label);
        EXPECT_EQ(squares(), published);
        EXPECT_EQ(published16(), pictureOf(row.picture, true));
        // Not blank.
        const QList<quint32> words = published16();
        // At least one pixel with non-zero alpha.
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [](quint32 w) { return qAlpha(w); }));
    }

    // A panel that shows whole images gets the whole image again.
    item->setShowsLabel(false);
    const auto whole = test::fromBus<SniPixmaps>(itemProperty(*item, "IconPixmap"));
    ASSERT_EQ(whole.size(), 2);
    EXPECT_EQ(whole[0].height, 22);
}
