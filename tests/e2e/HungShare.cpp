#include "e2e/HungShare.h"

#include "support/FuseReplies.h"

#include <QProcess>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace morvanex::test {

namespace {

// The FUSE server runs in a child forked from this multithreaded process: until it ends it
// calls nothing but system calls, on memory prepared before the fork.

// What the child tells the test through its report pipe: 'R' when the share hangs, or the
// stage that failed followed by its errno.
enum Stage : char {
    ready = 'R',
    namespaces = 'n',
    userMaps = 'u',
    privateMounts = 'p',
    device = 'd',
    shareMount = 's',
    localMount = 'l',
    serving = 'f',
};

QString stageText(char stage) {
    switch (stage) {
    case namespaces:
        return QStringLiteral("no mount namespace can be made here");
    case userMaps:
        return QStringLiteral("the user namespace's identities cannot be mapped");
    case privateMounts:
        return QStringLiteral("the mount namespace's mounts cannot be made private");
    case device:
        return QStringLiteral("/dev/fuse cannot be opened");
    case shareMount:
        return QStringLiteral("a FUSE file system cannot be mounted here");
    case localMount:
        return QStringLiteral("a local volume cannot be mounted inside the share");
    case serving:
        return QStringLiteral("the FUSE server failed");
    default:
        return QStringLiteral("the FUSE server ended before it was ready");
    }
}

struct ChildSetup {
    QByteArray share;
    QByteArray local;
    QByteArray uidMap;
    QByteArray gidMap;
    bool userNamespace = false;
    bool leavesRequests = false;
    int report = -1;
};

[[noreturn]] void failAt(int report, char stage, int error) {
    const char message[2] = {stage, char(error > 0 && error < 128 ? error : 0)};
    (void)!::write(report, message, sizeof message);
    ::_exit(1);
}

bool writeWhole(const char* path, const char* text, std::size_t length) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, text, length) == ssize_t(length);
    ::close(fd);
    return written;
}

// "fd=N,rootmode=40000,user_id=0,group_id=0" without the C library's formatting.
void mountOptions(char* text, int fd) {
    char digits[16];
    int count = 0;
    do {
        digits[count++] = char('0' + fd % 10);
        fd /= 10;
    } while (fd > 0);
    char* at = text;
    for (const char c : {'f', 'd', '='})
        *at++ = c;
    while (count > 0)
        *at++ = digits[--count];
    constexpr char rest[] = ",rootmode=40000,user_id=0,group_id=0";
    std::memcpy(at, rest, sizeof rest);
}

fuse_attr folderAttributes(std::uint64_t node) {
    fuse_attr attributes{};
    attributes.ino = node;
    attributes.mode = S_IFDIR | 0755;
    attributes.nlink = 2;
    attributes.size = 4096;
    attributes.blksize = 4096;
    return attributes;
}

// Answers one request of the file system: a root folder holding one folder, "inner". Entries
// and attributes are never cached, so every path walk asks again.
void answer(int fuse, const char* request, std::size_t length) {
    fuse_in_header header{};
    std::memcpy(&header, request, sizeof header);
    const char* body = request + sizeof header;
    switch (header.opcode) {
    case FUSE_INIT:
        fuseAnswerInit(fuse, header.unique, body, length - sizeof header);
        return;
    case FUSE_LOOKUP: {
        if (header.nodeid != FUSE_ROOT_ID || std::strcmp(body, "inner") != 0) {
            fuseReply(fuse, header.unique, ENOENT, nullptr, 0);
            return;
        }
        fuse_entry_out out{};
        out.nodeid = 2;
        out.generation = 1;
        out.attr = folderAttributes(2);
        fuseReply(fuse, header.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = folderAttributes(header.nodeid);
        fuseReply(fuse, header.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_STATFS: {
        fuse_statfs_out out{};
        out.st.blocks = 1000;
        out.st.bfree = 500;
        out.st.bavail = 500;
        out.st.bsize = 4096;
        out.st.frsize = 4096;
        out.st.namelen = 255;
        fuseReply(fuse, header.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        return; // no answer is expected
    default:
        fuseReply(fuse, header.unique, ENOSYS, nullptr, 0);
    }
}

alignas(8) char requestBuffer[256 * 1024];

[[noreturn]] void runServer(const ChildSetup& setup) {
    const int report = setup.report;
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != report)
            ::close(fd);
    if (::unshare(CLONE_NEWNS | (setup.userNamespace ? CLONE_NEWUSER : 0)) != 0)
        failAt(report, namespaces, errno);
    if (setup.userNamespace && (!writeWhole("/proc/self/setgroups", "deny", 4) ||
                                !writeWhole("/proc/self/uid_map", setup.uidMap.constData(),
                                            std::size_t(setup.uidMap.size())) ||
                                !writeWhole("/proc/self/gid_map", setup.gidMap.constData(),
                                            std::size_t(setup.gidMap.size()))))
        failAt(report, userMaps, errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        failAt(report, privateMounts, errno);
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
        failAt(report, device, errno);
    char options[96];
    mountOptions(options, fuse);
    if (::mount("backup@nas.example:/srv/share", setup.share.constData(), "fuse.sshfs",
                MS_NOSUID | MS_NODEV, options) != 0)
        failAt(report, shareMount, errno);

    // The local volume is mounted by a second child while this one answers the lookups its
    // path walk makes.
    const pid_t mounter = ::fork();
    if (mounter < 0)
        failAt(report, localMount, errno);
    if (mounter == 0) {
        // A memory file system named like a disk: a volume of its own, local, on a folder of
        // the share.
        const int mounted = ::mount("/dev/morvanex-test-disk", setup.local.constData(), "tmpfs",
                                    MS_NOSUID | MS_NODEV, "size=16m");
        ::_exit(mounted == 0 ? 0 : errno);
    }
    for (;;) {
        pollfd watched{fuse, POLLIN, 0};
        if (::poll(&watched, 1, 20) > 0) {
            const ssize_t got = ::read(fuse, requestBuffer, sizeof requestBuffer);
            if (got < 0 && errno != EINTR && errno != EAGAIN)
                failAt(report, serving, errno);
            if (got >= ssize_t(sizeof(fuse_in_header)))
                answer(fuse, requestBuffer, std::size_t(got));
        }
        int status = 0;
        const pid_t done = ::waitpid(mounter, &status, WNOHANG);
        if (done == mounter) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                failAt(report, localMount, WIFEXITED(status) ? WEXITSTATUS(status) : 0);
            break;
        }
    }

    // From now on the server takes every request and answers none, as a server that stopped
    // answering does: the requests' callers wait in the kernel, where no signal reaches them.
    const char done = ready;
    (void)!::write(report, &done, 1);
    ::close(report);
    if (setup.leavesRequests) {
        for (;;)
            ::pause();
    }
    for (;;) {
        const ssize_t got = ::read(fuse, requestBuffer, sizeof requestBuffer);
        if (got < 0 && errno != EINTR && errno != EAGAIN)
            ::_exit(0); // unmounted
    }
}

} // namespace

HungShare::HungShare(Requests requests) {
    if (!folder_.isValid()) {
        reason_ = QStringLiteral("no temporary folder");
        return;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("nsenter")).isEmpty()) {
        reason_ = QStringLiteral("nsenter is not installed");
        return;
    }
    ::mkdir(share().toLocal8Bit().constData(), 0755);
    ChildSetup setup;
    setup.share = share().toLocal8Bit();
    setup.local = local().toLocal8Bit();
    // Root mounts in a mount namespace of its own; anyone else needs a user namespace too.
    setup.userNamespace = ::geteuid() != 0;
    setup.leavesRequests = requests == Requests::left;
    setup.uidMap = "0 " + QByteArray::number(::geteuid()) + " 1";
    setup.gidMap = "0 " + QByteArray::number(::getegid()) + " 1";
    userNamespace_ = setup.userNamespace;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        reason_ = QStringLiteral("no pipe");
        return;
    }
    setup.report = ends[1];
    server_ = ::fork();
    if (server_ == 0)
        runServer(setup);
    ::close(ends[1]);
    if (server_ < 0) {
        ::close(ends[0]);
        reason_ = QStringLiteral("no process for the FUSE server");
        return;
    }
    char message[2] = {0, 0};
    pollfd watched{ends[0], POLLIN, 0};
    ssize_t got = 0;
    if (::poll(&watched, 1, 60000) > 0)
        got = ::read(ends[0], message, sizeof message);
    ::close(ends[0]);
    if (got >= 1 && message[0] == ready)
        return;
    reason_ = stageText(got >= 1 ? message[0] : 0);
    if (got == 2 && message[1] != 0)
        reason_ += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(message[1])) +
                   QLatin1Char(')');
}

HungShare::~HungShare() {
    if (server_ <= 0)
        return;
    // The server's end closes the connection: the kernel fails every request still out, and
    // whatever waited on the share goes on (and ends).
    ::kill(server_, SIGKILL);
    int status = 0;
    while (::waitpid(server_, &status, 0) < 0 && errno == EINTR) {
    }
}

QStringList HungShare::command(const QStringList& command) const {
    // Entering the mount namespace sets the root to the namespace's own; -r keeps the server's,
    // which is this process's: in a chroot (a package build) the program is found only there.
    QStringList entered{QStringLiteral("nsenter"), QStringLiteral("-t"), QString::number(server_),
                        QStringLiteral("-m"), QStringLiteral("-r")};
    if (userNamespace_)
        entered.append(QStringLiteral("-U"));
    return entered + QStringList{QStringLiteral("--")} + command;
}

} // namespace morvanex::test
