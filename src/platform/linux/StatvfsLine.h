#pragma once

// The lines in which the volume space helper (src/volume-space) answers, one per folder as its
// read finishes. Free of Qt, so the helper starts in no time: it runs at every volume scan.
//   "<index> <block size> <blocks> <free blocks> <available blocks>\n"
//   "<index> error <errno>\n"
// `index` is the folder's place in the list the helper was given, counted from 0. A line is
// written with one write(2) of less than PIPE_BUF bytes, so lines of threads finishing at once
// never interleave.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <sys/statvfs.h>

namespace morvanex::platform::statvfsline {

constexpr std::size_t maximumLength = 128;

namespace detail {

inline char* number(char* at, char* end, std::uint64_t value) {
    return std::to_chars(at, end, value).ptr;
}

} // namespace detail

// The answer line for a read that succeeded; its length. `buffer` holds maximumLength bytes.
inline std::size_t space(char* buffer, std::size_t index, const struct statvfs& info) {
    char* const end = buffer + maximumLength;
    // Blocks count in f_frsize units, or f_bsize where a file system leaves that 0.
    const std::uint64_t block = info.f_frsize > 0 ? info.f_frsize : info.f_bsize;
    char* at = detail::number(buffer, end, index);
    for (const std::uint64_t value : {block, std::uint64_t(info.f_blocks),
                                      std::uint64_t(info.f_bfree), std::uint64_t(info.f_bavail)}) {
        *at++ = ' ';
        at = detail::number(at, end, value);
    }
    *at++ = '\n';
    return std::size_t(at - buffer);
}

// The answer line for a read that failed with `error` (an errno value); its length.
inline std::size_t failure(char* buffer, std::size_t index, int error) {
    char* const end = buffer + maximumLength;
    char* at = detail::number(buffer, end, index);
    constexpr char word[] = " error ";
    for (const char c : word)
        if (c != '\0')
            *at++ = c;
    at = detail::number(at, end, std::uint64_t(error < 0 ? 0 : error));
    *at++ = '\n';
    return std::size_t(at - buffer);
}

} // namespace morvanex::platform::statvfsline
