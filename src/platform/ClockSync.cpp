#include "platform/ClockSync.h"

#include <sys/timex.h>

namespace morvanex::platform {

bool clockSynchronised() {
    timex reading{}; // no modes: only reads, which needs no privilege
    const int state = ::adjtimex(&reading);
    return state != -1 && state != TIME_ERROR && (reading.status & STA_UNSYNC) == 0;
}

} // namespace morvanex::platform
