// The console menu and the sub-screen frame over the demo's console and menu layouts: layouts by
// clan console type and session mode, the pause, slides (clicks during one start nothing), the
// pending choice opening the next screen after the menu slid out, resume, quit and restart, the
// network games' unavailable choices, and a hidden in-game layer.
#include "MenuFixture.h"

#include "interface/Console.h"
#include "interface/ConsoleMenu.h"
#include "interface/HelpPages.h"
#include "interface/InGameOptions.h"
#include "interface/Interface2D.h"
#include "interface/SubScreen.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenSlider.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace console_menu_test {

using menu_fixture::MenuWorld;

class Menu : public MenuWorld {
protected:
    void StartConsole(int32_t type, int32_t sessionMode) {
        Console::SetGame(sessionMode, 0);
        gInterface2D.m_ConsoleType = 0;
        ASSERT_EQ(gInterface2D.SetConsole(type, nullptr), 1);
        ASSERT_NE(Console::GetScreen(), nullptr);
        Console::GetState().m_Now = 0;
    }
    static K_Screen* Slot(int32_t slot) { return GetScreen(Console::GetState().m_SubScreens[slot]); }
    static K_Screen* Top() { return gInterface2D.GetTopScreen(); }
    // Draws frames across a whole slide (the first frame starts its clock).
    void Slide() {
        Frame(m_Time);
        m_Time += 250;
        Frame(m_Time);
        m_Time += 10;
    }
    static int Shown(K_Screen* pScreen, int32_t id) {
        ScreenControl* p = pScreen ? pScreen->FindControl(uint32_t(id)) : nullptr;
        return p && (p->m_Flags & ScreenControl::kShown) ? 1 : 0;
    }
    static int Enabled(K_Screen* pScreen, int32_t id) {
        ScreenControl* p = pScreen ? pScreen->FindControl(uint32_t(id)) : nullptr;
        return p && (p->m_Flags & ScreenControl::kEnabled) ? 1 : 0;
    }
    uint32_t m_Time = 1000;
};

TEST_F(Menu, LayoutsByClanConsoleTypeAndSessionMode) {
    struct Case {
        int32_t type, mode, record;
    };
    const Case cases[] = {{1, 0, 6}, {1, 2, 19}, {1, 3, 12}, {1, 5, 12}, {2, 0, 92}, {2, 2, 105}, {2, 4, 98},
                          {3, 0, 32}, {3, 2, 45}, {3, 3, 38}, {4, 0, 116}, {4, 2, 129}, {4, 3, 122}, {5, 2, -1}};
    for (const Case& c : cases) EXPECT_EQ(ConsoleMenu::LayoutFor(c.type, c.mode), c.record) << c.type << " " << c.mode;
    // Every clan console builds its sub-screens with 76 laid over the console's menu button.
    for (int32_t type = 1; type <= 4; ++type) {
        StartConsole(type, 2);
        ScreenControl* pConsoleButton = Console::GetMenuButton();
        ASSERT_NE(pConsoleButton, nullptr);
        ASSERT_NE(Slot(0), nullptr); // the chat entry, without a frame
        for (int32_t slot : {1, 2, 3, 4, 5, 7, 8, 9, 10, 12}) {
            ASSERT_NE(Slot(slot), nullptr) << type << " " << slot;
            ScreenControl* p = Slot(slot)->FindControl(76);
            ASSERT_NE(p, nullptr);
            EXPECT_FLOAT_EQ(p->m_X, pConsoleButton->m_X);
            EXPECT_FLOAT_EQ(p->m_Y, pConsoleButton->m_Y);
            EXPECT_FLOAT_EQ(p->m_Width, pConsoleButton->m_Width);
        }
        EXPECT_EQ(Slot(11), nullptr); // the tutorial's
        // The help pages: page A of the type's four in slot 6.
        ASSERT_NE(Slot(6), nullptr);
        EXPECT_EQ(Slot(6), GetScreen(HelpPages::GetState().m_Pages[0]));
    }
}

TEST_F(Menu, SaveSlidesTheMenuOutThenTheSaveScreenIn) {
    StartConsole(1, 2);
    ASSERT_FALSE(gGameTimer.IsPaused());
    Console::OpenSubScreen(0, 1);
    ASSERT_EQ(Top(), Slot(1));
    EXPECT_TRUE(gGameTimer.IsPaused());
    EXPECT_EQ(gInterface2D.m_bMenuOpen, 1);
    EXPECT_EQ(Enabled(Slot(1), 344), 0);
    // A click while the panel slides in starts nothing.
    Frame(m_Time);
    Click(344);
    EXPECT_EQ(Top(), Slot(1));
    EXPECT_EQ(ConsoleMenu::GetFrame().m_bClosing, 0);
    m_Time += 250;
    Frame(m_Time);
    m_Time += 10;
    EXPECT_EQ(Enabled(Slot(1), 344), 1);
    Click(344);
    EXPECT_EQ(ConsoleMenu::GetFrame().m_bClosing, 1);
    Click(343); // a second slide does not start
    EXPECT_EQ(ConsoleMenu::GetFrame().m_Choice, ConsoleMenu::kSave);
    Frame(m_Time);
    EXPECT_EQ(Top(), Slot(1)); // still sliding out
    m_Time += 250;
    Frame(m_Time);
    m_Time += 10;
    EXPECT_EQ(Top(), Slot(4));
    EXPECT_TRUE(gGameTimer.IsPaused());
    Slide();
    // Escape on the save screen goes back to the menu, still paused; resume lets the game run.
    Top()->OnEscape();
    Slide();
    ASSERT_EQ(Top(), Slot(1));
    Slide();
    Click(343);
    Slide();
    EXPECT_EQ(Top(), Console::GetScreen());
    EXPECT_FALSE(gGameTimer.IsPaused());
    EXPECT_EQ(gInterface2D.m_bMenuOpen, 0);
    EXPECT_EQ(gInterface2D.m_bConsoleActive, 1);
    // Sounds: open, press and click of save, close, open of the save screen ...
    ASSERT_GE(m_Seams.m_Sounds.size(), 4u);
    EXPECT_EQ(m_Seams.m_Sounds[0], 2);
}

TEST_F(Menu, HelpOpensFromTheMenuOrAloneAndClosesBackToWhereItCameFrom) {
    StartConsole(1, 2);
    Console::OpenSubScreen(0, 1);
    Slide();
    Click(336);
    Slide();
    ASSERT_EQ(Top(), Slot(6));
    EXPECT_TRUE(gGameTimer.IsPaused());
    const ScreenHandle pageA = HelpPages::GetState().m_Pages[0];
    for (int i = 0; i < 4; ++i) Click(96);
    EXPECT_EQ(Top(), GetScreen(pageA));
    Click(97);
    EXPECT_EQ(Top(), GetScreen(HelpPages::GetState().m_Pages[3]));
    Click(650);
    EXPECT_EQ(Top(), Slot(1)); // the menu again
    Slide();
    Click(343);
    Slide();
    ASSERT_EQ(Top(), Console::GetScreen());
    EXPECT_FALSE(gGameTimer.IsPaused());
    // The help key: the pages over the game, and back into it.
    EXPECT_EQ(HelpPages::Open(0), 1);
    EXPECT_EQ(HelpPages::Open(0), 0); // already up
    EXPECT_EQ(Top(), GetScreen(HelpPages::GetState().m_Pages[3]));
    EXPECT_TRUE(gGameTimer.IsPaused());
    Click(650);
    EXPECT_EQ(Top(), Console::GetScreen());
    EXPECT_FALSE(gGameTimer.IsPaused());
}

// The options in the test; a muted channel keeps its volume.
class TestOptions : public OptionsScreen::OptionsSeams {
public:
    int32_t GetGameSpeed() override { return m_Speed; }
    void SetGameSpeed(int32_t v) override { m_Speed = v; }
    void SetRunningSpeed(int32_t v) override { m_Running = v; }
    int IsMuted(int32_t c) override { return m_Muted[c]; }
    void SetMuted(int32_t c, int on) override { m_Muted[c] = on; }
    float GetVolume(int32_t c) override { return m_Volume[c]; }
    void SetVolume(int32_t c, float v) override { m_Volume[c] = v; }
    int HasGammaSupport() override { return m_Gamma; }
    int32_t GetSessionMode() override { return m_Mode; }
    int32_t m_Speed = 4, m_Running = -1, m_Mode = 0;
    int m_Muted[4] = {0, 0, 1, 0};
    float m_Volume[4] = {0.5f, 0.5f, 0.25f, 0.5f};
    int m_Gamma = 1;
};

TEST_F(Menu, TheOptionsOpenFromTheMenuAndGreyWhatOnePeerMayNotChange) {
    struct Case {
        int32_t mode;
        int gamma;
        int speedAndDifficulty, resolution, playlistShown;
    } cases[] = {{0, 1, 0, 0, 0}, {2, 0, 0, 0, 1}, {4, 1, 1, 0, 1}, {5, 1, 1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        TestOptions options;
        options.m_Mode = c.mode;
        options.m_Gamma = c.gamma;
        OptionsScreen::SetOptionsSeams(&options);
        StartConsole(1, c.mode);
        Console::OpenSubScreen(0, 1);
        Slide();
        Click(339);
        Slide();
        ASSERT_EQ(Top(), Slot(5));
        Slide();
        auto greyed = [this](int32_t id) {
            ScreenControl* p = Slot(5)->FindControl(uint32_t(id));
            return p && (p->m_Flags & ScreenControl::kHighlighted) ? 1 : 0;
        };
        EXPECT_EQ(greyed(199), c.speedAndDifficulty);
        EXPECT_EQ(greyed(198), c.speedAndDifficulty);
        EXPECT_EQ(greyed(659), c.resolution);
        EXPECT_EQ(greyed(651), !c.playlistShown);
        EXPECT_EQ(Shown(Slot(5), 651), c.playlistShown);
        EXPECT_EQ(greyed(660), !c.gamma);
        EXPECT_EQ(greyed(663), 1); // the music is muted
        EXPECT_EQ(greyed(662), 0);
        // The music slider shows the volume kept through the mute; moving the master volume
        // acts at once and Cancel puts it back, then the menu comes back.
        auto* music = dynamic_cast<ScreenSlider*>(Slot(5)->FindControl(663));
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(music->GetValue(), 25u);
        auto* master = dynamic_cast<ScreenSlider*>(Slot(5)->FindControl(662));
        master->SetValue(90);
        Slot(5)->m_pFocused = master;
        Slot(5)->m_Callbacks[kScreenLeftUp].pointer(0, 0, 0, Slot(5));
        Slot(5)->m_pFocused = nullptr;
        EXPECT_FLOAT_EQ(options.m_Volume[0], 0.9f);
        Click(650);
        EXPECT_FLOAT_EQ(options.m_Volume[0], 0.5f);
        Slide();
        EXPECT_EQ(Top(), Slot(1));
        Slide();
        Click(343);
        Slide();
        EXPECT_EQ(Top(), Console::GetScreen());
        OptionsScreen::SetOptionsSeams(nullptr);
    }
}

TEST_F(Menu, AGamePausedBeforeTheMenuStaysPaused) {
    StartConsole(1, 2);
    gGameTimer.Pause(0);
    Console::OpenSubScreen(0, 1);
    Slide();
    Top()->OnEscape();
    Slide();
    EXPECT_EQ(Top(), Console::GetScreen());
    EXPECT_TRUE(gGameTimer.IsPaused());
}

TEST_F(Menu, QuitAndRestartBySessionMode) {
    struct Case {
        int32_t mode;
        int32_t button; // 342 quit, 184 restart
        std::vector<int32_t> states; // -1: the session left
    };
    const Case cases[] = {{2, 342, {7}}, {3, 342, {-1, 7}}, {5, 342, {-1, 7}}, {0, 184, {6}}, {2, 184, {6}}, {4, 184, {}}};
    for (const Case& c : cases) {
        m_Seams.m_States.clear();
        StartConsole(1, c.mode);
        Console::OpenSubScreen(0, 1);
        Slide();
        const int network = c.mode >= 3;
        EXPECT_EQ(Slot(1)->FindControl(184)->m_Flags & ScreenControl::kHighlighted ? 1 : 0, network) << c.mode;
        EXPECT_EQ(Slot(1)->FindControl(337)->m_Flags & ScreenControl::kHighlighted ? 1 : 0, network) << c.mode;
        Click(c.button);
        if (c.states.empty()) {
            EXPECT_EQ(Top(), Slot(1)); // restart is not offered
        } else {
            const int32_t slot = c.button == 342 ? 2 : 12;
            ASSERT_EQ(Top(), Slot(slot)) << c.mode;
            // Shown at once where the menu's panel rests.
            ScreenControl* pPanel = Top()->FindControl(348);
            EXPECT_FLOAT_EQ(pPanel->m_X, ConsoleMenu::GetPanelHome().x);
            EXPECT_EQ(Enabled(Top(), 342), 1);
            Click(342);
        }
        EXPECT_EQ(m_Seams.m_States, c.states) << c.mode;
        while (gInterface2D.GetLayer(0).GetScreenCount() > 1) Console::HideSubScreen(Top() == Slot(1) ? 1 : Top() == Slot(2) ? 2 : 12);
        gGameTimer.Resume(0);
    }
}

TEST_F(Menu, CancelledQuitReturnsToTheMenu) {
    StartConsole(2, 2);
    Console::OpenSubScreen(0, 1);
    Slide();
    Click(342);
    ASSERT_EQ(Top(), Slot(2));
    Top()->OnEscape();
    EXPECT_EQ(Top(), Slot(1));
    EXPECT_TRUE(gGameTimer.IsPaused());
    EXPECT_TRUE(m_Seams.m_States.empty());
}

TEST_F(Menu, AHiddenLayerNeverShowsTheMenuButton) {
    StartConsole(3, 2);
    gInterface2D.GetLayer(0).FadeOut(0.0f);
    gInterface2D.GetLayer(0).Update(1);
    ASSERT_TRUE(gInterface2D.GetLayer(0).IsHidden());
    Console::OpenSubScreen(0, 1);
    EXPECT_EQ(Shown(Slot(1), 76), 0);
    Slide();
    EXPECT_EQ(Shown(Slot(1), 76), 0);
    EXPECT_EQ(Enabled(Slot(1), 76), 0);
    EXPECT_EQ(Enabled(Slot(1), 343), 1);
    Click(342);
    EXPECT_EQ(Shown(Slot(2), 76), 0);
    EXPECT_EQ(Enabled(Slot(2), 76), 0);
}

} // namespace console_menu_test
