#include "e2e/AgentServer.h"

#include "e2e/HistoryFixture.h"
#include "e2e/RunBinary.h"
#include "support/Wait.h"

namespace morvanex::test {

AgentServer::AgentServer() {
    QProcessEnvironment environment = localEnvironment();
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
    if (!process_.waitForStarted(10000))
        return false;
    const QByteArray id = QByteArray::number(++asked_);
    process_.write(R"({"jsonrpc":"2.0","id":)" + id +
                   R"(,"method":"tools/call","params":{"name":"get_history",)"
                   R"("arguments":{"metric":"cpu_user","range":"1h"}}})"
                   "\n");
    const QByteArray answered = "\"id\":" + id;
    return waitUntil([&] {
               output_ += process_.readAllStandardOutput();
               return output_.contains(answered) || process_.state() == QProcess::NotRunning;
           }) &&
           process_.state() == QProcess::Running;
}

std::optional<int> AgentServer::endInput() {
    process_.closeWriteChannel();
    const std::optional<int> status = waitForEnd(process_);
    errors_ += process_.readAllStandardError();
    return status;
}

} // namespace morvanex::test
