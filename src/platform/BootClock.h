#pragma once

namespace morvanex::platform {

// Seconds since boot, suspend included (CLOCK_BOOTTIME): time that really passed, which the
// wall clock can be checked against. It never steps; the monotonic clock stops while the
// machine sleeps, so against it every resume would look like the wall clock jumping ahead.
double secondsSinceBoot();

} // namespace morvanex::platform
