// A backup of a running tray (its file and its log, the newest rows only in the log) copied back
// over a running tray's history file by file, the log first and the file a moment later: the tray
// writes nothing into the log meanwhile, takes the two together once the file has come, and writes
// every sample it took meanwhile. The real binary on a private X server with a panel host
// and private buses; the files are read by SQLite directly.

#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "e2e/TrayScene.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes `bytes` over the file at `path`, in place, as cp does.
bool copyOver(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

TEST(TrayHistoryLogApart, ABackupsLogPutFirstAndItsFileAfterAreTakenTogether) {
    SKIP_WITHOUT_DESKTOP();
    storeFastSettings();
    // The backup: a killed tray's file and log.
    const qint64 start = plantRecentHistory();
    ASSERT_TRUE(killTrayOnceItWrote(start));
    const qint64 killed = QDateTime::currentSecsSinceEpoch();
    const QByteArray backupFile = bytesOf(historyFile());
    const QByteArray backupLog = bytesOf(historyFile() + QStringLiteral("-wal"));
    ASSERT_FALSE(backupLog.isEmpty());
    const QString backupRows = rowsBetween(start, killed);
    const std::optional<qint64> inBackup = scalarWithLog(backupRows);
    ASSERT_GT(inBackup.value_or(0), 0);

    // Another history is recorded now, older than the backup's rows.
    for (const QString& name : QDir(historyFolder()).entryList(QDir::Files))
        ASSERT_TRUE(QFile::remove(historyFolder() + QLatin1Char('/') + name));
    plantHistory(start - 3600, 1, {{HistoryMetric::cpuUser, 5}});
    settleHistory(historyFile());
    TrayScene scene(TrayScene::Host::watcher);
    ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
    const qint64 began = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(startTrayUntilItWrote(scene, began));

    // The log first, over the tray's own; the file once the tray has seen the log, well within
    // the pause a copy may take between its files.
    const qint64 logPut = QDateTime::currentSecsSinceEpoch();
    ASSERT_TRUE(copyOver(historyFile() + QStringLiteral("-wal"), backupLog));
    ASSERT_TRUE(waitUntil(
        [&] { return scene.appErrors().contains("was changed by another program"); }, 120s))
        << scene.appErrors().toStdString();
    // Samples are taken between the two pieces, however soon the tray saw the log.
    ASSERT_TRUE(waitPastSecond(logPut + 1));
    EXPECT_TRUE(bytesOf(historyFile() + QStringLiteral("-wal")) == backupLog)
        << "the tray wrote into the log put beside its file";
    ASSERT_TRUE(copyOver(historyFile(), backupFile));
    const qint64 filePut = QDateTime::currentSecsSinceEpoch();
    // Every sample taken since the log was put is written, into the backup with its log.
    EXPECT_TRUE(waitForRowsInTheLog(rowsFrom(filePut + 1)));
    EXPECT_TRUE(exitedCleanly(scene.terminateApp(), scene.appErrors()));
    const QByteArray errors = scene.appErrors();
    const std::string said = errors.toStdString();
    EXPECT_FALSE(errors.contains("are lost")) << said;
    EXPECT_EQ(errors.count("was changed by another program"), 1) << said;

    EXPECT_EQ(filesInHistoryFolder(), QStringList{QStringLiteral("history.sqlite")}) << said;
    EXPECT_EQ(historyScalar(QStringLiteral("SELECT count(*) FROM pragma_integrity_check WHERE "
                                           "integrity_check = 'ok'")),
              1);
    EXPECT_EQ(historyScalar(backupRows), inBackup) << said;
    // No stretch of the tray's own samples is missing from the moment the log was put to its
    // end (a write into the log put there loses a whole write's worth, 30 seconds).
    const qint64 ended = QDateTime::currentSecsSinceEpoch();
    EXPECT_LT(historyScalar(QStringLiteral("SELECT max(gap) FROM (SELECT lead(ts) OVER (ORDER BY "
                                           "ts) - ts AS gap FROM raw WHERE ts >= %1 AND ts <= %2)")
                                .arg(logPut)
                                .arg(ended))
                  .value_or(1000),
              8)
        << said;
    EXPECT_GT(historyScalar(rowsBetween(logPut + 1, filePut)).value_or(0), 0) << said;
}

} // namespace
