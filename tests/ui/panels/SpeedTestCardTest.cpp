/*
 * Checks the speed test card and the pure text functions it draws on. The speedtest tests call
 * those functions with fixed times in UTC, while the fixture tests set the hub's speed test state
 * and results, build the card with make(), and then drive it by emitting the hub's changed signal
 * through tick() or by clicking its button. The card reflects the state present when make() runs,
 * so each test sets state and results first. The last three tests install a shell script as the
 * tool and wait for its run to end.
 */
#include "ui/panels/SpeedTestCard.h"

#include "PanelProbe.h"
#include "support/FixtureTree.h"
#include "support/HubFixture.h"
#include "support/Wait.h"
#include "ui/kit/DetailCell.h"
#include "ui/kit/DisclosureRow.h"
#include "ui/kit/PanelDefaults.h"
#include "ui/kit/PillButton.h"
#include "ui/panels/SpeedTestTexts.h"

#include <QFile>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>
#include <limits>

using namespace morvanex;
using namespace morvanex::ui;
using namespace morvanex::test;

namespace {

// All fixed times are in UTC, so captions in the UTC zone show the same clock times as these
// constants.
const QTimeZone utc = QTimeZone::utc();
const QDateTime noon = QDateTime(QDate(2026, 12, 10), QTime(12, 0), utc);

SpeedTestResult result(const QDateTime& date, std::optional<double> rpm = std::nullopt,
                       std::optional<double> dataUsed = std::nullopt) {
    SpeedTestResult r;
    r.date = date;
    r.download = 12.5e6;
    r.upload = 2.5e6;
    r.responsiveness = rpm;
    r.dataUsed = dataUsed;
    return r;
}

} // namespace

// Ten seconds giving 0.5 puts the full bar at twenty seconds; from 19.6 s the fraction is held at
// 0.98, so the bar never reaches its end while a test runs, and a start time in the future gives 0
// rather than a negative fraction.
TEST(SpeedTestTexts, ProgressFraction) {
    const std::pair<double, double> cases[] = {
        {0, 0}, {10, 0.5}, {19.6, 0.98}, {25, 0.98}, {-3, 0},
    };
    for (const auto& [seconds, expected] : cases)
        EXPECT_DOUBLE_EQ(speedtest::progressFraction(noon, noon.addMSecs(qint64(seconds * 1000))),
                         expected)
            << seconds;
}

// A failure without earlier results offers the first test again, and a running test always offers
// Cancel, whatever its results.
TEST(SpeedTestTexts, ButtonTitle) {
    EXPECT_EQ(speedtest::buttonTitle(SpeedTest::Idle{}, false), "Test Speed");
    EXPECT_EQ(speedtest::buttonTitle(SpeedTest::Idle{}, true), "Test Again");
    EXPECT_EQ(speedtest::buttonTitle(SpeedTest::Failed{"x"}, false), "Test Speed");
    EXPECT_EQ(speedtest::buttonTitle(SpeedTest::Running{noon}, true), "Cancel");
}

// Responsiveness is rounded to whole RPM, so 1000.5 shows as 1001, and NaN shows as a dash.
TEST(SpeedTestTexts, ResponsivenessAndLatency) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(speedtest::responsivenessText(std::nullopt), std::nullopt);
    EXPECT_EQ(speedtest::responsivenessText(1200), "1200 RPM");
    EXPECT_EQ(speedtest::responsivenessText(1000.5), "1001 RPM");
    EXPECT_EQ(speedtest::responsivenessText(nan), "—");

    // Each expected latency matches 60000 / RPM milliseconds: 1200 RPM gives 50 ms and 7 RPM gives
    // 8571.4, shown as 8571. Zero, negative, NaN and absent values give no text at all.
    const std::pair<std::optional<double>, std::optional<QString>> latencies[] = {
        {1200, "50 ms under load"},
        {7, "8571 ms under load"},
        {0, std::nullopt},
        {-5, std::nullopt},
        {nan, std::nullopt},
        {std::nullopt, std::nullopt},
        // Just above zero the quotient is no 64-bit whole number.
        {1e-300, "— ms under load"},
    };
    for (const auto& [rpm, expected] : latencies)
        EXPECT_EQ(speedtest::latencyText(rpm), expected) << rpm.value_or(-1);
}

// The parts are joined with " · " and the latency and data-used parts are each left out when their
// value is absent; 450e6 bytes shows as 450 MB and 2e9 as 2.0 GB.
TEST(SpeedTestTexts, Caption) {
    const QDateTime morning = QDateTime(QDate(2026, 12, 10), QTime(9, 5), utc);
    EXPECT_EQ(speedtest::caption(result(morning, 1200, 450e6), noon, utc),
              "Last tested 09:05 · 50 ms under load · 450 MB used");
    EXPECT_EQ(speedtest::caption(result(morning, 1200), noon, utc),
              "Last tested 09:05 · 50 ms under load");
    EXPECT_EQ(speedtest::caption(result(morning, std::nullopt, 2e9), noon, utc),
              "Last tested 09:05 · 2.0 GB used");
    EXPECT_EQ(speedtest::caption(result(morning), noon, utc), "Last tested 09:05");
    // A result from another day than now also shows its date, not just the time.
    const QDateTime yesterday = morning.addDays(-1);
    EXPECT_EQ(speedtest::caption(result(yesterday), noon, utc), "Last tested Dec 9, 2026, 09:05");
    // "Today" is the day in the time zone shown.
    const QTimeZone tokyo("Asia/Tokyo");
    // Traced: the result is at 01:05 UTC on the same UTC day as noon, which is 10:05 in Tokyo, and
    // noon UTC is 21:00 there, so both fall on one Tokyo day and only the time is shown.
    EXPECT_EQ(speedtest::caption(result(yesterday.addSecs(16 * 3600)), noon, tokyo),
              "Last tested 10:05");
}

namespace {

struct SpeedTestCardTest : ::testing::Test {
    HubFixture f;
    // Keeps the history row's expanded flag in memory, where the results test reads it back after
    // toggling the row.
    PanelDefaults defaults{platform::UserDefaults::inMemory()};
    std::unique_ptr<SpeedTestCard> card;

    // Gives direct access to the hub's speed test, so tests can set its state and results before
    // or after the card is built.
    SpeedTest& test() { return f.hub->speedTest; }

    // Builds the card from the current hub state; tests call this only after setting the state
    // they want the card to start from.
    void make() {
        PanelEnv env;
        env.hub = f.hub.get();
        env.settings = &f.settings;
        card = std::make_unique<SpeedTestCard>(
            env, BoolBinding::stored(defaults, PanelKeys::speedHistoryExpanded));
    }
    // Emitting the hub's changed signal makes the card refresh from the current state; settle()
    // then lets the refresh finish before anything is checked.
    void tick() {
        emit f.hub->changed();
        settle();
    }
    // Collects the text of every label under the card, in whatever order findChildren returns
    // them, so checks use contains() rather than positions.
    QStringList labelTexts() const {
        QStringList all;
        for (const QLabel* label : card->findChildren<QLabel*>())
            all << label->text();
        return all;
    }
    // The script must be executable by its owner, since the tests expect the card's button to
    // start a test that runs it.
    void installTool(const QByteArray& script) {
        writeFile(f.machine, "no-speed-test", script);
        QFile::setPermissions(f.machine + "/no-speed-test",
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

} // namespace

// With no results and no run, the card offers a prominent first test, has no progress bar and no
// result cells, and shows the hint.
TEST_F(SpeedTestCardTest, IdleWithoutResultsOffersTheFirstTestAndTheHint) {
    make();
    EXPECT_EQ(card->button()->title(), "Test Speed");
    EXPECT_TRUE(card->button()->isProminent());
    EXPECT_EQ(card->progressBar(), nullptr);
    EXPECT_TRUE(labelTexts().contains(speedtest::hintText));
    EXPECT_EQ(card->findChild<DetailCell*>(), nullptr);
}

// The failure sentence comes straight from the Failed state, shown alongside the hint because no
// result exists yet.
TEST_F(SpeedTestCardTest, FailedWithoutResultsShowsTheSentenceAndTheHint) {
    test().state = SpeedTest::Failed{"The test failed. Check your connection."};
    make();
    EXPECT_EQ(card->button()->title(), "Test Speed");
    EXPECT_TRUE(labelTexts().contains("The test failed. Check your connection."));
    EXPECT_TRUE(labelTexts().contains(speedtest::hintText));
}

// Ten seconds into the run gives half a bar, matching the progress fraction test, and the previous
// result's three cells remain below it.
TEST_F(SpeedTestCardTest, RunningShowsProgressAboveThePreviousResult) {
    test().results = {result(f.now.addSecs(-60), 1200)};
    test().state = SpeedTest::Running{f.now.addSecs(-10)};
    make();
    EXPECT_EQ(card->button()->title(), "Cancel");
    EXPECT_FALSE(card->button()->isProminent());
    ASSERT_NE(card->progressBar(), nullptr);
    EXPECT_DOUBLE_EQ(card->progressBar()->fraction(), 0.5);
    EXPECT_TRUE(texts(card.get()).contains(speedtest::runningText));
    EXPECT_EQ(card->findChildren<DetailCell*>().size(), 3);

    // The same bar moves on as the test runs, and stops short of the end.
    ProgressBar* bar = card->progressBar();
    // Elapsed time now exceeds 19.6 s, so the bar holds at the 0.98 cap; the same bar object must
    // survive the refresh.
    f.advance(20);
    tick();
    EXPECT_EQ(card->progressBar(), bar);
    EXPECT_DOUBLE_EQ(bar->fraction(), 0.98);

    // While a run is in progress the hint is not shown even without results, and no cells remain
    // once the results are gone.
    test().results.clear();
    tick();
    EXPECT_FALSE(labelTexts().contains(speedtest::hintText));
    EXPECT_EQ(card->findChild<DetailCell*>(), nullptr);
}

// A single result fills the download, upload and responsiveness cells and gives no history row,
// which needs at least one older result.
TEST_F(SpeedTestCardTest, ResultsGridCaptionAndHistory) {
    test().results = {result(f.now.addSecs(-60), 1000.5, 450e6)};
    make();
    EXPECT_EQ(card->button()->title(), "Test Again");
    const auto cells = card->findChildren<DetailCell*>();
    ASSERT_EQ(cells.size(), 3);
    EXPECT_EQ(cells[0]->valueLine()->fullText(), "11.9 MB/s");
    EXPECT_EQ(cells[1]->valueLine()->fullText(), "2.4 MB/s");
    EXPECT_EQ(cells[2]->valueLine()->fullText(), "1001 RPM");
    EXPECT_EQ(card->findChild<DisclosureRow*>(), nullptr);

    // Appending keeps the first result as the one shown in the cells; the older one goes to the
    // history.
    SpeedTestResult older = result(f.now.addDays(-2));
    test().results.push_back(older);
    test().results.front().responsiveness.reset();
    // Changing the settings alone is enough for the card to redraw, with rates now in bits; no hub
    // signal is emitted here.
    f.settings.update([](Config& c) { c.bandwidthBits = true; });
    settle();
    EXPECT_EQ(card->findChildren<DetailCell*>()[2]->valueLine()->fullText(), "—");
    EXPECT_EQ(card->findChildren<DetailCell*>()[0]->valueLine()->fullText(), "100 Mb/s");
    // The history row has no summary line; each entry shows both rates with arrows.
    auto* history = card->findChild<DisclosureRow*>();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->summaryLine(), nullptr);
    EXPECT_TRUE(texts(history->content()).contains("↓ 100 Mb/s  ↑ 20.0 Mb/s"));
    // Toggling the row writes its expanded flag through the stored binding into the panel
    // defaults.
    history->toggle();
    EXPECT_TRUE(defaults.boolValue(PanelKeys::speedHistoryExpanded));
}

// The card says how a test ended: killed at the time limit, failed with the tool's reason, or
// without a connection.
TEST_F(SpeedTestCardTest, AHungToolTimesOutAndAFailingOneSaysWhy) {
    struct Row {
        const char* name;
        QByteArray script;
        QString shown;
    };
    // The expected texts show how stderr is read: a failing tool's reason comes from its ERROR
    // line, while a refused connection maps to the no-connection message instead of the raw error.
    const Row rows[] = {
        {"hangs", "#!/bin/sh\nexec sleep 30\n", SpeedTest::timedOutMessage},
        {"fails",
         "#!/bin/sh\necho 'Cannot retrieve speedtest configuration' >&2\n"
         "echo 'ERROR: HTTP Error 403: Forbidden' >&2\nexit 1\n",
         "The test failed: HTTP Error 403: Forbidden"},
        {"offline",
         "#!/bin/sh\necho 'Cannot retrieve speedtest configuration' >&2\n"
         "echo 'ERROR: <urlopen error [Errno 111] Connection refused>' >&2\nexit 1\n",
         SpeedTest::noConnectionMessage},
    };
    // A short limit makes the sleeping script hit the timeout within the wait rather than after
    // thirty seconds.
    test().timeLimit = std::chrono::milliseconds(300);
    make();
    // The same card serves every row, so each run must leave the button back on "Test Speed",
    // ready to start the next one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        installTool(row.script);
        card->button()->click();
        settle();
        ASSERT_TRUE(test().isRunning());
        // The run ends on its own, by timeout or by the script's exit, before the card is
        // refreshed with tick().
        ASSERT_TRUE(waitUntil([&] { return !test().isRunning(); }));
        tick();
        EXPECT_TRUE(labelTexts().contains(row.shown)) << labelTexts().join('|').toStdString();
        EXPECT_EQ(card->progressBar(), nullptr);
        EXPECT_EQ(card->button()->title(), "Test Speed");
    }
}

// A real mouse click starts the run; the second click on the same button cancels it, leaving the
// test idle with no result recorded.
TEST_F(SpeedTestCardTest, CancelEndsARunningToolAndIsHarmlessAfterwards) {
    installTool("#!/bin/sh\nexec sleep 30\n");
    make();
    QTest::mouseClick(card->button(), Qt::LeftButton);
    settle();
    ASSERT_TRUE(test().isRunning());
    ASSERT_EQ(card->button()->title(), "Cancel");
    PillButton* cancel = card->button();
    // The button pointer is taken before cancelling, so the click goes to the button showing
    // Cancel.
    cancel->click();
    ASSERT_TRUE(waitUntil([&] { return !test().isRunning(); }));
    EXPECT_TRUE(std::holds_alternative<SpeedTest::Idle>(test().state));
    EXPECT_TRUE(test().results.empty());
    settle();
    EXPECT_EQ(card->button()->title(), "Test Speed");
}

// A card built while a run was in progress still shows Cancel after the run ends, until it is
// rebuilt.
TEST_F(SpeedTestCardTest, AStaleCancelStartsNothing) {
    installTool("#!/bin/sh\nexec sleep 30\n");
    test().state = SpeedTest::Running{f.now};
    make();
    ASSERT_EQ(card->button()->title(), "Cancel");
    test().state = SpeedTest::Idle{}; // the tool ended; the card has not been rebuilt yet
    // Clicking that outdated Cancel must not start a new run with the installed tool.
    card->button()->click();
    EXPECT_FALSE(test().isRunning());
}
