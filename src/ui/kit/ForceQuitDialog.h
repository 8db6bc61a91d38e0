#pragma once

#include <QString>
#include <cstdint>

namespace morvanex::ui {

// The warning that stands before a force quit, showing the process's icon when there is one;
// true when the user chose "Force Quit". Modal; brings the application to the front.
bool confirmForceQuit(std::int32_t pid, const QString& message, const QString& informative);

// The alert that tells why Quit or Force Quit of a process did nothing: the reason as its one
// sentence, the process's icon when there is one, and "OK". Modal; brings the application to
// the front.
void showProcessActionFailure(std::int32_t pid, const QString& reason);

} // namespace morvanex::ui
