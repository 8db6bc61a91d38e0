// A network share whose server stopped answering, and a local disk mounted inside it, must
// neither freeze the program nor keep it from ending, in any mode: a read of either waits in
// the kernel for good, where no signal reaches it. The share is the test's own (HungShare), in
// a mount namespace the program is started in.

#include "e2e/ExitCheck.h"
#include "e2e/HistoryFixture.h"
#include "e2e/HungShare.h"
#include "e2e/RunBinary.h"
#include "e2e/TrayScene.h"
#include "support/Wait.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cstdio>
#include <gtest/gtest.h>

using namespace morvanex::test;

namespace {

#define SKIP_WITHOUT_SHARE(share)                                                                  \
    do {                                                                                           \
        if (!(share).reason().isEmpty())                                                           \
            GTEST_SKIP() << "no hung share: " << (share).reason().toStdString();                   \
    } while (false)

// Waits this long for an end that comes at once when nothing holds it: a process held by a read
// in the kernel never ends at all. Times are printed, never asserted on (bench/ measures them).
constexpr int endPatienceMs = 30000;

const QByteArray initialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n"
    R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_disks"}})"
    "\n";

// The reply with `id` among the lines; empty when there is none.
QJsonObject replyOf(const QByteArray& output, int id) {
    for (const QByteArray& line : output.split('\n')) {
        const QJsonObject reply = QJsonDocument::fromJson(line).object();
        if (reply.value("id").toInt() == id)
            return reply;
    }
    return {};
}

QStringList volumePaths(const QJsonObject& reply) {
    const QJsonArray content = reply.value("result").toObject().value("content").toArray();
    const QJsonObject answer =
        QJsonDocument::fromJson(content.at(0).toObject().value("text").toString().toUtf8())
            .object();
    QStringList paths;
    for (const QJsonValue volume : answer.value("volumes").toArray())
        paths << volume.toObject().value("path").toString();
    return paths;
}

// Both hung volumes were asked about and found not answering: the program's scan reached them,
// and the local one, whose own file system answers, hangs in the path walk.
void expectBothSaidNotToAnswer(const HungShare& share, const QByteArray& errors) {
    for (const QString& folder : {share.share(), share.local()})
        EXPECT_TRUE(errors.contains(("The volume at " + folder + " does not answer").toUtf8()))
            << folder.toStdString() << " was not found hung:\n"
            << errors.toStdString();
}

void printEnd(const char* mode, qint64 milliseconds) {
    std::printf("note: %s ended and was reaped %lld ms after it was asked to end\n", mode,
                static_cast<long long>(milliseconds));
}

std::int64_t recordedSamples(const QString& database) {
    return historyScalar(QStringLiteral("SELECT COUNT(*) FROM raw"), database).value_or(-1);
}

} // namespace

TEST(HungVolume, TheAgentServerAnswersAndEndsWhenItsInputCloses) {
    const HungShare share;
    SKIP_WITHOUT_SHARE(share);
    const QStringList command = share.command(morvanexCommand({QStringLiteral("--mcp")}));
    QProcess server;
    server.setProcessEnvironment(localEnvironment());
    server.start(command.first(), command.mid(1));
    ASSERT_TRUE(server.waitForStarted(10000));
    server.write(initialize);

    QByteArray output;
    const bool answered = waitUntil([&] {
        output += server.readAllStandardOutput();
        return !replyOf(output, 1).isEmpty() && !replyOf(output, 2).isEmpty();
    });
    EXPECT_TRUE(answered) << output.toStdString() << server.readAllStandardError().toStdString();
    const QStringList paths = volumePaths(replyOf(output, 2));
    EXPECT_FALSE(paths.contains(share.share())) << paths.join(' ').toStdString();
    EXPECT_FALSE(paths.contains(share.local())) << paths.join(' ').toStdString();

    QElapsedTimer ending;
    ending.start();
    server.closeWriteChannel();
    const bool ended = server.waitForFinished(endPatienceMs);
    const qint64 took = ending.elapsed();
    const QByteArray errors = server.readAllStandardError();
    ASSERT_TRUE(ended) << "still running " << endPatienceMs << " ms after its input closed\n"
                       << errors.toStdString();
    printEnd("--mcp", took);
    EXPECT_TRUE(exitedCleanly(server.exitStatus() == QProcess::NormalExit
                                  ? std::optional<int>(server.exitCode())
                                  : std::nullopt,
                              errors));
    expectBothSaidNotToAnswer(share, errors);
}

// The report returns to the shell: with its output piped, the shell waits for every process
// holding the pipe, and a stuck read holds none of them.
TEST(HungVolume, TheReportReturnsToTheShell) {
    const HungShare share;
    SKIP_WITHOUT_SHARE(share);
    // The report's status comes last through the pipe, as "status N".
    const QStringList command = share.command(
        isolatedCommand({QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                         QStringLiteral("{ \"$0\" --dump 2>&1; echo \"status $?\"; } | cat"),
                         QStringLiteral(MORVANEX_BINARY)}));
    QProcess shell;
    shell.setProcessEnvironment(localEnvironment());
    shell.start(command.first(), command.mid(1));
    ASSERT_TRUE(shell.waitForStarted(10000));
    const bool returned = shell.waitForFinished(300000);
    const QByteArray output = shell.readAllStandardOutput();
    ASSERT_TRUE(returned) << "the report did not return\n" << output.toStdString();
    EXPECT_EQ(shell.exitStatus(), QProcess::NormalExit);
    const qsizetype last = output.lastIndexOf("status ");
    ASSERT_GE(last, 0) << output.toStdString();
    EXPECT_TRUE(exitedCleanly(output.mid(last + 7).trimmed().toInt(), output.left(last)));
    bool listsDisks = false;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("Disk"))
            continue;
        listsDisks = true;
        // Lines name the volumes by their folders' names when they have no label.
        EXPECT_FALSE(line.contains(" share:") || line.contains(" inner:")) << line.toStdString();
    }
    EXPECT_TRUE(listsDisks) << output.toStdString();
    expectBothSaidNotToAnswer(share, output);
}

TEST(HungVolume, TheTrayTicksAndEndsOnSigterm) {
    const HungShare share;
    SKIP_WITHOUT_SHARE(share);
    const QStringList missing = TrayScene::missingPrograms(TrayScene::Host::watcher);
    if (!missing.isEmpty())
        GTEST_SKIP() << "needs " << missing.join(QStringLiteral(", ")).toStdString();
    storeSettings(localConfig());
    TrayScene scene(TrayScene::Host::watcher);
    ASSERT_TRUE(scene.failure().isEmpty()) << scene.failure().toStdString();
    ASSERT_TRUE(scene.startApp(share.command({})));

    // The items come up, and the scan that finds both volumes hung leaves the ticks going.
    EXPECT_TRUE(waitUntil([&] { return !scene.registeredItems().isEmpty(); }))
        << scene.appErrors().toStdString();
    EXPECT_TRUE(waitUntil([&] {
        const QByteArray errors = scene.appErrors();
        return errors.contains(("The volume at " + share.share()).toUtf8()) &&
               errors.contains(("The volume at " + share.local()).toUtf8());
    })) << scene.appErrors().toStdString();
    // Ticks go on while the volumes hang: samples taken after both were found hung reach the
    // history at its timed write, however late a loaded machine's ticks come.
    const QString sinceFound = rowsFrom(QDateTime::currentSecsSinceEpoch() + 1);
    EXPECT_TRUE(waitForRowsInTheLog(sinceFound, 2)) << scene.appErrors().toStdString();
    const qint64 written = scalarWithLog(sinceFound).value_or(-1);

    QElapsedTimer ending;
    ending.start();
    const std::optional<int> status = scene.terminateApp();
    printEnd("the tray", ending.elapsed());
    EXPECT_TRUE(exitedCleanly(status, scene.appErrors()));
    expectBothSaidNotToAnswer(share, scene.appErrors());
    // What was written stays on the way out.
    EXPECT_GE(recordedSamples(scene.dataHome() + QStringLiteral("/Morvanex/history.sqlite")),
              written);
}
