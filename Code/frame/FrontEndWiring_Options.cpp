// The options screens' answers in the running program: the game options, the running game's
// speed, the video settings' lists and mode switch, and the four sound channels.
#include "frame/FrontEndWiring.h"

#include "K_Rasterizer/DisplayModes.h"
#include "audio/DialoguePlayer.h"
#include "audio/Music.h"
#include "audio/SoundEffects.h"
#include "audio/SoundManager.h"
#include "buildings/PlayerManager.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "frame/VideoSettings.h"
#include "interface/InGameOptions.h"
#include "interface/Interface2D.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "screens/ScreenManager.h"
#include "sound/SoundSystem.h"

#include <cstdint>

namespace frontendwiring_options {
namespace {

constexpr int kTestSound = 289;
constexpr int kTestSpeech = 518;

// Holds no fields: a getter asks the owning subsystem at the moment of the call, so a change made
// elsewhere shows up the next time a screen reads the value.
class FrameOptionsSeams : public OptionsScreen::OptionsSeams {
public:
    float GetScrollSpeed() override { return gGameOptions.GetScrollSpeed(); }
    void SetScrollSpeed(float value) override { gGameOptions.SetScrollSpeed(value); }
    // Passed on uncapped, unlike GetGameSpeedOption in the front end's seams, which stops at 8: a
    // stored 10 reads as 10 here and as 8 there.
    int32_t GetGameSpeed() override { return int32_t(gGameOptions.GetGameSpeed()); }
    // Negatives become 0 before the cast; without that, -1 would turn into 4294967295.
    void SetGameSpeed(int32_t value) override { gGameOptions.SetGameSpeed(uint32_t(value < 0 ? 0 : value)); }
    // Goes to the turns of the running game and leaves the stored option alone; SetGameSpeed does
    // the reverse, so a caller wanting both must call both.
    void SetRunningSpeed(int32_t value) override { gTurns.SetGameSpeed(uint32_t(value < 0 ? 0 : value)); }
    int32_t GetMaturity() override { return int32_t(gGameOptions.GetMaturity()); }
    // Any nonzero value is stored as 1.
    void SetMaturity(int32_t value) override { gGameOptions.SetMaturity(uint32_t(value ? 1 : 0)); }
    int32_t GetDifficulty() override { return int32_t(gGameOptions.GetDifficulty()); }
    void SetDifficulty(int32_t value) override { gGameOptions.SetDifficulty(uint32_t(value < 0 ? 0 : value)); }
    float GetBrightness() override { return gGameOptions.GetBrightness(); }
    void SetBrightness(float value) override { gGameOptions.SetBrightness(value); }
    int32_t GetDetailLevel() override { return int32_t(gGameOptions.GetGlobalLOD()); }
    // A negative level is ignored and the present detail stays, where the speed and difficulty
    // setters would store 0.
    void SetDetailLevel(int32_t level) override {
        if (level >= 0) gGameOptions.SetGlobalLOD(uint32_t(level), 0);
    }
    // Width alone decides: 1024 gives 4 whatever the height, while 1280 gives -1, the same answer
    // as when no screen size can be read. Callers must therefore handle -1.
    int32_t GetResolutionIndex() override {
        uint32_t width = 0, height = 0;
        if (!gVideoSettings.GetScreenSize(width, height)) return -1;
        return width == 640 ? 0 : width == 800 ? 2 : width == 1024 ? 4 : -1;
    }
    int SetModeByIndex(int32_t index) override { return SelectResolution(index); }
    // Every loaded layout lays itself out again for the new screen size: those on the layers at
    // once, the others when next shown.
    void ResetLayers() override {
        // The layouts are invalidated before the layers are reset, so that the reset already meets
        // them as out of date.
        InvalidateScreenLayouts();
        gInterface2D.ResetAllLayers();
    }
    // An unknown channel counts as not muted, which leads GetVolume to its default of 1.0.
    int IsMuted(int32_t channel) override {
        switch (channel) {
        case OptionsScreen::kMaster: return SoundSystem::IsMasterMuted();
        case OptionsScreen::kEffects: return SoundEffects::IsMuted();
        case OptionsScreen::kMusic: return Music::IsMuted();
        case OptionsScreen::kDialogue: return DialoguePlayer::IsMuted();
        default: return 0;
        }
    }
    void SetMuted(int32_t channel, int mute) override {
        switch (channel) {
        case OptionsScreen::kMaster: SoundSystem::SetMasterMute(mute); break;
        case OptionsScreen::kEffects: SoundEffects::SetMute(mute); break;
        case OptionsScreen::kMusic: Music::SetMute(mute); break;
        case OptionsScreen::kDialogue: DialoguePlayer::SetMute(mute); break;
        default: break;
        }
    }
    // A muted channel answers the volume it had before muting.
    float GetVolume(int32_t channel) override {
        // Read once, so the choice between remembered and current volume rests on one answer for
        // the whole call.
        const int muted = IsMuted(channel);
        float volume = 1.0f;
        switch (channel) {
        case OptionsScreen::kMaster:
            // The master getters report success and write through the reference, so a failed read
            // puts back full volume whatever was left in the variable.
            if (!(muted ? SoundSystem::GetRememberedMasterVolume(volume) : SoundSystem::GetMasterVolume(volume)))
                volume = 1.0f;
            break;
        case OptionsScreen::kEffects:
            volume = muted ? SoundEffects::GetRememberedVolume() : SoundEffects::GetVolume();
            break;
        case OptionsScreen::kMusic: volume = muted ? Music::GetRememberedVolume() : Music::GetVolume(); break;
        case OptionsScreen::kDialogue:
            volume = muted ? DialoguePlayer::GetRememberedVolume() : DialoguePlayer::GetVolume();
            break;
        default: break;
        }
        return volume;
    }
    // Makes no mute call of its own; muting goes through SetMuted.
    void SetVolume(int32_t channel, float volume) override {
        switch (channel) {
        case OptionsScreen::kMaster: SoundSystem::SetMasterVolume(volume, 0.0f); break;
        case OptionsScreen::kEffects: SoundEffects::SetVolume(volume); break;
        case OptionsScreen::kMusic: Music::SetVolume(volume, 0.0f); break;
        case OptionsScreen::kDialogue: DialoguePlayer::SetVolume(volume); break;
        default: break;
        }
    }
    void PlayTestSound(float volume) override { SoundManager::PlayTestSound(kTestSound, volume); }
    void PlayTestSpeech(float volume) override { SoundManager::PlayTestSpeech(kTestSpeech, volume); }
    void PlayClanSound(int32_t kind) override { SoundManager::PlayClanSound(gPlayerManager.GetLocalPlayerId(), kind, 1); }
    // Each channel saves its own settings, so a further channel needs a line here as well as a
    // case in the four switches above.
    void SaveSoundSettings() override {
        SoundManager::SaveMasterSettings();
        SoundEffects::SaveSettings();
        Music::SaveSettings();
        DialoguePlayer::SaveSettings();
    }
    int32_t GetSessionMode() override { return int32_t(gGameOptions.GetSessionMode()); }
    // The leading :: is needed: without it the name would find this member, which takes the same
    // arguments, and the call would recurse without end. The two detail-list methods below rely on
    // it too.
    void FillResolutionList(K_Screen* screen, ScreenComboBox* list) override { ::FillResolutionList(screen, list); }
    int32_t GetResolutionIndexFromText(K_Screen* screen, ScreenComboBox* list) override {
        return VideoSettings::GetResolutionIndexFromText(screen, list);
    }
    void FillDetailList(ScreenComboBox* list) override { ::FillDetailList(list); }
    int ApplyDetailFromList(ScreenComboBox* list) override { return ::ApplyDetailFromList(list); }
    int HasGammaSupport() override { return D3D7Enum::HasGammaSupport(); }
};

FrameOptionsSeams sOptionsSeams;

} // namespace
} // namespace frontendwiring_options

// Hands over the address of a static object, so nothing has to be freed and a second call installs
// the same object again.
void InstallOptionsWiring() {
    OptionsScreen::SetOptionsSeams(&frontendwiring_options::sOptionsSeams);
}
