#include "monitors/ProcessActions.h"

#include "support/FakeProcessCalls.h"
#include "support/FixtureTree.h"
#include "support/LogCapture.h"
#include "support/PrivateBus.h"
#include "support/TestEnv.h"
#include "support/Zombie.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <grp.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

namespace actions = morvanex::ProcessActions;
using actions::ProcessHandle;
using morvanex::platform::Roots;
using morvanex::test::FakeProcessCalls;
using morvanex::test::LogCapture;

namespace {

const QString fixtures = QStringLiteral(MORVANEX_FIXTURES "/processes");

// A child that waits until it is signalled.
class Sleeper {
public:
    Sleeper() {
        process.start(QStringLiteral("/bin/sleep"), {QStringLiteral("600")});
        started = process.waitForStarted(30000);
    }
    ~Sleeper() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(30000);
        }
    }
    std::int32_t pid() const { return std::int32_t(process.processId()); }
    // The signal that ended the child, or 0 when it is still running after the wait.
    int endingSignal(int waitMs) {
        if (!process.waitForFinished(waitMs))
            return 0;
        return process.exitStatus() == QProcess::CrashExit ? process.exitCode() : -1;
    }

    QProcess process;
    bool started = false;
};

// The child's row as a reading of the process list shows it: its id, its name and its start
// time from its stat record.
morvanex::ProcessSample rowOf(std::int32_t pid, const QString& name) {
    morvanex::ProcessSample row;
    row.pid = pid;
    row.name = name;
    row.startTime =
        morvanex::platform::readStartTime("/proc/" + std::to_string(pid) + "/stat").value_or(0);
    return row;
}

TEST(ProcessActionsProtection, WhichRowsMayQuit) {
    struct Case {
        std::int32_t pid;
        QString name;
        bool canQuit;
    };
    const auto self = std::int32_t(QCoreApplication::applicationPid());
    const Case cases[] = {
        {4242, "WindowServer", false}, {4242, "windowserver", true}, // exact, case-sensitive names
        {4242, "kernel_task", false},  {4242, "systemd", false},
        {4242, "Xorg", false},         {4242, "gnome-shell", false},
        {4242, "plasmashell", false},  {4242, "gnome-session-binary", false},
        {4242, "ksmserver", false},    {4242, "editor", true},
        {1, "editor", false},          {0, "editor", false},
        {-5, "editor", false},         {2, "editor", true},
        {self, "editor", false}, // never this application itself
    };
    for (const Case& c : cases)
        EXPECT_EQ(actions::canQuit(c.pid, c.name), c.canQuit)
            << c.pid << " " << c.name.toStdString();
}

TEST(ProcessActionsLocation, ExecutableOrOutermostBundle) {
    const std::pair<QString, QString> cases[] = {
        {"/usr/bin/x", "/usr/bin/x"},
        {"/Applications/A.app/Contents/Frameworks/B.app/Contents/MacOS/B", "/Applications/A.app"},
        {"/opt/Tool.app", "/opt/Tool.app"}, // a bundle is recognised only by what it holds
        {"/home/u/my apps/x.apple/bin/run", "/home/u/my apps/x.apple/bin/run"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(actions::locationOfExecutable(path), QUrl::fromLocalFile(expected))
            << path.toStdString();
}

TEST(ProcessActionsLocation, FromTheExecutableLink) {
    const Roots roots = Roots::under(fixtures + "/identity");
    const std::pair<std::int32_t, std::optional<QUrl>> cases[] = {
        {1, QUrl::fromLocalFile("/usr/lib/systemd/systemd")},
        {11, QUrl::fromLocalFile("/usr/bin/tool")}, // replaced on disk since it started
        {12, QUrl::fromLocalFile("/Applications/A.app")},
        {7, std::nullopt},  // kernel thread: no executable
        {99, std::nullopt}, // exited
    };
    for (const auto& [pid, expected] : cases)
        EXPECT_EQ(actions::location(pid, roots), expected) << pid;
}

// A file manager of the test's own on a private bus, answering on its own thread as a real
// one in another process would.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shown() const {
        const QMutexLocker lock(&mutex);
        return calls;
    }

public slots:
    void ShowItems(const QStringList& uris, const QString& startupId) {
        const QMutexLocker lock(&mutex);
        calls.push_back(uris + QStringList{startupId});
    }

private:
    mutable QMutex mutex;
    std::vector<QStringList> calls;
};

TEST(ProcessActionsLocation, ShowInFinderAsksTheFileManager) {
    const Roots roots = Roots::under(fixtures + "/identity");
    morvanex::test::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection client = bus.connect("client");
    actions::showInFinder(12, roots, client); // nobody serves the name yet: nothing happens

    FakeFileManager fake;
    QThread thread;
    fake.moveToThread(&thread);
    thread.start();
    QDBusConnection service = bus.connect("service");
    service.registerObject("/org/freedesktop/FileManager1", &fake, QDBusConnection::ExportAllSlots);
    ASSERT_TRUE(service.registerService("org.freedesktop.FileManager1"));

    // A kernel thread has no location, so only the second call reaches the bus; calls from one
    // connection arrive in order.
    actions::showInFinder(7, roots, client);
    actions::showInFinder(12, roots, client);
    QElapsedTimer waited;
    waited.start();
    while (fake.shown().empty() && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    service.unregisterObject("/org/freedesktop/FileManager1");
    thread.quit();
    thread.wait();

    ASSERT_FALSE(fake.shown().empty());
    EXPECT_EQ(fake.shown().front(), (QStringList{"file:///Applications/A.app", ""}));
}

TEST(ProcessActionsHandle, SignalsReachOnlyTheProcessItWasTakenFor) {
    Sleeper child;
    ASSERT_TRUE(child.started);
    const ProcessHandle handle(child.pid());
    ASSERT_TRUE(handle.valid());
    EXPECT_TRUE(handle.signal(0));

    child.process.kill();
    ASSERT_TRUE(child.process.waitForFinished(30000)); // exited and reaped: its id is free
    EXPECT_TRUE(handle.valid());
    EXPECT_FALSE(handle.signal(0));
    EXPECT_FALSE(handle.signal(SIGKILL));
}

TEST(ProcessActionsHandle, NoHandleForIdsWithoutAProcess) {
    // 0 and -1 would address a process group or every process through a bare kill.
    for (const std::int32_t pid : {0, -1, -4242}) {
        const ProcessHandle handle(pid);
        EXPECT_FALSE(handle.valid()) << pid;
        EXPECT_FALSE(handle.signal(0)) << pid;
    }
}

TEST(ProcessActionsHandle, MovesItsHold) {
    Sleeper child;
    ASSERT_TRUE(child.started);
    ProcessHandle first(child.pid());
    ProcessHandle second = std::move(first);
    EXPECT_FALSE(first.valid());
    EXPECT_TRUE(second.valid());
    ProcessHandle third(0);
    third = std::move(second);
    EXPECT_EQ(third.pid(), child.pid());
    actions::quit(third);
    EXPECT_EQ(child.endingSignal(30000), SIGTERM);
}

TEST(ProcessActionsQuit, QuitSendsTerminate) {
    Sleeper child;
    ASSERT_TRUE(child.started);
    actions::quit(ProcessHandle(child.pid()));
    EXPECT_EQ(child.endingSignal(30000), SIGTERM);
}

TEST(ProcessActionsQuit, ForceQuitAsksFirst) {
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        Sleeper child;
        ASSERT_TRUE(child.started);
        QStringList asked;
        const actions::Outcome outcome =
            actions::forceQuit(rowOf(child.pid(), QStringLiteral("My \"Editor\" 2")),
                               [&](const QString& message, const QString& informative) {
                                   asked << message << informative;
                                   return confirmed;
                               });
        EXPECT_EQ(asked, (QStringList{QString::fromUtf8("Force quit “My \"Editor\" 2”?"),
                                      "You will lose any unsaved changes."}));
        EXPECT_EQ(outcome.sent, confirmed);
        EXPECT_EQ(outcome.reason, std::nullopt); // a cancel needs no reason
        if (confirmed)
            EXPECT_EQ(child.endingSignal(30000), SIGKILL);
        else
            EXPECT_EQ(child.endingSignal(300), 0); // still running
    }
}

TEST(ProcessActionsQuit, ForceQuitNeverReachesAProcessThatExitedWhileAsking) {
    Sleeper child;
    ASSERT_TRUE(child.started);
    Sleeper bystander;
    ASSERT_TRUE(bystander.started);
    const actions::Outcome outcome =
        actions::forceQuit(rowOf(child.pid(), "sleep"), [&](const QString&, const QString&) {
            child.process.kill();
            child.process.waitForFinished(30000);
            return true;
        });
    EXPECT_FALSE(outcome.sent);
    EXPECT_EQ(outcome.reason, QString::fromUtf8("“sleep” has already ended."));
    EXPECT_EQ(bystander.endingSignal(300), 0);
}

// A row keeps the process it read: under its id now runs a process that started at another
// time (the row's process ended and the id was given out again), or nothing at all. Neither
// Quit nor Force Quit sends anything then, Force Quit asks nothing, and standard error says
// that the process has ended.
TEST(ProcessActionsQuit, ARowWhoseProcessHasGoneReachesNobody) {
    Sleeper child;
    ASSERT_TRUE(child.started);
    morvanex::ProcessSample earlier = rowOf(child.pid(), "sleep");
    ASSERT_NE(earlier.startTime, 0u);
    --earlier.startTime; // the row read an earlier process under the same id

    Sleeper reaped;
    ASSERT_TRUE(reaped.started);
    const morvanex::ProcessSample gone = rowOf(reaped.pid(), "sleep");
    reaped.process.kill();
    ASSERT_TRUE(reaped.process.waitForFinished(30000));

    for (const morvanex::ProcessSample& row : {earlier, gone}) {
        SCOPED_TRACE(row.pid);
        const LogCapture log;
        EXPECT_FALSE(actions::quit(row).sent);
        bool asked = false;
        EXPECT_FALSE(actions::forceQuit(row, [&](const QString&, const QString&) {
                         asked = true;
                         return true;
                     }).sent);
        EXPECT_FALSE(asked);
        EXPECT_EQ(log.count("has no effect: the process has ended"), 2) << log.all();
    }
    EXPECT_EQ(child.endingSignal(300), 0); // still running

    // The row of the process as it runs reaches it.
    EXPECT_TRUE(actions::quit(rowOf(child.pid(), "sleep")).sent);
    EXPECT_EQ(child.endingSignal(30000), SIGTERM);
}

// What Quit and Force Quit do with a row's process, from what the kernel answers (faked
// calls, the row's start time in a fixture record): the question is asked only of a process
// the kill can reach, and a signal that is not sent is said with its own reason. A pidfd that a
// sandbox refuses is no ended process: the bare id, checked against the start time, stands in.
TEST(ProcessActionsQuit, AskedOnlyOfAProcessTheSignalCanReachAndSaidWhyNot) {
    struct Case {
        const char* what;
        FakeProcessCalls answers;
        bool sent;    // by each of Quit and a confirmed Force Quit
        bool asked;   // by Force Quit
        QString said; // on standard error, by each
    };
    const QString notPermitted =
        "has no effect: this user may not signal the process (Operation not permitted)";
    const Case cases[] = {
        {"a process this user may signal", {3, 0, 0}, true, true, {}},
        {"another user's process", {3, 0, -EPERM}, false, false, notPermitted},
        {"ended before the hold",
         {-ESRCH, 0, 0},
         false,
         false,
         "has no effect: the process has ended"},
        {"pidfds refused by a sandbox, a process this user may signal",
         {-EPERM, 0, 0},
         true,
         true,
         {}},
        {"pidfds refused by a sandbox, another user's process",
         {-EPERM, -EPERM, -EPERM},
         false,
         false,
         notPermitted},
        {"pidfds refused by a sandbox, ended",
         {-EPERM, -ESRCH, 0},
         false,
         false,
         "has no effect: the process has ended"},
        {"no descriptor left to hold it",
         {-EMFILE, 0, 0},
         false,
         false,
         "failed: Too many open files"},
    };
    const std::int32_t pid = 4242;
    const QString root = morvanex::test::scratchDir() + "/calls";
    morvanex::test::writeFile(root, QStringLiteral("proc/%1/stat").arg(pid),
                              "4242 (editor) S 1 5 5 0 -1 4194560 120 0 0 0 1 1 0 0 20 0 1 0 "
                              "777 23456768 10 18446744073709551615 1 1 0 0 0\n");
    morvanex::ProcessSample row;
    row.pid = pid;
    row.name = QStringLiteral("editor");
    row.startTime = 777;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LogCapture log;
        EXPECT_EQ(actions::quit(row, Roots::under(root), c.answers.calls()).sent, c.sent);
        bool asked = false;
        EXPECT_EQ(actions::forceQuit(
                      row,
                      [&](const QString&, const QString&) {
                          asked = true;
                          return true;
                      },
                      Roots::under(root), c.answers.calls())
                      .sent,
                  c.sent);
        EXPECT_EQ(asked, c.asked);
        if (c.said.isEmpty()) {
            EXPECT_EQ(log.count("editor"), 0) << log.all();
        } else {
            EXPECT_EQ(log.count(("(4242) " + c.said).toStdString()), 2) << log.all();
            EXPECT_EQ(log.count(("Force Quit of “editor” (4242) " + c.said).toStdString()), 1)
                << log.all();
        }
    }
}

// What the user is told when Quit or Force Quit sends nothing, and whether the row offers them
// at all (faked calls, the row's process in a fixture record): one sentence with the reason,
// the action named as the user chose it. A process that has ended but is not yet reaped (a
// zombie) has ended: nothing is asked of it.
TEST(ProcessActionsQuit, SaysWhyNothingWasSent) {
    struct Case {
        const char* what;
        FakeProcessCalls answers;
        char state; // of the fixture's stat record
        bool canSignal;
        std::optional<QString> quitReason;
        std::optional<QString> forceQuitReason;
    };
    const QString ended = QString::fromUtf8("“editor” has already ended.");
    const Case cases[] = {
        {"a process this user may signal", {3, 0, 0}, 'S', true, {}, {}},
        {"another user's process",
         {3, 0, -EPERM},
         'S',
         false,
         QString::fromUtf8("“editor” belongs to another user, so Morvanex can't quit it."),
         QString::fromUtf8("“editor” belongs to another user, so Morvanex can't force quit it.")},
        {"ended before the hold", {-ESRCH, 0, 0}, 'S', false, ended, ended},
        {"a zombie", {3, 0, 0}, 'Z', false, ended, ended},
        {"pidfds refused by a sandbox, a zombie", {-EPERM, 0, 0}, 'Z', false, ended, ended},
        {"no descriptor left to hold it",
         {-EMFILE, 0, 0},
         'S',
         false,
         QString::fromUtf8("Morvanex couldn't quit “editor”: Too many open files."),
         QString::fromUtf8("Morvanex couldn't force quit “editor”: Too many open files.")},
    };
    const std::int32_t pid = 4242;
    morvanex::ProcessSample row;
    row.pid = pid;
    row.name = QStringLiteral("editor");
    row.startTime = 777;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString root =
            morvanex::test::scratchDir() + "/reasons-" + QString::number(&c - cases);
        morvanex::test::writeFile(root, QStringLiteral("proc/%1/stat").arg(pid),
                                  QByteArray("4242 (editor) ") + c.state +
                                      " 1 5 5 0 -1 4194560 120 0 0 0 1 1 0 0 20 0 1 0 777 "
                                      "23456768 10 18446744073709551615 1 1 0 0 0\n");
        const LogCapture log;
        EXPECT_EQ(actions::canSignal(row, Roots::under(root), c.answers.calls()), c.canSignal);
        const actions::Outcome quit = actions::quit(row, Roots::under(root), c.answers.calls());
        EXPECT_EQ(quit, (actions::Outcome{c.canSignal, c.quitReason}));
        bool asked = false;
        const actions::Outcome forceQuit = actions::forceQuit(
            row,
            [&](const QString&, const QString&) {
                asked = true;
                return true;
            },
            Roots::under(root), c.answers.calls());
        EXPECT_EQ(forceQuit, (actions::Outcome{c.canSignal, c.forceQuitReason}));
        EXPECT_EQ(asked, c.canSignal);
        // Standard error keeps its line for each.
        EXPECT_EQ(log.count("(4242) has no effect") + log.count("(4242) failed"),
                  c.canSignal ? 0 : 2)
            << log.all();
    }
}

// The same for a child that has exited and is not reaped yet: the row does not offer to quit
// it, Quit says it has ended, and Force Quit asks nothing and says the same.
TEST(ProcessActionsQuit, ARealZombieHasEnded) {
    const morvanex::test::Zombie zombie;
    ASSERT_TRUE(zombie.exited());
    const morvanex::ProcessSample row = rowOf(zombie.pid(), "worker");
    ASSERT_NE(row.startTime, 0u);
    const QString ended = QString::fromUtf8("“worker” has already ended.");
    EXPECT_FALSE(actions::canSignal(row));
    EXPECT_EQ(actions::quit(row), (actions::Outcome{false, ended}));
    bool asked = false;
    EXPECT_EQ(actions::forceQuit(row,
                                 [&](const QString&, const QString&) {
                                     asked = true;
                                     return true;
                                 }),
              (actions::Outcome{false, ended}));
    EXPECT_FALSE(asked);
}

// On this machine: another user's process. Force Quit asks nothing and sends nothing, and
// standard error says why. As root, the actions run in a child that has become another user (a
// process of root's is then another user's); otherwise on a process of another user, where
// one runs.
TEST(ProcessActionsQuit, AnotherUsersProcessIsNeitherAskedAboutNorSignalled) {
    Sleeper child;
    ASSERT_TRUE(child.started);
    if (::geteuid() != 0) {
        // Any process this user may not signal.
        std::optional<morvanex::ProcessSample> other;
        for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
            const std::int32_t pid = entry.toInt();
            if (pid > 1 && ::kill(pid, 0) != 0 && errno == EPERM) {
                other = rowOf(pid, "other");
                break;
            }
        }
        if (!other)
            GTEST_SKIP() << "no process of another user runs here";
        const LogCapture log;
        bool asked = false;
        EXPECT_FALSE(actions::forceQuit(*other, [&](const QString&, const QString&) {
                         asked = true;
                         return true;
                     }).sent);
        EXPECT_FALSE(asked);
        EXPECT_TRUE(log.contains("this user may not signal the process")) << log.all();
        return;
    }
    const morvanex::ProcessSample row = rowOf(child.pid(), "sleep");
    // The child reports whether it was asked (1) and whether the kill was sent (2) in its exit
    // status, 8 when it could not become another user.
    const pid_t runner = ::fork();
    if (runner == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(8);
        bool asked = false;
        const bool sent = actions::forceQuit(row, [&](const QString&, const QString&) {
                              asked = true;
                              return true;
                          }).sent;
        ::_exit((asked ? 1 : 0) | (sent ? 2 : 0));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(runner, &status, 0), runner);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status), 8) << "the child could not become another user";
    EXPECT_EQ(WEXITSTATUS(status), 0);     // neither asked nor sent
    EXPECT_EQ(child.endingSignal(300), 0); // still running
}

} // namespace

#include "ProcessActionsTest.moc"
