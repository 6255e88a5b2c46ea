#pragma once
// The keyboard and mouse, made of the SDL events the window hands over (SetInputEventHook). The
// keyboard is a device with buffered key records in the engine's key codes (the PC scan-code
// numbering the engine's key tables use) and an immediate 256-key state; the mouse and typed
// text become window messages (the kinds below) in client pixels and UTF-16 units, queued
// behind the window's other messages. One keyboard and one mouse per process; main thread only.
//
// Both the records and the key state are kept from the events received here, never from SDL's
// own state, so synthesised events (the scripted source at the end) behave like real ones.
#include <cstdint>

#include "platform/Window.h"

namespace platform {

// Message kinds of the input module, beside the window's own (Window.h).
enum : uint32_t {
    // wParam: button (0 left, 1 middle, 2 right) | kind << 8 (1 down, 0 up, 2 double-click);
    // lParam: the client position (PackClientPoint).
    kWindowMouseButton = 20,
    // wParam: the buttons held, kMouseLeft | kMouseRight | kMouseMiddle; lParam: the position.
    kWindowMouseMove = 21,
    // wParam: the wheel's turn, 120 per notch, positive away from the user; lParam: the cursor's
    // client position.
    kWindowMouseWheel = 22,
    // wParam: one UTF-16 code unit typed (a character outside the BMP comes as two messages).
    kWindowChar = 23,
};
enum : uint32_t { kMouseLeft = 0x01, kMouseRight = 0x02, kMouseMiddle = 0x10 };

inline int64_t PackClientPoint(int32_t x, int32_t y) {
    return int64_t((uint64_t(uint32_t(y)) << 32) | uint32_t(x));
}
inline int32_t ClientPointX(int64_t packed) {
    return int32_t(uint32_t(uint64_t(packed)));
}
inline int32_t ClientPointY(int64_t packed) {
    return int32_t(uint32_t(uint64_t(packed) >> 32));
}

// Starts taking the window's input events; the keyboard keeps up to bufferSize records between
// two reads (later ones are lost, as a full device buffer loses them). 0 without a window or
// when started already.
int StartInput(PlatformWindow* window, uint32_t bufferSize);
void StopInput();

// While not acquired the keyboard gives no records and no state. Acquiring needs a started
// module; releasing always succeeds.
int AcquireKeyboardDevice(int acquire);

struct KeyRecord {
    uint8_t key;  // engine key code
    uint8_t data; // 0x80 pressed, 0 released
};
// 1 when records arrived since the last call; the signal clears itself when taken.
int TakeKeyboardSignal();
// Takes up to max records, oldest first: their count, or -1 when the keyboard is not acquired.
int ReadKeyRecords(KeyRecord* out, int max);
// The 256-byte immediate state (0x80 = held): 1, or 0 when not acquired.
int ReadKeyState(uint8_t* state256);
void FlushKeyRecords();

// The cursor's client position as the last mouse event left it (0 before any): 1, or 0 when the
// module is not started. Setting it moves the system cursor in the window.
int GetCursorClientPosition(int32_t* x, int32_t* y);
int SetCursorClientPosition(int32_t x, int32_t y);
// The buttons held (kMouseLeft, kMouseRight, kMouseMiddle) as the button events left them.
uint32_t GetMouseButtonsHeld();

// The engine key code of an SDL scan code, from one fixed table: 0 for a key the engine has no
// code for.
uint8_t KeyCodeFromScancode(int scancode);

// What an input method sees of the user's typing, ahead of the conversion into characters and
// key records: typed or committed text, the composition in progress (the whole string and the
// caret within it, in characters; empty when the composition is cancelled or its last part
// deleted), and each key press (the Hanja key marked: the Korean IME's own key).
struct TextEvent {
    enum Kind : uint32_t { kCommit, kComposition, kKeyDown } kind;
    const char* utf8;  // kCommit, kComposition: UTF-8 text, never null
    int32_t cursor;    // kComposition: the caret within the composition
    uint8_t key;       // kKeyDown: the engine key code (0 none)
    uint8_t hanja;     // kKeyDown: 1 for the Hanja key
};
// Sees every text event, composition and key press before it is turned into characters or key
// records: returning 1 keeps it from that conversion (the interface's IME takes it). Null
// removes it.
using TextEventHook = int (*)(const TextEvent& event, void* pUser);
void SetTextEventHook(TextEventHook hook, void* pUser);

// The ANSI code page of the user's locale (LC_ALL, LC_CTYPE, then LANG), as the text and font
// code asks for it: 949 Korean, 932 Japanese, 936 simplified and 950 traditional Chinese, 1252
// for every other.
uint32_t GetUserCodePage();

// The input method's side of the window: cancelling a composition in progress, and the point
// (client pixels) its composition and candidate windows open at (far off the window hides them).
void CancelTextComposition();
void SetTextCompositionPoint(int32_t x, int32_t y);

// The scripted event source: builds the SDL events a user would cause and pushes them into
// SDL's queue, where the window takes them like any other (tests, no display needed). Scan codes
// are SDL's; repeat marks a key's auto-repeat; clicks is SDL's click count of a press.
void ScriptKey(int scancode, int down, int repeat = 0);
void ScriptMouseButton(int button, int down, int clicks, int32_t x, int32_t y);
void ScriptMouseMotion(int32_t x, int32_t y);
void ScriptMouseWheel(float notches); // parts of a notch for fine-grained wheels
void ScriptText(const char* utf8);
// A composition in progress (empty: ended without a result); cursor is the caret within it.
void ScriptTextEditing(const char* utf8, int32_t cursor);

} // namespace platform
