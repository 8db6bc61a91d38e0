#include "ui/settings/RefreshWhileShown.h"

#include <QAction>
#include <QWidget>
#include <gtest/gtest.h>

using morvanex::ui::RefreshWhileShown;

// A pane refreshes on every signal while shown; hidden (its window closed, or never shown), it
// skips them and refreshes once as it is shown again, and not at all when it missed nothing.
TEST(RefreshWhileShown, RefreshesWhileShownAndCatchesUpOnceWhenShownAgain) {
    QAction source;
    QWidget window;
    auto* pane = new QWidget(&window);
    int refreshes = 0;
    RefreshWhileShown::connect(pane, &source, &QAction::triggered, [&] { ++refreshes; });

    source.trigger();
    source.trigger();
    EXPECT_EQ(refreshes, 0);
    window.show();
    EXPECT_EQ(refreshes, 1);
    source.trigger();
    source.trigger();
    EXPECT_EQ(refreshes, 3);

    window.hide();
    window.show();
    EXPECT_EQ(refreshes, 3);
    window.hide();
    for (int i = 0; i < 5; ++i)
        source.trigger();
    EXPECT_EQ(refreshes, 3);
    window.show();
    EXPECT_EQ(refreshes, 4);

    // The pane's own end ends its refreshes.
    delete pane;
    source.trigger();
    EXPECT_EQ(refreshes, 4);
}
