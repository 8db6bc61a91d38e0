#include "platform/AddressOpener.h"

#include "platform/Log.h"
#include "platform/OpenFileLimit.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace morvanex::platform {

namespace {

// xdg-open's exit statuses: 3 "a required tool could not be found" (no desktop opener and no
// browser), 4 "the action failed" (the desktop's opener found no program for the address).
constexpr int noToolStatus = 3;
constexpr int actionFailedStatus = 4;

void failLater(std::function<void(const QString&)> onFailed, const QString& failure) {
    QTimer::singleShot(0, QCoreApplication::instance(), [onFailed = std::move(onFailed), failure] {
        if (onFailed)
            onFailed(failure);
    });
}

} // namespace

void openAddress(const QUrl& url, std::function<void(const QString& failure)> onFailed,
                 const QString& opener) {
    // An address without a scheme could read as an option or a file name of the opener's.
    if (!url.isValid() || url.scheme().isEmpty()) {
        qCWarning(log::platform) << "Not opening" << url.toString() << "- it is no full address";
        failLater(std::move(onFailed), addressNotOpenedMessage);
        return;
    }
    const QString program =
        opener.contains(QLatin1Char('/')) ? opener : QStandardPaths::findExecutable(opener);
    if (program.isEmpty()) {
        qCWarning(log::platform) << "no" << opener << "to open" << url.toString();
        failLater(std::move(onFailed), noProgramForAddressMessage);
        return;
    }
    // Owned by the application, not by the view that asked: the view may close while the
    // opener still runs, and the opener must not be stopped with it.
    auto* process = new QProcess(QCoreApplication::instance());
    process->setProgram(program);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] { restoreStartingOpenFileLimit(); });
    auto report = std::make_shared<std::function<void(const QString&)>>(std::move(onFailed));
    // Queued: a start that fails at once reports from inside start().
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, report, program](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            qCWarning(log::platform)
                << "could not start" << program << ":" << process->errorString();
            if (*report)
                (*report)(addressNotOpenedMessage);
            process->deleteLater();
        },
        Qt::QueuedConnection);
    QObject::connect(
        process, &QProcess::finished, process,
        [process, report, program](int status, QProcess::ExitStatus how) {
            process->deleteLater();
            if (how == QProcess::NormalExit && status == 0)
                return;
            qCWarning(log::platform)
                << program << "ended with" << (how == QProcess::NormalExit ? "status" : "signal")
                << status;
            if (!*report)
                return;
            const bool noProgram = how == QProcess::NormalExit &&
                                   (status == noToolStatus || status == actionFailedStatus);
            (*report)(noProgram ? noProgramForAddressMessage : addressNotOpenedMessage);
        });
    process->start();
}

} // namespace morvanex::platform
