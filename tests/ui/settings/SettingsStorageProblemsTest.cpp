// What the settings window says when the history or the settings cannot be written, and the
// history's size before and after it is cleared.

#include "base/Fmt.h"
#include "history/HistoryStore.h"
#include "support/HubFixture.h"
#include "support/TestEnv.h"
#include "support/Wait.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/menubar/MenuBarPreviewImages.h"
#include "ui/settings/GeneralPane.h"
#include "ui/settings/SettingsView.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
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

// A second copy of the program shows the history another records: clearing it there says why
// nothing was cleared, over the window where it was asked; once the other has ended it clears.
TEST(GeneralPaneHistory, ClearingWhileAnotherCopyRecordsSaysWhyNothingWasCleared) {
    test::HubFixture f;
    auto recorder = filledHistory(f.now, 10);
    ASSERT_NE(recorder, nullptr);
    HistoryStore::Options options;
    options.clock.now = [&f] { return f.now; };
    f.hub->history = HistoryStore::open(HistoryStore::defaultURL(), false, options);
    ASSERT_NE(f.hub->history, nullptr);
    f.hub->history->flush(); // it has found the other copy
    GeneralPane::Sources sources = generalSources(true);
    QStringList told;
    QWidget* toldOver = nullptr;
    sources.tellNotCleared = [&](QWidget* parent, const QString& sentence) {
        told << sentence;
        toldOver = parent;
    };
    GeneralPane pane(panelEnv(f), std::move(sources));
    const auto rows = [&] {
        return f.hub->history->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour).times.size();
    };

    const std::size_t recorded = rows();
    ASSERT_GT(recorded, 0u);

    QTest::mouseClick(pane.clearHistoryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::waitUntil([&] { return !told.isEmpty(); }));
    EXPECT_EQ(told, QStringList{"The history was not cleared: another copy of Morvanex records it; "
                                "clear it there."});
    EXPECT_EQ(toldOver, &pane);
    EXPECT_EQ(rows(), recorded);

    recorder.reset();
    QTest::mouseClick(pane.clearHistoryButton(), Qt::LeftButton);
    // The clearing is queued before the read, and its answer posted before the read ends.
    EXPECT_EQ(rows(), 0u);
    QCoreApplication::processEvents();
    EXPECT_EQ(told.size(), 1) << told.join('\n').toStdString();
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
