// The front end's game options screen: reading, live changes, Apply, Revert and its hooks.
#include "frontend/GameOptionsScreen.h"

#include "audio/SoundManager.h"
#include "frontend/FrontEndScreen.h"
#include "frontend/FrontEndSeams.h"
#include "frontend/OptionsScreen.h"
#include "frontend/SetupText.h"
#include "interface/InGameOptions.h"
#include "interface/Interface2D.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenSlider.h"

#include <algorithm>
#include <cstdint>

namespace GameOptionsScreen {
namespace {

using OptionsScreen::GetOptionsSeams;
using OptionsScreen::OptionsSeams;

constexpr int kClickSound = 12;
constexpr uint32_t kVersionText = 269;
// Indexed by the difficulty value, 0 to 2. The same table fills the list, selects an item and
// turns the chosen item back into a value.
const uint32_t kDifficultyTexts[3] = {161, 34, 162};
// The position in this table and in kMuteToggles is the sound channel's number, so both must keep
// the same order.
const uint32_t kVolumeSliders[4] = {OptionsScreen::kMasterVolume, OptionsScreen::kEffectVolume,
                                    OptionsScreen::kMusicVolume, OptionsScreen::kDialogueVolume};
const uint32_t kMuteToggles[4] = {OptionsScreen::kMasterMute, OptionsScreen::kEffectMute,
                                  OptionsScreen::kMusicMute, OptionsScreen::kDialogueMute};

// The handle is kept, not the pointer: Screen() resolves it on each use, and callers check for
// null.
ScreenHandle sScreen = nullptr;
FrontEndScreenState sState;
// What Revert goes back to. ReadValues fills it each time the screen is shown, and Apply moves it
// on to the values then in force.
Kept sKept;

K_Screen* Screen() {
    return ::GetScreen(sScreen);
}

// Null when the screen is gone, the control is missing or it is of another type, so a layout
// lacking a control only loses that setting.
template <class T> T* Find(uint32_t id) {
    K_Screen* screen = Screen();
    return screen ? dynamic_cast<T*>(screen->FindControl(id)) : nullptr;
}

int FrontEndText(uint32_t id, K_String& out) {
    K_TextTable* table = K_GetTextTable(SetupText::GetTextTable());
    return table && table->GetText(out, id);
}

void SetSlider(uint32_t id, int32_t value, int32_t steps = 0) {
    ScreenSlider* slider = Find<ScreenSlider>(id);
    if (!slider) return;
    // The step count is set before the value, because the value is clamped to it: 101 steps allow
    // 0 to 100. With steps at 0 the layout's own count stays.
    if (steps > 0) slider->SetStepCount(uint32_t(steps));
    const int32_t last = int32_t(slider->GetStepCount()) - 1;
    // A slider with no steps would give an upper bound of -1, below the lower bound, which
    // std::clamp does not allow; 0 is used instead.
    slider->SetValue(uint32_t(std::clamp(value, 0, last < 0 ? 0 : last)));
}

void SetToggle(uint32_t id, int on) {
    if (ScreenCheckBox* box = Find<ScreenCheckBox>(id)) box->SetChecked(on ? 1 : 0);
}

// Unavailable is the highlight look: a highlighted control takes no clicks.
void SetAvailable(uint32_t id, int available) {
    K_Screen* screen = Screen();
    ScreenControl* control = screen ? screen->FindControl(id) : nullptr;
    if (!control) return;
    if (available)
        screen->UnhighlightControlObject(control);
    else
        screen->HighlightControlObject(control);
}

// Only records the options; no control is touched, so Apply can call it too.
void KeepGameValues(OptionsSeams& seams) {
    sKept.m_ScrollSpeed = seams.GetScrollSpeed();
    sKept.m_GameSpeed = seams.GetGameSpeed();
    sKept.m_Maturity = seams.GetMaturity();
    sKept.m_Difficulty = seams.GetDifficulty();
}

// The sliders and toggles of sound and brightness from the options, and the values kept.
void ReadSoundAndBrightness(OptionsSeams& seams) {
    for (int32_t channel = 0; channel < 4; ++channel) {
        sKept.m_Muted[channel] = seams.IsMuted(channel);
        sKept.m_Volume[channel] = seams.GetVolume(channel);
        SetToggle(kMuteToggles[channel], sKept.m_Muted[channel]);
        // A volume of 0.5 puts the slider at 50 of 100; the cast drops any fraction.
        SetSlider(kVolumeSliders[channel], int32_t(sKept.m_Volume[channel] * 100.0f), 101);
    }
    sKept.m_Brightness = seams.GetBrightness();
    SetSlider(OptionsScreen::kBrightness, OptionsScreen::BrightnessSliderValue(sKept.m_Brightness), 101);
}

void SetDifficultyItem(int32_t difficulty) {
    ScreenComboBox* combo = Find<ScreenComboBox>(OptionsScreen::kDifficulty);
    K_String text;
    // The range is tested before the table is indexed. A value outside 0 to 2, or a missing text,
    // leaves the selection alone.
    if (combo && difficulty >= 0 && difficulty <= 2 && FrontEndText(kDifficultyTexts[difficulty], text))
        combo->SelectItemByText(text);
}

// Items are recognised by their text, so this works whatever order the list is in. -1 means
// nothing is selected or the text matches no difficulty.
int32_t DifficultyOfItem(ScreenComboBox* combo) {
    K_String chosen, text;
    if (!combo || combo->GetSelection() < 0 || !combo->m_List.GetItemText(uint32_t(combo->GetSelection()), chosen))
        return -1;
    for (int32_t i = 0; i < 3; ++i)
        if (FrontEndText(kDifficultyTexts[i], text) && text.IsEqual(chosen)) return i;
    return -1;
}

void OnShow(K_Screen* screen) {
    if (!screen) return;
    FrontEndScreen::Show(sState, screen, FrontEndScreen::GetTick());
    // Read again at each showing, so the controls and the values to revert to match the options as
    // they are now.
    ReadValues();
}

void OnUpdate(uint32_t tick, K_Screen* screen) {
    if (!screen) return;
    // Remembered because Update clears the flag: the code at the end should run only on the frame
    // in which the fade-in ends.
    const int32_t wasFadingIn = sState.m_bFadingIn;
    // The close has one outcome, back to the options screen, so the pending action's number is not
    // looked at. This screen is popped first, so the options screen takes its place instead of
    // lying over it.
    if (FrontEndScreen::Update(sState, screen, tick)) {
        gInterface2D.PopScreen();
        gInterface2D.PushScreen(FrontEnd::OptionsScreen::GetScreen());
        return;
    }
    if (!wasFadingIn || sState.m_bFadingIn) return;
    OptionsSeams& seams = GetOptionsSeams();
    // Everything is made available first and the exceptions marked after; the other way round
    // would wipe the marks. Brightness is marked without gamma support, and a volume slider while
    // its channel is muted.
    screen->UnhighlightAllControls();
    if (!seams.HasGammaSupport()) SetAvailable(OptionsScreen::kBrightness, 0);
    for (int32_t channel = 0; channel < 4; ++channel)
        if (seams.IsMuted(channel)) SetAvailable(kVolumeSliders[channel], 0);
}

void OnToggle(ScreenControl* control, K_Screen* screen) {
    auto* box = dynamic_cast<ScreenCheckBox*>(control);
    if (!box || !screen) return;
    const int on = box->IsChecked() ? 1 : 0;
    OptionsScreen::OnToggle(int32_t(box->m_LayoutId), on);
    // A muted channel's volume slider becomes unavailable and comes back on unmuting. Another
    // toggle, such as maturity, matches no entry and changes no slider.
    for (int32_t channel = 0; channel < 4; ++channel)
        if (box->m_LayoutId == kMuteToggles[channel]) SetAvailable(kVolumeSliders[channel], !on);
}

void OnCombo(ScreenControl* control, K_Screen* screen) {
    auto* combo = dynamic_cast<ScreenComboBox*>(control);
    if (!combo || !screen) return;
    // A list left without a selection falls back to its first item, so the difficulty below can be
    // read.
    if (combo->GetSelection() < 0 && combo->GetItemCount()) combo->SetSelection(0);
    // No game runs in the front end: the option is stored whatever the last session was.
    if (combo->m_LayoutId == OptionsScreen::kDifficulty) {
        const int32_t difficulty = DifficultyOfItem(combo);
        // An unrecognised item gives -1 and is not stored.
        if (difficulty >= 0) GetOptionsSeams().SetDifficulty(difficulty);
    }
}

void OnSliderDragged(ScreenControl* control, K_Screen*) {
    auto* slider = dynamic_cast<ScreenSlider*>(control);
    // Only brightness follows the drag; the other sliders take effect when the button is released,
    // in OnMouseUp.
    if (slider && slider->m_LayoutId == OptionsScreen::kBrightness)
        OptionsScreen::OnBrightnessDragged(int32_t(slider->GetValue()));
}

void OnMouseUp(float, float, uint32_t, K_Screen* screen) {
    // The pointer hook names no control, so the focused one is taken as the slider just released.
    auto* slider = screen ? dynamic_cast<ScreenSlider*>(screen->m_pFocused) : nullptr;
    if (!slider) return;
    const int32_t value = int32_t(slider->GetValue());
    if (slider->m_LayoutId == OptionsScreen::kGameSpeed) {
        // The slider runs against the option: position 5 stores 3, and ReadValues turns 3 back
        // into position 5. Both places must use the same 8.
        GetOptionsSeams().SetGameSpeed(8 - value);
        return;
    }
    if (slider->m_LayoutId != OptionsScreen::kBrightness)
        OptionsScreen::OnSliderReleased(int32_t(slider->m_LayoutId), value, int32_t(slider->GetStepCount()));
}

void OnClick(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    SoundManager::PlayClanSound(0, kClickSound, 1);
    switch (control->m_LayoutId) {
    case kApply:
        // Apply leaves the screen open, so only the focus is dropped. Ok applies and Cancel
        // reverts before asking for the close.
        Apply();
        screen->SetFocus(nullptr);
        break;
    case kOk:
        Apply();
        RequestClose();
        break;
    case kCancel:
        Revert();
        RequestClose();
        break;
    default: break;
    }
}

void OnEscape(K_Screen* screen) {
    if (!screen) return;
    // Escape acts like Cancel, without the click sound. The revert happens even when the close is
    // refused because a fade is running.
    Revert();
    RequestClose();
}

} // namespace

void Build() {
    sScreen = GetFrontEndSeams().LoadLayout(kLayout);
    // Starts from a fresh transition state, so no fade or close is carried over from an earlier
    // build.
    sState = FrontEndScreenState();
    K_Screen* screen = Screen();
    if (!screen) return;
    if (auto* label = dynamic_cast<ScreenLabel*>(screen->FindControl(kVersionLabel))) {
        K_String text, version;
        FrontEndText(kVersionText, text);
        GetFrontEndSeams().GetVersionText(version);
        text += " ";
        text += version;
        label->SetText(text);
    }
    // Filled only while empty, so items already there are not doubled. A text missing from the
    // table is left out.
    if (ScreenComboBox* combo = Find<ScreenComboBox>(OptionsScreen::kDifficulty); combo && !combo->GetItemCount()) {
        K_String text;
        for (uint32_t id : kDifficultyTexts)
            if (FrontEndText(id, text)) combo->AddItem(text, id);
    }
    screen->m_Callbacks[kScreenOnFrame].time = OnUpdate;
    screen->m_Callbacks[kScreenPushed].screen = OnShow;
    screen->m_Callbacks[kScreenPopped].screen = FrontEndScreen::OnHide;
    // Both events lead to OnCombo. Handling one choice twice does no harm, as it stores the same
    // value again.
    screen->m_Callbacks[kScreenSelectionChanged].control = OnCombo;
    screen->m_Callbacks[kScreenDropDownClosed].control = OnCombo;
    screen->m_Callbacks[kScreenValueChanged].control = OnToggle;
    screen->m_Callbacks[kScreenClicked].control = OnClick;
    screen->m_Callbacks[kScreenLeftUp].pointer = OnMouseUp;
    screen->m_Callbacks[kScreenEscape].screen = OnEscape;
    screen->m_Callbacks[kScreenSliderDragged].control = OnSliderDragged;
    FrontEndScreen::SetControlDepths(screen);
}

ScreenHandle GetScreen() {
    // Tests that the handle still resolves, so callers get null and not a stale handle.
    return ::GetScreen(sScreen) ? sScreen : nullptr;
}

const Kept& GetKept() {
    return sKept;
}

void ReadValues() {
    OptionsSeams& seams = GetOptionsSeams();
    KeepGameValues(seams);
    // The scroll slider keeps its layout's step count, and the conversion needs that count to
    // place the value.
    if (ScreenSlider* scroll = Find<ScreenSlider>(OptionsScreen::kScrollSpeed))
        SetSlider(OptionsScreen::kScrollSpeed,
                  OptionsScreen::ScrollSliderValue(sKept.m_ScrollSpeed, int32_t(scroll->GetStepCount())));
    SetSlider(OptionsScreen::kGameSpeed, 8 - sKept.m_GameSpeed);
    SetToggle(OptionsScreen::kMaturity, sKept.m_Maturity);
    SetDifficultyItem(sKept.m_Difficulty);
    ReadSoundAndBrightness(seams);
    ScreenComboBox* resolution = Find<ScreenComboBox>(OptionsScreen::kResolution);
    // The list has to be filled before the index is read back from its text below. That index is
    // what Apply compares with to see whether the resolution was changed.
    if (resolution) seams.FillResolutionList(Screen(), resolution);
    if (ScreenComboBox* detail = Find<ScreenComboBox>(OptionsScreen::kDetail)) seams.FillDetailList(detail);
    sKept.m_Resolution = resolution ? seams.GetResolutionIndexFromText(Screen(), resolution) : -1;
}

// Resolution and detail wait until here, while the other settings are already in the options.
// Taking those as the kept values means a later Cancel returns to this point, not to the state
// when the screen was shown.
void Apply() {
    OptionsSeams& seams = GetOptionsSeams();
    const int32_t index = seams.GetResolutionIndexFromText(Screen(), Find<ScreenComboBox>(OptionsScreen::kResolution));
    // A switch that fails changes nothing: the layers and the kept index stay.
    if (index >= 0 && index != sKept.m_Resolution && seams.SetModeByIndex(index)) {
        seams.ResetLayers();
        if (K_Screen* screen = Screen()) screen->CheckResolution();
        sKept.m_Resolution = index;
    }
    seams.ApplyDetailFromList(Find<ScreenComboBox>(OptionsScreen::kDetail));
    KeepGameValues(seams);
    for (int32_t channel = 0; channel < 4; ++channel) {
        sKept.m_Muted[channel] = seams.IsMuted(channel);
        sKept.m_Volume[channel] = seams.GetVolume(channel);
    }
    sKept.m_Brightness = seams.GetBrightness();
    seams.SaveSoundSettings();
}

// Writes the kept values to the options but leaves the controls as they are; the next showing
// reads them again. Resolution and detail are absent because only Apply changes them.
void Revert() {
    OptionsSeams& seams = GetOptionsSeams();
    seams.SetScrollSpeed(sKept.m_ScrollSpeed);
    seams.SetGameSpeed(sKept.m_GameSpeed);
    seams.SetMaturity(sKept.m_Maturity);
    seams.SetDifficulty(sKept.m_Difficulty);
    seams.SetBrightness(sKept.m_Brightness);
    for (int32_t channel = 0; channel < 4; ++channel) {
        seams.SetMuted(channel, sKept.m_Muted[channel]);
        seams.SetVolume(channel, sKept.m_Volume[channel]);
    }
}

int RequestClose() {
    // Returns 0 when the screen is missing, fading in or already closing. On 1, OnUpdate finishes
    // the close once its time is up.
    return FrontEndScreen::RequestClose(sState, Screen(), 0, FrontEndScreen::GetTick());
}

} // namespace GameOptionsScreen
