/*
 * Starts a dbus-daemon over a configuration written into a fresh temporary folder, reads the
 * address it prints, and hands out named connections to it. Any failed step in the constructor
 * leaves address_ empty, which isRunning() reports. connect() records each name so stop() can drop
 * those connections before ending the daemon. The destructor calls stop() before the members are
 * destroyed, so the folder is removed only after the daemon has ended.
 */
#include "support/PrivateBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace morvanex::test {

QString writeSealedBusConfig(const QString& folder) {
    const QString services = folder + QStringLiteral("/services");
    // The services folder is made first; if that fails, nothing is written and the empty result
    // tells the caller.
    if (!QDir().mkpath(services))
        return {};
    // No <standard_session_servicedirs/> and no includes of the machine's configuration:
    // what the machine's packages put there must not reach the test.
    const QString text =
        QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:dir=%1</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            "  <servicedir>%2</servicedir>\n"
            "  <policy context=\"default\">\n"
            "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
            "    <allow eavesdrop=\"true\"/>\n"
            "    <allow own=\"*\"/>\n"
            "  </policy>\n"
            "</busconfig>\n")
            .arg(folder.toHtmlEscaped(), services.toHtmlEscaped());
    // Both paths were HTML-escaped above, so a folder name holding & or < still gives valid XML.
    const QString path = folder + QStringLiteral("/session.conf");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 ||
        !file.flush())
        return {};
    return path;
}

// QTemporaryDir replaces the XXXXXX tail with a unique suffix, so concurrent test processes get
// separate bus folders.
PrivateBus::PrivateBus() : folder_(QDir::tempPath() + QStringLiteral("/morvanex-bus-XXXXXX")) {
    if (!folder_.isValid())
        return;
    const QString config = writeSealedBusConfig(folder_.path());
    if (config.isEmpty())
        return;
    // --print-address=1 writes the address as one line on standard output, read below; --nofork
    // keeps the daemon this QProcess's child, so stop() can end it.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000))
        return;
    QElapsedTimer waited;
    waited.start();
    // Waits up to 20 s, in 500 ms steps, for that line; without it readLine gives nothing,
    // address_ stays empty and isRunning() is false.
    while (!daemon_.canReadLine() && waited.elapsed() < 20000)
        daemon_.waitForReadyRead(500);
    address_ = QString::fromUtf8(daemon_.readLine().trimmed());
}

PrivateBus::~PrivateBus() {
    stop();
}

void PrivateBus::stop() {
    // Connections go before the daemon does; clearing names_ keeps a second stop() from
    // disconnecting them again.
    for (const QString& name : names_)
        QDBusConnection::disconnectFromBus(name);
    names_.clear();
    if (daemon_.state() == QProcess::NotRunning)
        return;
    daemon_.terminate();
    // SIGTERM first, then SIGKILL if it has not ended within 5 s.
    if (!daemon_.waitForFinished(5000)) {
        daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) const {
    names_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

QString PrivateBus::serviceFolder() const {
    return folder_.path() + QStringLiteral("/services");
}

} // namespace morvanex::test
