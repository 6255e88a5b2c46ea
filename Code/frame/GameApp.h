#pragma once
// The application object: the window, the program's folder and path, the language chosen in the
// INI file, the activation state and the application state word that the main loop dispatches
// on. One process-wide object (gGameApp); main thread only.
#include "k_standard/K_String.h"

#include <cstdint>

struct PlatformWindow;

// The application states; any other value (-1 before the first SetState) runs no pass.
enum AppState : int {
    kAppStateFrontEnd = 0,
    kAppStateGameRunning = 1,
    kAppStateInGameMenu = 2,
    kAppStateStartGame = 3,
    kAppStateGoToFrontEnd = 4,
    kAppStateStartNextGame = 5,
    kAppStateRestartLevel = 6,
    kAppStateLeaveGame = 7,
    kAppStateLeaveGameWithEndScreen = 8,
    kAppStateRollCredits = 9,
    kAppStateRollExpansionCredits = 10,
    kAppStateRequestClose = 11,
    kAppStateQuit = 12,
};

class GameApp {
public:
    GameApp(); // strings empty, handles and flags clear, state -1

    // Stores both handles and the program's folder and path. 1.
    int Init(void* hInstance, PlatformWindow* hWnd);
    // Back to the constructed state (state -1, not running, not activated, no language).
    void Release();

    // Acts only on a change: activation resumes what the last deactivation paused (unless the
    // game clock was already paused then) and starts the passes; deactivation pauses the game
    // where it may and stops the passes when the clock ends up paused.
    void Activate(int active);

    int IsRunning() const { return m_bRunning; }
    int IsActivated() const { return m_bActivated; }
    int GetState() const { return m_State; }
    void SetState(int state) { m_State = state; }

    void SetLanguageChar(char16_t letter) { m_LanguageChar = letter; }
    char16_t GetLanguageChar() const { return m_LanguageChar; }
    void SetLanguageString(const K_String& text) { m_LanguageString.Copy(text); }
    void GetLanguageString(K_String& out) const { out.Copy(m_LanguageString); }

    PlatformWindow* GetWindow() const { return m_hWnd; }
    void* GetInstance() const { return m_hInstance; }
    const K_String& GetProgramDir() const { return m_ProgramDir; }
    const K_String& GetProgramPath() const { return m_ProgramPath; }

private:
    void* m_hInstance;
    PlatformWindow* m_hWnd;
    K_String m_ProgramDir;
    K_String m_ProgramPath;
    int m_bRunning;
    int m_bActive;
    int m_bClockWasPaused;
    int m_bActivated;
    int m_State;
    char16_t m_LanguageChar;
    K_String m_LanguageString;
};

extern GameApp& gGameApp; // built with the global objects (GlobalObjects.cpp)
