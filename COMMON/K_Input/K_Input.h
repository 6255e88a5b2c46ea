#pragma once
// The input layer: free functions over the one keyboard and mouse of the process. Key records
// and the key state come from the platform's keyboard device; buttons, motion, the wheel and
// typed characters come as window messages through HandleInputMessage and are queued. Once per
// frame UpdateInput hands everything to the callbacks the binding tables install (the engine's
// own key repeat included). Main thread only.
#include <cstdint>

struct PlatformWindow;
namespace platform {
struct WindowMessage;
}

// Modifier bits; a binding's mask uses the same bits, and only whether its Ctrl, Shift and Alt
// groups are non-zero matters.
enum : uint32_t {
    kModLeftCtrl = 0x01,
    kModRightCtrl = 0x02,
    kModLeftShift = 0x04,
    kModRightShift = 0x08,
    kModLeftAlt = 0x10,
    kModRightAlt = 0x20,
    kModCtrl = 0x03,
    kModShift = 0x0C,
    kModAlt = 0x30,
};
// Key codes of the modifier keys.
enum : uint32_t {
    kKeyLeftCtrl = 29,
    kKeyRightCtrl = 157,
    kKeyLeftShift = 42,
    kKeyRightShift = 54,
    kKeyLeftAlt = 56,
    kKeyRightAlt = 184,
};
// Kinds of key and button events.
enum : uint32_t { kInputUp = 0, kInputDown = 1, kInputDoubleClick = 2 };

constexpr uint32_t kInputKeyCount = 256;
constexpr uint32_t kInputKeySlots = 16; // 8 modifier combinations x {down, up}
constexpr uint32_t kInputRepeatDelay = 400;
constexpr uint32_t kInputRepeatInterval = 40;

using K_KeyCallback = void (*)(uint32_t key, int isDown, uint32_t modifiers, void* pUser);
using K_CharacterCallback = void (*)(uint16_t unit, void* pUser);
using K_ButtonCallback = void (*)(uint32_t button, uint32_t kind, int32_t x, int32_t y,
                                  uint32_t modifiers, void* pUser);
using K_MotionCallback = void (*)(int32_t x, int32_t y, int32_t notches, int left, int middle,
                                  int right, uint32_t modifiers, void* pUser);

// The window's handle stands for the module instance and the window (the frame passes its own).
int InitInput(void* moduleInstance, PlatformWindow* window, uint32_t bufferSize);
int UpdateInput();
int FlushInput();
void ShutdownInput();
// 1: the window procedure goes on with the message; 0: consumed.
int HandleInputMessage(PlatformWindow* window, const platform::WindowMessage& message);

int IsKeyPressed(uint32_t key, int* pDown, uint32_t* pModifiers);
int GetKeyboardState(uint8_t* buffer, uint32_t size, uint32_t* pModifiers);
uint32_t GetKeyModifiers();
void SplitModifierMask(uint32_t mask, int* pCtrl, int* pAlt, int* pShift);
int GetMousePosition(int32_t* pX, int32_t* pY);
int SetMousePosition(int32_t x, int32_t y);
// Each value has its sign bit set while that button is held.
int GetMouseButtons(int16_t* pLeft, int16_t* pMiddle, int16_t* pRight);
int AcquireKeyboard(int flag);

// The slot of a key's 16 for a modifier mask and a kind (1 down, 0 up).
uint32_t GetKeySlotIndex(uint32_t mask, uint32_t kind);

// Device-level setters for the binding tables.
void SetCharacterCallback(K_CharacterCallback callback, void* pUser);
void ClearCharacterCallback();
void SetMotionCallback(K_MotionCallback callback, void* pUser);
void ClearMotionCallback();
int SetKeySlot(uint32_t key, uint32_t kind, uint32_t mask, K_KeyCallback callback, void* pUser);
void ClearKeySlots();
int SetMouseButtonSlot(uint32_t button, uint32_t kind, K_ButtonCallback callback, void* pUser);
void ClearMouseButtonSlots();
