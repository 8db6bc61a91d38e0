/*
 * Reads CLOCK_BOOTTIME and joins its seconds and nanoseconds into one fractional count.
 */
#include "platform/BootClock.h"

#include <ctime>

namespace morvanex::platform {

double secondsSinceBoot() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace morvanex::platform
