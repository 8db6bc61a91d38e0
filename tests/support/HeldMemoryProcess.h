#pragma once

#include <QProcess>
#include <QString>
#include <cstdint>

namespace morvanex::test {

// A process whose memory map is held for good, as one is behind a share that stopped answering
// (see held_memory_main.cpp): a read of its command line waits in the kernel until it is let go.
// Started on construction and checked to hold so: a reader of its command line is seen waiting
// in the kernel. Where the machine allows no FUSE mount (not root, no /dev/fuse), reason() says
// why.
//
// letGo() (and destruction) closes its standard input: its file system's server ends, which
// aborts the connection, and every read waiting on it, ours included, goes on; then the process
// and the server are waited for, so nothing is left waiting in the kernel.
class HeldMemoryProcess {
public:
    HeldMemoryProcess();
    ~HeldMemoryProcess();
    HeldMemoryProcess(const HeldMemoryProcess&) = delete;
    HeldMemoryProcess& operator=(const HeldMemoryProcess&) = delete;

    // Empty when the process was started; else why there is none.
    QString reason() const { return reason_; }
    // Whether a read of its command line was seen waiting in the kernel.
    bool holds() const { return holds_; }
    std::int32_t pid() const { return std::int32_t(process_.processId()); }

    void letGo();

private:
    QString folder_;
    QProcess process_;
    QProcess probe_; // a reader of its command line
    std::int32_t server_ = 0;
    QString reason_;
    bool holds_ = false;
};

} // namespace morvanex::test
