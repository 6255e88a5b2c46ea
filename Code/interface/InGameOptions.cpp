// The in-game options' values: reading, live changes, Apply, Revert and the sound settings.
#include "interface/InGameOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace OptionsScreen {

OptionsSeams::~OptionsSeams() = default;

namespace {

OptionsSeams sDefaultOptionsSeams;
OptionsSeams* spOptionsSeams = &sDefaultOptionsSeams;

// -1 marks a slider that is no volume, which OnSliderReleased takes as nothing to do.
int32_t ChannelOfSlider(int32_t id) {
    switch (id) {
    case kMasterVolume: return kMaster;
    case kEffectVolume: return kEffects;
    case kMusicVolume: return kMusic;
    case kDialogueVolume: return kDialogue;
    default: return -1;
    }
}

int32_t ChannelOfMute(int32_t id) {
    switch (id) {
    case kMasterMute: return kMaster;
    case kEffectMute: return kEffects;
    case kMusicMute: return kMusic;
    case kDialogueMute: return kDialogue;
    default: return -1;
    }
}

// Everything but the brightness, which only the show step keeps.
void KeepValues(OptionsSeams& seams, Kept& kept) {
    // The resolution index is not read here either: ReadOptions reads it, and Apply changes it
    // only after a successful switch.
    kept.m_ScrollSpeed = seams.GetScrollSpeed();
    kept.m_GameSpeed = seams.GetGameSpeed();
    kept.m_Maturity = seams.GetMaturity();
    kept.m_Difficulty = seams.GetDifficulty();
    for (int32_t channel = 0; channel < 4; ++channel) {
        kept.m_Muted[channel] = seams.IsMuted(channel);
        kept.m_Volume[channel] = seams.GetVolume(channel);
    }
}

// The game speed: stored in single-player games, taken by the running game in every mode where
// it may change at all.
void ChangeGameSpeed(OptionsSeams& seams, int32_t speed) {
    const int32_t mode = seams.GetSessionMode();
    if (IsNetworkMode(mode)) return;
    // Mode 2 passes the network test but not this one, so there the running game changes speed and
    // the stored option stays.
    if (mode == 0 || mode == 1) seams.SetGameSpeed(speed);
    seams.SetRunningSpeed(speed);
}

} // namespace

void SetOptionsSeams(OptionsSeams* pSeams) {
    spOptionsSeams = pSeams ? pSeams : &sDefaultOptionsSeams;
}

OptionsSeams& GetOptionsSeams() {
    return *spOptionsSeams;
}

Kept& GetKept() {
    static Kept kept;
    return kept;
}

int32_t ScrollSliderValue(float speed, int32_t steps) {
    return int32_t(std::floor((speed - 0.5f) * float(steps)));
}

int ScrollSpeedOfSlider(int32_t value, int32_t steps, float* pSpeed) {
    // The division below is by steps - 1, which would be zero for one step. With 21 steps, value
    // 10 gives 10 / 20 + 0.5 = 1.0.
    if (steps < 2) return 0;
    *pSpeed = float(value) / float(steps - 1) + 0.5f;
    return 1;
}

// Maps brightness 0.5..2.0 onto 0..100 and limits what lies outside. Brightness 1.0 gives 2/3 -
// 1/3 = 1/3, which rounds to 33.
int32_t BrightnessSliderValue(float brightness) {
    const float fraction = std::clamp(brightness * 2.0f / 3.0f - 1.0f / 3.0f, 0.0f, 1.0f);
    return int32_t(std::lround(fraction * 100.0f));
}

// The way back from the slider: 0 gives 0.5, 100 gives 2.0, and 33 gives 0.995, so a round trip
// can differ slightly through the rounding.
float BrightnessOfSlider(int32_t value) {
    return float(value) / 100.0f * 1.5f + 0.5f;
}

int IsNetworkMode(int32_t sessionMode) {
    return sessionMode >= 3 && sessionMode <= 5;
}

void ReadOptions() {
    OptionsSeams& seams = GetOptionsSeams();
    Kept& kept = GetKept();
    KeepValues(seams, kept);
    kept.m_Resolution = seams.GetResolutionIndex();
    kept.m_Brightness = seams.GetBrightness();
}

void OnSliderReleased(int32_t id, int32_t value, int32_t steps) {
    OptionsSeams& seams = GetOptionsSeams();
    if (id == kScrollSpeed) {
        float speed = 0.0f;
        if (ScrollSpeedOfSlider(value, steps, &speed)) seams.SetScrollSpeed(speed);
        return;
    }
    if (id == kGameSpeed) {
        // The slider runs against the speed: value 0 asks for speed 8 and value 6 for speed 2.
        ChangeGameSpeed(seams, 8 - value);
        return;
    }
    const int32_t channel = ChannelOfSlider(id);
    if (channel < 0) return;
    const float volume = float(std::clamp(value, 0, 100)) / 100.0f;
    seams.SetVolume(channel, volume);
    // The volume is set before the sample plays. The master sample plays at full level, effects
    // and dialogue at their new volume, and music has no sample.
    if (channel == kMaster) seams.PlayTestSound(1.0f);
    else if (channel == kEffects) seams.PlayTestSound(volume);
    else if (channel == kDialogue) seams.PlayTestSpeech(volume);
}

void OnBrightnessDragged(int32_t value) {
    GetOptionsSeams().SetBrightness(BrightnessOfSlider(std::clamp(value, 0, 100)));
}

void OnToggle(int32_t id, int on) {
    OptionsSeams& seams = GetOptionsSeams();
    seams.PlayClanSound(on ? 8 : 9);
    if (id == kMaturity) {
        seams.SetMaturity(on ? 1 : 0);
        return;
    }
    const int32_t channel = ChannelOfMute(id);
    // An id that is neither the maturity toggle nor a mute has played its sound and changes
    // nothing else.
    if (channel >= 0) seams.SetMuted(channel, on);
}

void OnDifficultyChosen(int32_t item) {
    OptionsSeams& seams = GetOptionsSeams();
    if (IsNetworkMode(seams.GetSessionMode())) return;
    // Anything outside 0..2 falls back to 0, so -1 and 3 both choose the first difficulty.
    seams.SetDifficulty(item < 0 || item > 2 ? 0 : item);
}

// The display is asked to switch only for a valid index that differs from the kept one, so
// applying twice with the same choice does not switch again.
void Apply(int32_t resolutionIndex, int32_t detailLevel) {
    OptionsSeams& seams = GetOptionsSeams();
    Kept& kept = GetKept();
    // A switch that fails changes nothing: the layers stay and the kept index too.
    if (resolutionIndex >= 0 && resolutionIndex != kept.m_Resolution && seams.SetModeByIndex(resolutionIndex)) {
        seams.ResetLayers();
        kept.m_Resolution = resolutionIndex;
    }
    seams.SetDetailLevel(detailLevel);
    // The live changes become the new kept values, so a Cancel after Apply returns to this point
    // and not to the state at the show.
    KeepValues(seams, kept);
    SaveSoundSettings();
}

// Sliders and toggles act at once, so cancelling means writing the kept values back through the
// same setters. The resolution is not among them because only Apply changes it.
void Revert() {
    OptionsSeams& seams = GetOptionsSeams();
    const Kept& kept = GetKept();
    seams.SetScrollSpeed(kept.m_ScrollSpeed);
    ChangeGameSpeed(seams, kept.m_GameSpeed);
    seams.SetMaturity(kept.m_Maturity);
    // ChangeGameSpeed tests for a network session itself; the difficulty setter is called directly
    // and needs the test here.
    if (!IsNetworkMode(seams.GetSessionMode())) seams.SetDifficulty(kept.m_Difficulty);
    for (int32_t channel = 0; channel < 4; ++channel) {
        seams.SetVolume(channel, kept.m_Volume[channel]);
        seams.SetMuted(channel, kept.m_Muted[channel]);
    }
    seams.SetBrightness(kept.m_Brightness);
}

void SaveSoundSettings() {
    GetOptionsSeams().SaveSoundSettings();
}

} // namespace OptionsScreen
