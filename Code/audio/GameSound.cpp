/*
 * Owns the sound output and the database rows for as long as the sound manager uses them. Starting
 * always stops first, so a second start replaces both objects.
 */
#include "audio/GameSound.h"

#include "audio/Music.h"
#include "audio/SoundManager.h"
#include "audio/SoundRows.h"
#include "sound/SoundOutput.h"

namespace game_sound_internal {

SdlSoundOutput* gpOutput = nullptr;
DatSoundRows* gpRows = nullptr;

} // namespace game_sound_internal

int StartGameSound(const DatLoader& loader, int32_t enabled, int32_t effectChannels,
                   int32_t timerPeriod, int32_t timerResolution) {
    using namespace game_sound_internal;
    StopGameSound();
    gpRows = new DatSoundRows(loader);
    SoundManager::SetRows(gpRows);
    SoundManager::SetEnabled(enabled);
    SoundManager::SetEffectChannels(effectChannels);
    SoundManager::SetTimerPeriod(timerPeriod);
    SoundManager::SetTimerResolution(timerResolution);
    if (!enabled) return 0;
    gpOutput = new SdlSoundOutput();
    // On an error the output stays allocated until StopGameSound deletes it.
    const int result = SoundManager::Start(gpOutput);
    if (result == 0) {
        Music::BuildDefaultPlaylist();
        Music::Update();
    }
    return result;
}

void StopGameSound() {
    using namespace game_sound_internal;
    // The manager is shut down and its rows pointer cleared before the objects behind them are
    // deleted.
    if (SoundManager::IsStarted()) SoundManager::Shutdown();
    SoundManager::SetRows(nullptr);
    delete gpOutput;
    gpOutput = nullptr;
    delete gpRows;
    gpRows = nullptr;
}
