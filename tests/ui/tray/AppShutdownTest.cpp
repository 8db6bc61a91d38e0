/*
 * Tests `shutDown`, which takes an optional history store and a keep-awake. The keep-awake must
 * stop and release its assertion without calling `onChange`. When a store is given, its queued
 * samples must be in the file afterwards with no write-ahead log left beside it. `HeldKeepAwake`
 * counts the power assertions it hands out, so a release is visible as `held` returning to 0.
 */
#include "ui/tray/AppShutdown.h"

#include "history/HistoryStore.h"
#include "monitors/KeepAwake.h"
#include "support/AnsweredPower.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// Keep-awake that took its assertion; `held` counts assertions not yet let go.
struct HeldKeepAwake {
    // Raises the counter while it lives; it is held by `shared_ptr`, so the count drops when the
    // last owner lets go of it.
    struct Token {
        explicit Token(int& counter) : held(counter) { ++held; }
        ~Token() { --held; }
        int& held;
    };
    int held = 0;
    int changes = 0;
    KeepAwake keepAwake{
        platform::PowerAssertions{test::answeredAtOnce([this](bool, const QString&) {
                                      return std::make_shared<Token>(held);
                                  }),
                                  {}}};

    // `onChange` is set after `activate`, so starting counts no change and `changes` sees only
    // what `shutDown` causes.
    HeldKeepAwake() {
        keepAwake.activate(false, std::nullopt);
        keepAwake.onChange = [this] { ++changes; };
    }
};

} // namespace

TEST(AppShutdown, WithoutHistoryOnlyKeepAwakeStopsAndSilently) {
    HeldKeepAwake k;
    ASSERT_TRUE(k.keepAwake.isActive);
    ASSERT_EQ(k.held, 1);
    // A null store: only the keep-awake is stopped.
    shutDown(nullptr, k.keepAwake);
    EXPECT_FALSE(k.keepAwake.isActive);
    EXPECT_EQ(k.held, 0);
    EXPECT_EQ(k.changes, 0);
}

TEST(AppShutdown, QueuedSamplesReachTheFileBeforeKeepAwakeStops) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("history.sqlite"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    platform::Clock clock = platform::Clock::system();
    // A flush interval far beyond the test: only the shutdown writes.
    auto store = HistoryStore::open(file, false, {clock, std::chrono::hours(1)});
    ASSERT_TRUE(store);
    store->record({{HistoryMetric::cpuUser, 42.0}}, now.addSecs(-5));

    HeldKeepAwake k;
    ASSERT_TRUE(k.keepAwake.isActive);
    shutDown(store.get(), k.keepAwake);
    EXPECT_FALSE(k.keepAwake.isActive);
    EXPECT_EQ(k.held, 0);
    EXPECT_EQ(k.changes, 0);

    // The file alone holds the sample: the writer closed it, leaving no log beside it.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral("-wal")));
    auto reader = HistoryStore::open(file, true, {clock, std::chrono::hours(1)});
    ASSERT_TRUE(reader);
    const HistorySeries series = reader->loadNow({HistoryMetric::cpuUser}, HistoryRange::hour);
    ASSERT_EQ(series.times.size(), 1u);
    EXPECT_EQ(series.values.at(HistoryMetric::cpuUser).front(), 42.0);
}
