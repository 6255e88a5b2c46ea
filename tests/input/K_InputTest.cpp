/*
 * Feeds scripted key, mouse and text events through a real platform window into the input library,
 * and compares the callbacks that fire with an expected list. A table row is a list of steps; Run
 * turns a step into a scripted event, a clock change or a frame, and InputProc hands the window's
 * messages to the library. The callbacks write text lines into one global log, which has to be
 * cleared after binding and before the steps run. The remaining tests call the library directly:
 * refusals before set-up and while inactive, immediate queries, the modifier split, the locale's
 * code page and the scancode table.
 */
#include "K_Input/K_Input.h"

#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace k_input_test {

// Shared by all four callbacks, so the order between keys, buttons, motion and characters is part
// of what a case compares.
std::vector<std::string> g_Log;

// The attribute numbers the format string as argument 1 and the first value as argument 2, so the
// compiler checks the callers' format strings.
void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
    char line[160];
    va_list args;
    va_start(args, format);
    // A line longer than the buffer would be cut but still terminated; the formats used here stay
    // well below 160 bytes.
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    g_Log.push_back(line);
}

// Every key slot is bound; the user data names the mask it was bound with, so the log shows
// which combination's slot fired.
void OnKey(uint32_t key, int isDown, uint32_t modifiers, void* pUser) {
    // Slot and mods differ on purpose: with only the left Ctrl held the log reads "slot 03 mods
    // 01", the slot covering both Ctrl keys and the mods naming the one that is down.
    Record("key %u %s slot %02x mods %02x", key, isDown ? "down" : "up",
           unsigned(reinterpret_cast<uintptr_t>(pUser)), modifiers);
}
// The double-click case shows the kinds: 1 for a first press, 2 for the press that arrives with a
// click count of 2, 0 for a release.
void OnButton(uint32_t button, uint32_t kind, int32_t x, int32_t y, uint32_t modifiers, void*) {
    Record("button %u kind %u at %d,%d mods %02x", button, kind, x, y, modifiers);
}
void OnMotion(int32_t x, int32_t y, int32_t notches, int left, int middle, int right,
              uint32_t modifiers, void*) {
    // The held flags are reduced to one digit each, so "held 100" means left only, whatever
    // nonzero value the library passes.
    Record("motion %d,%d notches %d held %d%d%d mods %02x", x, y, notches, left ? 1 : 0,
           middle ? 1 : 0, right ? 1 : 0, modifiers);
}
// One call carries one UTF-16 unit, so a character outside the basic plane takes two: F0 9F 98 80
// is U+1F600 and logs d83d, then de00.
void OnCharacter(uint16_t unit, void*) {
    Record("char %04x", unit);
}

// Runs while messages are pumped or sent. The library's own answer is dropped here;
// NothingRunsBeforeInitOrWhileInactive checks it by calling HandleInputMessage directly.
int64_t InputProc(PlatformWindow* window, const platform::WindowMessage& message, void*) {
    HandleInputMessage(window, message);
    return 0;
}

// The eight combinations of three bit pairs: 0x03 Ctrl, 0x0C Shift, 0x30 Alt. Both bits of a pair
// are set because a slot does not tell left from right; Ctrl+Shift is 0x03 | 0x0C = 0x0F.
constexpr uint32_t kMasks[8] = {0x00, 0x03, 0x0C, 0x30, 0x0F, 0x33, 0x3C, 0x3F};

// Called after InitInput and before the log is cleared, so that a slot fired by mistake shows up
// as an extra line instead of passing unseen.
void BindEverything() {
    const uint32_t modifierKeys[] = {kKeyLeftCtrl, kKeyRightCtrl, kKeyLeftShift,
                                     kKeyRightShift, kKeyLeftAlt, kKeyRightAlt};
    for (uint32_t key = 0; key < kInputKeyCount; ++key) {
        bool modifier = false;
        for (uint32_t m : modifierKeys) modifier |= m == key;
        // Modifier keys stay unbound, so pressing Ctrl logs no line of its own and shows only in
        // the slot and mods of other keys.
        if (modifier) continue;
        // Sixteen slots per key: eight masks, each for down and up. The mask itself travels in the
        // user pointer, so there is no storage to keep alive.
        for (uint32_t mask : kMasks)
            for (uint32_t kind : {kInputDown, kInputUp})
                SetKeySlot(key, kind, mask, OnKey, reinterpret_cast<void*>(uintptr_t(mask)));
    }
    for (uint32_t button = 0; button < 3; ++button)
        for (uint32_t kind = 0; kind < 3; ++kind) SetMouseButtonSlot(button, kind, OnButton, nullptr);
    SetMotionCallback(OnMotion, nullptr);
    SetCharacterCallback(OnCharacter, nullptr);
}

enum StepKind { kKey, kRepeat, kButton, kMotion, kWheel, kText, kAdvance, kTick, kFrame, kActivate, kFlush };
// What a to e mean depends on the kind, and Run reads only those its kind uses. The defaults let
// the helpers below fill just the leading members.
struct Step {
    StepKind kind;
    int a = 0, b = 0, c = 0, d = 0, e = 0;
    float f = 0.0f;
    // Only the pointer is kept, so the text must outlive the step; the table passes string
    // literals.
    const char* text = nullptr;
};
Step Key(int scancode, int down) { return {kKey, scancode, down}; }
// Stands for the system's own key repeat. It adds a character for Backspace, but no second key
// record: those repeats are timed by the library from the clock.
Step Repeat(int scancode) { return {kRepeat, scancode}; }
Step Button(int button, int down, int clicks, int x, int y) { return {kButton, button, down, clicks, x, y}; }
Step Motion(int x, int y) { return {kMotion, x, y}; }
// The five zeros skip a to e to reach f. Half a notch logs 0 and still produces a motion line,
// while -2.0 logs -2.
Step Wheel(float notches) { return {kWheel, 0, 0, 0, 0, 0, notches}; }
Step Text(const char* utf8) { return {kText, 0, 0, 0, 0, 0, 0.0f, utf8}; }
// Moves the clock without running a frame. In the hold case 399 ms gives nothing and 1 more gives
// the first repeat; after that 40 ms gives nothing and 41 gives the next.
Step Advance(int ms) { return {kAdvance, ms}; }
// The value passes through int and is cast back in Run, so 0xFFFFFF00 keeps its bits. That is 256
// ms before the counter wraps; 400 ms later it reads 144, and the repeat must still come on time.
Step Tick(uint32_t t) { return {kTick, int(t)}; }
Step Frame() { return {kFrame}; }
Step Activate(int on) { return {kActivate, on}; }
Step Flush() { return {kFlush}; }

// The log must match line for line; an empty one means that no callback may fire.
struct InputCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> log;
};

// The steps use SDL scancodes while the log shows the engine's key codes: A is logged as 30 and K
// as 37.
constexpr int A = SDL_SCANCODE_A, K = SDL_SCANCODE_K, LCTRL = SDL_SCANCODE_LCTRL,
              RCTRL = SDL_SCANCODE_RCTRL, LSHIFT = SDL_SCANCODE_LSHIFT, LALT = SDL_SCANCODE_LALT;

// Within a frame the lines are grouped, not in order of arrival: characters follow the key
// records, and motion follows the buttons even where it happened between a press and its release.
// Inside a group the order of events holds. The slot is chosen by the modifiers at the moment of
// the event, so Return pressed alone and released under Ctrl logs down in slot 00 and up in slot
// 03. Ctrl with a letter gives its control character, K being 000b, while Alt+A gives none.
const InputCase kCases[] = {
    {"press and release between frames",
     {Key(A, 1), Key(A, 0), Frame(), Frame()},
     {"key 30 down slot 00 mods 00", "key 30 up slot 00 mods 00"}},
    {"hold: one down, 400 ms to the first repeat, then repeats more than 40 ms apart",
     {Tick(1000), Key(A, 1), Frame(), Repeat(A), Advance(399), Frame(), Advance(1), Frame(),
      Advance(40), Frame(), Advance(1), Frame(), Advance(100), Frame(), Key(A, 0), Frame(), Frame()},
     {"key 30 down slot 00 mods 00", "key 30 down slot 00 mods 00", "key 30 down slot 00 mods 00",
      "key 30 down slot 00 mods 00", "key 30 up slot 00 mods 00"}},
    {"the repeat delay across the tick wrap",
     {Tick(0xFFFFFF00u), Key(A, 1), Frame(), Advance(400), Frame(), Advance(1), Frame()},
     {"key 30 down slot 00 mods 00", "key 30 down slot 00 mods 00"}},
    {"either Ctrl fires the Ctrl slot; Ctrl+Shift its own",
     {Key(LCTRL, 1), Key(K, 1), Key(K, 0), Key(LCTRL, 0), Frame(), Key(RCTRL, 1), Key(K, 1),
      Key(K, 0), Key(RCTRL, 0), Frame(), Key(LCTRL, 1), Key(LSHIFT, 1), Key(K, 1), Key(K, 0),
      Key(LSHIFT, 0), Key(LCTRL, 0), Frame()},
     {"key 37 down slot 03 mods 01", "key 37 up slot 03 mods 01", "char 000b",
      "key 37 down slot 03 mods 02", "key 37 up slot 03 mods 02", "char 000b",
      "key 37 down slot 0f mods 05", "key 37 up slot 0f mods 05", "char 000b"}},
    {"a modifier held from an earlier frame counts through the key state",
     {Key(LALT, 1), Frame(), Key(A, 1), Frame(), Key(A, 0), Key(LALT, 0), Frame()},
     {"key 30 down slot 30 mods 10", "key 30 up slot 30 mods 10"}},
    {"wheel notches truncate toward zero at the cursor's position",
     {Motion(10, 20), Wheel(0.5f), Wheel(-2.0f), Wheel(1.0f), Frame()},
     {"motion 10,20 notches 0 held 000 mods 00", "motion 10,20 notches 0 held 000 mods 00",
      "motion 10,20 notches -2 held 000 mods 00", "motion 10,20 notches 1 held 000 mods 00"}},
    {"a double-click, and motion with the buttons held",
     {Button(0, 1, 1, 5, 6), Motion(7, 8), Button(0, 0, 1, 7, 8), Button(0, 1, 2, 7, 8),
      Button(0, 0, 2, 7, 8), Button(2, 1, 1, -3, 4), Motion(9, 9), Button(2, 0, 1, 9, 9), Frame()},
     {"button 0 kind 1 at 5,6 mods 00", "button 0 kind 0 at 7,8 mods 00",
      "button 0 kind 2 at 7,8 mods 00", "button 0 kind 0 at 7,8 mods 00",
      "button 2 kind 1 at -3,4 mods 00", "button 2 kind 0 at 9,9 mods 00",
      "motion 7,8 notches 0 held 100 mods 00", "motion 9,9 notches 0 held 001 mods 00"}},
    {"clicks and text while inactive are lost",
     {Activate(0), Button(0, 1, 1, 1, 1), Text("a"), Frame(), Activate(1), Frame(), Text("b"), Frame()},
     {"char 0062"}},
    {"text as UTF-16 units in order",
     {Text("a\xC3\xA9\xED\x95\x9C\xF0\x9F\x98\x80"), Text("z"), Frame()},
     {"char 0061", "char 00e9", "char d55c", "char d83d", "char de00", "char 007a"}},
    {"malformed text is skipped, control characters come from keys",
     {Text("\x01\xFFq\xC3"), Key(SDL_SCANCODE_BACKSPACE, 1), Key(SDL_SCANCODE_BACKSPACE, 0),
      Key(SDL_SCANCODE_RETURN, 1), Key(SDL_SCANCODE_TAB, 1), Key(SDL_SCANCODE_ESCAPE, 1),
      Key(LCTRL, 1), Key(A, 1), Key(SDL_SCANCODE_RETURN, 0), Key(SDL_SCANCODE_TAB, 0),
      Key(SDL_SCANCODE_ESCAPE, 0), Key(A, 0), Key(LCTRL, 0), Key(LALT, 1), Key(A, 1), Key(A, 0),
      Key(LALT, 0), Frame()},
     {"key 14 down slot 00 mods 00", "key 14 up slot 00 mods 00", "key 28 down slot 00 mods 00",
      "key 15 down slot 00 mods 00", "key 1 down slot 00 mods 00", "key 30 down slot 03 mods 01",
      "key 28 up slot 03 mods 01", "key 15 up slot 03 mods 01", "key 1 up slot 03 mods 01",
      "key 30 up slot 03 mods 01", "key 30 down slot 30 mods 10", "key 30 up slot 30 mods 10",
      "char 0071", "char 0008", "char 000d", "char 0009", "char 001b", "char 0001"}},
    {"a held key repeats characters as the system does, key records once",
     {Key(SDL_SCANCODE_BACKSPACE, 1), Repeat(SDL_SCANCODE_BACKSPACE), Frame()},
     {"key 14 down slot 00 mods 00", "char 0008", "char 0008"}},
    {"flushing drops what was waiting",
     {Key(A, 1), Key(A, 0), Button(1, 1, 1, 2, 2), Motion(3, 3), Text("x"), Flush(), Frame()},
     {}},
};

class InputLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the window is created, so SDL picks its dummy video driver and the tests need
        // no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        m_pWindow = platform::CreatePlatformWindow("Kaidomar", 0, 0, 320, 240,
                                                   platform::kWindowBorderless);
        ASSERT_NE(m_pWindow, nullptr);
        platform::SetWindowProc(m_pWindow, InputProc, nullptr);
        // Replaces the platform's clock, so time moves only when a step says so.
        m_pPrevious = platform::SetClockSource(&m_Clock);
    }
    // Input is shut down while its window still exists, and the old clock goes back before m_Clock
    // dies with the fixture. After the table test this is a second ShutdownInput in a row, so the
    // call has to accept a library that is already down.
    void TearDown() override {
        ShutdownInput();
        platform::SetClockSource(m_pPrevious);
        platform::DestroyPlatformWindow(m_pWindow);
    }

    void Run(const Step& step) {
        switch (step.kind) {
        case kKey:
            platform::ScriptKey(step.a, step.b);
            break;
        case kRepeat:
            // A repeat is a press with the third argument set.
            platform::ScriptKey(step.a, 1, 1);
            break;
        case kButton:
            platform::ScriptMouseButton(step.a, step.b, step.c, step.d, step.e);
            break;
        case kMotion:
            platform::ScriptMouseMotion(step.a, step.b);
            break;
        case kWheel:
            platform::ScriptMouseWheel(step.f);
            break;
        case kText:
            platform::ScriptText(step.text);
            break;
        case kAdvance:
            m_Clock.Advance(uint32_t(step.a));
            break;
        case kTick:
            m_Clock.SetMilliseconds(uint32_t(step.a));
            break;
        case kFrame:
            // Messages go first, so that UpdateInput sees what was scripted since the last frame.
            platform::PumpPendingMessages(m_pWindow);
            UpdateInput();
            break;
        case kActivate:
            // Delivers the earlier events under the old activation state; otherwise they would
            // arrive after the change and be judged by the new one.
            platform::PumpPendingMessages(m_pWindow);
            platform::SendWindowMessage(m_pWindow,
                                        platform::WindowMessage{platform::kWindowActivate, step.a, 0});
            break;
        case kFlush:
            // The events must have reached the library before FlushInput can drop them. Left in
            // the window's queue, they would come back with the next frame.
            platform::PumpPendingMessages(m_pWindow);
            FlushInput();
            break;
        }
    }

    PlatformWindow* m_pWindow = nullptr;
    // Carries its time from one table row to the next; a row that depends on the absolute value
    // starts with Tick.
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPrevious = nullptr;
};

TEST_F(InputLibraryTest, ScriptedEventsReachTheCallbacks) {
    for (const InputCase& c : kCases) {
        SCOPED_TRACE(c.name);
        platform::PumpPendingMessages(m_pWindow); // the window's own start-up messages
        ASSERT_EQ(InitInput(nullptr, m_pWindow, 50), 1);
        BindEverything();
        // Drops the previous case's lines as well as anything logged during set-up.
        g_Log.clear();
        for (const Step& step : c.steps) Run(step);
        EXPECT_EQ(g_Log, c.log);
        // Needed in each round, because InitInput refuses with 0 while the library is already
        // running.
        ShutdownInput();
    }
}

TEST_F(InputLibraryTest, NothingRunsBeforeInitOrWhileInactive) {
    EXPECT_EQ(UpdateInput(), 0);
    EXPECT_EQ(FlushInput(), 0);
    // 1 means the library did not take the message; the same call after InitInput gives 0.
    EXPECT_EQ(HandleInputMessage(m_pWindow, platform::WindowMessage{platform::kWindowChar, 'a', 0}), 1);
    ASSERT_EQ(InitInput(nullptr, m_pWindow, 50), 1);
    EXPECT_EQ(InitInput(nullptr, m_pWindow, 50), 0);
    EXPECT_EQ(HandleInputMessage(m_pWindow, platform::WindowMessage{platform::kWindowChar, 'a', 0}), 0);
    EXPECT_EQ(UpdateInput(), 1);
    // Sent straight to the handler, so no pumping is needed before the effect is checked.
    HandleInputMessage(m_pWindow, platform::WindowMessage{platform::kWindowActivate, 0, 0});
    EXPECT_EQ(UpdateInput(), 0);
    int down = 0;
    uint32_t modifiers = 0;
    EXPECT_EQ(IsKeyPressed(30, &down, &modifiers), 0);
}

TEST_F(InputLibraryTest, ImmediateQueries) {
    ASSERT_EQ(InitInput(nullptr, m_pWindow, 50), 1);
    platform::ScriptKey(SDL_SCANCODE_RSHIFT, 1);
    platform::ScriptKey(A, 1);
    platform::ScriptMouseButton(2, 1, 1, 11, 12);
    // Pumping alone is enough: the queries below answer without an UpdateInput call.
    platform::PumpPendingMessages(m_pWindow);
    int down = 0;
    uint32_t modifiers = 0;
    ASSERT_EQ(IsKeyPressed(30, &down, &modifiers), 1);
    // A held key reads as 0x80, the high bit of its byte, not as 1.
    EXPECT_EQ(down, 0x80);
    EXPECT_EQ(modifiers, kModRightShift);
    // Codes index a state of 256 bytes, so 255 is the last one and 256 is refused.
    EXPECT_EQ(IsKeyPressed(256, &down, &modifiers), 0);
    // Either answer may be left out.
    down = 0;
    EXPECT_EQ(IsKeyPressed(30, &down, nullptr), 1);
    EXPECT_EQ(down, 0x80);
    modifiers = 0;
    EXPECT_EQ(IsKeyPressed(30, nullptr, &modifiers), 1);
    EXPECT_EQ(modifiers, kModRightShift);
    EXPECT_EQ(GetKeyboardState(nullptr, 256, nullptr), 0);
    EXPECT_EQ(GetKeyModifiers(), kModRightShift);
    uint8_t state[256] = {};
    // One byte short is refused rather than filled in part.
    EXPECT_EQ(GetKeyboardState(state, 255, &modifiers), 0);
    ASSERT_EQ(GetKeyboardState(state, 256, &modifiers), 1);
    // 54 is the right Shift; 31 is S, the neighbour of A, and must stay clear.
    EXPECT_EQ(state[54], 0x80);
    EXPECT_EQ(state[31], 0);
    int32_t x = 0, y = 0;
    ASSERT_EQ(GetMousePosition(&x, &y), 1);
    // No motion was scripted, so this position comes from the button event.
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 12);
    int16_t left = 0, middle = 0, right = 0;
    ASSERT_EQ(GetMouseButtons(&left, &middle, &right), 1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(middle, 0);
    // A held button sets the top bit of the 16-bit value, so the sign is tested and not an exact
    // number.
    EXPECT_LT(right, 0);
}

TEST(InputModifierMask, SplitsIntoThreeGroups) {
    struct MaskCase { uint32_t mask; int ctrl, alt, shift; };
    // Either side of a pair is enough, as 0x02 shows for Ctrl. The results come out as Ctrl, Alt,
    // Shift, while the bits run Ctrl, Shift, Alt.
    const MaskCase cases[] = {{0x00, 0, 0, 0}, {0x02, 1, 0, 0}, {0x0C, 0, 0, 1},
                              {0x10, 0, 1, 0}, {0x3F, 1, 1, 1}};
    for (const MaskCase& c : cases) {
        int ctrl = 0, alt = 0, shift = 0;
        SplitModifierMask(c.mask, &ctrl, &alt, &shift);
        EXPECT_EQ(ctrl != 0, c.ctrl == 1) << c.mask;
        EXPECT_EQ(alt != 0, c.alt == 1) << c.mask;
        EXPECT_EQ(shift != 0, c.shift == 1) << c.mask;
    }
}

TEST(InputLocale, CodePageOfTheUserLocale) {
    struct LocaleCase {
        const char* all;
        const char* ctype;
        const char* lang;
        uint32_t codePage;
    };
    // LC_ALL wins over LC_CTYPE, which wins over LANG, and an empty value counts as not set. "C"
    // in LC_ALL is a value, so it hides the Korean LANG and gives 1252.
    const LocaleCase cases[] = {
        {"", "", "ko_KR.UTF-8", 949},       {"", "ja_JP.UTF-8", "ko_KR.UTF-8", 932},
        {"zh_CN.UTF-8", "", "", 936},       {"", "", "zh_TW.Big5", 950},
        {"", "", "en_GB.UTF-8", 1252},      {"", "", "", 1252},
        {"C", "", "ko_KR.UTF-8", 1252},
    };
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        // Remembered apart from the text, since an unset variable and an empty one both save as
        // "". The text is copied because setenv may invalidate what getenv returned.
        had[i] = value != nullptr;
        saved[i] = value ? value : "";
    }
    for (const LocaleCase& c : cases) {
        const char* values[] = {c.all, c.ctype, c.lang};
        for (int i = 0; i < 3; ++i) setenv(names[i], values[i], 1);
        EXPECT_EQ(platform::GetUserCodePage(), c.codePage) << c.all << "|" << c.ctype << "|" << c.lang;
    }
    // Puts the process environment back for the tests that run after this one.
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

// The engine's key codes are the PC keyboard's scan codes, which Linux's input event codes keep
// for keys 1 to 83, F11 and F12.
TEST(InputScancodeTable, AgreesWithLinuxKeyCodes) {
// Token pasting builds both names, as the two sides often differ: RETURN pairs with ENTER, PERIOD
// with DOT.
#define KEY_PAIR(sdl, evdev) {SDL_SCANCODE_##sdl, KEY_##evdev}
    const std::pair<int, int> pairs[] = {
        KEY_PAIR(ESCAPE, ESC), KEY_PAIR(1, 1), KEY_PAIR(2, 2), KEY_PAIR(3, 3), KEY_PAIR(4, 4),
        KEY_PAIR(5, 5), KEY_PAIR(6, 6), KEY_PAIR(7, 7), KEY_PAIR(8, 8), KEY_PAIR(9, 9),
        KEY_PAIR(0, 0), KEY_PAIR(MINUS, MINUS), KEY_PAIR(EQUALS, EQUAL),
        KEY_PAIR(BACKSPACE, BACKSPACE), KEY_PAIR(TAB, TAB), KEY_PAIR(Q, Q), KEY_PAIR(W, W),
        KEY_PAIR(E, E), KEY_PAIR(R, R), KEY_PAIR(T, T), KEY_PAIR(Y, Y), KEY_PAIR(U, U),
        KEY_PAIR(I, I), KEY_PAIR(O, O), KEY_PAIR(P, P), KEY_PAIR(LEFTBRACKET, LEFTBRACE),
        KEY_PAIR(RIGHTBRACKET, RIGHTBRACE), KEY_PAIR(RETURN, ENTER), KEY_PAIR(LCTRL, LEFTCTRL),
        KEY_PAIR(A, A), KEY_PAIR(S, S), KEY_PAIR(D, D), KEY_PAIR(F, F), KEY_PAIR(G, G),
        KEY_PAIR(H, H), KEY_PAIR(J, J), KEY_PAIR(K, K), KEY_PAIR(L, L),
        KEY_PAIR(SEMICOLON, SEMICOLON), KEY_PAIR(APOSTROPHE, APOSTROPHE), KEY_PAIR(GRAVE, GRAVE),
        KEY_PAIR(LSHIFT, LEFTSHIFT), KEY_PAIR(BACKSLASH, BACKSLASH), KEY_PAIR(Z, Z),
        KEY_PAIR(X, X), KEY_PAIR(C, C), KEY_PAIR(V, V), KEY_PAIR(B, B), KEY_PAIR(N, N),
        KEY_PAIR(M, M), KEY_PAIR(COMMA, COMMA), KEY_PAIR(PERIOD, DOT), KEY_PAIR(SLASH, SLASH),
        KEY_PAIR(RSHIFT, RIGHTSHIFT), KEY_PAIR(KP_MULTIPLY, KPASTERISK), KEY_PAIR(LALT, LEFTALT),
        KEY_PAIR(SPACE, SPACE), KEY_PAIR(CAPSLOCK, CAPSLOCK), KEY_PAIR(F1, F1), KEY_PAIR(F2, F2),
        KEY_PAIR(F3, F3), KEY_PAIR(F4, F4), KEY_PAIR(F5, F5), KEY_PAIR(F6, F6), KEY_PAIR(F7, F7),
        KEY_PAIR(F8, F8), KEY_PAIR(F9, F9), KEY_PAIR(F10, F10), KEY_PAIR(NUMLOCKCLEAR, NUMLOCK),
        KEY_PAIR(SCROLLLOCK, SCROLLLOCK), KEY_PAIR(KP_7, KP7), KEY_PAIR(KP_8, KP8),
        KEY_PAIR(KP_9, KP9), KEY_PAIR(KP_MINUS, KPMINUS), KEY_PAIR(KP_4, KP4), KEY_PAIR(KP_5, KP5),
        KEY_PAIR(KP_6, KP6), KEY_PAIR(KP_PLUS, KPPLUS), KEY_PAIR(KP_1, KP1), KEY_PAIR(KP_2, KP2),
        KEY_PAIR(KP_3, KP3), KEY_PAIR(KP_0, KP0), KEY_PAIR(KP_PERIOD, KPDOT), KEY_PAIR(F11, F11),
        KEY_PAIR(F12, F12),
    };
#undef KEY_PAIR
    // 83 keys plus F11 and F12, so a row lost from the list is noticed.
    EXPECT_EQ(std::size(pairs), 85u);
    for (const auto& [sdl, evdev] : pairs) EXPECT_EQ(platform::KeyCodeFromScancode(sdl), evdev) << sdl;
    // The modifier keys the library's bits are made from, two of them beyond 83.
    const std::pair<int, uint32_t> modifiers[] = {
        {SDL_SCANCODE_LCTRL, kKeyLeftCtrl},   {SDL_SCANCODE_RCTRL, kKeyRightCtrl},
        {SDL_SCANCODE_LSHIFT, kKeyLeftShift}, {SDL_SCANCODE_RSHIFT, kKeyRightShift},
        {SDL_SCANCODE_LALT, kKeyLeftAlt},     {SDL_SCANCODE_RALT, kKeyRightAlt}};
    for (const auto& [sdl, key] : modifiers) EXPECT_EQ(platform::KeyCodeFromScancode(sdl), key) << sdl;
    // Linux numbers these two differently, so they are checked against plain values: the left
    // key's code plus 128, 29 + 128 = 157 and 56 + 128 = 184.
    EXPECT_EQ(kKeyRightCtrl, 157u);
    EXPECT_EQ(kKeyRightAlt, 184u);
    // The codes in the list start at 1, which leaves 0 free to mean no key.
    EXPECT_EQ(platform::KeyCodeFromScancode(SDL_SCANCODE_UNKNOWN), 0);
}

} // namespace k_input_test
