// A backup copied over the history after the tray was killed is what the next run holds and
// adds to. The killed run's write-ahead log and index stay beside the file, and cp keeps the
// file's node: the log is never replayed into the backup, but kept beside it under another name
// and said in one line. The real binary on a private X server with a panel host and private
// buses; the files are read by SQLite directly.

#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "e2e/TrayScene.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

TEST(TrayHistoryRestore, ABackupCopiedOverTheFileAfterAKillIsWhatTheNextRunHoldsAndAddsTo) {
    SKIP_WITHOUT_DESKTOP();
    storeFastSettings();
    const qint64 start = plantRecentHistory();
    ASSERT_EQ(filesInHistoryFolder(), QStringList{QStringLiteral("history.sqlite")});

    // The backup: the history as it stood before the run, with a table of the person's own.
    const QTemporaryDir backupFolder;
    ASSERT_TRUE(backupFolder.isValid());
    const QString backup = backupFolder.path() + QStringLiteral("/backup.sqlite");
    ASSERT_TRUE(QFile::copy(historyFile(), backup));
    execute(backup, QStringLiteral("CREATE TABLE notes (line TEXT);"
                                   "INSERT INTO notes VALUES ('one'), ('two'), ('three');"));
    const QString olderRows = QStringLiteral("SELECT count(*) FROM raw WHERE ts < %1").arg(start);
    const std::optional<qint64> backupRows = historyScalar(olderRows, backup);
    ASSERT_GT(backupRows.value_or(0), 300);

    ASSERT_TRUE(killTrayOnceItWrote(start));
    ASSERT_TRUE(QFileInfo::exists(historyFile() + QStringLiteral("-wal")));
    ASSERT_TRUE(QFileInfo::exists(historyFile() + QStringLiteral("-shm")));
    const qint64 killed = QDateTime::currentSecsSinceEpoch();
    const QString killedRunsRows = rowsBetween(start, killed);
    ASSERT_GT(scalarWithLog(killedRunsRows).value_or(0), 0); // what the log would replay

    // The next run starts once the second of the kill has passed: its samples are all dated
    // after it.
    ASSERT_TRUE(waitPastSecond(killed));
    QProcess copy;
    copy.start(QStringLiteral("cp"), {backup, historyFile()});
    ASSERT_TRUE(copy.waitForFinished(10000) && copy.exitCode() == 0)
        << copy.readAllStandardError().toStdString();

    TrayScene scene(TrayScene::Host::watcher);
    ASSERT_TRUE(startTrayUntilItWrote(scene, killed + 1));
    EXPECT_TRUE(exitedCleanly(scene.terminateApp(), scene.appErrors()));
    const QByteArray errors = scene.appErrors();
    const std::string said = errors.toStdString();

    // The killed run's log and index, kept beside it under other names, and said in one line;
    // looked at before anything reads the file again: a reader leaves files of its own.
    const QStringList files = filesInHistoryFolder();
    ASSERT_EQ(files.size(), 3) << files.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(files[0], QStringLiteral("history.sqlite"));
    EXPECT_TRUE(files[1].startsWith(QStringLiteral("history.sqlite-shm.foreign-")));
    EXPECT_TRUE(files[2].startsWith(QStringLiteral("history.sqlite-wal.foreign-")));
    EXPECT_GT(QFileInfo(historyFolder() + QLatin1Char('/') + files[2]).size(), 32);
    EXPECT_EQ(errors.count("was not written to it"), 1) << said;
    EXPECT_TRUE(errors.contains(QFile::encodeName(historyFolder() + QLatin1Char('/') + files[2])))
        << said;

    // The backup as copied, and what the next run sampled, added to it.
    EXPECT_EQ(historyScalar(QStringLiteral("SELECT count(*) FROM notes")), 3) << said;
    EXPECT_EQ(historyScalar(olderRows), backupRows) << said;
    EXPECT_EQ(historyScalar(killedRunsRows), 0) << said;
    EXPECT_GT(historyScalar(rowsFrom(killed + 1)).value_or(-1), 0) << said;
    EXPECT_EQ(historyScalar(QStringLiteral("SELECT count(*) FROM pragma_integrity_check WHERE "
                                           "integrity_check = 'ok'")),
              1);
}

} // namespace
