// An agent server whose history lies on a file system mounted read-only (a home mounted so, a
// snapshot of one) reads what the tray application recorded there. SQLite cannot make the log's
// index beside such a file, which its readers otherwise need. The real binary runs in a mount
// namespace of its own, where the history's folder is mounted read-only on itself; where the
// machine allows no such namespace, the test is skipped with that reason.

#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "history/HistoryStore.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;

namespace {

// The command prefix that runs the command after it with `folder` mounted read-only on itself,
// in mount and network namespaces of its own (and a user namespace where the test is not root);
// nothing where the machine allows no such mount.
std::optional<QStringList> readOnlyFolderPrefix(const QString& folder) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return std::nullopt;
    QStringList options{QStringLiteral("--mount"), QStringLiteral("--propagation"),
                        QStringLiteral("private"), QStringLiteral("--net")};
    if (::geteuid() != 0)
        options << QStringLiteral("--user") << QStringLiteral("--map-root-user");
    const QStringList prefix =
        QStringList{unshare} + options +
        QStringList{QStringLiteral("--"),
                    QStringLiteral("sh"),
                    QStringLiteral("-c"),
                    QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" "
                                   "&& shift && exec \"$@\""),
                    QStringLiteral("sh"),
                    folder};
    // The folder can be written no more once mounted so.
    QProcess probe;
    probe.start(prefix.first(),
                prefix.mid(1) + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                            QStringLiteral("! test -w \"$0\""), folder});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        return std::nullopt;
    return prefix;
}

// Writes one cpu_user sample per 10 seconds to the history, as the tray application writes it,
// values 0, 1, 2, ..., the last one 10 seconds before now (whole tens of seconds, so each falls
// in a bucket of its own), and closes it. The time of the first sample.
qint64 plantCounting(int count) {
    const qint64 now = QDateTime::currentSecsSinceEpoch() / 10 * 10;
    HistoryStore::Options options;
    options.flushInterval = std::chrono::hours(1);
    auto store = HistoryStore::open(historyFile(), false, options);
    EXPECT_NE(store, nullptr);
    const qint64 first = now - 10 * count;
    for (int i = 0; i < count && store; ++i) {
        store->record({{HistoryMetric::cpuUser, double(i)}},
                      QDateTime::fromSecsSinceEpoch(first + 10 * i, Qt::UTC));
    }
    return first;
}

QString utcTime(qint64 seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

TEST(McpHistoryReadOnly, ReadsAHistoryOnAFileSystemMountedReadOnly) {
    const QString folder = QFileInfo(historyFile()).absolutePath();
    const qint64 first = plantCounting(60);
    // Closed as the tray application closes it: the file alone, no log or index beside it.
    for (const char* companion : {"-wal", "-shm"})
        ASSERT_FALSE(QFileInfo::exists(historyFile() + QLatin1StringView(companion)));
    const std::optional<QStringList> prefix = readOnlyFolderPrefix(folder);
    if (!prefix)
        GTEST_SKIP() << "no folder can be mounted read-only here (unshare --mount, mount -o "
                        "remount,bind,ro)";

    QProcessEnvironment environment = localEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), historyDataHome());
    environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    QProcess server;
    server.setProcessEnvironment(environment);
    server.start(prefix->first(), prefix->mid(1) + QStringList{QStringLiteral(MORVANEX_BINARY),
                                                               QStringLiteral("--mcp")});
    ASSERT_TRUE(server.waitForStarted(10000));
    server.write(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"get_history",)"
                 R"("arguments":{"metric":"cpu_user","range":"1h","points":500}}})"
                 "\n");
    server.closeWriteChannel();
    if (!server.waitForFinished(60000)) {
        server.kill();
        server.waitForFinished();
    }
    const RunResult run = finishedRun(server);
    EXPECT_EQ(run.exitCode, 0) << run.standardError.toStdString();

    const QJsonObject result = QJsonDocument::fromJson(run.standardOutput.split('\n').first())
                                   .object()
                                   .value("result")
                                   .toObject();
    const QString text =
        result.value("content").toArray().at(0).toObject().value("text").toString();
    ASSERT_FALSE(result.value("isError").toBool()) << text.toStdString();
    const QJsonObject answer = QJsonDocument::fromJson(text.toUtf8()).object();
    const QJsonObject summary = answer.value("summary").toObject();
    EXPECT_EQ(summary.value("min"), 0) << text.toStdString();
    EXPECT_EQ(summary.value("max"), 59);
    EXPECT_EQ(summary.value("latest"), 59);
    EXPECT_EQ(summary.value("average"), 29.5);
    EXPECT_EQ(summary.value("from"), utcTime(first));
    EXPECT_EQ(summary.value("to"), utcTime(first + 590));
    const QJsonArray points = answer.value("points").toArray();
    ASSERT_EQ(points.size(), 60) << text.toStdString();
    EXPECT_EQ(points.at(0).toObject(), QJsonObject({{"time", utcTime(first)}, {"value", 0}}));
    EXPECT_EQ(points.at(59).toObject(),
              QJsonObject({{"time", utcTime(first + 590)}, {"value", 59}}));
}

} // namespace
