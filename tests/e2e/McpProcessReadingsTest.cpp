// The agent server's process readings as processes change under it: a program that replaces
// itself, a busy single-threaded process among thousands of sleeping ones, a process made after
// the pid cursor was set back. Each runs the real binary, at one tick a second, in a pid
// namespace of its own (with its own /proc), so that the machine's other processes, however
// busy, stay out of its answers; where no such namespace can be made here, the tests are
// skipped with that reason.

#include "e2e/ChildProcess.h"
#include "e2e/ErrorFile.h"
#include "e2e/ExitCheck.h"
#include "e2e/RunBinary.h"
#include "support/Pipe.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::test;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

namespace {

constexpr auto tick = 1s;

// The unshare options that give a command a pid namespace of its own with its own /proc (and a
// network namespace, as every run of the binary has), ended with everything in it when unshare
// ends; nothing where the machine allows no such namespace.
std::optional<QStringList> pidNamespacePrefix() {
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty())
        return std::nullopt;
    const QStringList common = {QStringLiteral("--pid"), QStringLiteral("--fork"),
                                QStringLiteral("--mount-proc"), QStringLiteral("--net"),
                                QStringLiteral("--kill-child")};
    for (const QStringList& user :
         {QStringList{},
          QStringList{QStringLiteral("--user"), QStringLiteral("--map-root-user")}}) {
        QProcess probe;
        probe.start(unshare,
                    user + common + QStringList{QStringLiteral("--"), QStringLiteral("true")});
        if (probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
            return QStringList{unshare} + user + common + QStringList{QStringLiteral("--")};
    }
    return std::nullopt;
}

// A copy of the shell under `name`, so that the processes a test makes carry names of their
// own: the kernel names a process after the file it runs.
QString shellNamed(const QString& name) {
    const QString path = scratchDir() + QLatin1Char('/') + name;
    if (!QFile::exists(path)) {
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sh"), path));
        EXPECT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner |
                                                    QFile::ReadGroup | QFile::ExeGroup |
                                                    QFile::ReadOther | QFile::ExeOther));
    }
    return path;
}

// The script the namespace's first process runs: `setup`, a shell script, first; then
// `controller`, another, in the background with the test's fifo as descriptor 3 (a line on it
// is its cue), and the agent server in front, between the test's pipes. $1 is the fifo, $2 the
// binary, $3 the scratch folder.
QString namespaceScript(const QString& controller, const QString& setup) {
    return QStringLiteral("fifo=$1 binary=$2 dir=$3\n") + setup +
           QStringLiteral("\n(\n"
                          "exec 3<\"$fifo\" </dev/null >/dev/null 2>&1\n") +
           controller +
           QStringLiteral("\nwait\n"
                          ") &\n"
                          "\"$binary\" --mcp\n");
}

struct Process {
    std::int32_t pid = 0;
    QString name;
    double cpu = 0;
};

// The agent server in a pid namespace of its own, the controller script beside it, and the
// test's side of the pipes and the fifo.
class NamespacedServer {
public:
    NamespacedServer(const QStringList& prefix, const QString& controller,
                     const QString& setup = {}) {
        Config config = localConfig();
        config.updateInterval = std::chrono::duration<double>(tick).count();
        config.pingHost.clear(); // nothing in the namespace but what the test makes
        storeSettings(config);
        fifoPath_ = scratchDir() + QStringLiteral("/cues");
        EXPECT_EQ(::mkfifo(QFile::encodeName(fifoPath_).constData(), 0600), 0);
        // Read and write, so that neither end waits for the other to open.
        fifo_ = ::open(QFile::encodeName(fifoPath_).constData(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fifo_, 0);
        const QStringList command = prefix + QStringList{QStringLiteral("/bin/sh"),
                                                         QStringLiteral("-c"),
                                                         namespaceScript(controller, setup),
                                                         QStringLiteral("sh"),
                                                         fifoPath_,
                                                         QStringLiteral(MORVANEX_BINARY),
                                                         scratchDir()};
        process_ = std::make_unique<ChildProcess>(
            command, localEnvironment(),
            std::array<int, 3>{input_.read, output_.write, errors_.fd()});
        input_.closeRead();
        output_.closeWrite();
        send(
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18"}})"
            "\n"
            R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
            "\n");
    }
    NamespacedServer(const NamespacedServer&) = delete;
    NamespacedServer& operator=(const NamespacedServer&) = delete;
    ~NamespacedServer() {
        if (fifo_ >= 0)
            ::close(fifo_);
    }

    bool started() const { return process_->started(); }
    void cue() const { ASSERT_EQ(::write(fifo_, "\n", 1), 1); }

    // The processes of the server's answer, busiest first (all of them: the namespace holds few
    // beyond the ones the test made sleep); nothing when no answer came.
    std::optional<std::vector<Process>> topProcesses() {
        const int id = ++lastId_;
        send(
            R"({"jsonrpc":"2.0","id":)" + QByteArray::number(id) +
            R"(,"method":"tools/call","params":{"name":"get_top_processes","arguments":{"limit":30}}})"
            "\n");
        const std::optional<QJsonObject> reply = replyTo(id);
        if (!reply)
            return std::nullopt;
        const QJsonArray content = reply->value("result").toObject().value("content").toArray();
        const QJsonObject answer =
            QJsonDocument::fromJson(content.at(0).toObject().value("text").toString().toUtf8())
                .object();
        std::vector<Process> processes;
        for (const QJsonValue entry : answer.value("processes").toArray()) {
            const QJsonObject process = entry.toObject();
            processes.push_back({process.value("pid").toInt(), process.value("name").toString(),
                                 process.value("cpu_percent").toDouble()});
        }
        return processes;
    }

    // Asks until a process named `name` is in the answer, or `patience` has passed.
    std::optional<Process> waitForProcess(const QString& name, Steady::duration patience) {
        std::optional<Process> found;
        waitForAnswer(patience, [&](const std::vector<Process>& processes) {
            for (const Process& process : processes)
                if (process.name == name)
                    found = process;
            return found.has_value();
        });
        return found;
    }

    // Asks until no process named `name` is in the answer; false when `patience` passed first.
    bool waitForNone(const QString& name, Steady::duration patience) {
        return waitForAnswer(patience, [&](const std::vector<Process>& processes) {
            return std::ranges::none_of(
                processes, [&](const Process& process) { return process.name == name; });
        });
    }

    // Ends the server by ending its input, and checks the run as every run is checked.
    testing::AssertionResult endsCleanly() {
        input_.closeWrite();
        return waitStatusClean(process_->waitFor(60s), errors_.bytes());
    }

    std::string errors() const { return errors_.text(); }

private:
    // Asks until an answer satisfies `done`; false when none did within `patience`.
    bool waitForAnswer(Steady::duration patience,
                       const std::function<bool(const std::vector<Process>&)>& done) {
        const auto deadline = Steady::now() + patience;
        while (Steady::now() < deadline) {
            const auto processes = topProcesses();
            if (!processes)
                return false;
            if (done(*processes))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    void send(const QByteArray& bytes) {
        if (input_.write >= 0)
            input_.send(bytes);
    }

    std::optional<QJsonObject> replyTo(int id) {
        const auto deadline = Steady::now() + 60s;
        while (Steady::now() < deadline) {
            while (pending_.contains('\n')) {
                const qsizetype end = pending_.indexOf('\n');
                const QJsonObject reply = QJsonDocument::fromJson(pending_.left(end)).object();
                pending_.remove(0, end + 1);
                if (reply.value("id").toInt(-1) == id)
                    return reply;
            }
            pollfd ready{output_.read, POLLIN, 0};
            if (::poll(&ready, 1, 1000) < 0)
                return std::nullopt;
            char chunk[65536];
            const ssize_t count = ::read(output_.read, chunk, sizeof chunk);
            if (count == 0)
                return std::nullopt;
            if (count > 0)
                pending_.append(chunk, count);
        }
        return std::nullopt;
    }

    Pipe input_;
    Pipe output_;
    ErrorFile errors_;
    QString fifoPath_;
    int fifo_ = -1;
    std::unique_ptr<ChildProcess> process_;
    QByteArray pending_;
    int lastId_ = 0;
};

QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

class McpProcessReadings : public testing::Test {
protected:
    void SetUp() override {
        previous_ = std::signal(SIGPIPE, SIG_IGN);
        prefix_ = pidNamespacePrefix();
        if (!prefix_)
            GTEST_SKIP() << "no pid namespace of its own can be made here (unshare --pid "
                            "--mount-proc failed, also with a user namespace)";
    }
    void TearDown() override { std::signal(SIGPIPE, previous_); }

    std::optional<QStringList> prefix_;

private:
    void (*previous_)(int) = SIG_DFL;
};

// A program that replaces itself keeps its id and its start time; it is named after the new
// program within two ticks: the next reading sees the kernel's new name, the tick after hands
// it over.
TEST_F(McpProcessReadings, AProgramThatReplacesItselfIsRenamedWithinTwoTicks) {
    shellNamed(QStringLiteral("mvx-before"));
    shellNamed(QStringLiteral("mvx-after"));
    NamespacedServer server(
        *prefix_, QStringLiteral("read cue <&3\n"
                                 "\"$dir/mvx-before\" -c 'read cue <&3; exec \"$1\" -c \"read "
                                 "cue <&3\"' mvx-before \"$dir/mvx-after\" &\n"));
    ASSERT_TRUE(server.started());
    server.cue();
    const auto before = server.waitForProcess(QStringLiteral("mvx-before"), 60s);
    ASSERT_TRUE(before) << server.errors();

    server.cue();
    const auto replaced = Steady::now();
    const auto after = server.waitForProcess(QStringLiteral("mvx-after"), 2 * tick + 5s);
    const auto seconds = std::chrono::duration<double>(Steady::now() - replaced).count();
    ASSERT_TRUE(after) << "still not renamed " << seconds << " s after the exec";
    EXPECT_EQ(after->pid, before->pid);
    std::printf("renamed %.2f s after the exec (ticks of %.0f s)\n", seconds,
                std::chrono::duration<double>(tick).count());
    server.cue();
    EXPECT_TRUE(server.endsCleanly());
}

// A single-threaded process that never stops running shows at most one core (100 %), also at
// one tick a second beside 3,000 sleeping processes, where a reading takes long enough for the
// processes read last to be read well after the reading began.
TEST_F(McpProcessReadings, ASingleThreadedSpinnerNeverShowsMoreThanOneCore) {
    shellNamed(QStringLiteral("mvx-spinner"));
    // The sleepers are forks of the controller's shell, waiting forever to open a fifo nobody
    // writes: no program is loaded for them.
    NamespacedServer server(*prefix_,
                            QStringLiteral("mkfifo \"$dir/never\"\n"
                                           "i=0\n"
                                           "while [ $i -lt 3000 ]; do\n"
                                           "  (exec 4<\"$dir/never\") &\n"
                                           "  i=$((i + 1))\n"
                                           "done\n"
                                           "echo made > \"$dir/sleepers\"\n"
                                           "\"$dir/mvx-spinner\" -c 'while :; do :; done' &\n"));
    ASSERT_TRUE(server.started());
    server.cue();
    const auto spinner = server.waitForProcess(QStringLiteral("mvx-spinner"), 120s);
    ASSERT_TRUE(spinner) << server.errors();
    ASSERT_EQ(readText(scratchDir() + QStringLiteral("/sleepers")), QStringLiteral("made"));

    // Ten ticks' worth of answers, several per tick.
    double highest = 0;
    int readings = 0;
    for (const auto end = Steady::now() + 10 * tick; Steady::now() < end;) {
        const auto processes = server.topProcesses();
        ASSERT_TRUE(processes);
        for (const Process& process : *processes) {
            if (process.pid != spinner->pid)
                continue;
            ++readings;
            highest = std::max(highest, process.cpu);
            EXPECT_LE(process.cpu, 100.0);
        }
        std::this_thread::sleep_for(300ms);
    }
    EXPECT_GT(readings, 0);
    EXPECT_GT(highest, 0) << "the spinner was never measured";
    std::printf("the spinner's highest reading: %.1f %%\n", highest);
    EXPECT_TRUE(server.endsCleanly());
}

// Four busy loops that ran from before the server started are measured in its very first
// answer by processor use: a rate needs two readings, and the answer waits for the second rather
// than rank the first one's zeros in the kernel's order.
TEST_F(McpProcessReadings, TheFirstAnswerMeasuresWhatRanSinceTheStart) {
    shellNamed(QStringLiteral("mvx-busy"));
    QString setup;
    for (int i = 0; i < 4; ++i)
        setup += QStringLiteral("\"$dir/mvx-busy\" -c 'while :; do :; done' </dev/null "
                                ">/dev/null 2>&1 &\n"
                                "echo $! >> \"$dir/busy\"\n");
    NamespacedServer server(*prefix_, QString(), setup);
    ASSERT_TRUE(server.started());
    const auto processes = server.topProcesses(); // the first question it is asked
    ASSERT_TRUE(processes) << server.errors();
    const QStringList busy = readText(scratchDir() + QStringLiteral("/busy")).split('\n');
    ASSERT_EQ(busy.size(), 4);

    for (const QString& pid : busy) {
        SCOPED_TRACE(pid.toStdString());
        const auto loop = std::ranges::find(*processes, pid.toInt(), &Process::pid);
        ASSERT_NE(loop, processes->end()) << "not listed";
        EXPECT_GT(loop->cpu, 0);
    }
    EXPECT_TRUE(std::ranges::is_sorted(*processes, std::ranges::greater(), &Process::cpu));
    EXPECT_TRUE(server.endsCleanly());
}

// A process whose id the kernel gave out again after the pid cursor was set back (as a restored
// checkpoint does) leaves the cursor where the last listing saw it. It is still listed within
// two ticks, and shown at the tick after.
TEST_F(McpProcessReadings, AProcessMadeAfterTheCursorWasSetBackIsListed) {
    shellNamed(QStringLiteral("mvx-marker"));
    shellNamed(QStringLiteral("mvx-listed"));
    NamespacedServer server(
        *prefix_, QStringLiteral("read cue <&3\n"
                                 // A process that waits for the next cue: the cursor moves to
                                 // its id, which is free again once it has ended.
                                 "\"$dir/mvx-marker\" -c 'read cue <&3' &\n"
                                 "made=$!\n"
                                 "echo $made > \"$dir/made\"\n"
                                 "wait $made\n"
                                 "read cue <&3\n"
                                 // The cursor set back before that id: the next process has it.
                                 "echo $((made - 1)) > /proc/sys/kernel/ns_last_pid\n"
                                 "\"$dir/mvx-listed\" -c 'while :; do :; done' &\n"
                                 "echo $! > \"$dir/listed\"\n"));
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(server.topProcesses()) << server.errors();
    server.cue();
    // Shown: the server has listed the processes since the cursor moved to its id.
    ASSERT_TRUE(server.waitForProcess(QStringLiteral("mvx-marker"), 60s)) << server.errors();
    server.cue();
    // Gone from the answer: the server has read the processes since it ended, and drops its id
    // from the listing it holds at its next round.
    ASSERT_TRUE(server.waitForNone(QStringLiteral("mvx-marker"), 60s)) << server.errors();

    server.cue();
    const auto made = Steady::now();
    const auto listed = server.waitForProcess(QStringLiteral("mvx-listed"), 3 * tick + 4s);
    const auto seconds = std::chrono::duration<double>(Steady::now() - made).count();
    const QString madeId = readText(scratchDir() + QStringLiteral("/made"));
    const QString listedId = readText(scratchDir() + QStringLiteral("/listed"));
    if (listedId.isEmpty() || madeId != listedId)
        GTEST_SKIP() << "the pid cursor could not be set back here (ids " << madeId.toStdString()
                     << " and " << listedId.toStdString() << ")";
    ASSERT_TRUE(listed) << "still not listed " << seconds << " s after it was made";
    EXPECT_EQ(QString::number(listed->pid), listedId);
    std::printf("listed %.2f s after it was made (ticks of %.0f s)\n", seconds,
                std::chrono::duration<double>(tick).count());
    EXPECT_TRUE(server.endsCleanly());
}

} // namespace
