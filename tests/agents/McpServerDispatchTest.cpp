/*
 * Tests MCPServer's line-based JSON-RPC handling through McpTestServer, which feeds it one request
 * line and collects the reply lines it writes. The cases cover `initialize` version choice, the
 * compact one-line framing of replies, ids echoed as sent, silence for messages without an id,
 * parse and method-not-found errors, tool failures returned as results, the pretty text of tool
 * answers, and the shape of the tool list. The last test uses a local HTTP stub for the public
 * address to show that the first network answer is held until the address arrives. It also shows
 * that later lines queue behind that answer, so replies keep the order of their requests.
 */
#include "McpTestServer.h"
#include "support/Wait.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

using namespace morvanex;
using morvanex::test::canonical;
using morvanex::test::McpTestServer;

namespace {

// The exact text `initialize` returns; any change to the server's instructions must be made here
// too.
const char* const instructions =
    "Live and historical stats for this computer from Morvanex. Start with get_overview; use "
    "get_history to answer questions about the past (up to 30 days), and get_top_processes to "
    "find what is using CPU, memory or disk. Process CPU percentages are per core, as top shows "
    "them: 100% is one full core. Temperatures are in \u00b0C.";

// A version the server knows is echoed back, while any unknown, non-string or missing version, or
// params that are not an object, all get 2025-06-18.
TEST(McpServerDispatch, InitializeAnswersAKnownVersionOrItsOwn) {
    struct Row {
        const char* params;
        const char* version;
    };
    const Row rows[] = {
        {R"("params":{"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"("params":{"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"("params":{"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"("params":{"protocolVersion":"2025-11-25"})", "2025-11-25"},
        {R"("params":{"protocolVersion":"1999-01-01"})", "2025-06-18"},
        {R"("params":{"protocolVersion":20250618})", "2025-06-18"},
        {R"("params":{})", "2025-06-18"},
        {R"("params":"not an object")", "2025-06-18"},
        {R"("other":1)", "2025-06-18"},
    };
    // One server answers every row, so `initialize` may be sent more than once.
    McpTestServer f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.params);
        // The row is spliced raw into the request, so the last row yields a request with no params
        // member at all.
        const QJsonObject reply =
            f.response(QStringLiteral(R"({"jsonrpc":"2.0","id":1,"method":"initialize",%1})")
                           .arg(QString::fromUtf8(row.params)));
        const QJsonObject expected{
            {"jsonrpc", "2.0"},
            {"id", 1},
            {"result",
             QJsonObject{
                 {"protocolVersion", row.version},
                 {"capabilities", QJsonObject{{"tools", QJsonObject{{"listChanged", false}}}}},
                 {"serverInfo", QJsonObject{{"name", "morvanex"},
                                            {"title", "Morvanex"},
                                            {"version", MCPServer::appVersion()}}},
                 {"instructions", instructions}}}};
        EXPECT_EQ(canonical(reply), canonical(expected));
    }
}

TEST(McpServerDispatch, RepliesAreOneCompactLineEach) {
    McpTestServer f;
    const auto written = f.exchange(R"({"jsonrpc":"2.0","id":7,"method":"ping"})");
    ASSERT_EQ(written.size(), 1u);
    // The bytes are checked exactly: no spaces, members in the order jsonrpc, id, result, and a
    // trailing newline.
    EXPECT_EQ(written.front(), "{\"jsonrpc\":\"2.0\",\"id\":7,\"result\":{}}\n");
}

TEST(McpServerDispatch, IdsComeBackUnchanged) {
    struct Row {
        const char* sent;
        const char* echoed;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so getting it back whole shows the
    // id is not passed through a double. The last row shows a string id is re-encoded rather than
    // copied: the sent `\/` comes back as `/`, and é stays unescaped.
    const Row rows[] = {
        {"7", "7"},
        {"-3", "-3"},
        {"0", "0"},
        {"1.5", "1.5"},
        {"9007199254740993", "9007199254740993"}, // beyond 2^53: still every digit
        {"\"abc\"", "\"abc\""},
        {"\"\"", "\"\""},
        {"null", "null"},
        {"\"caf\u00e9 \\/ \\\"q\\\"\"", "\"caf\u00e9 / \\\"q\\\"\""},
    };
    McpTestServer f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.sent);
        const auto written =
            f.exchange(QStringLiteral(R"({"jsonrpc":"2.0","id":%1,"method":"ping"})")
                           .arg(QString::fromUtf8(row.sent)));
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written.front(),
                  QByteArray("{\"jsonrpc\":\"2.0\",\"id\":") + row.echoed + ",\"result\":{}}\n");
    }
}

// Without an id a message is a notification, so nothing is written, even for an unknown method, a
// tool call or an empty object.
TEST(McpServerDispatch, MessagesWithoutAnIdGetNoAnswer) {
    McpTestServer f;
    for (const char* line : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                             R"({"jsonrpc":"2.0","method":"ping"})",
                             R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"x"}})",
                             R"({"jsonrpc":"2.0","method":"no/such/method"})", R"({})"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(f.exchange(QString::fromUtf8(line)).empty());
    }
}

// Anything but one complete JSON object is a parse error: scalars, arrays, batches, truncated text
// and trailing text. The id is null because none could be read.
TEST(McpServerDispatch, UnparsableLinesGetAParseErrorWithANullId) {
    McpTestServer f;
    for (const char* line :
         {"nonsense", "[1,2]", "42", "\"text\"", "null", R"({"id":5,"method":"ping")",
          R"({"id":5,"method":"ping"} trailing)", R"([{"id":5,"method":"ping"}])"}) {
        SCOPED_TRACE(line);
        const auto written = f.exchange(QString::fromUtf8(line));
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written.front(),
                  "{\"jsonrpc\":\"2.0\",\"id\":null,\"error\":{\"code\":-32700,\"message\":"
                  "\"Parse error\"}}\n");
    }
}

// Method names are matched case-sensitively. A missing or non-string method leaves nothing after
// the colon in the message.
TEST(McpServerDispatch, OtherMethodsAreNotFound) {
    struct Row {
        const char* line;
        const char* message;
    };
    const Row rows[] = {
        {R"({"id":3,"method":"resources/list"})", "Method not found: resources/list"},
        {R"({"id":3,"method":"Ping"})", "Method not found: Ping"},
        {R"({"id":3})", "Method not found: "},
        {R"({"id":3,"method":42})", "Method not found: "},
    };
    McpTestServer f;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const QJsonObject reply = f.response(QString::fromUtf8(row.line));
        EXPECT_EQ(canonical(reply),
                  canonical(QJsonObject{
                      {"jsonrpc", "2.0"},
                      {"id", 3},
                      {"error", QJsonObject{{"code", -32601}, {"message", row.message}}}}));
    }
}

// A request with jsonrpc "1.0" is still answered.
TEST(McpServerDispatch, TheJsonrpcMemberIsNotExamined) {
    McpTestServer f;
    EXPECT_EQ(f.response(R"({"jsonrpc":"1.0","id":1,"method":"ping"})").value("result"),
              QJsonObject());
}

// Unknown tools, a non-string or missing name, and bad arguments all come back as a result with
// isError true and no `error` member.
TEST(McpServerDispatch, ToolFailuresAreResultsNotProtocolErrors) {
    McpTestServer f;
    struct Row {
        const char* params;
        const char* text;
    };
    const Row rows[] = {
        {R"({"name":"get_weather"})", "Unknown tool: get_weather"},
        {R"({"name":42})", "Unknown tool: "},
        {R"({})", "Unknown tool: "},
        {R"({"name":"get_top_processes","arguments":{"sort_by":"name"}})",
         "sort_by must be cpu, memory or disk."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.params);
        const QJsonObject reply = f.response(
            QStringLiteral(R"({"jsonrpc":"2.0","id":9,"method":"tools/call","params":%1})")
                .arg(QString::fromUtf8(row.params)));
        EXPECT_FALSE(reply.contains("error"));
        EXPECT_EQ(canonical(reply.value("result").toObject()),
                  canonical(QJsonObject{
                      {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", row.text}}}},
                      {"isError", true}}));
    }
}

// An array for arguments is read as no arguments, so the default sort by cpu applies.
TEST(McpServerDispatch, ArgumentsThatAreNoObjectCountAsNone) {
    McpTestServer f;
    // A reading with rates is set up first; without one, a cpu-ranked list would wait or fail
    // instead of answering.
    ++f.hub.processes.samplesTaken; // a reading with rates, of no process
    f.hub.processes.hasRates = true;
    const QJsonObject reply = f.response(
        R"({"id":1,"method":"tools/call","params":{"name":"get_top_processes","arguments":[1]}})");
    const QJsonObject result = reply.value("result").toObject();
    EXPECT_FALSE(result.value("isError").toBool());
    const QJsonObject answer =
        QJsonDocument::fromJson(McpTestServer::resultText(result).toUtf8()).object();
    EXPECT_EQ(answer.value("sorted_by"), "cpu");
}

// Answer text uses two-space indents, " : " between key and value, and sorted keys. An absent
// battery gives only `present`. A present one writes 87.25 as 87.2 and joins the adapter's watts
// and name with a middle dot.
TEST(McpServerDispatch, AnswersArePrettyTextWithSortedKeys) {
    McpTestServer f;
    f.hub.battery.present = false;
    EXPECT_EQ(f.answerText("get_battery"), "{\n  \"present\" : false\n}");
    f.hub.battery.present = true;
    f.hub.battery.percent = 87.25;
    f.hub.battery.onAC = true;
    f.hub.battery.isCharging = true;
    f.hub.battery.adapterWatts = 65;
    f.hub.battery.adapterName = QStringLiteral("USB-C/PD");
    EXPECT_EQ(f.answerText("get_battery"), "{\n"
                                           "  \"adapter\" : \"65 W \u00b7 USB-C/PD\",\n"
                                           "  \"low_power_mode\" : false,\n"
                                           "  \"on_power_adapter\" : true,\n"
                                           "  \"percent\" : 87.2,\n"
                                           "  \"present\" : true,\n"
                                           "  \"state\" : \"Charging\"\n"
                                           "}");
}

// The eight tools come in a fixed order, each with exactly five keys, read-only annotations and a
// closed object schema.
TEST(McpServerDispatch, ToolListHasEightToolsWithTheirSchemas) {
    McpTestServer f;
    const QJsonArray tools = f.response(R"({"id":1,"method":"tools/list"})")
                                 .value("result")
                                 .toObject()
                                 .value("tools")
                                 .toArray();
    ASSERT_EQ(tools.size(), 8);
    const char* names[] = {"get_overview", "get_top_processes",    "get_history",
                           "get_sensors",  "get_battery",          "get_network",
                           "get_disks",    "get_connected_devices"};
    // Names are checked by position, so reordering the tools breaks this test.
    for (qsizetype i = 0; i < tools.size(); ++i) {
        const QJsonObject tool = tools.at(i).toObject();
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(tool.value("name"), names[i]);
        EXPECT_EQ(tool.keys(),
                  QStringList({"annotations", "description", "inputSchema", "name", "title"}));
        EXPECT_EQ(canonical(tool.value("annotations").toObject()),
                  canonical(R"({"readOnlyHint":true,"openWorldHint":false})"));
        const QJsonObject schema = tool.value("inputSchema").toObject();
        EXPECT_EQ(schema.keys(), QStringList({"additionalProperties", "properties", "type"}));
        EXPECT_EQ(schema.value("type"), "object");
        EXPECT_EQ(schema.value("additionalProperties"), false);
        EXPECT_TRUE(schema.value("properties").isObject());
    }
}

} // namespace

namespace {

// Answers every HTTP request on 127.0.0.1 with one public address, counting the requests.
class AddressService {
public:
    // Port 0 lets the system pick a free port; url() reads the chosen port back.
    AddressService() {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // The stub waits until a line end has arrived. The "seen" property makes it
                    // answer and count only once per socket, however many chunks arrive. The
                    // 11-byte body matches Content-Length.
                    if (!socket->readAll().contains("\r\n") || socket->property("seen").toBool())
                        return;
                    socket->setProperty("seen", true);
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Length: 11\r\nConnection: "
                                  "close\r\n\r\n203.0.113.9");
                    socket->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl("http://127.0.0.1:" + QString::number(server_.serverPort())); }
    int requests = 0;

private:
    QTcpServer server_;
};

// Builds a compact tools/call line; it becomes empty if json::compact gives no value.
QString callLine(int id, const QString& tool) {
    return QString::fromUtf8(json::compact(QJsonObject{{"jsonrpc", "2.0"},
                                                       {"id", id},
                                                       {"method", "tools/call"},
                                                       {"params", QJsonObject{{"name", tool}}}})
                                 .value_or(QByteArray()));
}

} // namespace

// The headless server asks for the public address only when the network is first asked
// about; that answer waits for it, and the lines after it wait their turn.
TEST(McpServerDispatch, TheFirstNetworkAnswerWaitsForThePublicAddress) {
    AddressService service;
    // The hub's network source is pointed at the local stub instead of a public service.
    test::HubFixture f(
        [&service](Hub::Sources& sources) { sources.network.publicAddressUrl = service.url(); });
    std::vector<QByteArray> replies;
    MCPServer server(*f.hub, f.settings,
                     [&replies](const QByteArray& line) { replies.push_back(line); });
    // Starting headless does not ask for the address by itself, so the count stays at 0.
    f.hub->start(Hub::Mode::headless);
    QCoreApplication::processEvents();
    EXPECT_EQ(service.requests, 0);

    // Sensors need no outside data, so their reply is written before handle returns.
    server.handle(callLine(1, "get_sensors")); // answered at once
    ASSERT_EQ(replies.size(), 1u);
    // The network answer waits for the address, and the ping behind it waits its turn. So neither
    // replies yet, and whenIdle has not fired.
    server.handle(callLine(2, "get_network"));
    server.handle(R"({"jsonrpc":"2.0","id":3,"method":"ping"})");
    bool idle = false;
    server.whenIdle([&idle] { idle = true; });
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_FALSE(idle);

    // Both held replies arrive only once the stub has answered, and the server then goes idle.
    ASSERT_TRUE(test::waitUntil([&] { return replies.size() == 3; }));
    EXPECT_TRUE(idle);
    // The address is fetched once for both lines.
    EXPECT_EQ(service.requests, 1);
    const QJsonObject network = QJsonDocument::fromJson(replies[1]).object();
    EXPECT_EQ(network.value("id").toInt(), 2);
    EXPECT_TRUE(network.value("result")
                    .toObject()
                    .value("content")
                    .toArray()
                    .at(0)
                    .toObject()
                    .value("text")
                    .toString()
                    .contains("203.0.113.9"));
    // The ping's reply comes after the network reply, keeping request order.
    EXPECT_EQ(QJsonDocument::fromJson(replies[2]).object().value("id").toInt(), 3);

    // From then on the address is read as the last check left it: answered at once.
    server.handle(callLine(4, "get_network"));
    // The stored address answers at once, with no second request.
    EXPECT_EQ(replies.size(), 4u);
    EXPECT_EQ(service.requests, 1);
}
