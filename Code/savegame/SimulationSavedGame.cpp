/*
 * Answers the saved game's questions for a headless run: it loads a save's level into a local map
 * to count its placed static objects, and installs or removes the one shared answering object.
 */
#include "savegame/SimulationSavedGame.h"

#include "buildings/GameSetup.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "world/LevelMap.h"
#include "world/LevelStaticSeam.h"
#include "world/StaticObject.h"

namespace {
SimulationSavedGame s_SavedGame;
}

uint32_t SimulationSavedGame::GetOptionsGameSpeed() {
    // A set-up speed at or above kGameSetupSpeedCount falls back to 4.
    return gGameSetup.m_GameSpeed < kGameSetupSpeedCount ? gGameSetup.m_GameSpeed : 4u;
}

int SimulationSavedGame::CanOpenLevel(const GameSetup& setup, int32_t& staticObjects) {
    // Set first, so each early return leaves -1, meaning no count.
    staticObjects = -1;
    K_String levelName;
    setup.m_LevelFile.GetFileName(levelName, 1);
    if (!LevelMap::CanOpen(levelName)) return 0;
    LevelMap level;
    if (!level.Load(levelName)) return 0;
    if (!level.GetTerrain()) {
        K_ReportRefusal(levelName, "level without terrain", -1);
        return 0;
    }
    // The level is a local, so the placements may be used only within this call.
    LevelStaticSeam placements;
    placements.SetLevelMap(&level);
    staticObjects = StaticObjectManager::CountPlacedObjects(placements);
    return 1;
}

SimulationSavedGame& GetSimulationSavedGame() {
    return s_SavedGame;
}

void InstallSimulationSavedGame() {
    SetSavedGameSeam(&s_SavedGame);
}

void RemoveSimulationSavedGame() {
    SetSavedGameSeam(nullptr);
    ResetSavedGameParts();
}
