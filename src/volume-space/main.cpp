// The volume space helper: reads the space of the folders named on standard input (each ended
// by a NUL byte) and writes one line per folder to standard output as each read finishes (see
// platform/linux/StatvfsLine.h). A read of a volume whose server or daemon stopped answering
// can wait in the kernel without end, where no signal reaches it; here it holds only this
// process, which the executable leaves behind, and never a thread of the executable. The reads
// run side by side, so one that hangs delays none of the others.

#include "platform/linux/StatvfsLine.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/statvfs.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string readInput() {
    std::string input;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return input;
        input.append(buffer, std::size_t(got));
    }
}

void answer(const char* line, std::size_t length) {
    // Less than PIPE_BUF: written whole or not at all. A reader that has gone away ends the
    // process (SIGPIPE): nobody waits for the answers any more.
    while (::write(STDOUT_FILENO, line, length) < 0 && errno == EINTR) {
    }
}

void readSpace(std::size_t index, const std::string& folder) {
    char line[morvanex::platform::statvfsline::maximumLength];
    // O_PATH opens without touching the file system's contents; O_DIRECTORY refuses a file
    // bound over another file, which is no volume.
    int fd = -1;
    do {
        fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        answer(line, morvanex::platform::statvfsline::failure(line, index, errno));
        return;
    }
    struct statvfs info {};
    int result = -1;
    do {
        result = ::fstatvfs(fd, &info);
    } while (result < 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    answer(line, result == 0 ? morvanex::platform::statvfsline::space(line, index, info)
                             : morvanex::platform::statvfsline::failure(line, index, error));
}

} // namespace

int main() {
    const std::string input = readInput();
    std::vector<std::string> folders;
    for (std::size_t start = 0; start < input.size();) {
        std::size_t end = input.find('\0', start);
        if (end == std::string::npos)
            end = input.size();
        folders.push_back(input.substr(start, end - start));
        start = end + 1;
    }
    std::vector<std::thread> reads;
    reads.reserve(folders.size());
    for (std::size_t i = 0; i < folders.size(); ++i) {
        try {
            reads.emplace_back(readSpace, i, std::cref(folders[i]));
        } catch (const std::system_error&) {
            // No thread to be had: read it here; the executable bounds its wait all the same.
            readSpace(i, folders[i]);
        }
    }
    for (std::thread& read : reads)
        read.join();
    return 0;
}
