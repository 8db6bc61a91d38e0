/*
 * Owns one file descriptor so that it is closed once: copies are refused, a move takes it over
 * through release() and leaves the source holding -1, and reset() closes it and holds -1.
 */
#pragma once

#include <unistd.h>
#include <utility>

namespace morvanex::platform {

// Owns a file descriptor and closes it when it goes; -1 holds none.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        // Without this check a self-move would close the descriptor it then keeps.
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    ~Descriptor() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

} // namespace morvanex::platform
