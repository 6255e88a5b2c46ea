// The whole road a person takes through the program, in this process, on the demo game folder:
// the program's own start-up (logos included) drawing offscreen through the OpenGL back end
// (Mesa, EGL surfaceless) with SDL's dummy video driver, driven only by synthesised SDL events at
// points taken from the demo layouts. Space in the first logo ends the logos; Escape ends the
// main menu's intro; single player, skirmish, start; the loading screen; game turns run and the
// computer player's units move; Escape opens the console menu, quit and its confirmation leave
// the game; the statistics count and Continue returns to the main menu, which comes to rest;
// exit and its confirmation end the main loop as the program's does. The test leaves a PNG of
// each screen (EndToEnd_*.png).
#include "GlTestSupport.h"
#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/FrameLog.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "frontend/GameOptionsScreen.h"
#include "frontend/LoadGameScreen.h"
#include "frontend/MainMenu.h"
#include "frontend/OnlineLobby.h"
#include "frontend/OptionsScreen.h"
#include "frontend/QuitScreen.h"
#include "frontend/SinglePlayerMenu.h"
#include "frontend/SkirmishSetupScreen.h"
#include "interface/Console.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/PostGameStats.h"
#include "k_standard/K_List.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/UserData.h"
#include "platform/Window.h"
#include "render/GameCamera.h"
#include "render/MiniMap.h"
#include "savegame/SavedGame.h"
#include "k_standard/K_File.h"
#include "rasterizer/RasterizerTestReset.h"
#include "screens/K_Screen.h"
#include "screens/ScreenButton.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenListBox.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenMeter.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "units/Unit.h"
#include "units/SelectionManager.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace end_to_end_run_test {

using testing_support::TempDir;

constexpr int kSpace = 44, kEscape = 41, kReturn = 40, kLeftCtrl = 224; // SDL scan codes

class EndToEndRun : public testing::Test {
protected:
    void SetUp() override {
        std::string out;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, m_Game.Path(), &out))
            << out;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(m_Game.Path().c_str()), 0);
        RefreshProgramDirectory();
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        ResetRasterizerForTest();
        m_pDevice = CreateGlRasterDevice();
        SetRasterDevice(m_pDevice);
        static const char* const kArguments[] = {"kaidomar"};
        SetProgramArguments(1, kArguments);
    }
    void TearDown() override {
        if (gGameApp.GetState() == kAppStateGameRunning) EndGame();
        AppShutdown();
        SetProgramArguments(0, nullptr);
        DestroyGameWindow();
        ResetRasterizerForTest();
        SetRasterDevice(nullptr);
        if (m_pDevice) DestroyGlRasterDevice(m_pDevice);
        gGameApp = GameApp();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }

    // One pass of the main loop after the clock moved on.
    void Pass(uint32_t ms = 20) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
    }
    void Passes(int count, uint32_t ms = 20) {
        for (int i = 0; i < count && gGameApp.GetState() != kAppStateQuit; ++i) Pass(ms);
    }
    void Key(int scancode) {
        platform::ScriptKey(scancode, 1);
        Pass();
        platform::ScriptKey(scancode, 0);
        Pass();
    }
    void Click(int32_t x, int32_t y) {
        platform::ScriptMouseMotion(x, y);
        Pass();
        platform::ScriptMouseButton(0, 1, 1, x, y);
        Pass();
        platform::ScriptMouseButton(0, 0, 1, x, y);
        Pass();
    }
    void ClickControl(K_Screen* pScreen, uint32_t id) {
        ASSERT_NE(pScreen, nullptr);
        ScreenControl* pControl = pScreen->FindControl(id);
        ASSERT_NE(pControl, nullptr) << id;
        Click(int32_t((pControl->m_X + pControl->m_Width * 0.5f) * float(m_Width)),
              int32_t((pControl->m_Y + pControl->m_Height * 0.5f) * float(m_Height)));
    }
    // A main-menu entry (a model button) is clicked, or only pointed at, where its control
    // answers the pointer.
    void ClickEntry(uint32_t id, bool press = true) {
        K_Screen* pMenu = GetScreen(MainMenu::GetScreen());
        ASSERT_NE(pMenu, nullptr);
        ScreenControl* pEntry = pMenu->FindControl(id);
        ASSERT_NE(pEntry, nullptr) << id;
        for (uint32_t y = 4; y < m_Height; y += 8)
            for (uint32_t x = 4; x < m_Width; x += 8)
                if (pEntry->HitTest(float(x) / float(m_Width), float(y) / float(m_Height))) {
                    if (press) {
                        Click(int32_t(x), int32_t(y));
                    } else {
                        platform::ScriptMouseMotion(int32_t(x), int32_t(y));
                        Pass();
                    }
                    return;
                }
        ADD_FAILURE() << "entry " << id << " answers no pixel";
    }
    void Picture(const char* name) {
        m_Frame.assign(size_t(m_Width) * m_Height, 0);
        ASSERT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(m_Width), int32_t(m_Height)}, m_Frame.data()),
                  kRasterOk);
        gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/frame/EndToEnd_" + name + ".png", m_Width,
                         m_Height, m_Frame.data());
    }
    // The share of bright pixels (every channel at least 0xC0) of the last picture within a
    // control's rectangle; -1 when the rectangle holds no pixel.
    float BrightShare(const ScreenControl* pControl) const {
        const uint32_t x0 = uint32_t(pControl->m_X * float(m_Width)), y0 = uint32_t(pControl->m_Y * float(m_Height));
        const uint32_t x1 = uint32_t((pControl->m_X + pControl->m_Width) * float(m_Width));
        const uint32_t y1 = uint32_t((pControl->m_Y + pControl->m_Height) * float(m_Height));
        uint32_t bright = 0, all = 0;
        for (uint32_t y = y0; y < y1 && y < m_Height; ++y)
            for (uint32_t x = x0; x < x1 && x < m_Width; ++x, ++all) {
                const uint32_t c = m_Frame[size_t(y) * m_Width + x];
                bright += (c & 0xC0u) == 0xC0u && (c & 0xC000u) == 0xC000u && (c & 0xC00000u) == 0xC00000u;
            }
        return all ? float(bright) / float(all) : -1.0f;
    }

    // The share of the last picture's pixels in a rectangle (fractions of the screen) that are
    // not near black: drawn art, letters or the world.
    float LitShare(float x0, float y0, float x1, float y1) const {
        uint32_t lit = 0, all = 0;
        for (uint32_t y = uint32_t(y0 * float(m_Height)); y < uint32_t(y1 * float(m_Height)) && y < m_Height; ++y)
            for (uint32_t x = uint32_t(x0 * float(m_Width)); x < uint32_t(x1 * float(m_Width)) && x < m_Width; ++x, ++all) {
                const uint32_t c = m_Frame[size_t(y) * m_Width + x];
                lit += ((c >> 16) & 0xFF) > 0x18 || ((c >> 8) & 0xFF) > 0x18 || (c & 0xFF) > 0x18;
            }
        return all ? float(lit) / float(all) : 0.0f;
    }
    float LitShare(const ScreenControl* p) const {
        return LitShare(p->m_X, p->m_Y, p->m_X + p->m_Width, p->m_Y + p->m_Height);
    }
    // The share of a control's pixels in a warm light colour (red and green high, blue low).
    float GoldShare(const ScreenControl* p) const {
        uint32_t gold = 0, all = 0;
        for (uint32_t y = uint32_t(p->m_Y * float(m_Height)); y < uint32_t((p->m_Y + p->m_Height) * float(m_Height)) && y < m_Height; ++y)
            for (uint32_t x = uint32_t(p->m_X * float(m_Width)); x < uint32_t((p->m_X + p->m_Width) * float(m_Width)) && x < m_Width; ++x, ++all) {
                const uint32_t c = m_Frame[size_t(y) * m_Width + x];
                gold += ((c >> 16) & 0xFF) > 0xA0 && ((c >> 8) & 0xFF) > 0x80 && (c & 0xFF) + 0x50 < ((c >> 16) & 0xFF);
            }
        return all ? float(gold) / float(all) : 0.0f;
    }

    // The pixel rectangle of the last picture where a 3-D control answers the pointer.
    struct PixelBox {
        uint32_t x0 = ~0u, y0 = ~0u, x1 = 0, y1 = 0;
        bool Empty() const { return x1 <= x0 || y1 <= y0; }
    };
    PixelBox AnswerBox(const ScreenControl* pControl) const {
        PixelBox box;
        for (uint32_t y = 1; y < m_Height; y += 2)
            for (uint32_t x = 1; x < m_Width; x += 2)
                if (pControl->HitTest(float(x) / float(m_Width), float(y) / float(m_Height))) {
                    box.x0 = std::min(box.x0, x);
                    box.y0 = std::min(box.y0, y);
                    box.x1 = std::max(box.x1, x + 1);
                    box.y1 = std::max(box.y1, y + 1);
                }
        return box;
    }
    // The share of a box's pixels whose colour passes a test (red, green, blue).
    template <class Test>
    float ShareIn(const PixelBox& box, Test test) const {
        uint32_t hits = 0, all = 0;
        for (uint32_t y = box.y0; y < box.y1 && y < m_Height; ++y)
            for (uint32_t x = box.x0; x < box.x1 && x < m_Width; ++x, ++all) {
                const uint32_t c = m_Frame[size_t(y) * m_Width + x];
                hits += test((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF);
            }
        return all ? float(hits) / float(all) : 0.0f;
    }

    // Passes until the screen is the top one (the front end's screens slide in and out).
    int PassesUntilOnTop(const K_Screen* pScreen, uint32_t ms = 20) {
        for (int i = 0; i < 200 && gInterface2D.GetTopScreen() != pScreen; ++i) Pass(ms);
        return pScreen && gInterface2D.GetTopScreen() == pScreen;
    }
    // Over the last picture: each button of the screen that has a caption shows it (light
    // letters over its face, whose art has no pixel bright in every channel), and no control the
    // screen shows is a white box. Returns the number of captions seen.
    int ExpectCaptionsAndNoWhiteBoxes(const K_Screen* pScreen, const char* name) const {
        int captions = 0;
        for (auto* node = pScreen->m_All.GetHeadNode(); node; node = node->m_pNext) {
            const ScreenControl* pControl = node->m_Data;
            if (!(pControl->m_Flags & ScreenControl::kShown) || pControl->m_Width < 0.01f || pControl->m_Height < 0.01f)
                continue;
            const float bright = BrightShare(pControl);
            EXPECT_LT(bright, 0.5f) << name << ": control " << pControl->m_LayoutId << " is a white box";
            const auto* pButton = dynamic_cast<const ScreenButton*>(pControl);
            if (!pButton || pButton->m_Text.GetLength() == 0) continue;
            EXPECT_GT(bright, 0.01f) << name << ": button " << pControl->m_LayoutId << " shows no caption";
            ++captions;
        }
        return captions;
    }

    // The program started in the test's window and made the active one. With Space held
    // (waiting in the queue) the first logo's pump reads it and the logos end there. A machine
    // without an OpenGL 3.3 context lacks a fixture.
    void StartProgram(int holdSpace) {
        if (holdSpace) platform::ScriptKey(kSpace, 1);
        const int started = AppStartUp(nullptr, m_pWindow);
        if (!started && !Rasterizer::IsReady()) {
            const std::string reason = GetGlRasterDeviceError(m_pDevice);
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_EQ(started, 1);
        if (holdSpace) platform::ScriptKey(kSpace, 0);
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
        RasterizerFuncTable.GetScreenSize(&m_Width, &m_Height);
    }

    // Start-up without the logos, the front end's way into the skirmish with a computer player
    // in slot 1, and the game running.
    void StartSkirmishFromTheFrontEnd() {
        static const char* const kArguments[] = {"kaidomar", "-skipsplash"};
        SetProgramArguments(2, kArguments);
        StartProgram(0);
        if (HasFatalFailure() || IsSkipped()) return;
        EnterFrontEnd();
        Passes(5);
        Key(kEscape);
        Passes(20);
        ClickEntry(425);
        Passes(40);
        ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SinglePlayerMenu::GetScreen()));
        Passes(25);
        ClickControl(GetScreen(SinglePlayerMenu::GetScreen()), 439);
        Passes(30);
        K_Screen* pSetup = GetScreen(SkirmishSetupScreen::GetScreen());
        ASSERT_EQ(gInterface2D.GetTopScreen(), pSetup);
        if (gGameSetup.m_Slots[1].m_State != kSlotComputer) ChooseRandomComputer(pSetup);
        ASSERT_EQ(gGameSetup.m_Slots[1].m_State, kSlotComputer);
        ClickControl(pSetup, 520);
        for (int i = 0; i < 200 && gGameApp.GetState() != kAppStateGameRunning; ++i) Pass();
        ASSERT_EQ(gGameApp.GetState(), kAppStateGameRunning);
    }
    // Slot 1's type list opened with a click, its random computer entry clicked.
    void ChooseRandomComputer(K_Screen* pSetup) {
        auto* pSlotType = dynamic_cast<ScreenComboBox*>(pSetup->FindControl(550));
        ASSERT_NE(pSlotType, nullptr);
        ClickControl(pSetup, 550);
        ASSERT_TRUE(pSlotType->IsOpen());
        const ScreenListBox& items = pSlotType->m_List;
        int32_t randomEntry = -1;
        for (uint32_t i = 0; i < items.GetItemCount() && randomEntry < 0; ++i) {
            K_String text;
            items.GetItemText(i, text);
            if (text == K_String("Computer - Random")) randomEntry = int32_t(i);
        }
        ASSERT_GE(randomEntry, 0);
        ASSERT_NE(items.GetShownRow(uint32_t(randomEntry)), nullptr); // in view, to be clicked
        Click(int32_t((items.m_X + items.m_Width * 0.4f) * float(m_Width)),
              int32_t((items.m_FirstRowTop + (float(randomEntry) + 0.5f) * items.m_RowHeight) * float(m_Height)));
        Passes(5);
        EXPECT_FALSE(pSlotType->IsOpen());
        EXPECT_EQ(pSlotType->GetSelection(), randomEntry);
    }

    TempDir m_Game;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    RasterDevice* m_pDevice = nullptr;
    uint32_t m_Width = 0, m_Height = 0;
    std::vector<uint32_t> m_Frame;
};

TEST_F(EndToEndRun, FromTheLogosThroughASkirmishToTheExit) {
    const auto began = std::chrono::steady_clock::now();
    // The frame's milestones go to the log the environment names, as in the program.
    const std::string log = m_Game.Path() + "/run.log";
    setenv("KAIDOMAR_LOG", log.c_str(), 1);
    OpenFrameLog();
    StartProgram(1);
    if (HasFatalFailure() || IsSkipped()) return;
    // Without the key the logos would wait for the held clock, each to its 10,000-frame guard:
    // forty thousand frames. The start-up's own loading took 45 s once on a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(120)) << "the logos ran on";

    EnterFrontEnd();
    Passes(5);
    K_Screen* pMenu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(pMenu, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pMenu);
    EXPECT_TRUE(MainMenu::IsIntroRunning());
    Key(kEscape);
    EXPECT_FALSE(MainMenu::IsIntroRunning());
    Passes(20);
    Picture("MainMenu");

    // Options, then the game options: their sliders, combo boxes and check boxes show their art
    // and the buttons their captions; Cancel and Back lead to the main menu again.
    ClickEntry(426);
    K_Screen* pOptions = GetScreen(FrontEnd::OptionsScreen::GetScreen());
    ASSERT_TRUE(PassesUntilOnTop(pOptions)) << "options";
    Passes(25);
    Picture("FrontEndOptions");
    EXPECT_EQ(ExpectCaptionsAndNoWhiteBoxes(pOptions, "FrontEndOptions"), 4);
    ClickControl(pOptions, 187);
    K_Screen* pGameOptions = GetScreen(GameOptionsScreen::GetScreen());
    ASSERT_TRUE(PassesUntilOnTop(pGameOptions)) << "game options";
    Passes(25);
    Picture("GameOptions");
    EXPECT_EQ(ExpectCaptionsAndNoWhiteBoxes(pGameOptions, "GameOptions"), 3);
    ClickControl(pGameOptions, 650);
    ASSERT_TRUE(PassesUntilOnTop(pOptions)) << "back to the options";
    Passes(25);
    ClickControl(pOptions, 184);
    ASSERT_TRUE(PassesUntilOnTop(pMenu)) << "back to the main menu";
    Passes(25);

    ClickEntry(425);
    Passes(40);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SinglePlayerMenu::GetScreen()));
    Passes(25);
    Picture("SinglePlayer");
    ClickControl(GetScreen(SinglePlayerMenu::GetScreen()), 439);
    Passes(30);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SkirmishSetupScreen::GetScreen()));
    K_Screen* pSetup = GetScreen(SkirmishSetupScreen::GetScreen());
    {
        // The four-start demo level, so that closed slots of both kinds are left below.
        auto* pLevels = dynamic_cast<ScreenListBox*>(pSetup->FindControl(461));
        ASSERT_NE(pLevels, nullptr);
        const int32_t index = OnlineLobby::FindLevelFile(K_String("Demo.rnw"));
        ASSERT_GE(index, 0);
        pLevels->SetSelection(index);
        pSetup->m_Callbacks[kScreenSelectionChanged].control(pLevels, pSetup);
    }
    // Slot 1 a random computer.
    ChooseRandomComputer(pSetup);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_State, kSlotComputer);
    EXPECT_EQ(gGameSetup.m_Slots[1].m_Word2, 1u) << "slot 1's profile is not the random one";
    Picture("SkirmishSlot1");
    EXPECT_EQ(ExpectCaptionsAndNoWhiteBoxes(pSetup, "Skirmish"), 2);
    {
        // A closed slot the level has no start for shows its type combo dimmed, darker than
        // the combo of a closed slot a player may open.
        int32_t open = -1, shut = -1;
        for (int32_t slot = 1; slot < 8; ++slot) {
            if (SkirmishSetupScreen::IsSlotAvailable(slot) && !gGameSetup.m_Slots[slot].m_InUse && open < 0) open = slot;
            if (!SkirmishSetupScreen::IsSlotAvailable(slot) && shut < 0) shut = slot;
        }
        ASSERT_TRUE(open > 0 && shut > 0) << "the demo level leaves a closed slot of each kind";
        auto meanLevel = [&](const ScreenControl* p) {
            const uint32_t x0 = uint32_t(p->m_X * float(m_Width)), y0 = uint32_t(p->m_Y * float(m_Height));
            const uint32_t x1 = uint32_t((p->m_X + p->m_Width) * float(m_Width));
            const uint32_t y1 = uint32_t((p->m_Y + p->m_Height) * float(m_Height));
            double sum = 0.0;
            uint32_t all = 0;
            for (uint32_t py = y0; py < y1 && py < m_Height; ++py)
                for (uint32_t px = x0; px < x1 && px < m_Width; ++px, ++all) {
                    const uint32_t c = m_Frame[size_t(py) * m_Width + px];
                    sum += double((c >> 16) & 0xFF) + double((c >> 8) & 0xFF) + double(c & 0xFF);
                }
            return all ? sum / (3.0 * all) : 0.0;
        };
        const ScreenControl* pOpen = pSetup->FindControl(549u + uint32_t(open));
        const ScreenControl* pShut = pSetup->FindControl(549u + uint32_t(shut));
        ASSERT_TRUE(pOpen && pShut);
        EXPECT_LT(meanLevel(pShut), meanLevel(pOpen) * 0.8) << "slot " << shut << " looks as usable as slot " << open;
    }
    ClickControl(pSetup, 520);
    int loading = 0;
    for (int i = 0; i < 200 && gGameApp.GetState() != kAppStateGameRunning; ++i) {
        Pass();
        if (!loading && gGameApp.GetState() != kAppStateFrontEnd) {
            Picture("Loading");
            loading = 1;
        }
    }
    ASSERT_EQ(gGameApp.GetState(), kAppStateGameRunning);

    // The computer player's units: at least one leaves where it stood within 60 turns.
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    std::vector<std::pair<Unit*, K_Vector3>> theirs;
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->m_Player != local && !p->m_Data->IsCreature()) theirs.push_back({p->m_Data, p->m_Data->m_Position});
    ASSERT_FALSE(theirs.empty());
    const uint32_t firstTurn = gSyncChecksumRing.GetLastTurn();
    for (int i = 0; i < 400 && gSyncChecksumRing.GetLastTurn() < firstTurn + 60; ++i) Pass();
    EXPECT_GE(gSyncChecksumRing.GetLastTurn(), firstTurn + 60) << "the turns ran";
    int moved = 0;
    for (const auto& [pUnit, at] : theirs)
        moved += !pUnit->IsDeadOrDying() && (pUnit->m_Position.x != at.x || pUnit->m_Position.y != at.y);
    EXPECT_GT(moved, 0) << "the computer player acted";
    Picture("Game");

    // Return: the chat box over the console; Escape closes it.
    K_Screen* pConsole = gInterface2D.GetTopScreen();
    Key(kReturn);
    Passes(5);
    K_Screen* pChat = GetScreen(Console::GetState().m_SubScreens[0]);
    ASSERT_NE(pChat, nullptr);
    EXPECT_EQ(gInterface2D.GetTopScreen(), pChat);
    Picture("Chat");
    Key(kEscape);
    Passes(5);
    EXPECT_EQ(gInterface2D.GetTopScreen(), pConsole);

    // Escape: the console menu, and from it each of its screens, left with Escape.
    Key(kEscape);
    Passes(15, 50);
    K_Screen* pConsoleMenu = GetScreen(Console::GetState().m_SubScreens[1]);
    ASSERT_NE(pConsoleMenu, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pConsoleMenu);
    Picture("ConsoleMenu");
    EXPECT_EQ(ExpectCaptionsAndNoWhiteBoxes(pConsoleMenu, "ConsoleMenu"), 8);
    // The menu's panel and buttons show their art, not white boxes.
    for (uint32_t id : {348u, 343u, 342u}) {
        const ScreenControl* pControl = pConsoleMenu->FindControl(id);
        ASSERT_NE(pControl, nullptr) << id;
        const float bright = BrightShare(pControl);
        EXPECT_GE(bright, 0.0f) << id;
        EXPECT_LT(bright, 0.5f) << "control " << id << " is a white box";
    }
    const struct {
        uint32_t id;
        const char* name;
    } kScreens[] = {{339, "Options"}, {335, "Goals"}, {344, "Save"}, {337, "Load"}, {336, "Help"}};
    for (const auto& each : kScreens) {
        ClickControl(pConsoleMenu, each.id);
        Passes(15, 50);
        K_Screen* pShown = gInterface2D.GetTopScreen();
        EXPECT_NE(pShown, pConsoleMenu) << each.name;
        EXPECT_NE(pShown, pConsole) << each.name;
        Picture(each.name);
        EXPECT_GT(ExpectCaptionsAndNoWhiteBoxes(pShown, each.name), 0) << each.name;
        for (int tries = 0; tries < 3 && gInterface2D.GetTopScreen() != pConsoleMenu; ++tries) {
            Key(kEscape);
            Passes(15, 50);
        }
        ASSERT_EQ(gInterface2D.GetTopScreen(), pConsoleMenu) << "back from " << each.name;
    }
    ClickControl(pConsoleMenu, 342);
    Passes(15, 50);
    K_Screen* pConfirm = GetScreen(Console::GetState().m_SubScreens[2]);
    ASSERT_NE(pConfirm, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pConfirm);
    Picture("QuitConfirm");
    EXPECT_EQ(ExpectCaptionsAndNoWhiteBoxes(pConfirm, "QuitConfirm"), 2);
    ClickControl(pConfirm, 342);
    for (int i = 0; i < 50 && !PostGameStats::GetScreen(); ++i) Pass();
    const ScreenHandle stats = PostGameStats::GetScreen();
    ASSERT_NE(stats, nullptr);
    ASSERT_EQ(gGameApp.GetState(), kAppStateFrontEnd);
    const PostGameStats::State& s = PostGameStats::GetState();
    for (int i = 0; i < 100 && s.m_bCounting; ++i) Pass(100);
    EXPECT_EQ(s.m_bCounting, 0);
    // The pointer, left where the quit was confirmed, goes aside: it would hide a figure.
    platform::ScriptMouseMotion(0, int32_t(m_Height) - 1);
    Pass();
    Picture("Statistics");
    // The values are light figures on the dark screen (a column's best in its own colour), not
    // white boxes.
    for (int32_t column : {0, 5, 13}) {
        const ScreenControl* pValue = GetScreen(stats)->FindControl(uint32_t(PostGameStats::kValueLabelBases[column]));
        ASSERT_NE(pValue, nullptr) << column;
        EXPECT_GT(LitShare(pValue), 0.002f) << "value column " << column << " shows no figure";
        const float bright = BrightShare(pValue);
        EXPECT_LT(bright, 0.5f) << "value column " << column << " is a white box";
    }
    ClickControl(GetScreen(stats), PostGameStats::kContinueButton);
    Passes(60);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pMenu = GetScreen(MainMenu::GetScreen()));
    Picture("MainMenuAgain");

    // Exit and its confirmation: the application's final state ends the main loop.
    ClickEntry(427);
    Passes(40);
    K_Screen* pQuit = GetScreen(QuitScreen::GetScreen());
    ASSERT_NE(pQuit, nullptr);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pQuit);
    Passes(25);
    Picture("Exit");
    ClickControl(pQuit, 427);
    Passes(100);
    EXPECT_EQ(gGameApp.GetState(), kAppStateQuit);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::minutes(10));
    unsetenv("KAIDOMAR_LOG");
    // The states in the order they came: leaving the game enters the front end with the
    // statistics over its main menu; Continue enters it again.
    std::ifstream in(log);
    std::string line, steps;
    while (std::getline(in, line))
        for (const char* step : {"start-up done", "front end", "main menu", "end-of-game screen"})
            if (line.find(step) != std::string::npos) steps += std::string(steps.empty() ? "" : ", ") + step;
    EXPECT_EQ(steps, "start-up done, front end, main menu, front end, main menu, end-of-game screen, front end, "
                     "main menu");
}

// The console's acceptance, drawn on Mesa over the demo level and driven only by synthesised SDL
// events: a Ctrl+click selects the peasants in view, the build card's button of the training
// building starts its placement and a right click places it; the peasants raise it; a click
// selects it; one peasant is sent in with a right click (cursor 49) and the building card shows
// its training progress; the trained unit, selected by a click, attacks an enemy through the
// card's attack button and a right click, then moves by a right click on the minimap. The
// commands each step wrote are decoded and the world after the turns checked. The test leaves
// EndToEnd_Console.png (the building card during the training) and checks its pixels: the training
// meter's split and the camera's frame on the minimap.
TEST_F(EndToEndRun, TheConsoleBuildsTrainsAndOrdersThroughItsCardAndMinimap) {
    StartSkirmishFromTheFrontEnd();
    if (HasFatalFailure() || IsSkipped()) return;
    Passes(20);
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    struct Command {
        uint32_t id;
        std::vector<uint8_t> bytes;
    };
    // The commands written since `from` bytes of the buffer.
    auto written = [](uint32_t from) {
        uint32_t used = 0;
        const uint8_t* p = gNetCommands.GetContents(&used);
        std::vector<Command> out;
        for (uint32_t at = from; at + 2 <= used;) {
            const uint32_t id = uint32_t(p[at] | p[at + 1] << 8) & 0x7FFF;
            const uint32_t size = GetNetCommandSize(id);
            if (!size || at + size > used) break;
            out.push_back({id, std::vector<uint8_t>(p + at, p + at + size)});
            at += size;
        }
        return out;
    };
    auto u16 = [](const Command& c, size_t at) { return uint32_t(c.bytes[at] | c.bytes[at + 1] << 8); };
    auto f32 = [](const Command& c, size_t at) {
        const uint32_t bits = uint32_t(c.bytes[at]) | uint32_t(c.bytes[at + 1]) << 8 |
                              uint32_t(c.bytes[at + 2]) << 16 | uint32_t(c.bytes[at + 3]) << 24;
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    };
    // A click of a button at a pixel: what its press and release wrote, read before the next
    // frame sends it.
    auto click = [&](int button, int32_t x, int32_t y) {
        platform::ScriptMouseMotion(x, y);
        Pass();
        const uint32_t before = gNetCommands.GetUsed();
        for (int down : {1, 0}) {
            platform::ScriptMouseButton(button, down, 1, x, y);
            PumpPendingMessages();
            UpdateInput();
        }
        std::vector<Command> out = written(before);
        Pass();
        return out;
    };
    auto controlCentre = [&](const ScreenControl* p, int32_t* pX, int32_t* pY) {
        *pX = int32_t((p->m_X + p->m_Width * 0.5f) * float(m_Width));
        *pY = int32_t((p->m_Y + p->m_Height * 0.5f) * float(m_Height));
    };
    auto onScreen = [&](const K_Vector3& at, int32_t* pX, int32_t* pY) {
        int x = 0, y = 0;
        if (!Rasterizer::WorldToScreen(&at, &x, &y)) return false;
        *pX = x, *pY = y;
        return x >= 8 && y >= 8 && x < int(m_Width) - 8 && y < int(m_Height) * 2 / 3;
    };
    // The camera moved over a point, as a player scrolls there.
    auto lookAt = [&](const K_Vector3& at) {
        gGameCamera.SetTarget(at.x, at.y);
        gGameCamera.ForceViewChanged();
        Passes(5);
    };
    auto ids = [](const std::vector<Command>& commands) {
        std::vector<uint32_t> out;
        for (const Command& c : commands) out.push_back(c.id);
        return out;
    };

    // Ctrl+click on a peasant: every peasant of the player in view, each selection written.
    std::vector<Unit*> peasants;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && p->IsPeasant()) peasants.push_back(p);
    ASSERT_GE(peasants.size(), 2u) << "the army brings peasants";
    lookAt(peasants[0]->m_Position);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(onScreen(peasants[0]->m_Position, &x, &y));
    platform::ScriptKey(kLeftCtrl, 1);
    Pass();
    std::vector<Command> commands = click(0, x, y);
    platform::ScriptKey(kLeftCtrl, 0);
    Pass();
    const uint32_t selected = gSelectionManager.GetSelectionCount();
    EXPECT_GE(selected, 2u);
    EXPECT_EQ(gSelectionManager.CountSelectedPeasants(), selected);
    const std::vector<uint32_t> selects = ids(commands);
    EXPECT_EQ(std::count(selects.begin(), selects.end(), 0u), long(selected));
    Passes(3);
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuild);

    // EndToEnd_ConsoleBuildCard.png: each build button in its state's colour. The plain ground
    // of a button's face (texel 4, 4 of 32) is drawn in the face's colour times the state's,
    // over the clan's backdrop by the state's alpha.
    Pass();
    Picture("ConsoleBuildCard");
    {
        static const uint8_t kBackdrops[4][3] = {{0x5A, 0x3A, 0x22}, {0x2E, 0x4A, 0x30}, {0x3C, 0x34, 0x5E}, {0x5E, 0x50, 0x2A}};
        const int32_t type = Console::GetState().m_Type;
        ASSERT_TRUE(type >= 1 && type <= 4);
        const uint8_t* behind = kBackdrops[type - 1];
        const uint8_t face[3] = {0x88, 0x7E, 0x6C};
        int states[3] = {0, 0, 0}; // available, unaffordable, unavailable
        for (auto* node = Console::GetState().m_BuildButtons.GetHeadNode(); node; node = node->m_pNext) {
            const ScreenControl* pButton = Console::GetScreen()->GetControl(node->m_Data);
            if (!pButton || !(pButton->m_Flags & ScreenControl::kShown)) continue;
            const int32_t building = Console::GetButtonBuilding(int32_t(pButton->m_LayoutId));
            const int available = Console::CanBuildButton(const_cast<ScreenControl*>(pButton));
            const int state = !available ? 2 : gPlayerManager.CanAffordBuilding(local, building) ? 0 : 1;
            const K_Color& colour = state == 0 ? Console::kAvailable : state == 1 ? Console::kUnaffordable : Console::kUnavailable;
            const float tint[3] = {colour.r, colour.g, colour.b};
            uint32_t expected = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const float value = float(face[c]) * tint[c] * colour.a + float(behind[c]) * (1.0f - colour.a);
                expected |= uint32_t(std::lround(value)) << (16 - 8 * c);
            }
            const uint32_t px = uint32_t((pButton->m_X + pButton->m_Width * 4.5f / 32.0f) * float(m_Width));
            const uint32_t py = uint32_t((pButton->m_Y + pButton->m_Height * 4.5f / 32.0f) * float(m_Height));
            const uint32_t pixel = m_Frame[size_t(py) * m_Width + px] | 0xFF000000u;
            ++states[state];
            if (state == 0) {
                EXPECT_TRUE(gltest::ColorNear(pixel, expected, 6, false)) << "build button " << pButton->m_LayoutId;
                continue;
            }
            // A see-through face does not blend with the panel's backdrop here: the world shows
            // through it. Only the tint is checked: the face dimmed, no brighter than the
            // state's colour over a white ground.
            for (int c = 0; c < 3; ++c) {
                const float most = float(face[c]) * tint[c] * colour.a + 255.0f * (1.0f - colour.a);
                EXPECT_LE(float((pixel >> (16 - 8 * c)) & 0xFF), most + 6.0f)
                    << "build button " << pButton->m_LayoutId << " in state " << state << " channel " << c;
                EXPECT_LT(float((pixel >> (16 - 8 * c)) & 0xFF), float(face[c]) - 20.0f)
                    << "build button " << pButton->m_LayoutId << " in state " << state << " channel " << c;
            }
            (void)expected;
        }
        EXPECT_GT(states[0], 0) << "no build button available";
        EXPECT_GT(states[2], 0) << "no build button unavailable";
        std::printf("build buttons: %d available, %d unaffordable, %d unavailable\n", states[0], states[1], states[2]);
    }

    // The build card's button of the building that trains peasants starts its placement.
    constexpr int32_t kTrainingType = 7;
    ScreenControl* pBuild = nullptr;
    for (auto* node = Console::GetState().m_BuildButtons.GetHeadNode(); node && !pBuild; node = node->m_pNext) {
        ScreenControl* pControl = Console::GetScreen()->GetControl(node->m_Data);
        if (pControl && Console::GetButtonBuilding(int32_t(pControl->m_LayoutId)) == kTrainingType) pBuild = pControl;
    }
    ASSERT_NE(pBuild, nullptr);
    ASSERT_TRUE(Console::CanBuildButton(pBuild));
    ASSERT_TRUE(gPlayerManager.CanAffordBuilding(local, kTrainingType));
    int32_t bx = 0, by = 0;
    controlCentre(pBuild, &bx, &by);
    EXPECT_TRUE(click(0, bx, by).empty());
    ASSERT_TRUE(gInterfaceMouse.m_bPlacing);
    ASSERT_EQ(gInterfaceMouse.m_PlacementType, kTrainingType);
    // Clear ground beside the peasants: a right click there writes the placement.
    int32_t sx = 0, sy = y;
    for (int32_t dx : {int32_t(m_Width) / 6, -int32_t(m_Width) / 6, int32_t(m_Width) / 4, -int32_t(m_Width) / 4}) {
        sx = std::clamp(x + dx, 20, int32_t(m_Width) - 20);
        platform::ScriptMouseMotion(sx, sy);
        Passes(3);
        if (gInterfaceMouse.m_bPlacementValid) break;
    }
    ASSERT_TRUE(gInterfaceMouse.m_bPlacementValid);
    commands = click(2, sx, sy);
    ASSERT_EQ(ids(commands), std::vector<uint32_t>{6u});
    EXPECT_EQ(u16(commands[0], 2), uint32_t(kTrainingType));
    EXPECT_FALSE(gInterfaceMouse.m_bPlacing);

    // The peasants lay its foundation and raise it to the end.
    Building* pBuilding = nullptr;
    for (int i = 0; i < 6000 && !(pBuilding && pBuilding->IsComplete()); ++i) {
        Pass(100);
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(local, at); b && !pBuilding;
             b = gBuildingManager.GetNextPlayerBuilding(local, at))
            if (b->GetType() == kTrainingType && !b->IsDestroyed()) pBuilding = b;
    }
    ASSERT_NE(pBuilding, nullptr) << "the foundation was never laid";
    ASSERT_TRUE(pBuilding->IsComplete()) << "the building was never finished";
    Passes(20, 100);

    // A click on it selects it and its card.
    lookAt(pBuilding->m_Position);
    ASSERT_TRUE(onScreen(pBuilding->m_Position, &bx, &by));
    commands = click(0, bx, by);
    const std::vector<uint32_t> buildingSelect = ids(commands);
    EXPECT_NE(std::find(buildingSelect.begin(), buildingSelect.end(), 3u), buildingSelect.end());
    Passes(2);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageBuilding);

    // One peasant, selected by a click, is sent in: cursor 11 (a training building takes
    // peasants in) over the building, and a right click writes the building target.
    Unit* pTrainee = nullptr;
    for (Unit* p : peasants)
        if (!p->IsDeadOrDying() && onScreen(p->m_Position, &x, &y)) {
            pTrainee = p;
            break;
        }
    ASSERT_NE(pTrainee, nullptr) << "no peasant beside the building";
    click(0, x, y);
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 1u);
    K_List<Unit*>::Node* first = nullptr;
    pTrainee = gSelectionManager.GetFirstLocalSelected(first);
    ASSERT_TRUE(pTrainee && pTrainee->IsPeasant());
    const int32_t trainedType = pBuilding->GetTrainingResult(pTrainee->m_Type);
    ASSERT_NE(trainedType, -1);
    auto unitsOfType = [&](int32_t type) {
        std::vector<Unit*> out;
        K_List<Unit*>::Node* at = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, at); p; p = gUnitManager.GetNextPlayerUnit(local, at))
            if (!p->IsDeadOrDying() && p->m_Type == type) out.push_back(p);
        return out;
    };
    const std::vector<Unit*> trainedBefore = unitsOfType(trainedType);
    platform::ScriptMouseMotion(bx, by);
    Passes(2);
    EXPECT_EQ(gInterfaceMouse.m_HoverCursor, kCursorTrainingTarget);
    commands = click(2, bx, by);
    ASSERT_EQ(ids(commands), std::vector<uint32_t>{39u});
    for (int i = 0; i < 600 && !pBuilding->HasUnitInside(); ++i) Pass(100);
    ASSERT_TRUE(pBuilding->HasUnitInside()) << "the peasant never went in";

    // The building card shows the training's progress, growing.
    ASSERT_TRUE(onScreen(pBuilding->m_Position, &bx, &by));
    click(0, bx, by);
    Passes(20, 100);
    auto* pMeter = dynamic_cast<ScreenMeter*>(Console::GetControl(165));
    ASSERT_NE(pMeter, nullptr);
    EXPECT_NE(pMeter->m_Flags & ScreenControl::kShown, 0u);
    const float early = pMeter->m_Fraction;
    Passes(20, 100);
    const float later = pMeter->m_Fraction;
    EXPECT_GT(early, 0.0f);
    EXPECT_GT(later, early);
    EXPECT_LT(later, 1.0f);

    // A look-here signal: its button arms the mode and a right click on the minimap places the
    // marker over the world point the click gives.
    ScreenControl* pMap = Console::GetControl(161);
    ScreenControl* pLookButton = Console::GetControl(74);
    ScreenControl* pLook = Console::GetControl(41);
    ASSERT_TRUE(pMap && pLookButton && pLook);
    controlCentre(pLookButton, &bx, &by);
    click(0, bx, by);
    ASSERT_TRUE(gInterface2D.m_bTargetModeArmed);
    const int32_t lx = int32_t((pMap->m_X + 0.7f * pMap->m_Width) * float(m_Width));
    const int32_t ly = int32_t((pMap->m_Y + 0.4f * pMap->m_Height) * float(m_Height));
    float lookX = 0.0f, lookY = 0.0f, lookU = 0.0f, lookV = 0.0f;
    ASSERT_EQ(gMiniMap.ScreenToWorld((float(lx) / float(m_Width) - pMap->m_X) / pMap->m_Width,
                                     (float(ly) / float(m_Height) - pMap->m_Y) / pMap->m_Height, lookX, lookY), 1);
    click(2, lx, ly);
    ASSERT_TRUE(Console::GetState().m_LookHere.m_bInUse);
    EXPECT_NEAR(Console::GetState().m_LookHere.m_Position.x, lookX, 0.01f);
    EXPECT_NEAR(Console::GetState().m_LookHere.m_Position.y, lookY, 0.01f);
    ASSERT_EQ(gMiniMap.WorldToScreen(lookX, lookY, lookU, lookV), 1);
    EXPECT_NEAR(pLook->m_X + pLook->m_Width * 0.5f, pMap->m_X + lookU * pMap->m_Width, 1e-4f);
    EXPECT_NEAR(pLook->m_Y + pLook->m_Height * 0.5f, pMap->m_Y + lookV * pMap->m_Height, 1e-4f);

    // A left drag over the world, held while the picture is taken.
    const int32_t drag[4] = {int32_t(m_Width) * 35 / 100, int32_t(m_Height) * 15 / 100,
                             int32_t(m_Width) * 60 / 100, int32_t(m_Height) * 40 / 100};
    platform::ScriptMouseMotion(drag[0], drag[1]);
    Pass();
    platform::ScriptMouseButton(0, 1, 1, drag[0], drag[1]);
    PumpPendingMessages();
    UpdateInput();
    platform::ScriptMouseMotion(drag[2], drag[3]);
    Passes(2);
    ASSERT_TRUE(gInterfaceMouse.IsLeftDragging());

    // Console.png: the meter's fill in the work colour up to its fraction, not past it; the
    // camera's frame drawn in white on the minimap; the look-here marker's ring; the drag's
    // rectangle in the selection-box colour.
    Pass();
    Picture("Console");
    {
        uint32_t ring = 0;
        for (uint32_t py = uint32_t(pLook->m_Y * float(m_Height)); py < uint32_t((pLook->m_Y + pLook->m_Height) * float(m_Height)); ++py)
            for (uint32_t px = uint32_t(pLook->m_X * float(m_Width)); px < uint32_t((pLook->m_X + pLook->m_Width) * float(m_Width)); ++px)
                ring += bool(gltest::ColorNear(m_Frame[size_t(py) * m_Width + px] | 0xFF000000u, 0xFFFFFFFFu, 40, false));
        EXPECT_GE(ring, 8u) << "the look-here marker's ring";
        float box[4];
        ASSERT_EQ(Console::SelectionBoxRect(box), 1);
        EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{float(drag[0]), float(drag[1]), float(drag[2]), float(drag[3])}));
        const uint32_t boxColour = 0xFF000000u | uint32_t(std::lround(Console::kSelectionBoxColor.r * 255.0f)) << 16 |
                                   uint32_t(std::lround(Console::kSelectionBoxColor.g * 255.0f)) << 8 |
                                   uint32_t(std::lround(Console::kSelectionBoxColor.b * 255.0f));
        uint32_t along = 0, drawn = 0;
        for (int32_t px = drag[0] + 2; px + 2 < drag[2]; ++px)
            for (int32_t edge : {drag[1], drag[3]}) {
                ++along;
                bool lit = false;
                for (int32_t py = edge - 1; py <= edge + 1; ++py)
                    lit |= bool(gltest::ColorNear(m_Frame[size_t(py) * m_Width + size_t(px)] | 0xFF000000u, boxColour, 8, false));
                drawn += lit;
            }
        EXPECT_GT(drawn * 10, along * 9) << "the drag rectangle's edges: " << drawn << " of " << along;
    }
    // The card's name labels show the building's and the trained unit's names as light letters
    // over the backdrop, not as white bars; the ground marks round the selected building are
    // thin corner brackets, not white blocks.
    for (uint32_t id : {167u, 171u}) {
        const ScreenControl* pName = Console::GetControl(int32_t(id));
        ASSERT_NE(pName, nullptr);
        const float bright = BrightShare(pName);
        EXPECT_GT(bright, 0.0f) << "label " << id << " shows no text";
        EXPECT_LT(bright, 0.4f) << "label " << id << " is a white bar";
    }
    {
        const K_OrientedBox& footprint = pBuilding->GetFootprint();
        const float reach = std::max(footprint.m_HalfExtents.x, footprint.m_HalfExtents.y) + 2.0f;
        int32_t left = int32_t(m_Width), top = int32_t(m_Height), right = 0, bottom = 0;
        for (float dx : {-reach, reach})
            for (float dy : {-reach, reach}) {
                int cx = 0, cy = 0;
                const K_Vector3 at(footprint.m_Centre.x + dx, footprint.m_Centre.y + dy, pBuilding->m_Position.z);
                ASSERT_TRUE(Rasterizer::WorldToScreen(&at, &cx, &cy));
                left = std::min(left, cx), right = std::max(right, cx);
                top = std::min(top, cy), bottom = std::max(bottom, cy);
            }
        left = std::max(left, 0), top = std::max(top, 0);
        right = std::min(right, int32_t(m_Width)), bottom = std::min(bottom, int32_t(m_Height) * 3 / 4);
        uint32_t all = 0, white = 0;
        for (int32_t py = top; py < bottom; ++py)
            for (int32_t px = left; px < right; ++px, ++all)
                white += gltest::ColorNear(m_Frame[size_t(py) * m_Width + size_t(px)] | 0xFF000000u, 0xFFFFFFFFu, 24, false);
        ASSERT_GT(all, 0u);
        std::printf("white round the building: %u of %u pixels\n", white, all);
        EXPECT_LT(white * 100, all * 12) << "white blocks round the selected building";
    }
    {
        const uint32_t work = 0xFF000000u | uint32_t(std::lround(0.02f * 255.0f)) << 16 |
                              uint32_t(std::lround(0.53f * 255.0f)) << 8 | uint32_t(std::lround(0.78f * 255.0f));
        const float fraction = pMeter->m_Fraction;
        const uint32_t row = uint32_t((pMeter->m_Y + pMeter->m_Height * 0.5f) * float(m_Height));
        const float left = pMeter->m_X * float(m_Width), width = pMeter->m_Width * float(m_Width);
        const float split = left + width * fraction;
        uint32_t inside = 0, insideWork = 0, past = 0, pastEmpty = 0;
        for (uint32_t px = uint32_t(left) + 2; float(px) + 2.0f < left + width; ++px) {
            if (std::fabs(float(px) + 0.5f - split) < 2.0f) continue;
            const uint32_t pixel = m_Frame[size_t(row) * m_Width + px] | 0xFF000000u;
            if (float(px) < split) ++inside, insideWork += bool(gltest::ColorNear(pixel, work, 6, false));
            else ++past, pastEmpty += bool(gltest::ColorNear(pixel, 0xFFFFFFFFu, 6, false));
        }
        EXPECT_GT(inside, 0u);
        EXPECT_GT(past, 0u);
        EXPECT_EQ(insideWork, inside) << "the filled part in the work colour";
        EXPECT_EQ(pastEmpty, past) << "the part past the fraction in the empty colour";
        float rect[4];
        ASSERT_EQ(Console::CameraFrameRect(gGameCamera.GetTargetX(), gGameCamera.GetTargetY(), rect), 1);
        const uint32_t top = uint32_t(rect[1] * float(m_Height));
        uint32_t edge = 0, white = 0;
        for (uint32_t px = uint32_t(rect[0] * float(m_Width)) + 2; px + 2 < uint32_t(rect[2] * float(m_Width)); ++px) {
            ++edge;
            bool lit = false;
            for (uint32_t py = top > 0 ? top - 1 : 0; py <= top + 1; ++py)
                lit |= gltest::ColorNear(m_Frame[size_t(py) * m_Width + px] | 0xFF000000u, 0xFFFFFFFFu, 8, false);
            white += lit;
        }
        EXPECT_GT(edge, 0u);
        EXPECT_GT(white * 10, edge * 9) << "the camera frame's top edge: " << white << " of " << edge;
    }

    // The drag ends.
    platform::ScriptMouseButton(0, 0, 1, drag[2], drag[3]);
    PumpPendingMessages();
    UpdateInput();
    Pass();

    // The peasant comes out trained: one unit of the trained type more.
    for (int i = 0; i < 1000 && pBuilding->HasUnitInside(); ++i) Pass(100);
    ASSERT_FALSE(pBuilding->HasUnitInside()) << "the training never ended";
    Unit* pTrained = nullptr;
    for (Unit* p : unitsOfType(trainedType))
        if (std::find(trainedBefore.begin(), trainedBefore.end(), p) == trainedBefore.end()) pTrained = p;
    ASSERT_NE(pTrained, nullptr);
    EXPECT_EQ(unitsOfType(trainedType).size(), trainedBefore.size() + 1);
    EXPECT_FALSE(pTrained->IsPeasant());
    Passes(10, 100);

    // Selected by a click, it attacks an enemy through the card's attack button and a right
    // click on the enemy.
    lookAt(pTrained->m_Position);
    ASSERT_TRUE(onScreen(pTrained->m_Position, &x, &y));
    click(0, x, y);
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 1u);
    first = nullptr;
    ASSERT_EQ(gSelectionManager.GetFirstLocalSelected(first), pTrained);
    Passes(2);
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageSingleUnit);
    ScreenControl* pAttack = Console::GetControl(63);
    ASSERT_NE(pAttack, nullptr);
    controlCentre(pAttack, &bx, &by);
    EXPECT_TRUE(click(0, bx, by).empty());
    EXPECT_EQ(gInterfaceMouse.m_bAttackPending, 1);
    Unit* pEnemy = nullptr;
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p && !pEnemy; p = p->m_pNext)
        if (gPlayerManager.AreEnemies(p->m_Data->m_Player, local) && !p->m_Data->IsDeadOrDying() &&
            !p->m_Data->IsCreature())
            pEnemy = p->m_Data;
    ASSERT_NE(pEnemy, nullptr);
    lookAt(pEnemy->m_Position);
    ASSERT_TRUE(onScreen(pEnemy->m_Position, &x, &y));
    commands = click(2, x, y);
    ASSERT_EQ(ids(commands), std::vector<uint32_t>{38u});
    // The enemy under the pointer (its neighbours stand close by).
    const Unit* pTarget = GetUnitByHandle(u16(commands[0], 12), 0);
    ASSERT_NE(pTarget, nullptr);
    EXPECT_TRUE(gPlayerManager.AreEnemies(pTarget->m_Player, local));
    EXPECT_EQ(gInterfaceMouse.m_bAttackPending, 0);
    Passes(10, 100);
    EXPECT_TRUE(pTrained->HasOrderType(UnitOrders_Attack, 0)) << "the attack order did not arrive";

    // A right click on the minimap moves it to the minimap's world point.
    const int32_t mx = int32_t((pMap->m_X + 0.3f * pMap->m_Width) * float(m_Width));
    const int32_t my = int32_t((pMap->m_Y + 0.6f * pMap->m_Height) * float(m_Height));
    float wx = 0.0f, wy = 0.0f;
    ASSERT_EQ(gMiniMap.ScreenToWorld((float(mx) / float(m_Width) - pMap->m_X) / pMap->m_Width,
                                     (float(my) / float(m_Height) - pMap->m_Y) / pMap->m_Height, wx, wy), 1);
    commands = click(2, mx, my);
    ASSERT_EQ(ids(commands), std::vector<uint32_t>{37u});
    EXPECT_FLOAT_EQ(f32(commands[0], 4), wx);
    EXPECT_FLOAT_EQ(f32(commands[0], 8), wy);
    const UnitOrder* pOrder = nullptr;
    auto movesThere = [&](const UnitOrder* p) {
        return p && p->m_Type == UnitOrders_Move && std::fabs(p->GetParamFloat(0) - wx) <= 4.0f &&
               std::fabs(p->GetParamFloat(1) - wy) <= 4.0f;
    };
    for (int i = 0; i < 50 && !movesThere(pOrder); ++i) {
        Pass(100);
        pOrder = pTrained->GetCurrentOrder();
    }
    ASSERT_NE(pOrder, nullptr);
    EXPECT_EQ(pOrder->m_Type, UnitOrders_Move);
    EXPECT_NEAR(pOrder->GetParamFloat(0), wx, 4.0f);
    EXPECT_NEAR(pOrder->GetParamFloat(1), wy, 4.0f);
}

// The walk a new player takes through the whole program, drawn and driven by SDL events alone,
// each screen's picture kept (Walk_*.png) and checked: the main menu's entries show their words
// and the scene behind them, the entry under the pointer changes its look; a skirmish started
// from the screens, peasants selected, sent off and set to build, the game saved from the
// console menu and left; the statistics, the main menu and the skirmish screen again drawn over
// the whole screen (no band left black by the game's view); the save loaded from the front
// end's list and the program left through the exit entry.
TEST_F(EndToEndRun, AWalkThroughTheWholeProgram) {
    const auto began = std::chrono::steady_clock::now();
    TempDir user;
    const std::string previousUser = platform::SetUserDataFolder(user.Path());
    struct RestoreUser {
        std::string m_Folder;
        ~RestoreUser() { platform::SetUserDataFolder(m_Folder); }
    } restoreUser{previousUser};
    StartProgram(1);
    if (HasFatalFailure() || IsSkipped()) return;
    const float band = 0.8f; // where the game's view ends and its console begins

    // The main menu: the 3-D scene, and on each entry's light face its words in dark letters
    // (the entry's own texture; the labels over the entries draw no second, white copy).
    EnterFrontEnd();
    Passes(5);
    K_Screen* pMenu = GetScreen(MainMenu::GetScreen());
    ASSERT_NE(pMenu, nullptr);
    Key(kEscape);
    Passes(12, 50);
    auto ink = [](uint32_t r, uint32_t g, uint32_t b) { return r >= 0x18 && r < 0x70 && g < 0x60 && b + 0x0C <= r; };
    auto face = [](uint32_t r, uint32_t g, uint32_t b) { return r > 0xB0 && g > 0xA8 && b > 0x90; };
    auto white = [](uint32_t r, uint32_t g, uint32_t b) { return r > 0xF0 && g > 0xF0 && b > 0xF0; };
    auto expectMenuDrawn = [&](const char* name) {
        Picture(name);
        for (uint32_t id : {425u, 423u, 426u, 427u, 424u}) {
            const ScreenControl* pEntry = pMenu->FindControl(id);
            ASSERT_NE(pEntry, nullptr) << id;
            const PixelBox box = AnswerBox(pEntry);
            ASSERT_FALSE(box.Empty()) << name << ": entry " << id << " answers no pixel";
            EXPECT_GT(ShareIn(box, face), 0.35f) << name << ": entry " << id << " shows no light face";
            const float letters = ShareIn(box, ink);
            EXPECT_GT(letters, 0.002f) << name << ": entry " << id << " shows no words";
            EXPECT_LT(letters, 0.25f) << name << ": entry " << id << " is a dark box";
            EXPECT_LT(ShareIn(box, white), 0.005f) << name << ": white letters over entry " << id;
        }
        EXPECT_GT(LitShare(0.05f, 0.05f, 0.7f, 0.95f), 0.05f) << name << ": the menu's scene is not drawn";
    };
    expectMenuDrawn("Walk_MainMenu");
    auto spark = [](uint32_t r, uint32_t g, uint32_t b) { return r > 0xC0 && g > 0x60 && g + 0x10 < r && b + 0x60 < g; };
    {
        // The entry under the pointer: its label's letters, clear at rest, show in gold.
        ClickEntry(425, false);
        Passes(5);
        EXPECT_EQ(MainMenu::IsHovered(425), 1);
        Picture("Walk_MainMenuHover");
        EXPECT_GT(GoldShare(pMenu->FindControl(363)), 0.02f) << "the hovered entry looks as before";
        EXPECT_LT(GoldShare(pMenu->FindControl(359)), 0.005f) << "an entry not hovered looks hovered";
        // A moment later its glow's warm sparks rise over its face; none over another entry's.
        Passes(20, 50);
        Picture("Walk_MainMenuGlow");
        EXPECT_GT(ShareIn(AnswerBox(pMenu->FindControl(425)), spark), 0.002f) << "the hovered entry shows no glow";
        EXPECT_EQ(ShareIn(AnswerBox(pMenu->FindControl(423)), spark), 0.0f) << "an entry not hovered glows";
    }

    // Single player, the skirmish screen, start.
    auto toSkirmish = [&](const char* name) {
        ClickEntry(425);
        K_Screen* pSingle = GetScreen(SinglePlayerMenu::GetScreen());
        ASSERT_TRUE(PassesUntilOnTop(pSingle, 50)) << name;
        Passes(10, 50);
        // No piece of the menu left over the single-player screen's top left corner.
        Picture((std::string(name) + "Single").c_str());
        EXPECT_LT(LitShare(0.0f, 0.0f, 0.2f, 0.15f), 0.01f) << name << ": a block over the top left corner";
        ClickControl(pSingle, 439);
        K_Screen* pSetup = GetScreen(SkirmishSetupScreen::GetScreen());
        ASSERT_TRUE(PassesUntilOnTop(pSetup, 50)) << name;
        Passes(10, 50);
        Picture(name);
        EXPECT_LT(LitShare(0.0f, 0.0f, 0.2f, 0.1f), 0.01f) << name << ": a block over the top left corner";
        // The menu stays drawn beneath, but nothing of its glows, the pointer's trail or its
        // drifting sparks rises over the screen it opened, though the pointer moved over it.
        for (int32_t x = 100; x <= 900; x += 100) {
            platform::ScriptMouseMotion(x, 300 + x / 4);
            Passes(2, 50);
        }
        Passes(4, 50);
        Picture((std::string(name) + "Moved").c_str());
        const PixelBox screen{0, 0, m_Width, m_Height};
        EXPECT_EQ(ShareIn(screen, spark), 0.0f) << name << ": the main menu's glow over the skirmish screen";
        // Where the screen draws nothing (no control of its own, one pixel round each, nor the
        // pointer) the picture is black: a spark is a lit pixel there, however faint.
        uint32_t stray = 0, strayX = 0, strayY = 0;
        for (uint32_t y = 0; y < m_Height; ++y)
            for (uint32_t x = 0; x < m_Width; ++x) {
                const uint32_t c = m_Frame[size_t(y) * m_Width + x];
                if (!(c & 0xFFFFFFu) || (x + 4 >= 900 && x < 940 && y + 4 >= 525 && y < 565)) continue;
                const float fx = (float(x) + 0.5f) / float(m_Width), fy = (float(y) + 0.5f) / float(m_Height);
                const float ex = 1.5f / float(m_Width), ey = 1.5f / float(m_Height);
                bool drawn = false;
                for (auto* node = pSetup->m_Draw2D.GetHeadNode(); node && !drawn; node = node->m_pNext) {
                    const ScreenControl* p = node->m_Data;
                    drawn = fx >= p->m_X - ex && fx < p->m_X + p->m_Width + ex && fy >= p->m_Y - ey &&
                            fy < p->m_Y + p->m_Height + ey;
                }
                if (!drawn && !stray++) strayX = x, strayY = y;
            }
        EXPECT_EQ(stray, 0u) << name << ": lit pixels where the skirmish screen draws nothing, the first at "
                             << strayX << ", " << strayY;
        // Start and Back sit low on the screen: drawn, not left black.
        for (uint32_t id : {520u, 518u}) {
            const ScreenControl* pButton = pSetup->FindControl(id);
            ASSERT_NE(pButton, nullptr) << id;
            EXPECT_GT(pButton->m_Y + pButton->m_Height, band) << "button " << id << " moved out of the band";
            EXPECT_GT(LitShare(pButton), 0.5f) << name << ": button " << id << " is not drawn";
        }
    };
    toSkirmish("Walk_Skirmish");
    if (HasFatalFailure()) return;
    K_Screen* pSetup = GetScreen(SkirmishSetupScreen::GetScreen());
    if (gGameSetup.m_Slots[1].m_State != kSlotComputer) ChooseRandomComputer(pSetup);
    ClickControl(pSetup, 520);
    for (int i = 0; i < 200 && gGameApp.GetState() != kAppStateGameRunning; ++i) Pass();
    ASSERT_EQ(gGameApp.GetState(), kAppStateGameRunning);
    Passes(20);

    // The level the screen offers a two-player game first gives one start to each side, in the
    // two valleys either side of the lake: the sides never begin in one valley.
    {
        K_String level;
        gGameSetup.m_LevelFile.GetFileName(level, 1);
        EXPECT_TRUE(level == K_String("Rivals.rnw")) << "the level offered first is not the two-player level";
        const Player* pA = gPlayerManager.GetPlayer(0);
        const Player* pB = gPlayerManager.GetPlayer(1);
        ASSERT_TRUE(pA && pB);
        EXPECT_GT(std::fabs(pA->GetStartPosition().x - pB->GetStartPosition().x), 80.0f) << "the sides start in one valley";
    }

    // Select the peasants in view with Ctrl+click, send them off with a right click, and build:
    // a building from the build card placed with a right click, its foundation raised.
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    std::vector<Unit*> peasants;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && p->IsPeasant()) peasants.push_back(p);
    ASSERT_FALSE(peasants.empty()) << "the player has no peasants";
    gGameCamera.SetTarget(peasants[0]->m_Position.x, peasants[0]->m_Position.y);
    gGameCamera.ForceViewChanged();
    Passes(5);
    int px = 0, py = 0;
    ASSERT_TRUE(Rasterizer::WorldToScreen(&peasants[0]->m_Position, &px, &py));
    platform::ScriptKey(kLeftCtrl, 1);
    Pass();
    Click(px, py);
    platform::ScriptKey(kLeftCtrl, 0);
    Pass();
    ASSERT_GE(gSelectionManager.GetSelectionCount(), 1u);
    EXPECT_EQ(gSelectionManager.CountSelectedPeasants(), gSelectionManager.GetSelectionCount());
    Picture("Walk_Selected");
    const K_Vector3 from = peasants[0]->m_Position;
    const int32_t tx = std::clamp(px + int32_t(m_Width) / 8, 20, int32_t(m_Width) - 20);
    platform::ScriptMouseMotion(tx, py);
    Pass();
    platform::ScriptMouseButton(2, 1, 1, tx, py);
    Pass();
    platform::ScriptMouseButton(2, 0, 1, tx, py);
    Passes(25, 100);
    EXPECT_TRUE(peasants[0]->m_Position.x != from.x || peasants[0]->m_Position.y != from.y) << "the peasant stayed";
    // The building that trains peasants when the card offers it (a small one), else the first
    // the player can build and afford.
    constexpr int32_t kTrainingType = 7;
    ScreenControl* pBuild = nullptr;
    for (auto* node = Console::GetState().m_BuildButtons.GetHeadNode(); node; node = node->m_pNext) {
        ScreenControl* pControl = Console::GetScreen()->GetControl(node->m_Data);
        const int32_t type = pControl ? Console::GetButtonBuilding(int32_t(pControl->m_LayoutId)) : -1;
        if (pControl && (pControl->m_Flags & ScreenControl::kShown) && Console::CanBuildButton(pControl) &&
            gPlayerManager.CanAffordBuilding(local, type) && (!pBuild || type == kTrainingType))
            pBuild = pControl;
    }
    ASSERT_NE(pBuild, nullptr) << "the build card offers nothing to build";
    const int32_t buildType = Console::GetButtonBuilding(int32_t(pBuild->m_LayoutId));
    auto countBuilt = [&](int complete) {
        int count = 0;
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(local, at); b; b = gBuildingManager.GetNextPlayerBuilding(local, at))
            if (b->GetType() == buildType && !b->IsDestroyed() && b->IsComplete() == complete) ++count;
        return count;
    };
    const int builtBefore = countBuilt(1);
    ASSERT_EQ(countBuilt(0), 0);
    ClickControl(Console::GetScreen(), pBuild->m_LayoutId);
    ASSERT_TRUE(gInterfaceMouse.m_bPlacing);
    // Clear ground about the peasants: the first spot where the placement is valid.
    gGameCamera.SetTarget(peasants[0]->m_Position.x, peasants[0]->m_Position.y);
    gGameCamera.ForceViewChanged();
    Passes(3);
    ASSERT_TRUE(Rasterizer::WorldToScreen(&peasants[0]->m_Position, &px, &py));
    int32_t sx = 0, sy = 0;
    bool valid = false;
    for (int32_t dy : {0, int32_t(m_Height) / 8, -int32_t(m_Height) / 8})
        for (int32_t dx : {int32_t(m_Width) / 6, -int32_t(m_Width) / 6, int32_t(m_Width) / 4, -int32_t(m_Width) / 4}) {
            if (valid) break;
            sx = std::clamp(px + dx, 20, int32_t(m_Width) - 20);
            sy = std::clamp(py + dy, 20, int32_t(0.7f * float(m_Height))); // above the console's panels
            platform::ScriptMouseMotion(sx, sy);
            Passes(3);
            valid = gInterfaceMouse.m_bPlacementValid;
        }
    Picture("Walk_Placing");
    ASSERT_TRUE(gInterfaceMouse.m_bPlacementValid) << "no clear ground for the building in view";
    platform::ScriptMouseButton(2, 1, 1, sx, sy);
    Pass();
    platform::ScriptMouseButton(2, 0, 1, sx, sy);
    Pass();
    EXPECT_FALSE(gInterfaceMouse.m_bPlacing);
    // The selected peasants lay the foundation and work on it: its build points grow.
    Building* pFoundation = nullptr;
    for (int i = 0; i < 3000 && !(pFoundation && pFoundation->m_BuildPoints > 0); ++i) {
        Pass(100);
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(local, at); b && !pFoundation;
             b = gBuildingManager.GetNextPlayerBuilding(local, at))
            if (b->GetType() == buildType && !b->IsDestroyed() && !b->IsComplete()) pFoundation = b;
    }
    ASSERT_NE(pFoundation, nullptr) << "the foundation was never laid";
    ASSERT_GT(pFoundation->m_BuildPoints, 0) << "no peasant works on the foundation";
    const int32_t progress = pFoundation->m_BuildPoints;
    Passes(20, 100);
    EXPECT_TRUE(pFoundation->IsComplete() || pFoundation->m_BuildPoints > progress) << "the construction stands still";
    EXPECT_EQ(countBuilt(1) + countBuilt(0), builtBefore + 1);
    // Drawn: the site where the foundation stands is not bare ground left black.
    gGameCamera.SetTarget(pFoundation->m_Position.x, pFoundation->m_Position.y);
    gGameCamera.ForceViewChanged();
    Passes(3);
    Picture("Walk_Building");
    {
        int fx = 0, fy = 0;
        ASSERT_TRUE(Rasterizer::WorldToScreen(&pFoundation->m_Position, &fx, &fy));
        const float w = float(m_Width), h = float(m_Height);
        EXPECT_GT(LitShare(float(fx) / w - 0.03f, float(fy) / h - 0.03f, float(fx) / w + 0.03f, float(fy) / h + 0.03f), 0.5f) << "the building site is not drawn";
    }

    // The console menu's save screen: a name typed, saved.
    if (gInterfaceMouse.m_bPlacing) {
        Key(kEscape);
        Passes(3);
    }
    Key(kEscape);
    Passes(15, 50);
    K_Screen* pConsoleMenu = GetScreen(Console::GetState().m_SubScreens[1]);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pConsoleMenu);
    ClickControl(pConsoleMenu, 344);
    Passes(15, 50);
    K_Screen* pSave = gInterface2D.GetTopScreen();
    ASSERT_NE(pSave, pConsoleMenu);
    ClickControl(pSave, 346);
    platform::ScriptText("walk");
    Passes(3);
    ClickControl(pSave, 344);
    Passes(15, 50);
    K_String saved;
    GetSavedGamePath(K_String("walk"), saved);
    ASSERT_TRUE(K_FileExists(saved.GetWide())) << "no saved game";
    Picture("Walk_Saved");
    // A saved game says so on its notice (sub-screen type 6); Escape closes the notice into the
    // game, and a second Escape opens the menu again.
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(Console::GetState().m_SubScreens[8]));
    Key(kEscape);
    Passes(15, 50);
    ASSERT_NE(gInterface2D.GetTopScreen(), pConsoleMenu);
    Key(kEscape);
    Passes(15, 50);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pConsoleMenu);

    // Leave: the statistics, whole: their headers, the names and Continue low on the screen.
    ClickControl(pConsoleMenu, 342);
    Passes(15, 50);
    ClickControl(GetScreen(Console::GetState().m_SubScreens[2]), 342);
    for (int i = 0; i < 50 && !PostGameStats::GetScreen(); ++i) Pass();
    ASSERT_NE(PostGameStats::GetScreen(), nullptr);
    for (int i = 0; i < 100 && PostGameStats::GetState().m_bCounting; ++i) Pass(100);
    Passes(5);
    Picture("Walk_Statistics");
    K_Screen* pStats = GetScreen(PostGameStats::GetScreen());
    const ScreenControl* pContinue = pStats->FindControl(uint32_t(PostGameStats::kContinueButton));
    ASSERT_NE(pContinue, nullptr);
    EXPECT_GT(LitShare(pContinue), 0.3f) << "Continue is not drawn";
    EXPECT_GT(LitShare(pStats->FindControl(uint32_t(PostGameStats::kNameLabelBase))), 0.01f) << "no name";
    ClickControl(pStats, PostGameStats::kContinueButton);
    ASSERT_TRUE(PassesUntilOnTop(pMenu = GetScreen(MainMenu::GetScreen()), 50));
    Passes(12, 50);
    expectMenuDrawn("Walk_MainMenuAgain");

    // The skirmish screen again: drawn over the whole screen.
    toSkirmish("Walk_SkirmishAgain");
    if (HasFatalFailure()) return;
    ClickControl(GetScreen(SkirmishSetupScreen::GetScreen()), 518);
    ASSERT_TRUE(PassesUntilOnTop(pMenu, 50));
    Passes(10, 50);

    // The load screen lists the save; a click on its row chooses it and Load starts it.
    ClickEntry(423);
    K_Screen* pLoad = GetScreen(FrontEnd::LoadGameScreen::GetScreen());
    ASSERT_TRUE(PassesUntilOnTop(pLoad, 50));
    Passes(12, 50);
    Picture("Walk_LoadGame");
    auto* pNames = dynamic_cast<ScreenListBox*>(pLoad->FindControl(422));
    ASSERT_NE(pNames, nullptr);
    ASSERT_EQ(pNames->GetItemCount(), 1u);
    EXPECT_EQ(pLoad->m_pFocused, pNames) << "the arrow keys do not reach the list";
    pNames->SetSelection(-1);
    Click(int32_t((pNames->m_X + pNames->m_Width * 0.3f) * float(m_Width)),
          int32_t((pNames->m_FirstRowTop + 0.5f * pNames->m_RowHeight) * float(m_Height)));
    EXPECT_EQ(pNames->GetSelection(), 0) << "a click on the row did not choose it";
    ClickControl(pLoad, 423);
    for (int i = 0; i < 300 && gGameApp.GetState() != kAppStateGameRunning; ++i) Pass();
    ASSERT_EQ(gGameApp.GetState(), kAppStateGameRunning) << "the save did not load";
    Passes(10);
    Picture("Walk_Loaded");

    // Out through the console menu, the statistics and the exit entry.
    Key(kEscape);
    Passes(15, 50);
    pConsoleMenu = GetScreen(Console::GetState().m_SubScreens[1]);
    ASSERT_EQ(gInterface2D.GetTopScreen(), pConsoleMenu);
    ClickControl(pConsoleMenu, 342);
    Passes(15, 50);
    ClickControl(GetScreen(Console::GetState().m_SubScreens[2]), 342);
    for (int i = 0; i < 50 && !PostGameStats::GetScreen(); ++i) Pass();
    ASSERT_NE(PostGameStats::GetScreen(), nullptr);
    for (int i = 0; i < 100 && PostGameStats::GetState().m_bCounting; ++i) Pass(100);
    ClickControl(GetScreen(PostGameStats::GetScreen()), PostGameStats::kContinueButton);
    ASSERT_TRUE(PassesUntilOnTop(pMenu = GetScreen(MainMenu::GetScreen()), 50));
    Passes(12, 50);
    ClickEntry(427);
    K_Screen* pQuit = GetScreen(QuitScreen::GetScreen());
    ASSERT_TRUE(PassesUntilOnTop(pQuit, 50));
    Passes(10, 50);
    Picture("Walk_Exit");
    ClickControl(pQuit, 427);
    Passes(100);
    EXPECT_EQ(gGameApp.GetState(), kAppStateQuit);
    std::printf("walk-through: %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count());
}

} // namespace end_to_end_run_test
