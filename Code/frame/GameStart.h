#pragma once
// Game set-up and the end of a game as the program shows them: GameInit runs the simulation's
// start (StartSimulationGame) with the frame's hooks, behind the loading screen; StartGame wraps
// it for the application states, EndGame runs the simulation's end with the same hooks,
// EnterFrontEnd is the start-up's first state change. Main thread only.
//
// GameStartSeam is the frame's hooks: the presentation part of each step beside the simulation's
// own, the single-player session (GameSession), the game-turn driver (gTurns) and the wait for the
// first turn (AppStateDispatcher). Tests replace it to leave steps out or to watch them.
#include "net/SimulationGame.h"

#include <cstdint>

class GameSetup;
class K_String;
struct LaunchSettings;

// The frame's hooks around the simulation's start and end: each step's presentation after (or,
// where the simulation's part reads what it sets, before) the simulation's part, the loading
// screen, the single-player session, music and sound effects, the
// interface's input context.
class GameStartSeam : public SimulationGameHooks {
public:
    ~GameStartSeam() override;
    int Run(GameStep step) override; // 1 done (or nothing to do); 0 failed
    void SetProgress(float fraction) override; // the loading screen's bar
    void UpdateSound() override;               // SoundManager::Update between steps
    // A failure that returns to the front end shows its message there.
    virtual void ShowMessage(const K_String& text);

    // The session: the lobby's in a network game; else one of our own with one player.
    int StartLocalSession() override; // GameSession::Start(0), then Host
    int32_t GetLocalPlayerIndex() override;
    void LeaveSession() override; // GameSession::Leave (before a fatal)
    void SetWaitingForFirstTurn(int waiting) override;
    // Music and sound effects for StartGame.
    virtual float GetMusicVolume();
    virtual void FadeMusic(float volume, float seconds);
    virtual int IsEffectsMuted();
    virtual void SetEffectsMuted(int muted);
    void SetInputContext(int context) override; // the only active input context
    // The simulation's set-up services with the post-game statistics' player rows.
    GameSetupServices& GetSetupServices() override;
    // The simulation's end checks with the game's messages, texts, clan sounds and winner.
    EndCheckSeam& GetEndChecks() override;

    void RegisterToolScriptCommands() override;
    void EnterGameRunning() override;
    void MarkVisualObjectsSeen() override;
    void ResetUnitDrawing() override;
    void ResetVisualObjects() override;

private:
    int RunPresentation(GameStep step);
};

// Null restores the empty seam.
void SetGameStartSeam(GameStartSeam* pSeam);

// The command line's part of the set-up: level path, the lobby password as the fourth name, the
// expansion content, the network-game word, the host address and the level placements.
void ApplyLaunchSettings(const LaunchSettings& launch, GameSetup& setup);

void EnterFrontEnd();
int StartGame();
// 1: the game runs (application state 1). 0: it did not start; the reason is logged, and for a
// bad level, tool-script data or saved-game part its message is shown and the game goes back to
// the front end instead of closing.
int GameInit();
void EndGame();

// The simulation's game start logs its failures to the frame's log (set up with the global
// objects; cleared with them).
void InstallGameStartLog();
void RemoveGameStartLog();
