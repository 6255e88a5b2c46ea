// Players' colours in a running game drawn offscreen through the OpenGL back end (Mesa, EGL
// surfaceless): the program's start-up on the demo game folder, then a skirmish of two clan-0
// sides (the demo skirmish with the computer's clan changed), so that both armies hold units of
// the same types; the fog is off, so the local player sees the other army too. A unit of each
// side is looked at through the game camera and the frame drawn twice at the same moment, once
// with the players' own colours (red and blue) and once with them swapped: every pixel that
// differs between the two frames is a team-coloured one, and it must lean towards its owner's
// colour in the first frame and the other's in the second.
#include "GlTestSupport.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "game/DemoSetup.h"
#include "k_standard/K_File.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/GameCamera.h"
#include "render/UnitDrawing.h"
#include "support/DemoGame.h"
#include "support/Fixture.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/ObjectHandle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace player_colours_run_test {

using testing_support::RunCommand;
using testing_support::TempDir;

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

class PlayerColoursRun : public testing::Test {
protected:
    void SetUp() override {
        std::string out;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, m_Game.Path(), &out))
            << out;
        // The demo skirmish with both sides of clan 0 (the computer's side keeps colour 1).
        std::ifstream in(std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/setups/Skirmish.txt");
        std::stringstream text;
        text << in.rdbuf();
        std::string setup = text.str();
        const size_t at = setup.find("Slot1Clan 5");
        ASSERT_NE(at, std::string::npos);
        setup.replace(at, 11, "Slot1Clan 0");
        std::ofstream(m_Game.Native("SameClans.txt")) << setup;
        const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
        ASSERT_EQ(RunCommand(Quote(kdata) + " record build gamesetup " + Quote(m_Game.Native("SameClans.txt")) +
                                 " " + Quote(m_Game.Native("SameClans")) + " 2>&1",
                             &out),
                  0)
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
        static const char* const kArguments[] = {"kaidomar", "-skipsplash"};
        SetProgramArguments(2, kArguments);
        m_Started = AppStartUp(nullptr, m_pWindow);
        if (!m_Started && !Rasterizer::IsReady()) {
            const std::string reason = GetGlRasterDeviceError(m_pDevice);
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_EQ(m_Started, 1);
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
        RasterizerFuncTable.GetScreenSize(&m_Width, &m_Height);
    }
    void TearDown() override {
        if (m_Started && gGameApp.GetState() == kAppStateGameRunning) EndGame();
        AppShutdown();
        SetProgramArguments(0, nullptr);
        DestroyGameWindow();
        ResetRasterizerForTest();
        SetRasterDevice(nullptr);
        if (m_pDevice) DestroyGlRasterDevice(m_pDevice);
        gGameApp = GameApp();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        if (!m_OldDirectory.empty()) {
            EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        }
        RefreshProgramDirectory();
    }

    void Pass(uint32_t ms = 20) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
    }
    void Passes(int count) {
        for (int i = 0; i < count; ++i) Pass();
    }
    // The frame drawn again at the moment the last pass drew, read back.
    std::vector<uint32_t> Redraw() {
        gAppStateDispatcher.RenderGameFrame(uint32_t(m_Clock.ReadMilliseconds()));
        std::vector<uint32_t> frame(size_t(m_Width) * m_Height);
        EXPECT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(m_Width), int32_t(m_Height)}, frame.data()),
                  kRasterOk);
        return frame;
    }

    TempDir m_Game;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    RasterDevice* m_pDevice = nullptr;
    int m_Started = 0;
    uint32_t m_Width = 0, m_Height = 0;
};

// How far a pixel leans to red rather than blue.
int RedOverBlue(uint32_t argb) {
    return int(argb >> 16 & 0xFF) - int(argb & 0xFF);
}

TEST_F(PlayerColoursRun, TwoPlayersUnitsOfOneTypeWearTheirOwnersColours) {
    ASSERT_NO_FATAL_FAILURE(skirmish_test::ApplyDemoSetup(m_Game, "SameClans"));
    gGameApp.SetState(kAppStateStartGame);
    for (int i = 0; i < 200 && gGameApp.GetState() != kAppStateGameRunning; ++i) Pass();
    ASSERT_EQ(gGameApp.GetState(), kAppStateGameRunning);
    gFOW.SetEnabled(0); // as a level script may: the local player sees the other army too
    Passes(10);

    Player* pRed = gPlayerManager.GetPlayer(0);
    Player* pBlue = gPlayerManager.GetPlayer(1);
    ASSERT_NE(pRed, nullptr);
    ASSERT_NE(pBlue, nullptr);
    ASSERT_EQ(pRed->GetColour(), 0); // Data_TeamColors row 0: red
    ASSERT_EQ(pBlue->GetColour(), 1); // row 1: blue
    // A unit of each side, of one type.
    Unit* pUnits[2] = {nullptr, nullptr};
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && !pUnits[1]; p = gUnitManager.GetNextPlayerUnit(0, cursor)) {
        if (p->IsDeadOrDying()) continue;
        K_List<Unit*>::Node* other = nullptr;
        for (Unit* q = gUnitManager.GetFirstPlayerUnit(1, other); q; q = gUnitManager.GetNextPlayerUnit(1, other))
            if (!q->IsDeadOrDying() && q->m_Type == p->m_Type) {
                pUnits[0] = p, pUnits[1] = q;
                break;
            }
    }
    ASSERT_NE(pUnits[1], nullptr) << "the two armies share no unit type";

    for (int side = 0; side < 2; ++side) {
        Unit* pUnit = pUnits[side];
        gGameCamera.SetTarget(pUnit->m_Position.x, pUnit->m_Position.y);
        gGameCamera.ForceViewChanged();
        Passes(10);
        const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
        ASSERT_NE(pState, nullptr);
        EXPECT_GT(pState->m_Alpha, 0.0f) << "side " << side << " is not drawn";
        EXPECT_NE(pState->m_TeamTexture, nullptr) << side;
        const std::vector<uint32_t> own = Redraw();
        pRed->SetColour(1), pBlue->SetColour(0);
        const std::vector<uint32_t> swapped = Redraw();
        pRed->SetColour(0), pBlue->SetColour(1);
        if (side == 0) {
            ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/frame/PlayerColours.png",
                                         m_Width, m_Height, own.data()));
        }

        // Round the unit from its feet to above its head; the console below the view is left out.
        int fx = 0, fy = 0, hx = 0, hy = 0;
        const K_Vector3 head(pUnit->m_Position.x, pUnit->m_Position.y, pUnit->m_Position.z + 2.0f);
        ASSERT_EQ(Rasterizer::WorldToScreen(&pUnit->m_Position, &fx, &fy), 1);
        ASSERT_EQ(Rasterizer::WorldToScreen(&head, &hx, &hy), 1);
        const int half = std::max(8, (fy - hy) / 2);
        const int x0 = std::max(0, fx - half), x1 = std::min(int(m_Width) - 1, fx + half);
        const int y0 = std::max(0, hy - 4), y1 = std::min(int(m_Height) * 2 / 3, fy + 4);
        ASSERT_LT(y0, y1) << "the unit is not in the world's view";
        int towardsOwner = 0, towardsOther = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const size_t i = size_t(y) * m_Width + size_t(x);
                const int lean = RedOverBlue(own[i]) - RedOverBlue(swapped[i]); // > 0: redder first
                const int owner = side == 0 ? lean : -lean;
                towardsOwner += owner > 24;
                towardsOther += owner < -24;
            }
        EXPECT_GT(towardsOwner, 10) << "side " << side << ": too few pixels in the owner's colour";
        EXPECT_LE(towardsOther * 10, towardsOwner) << "side " << side << ": " << towardsOther << " against "
                                                   << towardsOwner;
    }
}

} // namespace player_colours_run_test
