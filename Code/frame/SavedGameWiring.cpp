#include "frame/SavedGameWiring.h"

#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "interface/Interface2D_IO.h"
#include "render/GameCamera.h"
#include "render/VisualBuilding_FileIO.h"
#include "savegame/SavedGame.h"
#include "savegame/SimulationSavedGame.h"

namespace {

class FrameSavedGame : public SimulationSavedGame {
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
};

FrameSavedGame s_SavedGame;

} // namespace

void InstallSavedGameWiring() {
    SetSavedGameSeam(&s_SavedGame);
    SetSavedGamePart(kStepMusicState, Music::SaveState, Music::LoadState, Music::WalkState);
    // The two presentation parts honour the walk in their own load.
    SetSavedGamePart(kStepVisualBuildings, SaveVisualBuildings, LoadVisualBuildings, LoadVisualBuildings);
    SetSavedGamePart(kStepInterfaceState, SaveInterfaceState, LoadInterfaceState, LoadInterfaceState);
}
