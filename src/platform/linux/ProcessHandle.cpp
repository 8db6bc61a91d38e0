#include "platform/linux/ProcessHandle.h"

#include "platform/Descriptor.h"
#include "platform/Log.h"
#include "platform/linux/ProcessTable.h"

#include <QFile>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace morvanex::platform {

ProcessHandle::ProcessHandle(std::int32_t pid) : id(pid) {
    if (pid < 1)
        return;
    // A pidfd is always close-on-exec.
    const long result = ::syscall(SYS_pidfd_open, pid, 0);
    if (result >= 0)
        fd = int(result);
    else if (errno == ENOSYS)
        bareId = ::kill(pid, 0) == 0 || errno == EPERM;
    else if (errno != ESRCH) // ESRCH: the process has gone, which is no failure
        qCWarning(log::platform).noquote()
            << "process" << pid << "could not be held:" << std::strerror(errno);
}

ProcessHandle ProcessHandle::ifStartedAt(std::int32_t pid, std::uint64_t startTime,
                                         const Roots& roots) {
    // The pidfd first, the start time after: a record that still shows the start time once
    // the pidfd is open proves that the process it names held the id all along, so the pidfd
    // is bound to it. The other order would leave a moment for the id to change hands.
    ProcessHandle handle(pid);
    if (!handle.valid())
        return handle;
    handle.statPath =
        QFile::encodeName(roots.proc).toStdString() + '/' + std::to_string(pid) + "/stat";
    if (readStartTime(handle.statPath) != startTime) {
        handle.release();
        handle.bareId = false;
    } else if (handle.bareId) {
        handle.startedAt = startTime;
    }
    return handle;
}

ProcessHandle::~ProcessHandle() {
    release();
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept
    : id(other.id), fd(std::exchange(other.fd, -1)), bareId(std::exchange(other.bareId, false)),
      startedAt(std::exchange(other.startedAt, std::nullopt)), statPath(std::move(other.statPath)) {
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        release();
        id = other.id;
        fd = std::exchange(other.fd, -1);
        bareId = std::exchange(other.bareId, false);
        startedAt = std::exchange(other.startedAt, std::nullopt);
        statPath = std::move(other.statPath);
    }
    return *this;
}

void ProcessHandle::release() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool ProcessHandle::signal(int number) const {
    if (fd >= 0)
        return ::syscall(SYS_pidfd_send_signal, fd, number, nullptr, 0) == 0;
    if (!bareId)
        return false;
    // Without a pidfd nothing binds the id to the process; checking the start time right
    // before the signal leaves the smallest window there is.
    if (startedAt && readStartTime(statPath) != startedAt)
        return false;
    return ::kill(id, number) == 0;
}

std::optional<std::uint64_t> readStartTime(const std::string& path) {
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
    const auto fields = parseStat(std::string_view(buffer.data(), std::size_t(got)));
    if (!fields)
        return std::nullopt;
    return fields->startTicks;
}

} // namespace morvanex::platform
