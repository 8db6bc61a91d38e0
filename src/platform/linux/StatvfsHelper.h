#pragma once

#include "platform/BoundedChild.h"
#include "platform/linux/Statvfs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace morvanex::platform {

// The helper program that reads volumes' space, with the arguments it is started with.
struct StatvfsHelperProgram {
    QByteArray program; // a path as the file system spells it
    QStringList arguments;

    // The helper that comes with the executable (beside it, or in the install's private folder).
    static StatvfsHelperProgram besideExecutable();
};

// One run of the volume space helper over a list of folders, driven from a thread that may
// wait (never the main thread). Its standard input is the list, its standard output the
// answers as they come, its standard error nothing: a run stuck in the kernel may outlive this
// process and must hold none of the descriptors the process's own caller waits on. It runs as
// every bounded child does (BoundedChild): on destruction the helper is killed and reaped if it
// has ended, never waited for: a read stuck in the kernel answers no signal, and the helper
// then ends once the read comes back, to be reaped by a later run.
class StatvfsHelperRun {
public:
    using Clock = BoundedChild::Clock;

    // Starts the helper on `folders`; nothing (and `error` set to a one-line reason) when it
    // could not be started.
    static std::unique_ptr<StatvfsHelperRun> start(const StatvfsHelperProgram& helper,
                                                   const QStringList& folders, QString& error);
    StatvfsHelperRun(const StatvfsHelperRun&) = delete;
    StatvfsHelperRun& operator=(const StatvfsHelperRun&) = delete;
    ~StatvfsHelperRun();

    // Takes the answers that arrive until every folder is answered, the helper ends, `deadline`
    // passes or `cancelled` holds, whichever comes first. `cancelled` is looked at every few
    // tens of milliseconds.
    void collect(Clock::time_point deadline, const std::atomic<bool>& cancelled);
    // Takes what has arrived and reaps the helper if it has ended; never waits.
    void poll();

    const QStringList& folders() const { return folders_; }
    // By the folder's place in folders(); nothing while its read has not come back.
    const std::vector<std::optional<StatvfsAnswer>>& answers() const { return answers_; }
    // Every folder is answered.
    bool complete() const { return unanswered_ == 0; }
    // The helper has ended (and its output is read).
    bool ended() const { return child_->ended(); }
    // How it ended, as text ("exit status 3", "signal 9"); empty while it runs.
    QString endStatus() const { return child_->endStatus(); }
    // It ended other than by finishing its work.
    bool failed() const { return child_->failed(); }

    pid_t pid() const { return child_->pid(); }

private:
    StatvfsHelperRun(std::unique_ptr<BoundedChild> child, QStringList folders);
    void takeLines();
    // A line that is no answer: said for the first of a run only.
    void noAnswer(QByteArrayView line);

    std::unique_ptr<BoundedChild> child_;
    QStringList folders_;
    std::vector<std::optional<StatvfsAnswer>> answers_;
    int unanswered_ = 0;
    QByteArray pending_;        // output not ended by a line feed yet
    bool cutLine_ = false;      // the start of the line being read was dropped as too long
    bool saidNoAnswer_ = false; // a line that is no answer was said
};

// The answer a line of the helper gives: the folder's index and its answer; nothing for a
// line that is not one.
std::optional<std::pair<qsizetype, StatvfsAnswer>> parseStatvfsLine(QByteArrayView line);

} // namespace morvanex::platform
