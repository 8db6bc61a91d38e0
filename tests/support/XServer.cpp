/*
 * Runs an Xvfb server for a test, learns the display number it chose, and runs xdotool against it.
 * display_ stays empty when the server does not start or report its number.
 */
#include "support/XServer.h"

#include <QElapsedTimer>
#include <QProcessEnvironment>

namespace morvanex::test {

XServer::XServer(const QString& screen) {
    // -displayfd 1 lets Xvfb pick a free display and write its number on standard output; it does
    // not listen on TCP.
    process_.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", screen});
    if (!process_.waitForStarted(10000))
        return;
    QElapsedTimer waited;
    waited.start();
    while (!process_.canReadLine() && waited.elapsed() < 20000)
        process_.waitForReadyRead(500);
    const QByteArray number = process_.readLine().trimmed();
    if (!number.isEmpty())
        display_ = ":" + number;
}

XServer::~XServer() {
    stop();
}

void XServer::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    // SIGTERM only, waited for up to 5 s.
    process_.terminate();
    process_.waitForFinished(5000);
}

bool XServer::xdotool(const QStringList& arguments) const {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool targets this server, whatever DISPLAY the test process has.
    environment.insert("DISPLAY", QString::fromLatin1(display_));
    tool.setProcessEnvironment(environment);
    tool.start("xdotool", arguments);
    return tool.waitForFinished(10000) && tool.exitCode() == 0;
}

} // namespace morvanex::test
