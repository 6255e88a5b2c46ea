#include "frame/SavedGameWiring.h"

#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/GameStart.h"
#include "frame/Startup.h"
#include "interface/Interface2D_IO.h"
#include "render/GameCamera.h"
#include "render/VisualBuilding_FileIO.h"
#include "savegame/SavedGame.h"
#include "buildings/GameSetup.h"
#include "savegame/SavedGameParts.h"
#include "k_standard/K_Refusal.h"
#include "world/LevelMap.h"
#include "world/LevelStaticSeam.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/StaticObject.h"

namespace {

class FrameSavedGame : public SavedGameSeam {
public:
    uint32_t GetSessionMode() override { return gGameOptions.GetSessionMode(); }
    void SetSessionMode(uint32_t mode) override { gGameOptions.SetSessionMode(mode); }
    uint32_t GetOptionsGameSpeed() override { return gGameOptions.GetGameSpeed(); }
    void RequestNextGame() override { gGameApp.SetState(kAppStateStartNextGame); }
    void StopSoundEffects(float fadeSeconds) override { SoundEffects::StopAll(fadeSeconds); }
    void SaveGameCamera(float record[5]) override { gGameCamera.SaveRecord(record); }
    // The camera's part loads after the players': from then on the view counts as changed
    // every frame (the loaded world culled afresh) until the player first scrolls.
    int LoadGameCamera(const float record[5]) override {
        if (!gGameCamera.LoadRecord(record)) return 0;
        gGameCamera.ForceViewChanged();
        return 1;
    }
    // The level is looked for as the game's start looks for it, by its file name, and read as
    // the start reads it, into a map of its own: the running game's level stays as it is.
    int CanOpenLevel(const GameSetup& setup, int32_t& staticObjects) override {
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
        LevelStaticSeam placements;
        placements.SetLevelMap(&level);
        staticObjects = StaticObjectManager::CountPlacedObjects(placements);
        return 1;
    }
};

FrameSavedGame s_SavedGame;

// The parts of the running game's level and its finders: the paths (loaded paths walk with the
// walkers' finder until their units' part gives each its own) and the closed roadblocks.
int SavePaths(K_File& file) {
    return SavePathList(file, gSavedGame.m_MarkerCounter);
}
int LoadPaths(K_File& file) {
    return LoadPathList(file, gSavedGame.m_MarkerCounter, GetGamePathFinders().Get(3));
}
int SaveRoadblocks(K_File& file) {
    return GetGameLevelMap().WriteRoadblockRegions(file);
}
int LoadRoadblocks(K_File& file) {
    return GetGameLevelMap().ReadRoadblockRegions(file);
}

} // namespace

void InstallSavedGameWiring() {
    SetSavedGameSeam(&s_SavedGame);
    SetSavedGamePart(kStepMusicState, Music::SaveState, Music::LoadState, Music::WalkState);
    SetSavedGamePart(kStepPaths, SavePaths, LoadPaths, WalkPathsPart);
    SetSavedGamePart(kStepRoadblockRegions, SaveRoadblocks, LoadRoadblocks, WalkRoadblocksPart);
    // The two presentation parts honour the walk in their own load.
    SetSavedGamePart(kStepVisualBuildings, SaveVisualBuildings, LoadVisualBuildings, LoadVisualBuildings);
    SetSavedGamePart(kStepInterfaceState, SaveInterfaceState, LoadInterfaceState, LoadInterfaceState);
}
