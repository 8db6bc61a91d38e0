#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <sys/types.h>

namespace morvanex::test {

// A network share whose server has stopped answering, in a mount namespace of the test's own:
// a small FUSE file system served by a child process of the test, mounted as "fuse.sshfs" on
// share(), with a local volume (a tmpfs named like a disk) mounted on local(), a folder inside
// it. Once ready, the server reads every request and answers none: a statvfs of the share waits
// in the kernel for good, and so does every path walk through it, the local volume's included.
// Where the machine allows no FUSE or no mount namespace, reason() says why.
//
// Programs reach the mounts through command(); the test's own process never sees them. Ending
// the server (on destruction) aborts the connection, which fails every request still waiting.
//
// How the server stops answering:
// - takes: it reads every request and answers none, as a server that took the request and went
//   away does; the caller's wait then gives way to no signal at all, SIGKILL included;
// - leaves: it reads no more requests, as a server stuck on its own network does; the caller
//   waits until a fatal signal (the end of its process) takes the request back.
class HungShare {
public:
    enum class Requests { taken, left };

    explicit HungShare(Requests requests = Requests::taken);
    ~HungShare();
    HungShare(const HungShare&) = delete;
    HungShare& operator=(const HungShare&) = delete;

    // Empty once the share hangs; else why there is none.
    QString reason() const { return reason_; }

    QString share() const { return folder_.path() + QStringLiteral("/share"); }
    QString local() const { return share() + QStringLiteral("/inner"); }

    // `command` (program first) run inside the share's mount namespace.
    QStringList command(const QStringList& command) const;

private:
    QTemporaryDir folder_;
    pid_t server_ = -1;
    bool userNamespace_ = false;
    QString reason_;
};

} // namespace morvanex::test
