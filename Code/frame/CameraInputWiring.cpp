#include "frame/CameraInputWiring.h"

#include "K_Input/K_Input.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/KeyMap.h"

int InterfaceCameraSeam::IsGameInputActive() {
    return gInterface2D.m_bConsoleActive ? 1 : 0;
}

// A scroll key counts when its hot key is bound to a key of the keyboard's table and that key
// is held; the modifiers held with it go with the answer (Shift slows the scroll).
int InterfaceCameraSeam::IsScrollKeyDown(int direction, uint32_t* pModifiers) {
    if (pModifiers) *pModifiers = 0;
    if (direction < 0 || direction > 3) return 0;
    const int32_t key = gKeyMap.GetKey(kCameraScrollHotKeys[direction]);
    if (key < 0 || key >= 256) return 0;
    int down = 0;
    uint32_t modifiers = 0;
    if (!IsKeyPressed(uint32_t(key), &down, &modifiers) || !down) return 0;
    if (pModifiers) *pModifiers = modifiers;
    return 1;
}

int InterfaceCameraSeam::IsMouseBusy() {
    return gInterfaceMouse.IsBusy();
}

int InterfaceCameraSeam::IsMouseDragging() {
    return gInterfaceMouse.IsDragging();
}

int InterfaceCameraSeam::IsMouseHoldActive() {
    return gInterfaceMouse.IsMinimapDragging();
}

void InterfaceCameraSeam::GetMouseButtons(int* pLeft, int* pMiddle, int* pRight) {
    int16_t left = 0, middle = 0, right = 0;
    if (!::GetMouseButtons(&left, &middle, &right)) left = middle = right = 0;
    // The sign bit is set while a button is held.
    if (pLeft) *pLeft = left < 0;
    if (pMiddle) *pMiddle = middle < 0;
    if (pRight) *pRight = right < 0;
}

void InterfaceCameraSeam::GetMousePosition(int* pX, int* pY) {
    int32_t x = 0, y = 0;
    if (!::GetMousePosition(&x, &y)) x = y = 0;
    if (pX) *pX = int(x);
    if (pY) *pY = int(y);
}

uint32_t InterfaceCameraSeam::GetKeyModifiers() {
    return ::GetKeyModifiers();
}
