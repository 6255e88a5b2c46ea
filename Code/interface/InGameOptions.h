#pragma once
// The in-game options: what the console's options screen reads from the game options and the
// sound system, changes at once, keeps for Cancel, and applies and saves on OK and Apply. The
// options live in the frame and the sound system; this side reaches them through one seam
// (OptionsSeams), which the frame installs. Main thread only.
#include "interface/SubScreen.h"

#include <cstdint>

class K_Screen;
class ScreenComboBox;

namespace OptionsScreen {

enum : int32_t {
    kScrollSpeed = 200,
    kGameSpeed = 199,
    kMaturity = 197,
    kDifficulty = 198,
    kResolution = 659,
    kDetail = 658,
    kBrightness = 660,
    kMasterVolume = 662,
    kEffectVolume = 664,
    kMusicVolume = 663,
    kDialogueVolume = 661,
    kMasterMute = 654,
    kEffectMute = 656,
    kMusicMute = 655,
    kDialogueMute = 653,
};
enum Channel : int32_t { kMaster = 0, kEffects = 1, kMusic = 2, kDialogue = 3 };

// What the screen reads and sets. Volumes are 0..1; a muted channel reports the volume it had
// before muting.
class OptionsSeams {
public:
    virtual ~OptionsSeams();
    virtual float GetScrollSpeed() { return 1.0f; }
    virtual void SetScrollSpeed(float) {}
    virtual int32_t GetGameSpeed() { return 4; }
    virtual void SetGameSpeed(int32_t) {}     // the stored option
    virtual void SetRunningSpeed(int32_t) {}  // the running game's speed
    virtual int32_t GetMaturity() { return 0; }
    virtual void SetMaturity(int32_t) {}
    virtual int32_t GetDifficulty() { return 1; }
    virtual void SetDifficulty(int32_t) {}
    virtual float GetBrightness() { return 1.0f; }
    virtual void SetBrightness(float) {}
    virtual int32_t GetDetailLevel() { return 0; }
    virtual void SetDetailLevel(int32_t) {}
    virtual int32_t GetResolutionIndex() { return 2; }
    virtual int SetModeByIndex(int32_t) { return 0; } // 1 when the display switched
    virtual void ResetLayers() {}
    virtual int IsMuted(int32_t /*channel*/) { return 0; }
    virtual void SetMuted(int32_t /*channel*/, int) {}
    virtual float GetVolume(int32_t /*channel*/) { return 1.0f; }
    virtual void SetVolume(int32_t /*channel*/, float) {}
    virtual void PlayTestSound(float /*volume*/) {}
    virtual void PlayTestSpeech(float /*volume*/) {}
    virtual void PlayClanSound(int32_t /*kind*/) {}
    virtual void SaveSoundSettings() {}
    virtual int32_t GetSessionMode() { return 0; }
    // The resolution and detail lists of the video settings; empty until the frame fills them.
    virtual void FillResolutionList(K_Screen* /*screen*/, ScreenComboBox* /*list*/) {}
    virtual int32_t GetResolutionIndexFromText(K_Screen* /*screen*/, ScreenComboBox* /*list*/) { return -1; }
    virtual void FillDetailList(ScreenComboBox* /*list*/) {}
    virtual int ApplyDetailFromList(ScreenComboBox* /*list*/) { return 0; }
    virtual int HasGammaSupport() { return 1; }
};
void SetOptionsSeams(OptionsSeams* pSeams); // null restores the default
OptionsSeams& GetOptionsSeams();

// The values kept for Cancel.
struct Kept {
    float m_ScrollSpeed = 1.0f;
    int32_t m_GameSpeed = 4, m_Maturity = 0, m_Difficulty = 1, m_Resolution = 2;
    float m_Brightness = 1.0f;
    int32_t m_Muted[4] = {};
    float m_Volume[4] = {};
};
Kept& GetKept();

// Slider values and options.
int32_t ScrollSliderValue(float speed, int32_t steps);
// Under two steps the slider has no range: the speed stays (0 returned).
int ScrollSpeedOfSlider(int32_t value, int32_t steps, float* pSpeed);
int32_t BrightnessSliderValue(float brightness);
float BrightnessOfSlider(int32_t value);
// Game speed and difficulty change nothing on one peer alone: unavailable in session modes 3..5.
int IsNetworkMode(int32_t sessionMode);

// The show step: every value from the options, kept.
void ReadOptions();
// A released slider, a dragged brightness slider, a switched toggle, a chosen difficulty.
void OnSliderReleased(int32_t id, int32_t value, int32_t steps);
void OnBrightnessDragged(int32_t value);
void OnToggle(int32_t id, int on);
void OnDifficultyChosen(int32_t item); // -1 counts as item 0
// OK and Apply: the resolution index chosen (-1 none) and the detail level; then keep and save.
void Apply(int32_t resolutionIndex, int32_t detailLevel);
// Cancel and Escape: every kept value back.
void Revert();
// Writes the four volumes and mutes.
void SaveSoundSettings();

// The screen: console sub-screen slot 5, layouts 13, 99, 39, 123 by clan console type, over the
// sub-screen frame. Its show reads the options into the controls (and keeps them); when its panel
// has slid out the console menu opens again.
enum : int32_t { kSlot = 5, kCancel = 650, kOk = 652, kApply = 426, kPlaylist = 651 };
int32_t LayoutFor(int32_t type);
ScreenHandle Setup(int32_t type);
ConsoleSubScreen::Frame& GetFrame();
// The controls from the options (the show's step); the values kept.
void ShowValues();
// The availability rules once the panel is in: game speed, difficulty and resolution in network
// sessions, the playlist outside them, brightness without a gamma control, muted channels.
void MarkUnavailable();

} // namespace OptionsScreen
