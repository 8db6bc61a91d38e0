/*
 * Runs one command-line tool as a QProcess owned by a private QObject, reporting through a
 * completion posted to the main event loop. start wires the process's signals, forks the child and
 * arms an optional timer that kills the child when it runs too long. Output and error chunks are
 * collected as they arrive. Either finished or failedToStart marks the run ended, and complete
 * then moves the outcome and the callback into a posted call. That call checks a shared flag that
 * lives only as long as the run.
 */
#include "platform/linux/NetToolRun.h"

#include "platform/MainQueue.h"
#include "platform/OpenFileLimit.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace morvanex::platform {

namespace {

// A killed child is reaped at once; this only guards against a machine that has stopped.
constexpr int killWaitMs = 30000;

} // namespace

NetToolRun::NetToolRun(Options options)
    : options_(std::move(options)), context_(std::make_unique<QObject>()) {}

// Signals are cut before the kill so the child's exit cannot reach finished() or complete() while
// this object is being torn down. context_, destroyed after this body, deletes the process and the
// timer.
NetToolRun::~NetToolRun() {
    if (process_ == nullptr)
        return;
    QObject::disconnect(process_, nullptr, nullptr, nullptr);
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(killWaitMs);
    }
}

bool NetToolRun::running() const {
    return started_ && !ended_;
}

bool NetToolRun::start(std::function<void(NetToolOutcome)> done) {
    // A second call returns false and leaves the first run's state alone.
    if (started_)
        return false;
    started_ = true;
    // Parented to context_, so the process is deleted with it and every connection below uses
    // context_ as receiver.
    process_ = new QProcess(context_.get());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Listed variables replace same-named inherited ones; all others are passed on.
    for (auto it = options_.environment.cbegin(); it != options_.environment.cend(); ++it)
        environment.insert(it.key(), it.value());
    process_->setProcessEnvironment(environment);
    process_->setProgram(options_.program);
    process_->setArguments(options_.arguments);
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    // Standard input is the null device, so a tool that reads input sees end of file instead of
    // waiting.
    process_->setStandardInputFile(QProcess::nullDevice());
    // The tool gets the open-file limit this process started with, not the raised one.
    process_->setChildProcessModifier([] { restoreStartingOpenFileLimit(); });
    // With standard error on the null device there is no pipe, so readyReadStandardError never
    // fires and errors stays empty.
    if (options_.discardErrors)
        process_->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process_, &QProcess::readyReadStandardOutput, context_.get(),
                     [this] { collectOutput(); });
    QObject::connect(process_, &QProcess::readyReadStandardError, context_.get(),
                     [this] { collectErrors(); });
    QObject::connect(process_, &QProcess::finished, context_.get(),
                     [this](int exitCode, QProcess::ExitStatus status) {
                         finished(exitCode, status == QProcess::CrashExit);
                     });
    // Only FailedToStart is handled here; a crash or kill still ends through finished.
    QObject::connect(process_, &QProcess::errorOccurred, context_.get(),
                     [this](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             failedToStart();
                     });

    // The child is forked here; whether it could execute the program is heard later, through
    // errorOccurred, so nothing waits for it.
    done_ = std::move(done);
    // While starting_ is set, a FailedToStart raised synchronously marks the run ended without
    // completing, and the check below reports it by returning false.
    starting_ = true;
    process_->start(QIODevice::ReadOnly);
    starting_ = false;
    // done_ is dropped, so a failure found at once is reported only through the return value,
    // never through `done`.
    if (ended_ || process_->state() == QProcess::NotRunning) {
        QObject::disconnect(process_, nullptr, nullptr, nullptr);
        ended_ = true;
        done_ = nullptr;
        return false;
    }
    // The timer is armed only after a successful start. On timeout it sets timedOut and kills;
    // finished then follows as a crash exit.
    if (options_.bound) {
        boundTimer_ = new QTimer(context_.get());
        boundTimer_->setSingleShot(true);
        QObject::connect(boundTimer_, &QTimer::timeout, context_.get(), [this] {
            outcome_.timedOut = true;
            process_->kill();
        });
        boundTimer_->start(*options_.bound);
    }
    return true;
}

void NetToolRun::terminate() {
    if (running())
        process_->terminate();
}

void NetToolRun::kill() {
    if (running())
        process_->kill();
}

// Output keeps being read past the limit so the pipe never fills, but only the first outputLimit
// bytes are kept.
void NetToolRun::collectOutput() {
    const QByteArray chunk = process_->readAllStandardOutput();
    const qint64 room = options_.outputLimit - outcome_.output.size();
    // Example: limit 4 MiB, 100 bytes of room left and a 300-byte chunk give 100 bytes appended
    // and overflowed set; every later chunk finds room 0 and adds nothing.
    if (chunk.size() > room) {
        outcome_.overflowed = true;
        outcome_.output.append(chunk.left(std::max<qint64>(room, 0)));
    } else {
        outcome_.output.append(chunk);
    }
}

void NetToolRun::collectErrors() {
    // Only the last errorsKept bytes survive: 4000 held plus a 200-byte chunk is 4200, so the
    // first 104 are removed.
    outcome_.errors.append(process_->readAllStandardError());
    if (outcome_.errors.size() > errorsKept)
        outcome_.errors.remove(0, outcome_.errors.size() - errorsKept);
}

void NetToolRun::failedToStart() {
    // ended_ lets only one of finished and failedToStart complete the run.
    if (ended_)
        return;
    ended_ = true;
    // Still inside start(): it says so itself.
    if (starting_)
        return;
    if (boundTimer_ != nullptr)
        boundTimer_->stop();
    outcome_.failedToStart = true;
    // errors is replaced by Qt's description of why the program could not be executed.
    outcome_.errors = process_->errorString().toUtf8();
    complete();
}

void NetToolRun::finished(int exitCode, bool crashed) {
    if (ended_)
        return;
    ended_ = true;
    // Reads whatever was still buffered when the exit was signalled, since readyRead may not have
    // fired for it.
    collectOutput();
    if (!options_.discardErrors)
        collectErrors();
    if (boundTimer_ != nullptr)
        boundTimer_->stop();
    outcome_.exitStatus = exitCode;
    // A crash exit covers terminate(), kill(), the time bound and any other signal.
    outcome_.signalled = crashed;
    complete();
}

// done_ and outcome_ are moved into the posted call, so this object holds neither afterwards. The
// weak pointer to alive_ expires when the run is destroyed, and the call then does nothing.
void NetToolRun::complete() {
    // Completed from the event loop rather than inside the process's signal, so the owner may
    // destroy this run from its completion.
    postToMain([alive = std::weak_ptr<const bool>(alive_), done = std::move(done_),
                outcome = std::move(outcome_)]() mutable {
        if (alive.lock() && done)
            done(std::move(outcome));
    });
    done_ = nullptr;
}

} // namespace morvanex::platform
