/*
 * Builds a private desktop for the tray tests and drives the processes in it. The constructor
 * brings up an Xvfb display and two private dbus-daemons, opens the test's own connections to
 * them, and serves a fake login manager on the system bus. It then starts openbox, and then either
 * trayer or the status notifier watcher. The first step that fails sets failure_ and stops the
 * chain. Every child process, including the application, gets appEnvironment(). The destructor
 * ends the application first, then the panel hosts and the window manager, and only then takes
 * down the fake login manager and its thread.
 */
#include "e2e/TrayScene.h"

#include "e2e/ChildProcess.h"
#include "e2e/RunBinary.h"
#include "support/TestEnv.h"
#include "support/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace morvanex::test {

using namespace std::chrono_literals;

// logind's Inhibit as far as keep-awake needs it: each call gets the write end of a pipe whose
// read end is kept, as logind keeps its lock. Answers on a thread of its own, so the
// application's bounded wait is met even while the test's main thread runs a tool.
class FakeLogind : public QDBusVirtualObject {
public:
    // The read ends are closed only here, so every pipe handed out by Inhibit stays open for the
    // life of the scene.
    ~FakeLogind() override {
        for (const int end : readEnds_)
            ::close(end);
    }

    // Counts the read ends kept, which is one per Inhibit call that got a reply. It locks because
    // handleMessage pushes onto the same vector from the login manager's thread.
    int calls() const {
        const std::lock_guard lock(mutex_);
        return int(readEnds_.size());
    }

    QString introspect(const QString&) const override { return {}; }
    // Returning false leaves any other message unhandled. Only an Inhibit on the manager interface
    // with exactly four arguments, as logind's Inhibit takes, is answered.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != QStringLiteral("org.freedesktop.login1.Manager") ||
            message.member() != QStringLiteral("Inhibit") || message.arguments().size() != 4)
            return false;
        int ends[2];
        // O_CLOEXEC keeps both ends out of the processes the test starts. Otherwise a child could
        // hold a write end open after the application lets go.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        {
            const std::lock_guard lock(mutex_);
            readEnds_.push_back(ends[0]);
        }
        // Closing the original right after this line leaves the wrapper as the only local holder
        // of the write end. Once this method returns, the end sent to the caller is the one that
        // matters.
        const QDBusUnixFileDescriptor writeEnd(ends[1]); // a copy of its own
        ::close(ends[1]);
        // The reply goes out on the connection the message came in on, from the thread this object
        // lives on.
        connection.send(message.createReply(QVariant::fromValue(writeEnd)));
        return true;
    }

private:
    // It is mutable so that the const calls() can take the lock.
    mutable std::mutex mutex_;
    std::vector<int> readEnds_;
};

namespace {

// The well-known name the test watcher takes on the session bus. startWatcher waits for it to
// appear and stopWatcher waits for it to vanish.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

// Looks each program up on PATH. trayer is needed only for the XEmbed host, since the other hosts
// run the test watcher instead.
QStringList TrayScene::missingPrograms(Host host) {
    QStringList needed{QStringLiteral("Xvfb"),    QStringLiteral("openbox"),
                       QStringLiteral("xdotool"), QStringLiteral("xwininfo"),
                       QStringLiteral("xprop"),   QStringLiteral("dbus-daemon")};
    if (host == Host::xembedTray)
        needed << QStringLiteral("trayer");
    QStringList missing;
    for (const QString& program : needed)
        if (QStandardPaths::findExecutable(program).isEmpty())
            missing << program;
    return missing;
}

// With the constants in the header, the geometry passed to the X server reads "1440x900x24". Each
// early return below leaves failure_ set and the later members unstarted.
TrayScene::TrayScene(Host host)
    : host_(host), display_(QStringLiteral("%1x%2x24").arg(screenWidth).arg(screenHeight)) {
    if (display_.display().isEmpty()) {
        failure_ = QStringLiteral("Xvfb did not start");
        return;
    }
    if (!session_.isRunning() || !system_.isRunning()) {
        failure_ = QStringLiteral("dbus-daemon did not start");
        return;
    }
    // The application runs in a network namespace of its own, where only a bus at a path in
    // the file system can be reached.
    if (!session_.address().startsWith(QStringLiteral("unix:path=")) ||
        !system_.address().startsWith(QStringLiteral("unix:path="))) {
        failure_ = QStringLiteral("the private buses listen at %1 and %2, not at a path")
                       .arg(session_.address(), system_.address());
        return;
    }
    // Named apart from another scene's (two sessions side by side): a name already taken would
    // hand back that scene's connection.
    static int scenes = 0;
    // Every scene made in this process takes the next number, so the first scene's connection is
    // named "tray-scene-test-1" and the second "tray-scene-test-2".
    const QString scene = QString::number(++scenes);
    bus_ = session_.connect(QStringLiteral("tray-scene-test-") + scene);
    systemBus_ = system_.connect(QStringLiteral("tray-scene-logind-") + scene);

    logind_ = std::make_unique<FakeLogind>();
    logindThread_.start();
    // The fake is moved to its started thread before it is registered, so the messages it handles
    // are handled there and not on the test's main thread.
    logind_->moveToThread(&logindThread_);
    if (!systemBus_.registerVirtualObject(QStringLiteral("/org/freedesktop/login1"),
                                          logind_.get()) ||
        !systemBus_.registerService(QStringLiteral("org.freedesktop.login1"))) {
        failure_ = QStringLiteral("the fake login manager could not take its name");
        return;
    }

    // The window manager has to be managing the screen before the tray or the watcher starts; if
    // it is not, failure_ is already set.
    if (!startWindowManager())
        return;
    if (host_ == Host::xembedTray)
        startTray();
    else
        startWatcher();
}

// Order matters here: the application goes first, while its hosts and buses are still up. The
// login manager is unregistered before its thread is stopped.
TrayScene::~TrayScene() {
    endProcess(app_);
    endProcess(watcher_);
    endProcess(tray_);
    endProcess(windowManager_);
    // systemBus_ stays an unconnected default when the constructor gave up before connecting.
    if (systemBus_.isConnected()) {
        systemBus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        systemBus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    }
    logindThread_.quit();
    logindThread_.wait();
}

QString TrayScene::dataHome() const {
    return scratchDir() + QStringLiteral("/data");
}

// The same environment is used for the application, the window manager, the tray and the watcher,
// so all of them share one display, one pair of buses and one data folder.
QProcessEnvironment TrayScene::appEnvironment() const {
    QProcessEnvironment environment = bareEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_.display()));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), session_.address());
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), system_.address());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome());
    return environment;
}

// Unlike the application, the X tools run with the system environment, with only DISPLAY replaced.
// A tool still running after 10 s is ended, and a timeout, a crash or a nonzero exit all give
// nothing.
std::optional<QByteArray> TrayScene::x(const QString& program, const QStringList& arguments) const {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_.display()));
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(10000)) {
        endProcess(tool);
        return std::nullopt;
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return std::nullopt;
    return tool.readAllStandardOutput();
}

bool TrayScene::startWindowManager() {
    windowManager_.setProcessEnvironment(appEnvironment());
    windowManager_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A window manager announces itself on the root window once it manages the screen.
    const auto managing = [this] {
        const auto root = x(QStringLiteral("xprop"),
                            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return root && root->contains("window id");
    };
    // Once in a full parallel run the window manager never came up; it is started again, a
    // few times, before the scene gives up, and each failed start says how it failed.
    constexpr int attempts = 3;
    QString why;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (!windowManager_.waitForStarted(10000)) {
            why = QStringLiteral("it did not start: ") + windowManager_.errorString();
        } else if (waitUntil([&] {
                       return windowManager_.state() == QProcess::NotRunning || managing();
                   }) &&
                   windowManager_.state() == QProcess::Running) {
            return true;
        } else if (windowManager_.state() == QProcess::NotRunning) {
            why = QStringLiteral("it ended with status %1").arg(windowManager_.exitCode());
        } else {
            why = QStringLiteral("it never announced itself on the root window");
        }
        std::fprintf(stderr, "tray scene: openbox, attempt %d of %d: %s\n", attempt, attempts,
                     qPrintable(why));
        // The process is ended before the next attempt so that the same QProcess can be started
        // again.
        endProcess(windowManager_);
    }
    failure_ = QStringLiteral("openbox did not start managing the screen: ") + why;
    return false;
}

// A refuse count of 0 adds no option at all. The gnome-shell link is made once in links_ and
// reused when the watcher is restarted.
bool TrayScene::startWatcher(int refuse) {
    watcher_.setProcessEnvironment(appEnvironment());
    watcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QString program = QStringLiteral(MORVANEX_TEST_SNI_WATCHER);
    if (host_ == Host::gnomeShellWatcher) {
        // Started through a link of that name, the process's command name is "gnome-shell".
        const QString link = links_.filePath(QStringLiteral("gnome-shell"));
        if (!QFile::exists(link) && !QFile::link(program, link)) {
            failure_ = QStringLiteral("could not make the link ") + link;
            return false;
        }
        program = link;
    }
    QStringList arguments;
    if (refuse > 0)
        arguments << QStringLiteral("--refuse") << QString::number(refuse);
    if (host_ == Host::gnomeShellWatcher)
        arguments << QStringLiteral("--seek");
    watcher_.start(program, arguments);
    const bool ready = watcher_.waitForStarted(10000) && waitUntil([this] {
                           return bus_.interface()->isServiceRegistered(kWatcherService).value();
                       });
    if (!ready)
        failure_ = QStringLiteral("the test watcher did not take its name");
    return ready;
}

// The calls short-circuit: if the old watcher's name never goes away, no new watcher is started.
bool TrayScene::restartWatcher(int refuse) {
    return stopWatcher() && startWatcher(refuse);
}

bool TrayScene::stopWatcher() {
    endProcess(watcher_);
    // The output is cleared so that registeredItems reports only what the next watcher takes.
    watcherOutput_.clear();
    return waitUntil(
        [this] { return !bus_.interface()->isServiceRegistered(kWatcherService).value(); });
}

// Counts the unique names, those starting with ':', whose owner's pid is the application's, with
// one bus call per name. It gives 0 when the name list cannot be read or the application is not
// running.
int TrayScene::appConnections() {
    const QDBusReply<QStringList> names = bus_.interface()->registeredServiceNames();
    int count = 0;
    if (!names.isValid() || app_.state() == QProcess::NotRunning)
        return count;
    for (const QString& name : names.value())
        if (name.startsWith(QLatin1Char(':')) &&
            bus_.interface()->servicePid(name).value() == uint(app_.processId()))
            ++count;
    return count;
}

bool TrayScene::startTray() {
    tray_.setProcessEnvironment(appEnvironment());
    tray_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tray_.start(QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
                 QStringLiteral("center"), QStringLiteral("--widthtype"), QStringLiteral("request"),
                 QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetDockType"),
                 QStringLiteral("true")});
    // The tray owns the system tray selection once its window is up.
    const bool ready = tray_.waitForStarted(10000) && waitUntil([this] {
                           // xdotool prints one window id per line, so any output at all means a
                           // window with the class name "trayer" exists.
                           const auto found =
                               x(QStringLiteral("xdotool"),
                                 {QStringLiteral("search"), QStringLiteral("--classname"),
                                  QStringLiteral("^trayer$")});
                           return found && !found->trimmed().isEmpty();
                       });
    if (!ready)
        failure_ = QStringLiteral("trayer did not show its window");
    return ready;
}

bool TrayScene::startApp(const QStringList& wrapper) {
    // The wrapper's first word becomes the program. With {"unshare", "--net"}, unshare is run with
    // "--net" followed by the morvanex command line; with no wrapper, the morvanex command itself
    // is run.
    const QStringList command = wrapper + morvanexCommand({});
    app_.setProcessEnvironment(appEnvironment());
    app_.start(command.first(), command.mid(1));
    return app_.waitForStarted(10000);
}

// Gives nothing when the application is not running, without sending any signal. Otherwise it
// waits up to 30 s for the end.
std::optional<int> TrayScene::terminateApp() {
    if (app_.state() == QProcess::NotRunning)
        return std::nullopt;
    app_.terminate();
    return waitForEnd(app_, std::chrono::seconds(30));
}

QByteArray TrayScene::appErrors() {
    // Reading drains the process's buffer, so the text is collected in appErrors_ and every call
    // returns all of it so far.
    appErrors_ += app_.readAllStandardError();
    return appErrors_;
}

QStringList TrayScene::registeredItems() {
    // Output can only be read from a running watcher; once it has ended, the lines collected
    // earlier still count. Each nonblank line is one registration, trimmed, with repeats kept.
    if (watcher_.state() != QProcess::NotRunning)
        watcherOutput_ += watcher_.readAllStandardOutput();
    QStringList items;
    for (const QByteArray& line : watcherOutput_.split('\n'))
        if (!line.trimmed().isEmpty())
            items << QString::fromUtf8(line.trimmed());
    return items;
}

int TrayScene::locksTaken() const {
    // logind_ is made only after both buses checked out, so a scene that failed before that
    // reports 0.
    return logind_ ? logind_->calls() : 0;
}

} // namespace morvanex::test
