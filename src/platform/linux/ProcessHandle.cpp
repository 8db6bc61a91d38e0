#include "platform/linux/ProcessHandle.h"

#include "platform/linux/ProcessTable.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace morvanex::platform {
namespace {

// The call's result, or minus the error number it left, read at once.
int resultOrError(long result) {
    return result >= 0 ? int(result) : -errno;
}

} // namespace

const ProcessCalls& ProcessCalls::system() {
    static const ProcessCalls calls{
        // A pidfd is always close-on-exec.
        [](std::int32_t pid) { return resultOrError(::syscall(SYS_pidfd_open, pid, 0)); },
        [](int pidfd, int signal) {
            return resultOrError(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
        },
        [](std::int32_t pid, int signal) { return resultOrError(::kill(pid, signal)); },
    };
    return calls;
}

ProcessHandle::ProcessHandle(std::int32_t pid, const ProcessCalls& calls)
    : id(pid), calls_(calls), failure_(ESRCH) {
    if (pid < 1)
        return;
    const int opened = calls_.pidfdOpen(pid);
    if (opened >= 0) {
        fd = Descriptor(opened);
        failure_ = 0;
        return;
    }
    const int error = -opened;
    // No pidfds: a kernel before 5.3, or a sandbox that refuses the call (pidfd_open itself
    // refuses no one). The bare id stands in, as long as a process runs under it; one this user
    // may not signal runs too.
    if (error == ENOSYS || error == EPERM) {
        const int probed = calls_.kill(pid, 0);
        bareId = probed == 0 || probed == -EPERM;
        failure_ = bareId ? 0 : -probed;
        return;
    }
    failure_ = error; // for the caller to say: ESRCH, the process has gone, is no failure
}

ProcessHandle ProcessHandle::ifStartedAt(std::int32_t pid, std::uint64_t startTime,
                                         const Roots& roots, const ProcessCalls& calls) {
    // The pidfd first, the start time after: a record that still shows the start time once
    // the pidfd is open proves that the process it names held the id all along, so the pidfd
    // is bound to it. The other order would leave a moment for the id to change hands.
    ProcessHandle handle(pid, calls);
    if (!handle.valid())
        return handle;
    handle.statPath =
        QFile::encodeName(roots.proc).toStdString() + '/' + std::to_string(pid) + "/stat";
    const std::optional<ProcessLife> life = readProcessLife(handle.statPath);
    if (!life || life->startTime != startTime || life->ended) {
        handle.fd.reset();
        handle.bareId = false;
        handle.failure_ = ESRCH; // the process read then has ended; another may hold its id
    } else {
        handle.startedAt = startTime;
    }
    return handle;
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : id(other.id), calls_(std::move(other.calls_)), fd(std::move(other.fd)),
      bareId(std::exchange(other.bareId, false)), failure_(std::exchange(other.failure_, ESRCH)),
      startedAt(std::exchange(other.startedAt, std::nullopt)), statPath(std::move(other.statPath)) {
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        id = other.id;
        calls_ = std::move(other.calls_);
        fd = std::move(other.fd);
        bareId = std::exchange(other.bareId, false);
        failure_ = std::exchange(other.failure_, ESRCH);
        startedAt = std::exchange(other.startedAt, std::nullopt);
        statPath = std::move(other.statPath);
    }
    return *this;
}

int ProcessHandle::send(int number) const {
    if (!valid())
        return failure_ != 0 ? failure_ : ESRCH;
    // The record is read again right before the signal. A process that has ended but is not
    // yet reaped still takes signals, to no effect, and a pidfd says nothing of it; without a
    // pidfd nothing else binds the id to the process, and checking the start time here leaves
    // the smallest window there is.
    if (startedAt) {
        const std::optional<ProcessLife> life = readProcessLife(statPath);
        if (!life || life->startTime != *startedAt || life->ended)
            return ESRCH;
    }
    if (fd.valid())
        return -calls_.pidfdSendSignal(fd.get(), number);
    return -calls_.kill(id, number);
}

std::optional<ProcessLife> readProcessLife(const std::string& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return std::nullopt;
    // A stat record is one line of at most a few hundred bytes.
    std::array<char, 4096> buffer;
    ssize_t got = -1;
    do
        got = ::read(file.get(), buffer.data(), buffer.size());
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return std::nullopt;
    const std::string_view line(buffer.data(), std::size_t(got));
    const auto fields = parseStat(line);
    if (!fields)
        return std::nullopt;
    // The state is the first field after the command name, which ends at the last ")".
    const auto at = line.find_first_not_of(' ', line.rfind(')') + 1);
    const char state = at == std::string_view::npos ? '?' : line[at];
    const bool dead = state == 'X' || state == 'x'; // 'x' on older kernels
    return ProcessLife{fields->startTicks, dead || (state == 'Z' && fields->threads <= 1)};
}

std::optional<std::uint64_t> readStartTime(const std::string& path) {
    const std::optional<ProcessLife> life = readProcessLife(path);
    if (!life)
        return std::nullopt;
    return life->startTime;
}

} // namespace morvanex::platform
