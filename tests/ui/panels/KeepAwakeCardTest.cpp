/*
 * Tests the keep-awake card and the text helpers it draws its looks from. The pure helpers are
 * checked first: symbol, tint, titles and the choice of what stands under the first line. A
 * fixture then builds a hub whose power source answers at once. It records each assertion's
 * display flag in `taken`, or refuses while `refuse` is set. The card tests drive the card through
 * its menu and checkbox and settle after each action. Only then do they read the hub's keep-awake
 * state and the card's widgets.
 */
#include "ui/panels/KeepAwakeCard.h"

#include "PanelProbe.h"
#include "support/AnsweredPower.h"
#include "support/HubFixture.h"
#include "ui/kit/SymbolIcon.h"
#include "ui/panels/KeepAwakeTexts.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace morvanex;
using namespace morvanex::ui;
using namespace morvanex::test;

TEST(KeepAwakeTexts, LooksFollowTheState) {
    EXPECT_EQ(keepawake::symbolName(true), "cup.and.saucer.fill");
    EXPECT_EQ(keepawake::symbolTint(true), Tint::orange);
    EXPECT_EQ(keepawake::symbolName(false), "cup.and.saucer");
    EXPECT_EQ(keepawake::symbolTint(false), Tint::secondaryText);
    EXPECT_EQ(keepawake::controlTitle(true), "On");
    EXPECT_EQ(keepawake::controlTitle(false), "Off");
    EXPECT_EQ(keepawake::menuTitles(false),
              QStringList({"30 minutes", "1 hour", "2 hours", "Until turned off"}));
    EXPECT_EQ(keepawake::menuTitles(true),
              QStringList({"30 minutes", "1 hour", "2 hours", "Until turned off", "Turn Off"}));
    EXPECT_EQ(keepawake::displayText(true), "Display stays on too");
    EXPECT_EQ(keepawake::displayText(false), "Display can sleep");
}

// The table covers all eight mixes of preview, active and setting. Outside a preview the checkbox
// shows when a period runs or the setting is on. In a preview only a running period puts the
// display text under the first line, and only then is the control plain text.
TEST(KeepAwakeTexts, WhatStandsUnderTheFirstLine) {
    using keepawake::Below;
    struct Case {
        bool preview, active, setting;
        Below below;
        bool controlIsText;
    };
    const Case cases[] = {
        {false, false, false, Below::nothing, false},  {false, false, true, Below::checkbox, false},
        {false, true, false, Below::checkbox, false},  {false, true, true, Below::checkbox, false},
        {true, false, false, Below::nothing, false},   {true, false, true, Below::nothing, false},
        {true, true, false, Below::displayText, true}, {true, true, true, Below::displayText, true},
    };
    for (const Case& c : cases) {
        // The three flags print together, for example "011", so a failing row of the table can be
        // found.
        SCOPED_TRACE(testing::Message() << c.preview << c.active << c.setting);
        EXPECT_EQ(keepawake::below(c.preview, c.active, c.setting), c.below);
        EXPECT_EQ(keepawake::controlIsText(c.preview, c.active), c.controlIsText);
    }
}

namespace {

struct KeepAwakeCardTest : ::testing::Test {
    // Each assertion taken: whether it keeps the display on.
    std::vector<bool> taken;
    // No login manager answers while set.
    bool refuse = false;
    // Power creation is replaced so every request is answered at once. While `refuse` is set it
    // returns a default-made token and records nothing. Otherwise it appends the display flag to
    // `taken` and returns a fresh shared pointer as the held token.
    HubFixture f{[this](Hub::Sources& s) {
        s.power.create =
            test::answeredAtOnce([this](bool display, const QString&) -> platform::HeldToken {
                if (refuse)
                    return {};
                taken.push_back(display);
                return std::make_shared<int>(0);
            });
    }};
    std::unique_ptr<KeepAwakeCard> card;

    KeepAwake& keepAwake() { return f.hub->keepAwake; }

    // Each call builds a new card in place of the last. `preview` marks the environment as a
    // preview, so the card renders as plain texts without a menu or checkbox.
    void make(bool preview = false) {
        PanelEnv env;
        env.hub = f.hub.get();
        env.settings = &f.settings;
        env.previewOverrides.isPreview = preview;
        card = std::make_unique<KeepAwakeCard>(env);
    }
    // Triggers the first action whose text matches exactly and settles. A card without a menu
    // button stops the test through the assertion, and a title that is not there fails it.
    void choose(const QString& title) {
        ASSERT_NE(card->menuButton(), nullptr);
        for (QAction* action : card->menuButton()->menu()->actions())
            if (action->text() == title) {
                action->trigger();
                settle();
                return;
            }
        FAIL() << "no menu entry " << title.toStdString();
    }
    // Separators are left out so the list compares directly with keepawake::menuTitles.
    QStringList menuEntries() const {
        QStringList titles;
        for (QAction* action : card->menuButton()->menu()->actions())
            if (!action->isSeparator())
                titles << action->text();
        return titles;
    }
    void click(QCheckBox* box) {
        ASSERT_NE(box, nullptr);
        box->click();
        settle();
    }
};

} // namespace

// The display setting starts off, so "1 hour" takes one assertion that lets the display sleep. Its
// end is the fixture clock plus 3600 seconds.
TEST_F(KeepAwakeCardTest, OffThenOneHour) {
    make();
    EXPECT_EQ(card->checkbox(), nullptr);
    EXPECT_EQ(card->menuButton()->text(), "Off");
    EXPECT_EQ(menuEntries(), keepawake::menuTitles(false));
    EXPECT_TRUE(texts(card.get()).contains("Off"));
    EXPECT_EQ(card->findChild<SymbolIcon*>()->name(), "cup.and.saucer");

    choose("1 hour");
    EXPECT_TRUE(keepAwake().isActive);
    EXPECT_EQ(taken, std::vector<bool>{false});
    EXPECT_EQ(keepAwake().endDate, f.now.addSecs(3600));
    EXPECT_EQ(card->menuButton()->text(), "On");
    EXPECT_EQ(menuEntries(), keepawake::menuTitles(true));
    EXPECT_TRUE(texts(card.get()).contains(keepAwake().statusText()));
    EXPECT_TRUE(keepAwake().statusText().startsWith("Until "));
    EXPECT_EQ(card->findChild<SymbolIcon*>()->name(), "cup.and.saucer.fill");
    ASSERT_NE(card->checkbox(), nullptr);
    EXPECT_FALSE(card->checkbox()->isChecked());

    choose("Turn Off");
    EXPECT_FALSE(keepAwake().isActive);
    EXPECT_EQ(card->checkbox(), nullptr);
}

// The setting is read when the entry is chosen: it is on here, so the only assertion keeps the
// display on. "Until turned off" leaves no end date.
TEST_F(KeepAwakeCardTest, ChoosingUsesTheDisplaySettingOfThatMoment) {
    f.settings.update([](Config& c) { c.keepAwakeDisplay = true; });
    make();
    ASSERT_NE(card->checkbox(), nullptr); // shown while off because the setting is on
    choose("Until turned off");
    EXPECT_EQ(taken, std::vector<bool>{true});
    EXPECT_EQ(keepAwake().endDate, std::nullopt);
}

// Ticking the box while a period runs takes a second assertion that keeps the display on. The
// status text still reads "Until turned off".
TEST_F(KeepAwakeCardTest, TickingTheBoxRemakesARunningPeriodWithTheDisplayKept) {
    make();
    choose("Until turned off");
    click(card->checkbox());
    EXPECT_TRUE(f.settings.config().keepAwakeDisplay);
    EXPECT_EQ(taken, (std::vector<bool>{false, true}));
    EXPECT_TRUE(keepAwake().keepsDisplayOn);
    EXPECT_EQ(keepAwake().statusText(), "Until turned off");
    EXPECT_TRUE(card->checkbox()->isChecked());
}

// The clock moves a minute before unticking. The retaken assertion keeps the end chosen at the
// start, not the new time plus two hours.
TEST_F(KeepAwakeCardTest, UntickingKeepsTheEndTime) {
    f.settings.update([](Config& c) { c.keepAwakeDisplay = true; });
    make();
    choose("2 hours");
    const auto end = keepAwake().endDate;
    f.advance(60);
    click(card->checkbox());
    EXPECT_FALSE(f.settings.config().keepAwakeDisplay);
    EXPECT_EQ(taken, (std::vector<bool>{true, false}));
    EXPECT_EQ(keepAwake().endDate, end);
}

// The running assertion already keeps the display on, so ticking takes no new one. `taken` stays
// at the single entry from activate.
TEST_F(KeepAwakeCardTest, TickingToTheRunningKindOnlyStoresTheSetting) {
    make();
    keepAwake().activate(true, std::nullopt); // the setting (off) and the assertion disagree
    settle();
    click(card->checkbox());
    EXPECT_TRUE(f.settings.config().keepAwakeDisplay);
    EXPECT_EQ(taken, std::vector<bool>{true});
}

// Without a login manager to ask, a choice in the card's menu says so in the card, and
// the next choice that works takes the message away.
TEST_F(KeepAwakeCardTest, AChoiceThatCannotBeCarriedOutSaysSo) {
    make();
    EXPECT_EQ(card->failureLine(), nullptr);
    refuse = true;
    choose("1 hour");
    EXPECT_FALSE(keepAwake().isActive);
    ASSERT_NE(card->failureLine(), nullptr);
    EXPECT_EQ(card->failureLine()->text(), KeepAwake::notKeptMessage);
    EXPECT_TRUE(card->failureLine()->wordWrap());
    // A refused choice leaves the period off, so the button still reads "Off".
    EXPECT_EQ(card->menuButton()->text(), "Off");

    refuse = false;
    choose("1 hour");
    EXPECT_TRUE(keepAwake().isActive);
    EXPECT_EQ(card->failureLine(), nullptr);

    // Running, a change that cannot be had says that the running one stays.
    refuse = true;
    // With `refuse` set while running, the box cannot retake the assertion. The card shows
    // notChangedMessage and the existing period stays active.
    click(card->checkbox());
    ASSERT_NE(card->failureLine(), nullptr);
    EXPECT_EQ(card->failureLine()->text(), KeepAwake::notChangedMessage);
    EXPECT_TRUE(keepAwake().isActive);
    choose("Turn Off");
    EXPECT_EQ(card->failureLine(), nullptr);
}

// Activated before the card is made, so the preview renders "On". Changing the setting afterwards
// updates the display text after a settle.
TEST_F(KeepAwakeCardTest, RenderedFromSampleDataShowsPlainTexts) {
    keepAwake().activate(false, std::nullopt);
    make(true);
    EXPECT_EQ(card->menuButton(), nullptr);
    EXPECT_EQ(card->checkbox(), nullptr);
    EXPECT_TRUE(texts(card.get()).contains("On"));
    EXPECT_TRUE(texts(card.get()).contains("Display can sleep"));
    f.settings.update([](Config& c) { c.keepAwakeDisplay = true; });
    settle();
    EXPECT_TRUE(texts(card.get()).contains("Display stays on too"));
}
