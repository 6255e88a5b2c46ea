/*
 * Turns keyboard reads and window messages into calls to the installed callbacks, with the state
 * kept in one InputLibrary object. HandleInputMessage queues mouse and character events and
 * follows window activation, while UpdateInput runs the callbacks: buffered key records first,
 * then the full key state, then the mouse queues, then characters. Both key readers feed KeyStep,
 * the per-key state machine that decides on presses, releases and repeats. InitInput has to
 * succeed first; it and ShutdownInput wipe the slots, so bindings are installed in between.
 */
#include "K_Input/K_Input.h"

#include "k_standard/K_BitArray.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Time.h"
#include "platform/Input.h"
#include "platform/Window.h"

#include <cstring>

namespace kinput_internal {

// kReleased lasts for one step: the up callback fires on entering it, and the next step moves on
// to kUp or, if the key is down again, to kHeld.
enum KeyState : uint32_t { kUp = 0, kReleased = 1, kHeld = 2, kRepeating = 3 };

struct KeyRecordState {
    uint32_t m_PressTick;
    uint32_t m_LastRepeatTick;
    uint32_t m_State;
};

template <typename Callback> struct Slot {
    Callback m_pCallback;
    void* m_pUser;
};

// Position and modifiers are taken when the message arrives, so the callback sees them as they
// were then, not as they are when the queue is drained.
struct ButtonEvent {
    uint32_t m_Button;
    uint32_t m_Kind;
    uint32_t m_Modifiers;
    int32_t m_X;
    int32_t m_Y;
};

// Shared by moves and wheel turns: a move has zero notches, a wheel turn has zero in the three
// button fields.
struct MotionEvent {
    uint32_t m_Modifiers;
    int32_t m_Notches;
    int32_t m_X;
    int32_t m_Y;
    int m_Left;
    int m_Middle;
    int m_Right;
};

// Records fetched from the keyboard in one read.
constexpr int kKeyRecordsPerRead = 64;
constexpr uint32_t kQueueBlock = 64;

struct InputLibrary {
    int m_Initialised = 0;
    int m_Active = 0;
    int m_KeyboardReady = 0;
    PlatformWindow* m_pWindow = nullptr;
    uint32_t m_BufferSize = 0;
    uint32_t m_Modifiers = 0;
    uint32_t m_RepeatDelay = 0;
    uint32_t m_RepeatInterval = 0;
    KeyRecordState m_Keys[kInputKeyCount] = {};
    K_BitArray m_Handled;
    Slot<K_KeyCallback> m_KeySlots[kInputKeyCount][kInputKeySlots] = {};
    Slot<K_CharacterCallback> m_Character = {};
    K_List<uint16_t> m_Characters;
    Slot<K_ButtonCallback> m_ButtonSlots[3][3] = {};
    K_List<ButtonEvent> m_Buttons;
    Slot<K_MotionCallback> m_Motion = {};
    K_List<MotionEvent> m_Motions;
};
InputLibrary* g_pInput = nullptr;

// g_pInput doubles as the mark that the queues have been set up. It stays set through
// ShutdownInput, so a second InitInput reuses the queues without another Init.
InputLibrary& Library() {
    static InputLibrary library;
    if (!g_pInput) {
        g_pInput = &library;
        library.m_Characters.Init(kQueueBlock, kQueueBlock);
        library.m_Buttons.Init(kQueueBlock, kQueueBlock);
        library.m_Motions.Init(kQueueBlock, kQueueBlock);
    }
    return *g_pInput;
}

uint32_t ModifierBit(uint32_t key) {
    switch (key) {
    case kKeyLeftCtrl:
        return kModLeftCtrl;
    case kKeyRightCtrl:
        return kModRightCtrl;
    case kKeyLeftShift:
        return kModLeftShift;
    case kKeyRightShift:
        return kModRightShift;
    case kKeyLeftAlt:
        return kModLeftAlt;
    case kKeyRightAlt:
        return kModRightAlt;
    default:
        return 0;
    }
}

// The array is indexed by key code and bit 0x80 means down: left Ctrl and left Shift held give
// 0x01 | 0x04 = 0x05.
uint32_t ModifiersFromState(const uint8_t* state) {
    const uint32_t keys[] = {kKeyLeftCtrl, kKeyRightCtrl, kKeyLeftShift,
                             kKeyRightShift, kKeyLeftAlt, kKeyRightAlt};
    uint32_t bits = 0;
    for (uint32_t key : keys)
        if (state[key] & 0x80) bits |= ModifierBit(key);
    return bits;
}

void CallKey(InputLibrary& in, uint32_t key, uint32_t kind) {
    // Only the slot of the exact modifier combination is tried: a binding without modifiers stays
    // silent while Ctrl is held.
    const Slot<K_KeyCallback>& slot = in.m_KeySlots[key][GetKeySlotIndex(in.m_Modifiers, kind)];
    if (slot.m_pCallback) slot.m_pCallback(key, kind == kInputDown ? 1 : 0, in.m_Modifiers, slot.m_pUser);
}

// The first switch moves the state, the second fires callbacks for the state just reached. With a
// delay of 400 and an interval of 40, a key pressed at tick 1000 reports down at once, turns to
// repeating at 1400 and reports down again, then does so whenever more than 40 ticks have passed
// since the last report.
void KeyStep(InputLibrary& in, uint32_t key, uint32_t tick, int down) {
    KeyRecordState& k = in.m_Keys[key];
    int newPress = 0;
    switch (k.m_State) {
    case kUp:
        if (down) {
            k.m_State = kHeld;
            k.m_PressTick = tick;
            newPress = 1;
        }
        break;
    case kReleased:
        if (down) {
            k.m_State = kHeld;
            k.m_PressTick = tick;
            newPress = 1;
        } else {
            k.m_State = kUp;
        }
        break;
    case kHeld:
        if (!down) {
            k.m_State = kReleased;
            k.m_PressTick = 0;
            k.m_LastRepeatTick = 0;
        } else if (K_TickDelta(k.m_PressTick, tick) >= in.m_RepeatDelay) {
            k.m_State = kRepeating;
            // Zero makes the time since the last repeat look long, so the second switch normally
            // sends the first repeat in this same step.
            k.m_LastRepeatTick = 0;
        }
        break;
    case kRepeating:
        if (!down) {
            k.m_State = kReleased;
            k.m_PressTick = 0;
            k.m_LastRepeatTick = 0;
        }
        break;
    default:
        break;
    }
    switch (k.m_State) {
    case kReleased:
        CallKey(in, key, kInputUp);
        break;
    case kHeld:
        if (newPress) {
            k.m_LastRepeatTick = tick;
            CallKey(in, key, kInputDown);
        }
        break;
    case kRepeating:
        if (K_TickDelta(k.m_LastRepeatTick, tick) > in.m_RepeatInterval) {
            k.m_LastRepeatTick = tick;
            CallKey(in, key, kInputDown);
        }
        break;
    default:
        break;
    }
}

void ReadBufferedKeys(InputLibrary& in) {
    if (!platform::TakeKeyboardSignal()) return;
    platform::KeyRecord records[kKeyRecordsPerRead];
    int count = platform::ReadKeyRecords(records, kKeyRecordsPerRead);
    if (count < 0) return; // not acquired
    // One tick serves the whole batch, so a key pressed and released between two updates still
    // gets both callbacks, in record order.
    const uint32_t tick = K_GetTickCount();
    for (int i = 0; i < count; ++i) {
        const uint32_t key = records[i].key;
        const int down = (records[i].data & 0x80) ? 1 : 0;
        const uint32_t bit = ModifierBit(key);
        // The modifiers change before the key is stepped, so a modifier key's own callbacks use
        // the new mask: pressing left Ctrl looks in a Ctrl slot, releasing it in one without Ctrl.
        in.m_Modifiers = down ? (in.m_Modifiers | bit) : (in.m_Modifiers & ~bit);
        KeyStep(in, key, tick, down);
        in.m_Handled.Set(key);
    }
}

void ReadImmediateKeys(InputLibrary& in) {
    uint8_t state[kInputKeyCount];
    if (!platform::ReadKeyState(state)) return;
    in.m_Modifiers = ModifiersFromState(state);
    const uint32_t tick = K_GetTickCount();
    // Visiting the keys on each update is what drives repeats and the step from kReleased to kUp
    // without a new record. Keys already stepped from records are left out, so one update does not
    // step them from both sources.
    for (uint32_t key = 0; key < kInputKeyCount; ++key)
        if (!in.m_Handled.Test(key)) KeyStep(in, key, tick, (state[key] & 0x80) ? 1 : 0);
}

// Buttons are drained before motion, so arrival order holds within each queue but not between
// them.
void DrainMouse(InputLibrary& in) {
    ButtonEvent button{};
    while (in.m_Buttons.RemoveHead(&button)) {
        // The slot is looked up per event: if a callback activates another context, the events
        // still queued go to the new bindings.
        const Slot<K_ButtonCallback>& slot = in.m_ButtonSlots[button.m_Button][button.m_Kind];
        if (slot.m_pCallback)
            slot.m_pCallback(button.m_Button, button.m_Kind, button.m_X, button.m_Y,
                             button.m_Modifiers, slot.m_pUser);
    }
    MotionEvent motion{};
    while (in.m_Motions.RemoveHead(&motion)) {
        if (in.m_Motion.m_pCallback)
            in.m_Motion.m_pCallback(motion.m_X, motion.m_Y, motion.m_Notches, motion.m_Left,
                                    motion.m_Middle, motion.m_Right, motion.m_Modifiers,
                                    in.m_Motion.m_pUser);
    }
}

void DrainCharacters(InputLibrary& in) {
    uint16_t unit = 0;
    while (in.m_Characters.RemoveHead(&unit))
        if (in.m_Character.m_pCallback) in.m_Character.m_pCallback(unit, in.m_Character.m_pUser);
}

void ResetState(InputLibrary& in) {
    in.m_Initialised = 0;
    in.m_Active = 0;
    in.m_KeyboardReady = 0;
    in.m_pWindow = nullptr;
    in.m_BufferSize = 0;
    in.m_Modifiers = 0;
    in.m_RepeatDelay = 0;
    in.m_RepeatInterval = 0;
    std::memset(in.m_Keys, 0, sizeof(in.m_Keys));
    in.m_Handled.Free();
    std::memset(in.m_KeySlots, 0, sizeof(in.m_KeySlots));
    std::memset(in.m_ButtonSlots, 0, sizeof(in.m_ButtonSlots));
    in.m_Character = {};
    in.m_Motion = {};
    in.m_Characters.RemoveAll();
    in.m_Buttons.RemoveAll();
    in.m_Motions.RemoveAll();
}

} // namespace kinput_internal

using namespace kinput_internal;

int InitInput(void* /*moduleInstance*/, PlatformWindow* window, uint32_t bufferSize) {
    InputLibrary& in = Library();
    if (in.m_Initialised) return 0;
    ResetState(in);
    if (!platform::StartInput(window, bufferSize)) return 0;
    in.m_BufferSize = bufferSize;
    in.m_RepeatInterval = kInputRepeatInterval;
    in.m_RepeatDelay = kInputRepeatDelay;
    in.m_Handled.Resize(kInputKeyCount);
    in.m_KeyboardReady = 1;
    in.m_pWindow = window;
    in.m_Initialised = 1;
    // A failed acquisition does not fail InitInput: m_Active stays 0, UpdateInput does nothing,
    // and the next window activation tries again.
    in.m_Active = AcquireKeyboard(1);
    return 1;
}

int UpdateInput() {
    InputLibrary& in = Library();
    if (!in.m_Initialised || !in.m_Active) return 0;
    in.m_Handled.ClearAll();
    ReadBufferedKeys(in);
    ReadImmediateKeys(in);
    DrainMouse(in);
    DrainCharacters(in);
    return 1;
}

// Drops what is waiting but leaves m_Keys alone, so a key held across the flush still reports its
// release.
int FlushInput() {
    InputLibrary& in = Library();
    if (!in.m_Initialised || !in.m_Active) return 0;
    platform::FlushKeyRecords();
    in.m_Buttons.RemoveAll();
    in.m_Motions.RemoveAll();
    in.m_Characters.RemoveAll();
    return 1;
}

void ShutdownInput() {
    InputLibrary& in = Library();
    if (in.m_KeyboardReady) AcquireKeyboard(0);
    platform::StopInput();
    ResetState(in);
}

int HandleInputMessage(PlatformWindow* /*window*/, const platform::WindowMessage& message) {
    InputLibrary& in = Library();
    if (!in.m_Initialised) return 1;
    switch (message.kind) {
    case platform::kWindowActivate:
        if (message.wParam & 0xFFFF) {
            in.m_Active = AcquireKeyboard(1);
        } else {
            // Key states are kept while inactive. The first update after reactivation compares
            // them with the real keyboard and sends the release of keys let go meanwhile.
            in.m_Active = 0;
            AcquireKeyboard(0);
        }
        return 1;
    case platform::kWindowMouseButton: {
        // The low byte is the button and the next one the kind: 0x0102 is button 2, kind 1 (down).
        const uint32_t button = uint32_t(message.wParam) & 0xFF;
        const uint32_t kind = (uint32_t(message.wParam) >> 8) & 0xFF;
        // Out-of-range values are dropped here because DrainMouse indexes the slot table with them
        // directly.
        if (in.m_Active && button < 3 && kind < 3)
            in.m_Buttons.AddTail(ButtonEvent{button, kind, in.m_Modifiers,
                                             platform::ClientPointX(message.lParam),
                                             platform::ClientPointY(message.lParam)});
        return 0;
    }
    case platform::kWindowMouseMove:
        if (in.m_Active) {
            const uint32_t held = uint32_t(message.wParam);
            in.m_Motions.AddTail(MotionEvent{in.m_Modifiers, 0,
                                             platform::ClientPointX(message.lParam),
                                             platform::ClientPointY(message.lParam),
                                             int(held & platform::kMouseLeft),
                                             int(held & platform::kMouseMiddle),
                                             int(held & platform::kMouseRight)});
        }
        return 0;
    // wParam counts 120 per wheel notch, so 240 becomes 2 notches.
    case platform::kWindowMouseWheel:
        // The position is the cursor's client position, like every other mouse record's.
        if (in.m_Active)
            in.m_Motions.AddTail(MotionEvent{in.m_Modifiers, int32_t(message.wParam / 120),
                                             platform::ClientPointX(message.lParam),
                                             platform::ClientPointY(message.lParam), 0, 0, 0});
        return 0;
    case platform::kWindowChar:
        if (in.m_Active) in.m_Characters.AddTail(uint16_t(message.wParam));
        return 0;
    default:
        return 1;
    }
}

// Reads the device directly, apart from the callbacks and queues, so it also works between
// updates. *pDown receives 0x80 or 0, not 1 or 0.
int IsKeyPressed(uint32_t key, int* pDown, uint32_t* pModifiers) {
    InputLibrary& in = Library();
    if (!in.m_KeyboardReady || key >= kInputKeyCount) return 0;
    uint8_t state[kInputKeyCount];
    if (!platform::ReadKeyState(state)) return 0;
    // Callers that want only one of the two pass null for the other.
    if (pDown) *pDown = state[key] & 0x80;
    if (pModifiers) *pModifiers = ModifiersFromState(state);
    return 1;
}

int GetKeyboardState(uint8_t* buffer, uint32_t size, uint32_t* pModifiers) {
    InputLibrary& in = Library();
    if (!in.m_KeyboardReady || !buffer || size < kInputKeyCount) return 0;
    if (!platform::ReadKeyState(buffer)) return 0;
    if (pModifiers) *pModifiers = ModifiersFromState(buffer);
    return 1;
}

uint32_t GetKeyModifiers() {
    InputLibrary& in = Library();
    uint8_t state[kInputKeyCount];
    if (!in.m_KeyboardReady || !platform::ReadKeyState(state)) return 0;
    return ModifiersFromState(state);
}

// The outputs are the masked bits, not 0 or 1: mask 0x18 gives Ctrl 0, Alt 16, Shift 8. All three
// pointers are required.
void SplitModifierMask(uint32_t mask, int* pCtrl, int* pAlt, int* pShift) {
    *pCtrl = int(mask & kModCtrl);
    *pAlt = int(mask & kModAlt);
    *pShift = int(mask & kModShift);
}

int GetMousePosition(int32_t* pX, int32_t* pY) {
    if (!Library().m_Initialised) return 0;
    return platform::GetCursorClientPosition(pX, pY);
}

int SetMousePosition(int32_t x, int32_t y) {
    if (!Library().m_Initialised) return 0;
    return platform::SetCursorClientPosition(x, y);
}

int GetMouseButtons(int16_t* pLeft, int16_t* pMiddle, int16_t* pRight) {
    if (!Library().m_Initialised) return 0;
    const uint32_t held = platform::GetMouseButtonsHeld();
    const int16_t down = int16_t(0x8000);
    *pLeft = (held & platform::kMouseLeft) ? down : 0;
    *pMiddle = (held & platform::kMouseMiddle) ? down : 0;
    *pRight = (held & platform::kMouseRight) ? down : 0;
    return 1;
}

int AcquireKeyboard(int flag) {
    InputLibrary& in = Library();
    if (!flag) {
        platform::AcquireKeyboardDevice(0);
        return 1;
    }
    if (!platform::AcquireKeyboardDevice(1)) return 0;
    uint8_t state[kInputKeyCount];
    if (!platform::ReadKeyState(state)) return 0;
    // Modifiers may have changed while the keyboard was released; reading them here keeps the next
    // mouse events from carrying a stale mask.
    in.m_Modifiers = ModifiersFromState(state);
    return 1;
}

uint32_t GetKeySlotIndex(uint32_t mask, uint32_t kind) {
    // none, Ctrl, Shift, Alt, Ctrl+Shift, Ctrl+Alt, Shift+Alt, Ctrl+Shift+Alt
    static const uint8_t kCombination[8] = {0, 1, 2, 4, 3, 5, 6, 7}; // by Alt<<2 | Shift<<1 | Ctrl
    // Left and right keys fall together. Ctrl+Shift (0x05) gives index 3, table value 4, slots 8
    // for down and 9 for up; the result stays within 0 to 15.
    const uint32_t index = ((mask & kModAlt) ? 4u : 0u) | ((mask & kModShift) ? 2u : 0u) |
                           ((mask & kModCtrl) ? 1u : 0u);
    return kCombination[index] * 2 + (kind == kInputDown ? 0 : 1);
}

void SetCharacterCallback(K_CharacterCallback callback, void* pUser) {
    Library().m_Character = {callback, pUser};
}

void ClearCharacterCallback() {
    Library().m_Character = {};
}

void SetMotionCallback(K_MotionCallback callback, void* pUser) {
    Library().m_Motion = {callback, pUser};
}

void ClearMotionCallback() {
    Library().m_Motion = {};
}

int SetKeySlot(uint32_t key, uint32_t kind, uint32_t mask, K_KeyCallback callback, void* pUser) {
    InputLibrary& in = Library();
    if (key >= kInputKeyCount || !in.m_KeyboardReady) return 0;
    in.m_KeySlots[key][GetKeySlotIndex(mask, kind)] = {callback, pUser};
    return 1;
}

void ClearKeySlots() {
    std::memset(Library().m_KeySlots, 0, sizeof(Library().m_KeySlots));
}

// Unlike key slots, these can be set before InitInput, but InitInput's reset then removes them.
int SetMouseButtonSlot(uint32_t button, uint32_t kind, K_ButtonCallback callback, void* pUser) {
    if (button > 2 || kind > 2) return 0;
    Library().m_ButtonSlots[button][kind] = {callback, pUser};
    return 1;
}

void ClearMouseButtonSlots() {
    std::memset(Library().m_ButtonSlots, 0, sizeof(Library().m_ButtonSlots));
}
