/*
 * Turns SDL's events for a single native window into window messages and runs them through the
 * program's window procedure. Peek and wait calls take from the window's own deque and refill it
 * from SDL's queue when it is empty; posted messages travel through SDL's queue as a user event.
 * Changes made by the user arrive as system commands, which dispatching accepts or undoes by the
 * procedure's result, so a command that is taken must also be dispatched. Video start and stop are
 * counted, and the window holds one count of its own.
 */
#include "platform/Window.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform {
namespace window_internal {

// A programmatic move or size is followed by window-manager events that may report passing
// states; for this long they are taken as the new placement rather than as the user's commands.
constexpr uint32_t kSettleMs = 500;
// How often a headless wait looks at SDL's queue for signals turned into quit events.
constexpr int kHeadlessPollMs = 50;

// headless means something only while started is above 0. postedEvent survives StopVideo, so a
// restart uses the same event number. window is the one live window; CreatePlatformWindow refuses
// a second.
struct VideoState {
    int started = 0; // StartVideo calls still to be matched by StopVideo
    int headless = 0;
    uint32_t postedEvent = uint32_t(-1); // SDL user event carrying posted messages
    PlatformWindow* window = nullptr;
    InputEventHook inputHook = nullptr;
    void* pInputUser = nullptr;
};
VideoState g_Video;

// Posts made while the main thread sleeps in a headless wait wake it through this.
std::mutex g_PostMutex;
std::condition_variable g_PostSignal;
uint64_t g_PostCount = 0;

bool DisplayPresent() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

uint64_t PostCount() {
    std::lock_guard<std::mutex> lock(g_PostMutex);
    return g_PostCount;
}

bool IsHeadlessDriver(const char* name) {
    return name && (std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0);
}

// The hint lasts for this one attempt, so a failed driver is not still requested on the next try.
// With null SDL chooses for itself.
int InitVideoWith(const char* driver) {
    if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, driver);
    const int result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    if (driver) SDL_SetHint(SDL_HINT_VIDEODRIVER, nullptr);
    return result == 0;
}

} // namespace window_internal
} // namespace platform

struct PlatformWindow {
    SDL_Window* window = nullptr;
    uint32_t windowId = 0;
    int openGl = 0;
    platform::WindowProc proc = nullptr;
    void* pUser = nullptr;

    // Placement saved when full-screen style went on, restored when it goes off.
    int fullScreen = 0;
    int savedX = 0, savedY = 0, savedW = 0, savedH = 0;
    int savedBordered = 1;

    // The placement the program set or allowed last; moves and sizes that differ from it are the
    // user's (system commands).
    int placedX = 0, placedY = 0, placedW = 0, placedH = 0;
    uint32_t settleUntil = 0;

    // Activation stand-in: armed when the window is shown, cleared by a real focus event.
    int activationArmed = 0;
    uint32_t activationDue = 0;

    // Messages made from SDL events, not yet taken.
    std::deque<platform::WindowMessage> pending;
};

namespace platform {
namespace window_internal {

// Reads the placement back from SDL, so it must run after the calls that change the window. It
// also opens the settling period: called at tick 1000, Settling holds through 1499 and ends at
// 1500.
void NotePlacement(PlatformWindow* window) {
    SDL_GetWindowPosition(window->window, &window->placedX, &window->placedY);
    SDL_GetWindowSize(window->window, &window->placedW, &window->placedH);
    window->settleUntil = SDL_GetTicks() + kSettleMs;
}

bool Settling(const PlatformWindow* window) {
    return !SDL_TICKS_PASSED(SDL_GetTicks(), window->settleUntil);
}

// Schedules an activation in case no focus event comes. Headless the grace is 0, so the next
// Gather that finds nothing else pending activates at once.
void ArmActivation(PlatformWindow* window) {
    if (SDL_GetWindowFlags(window->window) & SDL_WINDOW_INPUT_FOCUS) return;
    window->activationArmed = 1;
    window->activationDue = SDL_GetTicks() + (g_Video.headless ? 0 : kActivationGraceMs);
}

void Push(PlatformWindow* window, uint32_t kind, int64_t wParam, int64_t lParam) {
    window->pending.push_back(WindowMessage{kind, wParam, lParam});
}

// Disarming keeps a real focus event from being followed by a second, made-up activation. The
// order is mirrored: application before window when gaining, window before application when
// losing.
void PushActivation(PlatformWindow* window, int active) {
    window->activationArmed = 0;
    if (active) {
        Push(window, kWindowActivateApp, 1, 0);
        Push(window, kWindowActivate, 1, 0);
    } else {
        Push(window, kWindowActivate, 0, 0);
        Push(window, kWindowActivateApp, 0, 0);
    }
}

bool IsInputEvent(uint32_t type) {
    return (type >= SDL_KEYDOWN && type < SDL_JOYAXISMOTION);
}

void TranslateWindowEvent(PlatformWindow* window, const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
        ArmActivation(window);
        Push(window, kWindowPaint, 0, 0);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        Push(window, kWindowPaint, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        PushActivation(window, 1);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        PushActivation(window, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        // Example: placed at 100,100 and settled, a drag to 140,100 becomes kSysCommandMove. The
        // command carries no coordinates, and the placed position stays 100,100 so that Undo can
        // return to it.
        if (Settling(window) || (e.data1 == window->placedX && e.data2 == window->placedY)) {
            window->placedX = e.data1;
            window->placedY = e.data2;
            Push(window, kWindowMove, e.data1, e.data2);
        } else {
            Push(window, kWindowSysCommand, kSysCommandMove, 0);
        }
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        // SDL sends this event for the program's own size calls too. After an Undo the size equals
        // the placed one and passes as plain kWindowSize, not as another command.
        if (Settling(window) || (e.data1 == window->placedW && e.data2 == window->placedH)) {
            window->placedW = e.data1;
            window->placedH = e.data2;
            Push(window, kWindowSize, e.data1, e.data2);
        } else {
            Push(window, kWindowSysCommand, kSysCommandSize, 0);
        }
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        Push(window, kWindowSysCommand, kSysCommandMaximize, 0);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        Push(window, kWindowSysCommand, kSysCommandMinimize, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        Push(window, kWindowSysCommand, kSysCommandRestore, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE:
        Push(window, kWindowClose, 0, 0);
        break;
    default:
        break;
    }
}

void Translate(PlatformWindow* window, const SDL_Event& event) {
    if (event.type == g_Video.postedEvent) {
        Push(window, uint32_t(event.user.code), int64_t(intptr_t(event.user.data1)),
             int64_t(intptr_t(event.user.data2)));
        return;
    }
    if (event.type == SDL_WINDOWEVENT) {
        if (event.window.windowID == window->windowId) TranslateWindowEvent(window, event.window);
        return;
    }
    if (event.type == SDL_QUIT) {
        // A signal (SIGINT, SIGTERM) or the desktop's logout: the same path as closing the
        // window. Closing the window itself sends only the window event (see StartVideo).
        Push(window, kWindowClose, 0, 0);
        return;
    }
    // Input makes no message. The event is a local of the calling function, so the hook must copy
    // what it needs and not keep the pointer.
    if (IsInputEvent(event.type) && g_Video.inputHook)
        g_Video.inputHook(&event, g_Video.pInputUser);
}

// Turns every event SDL holds into messages; 1 when at least one message is pending after.
bool Gather(PlatformWindow* window) {
    SDL_PumpEvents();
    SDL_Event event;
    // Stops at the first event that yields a message and leaves the rest with SDL, so messages
    // added while dispatching are taken before later SDL events. Input yields none, so a run of it
    // reaches the hook in one go.
    while (window->pending.empty() &&
           SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        Translate(window, event);
    if (window->pending.empty() && window->activationArmed &&
        SDL_TICKS_PASSED(SDL_GetTicks(), window->activationDue))
        PushActivation(window, 1);
    return !window->pending.empty();
}

bool TakePending(PlatformWindow* window, WindowMessage& out) {
    if (window->pending.empty()) return false;
    out = window->pending.front();
    window->pending.pop_front();
    return true;
}

// Blocks until SDL has an event or a post arrives; at most maxMs (negative: no limit). seen is
// the post count read before the queue was last looked at, so a post in between is not missed.
void SleepForMessage(PlatformWindow* window, int maxMs, uint64_t seen) {
    if (g_Video.headless) {
        // The headless drivers cannot block in SDL (it would poll every millisecond): sleep on
        // the posts instead, looking at SDL's queue now and then for signals.
        int wait = maxMs < 0 || maxMs > kHeadlessPollMs ? kHeadlessPollMs : maxMs;
        std::unique_lock<std::mutex> lock(g_PostMutex);
        // The predicate ignores spurious wakeups. Returning with nothing is allowed, since
        // WaitWindowMessage looks at the queues again.
        g_PostSignal.wait_for(lock, std::chrono::milliseconds(wait),
                              [seen] { return g_PostCount != seen; });
        return;
    }
    SDL_Event event;
    const int got = maxMs < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, maxMs);
    // The wait has already removed the event from SDL's queue; without this it would be lost.
    if (got) Translate(window, event);
}

// Puts the window back after the procedure refused a command, from the placement
// TranslateWindowEvent left untouched. A refused restore is not reversed.
void Undo(PlatformWindow* window, uint32_t command) {
    SDL_Window* sdl = window->window;
    switch (command) {
    case kSysCommandMove:
        SDL_SetWindowPosition(sdl, window->placedX, window->placedY);
        break;
    case kSysCommandSize:
        SDL_SetWindowSize(sdl, window->placedW, window->placedH);
        break;
    case kSysCommandMaximize:
    case kSysCommandMinimize:
        SDL_RestoreWindow(sdl);
        break;
    default:
        break;
    }
}

// Adopts the placement the user chose. Once it is recorded, a further event with the same numbers
// is not reported as a new command. A minimize records nothing and sends no follow-up.
void Accept(PlatformWindow* window, uint32_t command) {
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window->window, &x, &y);
    SDL_GetWindowSize(window->window, &w, &h);
    // The follow-up message comes next, before anything else waiting.
    if (command == kSysCommandMove) {
        window->placedX = x;
        window->placedY = y;
        window->pending.push_front(WindowMessage{kWindowMove, x, y});
    } else if (command == kSysCommandSize || command == kSysCommandMaximize ||
               command == kSysCommandRestore) {
        window->placedX = x;
        window->placedY = y;
        window->placedW = w;
        window->placedH = h;
        window->pending.push_front(WindowMessage{kWindowSize, w, h});
    }
}

} // namespace window_internal

using namespace window_internal;

void* GetNativeWindow(PlatformWindow* window) {
    return window ? window->window : nullptr;
}

int GetClientRect(PlatformWindow* window, WindowRect* out) {
    if (!window || !window->window || !out) return 0;
    int x = 0, y = 0, w = 0, h = 0;
    // SDL's window position is the client area's origin, not the frame's.
    SDL_GetWindowPosition(window->window, &x, &y);
    SDL_GetWindowSize(window->window, &w, &h);
    out->left = x;
    out->top = y;
    out->right = x + w;
    out->bottom = y + h;
    return 1;
}

// Converts an outer frame to the client area SDL works with. A frame from 100,100 to 900,700 with
// borders of 30 on top and 5 elsewhere gives 790 by 565 at 105,130.
void PlaceWindow(PlatformWindow* window, const WindowRect& frame) {
    if (!window || !window->window) return;
    int top = 0, left = 0, bottom = 0, right = 0;
    // Borders are unknown (error) until the window manager has decorated the window: 0 then.
    if (SDL_GetWindowBordersSize(window->window, &top, &left, &bottom, &right) != 0)
        top = left = bottom = right = 0;
    int w = (frame.right - frame.left) - left - right;
    int h = (frame.bottom - frame.top) - top - bottom;
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    SDL_SetWindowAlwaysOnTop(window->window, SDL_FALSE);
    SDL_SetWindowSize(window->window, w, h);
    SDL_SetWindowPosition(window->window, frame.left + left, frame.top + top);
    SDL_ShowWindow(window->window);
    NotePlacement(window);
}

void SetFullScreenStyle(PlatformWindow* window, int on) {
    if (!window || !window->window) return;
    SDL_Window* sdl = window->window;
    if (on) {
        // Only the first switch saves; a repeated one would overwrite the windowed placement with
        // the full-screen one.
        if (!window->fullScreen) {
            SDL_GetWindowPosition(sdl, &window->savedX, &window->savedY);
            SDL_GetWindowSize(sdl, &window->savedW, &window->savedH);
            window->savedBordered = (SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS) ? 0 : 1;
            window->fullScreen = 1;
        }
        SDL_SetWindowBordered(sdl, SDL_FALSE);
        SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
        NotePlacement(window);
        return;
    }
    if (!window->fullScreen) return;
    window->fullScreen = 0;
    // Full-screen mode ends first, so that border, size and position act on an ordinary window.
    // NotePlacement then lets the resulting events pass as placement.
    SDL_SetWindowFullscreen(sdl, 0);
    SDL_SetWindowBordered(sdl, window->savedBordered ? SDL_TRUE : SDL_FALSE);
    if (window->savedW > 0 && window->savedH > 0)
        SDL_SetWindowSize(sdl, window->savedW, window->savedH);
    SDL_SetWindowPosition(sdl, window->savedX, window->savedY);
    NotePlacement(window);
}

// Falls back to display 0 without a window or when its display is unknown. Both sizes are 0 when
// video is not running or the query fails.
void GetDisplaySize(PlatformWindow* window, uint32_t* width, uint32_t* height) {
    int display = 0;
    if (window && window->window) {
        display = SDL_GetWindowDisplayIndex(window->window);
        if (display < 0) display = 0;
    }
    SDL_DisplayMode mode{};
    uint32_t w = 0, h = 0;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(display, &mode) == 0 &&
        mode.w > 0 && mode.h > 0) {
        w = uint32_t(mode.w);
        h = uint32_t(mode.h);
    }
    if (width) *width = w;
    if (height) *height = h;
}

// Each successful call needs its own StopVideo. A failed one leaves the count at 0 and must not be
// matched.
int StartVideo() {
    if (g_Video.started > 0) {
        ++g_Video.started;
        return 1;
    }
    // Closing the window is a close request, never a quit of its own; the screen saver is the
    // frame's to switch off.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    const char* chosen = std::getenv("SDL_VIDEODRIVER");
    bool ok;
    // A driver named in the environment is used or the start fails, with no fallback. Otherwise an
    // announced display is tried first, then offscreen, then dummy.
    if (chosen && *chosen)
        ok = InitVideoWith(nullptr);
    else if (DisplayPresent())
        ok = InitVideoWith(nullptr) || InitVideoWith("offscreen") || InitVideoWith("dummy");
    else
        ok = InitVideoWith("offscreen") || InitVideoWith("dummy");
    if (!ok) return 0;
    g_Video.headless = IsHeadlessDriver(SDL_GetCurrentVideoDriver()) ? 1 : 0;
    // Registered once and kept, because each SDL_RegisterEvents call uses up another number. When
    // none are left, video is shut down again, as posting could not work.
    if (g_Video.postedEvent == uint32_t(-1)) g_Video.postedEvent = SDL_RegisterEvents(1);
    if (g_Video.postedEvent == uint32_t(-1)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 0;
    }
    g_Video.started = 1;
    return 1;
}

void StopVideo() {
    if (g_Video.started <= 0) return;
    if (--g_Video.started > 0) return;
    // The window must go before SDL's video does. The count is already 0, so DestroyPlatformWindow
    // does not call back into here.
    if (g_Video.window) DestroyPlatformWindow(g_Video.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    g_Video.headless = 0;
}

const char* GetVideoDriverName() {
    const char* name = g_Video.started > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

int IsHeadlessVideo() {
    return g_Video.started > 0 && g_Video.headless;
}

void SetScreenSaverEnabled(int on) {
    if (on)
        SDL_EnableScreenSaver();
    else
        SDL_DisableScreenSaver();
}

int IsScreenSaverEnabled() {
    return SDL_IsScreenSaverEnabled() ? 1 : 0;
}

namespace {
int g_SystemCursorShown = 1;
}

void ShowSystemCursor(int on) {
    g_SystemCursorShown = on ? 1 : 0;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE);
}

int IsSystemCursorShown() {
    return g_SystemCursorShown;
}

PlatformWindow* CreatePlatformWindow(const char* title, int x, int y, int width, int height,
                                     uint32_t flags) {
    if (g_Video.window || width <= 0 || height <= 0) return nullptr;
    if (!StartVideo()) return nullptr;
    Uint32 sdlFlags = (flags & kWindowHidden) ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (flags & kWindowBorderless) sdlFlags |= SDL_WINDOW_BORDERLESS;
    SDL_Window* sdl = nullptr;
    int openGl = 0;
    if (flags & kWindowOpenGl) {
        sdl =
            SDL_CreateWindow(title ? title : "", x, y, width, height, sdlFlags | SDL_WINDOW_OPENGL);
        openGl = sdl ? 1 : 0;
    }
    // A plain window replaces an OpenGL one that could not be made, so a caller that asked for
    // kWindowOpenGl must check IsOpenGlWindow.
    if (!sdl) sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, sdlFlags);
    if (!sdl) {
        StopVideo();
        return nullptr;
    }
    PlatformWindow* window = new PlatformWindow;
    window->window = sdl;
    window->windowId = SDL_GetWindowID(sdl);
    window->openGl = openGl;
    NotePlacement(window);
    g_Video.window = window;
    if (!(flags & kWindowHidden)) ArmActivation(window);
    return window;
}

void DestroyPlatformWindow(PlatformWindow* window) {
    if (!window) return;
    // Cleared before StopVideo runs below, which would otherwise find the pointer and destroy the
    // window a second time.
    if (g_Video.window == window) g_Video.window = nullptr;
    SDL_DestroyWindow(window->window);
    delete window;
    // Balances the StartVideo of CreatePlatformWindow; a StopVideo that already reached zero
    // destroyed the window itself and is not repeated.
    if (g_Video.started > 0) StopVideo();
}

int IsOpenGlWindow(PlatformWindow* window) {
    return window ? window->openGl : 0;
}

void ShowGameWindow(PlatformWindow* window) {
    if (!window) return;
    SDL_ShowWindow(window->window);
    SDL_RaiseWindow(window->window);
    if (!window->activationArmed) ArmActivation(window);
}

void SetWindowProc(PlatformWindow* window, WindowProc proc, void* pUser) {
    if (!window) return;
    window->proc = proc;
    window->pUser = pUser;
}

void SetInputEventHook(InputEventHook hook, void* pUser) {
    g_Video.inputHook = hook;
    g_Video.pInputUser = pUser;
}

// Goes straight into the window's deque with no lock and no wakeup, so it is for the thread that
// takes the messages.
void QueueWindowMessage(PlatformWindow* window, const WindowMessage& message) {
    if (window) window->pending.push_back(message);
}

int PeekWindowMessage(PlatformWindow* window, WindowMessage& out) {
    if (!window) return 0;
    if (window->pending.empty()) Gather(window);
    return TakePending(window, out) ? 1 : 0;
}

// Loops because a sleep may end with only input or nothing at all. Returns 0 for quit, with the
// exit code in out.wParam; a null window gives a quit too, which ends the caller's loop.
int WaitWindowMessage(PlatformWindow* window, WindowMessage& out) {
    if (!window) {
        out = WindowMessage{kWindowQuit, 0, 0};
        return 0;
    }
    for (;;) {
        const uint64_t seen = PostCount();
        if (!window->pending.empty() || Gather(window)) break;
        int limit = -1;
        if (window->activationArmed) {
            // The signed difference survives tick wraparound. Due at 1000, tick 900 limits the
            // sleep to 100 ms; tick 1010 gives -10, raised to 0 because a negative limit means
            // none.
            const int32_t left = int32_t(window->activationDue - SDL_GetTicks());
            limit = left > 0 ? left : 0;
        }
        SleepForMessage(window, limit, seen);
    }
    TakePending(window, out);
    return out.kind == kWindowQuit ? 0 : 1;
}

// For a system command a nonzero result refuses it and 0, also the result without a procedure,
// accepts it. In the drag to 140,100, a 0 makes kWindowMove with 140,100 the next message taken.
int64_t DispatchWindowMessage(PlatformWindow* window, const WindowMessage& message) {
    if (!window) return 0;
    const int64_t result = window->proc ? window->proc(window, message, window->pUser) : 0;
    if (message.kind == kWindowSysCommand) {
        if (result != 0)
            Undo(window, uint32_t(message.wParam));
        else
            Accept(window, uint32_t(message.wParam));
    }
    return result;
}

int64_t SendWindowMessage(PlatformWindow* window, const WindowMessage& message) {
    return DispatchWindowMessage(window, message);
}

int PumpPendingMessages(PlatformWindow* window) {
    if (!window) return 0;
    WindowMessage message;
    while (PeekWindowMessage(window, message)) {
        if (message.kind == kWindowQuit) {
            // Quit is not dispatched but put back for the caller's own loop. Until it is taken,
            // further pumps stop here at once.
            window->pending.push_front(message);
            break;
        }
        DispatchWindowMessage(window, message);
    }
    return 0;
}

// Uses SDL's queue, which other threads may push to, instead of the unlocked deque. Both
// parameters travel as pointers and so keep only pointer width; Translate unpacks them.
int PostWindowMessage(PlatformWindow* window, const WindowMessage& message) {
    if (!window || g_Video.postedEvent == uint32_t(-1)) return 0;
    SDL_Event event{};
    event.type = g_Video.postedEvent;
    event.user.code = int32_t(message.kind);
    event.user.data1 = reinterpret_cast<void*>(intptr_t(message.wParam));
    event.user.data2 = reinterpret_cast<void*>(intptr_t(message.lParam));
    if (SDL_PushEvent(&event) != 1) return 0;
    {
        // Counted only once the event is queued. Counting first would let a headless wait read the
        // new count, find no event and then sleep although one was arriving.
        std::lock_guard<std::mutex> lock(g_PostMutex);
        ++g_PostCount;
    }
    g_PostSignal.notify_all();
    return 1;
}

// Joins the end of SDL's queue, so events already there are translated before the quit.
int PostQuitMessage(PlatformWindow* window, int exitCode) {
    return PostWindowMessage(window, WindowMessage{kWindowQuit, exitCode, 0});
}

} // namespace platform
