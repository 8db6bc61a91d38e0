#pragma once

#include <QUrl>

namespace morvanex::platform {

// Opens `url` (a web page, a meeting link, a file) in the desktop's program for it through
// xdg-open, started as every child of this program is (ChildStart.h): Qt's own way keeps the
// raised open-file limit for the browser it starts. False, with a warning, when the address
// names no scheme or xdg-open could not be started.
bool openUrl(const QUrl& url);

} // namespace morvanex::platform
