#include "platform/linux/StatvfsHelper.h"

#include "platform/ChildStart.h"
#include "platform/Descriptor.h"
#include "platform/Log.h"
#include "platform/ParseNumber.h"
#include "platform/ProgramFolder.h"
#include "platform/linux/StatvfsLine.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace morvanex::platform {

namespace {

constexpr QByteArrayView helperName = "morvanex-volume-space";
// How often a waiting collect looks at its cancel flag.
constexpr int cancelCheckMs = 40;

QString errnoText(const char* what, int error) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// The folder list as an anonymous file read from its start: the helper reads it at its own
// pace and this thread never blocks writing to it.
Descriptor inputFile(const QStringList& folders, QString& error) {
    QByteArray input;
    for (const QString& folder : folders)
        input += QFile::encodeName(folder) + '\0';
    Descriptor file(memfd_create("morvanex-volume-list", MFD_CLOEXEC));
    if (!file.valid()) {
        error = errnoText("memfd_create", errno);
        return file;
    }
    for (qsizetype done = 0; done < input.size();) {
        const ssize_t written =
            ::write(file.get(), input.constData() + done, size_t(input.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = errnoText("writing the volume list", errno);
            return Descriptor();
        }
        done += written;
    }
    if (::lseek(file.get(), 0, SEEK_SET) != 0) {
        error = errnoText("lseek", errno);
        return Descriptor();
    }
    return file;
}

// Helpers killed before they had ended. Each is reaped once it has, at the start of a later
// run: a child nobody reaps stays behind as a zombie until this process ends, and a scan every
// few seconds would leave one each time.
class LeftBehind {
public:
    void add(pid_t pid) {
        const std::lock_guard lock(mutex_);
        pids_.push_back(pid);
    }
    void reapEnded() {
        const std::lock_guard lock(mutex_);
        std::erase_if(pids_, [](pid_t pid) { return reapChild(pid, false).has_value(); });
    }

private:
    std::mutex mutex_;
    std::vector<pid_t> pids_;
};

LeftBehind& leftBehind() {
    static LeftBehind helpers;
    return helpers;
}

} // namespace

StatvfsHelperProgram StatvfsHelperProgram::besideExecutable() {
    return {ProgramFolder::part(helperName), {}};
}

std::optional<std::pair<qsizetype, StatvfsAnswer>> parseStatvfsLine(QByteArrayView line) {
    const QList<QByteArray> fields = line.toByteArray().split(' ');
    const auto index = parseInteger<qsizetype>(fields.value(0));
    if (!index || *index < 0)
        return std::nullopt;
    if (fields.size() == 3 && fields[1] == "error") {
        const auto error = parseInteger<int>(fields[2]);
        if (!error)
            return std::nullopt;
        return std::pair{*index, StatvfsAnswer{std::nullopt, *error, std::nullopt}};
    }
    if (fields.size() != 5)
        return std::nullopt;
    struct statvfs info {};
    const auto block = parseInteger<unsigned long>(fields[1]);
    const auto blocks = parseInteger<fsblkcnt_t>(fields[2]);
    const auto free = parseInteger<fsblkcnt_t>(fields[3]);
    const auto available = parseInteger<fsblkcnt_t>(fields[4]);
    if (!block || !blocks || !free || !available)
        return std::nullopt;
    info.f_frsize = *block;
    info.f_bsize = *block;
    info.f_blocks = *blocks;
    info.f_bfree = *free;
    info.f_bavail = *available;
    return std::pair{*index, answerOf(info)};
}

std::unique_ptr<StatvfsHelperRun> StatvfsHelperRun::start(const StatvfsHelperProgram& helper,
                                                          const QStringList& folders,
                                                          QString& error) {
    leftBehind().reapEnded();
    if (helper.program.isEmpty()) {
        error = QStringLiteral("the volume space helper was not found");
        return nullptr;
    }
    const Descriptor in = inputFile(folders, error);
    if (!in.valid())
        return nullptr;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errnoText("pipe", errno);
        return nullptr;
    }
    Descriptor readEnd(ends[0]);
    const Descriptor writeEnd(ends[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);

    // Its own complaints go nowhere: a helper stuck in the kernel must hold none of ours.
    const Descriptor nowhere(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!nowhere.valid()) {
        error = errnoText("/dev/null", errno);
        return nullptr;
    }
    ChildStart child{helper.program, helper.arguments};
    child.standardInput = in.get();
    child.standardOutput = writeEnd.get();
    child.standardError = nowhere.get();
    const std::optional<pid_t> pid = startChild(child, error);
    if (!pid)
        return nullptr;
    return std::unique_ptr<StatvfsHelperRun>(
        new StatvfsHelperRun(*pid, readEnd.release(), folders));
}

StatvfsHelperRun::StatvfsHelperRun(pid_t pid, int output, QStringList folders)
    : pid_(pid), output_(output), folders_(std::move(folders)),
      answers_(std::size_t(folders_.size())), unanswered_(int(folders_.size())) {}

StatvfsHelperRun::~StatvfsHelperRun() {
    if (output_ >= 0)
        ::close(output_);
    if (!reap()) {
        // One that has answered everything is on its way out; a read stuck in the kernel takes
        // the signal only once it comes back. Either is reaped at a later run's start once it
        // has ended, or by the system after this process.
        ::kill(pid_, SIGKILL);
        if (!reap())
            leftBehind().add(pid_);
    }
}

bool StatvfsHelperRun::reap() {
    if (status_)
        return true;
    status_ = reapChild(pid_, false);
    return status_.has_value();
}

bool StatvfsHelperRun::readAvailable() {
    char buffer[4096];
    // At most 256 KiB at a time (the answers for thousands of folders): a helper that writes
    // without end would otherwise keep this loop, and what it has read, growing past any
    // deadline.
    for (int chunk = 0; chunk < 64;) {
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) {
            pending_.append(buffer, got);
            ++chunk;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return true;
        ::close(output_);
        output_ = -1;
        return false;
    }
    return true;
}

void StatvfsHelperRun::noAnswer(QByteArrayView line) {
    // Said once for the run: a helper gone wrong may write such lines without end.
    if (std::exchange(saidNoAnswer_, true))
        return;
    qCWarning(log::platform,
              "The volume space helper wrote a line that is no answer: %s (its other such lines "
              "in this run are not said)",
              line.first(std::min<qsizetype>(line.size(), 80)).toByteArray().constData());
}

void StatvfsHelperRun::takeLines() {
    qsizetype start = 0;
    for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n', start)) {
        const QByteArrayView line = QByteArrayView(pending_).sliced(start, end - start);
        start = end + 1;
        if (std::exchange(cutLine_, false))
            continue; // the end of a line too long to be an answer, said as it began
        const auto parsed = line.size() < qsizetype(statvfsline::maximumLength)
                                ? parseStatvfsLine(line)
                                : std::nullopt;
        if (!parsed || parsed->first >= qsizetype(answers_.size())) {
            noAnswer(line);
            continue;
        }
        auto& answer = answers_[std::size_t(parsed->first)];
        if (!answer)
            --unanswered_;
        answer = parsed->second;
    }
    pending_.remove(0, start);
    // No answer is this long: what has come of the line is dropped, not kept without end.
    if (pending_.size() > qsizetype(statvfsline::maximumLength)) {
        noAnswer(pending_);
        pending_.clear();
        cutLine_ = true;
    }
}

void StatvfsHelperRun::poll() {
    if (output_ >= 0) {
        readAvailable();
        takeLines();
    }
    if (output_ < 0)
        reap();
}

void StatvfsHelperRun::collect(Clock::time_point deadline, const std::atomic<bool>& cancelled) {
    for (;;) {
        poll();
        if (complete() || ended() || cancelled.load())
            return;
        const auto now = Clock::now();
        if (now >= deadline)
            return;
        const int wait = int(std::min<long long>(
            cancelCheckMs,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
        if (output_ < 0) {
            // Output is over; the helper is on its way out.
            ::poll(nullptr, 0, std::min(wait, 5));
            continue;
        }
        pollfd watched{output_, POLLIN, 0};
        ::poll(&watched, 1, wait);
    }
}

QString StatvfsHelperRun::endStatus() const {
    if (!status_)
        return {};
    if (WIFEXITED(*status_))
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_))
        return QStringLiteral("signal %1").arg(WTERMSIG(*status_));
    return QStringLiteral("status %1").arg(*status_);
}

bool StatvfsHelperRun::failed() const {
    return status_ && *status_ != -1 && !(WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0);
}

} // namespace morvanex::platform
