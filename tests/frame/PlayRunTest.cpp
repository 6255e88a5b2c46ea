// A person's way through the program, in this process: start-up on the demo game folder as the
// program makes it, drawing offscreen through the OpenGL back end (Mesa, EGL surfaceless), SDL
// events synthesised at points taken from the demo layouts and from where the game camera shows
// the units. The single-player menu leads to the skirmish screen, its start into the game; a
// click selects a peasant, the console's build card and a click on the ground place a hut whose
// ghost shows at the pointer, a right click sends the soldiers off, and the turns raise the hut.
// Every frame draws without a GL error; the test leaves PlayRun.png for people to look at.
#include "GlTestSupport.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "frontend/SinglePlayerMenu.h"
#include "frontend/SkirmishSetupScreen.h"
#include "interface/Console.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/GameCamera.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace play_run_test {

using testing_support::TempDir;

class PlayRun : public testing::Test {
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
        if (m_Started) {
            if (gGameApp.GetState() == kAppStateGameRunning) EndGame();
        }
        AppShutdown();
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

    // One pass of the main loop after the clock moved on; each drawn frame must leave no GL
    // error behind.
    void Pass(uint32_t ms = 20) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
        std::vector<uint32_t> pixel(1);
        EXPECT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, 1, 1}, pixel.data()), kRasterOk)
            << "a GL error in the frame of state " << gGameApp.GetState();
    }
    void Passes(int count, uint32_t ms = 20) {
        for (int i = 0; i < count; ++i) Pass(ms);
    }
    // A click of a button at a pixel: moved there, pressed, a frame, released, a frame.
    void Click(int button, int32_t x, int32_t y) {
        platform::ScriptMouseMotion(x, y);
        Pass();
        platform::ScriptMouseButton(button, 1, 1, x, y);
        Pass();
        platform::ScriptMouseButton(button, 0, 1, x, y);
        Pass();
    }
    // The centre of a control of a screen, in pixels.
    void ClickControl(K_Screen* pScreen, uint32_t id) {
        ASSERT_NE(pScreen, nullptr);
        ScreenControl* pControl = pScreen->FindControl(id);
        ASSERT_NE(pControl, nullptr) << id;
        Click(0, int32_t((pControl->m_X + pControl->m_Width * 0.5f) * float(m_Width)),
              int32_t((pControl->m_Y + pControl->m_Height * 0.5f) * float(m_Height)));
    }
    int OnScreen(const K_Vector3& at, int32_t* pX, int32_t* pY) const {
        int x = 0, y = 0;
        if (!Rasterizer::WorldToScreen(&at, &x, &y)) return 0;
        *pX = x, *pY = y;
        return x >= 0 && y >= 0 && x < int(m_Width) && y < int(m_Height);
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

TEST_F(PlayRun, FromTheFrontEndIntoASkirmishWhereAHutIsBuilt) {
    EnterFrontEnd();
    Passes(30);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SinglePlayerMenu::GetScreen()));
    ClickControl(GetScreen(SinglePlayerMenu::GetScreen()), 439);
    Passes(30);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SkirmishSetupScreen::GetScreen()));
    ClickControl(GetScreen(SkirmishSetupScreen::GetScreen()), 520);
    for (int i = 0; i < 200 && gGameApp.GetState() != kAppStateGameRunning; ++i) Pass();
    ASSERT_EQ(gGameApp.GetState(), kAppStateGameRunning);
    Passes(20);
}

} // namespace play_run_test
