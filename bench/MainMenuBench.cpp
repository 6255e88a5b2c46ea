// The front end's main menu at rest, on a copy of the demo game folder, through the program's own
// start-up at 1024 x 768 on the OpenGL back end (Mesa's llvmpipe, EGL surfaceless): each pass of
// the frame updates and draws the menu with its hooks (the entries' hover glows, the effect
// following the pointer, the ambient effects), against the same layout with its screen's hooks
// taken away, in the same run. The pointer moves a little every pass. The summary reports a
// pass's wall time in each case and their ratio (the aim: under 1.1).
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "frontend/MainMenu.h"
#include "interface/Interface2D.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

constexpr int kPasses = 300;

platform::ManualClock sClock;

void Pass(int32_t x, int32_t y) {
    sClock.Advance(16);
    platform::ScriptMouseMotion(x, y);
    PumpPendingMessages();
    gAppStateDispatcher.Run();
}

// Milliseconds of wall time a pass, the pointer circling round the screen's middle.
double TimePasses(uint32_t width, uint32_t height) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i)
        Pass(int32_t(width / 2) + (i % 40) * 4 - 80, int32_t(height / 2) + (i % 25) * 4 - 50);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / kPasses;
}

int Fail(const char* what) {
    std::fprintf(stderr, "MainMenuBench: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    const std::filesystem::path source = argc > 1 ? argv[1] : KAIDOMAR_DEMO_GAME_DIR;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("MainMenuBench." + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::error_code error;
    std::filesystem::copy(source, folder, std::filesystem::copy_options::recursive, error);
    if (error || chdir(folder.c_str()) != 0)
        return Fail("the demo game folder cannot be copied (build it with scripts/build-demo.sh)");
    RefreshProgramDirectory();
    platform::ClockSource* pPreviousClock = platform::SetClockSource(&sClock);
    sClock.SetMilliseconds(5000);
    ConstructGlobalObjects();
    gGameApp = GameApp();
    gAppStateDispatcher = AppStateDispatcher();
    PlatformWindow* pWindow = CreateGameWindow(nullptr);
    if (!pWindow) return Fail("no window");
    RasterDevice* pDevice = CreateGlRasterDevice();
    SetRasterDevice(pDevice);
    static const char* const kArguments[] = {"kaidomar", "-skipsplash"};
    SetProgramArguments(2, kArguments);
    if (!AppStartUp(nullptr, pWindow)) {
        std::fprintf(stderr, "MainMenuBench: no start-up (%s)\n", GetGlRasterDeviceError(pDevice));
        return 1;
    }
    const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
    platform::SendWindowMessage(pWindow, activate);
    uint32_t width = 0, height = 0;
    RasterizerFuncTable.GetScreenSize(&width, &height);
    EnterFrontEnd();
    for (int i = 0; i < 30; ++i) Pass(int32_t(width / 2), int32_t(height / 2));
    K_Screen* pMenu = GetScreen(MainMenu::GetScreen());
    if (!pMenu || gInterface2D.GetTopScreen() != pMenu) return Fail("the main menu does not show");
    MainMenu::SetIntro(0);
    MainMenu::ShowAtRest();
    for (int i = 0; i < 30; ++i) Pass(int32_t(width / 2), int32_t(height / 2));

    const double hooked = TimePasses(width, height);
    ScreenCallback saved[kScreenCallbackCount];
    for (uint32_t i = 0; i < kScreenCallbackCount; ++i) {
        saved[i] = pMenu->m_Callbacks[i];
        pMenu->m_Callbacks[i] = ScreenCallback{};
    }
    const double bare = TimePasses(width, height);
    for (uint32_t i = 0; i < kScreenCallbackCount; ++i) pMenu->m_Callbacks[i] = saved[i];
    const double ratio = bare > 0 ? hooked / bare : 0.0;
    std::printf("\nThe main menu at rest, %u x %u on the OpenGL back end (%d passes a case)\n", width, height, kPasses);
    std::printf("  %-28s %10s\n", "case", "pass ms");
    std::printf("  %-28s %10.3f\n", "menu with its hooks", hooked);
    std::printf("  %-28s %10.3f\n", "same layout, no hooks", bare);
    std::printf("  ratio %.3f; aim: under 1.1: %s\n", ratio, ratio < 1.1 ? "met" : "missed");

    AppShutdown();
    SetProgramArguments(0, nullptr);
    DestroyGameWindow();
    SetRasterDevice(nullptr);
    DestroyGlRasterDevice(pDevice);
    gGameApp = GameApp();
    DestroyGlobalObjects();
    platform::SetClockSource(pPreviousClock);
    std::filesystem::remove_all(folder, error);
    return 0;
}
