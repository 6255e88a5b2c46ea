#include "frame/MainWindow.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "audio/SoundManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/VideoSettings.h"

// The in-game interface's IME filter sees the text events in the platform's input module
// (ImeInput::Install at start-up). Steps that wait for their subsystems: the input library's
// message hook ahead of every message; the end of a running game (states 1 and 2)
// in a close.

int gMinimapRefreshRequest = 0;

namespace mainwindow_internal {
namespace {

PlatformWindow* gpGameWindow = nullptr;

// Slot 38, read only while the table is filled.
int IsDisplayFullScreen() {
    return RasterizerFuncTable.IsFullScreen ? RasterizerFuncTable.IsFullScreen() : 0;
}

} // namespace
} // namespace mainwindow_internal

using namespace mainwindow_internal;

PlatformWindow* CreateGameWindow(void* /*hInstance*/, uint32_t windowFlags) {
    uint32_t width = 0, height = 0;
    int fullScreen = 1;
    gVideoSettings.GetWindowSettings(width, height, fullScreen);

    // The video subsystem is started for the display size; the window holds its own start.
    if (!platform::StartVideo()) return nullptr;
    uint32_t screenWidth = 0, screenHeight = 0;
    platform::GetDisplaySize(nullptr, &screenWidth, &screenHeight);
    const int x = int(screenWidth / 2) - int(width / 2);
    const int y = int(screenHeight / 2) - int(height / 2);
    PlatformWindow* window = platform::CreatePlatformWindow(
        "Kaidomar", x, y, int(width), int(height), platform::kWindowBorderless | windowFlags);
    platform::StopVideo();
    if (!window) return nullptr;
    platform::SetWindowProc(window, GameWindowProc, nullptr);
    gpGameWindow = window;
    return window;
}

void DestroyGameWindow() {
    platform::DestroyPlatformWindow(gpGameWindow);
    gpGameWindow = nullptr;
}

PlatformWindow* GetGameWindow() {
    return gpGameWindow;
}

int64_t GameWindowProc(PlatformWindow* window, const platform::WindowMessage& message,
                       void* /*pUser*/) {
    // The input library sees every message first; the ones it consumes end here.
    if (!HandleInputMessage(window, message)) return 0;
    switch (message.kind) {
    case platform::kWindowMove:
        OnMove(window, message.wParam, message.lParam);
        return 0;
    case platform::kWindowPaint:
        OnPaint();
        return 0;
    case platform::kWindowClose:
        return OnClose();
    case platform::kWindowActivateApp:
        return OnActivateApp(window, message.wParam, message.lParam);
    case platform::kWindowSysCommand:
        return FilterSysCommand(window, message.wParam, message.lParam);
    default:
        return 0;
    }
}

void MainLoopStep() {
    platform::WindowMessage message{};
    const int taken = gGameApp.IsRunning() ? platform::PeekWindowMessage(gpGameWindow, message)
                                           : platform::WaitWindowMessage(gpGameWindow, message);
    if (taken)
        platform::DispatchWindowMessage(gpGameWindow, message);
    else
        gAppStateDispatcher.Run();
}

int PumpPendingMessages() {
    return platform::PumpPendingMessages(gpGameWindow);
}

void SendCloseMessage() {
    platform::WindowMessage message{platform::kWindowClose, 0, 0};
    platform::SendWindowMessage(gpGameWindow, message);
}

int OnActivateApp(PlatformWindow* /*window*/, int64_t wParam, int64_t /*lParam*/) {
    if (wParam) {
        if (gGameApp.IsActivated()) return 0;
        gGameApp.Activate(1);
        if (Rasterizer::IsReady()) {
            RasterizerFuncTable.RestoreSurfaces(1);
            RasterizerFuncTable.RestoreVertexBuffers();
        }
    } else {
        if (!gGameApp.IsActivated()) return 0;
        gGameApp.Activate(0);
        if (Rasterizer::IsReady()) RasterizerFuncTable.RestoreSurfaces(0);
    }
    gMinimapRefreshRequest = 1;
    return 0;
}

void OnPaint() {
    if (!gGameApp.IsActivated() || !Rasterizer::IsReady()) return;
    if (!RasterizerFuncTable.IsDeviceReady()) return;
    if (IsDisplayFullScreen())
        RasterizerFuncTable.FlipToGdi(1);
    else
        RasterizerFuncTable.Present();
}

// The platform gives the new client position as two words of their own (Windows packs them
// into lParam's low and high halves).
void OnMove(PlatformWindow* window, int64_t wParam, int64_t lParam) {
    if (!Rasterizer::IsReady() || !gGameApp.IsRunning() || IsDisplayFullScreen() || !window) return;
    RasterizerFuncTable.SetWindowPosition(int(wParam), int(lParam));
}

int FilterSysCommand(PlatformWindow* /*window*/, int64_t wParam, int64_t /*lParam*/) {
    switch (wParam) {
    case platform::kSysCommandSize:
    case platform::kSysCommandMove:
    case platform::kSysCommandMaximize:
        return IsDisplayFullScreen() ? 1 : 0;
    case platform::kSysCommandScreenSave:
    case platform::kSysCommandMonitorPower:
        return 1;
    default:
        return 0;
    }
}

int OnClose() {
    SoundManager::FadeOutForExit();
    gGameApp.SetState(kAppStateQuit);
    SoundManager::WaitUntilSilent();
    platform::PostQuitMessage(gpGameWindow, 0);
    return 0;
}
