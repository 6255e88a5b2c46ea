// The sound side of the script commands' presentation list: dialogue, music and sound events
// answered by the game's audio, and the local selection emptied for a script; every other member
// of the list stays the headless default until its drawing or interface side is joined.
// Installed and removed with the sound wiring.
#include "audio/DialoguePlayer.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "audio/SoundManager.h"
#include "frame/SoundWiring.h"
#include "script/ScriptPresentation.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <cstdint>

namespace script_sound_wiring_internal {

class ScriptSound : public ScriptPresentation {
public:
    void DialogueSetSpeech(int on) override { on ? DialoguePlayer::EnableSpeech() : DialoguePlayer::DisableSpeech(); }
    void DialogueSetSubtitles(int on) override {
        on ? DialoguePlayer::EnableSubtitles() : DialoguePlayer::DisableSubtitles();
    }
    void DialogueLoadActor(uint32_t actor) override { DialoguePlayer::LoadActor(int(actor)); }
    void DialogueUnloadActor(uint32_t actor) override { DialoguePlayer::UnloadActor(int(actor)); }
    uint32_t DialoguePlayLine(uint32_t actor, uint32_t line, uint32_t delay) override {
        uint32_t duration = 0;
        // The length is the delay and the speech; nothing plays: 0.
        if (DialoguePlayer::PlayLine(int(actor), int(line), delay, duration) != 0) return 0;
        return duration;
    }
    void MusicEnable(int on) override { Music::Enable(on); }
    void MusicSetAutoThemeSwitching(int on) override { SoundManager::SetAutoThemeSwitching(on); }
    void MusicClearPlaylist() override { Music::ClearPlaylist(); }
    void MusicAddToPlaylist(int track) override { Music::AddToPlaylist(track); }
    void MusicSetShuffle(int shuffle) override { Music::SetShuffle(shuffle); }
    void MusicChangeTheme(int theme, int atOnce) override { Music::ChangeTheme(theme, atOnce); }
    void MusicPause(float seconds) override { Music::Pause(seconds); }
    void MusicUnpause(float seconds) override { Music::Unpause(seconds); }
    void MusicSetPlayingVolume(float factor, float seconds) override { Music::SetPlayingVolume(factor, seconds); }
    void MusicSetThemeVolume(int theme, float factor) override { Music::SetThemeVolume(theme, factor); }
    void MusicFadeOutAll(float seconds) override { Music::FadeOutAll(seconds); }
    void MusicPlayTrack(int track, int theme, float volume, float) override {
        Music::PlayTrack(track, theme, nullptr, volume, 0.0f);
    }
    uint32_t SoundPlayEvent(int event, float a, float b) override { return SoundEventTable::PlayEvent(event, a, b); }
    void SoundStop(uint32_t handle, float seconds) override { SoundEventTable::StopSound(handle, seconds); }
    void SoundStopAll(float seconds) override { SoundEffects::StopAll(seconds); }
    // Every unit leaves this machine's selection (silently), the hover list and its control group.
    void DeselectAll() override {
        for (auto* node = gUnitManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext) {
            Unit* pUnit = node->m_Data;
            if (!pUnit) continue;
            if (pUnit->m_Selected) gSelectionManager.DeselectUnit(pUnit, 1);
            gSelectionManager.RemoveHover(pUnit);
            pUnit->m_LocalGroup = -1;
        }
    }
};

ScriptSound sScriptSound;

} // namespace script_sound_wiring_internal

void InstallScriptSoundWiring() { SetScriptPresentation(&script_sound_wiring_internal::sScriptSound); }

void RemoveScriptSoundWiring() {
    if (&GetScriptPresentation() == &script_sound_wiring_internal::sScriptSound) SetScriptPresentation(nullptr);
}
