#include "ui/tray/TrayIconFallback.h"

#include <gtest/gtest.h>

using namespace morvanex::ui;

// Qt's tray icon docks only through an X display: where the program draws on Wayland, no item
// makes one (Qt would only complain once per icon) and no X11 tray is looked for.
TEST(TrayIconFallback, DocksWhereTheProgramDrawsThroughAnXDisplay) {
    struct Row {
        const char* platform;
        bool docks;
    };
    const Row rows[] = {
        {"xcb", true},          // X11, XWayland under a Wayland session included
        {"wayland", false},     // Wayland without X
        {"wayland-egl", false}, // the same by another of Qt's names
        {"offscreen", true},    // no panel at all: the icon is made and shows nowhere
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.platform);
        EXPECT_EQ(TrayIconFallback::canDock(QString::fromLatin1(row.platform)), row.docks);
    }
}
