#pragma once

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
// process and must hold none of the descriptors the process's own caller waits on. On
// destruction the run is killed and reaped if it has ended, never waited for: a read stuck in
// the kernel answers no signal, and the helper then ends on its own once the read comes back.
class StatvfsHelperRun {
public:
    using Clock = std::chrono::steady_clock;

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
    bool ended() const { return status_.has_value(); }
    // How it ended, as text ("exit status 3", "signal 9"); empty while it runs.
    QString endStatus() const;
    // It ended other than by finishing its work.
    bool failed() const;

    pid_t pid() const { return pid_; }

private:
    StatvfsHelperRun(pid_t pid, int output, QStringList folders);
    // Reads what the pipe holds now; false at its end.
    bool readAvailable();
    void takeLines();
    // A line that is no answer: said for the first of a run only.
    void noAnswer(QByteArrayView line);
    bool reap();

    pid_t pid_ = -1;
    int output_ = -1; // the read end of the helper's standard output, -1 once at its end
    QStringList folders_;
    std::vector<std::optional<StatvfsAnswer>> answers_;
    int unanswered_ = 0;
    QByteArray pending_;        // output not ended by a line feed yet
    bool cutLine_ = false;      // the start of the line being read was dropped as too long
    bool saidNoAnswer_ = false; // a line that is no answer was said
    std::optional<int> status_;
};

// The answer a line of the helper gives: the folder's index and its answer; nothing for a
// line that is not one.
std::optional<std::pair<qsizetype, StatvfsAnswer>> parseStatvfsLine(QByteArrayView line);

} // namespace morvanex::platform
