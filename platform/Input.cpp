/*
 * Turns SDL events into the two forms of input the engine takes: keyboard data it polls and
 * messages queued on the window. StartInput registers OnEvent with the window, and OnEvent sends
 * each event by type to a handler that updates the shared g_Input and queues messages. Key presses
 * and typed text pass the optional text hook first, which can keep them from going further. Key
 * records and the key state can be read only after AcquireKeyboardDevice. The Script functions
 * enter at the other end, pushing built events into SDL's queue.
 */
#include "platform/Input.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <deque>

namespace platform {
namespace input_internal {

// Engine key codes by SDL scan code (SDL numbers keys by their USB usage). Codes 1 to 83 and the
// two-byte codes (0x80 and up for the keys an extended prefix tells apart) are the PC keyboard's
// scan codes, which the engine's key tables use.
struct ScancodeKey {
    SDL_Scancode scancode;
    uint8_t key;
};
// KeyCodeFromScancode searches this from the top. Two scan codes may share a key, as the two 0x2B
// rows do, but no row may use key 0, which means "no code". An extended key is its plain twin plus
// 0x80: Enter is 0x1C and keypad Enter 0x9C, left Ctrl 0x1D and right Ctrl 0x9D.
constexpr ScancodeKey kScancodeKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, // the same key on ISO keyboards
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_LANG3, 0x70},          // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73}, // the Brazilian and Japanese /? key
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
};

// These must agree with the rows of kScancodeKeys: QueueKeyCharacter compares table results with
// them and uses the Ctrl and Alt ones as indexes into InputState::keys.
constexpr uint8_t kKeyBackspace = 0x0E, kKeyTab = 0x0F, kKeyReturn = 0x1C, kKeyEscape = 0x01,
                  kKeyPadEnter = 0x9C, kKeyLeftCtrl = 0x1D, kKeyRightCtrl = 0x9D,
                  kKeyLeftAlt = 0x38, kKeyRightAlt = 0xB8;

// What the module remembers between calls. StartInput and StopInput replace it whole, so a new
// field needs its default here to be reset with the rest.
struct InputState {
    // Not null exactly while the module is started.
    PlatformWindow* window = nullptr;
    uint32_t bufferSize = 0;
    // Holds back records and the signal, but not the updates of keys.
    int acquired = 0;
    int signalled = 0;
    std::deque<KeyRecord> records;
    // Indexed by engine key code, 0x80 while held. Entry 0 stays 0, because OnKey drops keys that
    // have no code.
    uint8_t keys[256] = {};
    int32_t cursorX = 0, cursorY = 0;
    uint32_t buttons = 0;
    TextEventHook textHook = nullptr;
    void* pTextUser = nullptr;
};
InputState g_Input;

void Queue(uint32_t kind, int64_t wParam, int64_t lParam) {
    QueueWindowMessage(g_Input.window, WindowMessage{kind, wParam, lParam});
}

void QueueUnit(uint32_t unit) {
    Queue(kWindowChar, int64_t(unit), 0);
}

// The characters a key press types besides text: Backspace, Tab, Enter and Escape, and with
// Ctrl (but not Alt, which makes AltGr characters or menu keys) the control codes of the letters.
void QueueKeyCharacter(const SDL_KeyboardEvent& e, uint8_t key) {
    // Entries are 0x80 or 0, so the | tells whether either side is held. OnKey calls this before
    // it stores the present key, so the modifiers are those left by earlier events.
    const int ctrl = (g_Input.keys[kKeyLeftCtrl] | g_Input.keys[kKeyRightCtrl]) & 0x80;
    const int alt = (g_Input.keys[kKeyLeftAlt] | g_Input.keys[kKeyRightAlt]) & 0x80;
    if (alt) return;
    // Ctrl+Tab matches no branch and types nothing. Letters go by sym, not scan code, so they
    // follow the user's layout: Ctrl+C gives SDLK_c - SDLK_a + 1 = 3.
    if (key == kKeyBackspace)
        QueueUnit(ctrl ? 0x7F : 0x08);
    else if (key == kKeyTab && !ctrl)
        QueueUnit(0x09);
    else if (key == kKeyReturn || key == kKeyPadEnter)
        QueueUnit(ctrl ? 0x0A : 0x0D);
    else if (key == kKeyEscape)
        QueueUnit(0x1B);
    else if (ctrl && e.keysym.sym >= SDLK_a && e.keysym.sym <= SDLK_z)
        QueueUnit(uint32_t(e.keysym.sym - SDLK_a + 1));
}

// Characters come first, before auto-repeats are dropped, so a held Backspace keeps deleting while
// the held state and the records see a single press.
void OnKey(const SDL_KeyboardEvent& e) {
    const uint8_t key = KeyCodeFromScancode(int(e.keysym.scancode));
    const int down = e.state == SDL_PRESSED;
    if (down) QueueKeyCharacter(e, key);
    // The keyboard device repeats nothing itself: the engine's own repeat works from holds.
    if (key == 0 || e.repeat) return;
    // Kept up even while not acquired, so that ReadKeyState is current right after acquiring and
    // QueueKeyCharacter can rely on Ctrl and Alt.
    g_Input.keys[key] = down ? 0x80 : 0;
    if (!g_Input.acquired) return;
    // A full buffer keeps the older records and drops the new one; the signal is raised either
    // way.
    if (g_Input.records.size() < g_Input.bufferSize)
        g_Input.records.push_back(KeyRecord{key, uint8_t(down ? 0x80 : 0)});
    g_Input.signalled = 1;
}

// UTF-8 to UTF-16 units; a malformed sequence is skipped byte by byte. Control characters are
// left out: the key presses make the ones the engine takes.
void QueueText(const char* text) {
    // Unsigned, because a plain char from 0x80 up may be negative and would spoil the widened
    // value in c.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p;
        // The number of continuation bytes the lead byte announces, or -1 for a byte that cannot
        // lead (0x80 to 0xBF, 0xF8 and up).
        int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2
                                 : (c & 0xF8) == 0xF0 ? 3 : -1;
        if (extra < 0) {
            ++p;
            continue;
        }
        // Keeps the lead byte's own bits: the mask is 0x1F, 0x0F or 0x07 for 1, 2 or 3 further
        // bytes. For E2 82 AC, c starts as 2 and the loop makes it 0x82, then 0x20AC, the euro
        // sign.
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        int i = 1;
        // The terminating zero is no continuation byte, so a sequence cut short by the end of the
        // text stops the loop before anything past it is read.
        for (; i <= extra && (p[i] & 0xC0) == 0x80; ++i) c = (c << 6) | (p[i] & 0x3F);
        if (i <= extra) {
            ++p;
            continue;
        }
        const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        p += extra + 1;
        // Drops overlong forms, values beyond Unicode and surrogates. C0 80, for one, decodes to
        // 0, below the 0x80 that two bytes must reach. As p has moved on already, these are
        // skipped whole.
        if (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
        if (c < 0x20 || c == 0x7F) continue;
        if (c >= 0x10000) {
            // High surrogate first, as UTF-16 orders them. U+1F600 leaves 0xF600 after the
            // subtraction, which gives 0xD83D and 0xDE00.
            QueueUnit(0xD800 + ((c - 0x10000) >> 10));
            QueueUnit(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            QueueUnit(c);
        }
    }
}

// The result is both the button number in the message and the index into bits in OnButton. Other
// buttons give -1 and OnButton ignores them, their position included.
int EngineButton(uint8_t sdlButton) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        return 0;
    case SDL_BUTTON_MIDDLE:
        return 1;
    case SDL_BUTTON_RIGHT:
        return 2;
    default:
        return -1;
    }
}

void OnButton(const SDL_MouseButtonEvent& e) {
    const int button = EngineButton(e.button);
    if (button < 0) return;
    // In EngineButton's order, which is not the order of the flag values: middle is 0x10, right
    // 0x02.
    const uint32_t bits[] = {kMouseLeft, kMouseMiddle, kMouseRight};
    const int down = e.state == SDL_PRESSED;
    g_Input.buttons = down ? (g_Input.buttons | bits[button]) : (g_Input.buttons & ~bits[button]);
    g_Input.cursorX = e.x;
    g_Input.cursorY = e.y;
    // The second press of a double-click (and the fourth...) is the double-click message.
    const int kind = !down ? 0 : (e.clicks >= 2 && e.clicks % 2 == 0) ? 2 : 1;
    // A right double-click sends 2 | (2 << 8) = 0x202; its release sends 2.
    Queue(kWindowMouseButton, int64_t(button | (kind << 8)), PackClientPoint(e.x, e.y));
}

void OnEvent(const void* sdlEvent, void*) {
    const SDL_Event& event = *static_cast<const SDL_Event*>(sdlEvent);
    switch (event.type) {
    case SDL_KEYDOWN:
        // The hook sees auto-repeats too. When it takes a press, no character, held state or
        // record comes of it. Releases go straight to OnKey.
        if (g_Input.textHook) {
            TextEvent text{TextEvent::kKeyDown, "", 0,
                           KeyCodeFromScancode(event.key.keysym.scancode),
                           uint8_t(event.key.keysym.scancode == SDL_SCANCODE_LANG2 ? 1 : 0)};
            if (g_Input.textHook(text, g_Input.pTextUser)) break;
        }
        OnKey(event.key);
        break;
    case SDL_KEYUP:
        OnKey(event.key);
        break;
    case SDL_TEXTINPUT:
        if (g_Input.textHook) {
            TextEvent text{TextEvent::kCommit, event.text.text, 0, 0, 0};
            if (g_Input.textHook(text, g_Input.pTextUser)) break;
        }
        QueueText(event.text.text);
        break;
    case SDL_TEXTEDITING:
        if (g_Input.textHook) {
            // The answer is ignored, since an unfinished composition types nothing here; its
            // result arrives as SDL_TEXTINPUT.
            TextEvent text{TextEvent::kComposition, event.edit.text, event.edit.start, 0, 0};
            g_Input.textHook(text, g_Input.pTextUser);
        }
        break;
    case SDL_MOUSEMOTION:
        g_Input.cursorX = event.motion.x;
        g_Input.cursorY = event.motion.y;
        Queue(kWindowMouseMove, int64_t(g_Input.buttons),
              PackClientPoint(event.motion.x, event.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        OnButton(event.button);
        break;
    case SDL_MOUSEWHEEL: {
        // Fine-grained wheels turn by parts of a notch: the delta keeps them (120 per notch).
        const int sign = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
        // Falls back to the whole-notch count when preciseY is 0. A quarter notch gives 0.25 * 120
        // = 30, and the sign turns round for a flipped wheel.
        const float turn = event.wheel.preciseY != 0.0f ? event.wheel.preciseY : float(event.wheel.y);
        Queue(kWindowMouseWheel, int64_t(SDL_lroundf(turn * 120.0f)) * sign,
              PackClientPoint(g_Input.cursorX, g_Input.cursorY));
        break;
    }
    default:
        break;
    }
}

// SDL copies the event into its queue, so callers can build it on the stack.
void Push(SDL_Event& event) {
    SDL_PushEvent(&event);
}

} // namespace input_internal

using namespace input_internal;

int StartInput(PlatformWindow* window, uint32_t bufferSize) {
    if (!window || g_Input.window) return 0;
    // This also drops a text hook set earlier, so SetTextEventHook has to be called after
    // StartInput.
    g_Input = InputState{};
    g_Input.window = window;
    g_Input.bufferSize = bufferSize;
    SetInputEventHook(OnEvent, nullptr);
    return 1;
}

void StopInput() {
    if (!g_Input.window) return;
    // Unhooked before the reset, so that no event is handled with the window already null.
    SetInputEventHook(nullptr, nullptr);
    g_Input = InputState{};
}

// Releasing keeps unread records, which can be read after the next acquire unless FlushKeyRecords
// drops them.
int AcquireKeyboardDevice(int acquire) {
    if (!acquire) {
        g_Input.acquired = 0;
        return 1;
    }
    if (!g_Input.window) return 0;
    g_Input.acquired = 1;
    return 1;
}

int TakeKeyboardSignal() {
    const int signalled = g_Input.signalled;
    g_Input.signalled = 0;
    return signalled;
}

// Returns 0 when nothing is waiting. The signal is left as it is: only TakeKeyboardSignal,
// FlushKeyRecords and a restart clear it.
int ReadKeyRecords(KeyRecord* out, int max) {
    if (!g_Input.acquired) return -1;
    int count = 0;
    while (count < max && !g_Input.records.empty()) {
        out[count++] = g_Input.records.front();
        g_Input.records.pop_front();
    }
    return count;
}

int ReadKeyState(uint8_t* state256) {
    if (!g_Input.acquired) return 0;
    std::memcpy(state256, g_Input.keys, 256);
    return 1;
}

// Held keys stay marked in the key state; only the unread presses and releases go.
void FlushKeyRecords() {
    g_Input.records.clear();
    g_Input.signalled = 0;
}

int GetCursorClientPosition(int32_t* x, int32_t* y) {
    if (!g_Input.window) return 0;
    *x = g_Input.cursorX;
    *y = g_Input.cursorY;
    return 1;
}

int SetCursorClientPosition(int32_t x, int32_t y) {
    if (!g_Input.window) return 0;
    SDL_Window* sdl = static_cast<SDL_Window*>(GetNativeWindow(g_Input.window));
    if (!sdl) return 0;
    SDL_WarpMouseInWindow(sdl, x, y);
    // Stored at once, so that GetCursorClientPosition agrees before any motion event from the move
    // is handled.
    g_Input.cursorX = x;
    g_Input.cursorY = y;
    return 1;
}

uint32_t GetMouseButtonsHeld() {
    return g_Input.buttons;
}

uint8_t KeyCodeFromScancode(int scancode) {
    for (const ScancodeKey& entry : kScancodeKeys)
        if (int(entry.scancode) == scancode) return entry.key;
    return 0;
}

// pUser is handed to the hook at each call, so it must stay valid until the hook is replaced or
// StopInput clears it.
void SetTextEventHook(TextEventHook hook, void* pUser) {
    g_Input.textHook = hook;
    g_Input.pTextUser = pUser;
}

uint32_t GetUserCodePage() {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        locale = std::getenv(name);
        // A variable set to an empty value counts as unset, and the next one is tried.
        if (locale && *locale) break;
    }
    if (!locale) return 1252;
    auto starts = [locale](const char* prefix) {
        return std::strncmp(locale, prefix, std::strlen(prefix)) == 0;
    };
    if (starts("ko")) return 949;
    if (starts("ja")) return 932;
    // Tested before plain "zh", which would match these as well and give 936; zh_CN falls through
    // to it.
    if (starts("zh_TW") || starts("zh_HK") || starts("zh_MO")) return 950;
    if (starts("zh")) return 936;
    return 1252;
}

void CancelTextComposition() {
    SDL_ClearComposition();
}

void SetTextCompositionPoint(int32_t x, int32_t y) {
    SDL_Rect rect{x, y, 0, 0};
    SDL_SetTextInputRect(&rect);
}

// Builds the key event only, so a plain letter types no character; ScriptText does that. The sym
// is filled in because QueueKeyCharacter needs it for Ctrl with a letter.
void ScriptKey(int scancode, int down, int repeat) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = uint8_t(repeat ? 1 : 0);
    event.key.keysym.scancode = SDL_Scancode(scancode);
    event.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(scancode));
    Push(event);
}

// A double-click takes a press with clicks 1, a release, a press with clicks 2 and a release.
void ScriptMouseButton(int button, int down, int clicks, int32_t x, int32_t y) {
    const uint8_t sdlButtons[] = {SDL_BUTTON_LEFT, SDL_BUTTON_MIDDLE, SDL_BUTTON_RIGHT};
    if (button < 0 || button > 2) return;
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = sdlButtons[button];
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = uint8_t(clicks);
    event.button.x = x;
    event.button.y = y;
    Push(event);
}

void ScriptMouseMotion(int32_t x, int32_t y) {
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    Push(event);
}

void ScriptMouseWheel(float notches) {
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    // Cut to whole notches, while preciseY keeps the fraction: 0.5 gives 0 here, yet OnEvent sends
    // 60.
    event.wheel.y = int32_t(notches);
    event.wheel.preciseY = notches;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    Push(event);
}

void ScriptText(const char* utf8) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // The event starts zeroed and its last byte is not written, so the text stays terminated; what
    // does not fit is cut off.
    std::strncpy(event.text.text, utf8, sizeof(event.text.text) - 1);
    Push(event);
}

// Reaches the text hook only; without one, OnEvent drops it.
void ScriptTextEditing(const char* utf8, int32_t cursor) {
    SDL_Event event{};
    event.type = SDL_TEXTEDITING;
    std::strncpy(event.edit.text, utf8, sizeof(event.edit.text) - 1);
    event.edit.start = cursor;
    event.edit.length = 0;
    Push(event);
}

} // namespace platform
