/*
 * Lets a test drive the camera without real input, a window or the passing of time. The fake
 * answers each query from public fields that the test changes between calls, while TestClock owns
 * the global clock and timer for its lifetime and moves them only when Set is called. A TestClock
 * must therefore exist before code that reads the game timer runs.
 */
#pragma once
// What the camera tests share: a fake of the camera's input and screen, and the game clock set
// to exact times (each set is one turn, drawn at its start).
#include "render/GameCamera.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>

namespace camera_test {

class FakeCameraSeam : public GameCameraSeam {
public:
    int IsGameInputActive() override { return inputActive; }
    int IsScrollKeyDown(int direction, uint32_t* pModifiers) override {
        if (pModifiers) *pModifiers = modifiers;
        return keys[direction];
    }
    int IsMouseBusy() override { return busy; }
    void GetMouseButtons(int* pLeft, int* pMiddle, int* pRight) override {
        *pLeft = left;
        *pMiddle = middle;
        *pRight = 0;
    }
    void GetMousePosition(int* pX, int* pY) override {
        *pX = mouseX;
        *pY = mouseY;
    }
    uint32_t GetKeyModifiers() override { return modifiers; }
    float GetFrameRate() override { return rate; }
    float GetScrollSpeed() override { return speed; }
    void GetScreenSize(uint32_t* pWidth, uint32_t* pHeight) override {
        *pWidth = width;
        *pHeight = height;
    }

    int inputActive = 1;
    int keys[4] = {};
    uint32_t modifiers = 0;
    int busy = 0, left = 0, middle = 0;
    int mouseX = 0, mouseY = 0;
    float rate = 0.0f, speed = 1.0f;
    uint32_t width = 1024, height = 768;
};

class TestClock {
public:
    TestClock() {
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        gGameTimer.Start(m_Real, GameTimer::kTurnStep);
    }
    ~TestClock() {
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
    }
    void Set(uint32_t gameMs) {
        m_Real += 100;
        // The timer takes a step, not a time, and the subtraction is unsigned, so times passed to
        // Set must not go backwards. Going from 1000 to 1500 advances 500 ms of game time, while
        // real time moves by 100 regardless.
        gGameTimer.AdvanceTurn(m_Real, gameMs - gGameTimer.GetGameTime());
        gGameTimer.GetInterpolatedTime(m_Real);
    }

private:
    uint32_t m_Real = 0;
};

} // namespace camera_test
