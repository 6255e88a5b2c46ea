#include "frame/GameApp.h"

#include "world/GameTimer.h"
#include "frame/GlobalObjects.h"
#include "audio/SoundEffects.h"
#include "sound/SoundSystem.h"

// Steps of activation that wait for their subsystems (each is called here, in its place, when
// the subsystem arrives):
//   activation:   with the clock not paused before: the interface-enabled flag := 1,
//                 InterfaceMouse::Enable
//   deactivation: KeyCommands::TogglePause in states 0, 1, 2, 3 and 8 (it pauses only a game
//                 that may be paused, so until it exists the clock runs on there)


GameApp::GameApp()
    : m_hInstance(nullptr), m_hWnd(nullptr), m_bRunning(0), m_bActive(0), m_bClockWasPaused(0),
      m_bActivated(0), m_State(-1), m_LanguageChar(0) {}

int GameApp::Init(void* hInstance, PlatformWindow* hWnd) {
    m_hInstance = hInstance;
    m_hWnd = hWnd;
    m_ProgramDir.SetToProgramDirectory();
    m_ProgramPath.SetToProgramPath();
    return 1;
}

void GameApp::Release() {
    m_hInstance = nullptr;
    m_hWnd = nullptr;
    m_ProgramDir.Clear();
    m_ProgramPath.Clear();
    m_State = -1;
    m_bRunning = 0;
    m_bActivated = 0;
    m_LanguageChar = 0;
    m_LanguageString = u"";
}

void GameApp::Activate(int active) {
    active = active ? 1 : 0;
    if (active == m_bActive) return;
    m_bActive = active;
    const uint32_t now = uint32_t(gRealTimeClock.GetTime());
    if (active) {
        // A muted master volume is silenced again (the device may have been reset meanwhile).
        SoundSystem::SetMasterMute(SoundSystem::IsMasterMuted());
        if (!m_bClockWasPaused) {
            gGameTimer.Resume(now);
            SoundEffects::ResumeAll(0.0f, 0);
        }
        m_bRunning = 1;
        m_bActivated = 1;
        return;
    }
    m_bClockWasPaused = gGameTimer.IsPaused() ? 1 : 0;
    switch (m_State) {
    case kAppStateFrontEnd:
    case kAppStateGameRunning:
    case kAppStateInGameMenu:
    case kAppStateStartGame:
    case kAppStateLeaveGameWithEndScreen:
        break; // the pause toggle's states
    default:
        gGameTimer.Pause(now);
        break;
    }
    m_bActivated = 0;
    // A network game of several human players may not pause: its passes keep running.
    m_bRunning = gGameTimer.IsPaused() ? 0 : 1;
}
