// The frame's input wiring, on a real window of SDL's dummy video driver: the window procedure
// hands every message to the input library first (the ones it consumes end there), and the
// front-end pass delivers what was queued.
#include "K_Input/K_Input.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint16_t> g_Units;

void OnCharacter(uint16_t unit, void*) {
    g_Units.push_back(unit);
}

TEST(InputWiringTest, TheWindowProcedureFeedsTheFrontEndPass) {
    ConstructGlobalObjects();
    gGameApp = GameApp();
    gAppStateDispatcher = AppStateDispatcher();
    PlatformWindow* window = CreateGameWindow(nullptr);
    ASSERT_NE(window, nullptr);
    platform::WindowMessage message{};
    while (platform::PeekWindowMessage(window, message)) {
    }
    ASSERT_EQ(InitInput(nullptr, window, 50), 1);
    SetCharacterCallback(OnCharacter, nullptr);
    g_Units.clear();

    struct Case {
        platform::WindowMessage message;
        int64_t result;
    };
    const Case cases[] = {
        {{platform::kWindowChar, 'k', 0}, 0},
        {{platform::kWindowMouseMove, 0, platform::PackClientPoint(3, 4)}, 0},
        {{platform::kWindowPaint, 0, 0}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GameWindowProc(window, c.message, nullptr), c.result);

    gGameApp.SetState(kAppStateFrontEnd);
    gAppStateDispatcher.FrontEndPass();
    EXPECT_EQ(g_Units, std::vector<uint16_t>{'k'});

    // Deactivation through the procedure: typed characters are lost.
    GameWindowProc(window, platform::WindowMessage{platform::kWindowActivate, 0, 0}, nullptr);
    GameWindowProc(window, platform::WindowMessage{platform::kWindowChar, 'x', 0}, nullptr);
    GameWindowProc(window, platform::WindowMessage{platform::kWindowActivate, 1, 0}, nullptr);
    gAppStateDispatcher.FrontEndPass();
    EXPECT_EQ(g_Units, std::vector<uint16_t>{'k'});

    ShutdownInput();
    DestroyGameWindow();
    gGameApp = GameApp();
    DestroyGlobalObjects();
}

} // namespace
