#pragma once
// The game's main window and its message queue, on SDL2. One window per process; with no
// display SDL's offscreen or dummy driver stands in, so a headless run goes through the same
// calls. The rasterizer's back ends draw into it (or offscreen when there is none).
//
// SDL events are turned into the window messages the frame's procedure handles (activation,
// paint, move, size, close, system commands); code posts messages of its own (close, quit) to
// the same queue. Main thread only, except PostWindowMessage and PostQuitMessage.
#include <cstdint>

struct PlatformWindow;

namespace platform {

struct WindowRect {
    int32_t left, top, right, bottom;
};

// The native handle the OpenGL back end makes its context on (an SDL_Window*), or null.
void* GetNativeWindow(PlatformWindow* window);
// The client area in screen coordinates (left, top, right, bottom). 0 without a window.
int GetClientRect(PlatformWindow* window, WindowRect* out);
// Windowed placement: moves and sizes the window so that its outer frame is the rectangle,
// not topmost, and shows it.
void PlaceWindow(PlatformWindow* window, const WindowRect& frame);
// Full-screen style (borderless, covering the display) on or off; off restores the style saved
// when it went on.
void SetFullScreenStyle(PlatformWindow* window, int on);
// The size of the display the window is on (the desktop); with a null window the first
// display's. 0 x 0 while the video subsystem is not started.
void GetDisplaySize(PlatformWindow* window, uint32_t* width, uint32_t* height);

// The video subsystem. StartVideo uses the display when there is one and otherwise SDL's
// offscreen driver, then its dummy driver (SDL_VIDEODRIVER, when set, is used as it stands).
// Calls nest: each StartVideo that returned 1 takes one StopVideo. The screen saver is left as
// the desktop has it; SetScreenSaverEnabled decides.
int StartVideo();
void StopVideo();
const char* GetVideoDriverName(); // "" while stopped
// 1 for the offscreen and dummy drivers, which have no display and send no focus events.
int IsHeadlessVideo();
void SetScreenSaverEnabled(int on);
int IsScreenSaverEnabled();
// The system's mouse cursor over the window (the interface draws its own); the last choice is
// kept and answered even while no video is started.
void ShowSystemCursor(int on);
int IsSystemCursorShown();

enum : uint32_t {
    kWindowOpenGl = 1 << 0,     // the OpenGL back end will make its context on it
    kWindowBorderless = 1 << 1, // a popup: no frame, no title bar
    kWindowHidden = 1 << 2,     // not shown at creation (ShowGameWindow shows it)
};

// Creates the one window (starting the video subsystem for it): client area width x height at
// (x, y). Null when there is a window already or it cannot be made. An OpenGL window that the
// driver cannot make is made without OpenGL (IsOpenGlWindow says which).
PlatformWindow* CreatePlatformWindow(const char* title, int x, int y, int width, int height,
                                     uint32_t flags);
void DestroyPlatformWindow(PlatformWindow* window); // null does nothing
int IsOpenGlWindow(PlatformWindow* window);
// Shows the window, raises it above the others and asks for the input focus.
void ShowGameWindow(PlatformWindow* window);

enum WindowMessageKind : uint32_t {
    kWindowNone = 0,
    kWindowActivateApp = 1, // wParam 1 the application gained the focus, 0 lost it
    kWindowActivate = 2,    // wParam 1 the window became active, 0 inactive
    kWindowPaint = 3,       // the window needs drawing again
    kWindowMove = 4,        // wParam, lParam: the client area's new left and top
    kWindowSize = 5,        // wParam, lParam: the client area's new width and height
    kWindowClose = 6,       // the user (or a signal, or code) asks the window to close
    kWindowQuit = 7,        // ends the message loop; wParam: the exit code
    kWindowSysCommand = 8,  // wParam: one of the kSysCommand values below
};

// System commands, with the values the game compares against. The window manager has already
// moved, sized, maximized or minimized the window when the command arrives; a refused command
// is undone (see DispatchWindowMessage). Screen-saver and monitor-power requests never arrive
// here: the screen saver is switched off through SetScreenSaverEnabled instead.
enum : uint32_t {
    kSysCommandSize = 0xF000,
    kSysCommandMove = 0xF010,
    kSysCommandMinimize = 0xF020,
    kSysCommandMaximize = 0xF030,
    kSysCommandRestore = 0xF120,
    kSysCommandScreenSave = 0xF140,
    kSysCommandMonitorPower = 0xF170,
};

struct WindowMessage {
    uint32_t kind;
    int64_t wParam;
    int64_t lParam;
};

// The window's procedure. Its result is the message's result; for kWindowSysCommand non-zero
// refuses the command.
using WindowProc = int64_t (*)(PlatformWindow* window, const WindowMessage& message, void* pUser);
void SetWindowProc(PlatformWindow* window, WindowProc proc, void* pUser);

// Every SDL keyboard, mouse and text event, handed over as it is taken from SDL (an SDL_Event*)
// before the window messages are made; for the platform's input module. Null removes it.
using InputEventHook = void (*)(const void* sdlEvent, void* pUser);
void SetInputEventHook(InputEventHook hook, void* pUser);

// Appends a message made from an input event to the messages being gathered (main thread, from
// the input event hook): it comes after those made from earlier events.
void QueueWindowMessage(PlatformWindow* window, const WindowMessage& message);

// Takes the next message if one is waiting: 1 with it, 0 when none.
int PeekWindowMessage(PlatformWindow* window, WindowMessage& out);
// Sleeps until a message arrives and takes it: 1 with it, 0 when it is kWindowQuit.
int WaitWindowMessage(PlatformWindow* window, WindowMessage& out);
// Hands the message to the window's procedure and returns its result. A refused system command
// is undone here: the window goes back to its place and size, or out of the maximized or
// minimized state. An allowed move or size is followed by its kWindowMove or kWindowSize.
int64_t DispatchWindowMessage(PlatformWindow* window, const WindowMessage& message);
// The same, now, without the queue (a message sent and answered at once).
int64_t SendWindowMessage(PlatformWindow* window, const WindowMessage& message);
// Dispatches every message already waiting and returns; used by long operations so that the
// window stays responsive. A quit message stays in the queue for the main loop. Returns 0.
int PumpPendingMessages(PlatformWindow* window);
// Appends a message to the queue (any thread); 1 when it was queued.
int PostWindowMessage(PlatformWindow* window, const WindowMessage& message);
int PostQuitMessage(PlatformWindow* window, int exitCode);

// The offscreen and dummy drivers (and a desktop without a window manager) never give the shown
// window the focus. When no focus event has come this long after the window was shown, the
// activation messages are made as if it had; 0 for the headless drivers.
constexpr uint32_t kActivationGraceMs = 500;

} // namespace platform
