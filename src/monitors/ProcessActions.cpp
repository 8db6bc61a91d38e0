#include "monitors/ProcessActions.h"

#include "platform/Log.h"
#include "platform/SystemLinks.h"
#include "platform/linux/ProcessTable.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace morvanex::ProcessActions {

const QSet<QString>& protectedNames() {
    static const QSet<QString> names{
        QStringLiteral("loginwindow"), QStringLiteral("launchd"), QStringLiteral("WindowServer"),
        QStringLiteral("kernel_task"),
        // The first process and the kernel's thread parent.
        QStringLiteral("systemd"), QStringLiteral("init"), QStringLiteral("kthreadd"),
        // Display servers.
        QStringLiteral("Xorg"), QStringLiteral("Xwayland"), QStringLiteral("X"),
        // Login screens.
        QStringLiteral("gdm"), QStringLiteral("gdm3"), QStringLiteral("sddm"),
        QStringLiteral("lightdm"),
        // Desktop shells and compositors.
        QStringLiteral("gnome-shell"), QStringLiteral("plasmashell"),
        QStringLiteral("kwin_wayland"), QStringLiteral("kwin_x11"), QStringLiteral("xfwm4"),
        // Session managers.
        QStringLiteral("gnome-session-binary"), QStringLiteral("ksmserver"),
        QStringLiteral("xfce4-session"), QStringLiteral("mate-session"),
        QStringLiteral("cinnamon-session"), QStringLiteral("lxsession")};
    return names;
}

bool canQuit(std::int32_t pid, const QString& name) {
    return !protectedNames().contains(name) && pid >= 2 &&
           pid != QCoreApplication::applicationPid();
}

QUrl locationOfExecutable(const QString& path) {
    const qsizetype bundle = path.indexOf(QLatin1String(".app/"));
    if (bundle >= 0)
        return QUrl::fromLocalFile(path.left(bundle + 4));
    return QUrl::fromLocalFile(path);
}

std::optional<QUrl> location(std::int32_t pid, const platform::Roots& roots) {
    const QByteArray path = platform::ProcessTable(roots).executablePath(pid);
    if (path.isEmpty())
        return std::nullopt;
    return locationOfExecutable(QString::fromUtf8(path));
}

void showInFinder(std::int32_t pid, const platform::Roots& roots, const QDBusConnection& bus) {
    const auto url = location(pid, roots);
    if (!url)
        return;
    const QString fileManager = QStringLiteral("org.freedesktop.FileManager1");
    QDBusMessage call =
        QDBusMessage::createMethodCall(fileManager, QStringLiteral("/org/freedesktop/FileManager1"),
                                       fileManager, QStringLiteral("ShowItems"));
    call << QStringList{url->toString(QUrl::FullyEncoded)} << QString(); // no startup id
    bus.asyncCall(call);
}

namespace {

// Says on standard error why an action on the process a reading showed reached nothing, and
// returns the same reason as a sentence for the person who chose the action.
QString sayNoEffect(const ProcessSample& process, const char* action, int error) {
    const QString name = QStringLiteral("“") + process.name + QStringLiteral("”");
    const QString verb = QString::fromLatin1(action).toLower();
    if (error == ESRCH) {
        qCInfo(log::monitors).noquote().nospace()
            << action << " of “" << process.name << "” (" << process.pid
            << ") has no effect: the process has ended";
        return name + QStringLiteral(" has already ended.");
    }
    if (error == EPERM) {
        qCWarning(log::monitors).noquote().nospace()
            << action << " of “" << process.name << "” (" << process.pid
            << ") has no effect: this user may not signal the process (" << std::strerror(error)
            << ")";
        return name + QStringLiteral(" belongs to another user, so Morvanex can't ") + verb +
               QStringLiteral(" it.");
    }
    qCWarning(log::monitors).noquote().nospace()
        << action << " of “" << process.name << "” (" << process.pid
        << ") failed: " << std::strerror(error);
    return QStringLiteral("Morvanex couldn't ") + verb + ' ' + name + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(error)) + '.';
}

// Sends the signal through the handle; what came of it, and when nothing was sent, said why.
Outcome sendOrSay(const ProcessHandle& handle, const ProcessSample& process, const char* action,
                  int number) {
    const int error = handle.valid() ? handle.send(number) : handle.failure();
    if (error != 0)
        return {false, sayNoEffect(process, action, error)};
    return {true, std::nullopt};
}

} // namespace

ProcessHandle hold(const ProcessSample& process, const platform::Roots& roots,
                   const platform::ProcessCalls& calls) {
    return ProcessHandle::ifStartedAt(process.pid, process.startTime, roots, calls);
}

bool canSignal(const ProcessSample& process, const platform::Roots& roots,
               const platform::ProcessCalls& calls) {
    return hold(process, roots, calls).signal(0);
}

bool quit(const ProcessHandle& handle) {
    return handle.signal(SIGTERM);
}

Outcome quit(const ProcessSample& process, const platform::Roots& roots,
             const platform::ProcessCalls& calls) {
    return sendOrSay(hold(process, roots, calls), process, "Quit", SIGTERM);
}

Outcome forceQuit(const ProcessSample& process, const Confirm& confirm,
                  const platform::Roots& roots, const platform::ProcessCalls& calls) {
    // Taken before asking: while the question is open the process may exit and its id go to
    // another process, which must not receive the kill. The empty signal tells, before the
    // question, whether the kill could reach the process at all.
    const ProcessHandle handle = hold(process, roots, calls);
    if (Outcome probe = sendOrSay(handle, process, "Force Quit", 0); !probe.sent)
        return probe;
    const QString message = QStringLiteral("Force quit “") + process.name + QStringLiteral("”?");
    const QString informative = QStringLiteral("You will lose any unsaved changes.");
    if (!confirm || !confirm(message, informative))
        return {};
    return sendOrSay(handle, process, "Force Quit", SIGKILL);
}

void openActivityMonitor() {
    platform::SystemLinks::open(platform::SystemLink::systemMonitor);
}

} // namespace morvanex::ProcessActions
