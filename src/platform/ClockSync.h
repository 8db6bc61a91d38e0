#pragma once

namespace morvanex::platform {

// Whether the kernel counts the wall clock as synchronised to a time source (what a time service
// such as NTP keeps up, and what setting the clock by hand clears). A clock that was synchronised
// was right; one that was not may be off by any amount. False when the kernel cannot say.
bool clockSynchronised();

} // namespace morvanex::platform
