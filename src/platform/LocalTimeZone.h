#pragma once

#include <QTimeZone>

namespace morvanex::platform {

// The zone this computer's local time is in, as the C library keeps it (what `date` and
// localtime_r show), for drawing and writing local times with Qt.
//
// Qt reads TZ its own way: a POSIX value such as "UTC-14" (fourteen hours east of Greenwich)
// is taken by Qt as an offset of minus fourteen hours, and "GMT-3" names no zone at all. Qt's
// zone is used only where it agrees with the C library through a year from now; otherwise the
// TZ value is read by Qt as the POSIX rule it is, and where even that disagrees, the C
// library's present offset stands as a fixed one. Valid whenever the C library has a local time.
QTimeZone localTimeZone();

} // namespace morvanex::platform
