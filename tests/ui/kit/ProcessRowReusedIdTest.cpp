// A process row's Quit and Force Quit after the process it shows has ended and its id has gone
// to another program. Run in a pid namespace of its own, with its own /proc, where the test may
// set the kernel's pid cursor back so that the next process gets the ended one's id (as a
// restored checkpoint does, and as the wrap of ids does on any machine given time). Where no
// such namespace can be made here, the test is skipped with that reason.

#include "monitors/ProcessActions.h"
#include "monitors/ProcessMonitor.h"
#include "platform/linux/ProcessHandle.h"
#include "support/Pipe.h"
#include "ui/kit/ProcessRow.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMenu>
#include <QStringList>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

// Writes one line of the namespace's report to the test.
void say(int out, const QByteArray& key, const QByteArray& value) {
    const QByteArray line = key + ' ' + value + '\n';
    if (::write(out, line.constData(), std::size_t(line.size())) != line.size())
        ::_exit(3);
}

QByteArray errorText() {
    return QByteArray(std::strerror(errno));
}

// The signals reported on `reports` up to `marker` (not included); `ended` set when the report
// ends first (the program was killed).
QList<int> signalsUntil(int reports, int marker, bool& ended) {
    QList<int> received;
    unsigned char number = 0;
    while (::read(reports, &number, 1) == 1) {
        if (number == marker)
            return received;
        received << number;
    }
    ended = true;
    return received;
}

QByteArray numbers(const QList<int>& list) {
    QByteArray text;
    for (const int number : list)
        text += (text.isEmpty() ? "" : ",") + QByteArray::number(number);
    return text.isEmpty() ? QByteArray("none") : text;
}

// Clock ticks since boot, in the unit and on the clock of a stat record's start time.
std::uint64_t bootTicks() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto hz = std::uint64_t(::sysconf(_SC_CLK_TCK));
    return std::uint64_t(now.tv_sec) * hz + std::uint64_t(now.tv_nsec) * hz / 1000000000u;
}

// The program that takes over the id: it records every signal it is sent, as one byte each on
// `reports`, and ends after recording `last`. Forked without exec, so only calls safe after fork.
[[noreturn]] void recordSignals(int reports, const sigset_t& watched, int last) {
    for (;;) {
        const int number = ::sigwaitinfo(&watched, nullptr);
        if (number < 0)
            continue;
        const auto byte = static_cast<unsigned char>(number);
        if (::write(reports, &byte, 1) != 1)
            ::_exit(4);
        if (number == last)
            ::_exit(0);
    }
}

// The namespace's first process (id 1): reads the processes into a row, opens the row's menu,
// ends the row's process, gives its id to a program that records its signals, runs the menu's
// Quit and Force Quit, and reports what happened on `out`.
[[noreturn]] void runInNamespace(int out) {
    // A /proc of the namespace's own, mounted where nothing outside sees it.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        say(out, "skip", "no /proc of its own could be mounted: " + errorText());
        ::_exit(0);
    }
    // Blocked before anything is made, so that the recording program has them blocked from
    // its first instant: a signal sent to it waits until it is recorded.
    // Marks the program is sent after each step, so that it reports what each step sent it.
    const int afterQuit = SIGRTMIN;
    const int afterForceQuit = SIGRTMIN + 1;
    const int last = SIGRTMIN + 2;
    sigset_t watched;
    sigemptyset(&watched);
    for (const int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, afterQuit, afterForceQuit, last})
        sigaddset(&watched, number);
    ::pthread_sigmask(SIG_BLOCK, &watched, nullptr);

    // Made first: its reading thread takes an id of the namespace too.
    ProcessMonitor monitor;
    const pid_t shown = ::fork();
    if (shown == 0) {
        ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::optional<ProcessSample> row;
    for (int round = 0; round < 50 && !row; ++round) {
        monitor.sample();
        monitor.finishSample(std::chrono::seconds(10));
        for (const ProcessSample& process : monitor.processes)
            if (process.pid == shown && process.name == QLatin1String("sleep"))
                row = process;
    }
    if (!row) {
        say(out, "fail", "the process list never showed the sleeping process");
        ::_exit(0);
    }
    say(out, "row",
        QByteArray::number(row->pid) + ' ' + row->name.toUtf8() + ' ' +
            QByteArray::number(quint64(row->startTime)));

    // The row as a dropdown's list shows it, its menu open.
    int asked = 0;
    QStringList told;
    PanelEnv env;
    env.processActions =
        ProcessActionHooks::system([&asked](std::int32_t, const QString&, const QString&) {
            ++asked;
            return true;
        });
    env.processActions.tell = [&told](std::int32_t, const QString& reason) { told << reason; };
    ProcessRow rowWidget(*row, QStringLiteral("0.0"), std::nullopt, Tint::blue, env);
    const std::unique_ptr<QMenu> menu(rowWidget.makeMenu(nullptr));
    Q_EMIT menu->aboutToShow();
    const QList<QAction*> items = menu->actions();
    if (items.size() < 2 || items[0]->text() != QLatin1String("Quit") ||
        items[1]->text() != QString::fromUtf8("Force Quit…")) {
        say(out, "fail", "the row's menu offers no Quit and Force Quit");
        ::_exit(0);
    }

    // The process ends while the menu is open.
    ::kill(shown, SIGKILL);
    ::waitpid(shown, nullptr, 0);
    // A person reads a row and picks from its menu over far more than one clock tick, the
    // unit of a start time; two processes that start under one id within the same tick would
    // look the same. Wait for the clock to pass the tick the row's process started in.
    for (int waited = 0; bootTicks() <= row->startTime && waited < 10000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // The cursor set back: the next process of the namespace gets the ended one's id.
    test::Pipe reports;
    const int cursor = ::open("/proc/sys/kernel/ns_last_pid", O_WRONLY | O_CLOEXEC);
    const QByteArray before = QByteArray::number(shown - 1);
    if (cursor < 0 || ::write(cursor, before.constData(), std::size_t(before.size())) < 0) {
        say(out, "skip", "the pid cursor could not be set back: " + errorText());
        ::_exit(0);
    }
    ::close(cursor);
    const pid_t taker = ::fork();
    if (taker == 0)
        recordSignals(reports.write, watched, last);
    reports.closeWrite();
    if (taker != shown) {
        say(out, "skip",
            "the pid cursor did not hand out the id again (ids " + QByteArray::number(shown) +
                " and " + QByteArray::number(taker) + ")");
        ::kill(taker, SIGKILL);
        ::_exit(0);
    }
    say(out, "reused", QByteArray::number(taker));

    // The row's Quit, as the menu runs it, then the same action called directly, which says
    // whether it sent anything; the same for Force Quit. After each, what the program got (a
    // signal sent before a mark is recorded before it: it is the lower number).
    bool ended = false;
    const auto receivedUntil = [&](int mark) {
        if (ended)
            return QByteArray("none");
        ::kill(taker, mark);
        return numbers(signalsUntil(reports.read, mark, ended));
    };
    items[0]->trigger();
    const bool quitSent = ProcessActions::quit(*row).sent;
    say(out, "after-quit", receivedUntil(afterQuit));
    items[1]->trigger();
    const bool killSent =
        ProcessActions::forceQuit(*row, [](const QString&, const QString&) { return true; }).sent;
    say(out, "after-force-quit", receivedUntil(afterForceQuit));
    say(out, "asked", QByteArray::number(asked));
    say(out, "told", told.join(QStringLiteral(" | ")).toUtf8());
    say(out, "sent",
        QByteArray(quitSent ? "quit" : "-") + ' ' + QByteArray(killSent ? "forceQuit" : "-"));

    // The program's own row, read now, reaches it: the actions work in this namespace.
    ProcessSample own = *row;
    own.startTime = platform::readStartTime("/proc/" + std::to_string(taker) + "/stat").value_or(0);
    ProcessActions::quit(own);
    say(out, "control", receivedUntil(last));
    int status = 0;
    ::waitpid(taker, &status, 0);
    say(out, "taker",
        WIFSIGNALED(status) ? "killed by " + QByteArray::number(WTERMSIG(status))
                            : "exited " + QByteArray::number(WEXITSTATUS(status)));
    ::_exit(0);
}

// The report of a namespace run, one value per key; "fail" when the run itself went wrong.
QMap<QByteArray, QByteArray> runReport() {
    test::Pipe report;
    const pid_t outer = ::fork();
    if (outer == 0) {
        report.closeRead();
        // As root a pid and mount namespace of their own; otherwise inside a user namespace,
        // where the machine allows one (this child has one thread, as that needs).
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0) {
            const QByteArray plain = errorText();
            const QByteArray uid = "0 " + QByteArray::number(::getuid()) + " 1";
            const QByteArray gid = "0 " + QByteArray::number(::getgid()) + " 1";
            const auto put = [](const char* path, const QByteArray& text) {
                const int file = ::open(path, O_WRONLY | O_CLOEXEC);
                const bool done =
                    file >= 0 && ::write(file, text.constData(), std::size_t(text.size())) > 0;
                if (file >= 0)
                    ::close(file);
                return done;
            };
            if (::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0 ||
                !put("/proc/self/uid_map", uid) || !put("/proc/self/setgroups", "deny") ||
                !put("/proc/self/gid_map", gid)) {
                say(report.write, "skip",
                    "no pid namespace of its own can be made here (" + plain + "; in a user " +
                        "namespace: " + errorText() + ")");
                ::_exit(0);
            }
        }
        const pid_t first = ::fork();
        if (first == 0)
            runInNamespace(report.write);
        say(report.write, "init", QByteArray::number(first));
        int status = 0;
        ::waitpid(first, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            say(report.write, "fail",
                "the namespace's first process ended with status " + QByteArray::number(status));
        ::_exit(0);
    }
    report.closeWrite();

    // A generous bound against a run that hangs, never a timing check.
    QByteArray text;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    bool hung = true;
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd wait{report.read, POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0)
            continue;
        char buffer[512];
        const ssize_t got = ::read(report.read, buffer, sizeof buffer);
        if (got <= 0) {
            hung = got < 0;
            break;
        }
        text.append(buffer, got);
    }
    QMap<QByteArray, QByteArray> lines;
    for (const QByteArray& line : text.split('\n'))
        if (const qsizetype space = line.indexOf(' '); space > 0)
            lines.insert(line.left(space), line.mid(space + 1));
    if (hung) {
        if (const auto init = lines.value("init").toInt(); init > 0)
            ::kill(init, SIGKILL); // ends everything in its namespace
        lines.insert("fail", "the namespace's run did not end");
    }
    ::kill(outer, SIGKILL);
    ::waitpid(outer, nullptr, 0);
    return lines;
}

} // namespace

// A dropdown's row read a process; with its menu open the process ended and its id went to
// another program. The row's Quit and Force Quit reach nobody: the program that holds the id
// now receives nothing, the actions say that nothing was sent (and Force Quit asks nothing of a
// process that has ended), the user is told the process has ended, and a row read of the
// program itself does reach it.
TEST(ProcessRowReusedId, QuitAndForceQuitNeverReachTheProgramThatTookTheId) {
    const QMap<QByteArray, QByteArray> report = runReport();
    if (report.contains("skip"))
        GTEST_SKIP() << report.value("skip").toStdString();
    ASSERT_FALSE(report.contains("fail")) << report.value("fail").toStdString();
    std::printf("row %s; its id reused by %s\n", report.value("row").constData(),
                report.value("reused").constData());
    ASSERT_TRUE(report.value("row").startsWith(report.value("reused") + ' '));
    EXPECT_EQ(report.value("asked").toStdString(), "0");
    EXPECT_EQ(report.value("told").toStdString(),
              "“sleep” has already ended. | “sleep” has already ended.");
    // The signals the program that took the id got from each.
    EXPECT_EQ(report.value("after-quit").toStdString(), "none");
    EXPECT_EQ(report.value("after-force-quit").toStdString(), "none");
    EXPECT_EQ(report.value("sent").toStdString(), "- -");
    EXPECT_EQ(report.value("control").toStdString(), std::to_string(SIGTERM));
    EXPECT_EQ(report.value("taker").toStdString(), "exited 0");
}
