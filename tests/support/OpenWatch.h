#pragma once

#include <QFile>
#include <QString>
#include <sys/inotify.h>
#include <unistd.h>

namespace morvanex::test {

// Opens of the watched files, as the kernel reports them (IN_OPEN), so a test sees whether
// anything was opened at all, not only what was refused. Looking at a file (stat) opens nothing.
class OpenWatch {
public:
    OpenWatch() : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    ~OpenWatch() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool watch(const QString& path) {
        return ::inotify_add_watch(fd_, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    // The number of opens reported since the last call (opens of one file with nothing read
    // between them may be reported as one).
    int opens() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                count += (event->mask & IN_OPEN) != 0 ? 1 : 0;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    int fd_;
};

} // namespace morvanex::test
