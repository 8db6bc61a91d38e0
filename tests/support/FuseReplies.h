#pragma once

// Replies of a file system served straight over /dev/fuse, for fixtures that need a share whose
// server answers some requests and leaves others unanswered.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <linux/fuse.h>
#include <unistd.h>

namespace morvanex::test {

// Sends the reply to request `unique`: `error` (an errno, 0 for none) and up to 256 bytes of
// `body`. A request the kernel dropped meanwhile (ENOENT) is no failure.
inline void fuseReply(int fuse, std::uint64_t unique, int error, const void* body,
                      std::size_t size) {
    alignas(8) char buffer[sizeof(fuse_out_header) + 256];
    fuse_out_header header{};
    header.len = std::uint32_t(sizeof header + std::min<std::size_t>(size, 256));
    header.error = -error;
    header.unique = unique;
    std::memcpy(buffer, &header, sizeof header);
    if (size > 0)
        std::memcpy(buffer + sizeof header, body, header.len - sizeof header);
    if (::write(fuse, buffer, header.len) < 0 && errno != ENOENT)
        std::fprintf(stderr, "FUSE reply: %s\n", std::strerror(errno));
}

// Answers FUSE_INIT (`body` of `length` bytes) with the older of the kernel's protocol and ours.
inline void fuseAnswerInit(int fuse, std::uint64_t unique, const char* body, std::size_t length) {
    fuse_init_in in{};
    std::memcpy(&in, body, std::min(sizeof in, length));
    fuse_init_out out{};
    out.major = FUSE_KERNEL_VERSION;
    out.minor = std::min<std::uint32_t>(in.minor, FUSE_KERNEL_MINOR_VERSION);
    out.max_readahead = in.max_readahead;
    out.max_background = 16;
    out.congestion_threshold = 12;
    out.max_write = 4096;
    out.time_gran = 1;
    fuseReply(fuse, unique, 0, &out, sizeof out);
}

} // namespace morvanex::test
