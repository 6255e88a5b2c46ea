#pragma once
// The application state machine: one pass of the current state (GameApp's state word) each time
// the main loop finds no window message waiting, and the frame passes that draw through the
// rasterizer's function table. One process-wide object (gAppStateDispatcher); main thread only.
#include "k_standard/K_Time.h"

#include <cstdint>

class TurnFrameSeam;

class AppStateDispatcher {
public:
    AppStateDispatcher();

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
    // Raised by game set-up, cleared by the first game turn: nothing is drawn until then.
    void SetWaitingForFirstTurn(int waiting) { m_WaitingForFirstTurn = waiting; }
    int IsWaitingForFirstTurn() const { return m_WaitingForFirstTurn; }
    // Frames drawn per second, 0 for each pass that draws nothing; feeds the automatic detail.
    const K_RateMeter& GetFrameRate() const { return m_FrameRate; }

private:
    int m_bCloseRequested; // state 11 sent its close request; never cleared
    int m_WaitingForFirstTurn;
    K_RateMeter m_FrameRate;
};

// What the game-turn driver asks of the frame: the application state, the window messages
// pumped while a send waits, the first-turn flag, the minimap refresh request. Installed on
// gTurns when the global objects are built.
TurnFrameSeam& GetFrameTurnSeam();

extern AppStateDispatcher& gAppStateDispatcher; // built with the global objects
