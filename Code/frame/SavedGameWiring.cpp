#include "frame/SavedGameWiring.h"

#include "audio/SoundEffects.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "render/GameCamera.h"
#include "savegame/SavedGame.h"

namespace {

class FrameSavedGame : public SavedGameSeam {
public:
    uint32_t GetSessionMode() override { return gGameOptions.GetSessionMode(); }
    void SetSessionMode(uint32_t mode) override { gGameOptions.SetSessionMode(mode); }
    uint32_t GetOptionsGameSpeed() override { return gGameOptions.GetGameSpeed(); }
    void RequestNextGame() override { gGameApp.SetState(kAppStateStartNextGame); }
    void StopSoundEffects(float fadeSeconds) override { SoundEffects::StopAll(fadeSeconds); }
    void SaveGameCamera(float record[5]) override { gGameCamera.SaveRecord(record); }
    int LoadGameCamera(const float record[5]) override { return gGameCamera.LoadRecord(record); }
};

FrameSavedGame s_SavedGame;

} // namespace

void InstallSavedGameWiring() {
    SetSavedGameSeam(&s_SavedGame);
}
