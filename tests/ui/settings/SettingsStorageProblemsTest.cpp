// What the settings window says when the history or the settings cannot be written, and the
// history's size before and after it is cleared.

#include "base/Fmt.h"
#include "history/HistoryStore.h"
#include "history/RecorderLock.h"
#include "support/HubFixture.h"
#include "support/TestEnv.h"
#include "support/Wait.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/menubar/MenuBarPreviewImages.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/SettingsView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

GeneralPane::Sources generalSources(bool confirmClear) {
    GeneralPane::Sources sources;
    sources.defaults = platform::UserDefaults::inMemory();
    sources.autostart = platform::AutostartEntry(test::scratchDir() + QStringLiteral("/autostart"),
                                                 QStringLiteral("/usr/bin/morvanex"));
    sources.applyAppearance = [](AppearanceMode) {};
    sources.confirmClear = [confirmClear](QWidget*) { return confirmClear; };
    return sources;
}

PanelEnv panelEnv(test::HubFixture& f) {
    PanelEnv env;
    env.hub = f.hub.get();
    env.settings = &f.settings;
    env.appearance = Appearance::light;
    return env;
}

// The history at its default place, holding `samples` seconds written a few at a time.
std::unique_ptr<HistoryStore> filledHistory(const QDateTime& now, int samples) {
    HistoryStore::Options options;
    options.clock.now = [now] { return now; };
    options.flushInterval = std::chrono::hours(1);
    auto store = HistoryStore::open(HistoryStore::defaultURL(), false, options);
    for (int i = 0; store && i < samples; ++i) {
        store->record({{HistoryMetric::cpuUser, double(i % 100)}}, now.addSecs(i - samples));
        if (i % 20 == 0)
            store->flush();
    }
    if (store)
        store->flush();
    return store;
}

TEST(GeneralPaneHistory, ClearingShowsTheSmallerSizeOfTheFilesOnDisk) {
    test::HubFixture f;
    f.hub->history = filledHistory(f.now, 2000);
    ASSERT_NE(f.hub->history, nullptr);
    GeneralPane pane(panelEnv(f), generalSources(true));
    const std::int64_t before = HistoryStore::fileSize();
    // Measured on the history's queue, and shown once measured.
    EXPECT_TRUE(test::waitUntil([&] {
        return pane.historySizeLabel()->text() == Fmt::bytes(double(before), 1000);
    })) << pane.historySizeLabel()->text().toStdString();
    EXPECT_FALSE(pane.historyProblemLabel()->isVisibleTo(&pane));

    QTest::mouseClick(pane.clearHistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil(
        [&] { return pane.historySizeLabel()->text() != Fmt::bytes(double(before), 1000); }));
    const std::int64_t after = HistoryStore::fileSize();
    EXPECT_LT(after, before);
    EXPECT_TRUE(test::waitUntil([&] {
        return pane.historySizeLabel()->text() == Fmt::bytes(double(after), 1000);
    })) << pane.historySizeLabel()->text().toStdString();
}

TEST(GeneralPaneHistory, AHistoryThatCannotBeWrittenSaysWhyBesideItsSize) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes a file without write permission; the history's own tests "
                        "and the end-to-end test make it read-only with a mount instead";
    test::HubFixture f;
    filledHistory(f.now, 10).reset();
    ASSERT_TRUE(QFile::setPermissions(HistoryStore::defaultURL(), QFileDevice::ReadOwner));
    HistoryStore::Options options;
    options.clock.now = [&f] { return f.now; };
    f.hub->history = HistoryStore::open(HistoryStore::defaultURL(), false, options);
    ASSERT_NE(f.hub->history, nullptr);
    f.hub->history->flush(); // the queue has opened the path
    GeneralPane pane(panelEnv(f), generalSources(false));
    EXPECT_TRUE(pane.historyProblemLabel()->isVisibleTo(&pane));
    EXPECT_EQ(pane.historyProblemLabel()->text(),
              QStringLiteral("The history cannot be written: Permission denied"));
}

// The line beside the history's size is red for a fault alone. A second copy runs as meant: it
// shows the history another copy records, and records once that one has ended, which the line
// says as information.
TEST(GeneralPaneHistory, TheLineBesideTheSizeIsRedOnlyForAFault) {
    const struct {
        const char* state;
        bool second;        // else the lock's file is a link, which no copy holds
        const char* begins; // the line
        Tint tint;
    } cases[] = {
        {"a second copy", true,
         "Another copy of Morvanex records the history; this one records once it has ended.",
         Tint::secondaryText},
        {"a lock's file that is a link", false,
         "The history cannot be written: its lock file cannot be used", Tint::red},
    };
    const QString lock = RecorderLock::pathFor(HistoryStore::defaultURL());
    const QString target = test::scratchDir() + QStringLiteral("/a-users-file");
    for (const auto& c : cases) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            SCOPED_TRACE(std::string(c.state) + (appearance == Appearance::dark ? ", dark" : ""));
            QFile::remove(lock);
            test::HubFixture f;
            std::unique_ptr<HistoryStore> recorder;
            if (c.second) {
                recorder = filledHistory(f.now, 10);
                ASSERT_NE(recorder, nullptr);
            } else {
                ASSERT_TRUE(QDir().mkpath(QFileInfo(lock).absolutePath()));
                ASSERT_TRUE(QFile::link(target, lock));
            }
            HistoryStore::Options options;
            options.clock.now = [&f] { return f.now; };
            f.hub->history = HistoryStore::open(HistoryStore::defaultURL(), false, options);
            ASSERT_NE(f.hub->history, nullptr);
            f.hub->history->flush(); // the queue has looked at the lock
            PanelEnv env = panelEnv(f);
            env.appearance = appearance;
            GeneralPane pane(env, generalSources(false));

            const QLabel* line = pane.historyProblemLabel();
            EXPECT_TRUE(line->isVisibleTo(&pane));
            EXPECT_TRUE(line->text().startsWith(QString::fromUtf8(c.begins)))
                << line->text().toStdString();
            EXPECT_EQ(
                line->palette().color(QPalette::WindowText).name(QColor::HexArgb).toStdString(),
                color(c.tint, appearance).name(QColor::HexArgb).toStdString());
        }
    }
}

// A second copy of the program shows the history another records: Clear History there says,
// over the window where it was asked, that the other copy records it, and clears nothing. The
// answer is about the moment of the click: once the other copy has ended, even before this one
// wrote anything since, it asks and clears.
TEST(GeneralPaneHistory, ClearingWhileAnotherCopyRecordsSaysItIsClearedThere) {
    test::HubFixture f;
    auto recorder = filledHistory(f.now, 10);
    ASSERT_NE(recorder, nullptr);
    HistoryStore::Options options;
    options.clock.now = [&f] { return f.now; };
    f.hub->history = HistoryStore::open(HistoryStore::defaultURL(), false, options);
    ASSERT_NE(f.hub->history, nullptr);
    f.hub->history->flush(); // it has found the other copy
    GeneralPane::Sources sources = generalSources(true);
    int asked = 0;
    sources.confirmClear = [&asked](QWidget*) {
        ++asked;
        return true;
    };
    QStringList refused;
    QWidget* refusedOver = nullptr;
    sources.tellClearRefused = [&](QWidget* parent, const GeneralPane::ClearRefusal& refusal) {
        refused << refusal.text;
        refusedOver = parent;
    };
    QStringList told;
    sources.tellNotCleared = [&](QWidget*, const QString& sentence) { told << sentence; };
    GeneralPane pane(panelEnv(f), std::move(sources));
    const auto rows = [&] {
        return f.hub->history->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.size();
    };

    const std::size_t recorded = rows();
    ASSERT_GT(recorded, 0u);

    QTest::mouseClick(pane.clearHistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !refused.isEmpty(); }));
    EXPECT_EQ(refused, QStringList{"The history is recorded by another copy of Morvanex."});
    EXPECT_EQ(refusedOver, &pane);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(rows(), recorded);

    // Ended a moment ago: this copy has not written since, and still says another records it.
    recorder.reset();
    ASSERT_TRUE(f.hub->history->recordedElsewhere());
    QTest::mouseClick(pane.clearHistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }));
    // The clearing is queued before the read, and its answer posted before the read ends.
    EXPECT_EQ(rows(), 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(refused.size(), 1) << refused.join('\n').toStdString();
    EXPECT_TRUE(told.isEmpty()) << told.join('\n').toStdString();
    EXPECT_FALSE(f.hub->history->recordedElsewhere());
}

// What a message box put before the user; its buttons' texts in alphabetical order.
struct ShownBox {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString detail;
    QStringList buttons;

    bool operator==(const ShownBox&) const = default;
    friend void PrintTo(const ShownBox& box, std::ostream* out) {
        *out << "icon " << int(box.icon) << ", \"" << box.text.toStdString() << "\", \""
             << box.detail.toStdString() << "\", [" << box.buttons.join(", ").toStdString() << "]";
    }
};

// Clicks Clear History, reads the box it puts up and turns it down. A question waits in an event
// loop of its own: it is read from inside that loop.
std::optional<ShownBox> clickClearHistory(GeneralPane& pane) {
    std::optional<ShownBox> shown;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, &reader, [&] {
        for (QMessageBox* box : pane.findChildren<QMessageBox*>()) {
            if (!box->isVisible())
                continue;
            ShownBox seen{box->icon(), box->text(), box->informativeText(), {}};
            for (const QAbstractButton* button : box->buttons())
                seen.buttons << button->text().remove(u'&');
            seen.buttons.sort();
            shown = seen;
            reader.stop();
            box->reject();
            return;
        }
    });
    reader.start(0);
    QTest::mouseClick(pane.clearHistoryButton(), Qt::LeftButton);
    test::waitUntil([&] { return shown.has_value(); });
    return shown;
}

// Clear History asks whether to clear only in the copy that records the history; in a second
// copy, which would clear nothing, it says so instead of promising that the graphs start again.
TEST(GeneralPaneHistory, ClearHistoryAsksOnlyInTheCopyThatRecords) {
    const struct {
        const char* copy;
        bool second;
        ShownBox shown;
    } cases[] = {
        {"the recorder",
         false,
         {QMessageBox::NoIcon,
          "Clear all graph history?",
          "The 1H, 24H, 7D and 30D graphs will start again from now.",
          {"Cancel", "Clear History"}}},
        {"a second copy",
         true,
         {QMessageBox::Information,
          "The history is recorded by another copy of Morvanex.",
          "It is cleared there, in that copy's settings window; this copy clears nothing.",
          {"OK"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copy);
        test::HubFixture f;
        auto recorder = filledHistory(f.now, 10);
        ASSERT_NE(recorder, nullptr);
        if (c.second) {
            HistoryStore::Options options;
            options.clock.now = [&f] { return f.now; };
            f.hub->history = HistoryStore::open(HistoryStore::defaultURL(), false, options);
            ASSERT_NE(f.hub->history, nullptr);
            f.hub->history->flush(); // it has found the other copy
        } else {
            f.hub->history = std::move(recorder);
        }
        const auto rows = [&] {
            return f.hub->history->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour)
                .times.size();
        };
        const std::size_t recorded = rows();
        GeneralPane::Sources sources = generalSources(false);
        sources.confirmClear = GeneralPane::defaultConfirmClear;
        GeneralPane pane(panelEnv(f), std::move(sources));

        EXPECT_EQ(clickClearHistory(pane), c.shown);
        EXPECT_EQ(rows(), recorded);
    }
}

// Where the store only reads the history, nothing would be cleared: it is said why, with no
// question. The recorder asks, even while it cannot write (clearing is tried, and a failure
// said after).
TEST(GeneralPaneHistory, AStoreThatCannotClearSaysWhyInsteadOfAsking) {
    EXPECT_FALSE(GeneralPane::clearRefusal(false, false).has_value());
    const struct {
        bool readOnly;
        bool recordedElsewhere;
        const char* text;
        const char* detail;
    } cases[] = {
        {true, false, "This copy of Morvanex only reads the history.",
         "It is cleared in the copy that records it."},
        {false, true, "The history is recorded by another copy of Morvanex.",
         "It is cleared there, in that copy's settings window; this copy clears nothing."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto refusal = GeneralPane::clearRefusal(c.readOnly, c.recordedElsewhere);
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->text, c.text);
        EXPECT_EQ(refusal->detail, c.detail);
    }
}

// The alert stands over the settings window, says the one sentence, and goes with its "OK".
TEST(GeneralPaneHistory, TheAlertSaysTheSentenceOverTheWindowAndCloses) {
    QWidget window;
    auto* inner = new QWidget(&window);
    window.show();
    const QString sentence = "The history was not cleared: another copy of Morvanex records it; "
                             "clear it there.";
    GeneralPane::defaultTellNotCleared(inner, sentence);
    QPointer<QMessageBox> box = window.findChild<QMessageBox*>();
    ASSERT_FALSE(box.isNull());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->text(), sentence);
    ASSERT_EQ(box->buttons().size(), 1);
    box->buttons().first()->click();
    EXPECT_TRUE(test::waitUntil([&] { return box.isNull(); }));
}

// A settings folder that cannot be made stands in for any save that fails.
TEST(SettingsWindow, ASettingThatCouldNotBeSavedIsSaidUntilItIsSaved) {
    const QString configHome = test::scratchDir() + QStringLiteral("/blocked-config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    QDir().mkpath(configHome);
    const QString folder = configHome + QStringLiteral("/Morvanex");
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    test::HubFixture f;
    PanelDefaults defaults{platform::UserDefaults::inMemory()};
    SettingsEnv env;
    env.panel = panelEnv(f);
    env.menuBarPreview = menuBarPreviewImages();
    env.general = generalSources(false);
    SettingsView view(std::move(env), defaults);
    EXPECT_FALSE(view.saveProblemLabel()->isVisibleTo(&view));

    platform::UserDefaults::standard().setValue(QStringLiteral("probe"), 1);
    ASSERT_TRUE(test::waitUntil([&] { return view.saveProblemLabel()->isVisibleTo(&view); }));
    EXPECT_TRUE(view.saveProblemLabel()->text().startsWith(
        QStringLiteral("Settings could not be saved: ") + folder));

    ASSERT_TRUE(QFile::remove(folder));
    ASSERT_TRUE(platform::UserDefaults::saveUnsaved());
    ASSERT_TRUE(test::waitUntil([&] { return !view.saveProblemLabel()->isVisibleTo(&view); }));
}

} // namespace
