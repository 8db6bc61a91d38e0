// Preloaded into the tray in end-to-end runs under a faked wall clock: the kernel's answer to
// whether the clock is synchronised is always "no" there, whatever the test machine's time
// service says, so that those runs go the same way on every machine.

#include <sys/timex.h>

extern "C" int adjtimex(struct timex* reading) noexcept {
    *reading = timex{};
    reading->status = STA_UNSYNC;
    return TIME_ERROR;
}

extern "C" int ntp_adjtime(struct timex* reading) noexcept {
    return adjtimex(reading);
}
