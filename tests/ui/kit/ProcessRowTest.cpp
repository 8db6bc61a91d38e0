#include "ui/kit/ProcessRow.h"

#include "platform/linux/ProcessHandle.h"
#include "support/FakeProcessCalls.h"
#include "support/Zombie.h"
#include "ui/kit/TextLine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

using namespace morvanex;
using namespace morvanex::ui;

namespace {

ProcessSample sample(std::int32_t pid, const QString& name, std::uint64_t startTime = 77) {
    ProcessSample process;
    process.pid = pid;
    process.name = name;
    process.startTime = startTime;
    return process;
}

QStringList titles(const std::vector<ProcessMenuEntry>& entries) {
    QStringList result;
    for (const auto& entry : entries)
        result << (entry.action ? entry.title : QStringLiteral("---"));
    return result;
}

// Stand-ins that write what happened, in order, into one log; Quit and Force Quit act.
PanelEnv recordingEnv(QStringList& log, bool hasLocation = true) {
    PanelEnv env;
    env.panelActions.dismiss = [&log] { log << "dismiss"; };
    // The process as the row read it, start time included: who the process is.
    env.processActions.quit = [&log](const ProcessSample& process) {
        log << QString("quit %1@%2").arg(process.pid).arg(process.startTime);
        return ProcessActionHooks::Reason();
    };
    env.processActions.forceQuit = [&log](const ProcessSample& process) {
        log << QString("forceQuit %1@%2 %3")
                   .arg(process.pid)
                   .arg(process.startTime)
                   .arg(process.name);
        return ProcessActionHooks::Reason();
    };
    env.processActions.canSignal = [](const ProcessSample&) { return true; };
    env.processActions.tell = [&log](std::int32_t pid, const QString& reason) {
        log << QString("tell %1 %2").arg(pid).arg(reason);
    };
    env.processActions.showInFinder = [&log](std::int32_t pid) {
        log << QString("show %1").arg(pid);
    };
    env.processActions.openActivityMonitor = [&log] { log << "monitor"; };
    env.processActions.hasLocation = [hasLocation](std::int32_t) { return hasLocation; };
    // The desktop's programs as a GNOME machine names them, whatever this machine has.
    env.linkName = [](platform::SystemLink link) -> std::optional<QString> {
        if (link == platform::SystemLink::fileManager)
            return QStringLiteral("Files");
        if (link == platform::SystemLink::systemMonitor)
            return QStringLiteral("System Monitor");
        return std::nullopt;
    };
    return env;
}

QStringList titles(const QMenu* menu) {
    QStringList result;
    for (const QAction* action : menu->actions())
        result << (action->isSeparator() ? QStringLiteral("---") : action->text());
    return result;
}

const ProcessMenuPrograms gnome{QStringLiteral("Files"), QStringLiteral("System Monitor")};

} // namespace

TEST(ProcessRowActions, ProtectedAndOrdinaryProcesses) {
    const QStringList all{"Quit", "Force Quit…", "---", "Show in Files", "Open System Monitor"};
    const QStringList only{"Show in Files", "Open System Monitor"};
    const std::int32_t self = std::int32_t(QCoreApplication::applicationPid());
    struct Case {
        std::int32_t pid;
        const char* name;
        QStringList expected;
    };
    const Case cases[] = {
        {0, "idle", only},
        {1, "anything", only},
        {self, "morvanex", only},
        {4242, "loginwindow", only},
        {4242, "launchd", only},
        {4242, "WindowServer", only},
        {4242, "kernel_task", only},
        {4242, "Xorg", only},
        {4242, "gnome-shell", only},
        {2, "kthreadd-child", all},
        {4242, "editor", all},
        // Protected names match exactly.
        {4242, "Launchd", all},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.pid));
        EXPECT_EQ(titles(processMenu(c.pid, c.name, {true, true}, gnome)), c.expected);
    }
}

TEST(ProcessRowActions, ProgramsNamedAsInstalledAndAbsentWhereNone) {
    struct Case {
        ProcessMenuPrograms programs;
        const char* name;
        QStringList expected;
    };
    const Case cases[] = {
        {{"Dolphin", "System Monitor"},
         "editor",
         {"Quit", "Force Quit…", "---", "Show in Dolphin", "Open System Monitor"}},
        {{std::nullopt, "System Monitor"},
         "editor",
         {"Quit", "Force Quit…", "---", "Open System Monitor"}},
        {{"Files", std::nullopt}, "editor", {"Quit", "Force Quit…", "---", "Show in Files"}},
        // Nothing to hand over to: no divider after the quit items, and a protected process
        // has nothing at all.
        {{}, "editor", {"Quit", "Force Quit…"}},
        {{}, "Xorg", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.join(", ").toStdString());
        EXPECT_EQ(titles(processMenu(4242, c.name, {true, true}, c.programs)), c.expected);
    }
}

TEST(ProcessRowActions, ShowInFinderDisabledWithoutLocation) {
    for (const bool hasLocation : {true, false}) {
        const auto entries = processMenu(4242, "editor", {true, hasLocation}, gnome);
        for (const auto& entry : entries)
            EXPECT_EQ(entry.enabled, entry.action != ProcessAction::showInFinder || hasLocation)
                << entry.title.toStdString();
    }
}

// A process the signal cannot reach (it has ended, is a zombie, or is another user's) is
// offered neither Quit nor Force Quit, and the row asks again each time its menu opens: the
// process may have ended since the row was made.
TEST(ProcessRowActions, QuitOnlyForAProcessTheSignalReaches) {
    EXPECT_EQ(titles(processMenu(4242, "editor", {false, true}, gnome)),
              (QStringList{"Show in Files", "Open System Monitor"}));
    EXPECT_EQ(titles(processMenu(4242, "editor", {false, true}, {})), QStringList());

    QStringList log;
    PanelEnv env = recordingEnv(log);
    bool runs = true;
    QStringList asked;
    env.processActions.canSignal = [&](const ProcessSample& process) {
        asked << QString("%1@%2").arg(process.pid).arg(process.startTime);
        return runs;
    };
    ProcessRow row(sample(4242, "editor"), "1.0%", std::nullopt, Tint::blue, env);
    QMenu* menu = row.actionsButton()->menu();
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(titles(menu),
              (QStringList{"Quit", "Force Quit…", "---", "Show in Files", "Open System Monitor"}));
    runs = false;
    Q_EMIT menu->aboutToShow();
    EXPECT_EQ(titles(menu), (QStringList{"Show in Files", "Open System Monitor"}));
    EXPECT_EQ(asked.last(), "4242@77"); // the process as the row read it
    EXPECT_TRUE(log.isEmpty());
}

// When Quit or Force Quit did nothing, the user is told why, once the dropdown is closed (the
// reason is shown in a window of its own); Quit that was sent leaves the dropdown open, and a
// cancelled Force Quit says nothing.
TEST(ProcessRowActions, WhyNothingHappenedIsTold) {
    const QString ended = QString::fromUtf8("“editor” has already ended.");
    struct Case {
        const char* what;
        ProcessAction action;
        ProcessActionHooks::Reason reason;
        QStringList expected;
    };
    const Case cases[] = {
        {"Quit sent", ProcessAction::quit, std::nullopt, {"quit 4242@77"}},
        {"Quit of an ended process",
         ProcessAction::quit,
         ended,
         {"quit 4242@77", "dismiss", "tell 4242 " + ended}},
        {"Force Quit sent or cancelled",
         ProcessAction::forceQuit,
         std::nullopt,
         {"dismiss", "forceQuit 4242@77"}},
        {"Force Quit of an ended process",
         ProcessAction::forceQuit,
         ended,
         {"dismiss", "forceQuit 4242@77", "tell 4242 " + ended}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList log;
        PanelEnv env = recordingEnv(log);
        env.processActions.quit = [&](const ProcessSample& process) {
            log << QString("quit %1@%2").arg(process.pid).arg(process.startTime);
            return c.reason;
        };
        env.processActions.forceQuit = [&](const ProcessSample& process) {
            log << QString("forceQuit %1@%2").arg(process.pid).arg(process.startTime);
            return c.reason;
        };
        runProcessAction(c.action, sample(4242, "editor"), env.panelActions, env.processActions);
        EXPECT_EQ(log, c.expected);
    }
}

namespace {

// The start time the kernel gives the process, as a reading of it keeps it.
std::uint64_t startOf(std::int32_t pid) {
    return platform::readStartTime("/proc/" + std::to_string(pid) + "/stat").value_or(0);
}

// Starts two children of this test and gives their rows: `running` runs on, `ended` has ended
// and been reaped.
void startChildren(QProcess& running, ProcessSample& runningRow, QProcess& ended,
                   ProcessSample& endedRow) {
    for (QProcess* child : {&running, &ended}) {
        child->start("sleep", {"30"});
        ASSERT_TRUE(child->waitForStarted());
    }
    const auto runningPid = std::int32_t(running.processId());
    runningRow = sample(runningPid, "sleep", startOf(runningPid));
    const auto endedPid = std::int32_t(ended.processId());
    endedRow = sample(endedPid, "sleep", startOf(endedPid));
    ended.kill();
    ASSERT_TRUE(ended.waitForFinished());
}

} // namespace

// The row's menu with the machine's own checks: a running child of this test is offered Quit
// and Force Quit; one that has ended, one that has exited and is not reaped yet (a zombie), and
// another user's (the kernel's answer faked) are not.
TEST(ProcessRowActions, MenuOffersQuitOnlyForAProcessTheSignalReaches) {
    QProcess running;
    QProcess ended;
    ProcessSample runningRow;
    ProcessSample endedRow;
    ASSERT_NO_FATAL_FAILURE(startChildren(running, runningRow, ended, endedRow));

    const test::Zombie zombie;
    ASSERT_TRUE(zombie.exited());
    const ProcessSample zombieRow = sample(zombie.pid(), "worker", startOf(zombie.pid()));

    const QStringList quitAndMore{"Quit", "Force Quit…", "---", "Show in Files",
                                  "Open System Monitor"};
    const QStringList handOverOnly{"Show in Files", "Open System Monitor"};
    struct Case {
        const char* what;
        ProcessSample row;
        std::optional<test::FakeProcessCalls> calls; // none: the kernel's own
        QStringList expected;
    };
    const Case cases[] = {
        {"a running process", runningRow, std::nullopt, quitAndMore},
        {"a process that has ended", endedRow, std::nullopt, handOverOnly},
        {"a zombie", zombieRow, std::nullopt, handOverOnly},
        {"another user's process", runningRow, test::FakeProcessCalls{3, 0, -EPERM}, handOverOnly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList log;
        PanelEnv env = recordingEnv(log);
        const ProcessActionHooks system = c.calls ? ProcessActionHooks::system({}, c.calls->calls())
                                                  : ProcessActionHooks::system();
        env.processActions.canSignal = system.canSignal;
        ProcessRow row(c.row, "1.0%", std::nullopt, Tint::blue, env);
        const std::unique_ptr<QMenu> menu(row.makeMenu(nullptr));
        EXPECT_EQ(titles(menu.get()).join(", ").toStdString(), c.expected.join(", ").toStdString());
    }
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
}

TEST(ProcessRowActions, EveryActionButQuitClosesTheDropdownFirst) {
    const ProcessSample process = sample(4242, "editor");
    struct Case {
        ProcessAction action;
        QStringList expected;
    };
    const Case cases[] = {
        {ProcessAction::quit, {"quit 4242@77"}},
        {ProcessAction::forceQuit, {"dismiss", "forceQuit 4242@77 editor"}},
        {ProcessAction::showInFinder, {"dismiss", "show 4242"}},
        {ProcessAction::openActivityMonitor, {"dismiss", "monitor"}},
    };
    for (const Case& c : cases) {
        QStringList log;
        const PanelEnv env = recordingEnv(log);
        runProcessAction(c.action, process, env.panelActions, env.processActions);
        EXPECT_EQ(log, c.expected);
    }
}

TEST(ProcessRowActions, MenuItemsRunTheirActions) {
    QStringList log;
    const PanelEnv env = recordingEnv(log, false);
    ProcessRow row(sample(4242, "editor"), "1.0%", std::nullopt, Tint::blue, env);
    std::unique_ptr<QMenu> menu(row.makeMenu(nullptr));
    QStringList shown;
    for (QAction* action : menu->actions())
        shown << (action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(shown,
              (QStringList{"Quit", "Force Quit…", "---", "Show in Files", "Open System Monitor"}));
    EXPECT_FALSE(menu->actions().at(3)->isEnabled());
    menu->actions().at(1)->trigger();
    EXPECT_EQ(log, (QStringList{"dismiss", "forceQuit 4242@77 editor"}));
    EXPECT_EQ(row.actionsButton()->accessibleName(), "Actions for editor");
}

TEST(ProcessRowActions, ActionOutlivesTheRowThatClosingDestroys) {
    QStringList log;
    PanelEnv env = recordingEnv(log);
    // Closing the dropdown tears down the panel tree: the row, its menu and the menu's items.
    QPointer<ProcessRow> alive;
    env.panelActions.dismiss = [&] {
        log << "dismiss";
        delete alive.data();
    };
    alive = new ProcessRow(sample(4242, "editor"), "1.0%", std::nullopt, Tint::blue, env);
    QMenu* menu = alive->makeMenu(alive);
    menu->actions().at(4)->trigger(); // "Open System Monitor"
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(log, (QStringList{"dismiss", "monitor"}));
}

TEST(ProcessRow, HoverSwapsValueForActionsButton) {
    QStringList log;
    ProcessRow row(sample(4242, "editor"), "12.5%", 0.4, Tint::green, recordingEnv(log));
    row.resize(300, row.sizeHint().height());
    row.show();
    EXPECT_TRUE(row.showsValue());
    EXPECT_TRUE(row.actionsButton()->isHidden());

    QEnterEvent enter(QPointF(10, 5), QPointF(10, 5), QPointF(10, 5));
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_TRUE(row.isHovering());
    EXPECT_FALSE(row.showsValue());
    EXPECT_FALSE(row.actionsButton()->isHidden());
    // The button sits at the trailing edge of the row.
    const QRect button(row.actionsButton()->mapTo(&row, QPoint(0, 0)), row.actionsButton()->size());
    EXPECT_NEAR(button.right(), row.rect().right(), 1);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&row, &leave);
    EXPECT_FALSE(row.isHovering());
    EXPECT_TRUE(row.showsValue());
    EXPECT_TRUE(row.actionsButton()->isHidden());
}

// The actions button stands in for the figure only where its menu has something in it: never
// for a process nothing can be done with from here.
TEST(ProcessRow, NoActionsButtonWhereItsMenuWouldBeEmpty) {
    QProcess running;
    QProcess ended;
    ProcessSample runningRow;
    ProcessSample endedRow;
    ASSERT_NO_FATAL_FAILURE(startChildren(running, runningRow, ended, endedRow));

    struct Case {
        const char* what;
        ProcessSample row;
        std::function<bool(const ProcessSample&)> canSignal;
        std::optional<QString> fileManager;
        bool button;
    };
    const auto yes = [](const ProcessSample&) { return true; };
    const auto no = [](const ProcessSample&) { return false; };
    const Case cases[] = {
        {"one this user may quit", sample(4242, "editor"), yes, std::nullopt, true},
        {"another user's", sample(4242, "editor"), no, std::nullopt, false},
        {"a running one, by the kernel's answer", runningRow,
         ProcessActionHooks::system().canSignal, std::nullopt, true},
        {"another user's, by the kernel's answer", runningRow,
         ProcessActionHooks::system({}, test::FakeProcessCalls{3, 0, -EPERM}.calls()).canSignal,
         std::nullopt, false},
        {"one that has ended", endedRow, ProcessActionHooks::system().canSignal, std::nullopt,
         false},
        {"a protected one", sample(1, "init"), yes, std::nullopt, false},
        {"another user's, with a file manager to show it in", sample(4242, "editor"), no,
         QStringLiteral("Files"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList log;
        PanelEnv env = recordingEnv(log);
        env.processActions.canSignal = c.canSignal;
        env.linkName = [&c](platform::SystemLink link) -> std::optional<QString> {
            return link == platform::SystemLink::fileManager ? c.fileManager : std::nullopt;
        };
        ProcessRow row(c.row, "12.5%", std::nullopt, Tint::blue, env);
        row.resize(300, row.sizeHint().height());
        row.show();
        QEnterEvent enter(QPointF(10, 5), QPointF(10, 5), QPointF(10, 5));
        QCoreApplication::sendEvent(&row, &enter);
        EXPECT_TRUE(row.isHovering());
        EXPECT_EQ(!row.actionsButton()->isHidden(), c.button);
        EXPECT_EQ(row.showsValue(), !c.button);
        EXPECT_TRUE(log.isEmpty());
    }
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
}

// A process that ends while the pointer rests on its row: pressing the button opens no empty
// menu, and the figure comes back.
TEST(ProcessRow, APressOnTheButtonOfAProcessThatEndedMeanwhileOpensNothing) {
    QStringList log;
    PanelEnv env = recordingEnv(log);
    bool runs = true;
    env.processActions.canSignal = [&runs](const ProcessSample&) { return runs; };
    env.linkName = [](platform::SystemLink) -> std::optional<QString> { return std::nullopt; };
    ProcessRow row(sample(4242, "editor"), "12.5%", std::nullopt, Tint::blue, env);
    row.resize(300, row.sizeHint().height());
    row.show();
    QEnterEvent enter(QPointF(10, 5), QPointF(10, 5), QPointF(10, 5));
    QCoreApplication::sendEvent(&row, &enter);
    ASSERT_FALSE(row.actionsButton()->isHidden());

    runs = false;
    bool opened = false;
    QObject::connect(row.actionsButton()->menu(), &QMenu::aboutToShow, [&] { opened = true; });
    QTest::mousePress(row.actionsButton(), Qt::LeftButton);
    EXPECT_FALSE(opened);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(row.actionsButton()->isHidden());
    EXPECT_TRUE(row.showsValue());
    EXPECT_TRUE(log.isEmpty());
}

TEST(ProcessRow, UsageBarStartsUnderTheName) {
    QStringList log;
    ProcessRow withBar(sample(4242, "editor"), "35", 0.35, Tint::green, recordingEnv(log));
    ProcessRow without(sample(4243, "editor"), "35", std::nullopt, Tint::green, recordingEnv(log));
    withBar.resize(300, withBar.sizeHint().height());
    without.resize(300, without.sizeHint().height());
    withBar.show();
    without.show();
    EXPECT_EQ(withBar.nameLine()->mapTo(&withBar, QPoint(0, 0)).x(), 26);
    // The bar row adds its 3 points and the gap of 3 below the main line.
    EXPECT_EQ(withBar.height() - without.height(), 6);
}

TEST(ProcessRow, OnlyTheHighlightedProcessIsHighlighted) {
    QStringList log;
    PanelEnv env = recordingEnv(log);
    ProcessCard none("Top", std::nullopt, {{sample(10, "a"), "1"}, {sample(11, "b"), "2"}},
                     "No data", env);
    for (ProcessRow* row : none.rows())
        EXPECT_FALSE(row->isHighlighted());

    env.highlightedProcess = 11;
    ProcessCard card("Top", QString("% CPU"), {{sample(10, "a"), "1"}, {sample(11, "b"), "2"}},
                     "No data", env);
    card.resize(340, card.sizeHint().height());
    card.show();
    ASSERT_EQ(card.rows().size(), 2u);
    EXPECT_FALSE(card.rows()[0]->isHighlighted());
    ProcessRow* highlighted = card.rows()[1];
    EXPECT_TRUE(highlighted->isHighlighted());
    // The background is a sibling under the row, reaching beyond it on every side.
    QWidget* parent = highlighted->parentWidget();
    const QRect expected = highlighted->geometry().adjusted(-6, -3, 6, 3);
    int found = 0;
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->geometry() == expected && child->isVisible())
            ++found;
    EXPECT_EQ(found, 1);
    EXPECT_EQ(card.emptyLine(), nullptr);
}

// A row stands for one process: new figures of another one under the same id and name (the id
// given out again) make a new row, so its menu never acts on a process it did not show.
TEST(ProcessCard, NewFiguresInPlaceOnlyForTheSameProcess) {
    QStringList log;
    const PanelEnv env = recordingEnv(log);
    ProcessCard card("Top", QString("% CPU"),
                     {{sample(10, "a", 5), "1"}, {sample(11, "b", 6), "2"}}, "No data", env);
    EXPECT_TRUE(card.setRows({{sample(10, "a", 5), "3"}, {sample(11, "b", 6), "4"}}));
    EXPECT_FALSE(card.setRows({{sample(10, "a", 5), "3"}, {sample(11, "b", 9), "4"}}));
    ProcessRow* row = card.rows().at(1);
    EXPECT_FALSE(row->setReading(sample(11, "b", 9), "5"));
    EXPECT_EQ(row->process().startTime, 6u);
    EXPECT_TRUE(row->setReading(sample(11, "b", 6), "5"));
}

TEST(ProcessCard, EmptyShowsItsText) {
    PanelEnv env;
    ProcessCard card("Top Processes", QString("% CPU"), {}, "No data yet", env);
    ASSERT_NE(card.emptyLine(), nullptr);
    EXPECT_EQ(card.emptyLine()->fullText(), "No data yet");
    EXPECT_TRUE(card.rows().empty());
}

TEST(ProcessRowActions, ForceQuitAsksThenKills) {
    for (const bool confirmed : {false, true}) {
        QProcess child;
        child.start("sleep", {"30"});
        ASSERT_TRUE(child.waitForStarted());
        const auto pid = std::int32_t(child.processId());
        QString asked;
        const auto hooks = ProcessActionHooks::system(
            [&](std::int32_t askedPid, const QString& message, const QString& informative) {
                EXPECT_EQ(askedPid, pid);
                asked = message + " / " + informative;
                return confirmed;
            });
        PanelActions actions;
        bool dismissed = false;
        actions.dismiss = [&] {
            dismissed = true;
            EXPECT_TRUE(asked.isEmpty()); // the dropdown closes before the question
        };
        const auto startTime =
            platform::readStartTime("/proc/" + std::to_string(pid) + "/stat").value_or(0);
        runProcessAction(ProcessAction::forceQuit, sample(pid, "sleep", startTime), actions, hooks);
        EXPECT_TRUE(dismissed);
        EXPECT_EQ(asked, "Force quit “sleep”? / You will lose any unsaved changes.");
        if (confirmed) {
            ASSERT_TRUE(child.waitForFinished(60000));
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        } else {
            EXPECT_EQ(child.state(), QProcess::Running);
            child.kill();
            child.waitForFinished();
        }
    }
}

// The row's Force Quit with the real question: it is shown only for a process the kill can
// reach. For a process that has ended, has exited and is not reaped yet (a zombie), or one this
// user may not signal (another user's: here the kernel's answer faked), no question appears,
// nothing is sent, and an alert says why. A process the kill can reach is asked about (and the
// question cancelled), which shows the watch sees questions.
TEST(ProcessRowActions, ForceQuitAsksNothingOfAProcessTheKillCannotReach) {
    QProcess ended;
    ended.start("sleep", {"30"});
    ASSERT_TRUE(ended.waitForStarted());
    const auto endedPid = std::int32_t(ended.processId());
    const ProcessSample endedRow =
        sample(endedPid, "sleep",
               platform::readStartTime("/proc/" + std::to_string(endedPid) + "/stat").value_or(0));
    ended.kill();
    ASSERT_TRUE(ended.waitForFinished());

    QProcess running;
    running.start("sleep", {"30"});
    ASSERT_TRUE(running.waitForStarted());
    const auto runningPid = std::int32_t(running.processId());
    const ProcessSample runningRow = sample(runningPid, "sleep", startOf(runningPid));

    const test::Zombie zombie;
    ASSERT_TRUE(zombie.exited());
    const ProcessSample zombieRow = sample(zombie.pid(), "worker", startOf(zombie.pid()));

    struct Case {
        const char* what;
        ProcessSample row;
        std::optional<test::FakeProcessCalls> calls; // none: the kernel's own
        QStringList asked;                           // every box that showed, in order
    };
    const Case cases[] = {
        {"a process that has ended", endedRow, std::nullopt, {"“sleep” has already ended."}},
        {"a zombie", zombieRow, std::nullopt, {"“worker” has already ended."}},
        {"another user's process",
         runningRow,
         test::FakeProcessCalls{3, 0, -EPERM},
         {"“sleep” belongs to another user, so Morvanex can't force quit it."}},
        {"a process the kill reaches",
         runningRow,
         test::FakeProcessCalls{3, 0, 0},
         {"Force quit “sleep”?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Any box that shows is noted and closed.
        QStringList asked;
        QTimer watch;
        watch.setInterval(10);
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked << box->text();
                box->reject();
            }
        });
        watch.start();
        const auto hooks = c.calls ? ProcessActionHooks::system({}, c.calls->calls())
                                   : ProcessActionHooks::system();
        PanelActions actions;
        bool dismissed = false;
        actions.dismiss = [&] { dismissed = true; };
        runProcessAction(ProcessAction::forceQuit, c.row, actions, hooks);
        watch.stop();
        EXPECT_TRUE(dismissed);
        EXPECT_EQ(asked.join(" | ").toStdString(), c.asked.join(" | ").toStdString());
        if (c.calls) {
            EXPECT_FALSE(c.calls->made->contains("pidfd_send_signal 9"))
                << c.calls->made->join(", ").toStdString();
        }
    }
    EXPECT_EQ(running.state(), QProcess::Running);
    running.kill();
    running.waitForFinished();
}
