#pragma once
// The game camera's input answers from the in-game interface: the key map's four scroll keys
// read from the keyboard while the interface has the game input, the mouse interface's busy,
// drag and minimap-hold states, and the mouse's buttons, position and modifier keys. The
// frame's camera seam (WorldRenderWiring.cpp) adds the frame rate and the screen to them.
#include "render/GameCamera.h"

#include <cstdint>

// Hot keys of the key map that scroll the camera, in the seam's direction order (forward,
// back, left, right).
constexpr int32_t kCameraScrollHotKeys[4] = {86, 83, 84, 85};

class InterfaceCameraSeam : public GameCameraSeam {
public:
    int IsGameInputActive() override;
    int IsScrollKeyDown(int direction, uint32_t* pModifiers) override;
    int IsMouseBusy() override;
    int IsMouseDragging() override;
    int IsMouseHoldActive() override;
    void GetMouseButtons(int* pLeft, int* pMiddle, int* pRight) override;
    void GetMousePosition(int* pX, int* pY) override;
    uint32_t GetKeyModifiers() override;
};
