// The agent server in a network of the test's own, with a sysfs of its own, while an interface
// is renamed and a new one takes its old name: each is reported with its own kind.

#include "e2e/ExitCheck.h"
#include "e2e/RunBinary.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>

using namespace morvanex::test;

namespace {

// The unshare options under which this test may make a tunnel in a network of its own and see
// it in a sysfs of its own, or nothing where the machine allows neither.
std::optional<QStringList> privateNetwork(const QString& ip) {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty() || ip.isEmpty())
        return std::nullopt;
    for (const QStringList& options :
         {QStringList{QStringLiteral("--net"), QStringLiteral("--mount")},
          QStringList{QStringLiteral("--net"), QStringLiteral("--mount"),
                      QStringLiteral("--map-root-user")}}) {
        QProcess probe;
        probe.start(unshare,
                    options + QStringList{QStringLiteral("--"), QStringLiteral("sh"),
                                          QStringLiteral("-c"),
                                          QStringLiteral("mount -t sysfs sysfs /sys && \"$0\" "
                                                         "tuntap add dev mvx0 mode tun && "
                                                         "\"$0\" link add mvx1 type veth"),
                                          ip});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return QStringList{unshare} + options + QStringList{QStringLiteral("--")};
    }
    return std::nullopt;
}

// A tunnel mvx0 with an address; the agent server on the script's standard input and output.
// Once the test writes $OUT/rename, the tunnel becomes mvxold and a veth takes the name mvx0,
// with an address of its own; $OUT/renamed says it is done. Renaming takes the link down.
const char* const networkScript = R"sh(set -e
mount -t sysfs sysfs /sys
"$IP" link set lo up
"$IP" tuntap add dev mvx0 mode tun
"$IP" addr add 10.78.0.1/24 dev mvx0
"$IP" link set mvx0 up
exec 3<&0
"$MORVANEX" --mcp <&3 3<&- &
server=$!
exec 3<&-
while [ ! -e "$OUT/rename" ]; do
    kill -0 "$server"
    sleep 0.1
done
"$IP" link set mvx0 down
"$IP" link set mvx0 name mvxold
"$IP" link set mvxold up
"$IP" link add mvx0 type veth peer name mvxpeer
"$IP" addr add 10.79.0.1/24 dev mvx0
"$IP" link set mvxpeer up
"$IP" link set mvx0 up
touch "$OUT/renamed"
set +e
wait "$server"
)sh";

QByteArray toolCall(int id, const char* tool) {
    return R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
           R"(,"method":"tools/call","params":{"name":")" + tool + R"("}})" + '\n';
}

const QByteArray initialize =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
    "\n"
    R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
    "\n";

// Asks the server for its network again and again, one question at a time and a few a second
// (answers change once a tick), until `wanted` holds of an answer; the last answer.
struct NetworkQuestions {
    explicit NetworkQuestions(QProcess& process) : server(process) {}

    QProcess& server;
    QByteArray pending;
    int asked = 1;
    bool waiting = false;
    QElapsedTimer sinceAsked;
    QJsonObject last;

    bool askUntil(const std::function<bool(const QJsonObject&)>& wanted) {
        return waitUntil(
            [&] {
                pending += server.readAllStandardOutput();
                while (pending.contains('\n')) {
                    const qsizetype end = pending.indexOf('\n');
                    const QJsonObject reply = QJsonDocument::fromJson(pending.left(end)).object();
                    pending.remove(0, end + 1);
                    if (reply.value("id").toInt() != asked)
                        continue;
                    const QJsonArray content =
                        reply.value("result").toObject().value("content").toArray();
                    last = QJsonDocument::fromJson(
                               content.at(0).toObject().value("text").toString().toUtf8())
                               .object();
                    waiting = false;
                }
                if (waiting)
                    return false;
                if (!last.isEmpty() && wanted(last))
                    return true;
                if (sinceAsked.isValid() && sinceAsked.elapsed() < 200)
                    return false;
                server.write(toolCall(++asked, "get_network"));
                sinceAsked.start();
                waiting = true;
                return false;
            },
            std::chrono::seconds(60));
    }
};

QStringList vpnInterfaces(const QJsonObject& network) {
    QStringList names;
    for (const QJsonValue name : network.value("vpn_interfaces").toArray())
        names << name.toString();
    return names;
}

// The name shown for each listed interface, by its kernel name.
std::map<QString, QString> shownNames(const QJsonObject& network) {
    std::map<QString, QString> names;
    for (const QJsonValue entry : network.value("interfaces").toArray())
        names[entry.toObject().value("bsd_name").toString()] =
            entry.toObject().value("name").toString();
    return names;
}

} // namespace

TEST(McpInterfaceRename, ARenamedTunnelAndTheNewInterfaceUnderItsOldNameKeepTheirOwnKinds) {
    const QStringList searched = {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                  QStringLiteral("/usr/bin"), QStringLiteral("/bin")};
    const QString ip = QStandardPaths::findExecutable(QStringLiteral("ip"), searched);
    const auto prefix = privateNetwork(ip);
    if (!prefix)
        GTEST_SKIP() << "no network namespace with its own sysfs, a tunnel and a veth can be "
                        "made here (unshare --net --mount, ip tuntap, ip link add)";

    const QString out = scratchDir();
    QProcessEnvironment environment = localEnvironment();
    environment.insert(QStringLiteral("IP"), ip);
    environment.insert(QStringLiteral("OUT"), out);
    environment.insert(QStringLiteral("MORVANEX"), QStringLiteral(MORVANEX_BINARY));
    QProcess server;
    server.setProcessEnvironment(environment);
    const QStringList command = *prefix + QStringList{QStringLiteral("sh"), QStringLiteral("-c"),
                                                      QString::fromUtf8(networkScript)};
    server.start(command.first(), command.mid(1));
    ASSERT_TRUE(server.waitForStarted(10000));
    server.write(initialize);

    NetworkQuestions questions(server);
    const bool tunnelSeen = questions.askUntil(
        [](const QJsonObject& network) { return vpnInterfaces(network) == QStringList{"mvx0"}; });
    ASSERT_TRUE(tunnelSeen) << QJsonDocument(questions.last).toJson().toStdString();
    EXPECT_EQ(shownNames(questions.last)["mvx0"], "VPN (mvx0)");

    QFile rename(out + "/rename");
    ASSERT_TRUE(rename.open(QIODevice::WriteOnly));
    rename.close();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out + "/renamed"); }))
        << server.readAllStandardError().toStdString();
    const int renamedAt = questions.asked;
    // The tunnel under its new name is still a VPN; the veth that took the old name is not.
    const bool followed = questions.askUntil([](const QJsonObject& network) {
        const auto names = shownNames(network);
        return vpnInterfaces(network) == QStringList{"mvxold"} && names.count("mvx0") &&
               names.at("mvx0") == "mvx0";
    });
    server.closeWriteChannel();
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_TRUE(followed) << "after " << questions.asked - renamedAt
                          << " questions: " << QJsonDocument(questions.last).toJson().toStdString();
    EXPECT_EQ(shownNames(questions.last)["mvxold"], "VPN (mvxold)");
    EXPECT_TRUE(exitedCleanly(server.exitCode(), server.readAllStandardError()));
}
