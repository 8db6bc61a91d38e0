// The history is the file at its path and that file alone: every way the program ends leaves
// no log or index beside it, the file holding what was sampled, and a backup copied over it
// while the program is not running is what the next run holds. The real binary on a private X
// server with a panel host and private buses; the files are read by SQLite directly.

#include "e2e/AgentServer.h"
#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "e2e/TrayScene.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

// The names in the history's folder, one text.
std::string folderText() {
    return filesInHistoryFolder().join(QStringLiteral(", ")).toStdString();
}

// One number from the history file alone: it is copied without anything beside it into a
// folder of its own and read there, so no log can add to it.
std::optional<qint64> scalarOfFileAlone(const QString& sql) {
    const QTemporaryDir folder;
    const QString copy = folder.path() + QStringLiteral("/history.sqlite");
    if (!folder.isValid() || !QFile::copy(historyFile(), copy))
        return std::nullopt;
    return historyScalar(sql, copy);
}

bool hasSanitizerReport(const QByteArray& errors) {
    return errors.contains("Sanitizer") || errors.contains("runtime error:");
}

// The first level of an exported menu: each entry's id and label.
std::vector<std::pair<int, QString>> menuEntries(const QDBusArgument& layout) {
    std::vector<std::pair<int, QString>> entries;
    int id = 0;
    QVariantMap properties;
    layout.beginStructure();
    layout >> id >> properties;
    layout.beginArray();
    while (!layout.atEnd()) {
        QDBusVariant child;
        layout >> child;
        const QDBusArgument node = child.variant().value<QDBusArgument>();
        node.beginStructure();
        node >> id >> properties;
        entries.emplace_back(id, properties.value(QStringLiteral("label")).toString());
        node.beginArray();
        while (!node.atEnd()) {
            QDBusVariant grandchild;
            node >> grandchild;
        }
        node.endArray();
        node.endStructure();
    }
    layout.endArray();
    layout.endStructure();
    return entries;
}

QDBusMessage call(const QDBusConnection& bus, const QString& service, const QString& path,
                  const QString& interface, const QString& member, const QVariantList& arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, member);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, 20000);
}

// Chooses "Quit Morvanex" in the menu of the first item the panel host shows, as a person does;
// whether the menu took the choice.
testing::AssertionResult chooseQuit(TrayScene& scene) {
    const QString menuInterface = QStringLiteral("com.canonical.dbusmenu");
    if (!waitUntil([&] { return !scene.registeredItems().isEmpty(); }, 120s))
        return testing::AssertionFailure() << "no item was shown";
    const QString service = scene.registeredItems().first();
    const QDBusMessage menu =
        call(scene.bus(), service, QStringLiteral("/StatusNotifierItem"),
             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
    if (menu.type() != QDBusMessage::ReplyMessage || menu.arguments().isEmpty())
        return testing::AssertionFailure() << "no menu: " << menu.errorMessage().toStdString();
    const QString path =
        menu.arguments().first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
    call(scene.bus(), service, path, menuInterface, QStringLiteral("AboutToShow"), {0});
    const QDBusMessage layout = call(scene.bus(), service, path, menuInterface,
                                     QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (layout.type() != QDBusMessage::ReplyMessage || layout.arguments().size() != 2)
        return testing::AssertionFailure() << "no layout: " << layout.errorMessage().toStdString();
    for (const auto& [id, label] : menuEntries(layout.arguments().at(1).value<QDBusArgument>())) {
        if (label != QStringLiteral("Quit Morvanex"))
            continue;
        const QDBusMessage clicked =
            call(scene.bus(), service, path, menuInterface, QStringLiteral("Event"),
                 {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u});
        if (clicked.type() != QDBusMessage::ReplyMessage)
            return testing::AssertionFailure() << clicked.errorMessage().toStdString();
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the menu has no \"Quit Morvanex\"";
}

// The tray started on the scene, up and recording for a few seconds.
testing::AssertionResult runTray(TrayScene& scene) {
    if (const testing::AssertionResult started = startTrayWithHistory(scene); !started)
        return started;
    QElapsedTimer recording;
    recording.start();
    waitUntil([&] { return recording.elapsed() >= 5000; });
    if (scene.app().state() != QProcess::Running)
        return testing::AssertionFailure() << "the tray ended by itself\n"
                                           << scene.appErrors().toStdString();
    return testing::AssertionSuccess();
}

enum class Ending {
    quit,
    terminate,
    interrupt,
    hangUp,
    displayGone,
    sessionBusGone,
    agentOutlastingTheTray, // the tray ends by SIGTERM under an agent's open reader, which then
                            // gets the end of its input
    agentAlone,             // no tray: the agent server reads the history, then its input ends
};

struct EndingCase {
    const char* name;
    Ending ending;
};

std::ostream& operator<<(std::ostream& out, const EndingCase& c) {
    return out << c.name;
}

class TrayHistoryEnding : public testing::TestWithParam<EndingCase> {};

TEST_P(TrayHistoryEnding, LeavesTheHistoryFileAloneHoldingWhatWasSampled) {
    SKIP_WITHOUT_DESKTOP();
    const Ending ending = GetParam().ending;
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    // A month recorded before, by earlier runs.
    plantHistory(start - 120, 30, {{HistoryMetric::cpuUser, 1}});
    settleHistory(historyFile());
    const QString plantedSql =
        QStringLiteral("SELECT count(*) FROM m15 WHERE ts < %1").arg(start - 2 * 86400);
    const std::optional<qint64> planted = scalarOfFileAlone(plantedSql);
    ASSERT_GT(planted.value_or(0), 2000);
    ASSERT_EQ(folderText(), "history.sqlite");
    storeFastSettings();

    QByteArray errors;
    if (ending == Ending::agentAlone) {
        AgentServer agent;
        ASSERT_TRUE(agent.answersHistory());
        const std::optional<int> status = agent.endInput();
        EXPECT_TRUE(exitedCleanly(status, agent.errors()));
    } else {
        TrayScene scene(TrayScene::Host::watcher);
        ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
        ASSERT_TRUE(runTray(scene));
        const auto pid = pid_t(scene.app().processId());
        std::optional<AgentServer> agent;
        switch (ending) {
        case Ending::quit:
            ASSERT_TRUE(chooseQuit(scene)) << scene.appErrors().toStdString();
            break;
        case Ending::terminate:
            ::kill(pid, SIGTERM);
            break;
        case Ending::interrupt:
            ::kill(pid, SIGINT);
            break;
        case Ending::hangUp:
            ::kill(pid, SIGHUP);
            break;
        case Ending::displayGone:
            scene.endDisplay();
            break;
        case Ending::sessionBusGone:
            scene.endSessionBus();
            break;
        case Ending::agentOutlastingTheTray:
            agent.emplace();
            ASSERT_TRUE(agent->answersHistory());
            ::kill(pid, SIGTERM);
            break;
        case Ending::agentAlone:
            break;
        }
        const std::optional<int> status = waitForEnd(scene.app());
        errors = scene.appErrors();
        ASSERT_TRUE(status.has_value()) << "the tray did not end\n" << errors.toStdString();
        // Without its display the tray is ended by Qt's exit(1).
        if (ending == Ending::displayGone)
            EXPECT_FALSE(hasSanitizerReport(errors)) << errors.toStdString();
        else
            EXPECT_TRUE(exitedCleanly(status, errors));
        if (agent) {
            const std::optional<int> agentStatus = agent->endInput();
            EXPECT_TRUE(exitedCleanly(agentStatus, agent->errors()));
        }
    }

    // Looked at before anything reads the file again: a reader leaves files of its own.
    EXPECT_EQ(folderText(), "history.sqlite") << errors.toStdString();
    EXPECT_EQ(scalarOfFileAlone(plantedSql), planted);
    if (ending != Ending::agentAlone) {
        EXPECT_GT(
            scalarOfFileAlone(QStringLiteral("SELECT count(*) FROM raw WHERE ts >= %1").arg(start))
                .value_or(-1),
            0)
            << "what the run sampled is not in the file\n"
            << errors.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, TrayHistoryEnding,
    testing::Values(EndingCase{"QuitFromTheMenu", Ending::quit},
                    EndingCase{"Sigterm", Ending::terminate},
                    EndingCase{"Sigint", Ending::interrupt}, EndingCase{"Sighup", Ending::hangUp},
                    EndingCase{"DisplayGone", Ending::displayGone},
                    EndingCase{"SessionBusGone", Ending::sessionBusGone},
                    EndingCase{"AgentEndOfInputAfterTheTray", Ending::agentOutlastingTheTray},
                    EndingCase{"AgentEndOfInputAlone", Ending::agentAlone}),
    [](const testing::TestParamInfo<EndingCase>& row) { return std::string(row.param.name); });

// As a person restores a backup: the tray not running, the backup copied over the file with
// cp. It holds rows the runs since never had and a table of the person's own.
TEST(TrayHistoryRestore, ABackupCopiedOverTheFileIsWhatTheNextRunHoldsAndAddsTo) {
    SKIP_WITHOUT_DESKTOP();
    storeFastSettings();
    const qint64 start = QDateTime::currentSecsSinceEpoch();
    const QTemporaryDir backupFolder;
    ASSERT_TRUE(backupFolder.isValid());
    const QString backup = backupFolder.path() + QStringLiteral("/backup.sqlite");
    plantHistory(start - 3 * 86400, 20, {{HistoryMetric::cpuUser, 7}}, backup);
    settleHistory(backup);
    execute(backup, QStringLiteral("CREATE TABLE notes (line TEXT);"
                                   "INSERT INTO notes VALUES ('one'), ('two'), ('three');"));
    const QString backupRowsSql =
        QStringLiteral("SELECT count(*) FROM m15 WHERE ts <= %1").arg(start - 3 * 86400);
    const std::optional<qint64> backupRows = historyScalar(backupRowsSql, backup);
    ASSERT_GT(backupRows.value_or(0), 1000);

    {
        TrayScene scene(TrayScene::Host::watcher);
        ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
        ASSERT_TRUE(runTray(scene));
        EXPECT_TRUE(exitedCleanly(scene.terminateApp(), scene.appErrors()));
    }
    const qint64 firstRunEnded = QDateTime::currentSecsSinceEpoch();
    // The second run starts once the second the first ended in has passed: its samples are all
    // dated after it.
    ASSERT_TRUE(waitPastSecond(firstRunEnded));
    QProcess copy;
    copy.start(QStringLiteral("cp"), {backup, historyFile()});
    ASSERT_TRUE(copy.waitForFinished(10000) && copy.exitCode() == 0)
        << copy.readAllStandardError().toStdString();

    TrayScene scene(TrayScene::Host::watcher);
    ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
    ASSERT_TRUE(runTray(scene));
    EXPECT_TRUE(exitedCleanly(scene.terminateApp(), scene.appErrors()));
    const QByteArray errors = scene.appErrors();

    EXPECT_EQ(folderText(), "history.sqlite");
    EXPECT_EQ(historyScalar(QStringLiteral("SELECT count(*) FROM notes")), 3)
        << errors.toStdString();
    EXPECT_EQ(historyScalar(backupRowsSql), backupRows) << errors.toStdString();
    // The first run's samples went with the file the backup replaced; the second run's are added.
    EXPECT_EQ(historyScalar(QStringLiteral("SELECT count(*) FROM raw WHERE ts BETWEEN %1 AND %2")
                                .arg(start)
                                .arg(firstRunEnded)),
              0);
    EXPECT_GT(
        historyScalar(QStringLiteral("SELECT count(*) FROM raw WHERE ts > %1").arg(firstRunEnded))
            .value_or(-1),
        0)
        << errors.toStdString();
}

} // namespace
