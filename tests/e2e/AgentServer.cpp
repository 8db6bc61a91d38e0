/*
 * Runs the program's --mcp mode as a child whose data home is the test history, and talks JSON-RPC
 * to it over standard input and output. Each historyAnswer call writes one get_history request
 * with a new id, then reads output until the line with that id arrives. Output piles up in output_
 * across calls. endInput closes standard input and collects standard error once the server has
 * ended, and the destructor kills a server still running.
 */
#include "e2e/AgentServer.h"

#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace morvanex::test {

AgentServer::AgentServer() {
    QProcessEnvironment environment = localEnvironment();
    // XDG_DATA_HOME points at historyDataHome(), so the server finds the history the fixture
    // planted in its Morvanex folder.
    environment.insert(QStringLiteral("XDG_DATA_HOME"), historyDataHome());
    const QStringList command = morvanexCommand({QStringLiteral("--mcp")});
    process_.setProcessEnvironment(environment);
    process_.start(command.first(), command.mid(1));
}

AgentServer::~AgentServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(10000);
    }
}

bool AgentServer::answersHistory() {
    return historyAnswer().has_value();
}

std::optional<QJsonObject> AgentServer::historyAnswer() {
    if (!process_.waitForStarted(10000))
        return std::nullopt;
    // Ids count up from 1, one per request, so an answer to an earlier request never matches this
    // one.
    const int id = ++asked_;
    process_.write(R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
                   R"(,"method":"tools/call","params":{"name":"get_history",)"
                   R"("arguments":{"metric":"cpu_user","range":"1h"}}})"
                   "\n");
    // Whole lines only: the last one may still be coming.
    std::optional<QJsonObject> result;
    const auto answered = [&] {
        output_ += process_.readAllStandardOutput();
        // output_ is never cleared, so earlier answers are parsed again; only the id match picks
        // this request's.
        for (const QByteArray& line : output_.left(output_.lastIndexOf('\n')).split('\n')) {
            const QJsonObject response = QJsonDocument::fromJson(line).object();
            if (response.value("id") == id)
                result = response.value("result").toObject();
        }
        return result.has_value();
    };
    // An answer counts only if the server is still running after it came.
    if (!waitUntil([&] { return answered() || process_.state() == QProcess::NotRunning; }) ||
        !result || process_.state() != QProcess::Running)
        return std::nullopt;
    const QString text =
        result->value("content").toArray().at(0).toObject().value("text").toString();
    if (result->value("isError").toBool())
        return QJsonObject{{"error", text}};
    // Text that is not a JSON object yields an empty object, which is still returned as a value.
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

std::optional<int> AgentServer::endInput() {
    process_.closeWriteChannel();
    const std::optional<int> status = waitForEnd(process_);
    errors_ += process_.readAllStandardError();
    return status;
}

} // namespace morvanex::test
