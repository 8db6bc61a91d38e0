#pragma once

// Qt ends a GUI application whose platform cannot start (no plugin for it, a display or a
// compositor that refuses the connection) with a fatal message and an abort. From `arm()` until
// the platform is up, such a fatal message instead prints one line on standard error,
// "Morvanex: the graphical session could not be opened: " and the first reason Qt gave, and
// ends the process with status 1.
//
// Qt's other messages of that time are held back: when the platform starts they are passed on
// as they came; when it does not, the first of them is the reason in that line.
namespace morvanex::platform::GuiStartGuard {

// Arms the guard for the next application object made in this process. Once its platform is
// up, Qt's message handling is as it was before. Call once, before the application is made.
void arm();

} // namespace morvanex::platform::GuiStartGuard
