#pragma once
// The game window's procedure and the main loop: one window message per step, or one pass of the
// application state machine when none is waiting. While the application is not running (inactive
// and paused) a step sleeps until a message comes and runs no pass. Main thread only; the
// handlers also run inside long operations through PumpPendingMessages, so they test the
// activation flag and the rasterizer's state before touching the display.
#include "platform/Window.h"

#include <cstdint>

struct PlatformWindow;

// Set to 1 by OnActivateApp whenever it acts; the game frame forces a minimap refresh and clears
// it.
extern int gMinimapRefreshRequest;

// The one game window: borderless, sized from the video settings (1024 x 768 unless the INI file
// says otherwise), centred on the display, with GameWindowProc as its procedure. windowFlags
// adds platform window flags (kWindowOpenGl for the OpenGL back end). Null when it cannot be
// made.
PlatformWindow* CreateGameWindow(void* hInstance, uint32_t windowFlags = 0);
void DestroyGameWindow();
PlatformWindow* GetGameWindow(); // null before CreateGameWindow and after DestroyGameWindow

int64_t GameWindowProc(PlatformWindow* window, const platform::WindowMessage& message, void* pUser);

void MainLoopStep();
// Dispatches every message already waiting; 0.
int PumpPendingMessages();
// The close request of state 11, handled before this returns.
void SendCloseMessage();

int OnActivateApp(PlatformWindow* window, int64_t wParam, int64_t lParam);
void OnPaint();
void OnMove(PlatformWindow* window, int64_t wParam, int64_t lParam);
// 1 refuses the command: moves, sizes and maximizing in full screen, and always the screen saver
// and monitor power-down.
int FilterSysCommand(PlatformWindow* window, int64_t wParam, int64_t lParam);
int OnClose();
