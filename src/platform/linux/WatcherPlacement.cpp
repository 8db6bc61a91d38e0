/*
 * Tells which panel runs the status notifier watcher from the name of its process, and what that
 * panel means for item placement, labels and log text. askWatcherHost asks the bus, without
 * blocking, for the process id behind a service. When the reply comes, hostOfProcess reads that
 * process's command name, then its executable's link under the proc root, and hostOfProgram
 * matches the name against the panels it knows.
 */
#include "platform/linux/WatcherPlacement.h"

#include "platform/Log.h"
#include "platform/linux/ProcFiles.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <utility>

namespace morvanex::platform {

namespace {

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// The longest command name the kernel keeps.
constexpr qsizetype kCommandNameBytes = 15;

// "panel-<n>-systray", cut to what the kernel keeps: XFCE's status tray in a wrapper process.
bool isXfceTrayWrapper(QByteArrayView program) {
    // Example: "panel-12-systray" is 16 bytes, so the kernel keeps "panel-12-systra". The digits
    // are read, "-systray" is appended and the whole is cut to 15 bytes before comparing, while
    // "panel-3-systray" is exactly 15 bytes and matches whole.
    const QByteArrayView prefix("panel-");
    if (!program.startsWith(prefix))
        return false;
    qsizetype end = prefix.size();
    while (end < program.size() && program[end] >= '0' && program[end] <= '9')
        ++end;
    // When no digit follows the prefix, the name is not of this form.
    if (end == prefix.size())
        return false;
    const QByteArray whole = program.first(end).toByteArray() + "-systray";
    return program == QByteArrayView(whole).first(std::min(whole.size(), kCommandNameBytes));
}

// The command name first, then the executable's file name.
WatcherHost hostOfProcess(const Roots& roots, uint pid) {
    // The executable's file name is read only when the command name names no known panel, so a
    // process whose command name was changed can still be recognised.
    const QString folder = roots.proc + QLatin1Char('/') + QString::number(pid);
    if (const auto comm = procfiles::readLine(folder + QStringLiteral("/comm"))) {
        const WatcherHost host = hostOfProgram(*comm);
        if (host != WatcherHost::other)
            return host;
    }
    // An empty target, meaning the link could not be read, leaves the host as other.
    const QString exe = QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget();
    if (!exe.isEmpty())
        return hostOfProgram(QFileInfo(exe).fileName().toUtf8());
    return WatcherHost::other;
}

} // namespace

NewItemPlacement placementOf(WatcherHost host) {
    // Only the panels known to put new items at the left are called leftmost; any unknown panel is
    // taken to append.
    return host == WatcherHost::other ? NewItemPlacement::rightmost : NewItemPlacement::leftmost;
}

bool showsLabels(WatcherHost host) {
    return host == WatcherHost::gnomeShell;
}

QString hostName(WatcherHost host) {
    switch (host) {
    case WatcherHost::gnomeShell:
        return QStringLiteral("GNOME Shell");
    case WatcherHost::xfcePanel:
        return QStringLiteral("the XFCE panel");
    case WatcherHost::other:
        break;
    }
    // Reached only for other, once the switch has been left; the text states what is assumed of
    // that panel.
    return QStringLiteral("a panel that appends new items");
}

WatcherHost hostOfProgram(QByteArrayView program) {
    if (program == QByteArrayView("gnome-shell"))
        return WatcherHost::gnomeShell;
    if (program == QByteArrayView("xfce4-panel") || program == QByteArrayView("wrapper-2.0") ||
        isXfceTrayWrapper(program))
        return WatcherHost::xfcePanel;
    return WatcherHost::other;
}

void askWatcherHost(const QDBusConnection& bus, const QString& service, const Roots& roots,
                    QObject* context, std::function<void(WatcherHost)> answer, bool logged) {
    QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                      QStringLiteral("GetConnectionUnixProcessID"));
    ask << service;
    // The call watcher is parented to context, and the slot is connected on context, so both the
    // watcher and the answer go away if context is destroyed first.
    auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(ask), context);
    QObject::connect(
        pending, &QDBusPendingCallWatcher::finished, context,
        [roots, service, logged, answer = std::move(answer)](QDBusPendingCallWatcher* call) {
            // deleteLater is used because the watcher is still emitting the signal that runs this
            // slot.
            call->deleteLater();
            const QDBusMessage reply = call->reply();
            // An error reply, or one with no arguments, leaves the process unknown; answer still
            // receives other, so the caller hears back in this case too.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                if (logged)
                    qCInfo(log::platform)
                        << "the process behind" << service
                        << "is not known, so its panel is taken to append new items:"
                        << call->error().message();
                answer(WatcherHost::other);
                return;
            }
            // The reply's first argument is the process id of the service's owner.
            const uint pid = reply.arguments().first().toUInt();
            const WatcherHost host = hostOfProcess(roots, pid);
            if (logged)
                qCInfo(log::platform).noquote() << "the status notifier watcher is run by process"
                                                << pid << "-" << hostName(host);
            answer(host);
        });
}

} // namespace morvanex::platform
