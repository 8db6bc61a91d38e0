#pragma once

#include "e2e/TrayScene.h"
#include "history/HistoryStore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

// The tray's history as the end-to-end tests plant and read it, in the test's scratch folder.
namespace morvanex::test {

// The data home the tray is given, the history's folder there and its file.
QString historyDataHome();
QString historyFolder();
QString historyFile();

// The names in the history's folder, sorted; but the recorder's lock, which stays beside it.
QStringList filesInHistoryFolder();

// Settings with one-second ticks and nothing that reaches beyond this machine (see RunBinary.h).
void storeFastSettings();

// Runs statements on `file`.
void execute(const QString& file, const QString& sql);

// A history planted by a store, as its file alone: SQLite's own last close copies in whatever
// log that store left beside it.
void settleHistory(const QString& file);

// One number a query gives on the history file (or `file`), read-only; nothing when it cannot
// be read.
std::optional<qint64> historyScalar(const QString& sql, const QString& file = historyFile());

// One number from the history file read together with the log beside it, as SQLite reads
// them: both are copied into a folder of their own, so the files themselves are left as found.
std::optional<qint64> scalarWithLog(const QString& sql);

// The same as the history stands now, whether or not a log is beside it: read with the log while
// there is one, else from the file alone, once more copied so the files are left as found. For a
// log that may be copied into the file and removed meanwhile, as an agent server's close does
// while no recorder runs.
std::optional<qint64> scalarAsFound(const QString& sql);

// Waits until `sql` counts at least `atLeast` rows in the history read with its log, looked for
// in copies every half second while a tray writes them; whether it came to.
bool waitForRowsInTheLog(const QString& sql, qint64 atLeast = 1);

// `days` of history up to `newest` (quarter hours, then a day of minutes, then an hour of
// ten-second samples), each sample `values`, written as the tray application writes it to the
// history file (or `file`).
void plantHistory(qint64 newest, int days, const HistoryStore::Values& values,
                  const QString& file = historyFile());

// Three days of history up to two minutes ago, each sample cpu_user 1, as its file alone (see
// settleHistory); the moment it was planted before.
qint64 plantRecentHistory();

// The answers of `morvanex --mcp`, run with `environment`, to one get_history call per argument
// object, in order: each the tool's text parsed, or {"error": text} for an error.
std::vector<QJsonObject> askHistory(const std::vector<QByteArray>& arguments,
                                    const QProcessEnvironment& environment);

// Whether process `pid` has a thread whose name starts with `name` (names are cut to 15 bytes).
bool hasThread(qint64 pid, const QByteArray& name);

// Starts the tray on the scene and waits until its history is open (its history's thread runs
// right before the first tick records).
testing::AssertionResult startTrayWithHistory(TrayScene& scene);

// The queries counting the history's rows sampled from `from` to `to`, both included, and
// from `since` on.
QString rowsBetween(qint64 from, qint64 to);
QString rowsFrom(qint64 since);

// Waits until the wall clock has passed `second`: a run started then dates every sample it takes
// after it, none in the second an earlier run ended or was killed in. Whether it came to.
bool waitPastSecond(qint64 second);

// Starts the tray on the scene, which must have come up, and waits until samples it took from
// `since` on are in its log (its first timed write).
testing::AssertionResult startTrayUntilItWrote(TrayScene& scene, qint64 since);

// Runs a tray on a scene of its own until samples it took from `since` on are in its log (its
// first timed write), runs `meanwhile` (which must succeed), then kills it with SIGKILL.
testing::AssertionResult killTrayOnceItWrote(qint64 since,
                                             const std::function<bool()>& meanwhile = {});

} // namespace morvanex::test

// Skips the test where a program the tray's scene needs (an X server, a panel host, a bus) is
// missing.
#define SKIP_WITHOUT_DESKTOP()                                                                     \
    do {                                                                                           \
        const QStringList missing =                                                                \
            morvanex::test::TrayScene::missingPrograms(morvanex::test::TrayScene::Host::watcher);  \
        if (!missing.isEmpty())                                                                    \
            GTEST_SKIP() << "needs " << missing.join(QStringLiteral(", ")).toStdString();          \
    } while (false)
