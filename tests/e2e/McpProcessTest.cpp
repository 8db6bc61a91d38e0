#include "e2e/ChildProcess.h"
#include "e2e/ErrorFile.h"
#include "e2e/ExitCheck.h"
#include "e2e/PipedMcpServer.h"
#include "support/BusyProcess.h"
#include "support/Pipe.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace morvanex::test;
using namespace std::chrono_literals;

namespace {

// SIGPIPE ignored for the test's length: writing to a server that has ended must fail, not
// end the test binary.
class McpProcess : public testing::Test {
protected:
    void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { std::signal(SIGPIPE, previous_); }

private:
    void (*previous_)(int) = SIG_DFL;
};

QByteArray requests(int count, const char* method) {
    QByteArray all;
    for (int id = 0; id < count; ++id)
        all += R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) + R"(,"method":")" + method +
               "\"}\n";
    return all;
}

// Writes everything to `fd` on a thread of its own (stopping at a failure), then closes it.
class Feeder {
public:
    Feeder(int fd, QByteArray bytes)
        : thread_([fd, bytes = std::move(bytes)] {
              for (qsizetype sent = 0; sent < bytes.size();) {
                  const ssize_t n =
                      ::write(fd, bytes.constData() + sent, std::size_t(bytes.size() - sent));
                  if (n <= 0)
                      break;
                  sent += n;
              }
              ::close(fd);
          }) {}
    ~Feeder() { thread_.join(); }

private:
    std::thread thread_;
};

QByteArray target(pid_t pid, int fd) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/fd/%d", int(pid), fd);
    char buffer[4096];
    const ssize_t length = ::readlink(path, buffer, sizeof buffer);
    return length > 0 ? QByteArray(buffer, length) : QByteArray();
}

// A client that sends many requests and reads nothing leaves the server's output full; the
// server must still end at SIGTERM, with status 0, dropping what the client never took.
TEST_F(McpProcess, TerminationEndsAServerWhoseClientDoesNotRead) {
    ErrorFile errors;
    PipedMcpServer server(errors.fd());
    ASSERT_TRUE(server.started());
    // Standard input stays open: only the signal can end the server.
    const Feeder feeder(::dup(server.input.write), requests(3000, "tools/list"));

    // Once the pipe is full the server cannot write another byte until the client reads: the
    // bytes in it stop growing (a little short of its capacity, as it fills by pages).
    const int capacity = ::fcntl(server.output.read, F_GETPIPE_SZ);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    int buffered = 0;
    for (int previous = -1; (buffered != previous || buffered <= capacity / 2) &&
                            std::chrono::steady_clock::now() < deadline;) {
        previous = buffered;
        std::this_thread::sleep_for(500ms);
        ASSERT_EQ(::ioctl(server.output.read, FIONREAD, &buffered), 0);
    }
    ASSERT_GT(buffered, capacity / 2) << errors.text();

    ASSERT_EQ(::kill(server.process->pid(), SIGTERM), 0);
    const std::optional<int> status = server.process->waitFor(10s);
    EXPECT_TRUE(waitStatusClean(status, errors.bytes()));
}

// A SIGTERM while the server is still starting (it has just moved its standard output aside,
// its very first step) ends it normally too, not by the signal's default action.
TEST_F(McpProcess, TerminationRightAtTheStartEndsTheServerNormally) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        ErrorFile errors;
        PipedMcpServer server(errors.fd());
        ASSERT_TRUE(server.started());

        const pid_t pid = server.process->pid();
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        bool tookOver = false;
        while (!tookOver && std::chrono::steady_clock::now() < deadline) {
            const QByteArray standardError = target(pid, 2);
            tookOver = !standardError.isEmpty() && target(pid, 1) == standardError;
        }
        ASSERT_TRUE(tookOver) << errors.text();
        ASSERT_EQ(::kill(pid, SIGTERM), 0);
        const std::optional<int> status = server.process->waitFor(10s);
        EXPECT_TRUE(waitStatusClean(status, errors.bytes()));
    }
}

// Started without a standard input, the server reads an empty one: it ends at once with status
// 0 and writes nothing.
TEST_F(McpProcess, AMissingStandardInputIsAnEmptyOne) {
    Pipe output;
    ErrorFile errors;
    const auto server = startMcpServer(-1, output.write, errors.fd());
    ASSERT_TRUE(server->started());
    output.closeWrite();
    const std::optional<int> status = server->waitFor(30s);
    EXPECT_TRUE(waitStatusClean(status, errors.bytes()));
    char byte = 0;
    ::fcntl(output.read, F_SETFL, O_NONBLOCK);
    EXPECT_EQ(::read(output.read, &byte, 1), 0) << "the server wrote to its output";
}

// A client that reads slowly gets every reply, in order, before the server ends at the end of
// its input.
TEST_F(McpProcess, ASlowReaderGetsEveryReplyInOrder) {
    ErrorFile errors;
    PipedMcpServer server(errors.fd());
    ASSERT_TRUE(server.started());
    constexpr int count = 2000;
    { const Feeder feeder(std::exchange(server.input.write, -1), requests(count, "tools/list")); }

    QByteArray received;
    char chunk[4096];
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (ssize_t n; std::chrono::steady_clock::now() < deadline &&
                    (n = ::read(server.output.read, chunk, sizeof chunk)) > 0;) {
        received.append(chunk, n);
        std::this_thread::sleep_for(1ms);
    }
    const std::optional<int> status = server.process->waitFor(30s);
    EXPECT_TRUE(waitStatusClean(status, errors.bytes()));

    ASSERT_TRUE(received.endsWith('\n'));
    const QList<QByteArray> lines = received.chopped(1).split('\n');
    ASSERT_EQ(lines.size(), count);
    for (int id = 0; id < count; ++id) {
        const QJsonObject reply = QJsonDocument::fromJson(lines[id]).object();
        ASSERT_EQ(reply.value("id"), id) << lines[id].left(200).toStdString();
        ASSERT_TRUE(reply.value("result").toObject().contains("tools"));
    }
}

// What a fresh server answers to its first question, "get_top_processes" ranked by `sortBy`:
// the processes listed, or why there are none (no answer, a failure, a run that did not end
// cleanly).
struct FirstAnswer {
    QJsonArray processes;
    std::string failure;
    std::string text;
};

FirstAnswer firstTopProcesses(const char* sortBy) {
    ErrorFile errors;
    PipedMcpServer server(errors.fd());
    if (!server.started())
        return {{}, "the server did not start", {}};
    server.input.send(
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"get_top_processes",)"
        R"("arguments":{"sort_by":")" +
        QByteArray(sortBy) + R"(","limit":30}}})" + "\n");
    server.input.closeWrite();

    QByteArray received;
    char chunk[65536];
    for (ssize_t n; (n = ::read(server.output.read, chunk, sizeof chunk)) > 0;)
        received.append(chunk, n);
    const testing::AssertionResult ended =
        waitStatusClean(server.process->waitFor(60s), errors.bytes());
    if (!ended)
        return {{}, ended.message(), {}};
    const QList<QByteArray> lines = received.trimmed().split('\n');
    if (lines.size() != 2)
        return {{}, "not two answers: " + received.toStdString(), {}};
    const QJsonObject result =
        QJsonDocument::fromJson(lines[1]).object().value("result").toObject();
    const std::string text =
        result.value("content").toArray().at(0).toObject().value("text").toString().toStdString();
    if (result.value("isError").toBool())
        return {{}, text, text};
    const QJsonArray processes = QJsonDocument::fromJson(QByteArray::fromStdString(text))
                                     .object()
                                     .value("processes")
                                     .toArray();
    if (processes.isEmpty())
        return {{}, "no process listed: " + text, text};
    return {processes, {}, text};
}

// Busy loops run from before a fresh server starts: its very first answer by processor use is
// measured over two readings, busiest first and above 0 %, rather than one reading's zeros in the
// kernel's order.
TEST_F(McpProcess, TheFirstAnswerByProcessorUseIsMeasured) {
    const std::array<BusyProcess, 4> loops;
    for (const BusyProcess& loop : loops)
        ASSERT_TRUE(loop.started());
    const FirstAnswer answer = firstTopProcesses("cpu");
    ASSERT_TRUE(answer.failure.empty()) << answer.failure;

    std::vector<double> shares;
    for (const QJsonValue process : answer.processes) {
        const double share = process.toObject().value("cpu_percent").toDouble();
        shares.push_back(share);
        for (const BusyProcess& loop : loops) {
            if (process.toObject().value("pid").toInt() == loop.pid()) {
                EXPECT_GT(share, 0) << "busy loop " << loop.pid();
            }
        }
    }
    EXPECT_GT(shares.front(), 0);
    EXPECT_TRUE(std::ranges::is_sorted(shares, std::ranges::greater()));
}

// A list ranked by memory needs no rate: a fresh server's first one is answered from the first
// reading, its rates not measured yet (null), rather than wait for the reading that measures them.
TEST_F(McpProcess, TheFirstAnswerByMemoryDoesNotWaitForTheRates) {
    const FirstAnswer answer = firstTopProcesses("memory");
    ASSERT_TRUE(answer.failure.empty()) << answer.failure;
    for (const QJsonValue process : answer.processes) {
        for (const char* rate : {"cpu_percent", "disk_read_per_second", "disk_write_per_second"})
            EXPECT_TRUE(process.toObject().value(rate).isNull()) << rate << " in " << answer.text;
    }
}

} // namespace
