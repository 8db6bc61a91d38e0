// A killed tray loses nothing it wrote: its log is its own, so the next run keeps every row of
// it, sets nothing aside and says nothing of it, while an agent server that read the history
// before, between and after the two runs stays open beside them, idle (with no recorder running,
// it may copy the killed run's log into the file itself when it lets its reader go). The real
// binary on a private X server with a panel host and private buses; the files are read by SQLite
// directly.

#include "e2e/AgentServer.h"
#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "e2e/TrayScene.h"
#include "support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

TEST(TrayHistoryKilled, TheNextRunKeepsAllTheKilledOneWroteBesideAnIdleAgent) {
    SKIP_WITHOUT_DESKTOP();
    storeFastSettings();
    const qint64 start = plantRecentHistory();
    const QString plantedRows = QStringLiteral("SELECT count(*) FROM raw WHERE ts < %1").arg(start);
    const std::optional<qint64> planted = historyScalar(plantedRows);
    ASSERT_GT(planted.value_or(0), 300);

    AgentServer agent;
    ASSERT_TRUE(agent.answersHistory());
    // The agent reads the live history, then idles through the kill.
    ASSERT_TRUE(killTrayOnceItWrote(start, [&] { return agent.answersHistory(); }));
    const qint64 killed = QDateTime::currentSecsSinceEpoch();
    // The kill leaves the run's rows in its log, until the agent, idle for a second with no
    // recorder running, lets its reader go and copies the log into the file as it closes: on a
    // loaded machine that can come before this look. Either way all of them are kept: copied in,
    // the file alone holds them, with no log or index left beside it.
    const QString killedRunsRows = rowsBetween(start, killed);
    const std::optional<qint64> written = scalarAsFound(killedRunsRows);
    ASSERT_GT(written.value_or(0), 0);
    if (!QFileInfo::exists(historyFile() + QStringLiteral("-wal"))) {
        EXPECT_EQ(filesInHistoryFolder(), QStringList{QStringLiteral("history.sqlite")});
        EXPECT_EQ(scalarAsFound(killedRunsRows), written);
    }
    // The next run starts once the second of the kill has passed: every sample it takes is dated
    // after the killed run's.
    ASSERT_TRUE(waitPastSecond(killed));
    // Read again between the runs: its reader is open as the next starts, on the killed run's
    // log or on the file it was copied into.
    ASSERT_TRUE(agent.answersHistory());

    TrayScene scene(TrayScene::Host::watcher);
    ASSERT_TRUE(startTrayUntilItWrote(scene, killed + 1));
    EXPECT_TRUE(agent.answersHistory());
    EXPECT_TRUE(exitedCleanly(scene.terminateApp(), scene.appErrors()));
    EXPECT_TRUE(exitedCleanly(agent.endInput(), agent.errors()));
    // Neither the next run nor the agent, which may be the one that copied the log in, says a
    // word of it.
    const QByteArray errors = scene.appErrors() + agent.errors();
    const std::string said = errors.toStdString();
    for (const char* phrase : {"was not written to it", "is kept as", "Another copy",
                               "not recorded", "cannot be written", "was written by another"})
        EXPECT_FALSE(errors.contains(phrase)) << said;

    // Looked at before anything reads the file again: a reader leaves files of its own.
    EXPECT_EQ(filesInHistoryFolder(), QStringList{QStringLiteral("history.sqlite")}) << said;
    EXPECT_EQ(historyScalar(killedRunsRows), written) << said;
    EXPECT_EQ(historyScalar(plantedRows), planted) << said;
    EXPECT_GT(historyScalar(rowsFrom(killed + 1)).value_or(-1), 0) << said;
    EXPECT_EQ(historyScalar(QStringLiteral("SELECT count(*) FROM pragma_integrity_check WHERE "
                                           "integrity_check = 'ok'")),
              1);
}

} // namespace
