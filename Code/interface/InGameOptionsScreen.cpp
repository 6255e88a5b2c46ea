// The console's options screen: its controls, hooks and availability rules over the values of
// InGameOptions.cpp.
#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/InGameOptions.h"
#include "interface/PlaylistScreen.h"
#include "interface/SubScreen.h"
#include "k_standard/K_String.h"
#include "screens/K_Screen.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenSlider.h"

#include <algorithm>
#include <cstdint>

namespace ingame_options_screen {
namespace {

const int32_t kLayouts[4] = {13, 99, 39, 123};
// The order is the meaning: an item's position in the list is the difficulty value passed to
// OnDifficultyChosen.
const int32_t kDifficultyTexts[3] = {161, 34, 162};
// This table and the mute table below are indexed by the Channel values, so both must keep the
// order master, effects, music, dialogue.
const int32_t kVolumeSliders[4] = {OptionsScreen::kMasterVolume, OptionsScreen::kEffectVolume,
                                   OptionsScreen::kMusicVolume, OptionsScreen::kDialogueVolume};
const int32_t kMuteToggles[4] = {OptionsScreen::kMasterMute, OptionsScreen::kEffectMute,
                                 OptionsScreen::kMusicMute, OptionsScreen::kDialogueMute};

// The screen callbacks carry no data of their own, so the hooks share this one frame to reach the
// panel and its controls.
ConsoleSubScreen::Frame sFrame;

// Null when the layout lacks the control or it has another type; callers test for it, so a layout
// may leave controls out.
template <class T> T* Find(int32_t id) {
    return dynamic_cast<T*>(ConsoleSubScreen::Find(sFrame, id));
}

void SetSlider(int32_t id, int32_t value, int32_t steps = 0) {
    ScreenSlider* slider = Find<ScreenSlider>(id);
    if (!slider) return;
    // The step count is set first because the limit below is taken from it: 101 steps allow
    // 0..100. With steps 0 the layout's own count stays.
    if (steps > 0) slider->SetStepCount(uint32_t(steps));
    const int32_t last = int32_t(slider->GetStepCount()) - 1;
    // A slider without steps would give a last value of -1, so the upper limit is held at 0 to
    // keep the clamp range valid.
    slider->SetValue(uint32_t(std::clamp(value, 0, last < 0 ? 0 : last)));
}

void SetToggle(int32_t id, int on) {
    if (ScreenCheckBox* box = Find<ScreenCheckBox>(id)) box->SetChecked(on ? 1 : 0);
}

// Greyed is the highlight look: the control takes no clicks.
void Grey(int32_t id, int grey) {
    K_Screen* screen = ConsoleSubScreen::GetScreen(sFrame);
    ScreenControl* control = ConsoleSubScreen::Find(sFrame, id);
    if (!screen || !control) return;
    if (grey)
        screen->HighlightControlObject(control);
    else
        screen->UnhighlightControlObject(control);
}

void Shown(K_Screen*) {
    // The controls get their values before the frame starts its own show step.
    OptionsScreen::ShowValues();
    ConsoleSubScreen::OnShow(sFrame, 1);
}

void Moved(ScreenControl* control, K_Screen*) {
    // Step 1 means the panel has arrived and step 2 that it has left. Only then is the slot hidden
    // and the console menu opened, so the slide-out can be seen to its end.
    const int32_t step = ConsoleSubScreen::OnMoveFinished(sFrame, control);
    if (step == 1) OptionsScreen::MarkUnavailable();
    if (step == 2) {
        Console::HideSubScreen(OptionsScreen::kSlot);
        Console::OpenSubScreen(0, 0);
    }
}

void Toggled(ScreenControl* control, K_Screen*) {
    auto* box = dynamic_cast<ScreenCheckBox*>(control);
    if (!box) return;
    const int on = box->IsChecked() ? 1 : 0;
    OptionsScreen::OnToggle(int32_t(box->m_LayoutId), on);
    // A mute toggle also greys its channel's volume slider, or frees it when switched off. The
    // maturity toggle matches no entry and passes through.
    for (int32_t channel = 0; channel < 4; ++channel)
        if (int32_t(box->m_LayoutId) == kMuteToggles[channel]) Grey(kVolumeSliders[channel], on);
}

// Serves both the selection change and the closing of the drop-down. Only the difficulty acts at
// once; resolution and detail are read from their lists in ApplyChosen.
void ComboChanged(ScreenControl* control, K_Screen*) {
    auto* combo = dynamic_cast<ScreenComboBox*>(control);
    if (!combo) return;
    // A list left without a selection falls back to its first item; an empty list is left alone.
    if (combo->GetSelection() < 0 && combo->GetItemCount()) combo->SetSelection(0);
    if (int32_t(combo->m_LayoutId) == OptionsScreen::kDifficulty)
        OptionsScreen::OnDifficultyChosen(combo->GetSelection());
}

// Brightness follows the drag so the player sees it change; the other sliders wait for the
// release.
void Dragged(ScreenControl* control, K_Screen*) {
    auto* slider = dynamic_cast<ScreenSlider*>(control);
    if (slider && int32_t(slider->m_LayoutId) == OptionsScreen::kBrightness)
        OptionsScreen::OnBrightnessDragged(int32_t(slider->GetValue()));
}

void Released(float, float, uint32_t, K_Screen* screen) {
    // The pointer hook gets no control, so the focused one is taken as the slider that was moved.
    // Brightness is left out because dragging has already set it.
    auto* slider = screen ? dynamic_cast<ScreenSlider*>(screen->m_pFocused) : nullptr;
    if (!slider || int32_t(slider->m_LayoutId) == OptionsScreen::kBrightness) return;
    OptionsScreen::OnSliderReleased(int32_t(slider->m_LayoutId), int32_t(slider->GetValue()),
                                    int32_t(slider->GetStepCount()));
}

void ApplyChosen() {
    K_Screen* screen = ConsoleSubScreen::GetScreen(sFrame);
    auto* resolution = Find<ScreenComboBox>(OptionsScreen::kResolution);
    auto* detail = Find<ScreenComboBox>(OptionsScreen::kDetail);
    // Taken before Apply, which overwrites the kept index when the display switches; the
    // comparison below depends on the old value.
    const int32_t before = OptionsScreen::GetKept().m_Resolution;
    OptionsScreen::Apply(OptionsScreen::GetOptionsSeams().GetResolutionIndexFromText(screen, resolution),
                         detail ? detail->GetSelection() : -1);
    // The display switched: this screen lays itself out for the new size.
    if (screen && OptionsScreen::GetKept().m_Resolution != before) screen->CheckResolution();
}

void Clicked(ScreenControl* control, K_Screen* screen) {
    if (!control || !screen) return;
    ConsoleSubScreen::PlayClickSound();
    switch (int32_t(control->m_LayoutId)) {
    case OptionsScreen::kCancel:
        // The old values are restored before the panel leaves, so they are already in force while
        // it slides.
        OptionsScreen::Revert();
        ConsoleSubScreen::SlideOut(sFrame, 0);
        break;
    case OptionsScreen::kOk:
        ApplyChosen();
        ConsoleSubScreen::SlideOut(sFrame, 0);
        break;
    case OptionsScreen::kApply:
        ApplyChosen();
        // Apply leaves the screen open, so only the focus is dropped and no slide starts.
        screen->SetFocus(nullptr);
        break;
    // The playlist takes this screen's place at once; live changes stay, nothing is saved.
    case OptionsScreen::kPlaylist:
        // While the frame is busy the click is ignored, as the screen is hidden here without a
        // slide-out.
        if (ConsoleSubScreen::IsBusy(sFrame)) break;
        Console::HideSubScreen(OptionsScreen::kSlot);
        PlaylistScreen::Open();
        break;
    // Live changes stay; nothing is saved.
    case ConsoleSubScreen::kMenuButton: ConsoleSubScreen::SlideOut(sFrame, 0); break;
    default: break;
    }
}

// Does the work of Cancel without the click sound, and does nothing while the frame is busy.
void Escaped(K_Screen*) {
    if (ConsoleSubScreen::IsBusy(sFrame)) return;
    OptionsScreen::Revert();
    ConsoleSubScreen::SlideOut(sFrame, 0);
}

} // namespace
} // namespace ingame_options_screen

namespace OptionsScreen {

using namespace ingame_options_screen;

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kLayouts, type);
}

ScreenHandle Setup(int32_t type) {
    ScreenHandle screen = ConsoleSubScreen::Setup(sFrame, LayoutFor(type));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sFrame);
    // Without a loaded screen there is nothing to hook, and the caller gets null.
    if (!pScreen) return nullptr;
    // The list is filled only while it is empty, so a repeated set-up of the same screen does not
    // add the difficulties twice.
    if (auto* combo = Find<ScreenComboBox>(kDifficulty); combo && !combo->GetItemCount()) {
        K_String text;
        for (int32_t id : kDifficultyTexts)
            if (GetInGameMenuSeams().GetFrontEndText(id, text)) combo->AddItem(text, uint32_t(id));
    }
    pScreen->m_Callbacks[kScreenPushed].screen = Shown;
    pScreen->m_Callbacks[kScreenMoveFinished].control = Moved;
    pScreen->m_Callbacks[kScreenValueChanged].control = Toggled;
    pScreen->m_Callbacks[kScreenSelectionChanged].control = ComboChanged;
    pScreen->m_Callbacks[kScreenDropDownClosed].control = ComboChanged;
    pScreen->m_Callbacks[kScreenSliderDragged].control = Dragged;
    pScreen->m_Callbacks[kScreenLeftUp].pointer = Released;
    pScreen->m_Callbacks[kScreenClicked].control = Clicked;
    pScreen->m_Callbacks[kScreenEscape].screen = Escaped;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sFrame;
}

void ShowValues() {
    K_Screen* screen = ConsoleSubScreen::GetScreen(sFrame);
    if (!screen) return;
    OptionsSeams& seams = GetOptionsSeams();
    // Reading also renews the values kept for Cancel, so each show starts a new point to return
    // to.
    ReadOptions();
    const Kept& kept = GetKept();
    // The conversion needs the slider's own step count, so it is skipped when the layout has no
    // such slider.
    if (ScreenSlider* scroll = Find<ScreenSlider>(kScrollSpeed))
        SetSlider(kScrollSpeed, ScrollSliderValue(kept.m_ScrollSpeed, int32_t(scroll->GetStepCount())));
    // Mirrors the 8 - value in OnSliderReleased: speed 6 is shown at 2 and read back as 6.
    SetSlider(kGameSpeed, 8 - kept.m_GameSpeed);
    SetToggle(kMaturity, kept.m_Maturity);
    if (auto* combo = Find<ScreenComboBox>(kDifficulty))
        combo->SetSelection(kept.m_Difficulty >= 0 && kept.m_Difficulty <= 2 ? kept.m_Difficulty : 0);
    auto* resolution = Find<ScreenComboBox>(kResolution);
    if (resolution) seams.FillResolutionList(screen, resolution);
    if (auto* detail = Find<ScreenComboBox>(kDetail)) seams.FillDetailList(detail);
    SetSlider(kBrightness, BrightnessSliderValue(kept.m_Brightness), 101);
    for (int32_t channel = 0; channel < 4; ++channel) {
        SetToggle(kMuteToggles[channel], kept.m_Muted[channel]);
        // With 101 steps the slider value is a whole percentage: volume 0.5 stands at 50. The
        // conversion cuts off any fraction.
        SetSlider(kVolumeSliders[channel], int32_t(kept.m_Volume[channel] * 100.0f), 101);
    }
}

void MarkUnavailable() {
    K_Screen* screen = ConsoleSubScreen::GetScreen(sFrame);
    if (!screen) return;
    OptionsSeams& seams = GetOptionsSeams();
    const int32_t mode = seams.GetSessionMode();
    // All marks are cleared first, because several rules below only grey and do not free a control
    // again.
    screen->UnhighlightAllControls();
    // One peer alone may not change the running speed or the computer players' difficulty in a
    // network game; the display stays as it is in an online one.
    const int network = IsNetworkMode(mode);
    Grey(kGameSpeed, network);
    Grey(kDifficulty, network);
    // Only mode 5 locks the resolution; modes 3 and 4 lock speed and difficulty but leave the
    // display free.
    Grey(kResolution, mode == 5);
    // No playlist in the campaign and the tutorial (modes 0 and 1).
    if (mode == 0 || mode == 1) {
        Grey(kPlaylist, 1);
        screen->HideControl(screen->FindControlHandle(uint32_t(kPlaylist)));
    }
    if (!seams.HasGammaSupport()) Grey(kBrightness, 1);
    // The mute state is read live and not from the kept values, since a toggle may have changed it
    // after the show.
    for (int32_t channel = 0; channel < 4; ++channel)
        if (seams.IsMuted(channel)) Grey(kVolumeSliders[channel], 1);
}

} // namespace OptionsScreen
