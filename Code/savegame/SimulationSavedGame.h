#pragma once
// The simulation's own answers to the saved game's questions, installed with the simulation's
// wiring (net/SimulationObjects.h) so that a headless program saves and loads a game: the level a
// save names is opened as the game's start opens it, the session mode is the one the running game
// was saved or loaded with, the game speed is the game set-up's. Nothing is shown or heard. A
// program that shows the game derives its own seam from it: its session settings and options, its
// application's next-game state, its sound effects and its camera.
#include "savegame/SavedGame.h"

#include <cstdint>

class SimulationSavedGame : public SavedGameSeam {
public:
    uint32_t GetSessionMode() override { return m_SessionMode; }
    void SetSessionMode(uint32_t mode) override { m_SessionMode = mode; }
    // Without options the game plays at the speed its set-up holds.
    uint32_t GetOptionsGameSpeed() override;
    // A headless program starts the loaded game itself (StartSimulationGame).
    void RequestNextGame() override {}
    // The level read into a map of its own, as the game's start reads it; the running game's
    // level stays as it is.
    int CanOpenLevel(const GameSetup& setup, int32_t& staticObjects) override;

private:
    uint32_t m_SessionMode = 2; // skirmish until a save says otherwise
};

SimulationSavedGame& GetSimulationSavedGame();
void InstallSimulationSavedGame();
// The empty seam and this build's own parts back (a program's seam and parts installed over
// the simulation's go with it).
void RemoveSimulationSavedGame();
