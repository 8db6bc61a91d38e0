#include "platform/BoundedChild.h"

#include "platform/ChildStart.h"
#include "platform/Descriptor.h"
#include "platform/NeverDestroyed.h"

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

// How often a waiting pump looks at its cancel flag.
constexpr int cancelCheckMs = 40;
// The most one read of the output takes in.
constexpr ssize_t readLimit = 256 * 1024;

QString errnoText(const char* what, int error) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(error)));
}

// The input as an anonymous file read from its start: the child reads it at its own pace and
// this process never blocks writing, nor takes SIGPIPE from a child that stopped reading.
int inputFile(const QByteArray& input, QString& error) {
    Descriptor file(memfd_create("morvanex-child-input", MFD_CLOEXEC));
    if (file.get() < 0) {
        error = errnoText("memfd_create", errno);
        return -1;
    }
    for (qsizetype done = 0; done < input.size();) {
        const ssize_t written =
            ::write(file.get(), input.constData() + done, size_t(input.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = errnoText("writing the child's input", errno);
            return -1;
        }
        done += written;
    }
    if (::lseek(file.get(), 0, SEEK_SET) != 0) {
        error = errnoText("lseek", errno);
        return -1;
    }
    return file.release();
}

// Children killed before they had ended. Each is reaped once it has, at a later run's start or
// end: a child nobody reaps stays behind as a zombie until this process ends, and a helper
// started every few seconds would leave one each time. Never destroyed: a run may end on a
// thread that is still going while the process exits.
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
    std::size_t size() {
        const std::lock_guard lock(mutex_);
        return pids_.size();
    }

private:
    std::mutex mutex_;
    std::vector<pid_t> pids_;
};

LeftBehind& leftBehind() {
    static NeverDestroyed<LeftBehind> children;
    return *children;
}

} // namespace

std::unique_ptr<BoundedChild> BoundedChild::start(const QByteArray& program,
                                                  const QStringList& arguments,
                                                  const QByteArray& input, QString& error,
                                                  Errors errors) {
    leftBehind().reapEnded();
    const Descriptor in(inputFile(input, error));
    if (in.get() < 0)
        return nullptr;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = errnoText("pipe", errno);
        return nullptr;
    }
    Descriptor readEnd(ends[0]);
    const Descriptor writeEnd(ends[1]);
    ::fcntl(readEnd.get(), F_SETFL, ::fcntl(readEnd.get(), F_GETFL) | O_NONBLOCK);
    Descriptor nowhere;
    if (errors == Errors::discarded) {
        nowhere = Descriptor(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!nowhere.valid()) {
            error = errnoText("/dev/null", errno);
            return nullptr;
        }
    }

    // Every descriptor this process opened without close-on-exec stays here.
    const ChildStart setup{program, arguments, in.get(), writeEnd.get(),
                           nowhere.valid() ? nowhere.get() : STDERR_FILENO};
    const std::optional<pid_t> pid = startChild(setup, error);
    if (!pid)
        return nullptr;
    return std::unique_ptr<BoundedChild>(new BoundedChild(*pid, readEnd.release()));
}

BoundedChild::~BoundedChild() {
    if (output_ >= 0)
        ::close(output_);
    if (!reap()) {
        ::kill(pid_, SIGKILL);
        // Most often the killed child has not ended yet this instant; it is reaped later.
        if (!reap())
            leftBehind().add(pid_);
    }
    leftBehind().reapEnded();
}

std::size_t BoundedChild::leftToReap() {
    leftBehind().reapEnded();
    return leftBehind().size();
}

bool BoundedChild::reap() {
    if (status_)
        return true;
    status_ = reapChild(pid_, false);
    return status_.has_value();
}

bool BoundedChild::readAvailable(QByteArray& output) {
    char buffer[65536];
    // At most 256 KiB at a time: a child that writes without end would otherwise keep this
    // loop, and what it has read, growing past any deadline.
    for (ssize_t taken = 0; taken < readLimit;) {
        const ssize_t got = ::read(output_, buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, got);
            taken += got;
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

void BoundedChild::poll(QByteArray& output) {
    if (output_ >= 0)
        readAvailable(output);
    if (output_ < 0)
        reap();
}

BoundedChild::Pump BoundedChild::pump(QByteArray& output, Clock::time_point deadline,
                                      const std::atomic<bool>& cancelled) {
    for (;;) {
        if (cancelled.load())
            return Pump::cancelled;
        if (output_ < 0 && reap())
            return Pump::ended;
        const auto now = Clock::now();
        if (now >= deadline)
            return Pump::timedOut;
        const int wait = int(std::min<long long>(
            cancelCheckMs,
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1));
        if (output_ < 0) {
            // Output is over; the child is on its way out.
            ::poll(nullptr, 0, std::min(wait, 5));
            continue;
        }
        pollfd watched{output_, POLLIN, 0};
        if (::poll(&watched, 1, wait) <= 0)
            continue;
        const qsizetype before = output.size();
        readAvailable(output);
        if (output.size() > before)
            return Pump::output;
    }
}

std::optional<int> BoundedChild::exitStatus() const {
    if (status_ && WIFEXITED(*status_))
        return WEXITSTATUS(*status_);
    return std::nullopt;
}

bool BoundedChild::failed() const {
    return status_ && *status_ != -1 && !(WIFEXITED(*status_) && WEXITSTATUS(*status_) == 0);
}

QString BoundedChild::endStatus() const {
    if (!status_)
        return {};
    if (WIFEXITED(*status_))
        return QStringLiteral("exit status %1").arg(WEXITSTATUS(*status_));
    if (WIFSIGNALED(*status_))
        return QStringLiteral("signal %1").arg(WTERMSIG(*status_));
    return QStringLiteral("status %1").arg(*status_);
}

} // namespace morvanex::platform
