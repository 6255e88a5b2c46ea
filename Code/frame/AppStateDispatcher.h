#pragma once
// The application state machine: one pass of the current state (GameApp's state word) each time
// the main loop finds no window message waiting, and the frame passes that draw through the
// rasterizer's function table. One process-wide object (gAppStateDispatcher); main thread only.
#include <cstdint>

class AppStateDispatcher {
public:
    AppStateDispatcher() : m_bCloseRequested(0) {}

    // One pass of the current state; states 1, 2, 9, 10 and 11 run only while the application
    // runs, 12 and unknown states (-1 among them) run nothing.
    void Run();

    void FrontEndPass();
    void InGamePass();
    void StartGamePass();
    void GoToFrontEnd();
    void StartNextGame();
    void RestartLevel();
    void LeaveGame(int withEndScreen);
    void RollCredits(int expansion);

    void PumpNetTurn(uint32_t now);
    void RunTurnAndDraw(uint32_t now);
    void DrawBetweenTurns(uint32_t now);
    void FrontEndFrame(uint32_t now);
    void RenderGameFrame(uint32_t now);
    void RenderInterfaceLayer(uint32_t now);
    void RenderInterfaceFrame(uint32_t now);

    int IsCloseRequested() const { return m_bCloseRequested; }

private:
    int m_bCloseRequested; // state 11 sent its close request; never cleared
};

extern AppStateDispatcher& gAppStateDispatcher; // built with the global objects
