#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace morvanex::platform {

// One run of a helper program whose work may have no end, driven from a thread that may block
// (not the main thread): every child this process starts for work that can wait in the kernel
// runs through here. Its standard input is a buffer given at the start, its standard output is
// read by the caller as it arrives, and its standard error is this process's or nothing. The
// child starts as ChildStart.h says: no signal blocked, none of this process's other
// descriptors, the open-file limit this process started with.
//
// Its end never waits for the child: a child that has not ended is killed (SIGKILL) and, when
// it has not ended by then either, left to be reaped by a later run's start or end. A child
// stuck in the kernel (a read of a share whose server went away) takes the signal only once
// that read comes back, which may be never; a wait for it would hold the caller, and a way out
// of the program, for good.
class BoundedChild {
public:
    // How a pump() ended.
    enum class Pump {
        output,    // output arrived
        ended,     // the child ended and its output is all read; see endStatus()
        timedOut,  // the deadline passed first
        cancelled, // `cancelled` held
    };
    // Where the child's standard error goes.
    enum class Errors {
        shared,    // this process's: the child's complaints are seen
        discarded, // nowhere: a child that may outlive this process holds none of the
                   // descriptors the process's own caller may wait on to end
    };
    using Clock = std::chrono::steady_clock;

    // Starts `program` (a path as the file system spells it, which need not be UTF-8) with
    // `arguments`, its standard input reading `input`. Nothing (and `error` set to a one-line
    // reason) when it could not be started.
    static std::unique_ptr<BoundedChild> start(const QByteArray& program,
                                               const QStringList& arguments,
                                               const QByteArray& input, QString& error,
                                               Errors errors = Errors::shared);

    BoundedChild(const BoundedChild&) = delete;
    BoundedChild& operator=(const BoundedChild&) = delete;
    // Kills the child if it has not ended, reaps it if it has; never waits.
    ~BoundedChild();

    // Waits until output arrives (appended to `output`), the child ends, `deadline` passes or
    // `cancelled` holds, whichever comes first. `cancelled` is looked at every few tens of
    // milliseconds.
    Pump pump(QByteArray& output, Clock::time_point deadline, const std::atomic<bool>& cancelled);
    // Appends the output that has arrived and reaps the child if it has ended; never waits.
    void poll(QByteArray& output);

    // The child has ended and its output is all read.
    bool ended() const { return status_.has_value(); }
    // How the child ended, as text ("exit status 3", "signal 9"); empty while it runs.
    QString endStatus() const;
    // The child's exit status; nothing while it runs or when a signal ended it.
    std::optional<int> exitStatus() const;
    // The child ended other than by exiting with status 0; false while it runs, and for a child
    // reaped elsewhere (nothing is known of its end).
    bool failed() const;

    pid_t pid() const { return pid_; }

    // How many children killed by a run's end have not been reaped yet (they have not ended).
    static std::size_t leftToReap();

private:
    BoundedChild(pid_t pid, int output) : pid_(pid), output_(output) {}
    bool reap();
    // Reads what the pipe holds now into `output`; false once the pipe is at its end.
    bool readAvailable(QByteArray& output);

    pid_t pid_ = -1;
    int output_ = -1; // the read end of the child's standard output, -1 once at its end
    std::optional<int> status_;
};

} // namespace morvanex::platform
