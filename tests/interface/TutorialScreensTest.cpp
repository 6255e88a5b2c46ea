// The tutorial menu and the tutorial-complete screen over the demo's layouts (screens rows 26 and
// 27) in session mode 1: each button as a table of the current tutorial, what starts, which screen
// is on top after the slide and whether the game runs; "next" marked on the last tutorial, where
// a click on it does nothing (a marked button takes none) and the choice itself wraps to the
// first; quit at once with its cancel coming back; the screens only in a tutorial.
#include "MenuFixture.h"

#include "buildings/GameSetup.h"
#include "interface/Console.h"
#include "interface/ConsoleMenu.h"
#include "interface/HelpPages.h"
#include "interface/Interface2D.h"
#include "interface/TutorialScreens.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tutorial_screens_test {

using menu_fixture::MenuWorld;

class Tutorial : public MenuWorld {
protected:
    void TearDown() override {
        gGameSetup.m_TutorialNumber = 0;
        gGameTimer.Resume(0);
        MenuWorld::TearDown();
    }
    void StartConsole(int32_t type, int32_t sessionMode, int32_t tutorial) {
        gGameSetup.m_TutorialNumber = tutorial;
        Console::SetGame(sessionMode, 0);
        gInterface2D.m_ConsoleType = 0;
        ASSERT_EQ(gInterface2D.SetConsole(type, nullptr), 1);
        ASSERT_NE(Console::GetScreen(), nullptr);
        Console::GetState().m_Now = 0;
    }
    static K_Screen* Slot(int32_t slot) { return GetScreen(Console::GetState().m_SubScreens[slot]); }
    static K_Screen* Top() { return gInterface2D.GetTopScreen(); }
    void Slide() {
        Frame(m_Time);
        m_Time += 250;
        Frame(m_Time);
        m_Time += 10;
    }
    static int Flag(K_Screen* pScreen, int32_t id, uint32_t flag) {
        ScreenControl* p = pScreen ? pScreen->FindControl(uint32_t(id)) : nullptr;
        return p && (p->m_Flags & flag) ? 1 : 0;
    }
    uint32_t m_Time = 1000;
};

TEST_F(Tutorial, TheScreensStandInTheMenusSlotsOnlyInATutorial) {
    for (int32_t type = 1; type <= 4; ++type) {
        StartConsole(type, 1, 0);
        ASSERT_NE(Slot(1), nullptr) << type;
        ASSERT_NE(Slot(11), nullptr) << type;
        EXPECT_NE(Slot(1)->FindControl(TutorialMenu::kRestart), nullptr);
        EXPECT_NE(Slot(11)->FindControl(TutorialComplete::kAgain), nullptr);
        // 76 lies over the console's menu button, as on every sub-screen.
        for (int32_t slot : {1, 11}) {
            ScreenControl* p = Slot(slot)->FindControl(76);
            ASSERT_NE(p, nullptr);
            EXPECT_FLOAT_EQ(p->m_X, Console::GetMenuButton()->m_X);
            EXPECT_FLOAT_EQ(p->m_Y, Console::GetMenuButton()->m_Y);
        }
    }
    StartConsole(1, 2, 0);
    EXPECT_EQ(Slot(11), nullptr);
    EXPECT_NE(Slot(1)->FindControl(335), nullptr); // the skirmish's own menu, with its goals
    EXPECT_EQ(TutorialScreens::NextTutorial(0), 1);
    EXPECT_EQ(TutorialScreens::NextTutorial(3), 0);
    EXPECT_EQ(TutorialScreens::NextTutorial(-2), 0);
}

TEST_F(Tutorial, TheTutorialMenusButtons) {
    enum After { kGame, kMenu, kQuit, kOptions, kHelp };
    struct Case {
        const char* name;
        int32_t tutorial, button; // -1: Escape
        std::vector<int32_t> started;
        int after, paused;
    } cases[] = {
        {"resume", 1, 343, {}, kGame, 0},
        {"the menu button", 1, 76, {}, kGame, 0},
        {"Escape", 1, -1, {}, kGame, 0},
        {"restart", 2, 344, {2}, kGame, 0},
        {"next", 1, 337, {2}, kGame, 0},
        {"next on the last: marked, no click", 3, 337, {}, kMenu, 1},
        {"options", 0, 339, {}, kOptions, 1},
        {"help", 0, 336, {}, kHelp, 1},
        {"quit", 0, 342, {}, kQuit, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Seams.m_Tutorials.clear();
        StartConsole(2, 1, c.tutorial);
        Console::OpenSubScreen(0, 1);
        ASSERT_EQ(Top(), Slot(1));
        EXPECT_TRUE(gGameTimer.IsPaused());
        // A press while the panel slides in does nothing.
        Frame(m_Time);
        if (c.button > 0) Click(c.button);
        EXPECT_EQ(Top(), Slot(1));
        m_Time += 250;
        Frame(m_Time);
        m_Time += 10;
        // Once in, "next" is marked on the last tutorial only.
        EXPECT_EQ(Flag(Slot(1), 337, ScreenControl::kHighlighted), c.tutorial == 3 ? 1 : 0);
        if (c.button > 0) Click(c.button);
        else Top()->OnEscape();
        if (c.after == kQuit) {
            // At once, where the menu's panel rests; its cancel comes back to the tutorial menu.
            ASSERT_EQ(Top(), Slot(2));
            EXPECT_FLOAT_EQ(Top()->FindControl(348)->m_X, TutorialMenu::GetFrame().m_Home.x);
            EXPECT_FLOAT_EQ(Top()->FindControl(348)->m_Y, TutorialMenu::GetFrame().m_Home.y);
            Top()->OnEscape();
            EXPECT_EQ(Top(), Slot(1));
        } else {
            Slide();
        }
        EXPECT_EQ(m_Seams.m_Tutorials, c.started);
        K_Screen* expected = c.after == kGame      ? Console::GetScreen()
                             : c.after == kOptions ? Slot(5)
                             : c.after == kHelp    ? Slot(6)
                                                 : Slot(1);
        EXPECT_EQ(Top(), expected);
        EXPECT_EQ(gGameTimer.IsPaused() ? 1 : 0, c.paused);
        if (c.after == kHelp) {
            // The pages close back into the tutorial menu.
            Click(650);
            EXPECT_EQ(Top(), Slot(1));
        }
        while (gInterface2D.GetLayer(0).GetScreenCount() > 1)
            for (int32_t slot = 0; slot < Console::kSubScreenCount; ++slot)
                if (Top() == Slot(slot)) Console::HideSubScreen(slot);
        gGameTimer.Resume(0);
    }
}

TEST_F(Tutorial, TheCompleteScreenStartsTheNextOrTheSameTutorialOrQuits) {
    struct Case {
        const char* name;
        int32_t tutorial, button;
        std::vector<int32_t> started;
    } cases[] = {
        {"next", 0, 337, {1}},
        {"next on the last: marked, no click", 3, 337, {}},
        {"again", 2, 344, {2}},
        {"quit", 1, 342, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_Seams.m_Tutorials.clear();
        StartConsole(3, 1, c.tutorial);
        Console::OpenSubScreen(7, 1);
        ASSERT_EQ(Top(), Slot(11));
        EXPECT_EQ(Flag(Slot(11), 348, ScreenControl::kShown), 1);
        EXPECT_EQ(Flag(Slot(11), 76, ScreenControl::kShown), 1);
        Slide();
        // In: everything shown and enabled, the menu button marked, "next" on the last tutorial.
        for (int32_t id : {337, 344, 342, 76}) {
            EXPECT_EQ(Flag(Slot(11), id, ScreenControl::kShown), 1) << id;
            EXPECT_EQ(Flag(Slot(11), id, ScreenControl::kEnabled), 1) << id;
        }
        EXPECT_EQ(Flag(Slot(11), 76, ScreenControl::kHighlighted), 1);
        EXPECT_EQ(Flag(Slot(11), 344, ScreenControl::kHighlighted), 0);
        EXPECT_EQ(Flag(Slot(11), 337, ScreenControl::kHighlighted), c.tutorial == 3 ? 1 : 0);
        Click(c.button);
        if (c.button == 342) {
            ASSERT_EQ(Top(), Slot(2));
            Top()->OnEscape(); // cancel: back to the complete screen, not the menu
            EXPECT_EQ(Top(), Slot(11));
            Console::HideSubScreen(11);
        } else if (c.started.empty()) {
            EXPECT_EQ(Top(), Slot(11));
            Console::HideSubScreen(11);
        } else {
            EXPECT_EQ(Console::GetState().m_bResumeGame, 1);
            Slide();
        }
        EXPECT_EQ(m_Seams.m_Tutorials, c.started);
        EXPECT_EQ(Top(), Console::GetScreen());
        gGameTimer.Resume(0);
    }
}

// The choice of "next" itself (as its button does it) wraps from the last tutorial to the first,
// on both screens.
TEST_F(Tutorial, NextAfterTheLastTutorialStartsTheFirst) {
    StartConsole(1, 1, 3);
    Console::OpenSubScreen(0, 1);
    Slide();
    TutorialMenu::Choose(TutorialMenu::kNext);
    Slide();
    EXPECT_EQ(m_Seams.m_Tutorials, (std::vector<int32_t>{0}));
    Console::OpenSubScreen(7, 0);
    Slide();
    TutorialComplete::Choose(TutorialComplete::kNext);
    Slide();
    EXPECT_EQ(m_Seams.m_Tutorials, (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(Top(), Console::GetScreen());
}

} // namespace tutorial_screens_test
