// A process whose memory map is held for good, as one is behind a share that stopped answering:
// one of its threads reads a file on a FUSE file system whose server never answers reads, and
// another maps the file and waits, holding the memory map, for the page that read has locked.
// Whoever then reads its memory (its command line) waits in the kernel until the file system
// goes.
//
// Usage: morvanex_test_held_memory FOLDER. Mounts the file system on FOLDER in a mount
// namespace of its own (needs root and /dev/fuse), serves it from a child process, prints
// "server PID" and then "holding" once both threads are on their way, and runs until its
// standard input ends, as does the server, whose end aborts the connection. Its name is longer
// than the kernel keeps, so a reader of names reads its command line.

#include "FuseReplies.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using morvanex::test::fuseAnswerInit;
using morvanex::test::fuseReply;

constexpr std::uint64_t fileNode = 2;
constexpr std::uint64_t fileSize = 1 << 20;

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(errno));
    std::fflush(stderr);
    ::_exit(1);
}

fuse_attr attributes(std::uint64_t node) {
    fuse_attr attributes{};
    attributes.ino = node;
    attributes.blksize = 4096;
    if (node == FUSE_ROOT_ID) {
        attributes.mode = S_IFDIR | 0755;
        attributes.nlink = 2;
        attributes.size = 4096;
    } else {
        attributes.mode = S_IFREG | 0644;
        attributes.nlink = 1;
        attributes.size = fileSize;
        attributes.blocks = fileSize / 512;
    }
    return attributes;
}

// A root folder holding one file, "file", whose every read is taken and never answered.
void answer(int fuse, const char* request, std::size_t length) {
    fuse_in_header header{};
    std::memcpy(&header, request, sizeof header);
    const char* body = request + sizeof header;
    switch (header.opcode) {
    case FUSE_INIT:
        fuseAnswerInit(fuse, header.unique, body, length - sizeof header);
        return;
    case FUSE_LOOKUP: {
        if (header.nodeid != FUSE_ROOT_ID || std::strcmp(body, "file") != 0) {
            fuseReply(fuse, header.unique, ENOENT, nullptr, 0);
            return;
        }
        fuse_entry_out out{};
        out.nodeid = fileNode;
        out.generation = 1;
        out.attr = attributes(fileNode);
        fuseReply(fuse, header.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_GETATTR: {
        fuse_attr_out out{};
        out.attr = attributes(header.nodeid);
        fuseReply(fuse, header.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_OPEN: {
        // The first open reads through the page cache, later ones around it.
        static int opens = 0;
        fuse_open_out out{};
        out.fh = std::uint64_t(++opens);
        out.open_flags = opens > 1 ? FOPEN_DIRECT_IO : 0;
        fuseReply(fuse, header.unique, 0, &out, sizeof out);
        return;
    }
    case FUSE_READ:
        return; // the server that stopped answering
    case FUSE_FORGET:
    case FUSE_BATCH_FORGET:
    case FUSE_INTERRUPT:
        return; // no answer is expected
    default:
        fuseReply(fuse, header.unique, ENOSYS, nullptr, 0);
    }
}

// Serves until the connection ends, or until standard input does: the test's end (or its
// closing the pipe) ends the server, and with it the connection, which lets every waiter go.
[[noreturn]] void serve(int fuse) {
    static std::array<char, 256 * 1024> request;
    for (;;) {
        std::array<pollfd, 2> watched{pollfd{fuse, POLLIN, 0}, pollfd{STDIN_FILENO, POLLIN, 0}};
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            ::_exit(1);
        if (watched[1].revents != 0) {
            char ignored = 0;
            if (::read(STDIN_FILENO, &ignored, 1) <= 0)
                ::_exit(0);
        }
        if (watched[0].revents == 0)
            continue;
        const ssize_t got = ::read(fuse, request.data(), request.size());
        if (got < 0 && errno != EINTR && errno != EAGAIN && errno != ENOENT)
            ::_exit(0); // aborted or unmounted
        if (got >= ssize_t(sizeof(fuse_in_header)))
            answer(fuse, request.data(), std::size_t(got));
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    if (::unshare(CLONE_NEWNS) != 0)
        fail("unshare");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        fail("private mounts");
    const int fuse = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0)
        fail("/dev/fuse");
    const std::string options =
        "fd=" + std::to_string(fuse) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("morvanex-test", folder.c_str(), "fuse", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0)
        fail("mount");

    const pid_t server = ::fork();
    if (server < 0)
        fail("fork");
    if (server == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        serve(fuse);
    }
    // The server alone holds the connection: its end aborts it.
    ::close(fuse);
    std::printf("server %d\n", int(server));
    std::fflush(stdout);

    const std::string file = folder + "/file";
    const int cached = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    const int direct = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (cached < 0 || direct < 0)
        fail("open");
    // Reads the file's first page through the page cache: the page waits, locked, for the read
    // that is never answered.
    std::thread reading([cached] {
        static std::array<char, 4096> buffer;
        (void)!::read(cached, buffer.data(), buffer.size());
    });
    // Maps the file, opened for reads around the page cache, over and over: each mapping first
    // drops the file's cached pages, holding the memory map while it waits for each to be
    // unlocked. Once the read above has locked its page, it waits for good, and every reader of
    // the map waits behind it.
    std::thread mapping([direct] {
        for (;;) {
            void* mapped = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, direct, 0);
            if (mapped == MAP_FAILED)
                fail("mmap");
            ::munmap(mapped, 4096);
        }
    });
    std::printf("holding\n");
    std::fflush(stdout);
    // Ends when standard input does, as the server does: the threads are left to the kernel,
    // which ends them once the connection has gone.
    char ignored = 0;
    while (::read(STDIN_FILENO, &ignored, 1) > 0) {
    }
    ::_exit(0);
}
