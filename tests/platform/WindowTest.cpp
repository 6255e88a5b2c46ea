/*
 * Checks the window layer and its message queue on SDL's dummy video driver, so no desktop is
 * needed. Tests post messages or push SDL events, then take the resulting messages by peeking,
 * waiting or pumping. Dispatched and sent messages reach RecordingProc, which stores them in the
 * Recorder that the checks read. A window announces its activation soon after it is shown, so most
 * tests take those messages first to start from a known queue.
 */
#include "platform/Window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace window_test {

using platform::WindowMessage;

// The messages a window's procedure saw, and the system commands it refuses.
struct Recorder {
    std::vector<WindowMessage> seen;
    bool refuseMoves = false;
};

// A result of 1 for a system command refuses it, and 0 lets it happen. The message is stored
// before that choice, so refused commands are counted too.
int64_t RecordingProc(PlatformWindow*, const WindowMessage& message, void* pUser) {
    Recorder* recorder = static_cast<Recorder*>(pUser);
    recorder->seen.push_back(message);
    if (message.kind == platform::kWindowSysCommand && recorder->refuseMoves &&
        (message.wParam == platform::kSysCommandMove ||
         message.wParam == platform::kSysCommandSize))
        return 1;
    return 0;
}

// How often this thread has gone to sleep: a loop that polls wakes up every few milliseconds.
long ThreadSleeps() {
    // Voluntary context switches go up when the thread blocks. RUSAGE_THREAD limits the count to
    // the calling thread, so other threads do not disturb it.
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

// Peeks until a message comes or the time is up: 1 with it.
int PeekWithin(PlatformWindow* window, WindowMessage& out, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The loop peeks before it looks at the clock, so even a time of 0 gives one attempt. The
    // steady clock keeps a change of the system time from stretching or cutting the wait.
    do {
        if (platform::PeekWindowMessage(window, out)) return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Headless, as CI runs it, whatever the developer's desktop.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        // SDL reads SDL_VIDEODRIVER when its video part starts, so the variable has to be set
        // before the window is made.
        m_pWindow = platform::CreatePlatformWindow("Kaidomar", 10, 20, 320, 240,
                                                   platform::kWindowBorderless);
        ASSERT_NE(m_pWindow, nullptr);
        platform::SetWindowProc(m_pWindow, RecordingProc, &m_Recorder);
    }
    void TearDown() override { platform::DestroyPlatformWindow(m_pWindow); }

    // Takes messages until the two activation messages have come (and fails when they do not).
    void TakeActivation() {
        WindowMessage message{};
        bool app = false, window = false;
        while (!(app && window) && PeekWithin(m_pWindow, message, 2000)) {
            if (message.kind == platform::kWindowActivateApp && message.wParam == 1) app = true;
            // Taking the value of app enforces the order: a window activation that comes before
            // the application's does not count. Each message has up to 2 seconds to arrive.
            if (message.kind == platform::kWindowActivate && message.wParam == 1) window = app;
        }
        ASSERT_TRUE(app && window) << "no activation after the window was shown";
    }

    PlatformWindow* m_pWindow = nullptr;
    // The window procedure holds a pointer to this member, which stays valid because TearDown
    // destroys the window before the fixture's members go.
    Recorder m_Recorder;
};

TEST_F(GameWindow, IsMadeOnceWithItsSizeAndTheHeadlessDriver) {
    EXPECT_NE(platform::GetNativeWindow(m_pWindow), nullptr);
    EXPECT_EQ(platform::IsHeadlessVideo(), 1);
    EXPECT_STREQ(SDL_GetWindowTitle(static_cast<SDL_Window*>(platform::GetNativeWindow(m_pWindow))),
                 "Kaidomar");
    platform::WindowRect client{};
    ASSERT_EQ(platform::GetClientRect(m_pWindow, &client), 1);
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);
    // While the fixture's window exists, a second one is refused.
    EXPECT_EQ(platform::CreatePlatformWindow("Kaidomar", 0, 0, 320, 240, 0), nullptr);
    // Starting from 0 shows that the call really filled in both values.
    uint32_t width = 0, height = 0;
    platform::GetDisplaySize(m_pWindow, &width, &height);
    EXPECT_GT(width, 0u);
    EXPECT_GT(height, 0u);
    EXPECT_EQ(platform::GetClientRect(nullptr, &client), 0);
    EXPECT_EQ(platform::GetNativeWindow(nullptr), nullptr);
}

TEST_F(GameWindow, TheShownWindowIsActivatedWithoutAFocusEvent) {
    // The headless driver sends no focus: without the stand-in a game would wait for its first
    // activation forever.
    WindowMessage message{};
    bool activated = false;
    while (!activated && PeekWithin(m_pWindow, message, 2000))
        activated = message.kind == platform::kWindowActivateApp && message.wParam == 1;
    EXPECT_TRUE(activated);
    // The window's own activation has to be the very next message after the application's.
    EXPECT_TRUE(PeekWithin(m_pWindow, message, 200));
    EXPECT_EQ(message.kind, uint32_t(platform::kWindowActivate));
    EXPECT_EQ(message.wParam, 1);
    // Once.
    while (platform::PeekWindowMessage(m_pWindow, message))
        EXPECT_NE(message.kind, uint32_t(platform::kWindowActivateApp));
}

TEST(Window, AHiddenWindowIsActivatedWhenShown) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The dummy driver has no OpenGL: the window is still made, without it.
    PlatformWindow* window = platform::CreatePlatformWindow(
        "Kaidomar", 0, 0, 64, 48, platform::kWindowHidden | platform::kWindowOpenGl);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(platform::IsOpenGlWindow(window), 0);
    WindowMessage message{};
    // Runs until 100 ms pass without a message, which gives a wrong activation time to appear.
    while (PeekWithin(window, message, 100))
        EXPECT_NE(message.kind, uint32_t(platform::kWindowActivateApp)) << "activated unseen";
    platform::ShowGameWindow(window);
    bool activated = false;
    while (!activated && PeekWithin(window, message, 2000))
        activated = message.kind == platform::kWindowActivateApp && message.wParam == 1;
    EXPECT_TRUE(activated);
    platform::DestroyPlatformWindow(window);
    EXPECT_STREQ(platform::GetVideoDriverName(), "");
}

TEST_F(GameWindow, PostedMessagesComeInOrderAndQuitEndsTheWait) {
    // With the activation messages gone, the posted ones are the first in the queue.
    TakeActivation();
    ASSERT_EQ(platform::PostWindowMessage(m_pWindow, {platform::kWindowPaint, 0, 0}), 1);
    ASSERT_EQ(platform::PostWindowMessage(m_pWindow, {platform::kWindowClose, 0, 0}), 1);
    ASSERT_EQ(platform::PostQuitMessage(m_pWindow, 3), 1);
    WindowMessage message{};
    ASSERT_EQ(platform::PeekWindowMessage(m_pWindow, message), 1);
    EXPECT_EQ(message.kind, uint32_t(platform::kWindowPaint));
    ASSERT_EQ(platform::WaitWindowMessage(m_pWindow, message), 1);
    EXPECT_EQ(message.kind, uint32_t(platform::kWindowClose));
    // The result 0 marks the quit message, while others give 1. The exit code 3 given to
    // PostQuitMessage arrives in wParam.
    EXPECT_EQ(platform::WaitWindowMessage(m_pWindow, message), 0);
    EXPECT_EQ(message.kind, uint32_t(platform::kWindowQuit));
    EXPECT_EQ(message.wParam, 3);
    // Waiting took the quit message off the queue, so nothing is left.
    EXPECT_EQ(platform::PeekWindowMessage(m_pWindow, message), 0);
}

TEST_F(GameWindow, WaitingSleepsUntilAPostFromAnotherThread) {
    TakeActivation();
    std::thread poster([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        platform::PostWindowMessage(m_pWindow, {platform::kWindowClose, 7, 8});
    });
    // The clock starts after the thread does, so the measured time can fall a little short of the
    // poster's 300 ms; the check below therefore asks for 250.
    const auto start = std::chrono::steady_clock::now();
    const long sleepsBefore = ThreadSleeps();
    WindowMessage message{};
    const int result = platform::WaitWindowMessage(m_pWindow, message);
    const long sleeps = ThreadSleeps() - sleepsBefore;
    const auto waited = std::chrono::steady_clock::now() - start;
    // The thread must be joined before its object is destroyed, or the program would be
    // terminated.
    poster.join();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(message.kind, uint32_t(platform::kWindowClose));
    EXPECT_EQ(message.wParam, 7);
    EXPECT_EQ(message.lParam, 8);
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    // Polling every millisecond wakes up some 300 times; a sleeping wait a handful.
    EXPECT_LT(sleeps, 40) << "the wait polls instead of sleeping";
}

TEST_F(GameWindow, PumpingDispatchesWhatWaitsAndLeavesQuit) {
    TakeActivation();
    m_Recorder.seen.clear();
    // The quit message sits between the second and third of the other messages. Pumping has to
    // dispatch the two before it, stop there with 0 and leave both the quit and the last paint,
    // marked by wParam 1, in the queue.
    platform::PostWindowMessage(m_pWindow, {platform::kWindowPaint, 0, 0});
    platform::PostWindowMessage(m_pWindow, {platform::kWindowActivateApp, 0, 0});
    platform::PostQuitMessage(m_pWindow, 0);
    platform::PostWindowMessage(m_pWindow, {platform::kWindowPaint, 1, 0});
    EXPECT_EQ(platform::PumpPendingMessages(m_pWindow), 0);
    ASSERT_EQ(m_Recorder.seen.size(), 2u);
    EXPECT_EQ(m_Recorder.seen[0].kind, uint32_t(platform::kWindowPaint));
    EXPECT_EQ(m_Recorder.seen[1].kind, uint32_t(platform::kWindowActivateApp));
    WindowMessage message{};
    // The quit message is still first in line, and the paint message behind it follows.
    EXPECT_EQ(platform::WaitWindowMessage(m_pWindow, message), 0);
    ASSERT_EQ(platform::PeekWindowMessage(m_pWindow, message), 1);
    EXPECT_EQ(message.wParam, 1);

    // Sent messages reach the procedure at once, past the queue.
    m_Recorder.seen.clear();
    // Nothing is pumped between this call and the check, so the procedure must have run inside the
    // call.
    platform::SendWindowMessage(m_pWindow, {platform::kWindowClose, 0, 0});
    ASSERT_EQ(m_Recorder.seen.size(), 1u);
    EXPECT_EQ(m_Recorder.seen[0].kind, uint32_t(platform::kWindowClose));
}

TEST_F(GameWindow, TheQuitSignalIsACloseRequest) {
    TakeActivation();
    SDL_Event quit{};
    quit.type = SDL_QUIT; // what SDL makes of SIGTERM and SIGINT
    // SDL copies the event into its queue, so the local variable may go out of scope.
    SDL_PushEvent(&quit);
    WindowMessage message{};
    ASSERT_EQ(platform::PeekWindowMessage(m_pWindow, message), 1);
    EXPECT_EQ(message.kind, uint32_t(platform::kWindowClose));
}

// What a window manager does when the user drags the window: it moves it, then says so. (The
// dummy driver reports sizes itself but not moves.)
void UserMoves(SDL_Window* sdl, int x, int y) {
    SDL_SetWindowPosition(sdl, x, y);
    SDL_Event moved{};
    moved.type = SDL_WINDOWEVENT;
    moved.window.event = SDL_WINDOWEVENT_MOVED;
    // The window id ties the event to this window; data1 and data2 carry the new position.
    moved.window.windowID = SDL_GetWindowID(sdl);
    moved.window.data1 = x;
    moved.window.data2 = y;
    SDL_PushEvent(&moved);
}

TEST_F(GameWindow, RefusedMovesAndSizesAreUndone) {
    TakeActivation();
    SDL_Window* sdl = static_cast<SDL_Window*>(platform::GetNativeWindow(m_pWindow));
    // Past the time in which the program's own placement settles.
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::kActivationGraceMs + 100));
    WindowMessage message{};
    // Empties the queue, so that messages from before the refusal are not dispatched into the
    // record.
    while (platform::PeekWindowMessage(m_pWindow, message)) {
    }

    m_Recorder.refuseMoves = true;
    m_Recorder.seen.clear();
    UserMoves(sdl, 100, 120);
    SDL_SetWindowSize(sdl, 400, 300);
    while (PeekWithin(m_pWindow, message, 100)) platform::DispatchWindowMessage(m_pWindow, message);
    // One move and one size change were made, so the procedure should be asked twice. A size
    // message may still arrive, but it has to carry the old width of 320.
    int commands = 0;
    for (const WindowMessage& seen : m_Recorder.seen) {
        if (seen.kind == platform::kWindowSysCommand) ++commands;
        EXPECT_NE(seen.kind, uint32_t(platform::kWindowMove)) << "a refused move was reported";
        if (seen.kind == platform::kWindowSize) {
            EXPECT_EQ(seen.wParam, 320);
        }
    }
    EXPECT_EQ(commands, 2);
    platform::WindowRect client{};
    platform::GetClientRect(m_pWindow, &client);
    // Both changes are undone: the window is back at 10, 20 with 320 by 240, as SetUp made it.
    EXPECT_EQ(client.left, 10);
    EXPECT_EQ(client.top, 20);
    EXPECT_EQ(client.right - client.left, 320);
    EXPECT_EQ(client.bottom - client.top, 240);

    // Allowed, they stay and are reported.
    m_Recorder.refuseMoves = false;
    m_Recorder.seen.clear();
    UserMoves(sdl, 100, 120);
    SDL_SetWindowSize(sdl, 400, 300);
    while (PeekWithin(m_pWindow, message, 100)) platform::DispatchWindowMessage(m_pWindow, message);
    platform::GetClientRect(m_pWindow, &client);
    EXPECT_EQ(client.left, 100);
    EXPECT_EQ(client.right - client.left, 400);
    bool moved = false, sized = false;
    for (const WindowMessage& seen : m_Recorder.seen) {
        // Looks for at least one matching report of each kind, because other messages may come
        // between them.
        moved = moved ||
                (seen.kind == platform::kWindowMove && seen.wParam == 100 && seen.lParam == 120);
        sized = sized ||
                (seen.kind == platform::kWindowSize && seen.wParam == 400 && seen.lParam == 300);
    }
    EXPECT_TRUE(moved);
    EXPECT_TRUE(sized);
}

TEST_F(GameWindow, ProgramPlacementIsNoUserCommand) {
    TakeActivation();
    // The rectangle gives edges and not a size: 50 + 640 and 60 + 480 are its right and bottom.
    platform::PlaceWindow(m_pWindow, {50, 60, 50 + 640, 60 + 480});
    platform::SetFullScreenStyle(m_pWindow, 1);
    platform::SetFullScreenStyle(m_pWindow, 0);
    WindowMessage message{};
    while (PeekWithin(m_pWindow, message, 100)) platform::DispatchWindowMessage(m_pWindow, message);
    // A system command stands for something the user did, so changes made by the program must not
    // raise one.
    for (const WindowMessage& seen : m_Recorder.seen)
        EXPECT_NE(seen.kind, uint32_t(platform::kWindowSysCommand));
    platform::WindowRect client{};
    platform::GetClientRect(m_pWindow, &client);
    // Going to full screen and back has to end at the rectangle placed before it.
    EXPECT_EQ(client.left, 50);
    EXPECT_EQ(client.top, 60);
    EXPECT_EQ(client.right - client.left, 640);
    EXPECT_EQ(client.bottom - client.top, 480);
}

TEST(Window, TheScreenSaverFollowsTheSwitch) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // No window is made here, so the test starts the video part itself and stops it at the end.
    ASSERT_EQ(platform::StartVideo(), 1);
    // Both positions of the switch are set and read back, so the result does not depend on SDL's
    // default.
    platform::SetScreenSaverEnabled(0);
    EXPECT_EQ(platform::IsScreenSaverEnabled(), 0);
    platform::SetScreenSaverEnabled(1);
    EXPECT_EQ(platform::IsScreenSaverEnabled(), 1);
    platform::StopVideo();
}

} // namespace window_test
