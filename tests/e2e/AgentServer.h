#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <optional>

namespace morvanex::test {

// `morvanex --mcp` on the end-to-end tests' history (see HistoryFixture.h), as an agent starts
// it; killed when it is still running as this ends.
class AgentServer {
public:
    AgentServer();
    ~AgentServer();
    AgentServer(const AgentServer&) = delete;
    AgentServer& operator=(const AgentServer&) = delete;

    // Asks for an hour of history and waits for the answer; whether it came.
    bool answersHistory();
    // The same; the answer: the tool's text parsed, or {"error": text} for an error. Nothing when
    // none came.
    std::optional<QJsonObject> historyAnswer();

    // Closes its input, as an agent that is done does; its exit status once it ended.
    std::optional<int> endInput();

    QByteArray errors() const { return errors_; }

private:
    QProcess process_;
    QByteArray output_;
    QByteArray errors_;
    int asked_ = 0;
};

} // namespace morvanex::test
