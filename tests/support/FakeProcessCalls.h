#pragma once

#include "platform/linux/ProcessHandle.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <fcntl.h>
#include <memory>

namespace morvanex::test {

// System calls of a process handle that answer as the test says, as a sandbox or another
// user's process would, and list the calls made. A pidfd they hand out is a descriptor of
// /dev/null, which the handle owns and closes; nothing is signalled.
struct FakeProcessCalls {
    int open = 0;  // what pidfd_open answers: >= 0 a pidfd, else -errno
    int probe = 0; // what kill(pid, 0) answers
    int send = 0;  // what a signal answers, through either
    std::shared_ptr<QStringList> made = std::make_shared<QStringList>();

    platform::ProcessCalls calls() const {
        platform::ProcessCalls fake;
        fake.pidfdOpen = [made = made, open = open](std::int32_t pid) {
            *made << QStringLiteral("pidfd_open %1").arg(pid);
            return open >= 0 ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : open;
        };
        fake.pidfdSendSignal = [made = made, send = send](int, int signal) {
            *made << QStringLiteral("pidfd_send_signal %1").arg(signal);
            return send;
        };
        fake.kill = [made = made, probe = probe, send = send](std::int32_t pid, int signal) {
            *made << QStringLiteral("kill %1 %2").arg(pid).arg(signal);
            return signal == 0 ? probe : send;
        };
        return fake;
    }
};

} // namespace morvanex::test
