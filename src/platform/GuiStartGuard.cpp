#include "platform/GuiStartGuard.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace morvanex::platform::GuiStartGuard {
namespace {

// One message as Qt gave it, its context's texts copied.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

struct State {
    std::mutex mutex;
    bool armed = false;
    QtMessageHandler previous = nullptr;
    std::vector<HeldMessage> held;
};

State& state() {
    static State s;
    return s;
}

QString firstLine(const QString& text) {
    const qsizetype end = text.indexOf(u'\n');
    return (end < 0 ? text : text.left(end)).trimmed();
}

[[noreturn]] void endStart(const QString& fatalText) {
    // The earliest reason is the most precise one: "could not connect to display :1" comes
    // before Qt's general "no Qt platform plugin could be initialized".
    QString reason;
    for (const HeldMessage& message : state().held) {
        if (message.type == QtWarningMsg || message.type == QtCriticalMsg)
            reason = firstLine(message.text);
        if (!reason.isEmpty())
            break;
    }
    if (reason.isEmpty())
        reason = firstLine(fatalText);
    const QByteArray line =
        "Morvanex: the graphical session could not be opened: " + reason.toLocal8Bit() + '\n';
    // Nothing of the half-made application may run after this: no exit handlers, no abort.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.constData(), line.size());
    ::_exit(1);
}

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    if (!s.armed) {
        const QtMessageHandler previous = s.previous;
        lock.unlock();
        previous(type, context, text);
        return;
    }
    if (type == QtFatalMsg)
        endStart(text);
    s.held.push_back(
        HeldMessage{type, context.file, context.line, context.function, context.category, text});
}

// Called by Qt once the application's platform has started (see qAddPreRoutine).
void platformStarted() {
    State& s = state();
    std::vector<HeldMessage> held;
    {
        const std::lock_guard lock(s.mutex);
        if (!s.armed)
            return;
        s.armed = false;
        held.swap(s.held);
        qInstallMessageHandler(s.previous);
    }
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(
            message.file.isNull() ? nullptr : message.file.constData(), message.line,
            message.function.isNull() ? nullptr : message.function.constData(),
            message.category.isNull() ? nullptr : message.category.constData());
        s.previous(message.type, context, message.text);
    }
}

} // namespace

void arm() {
    State& s = state();
    {
        const std::lock_guard lock(s.mutex);
        if (s.armed)
            return;
        s.armed = true;
        s.previous = qInstallMessageHandler(&handle);
    }
    // Qt runs its start-up routines at the end of making the application object, after the
    // platform integration was created; a failed platform never gets there.
    qAddPreRoutine(&platformStarted);
}

} // namespace morvanex::platform::GuiStartGuard
