// The front-end screens' shared transitions and helpers.
#include "frontend/FrontEndScreen.h"

#include "k_standard/K_Time.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLabel.h"
#include "screens/UiText.h"

namespace frontendscreen_internal {
namespace {

uint32_t SystemTick() {
    return K_GetTickCount();
}
FrontEndScreen::TickSource sTickSource = SystemTick;

void FadeAll(K_Screen* screen, float from, float to, float seconds) {
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext)
        screen->FadeControlObject(node->m_Data, from, to, seconds);
}

} // namespace
} // namespace frontendscreen_internal

using namespace frontendscreen_internal;

namespace FrontEndScreen {

// A null source puts the system clock back, so sTickSource is never null and GetTick can call it
// unchecked.
void SetTickSource(TickSource source) {
    sTickSource = source ? source : SystemTick;
}

uint32_t GetTick() {
    return sTickSource();
}

void SetControlDepths(K_Screen* screen) {
    if (!screen) return;
    // Depths follow list order: the first control gets 0.5, the third 0.5004. Adding or removing a
    // control shifts those after it, so this has to run again whenever the list changes.
    uint32_t order = 0;
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext, ++order) {
        const float depth = 0.5f + 0.0002f * float(order);
        node->m_Data->m_Depth = depth;
        node->m_Data->SetDepth(depth);
    }
}

void Show(FrontEndScreenState& state, K_Screen* screen, uint32_t now) {
    if (!screen) return;
    screen->ShowAllControls();
    screen->SetFocus(nullptr);
    state.m_bFadingIn = 1;
    // Clearing the closing flag drops a close that was still pending, so its action does not run
    // on the screen shown anew.
    state.m_bClosing = 0;
    state.m_StartTick = now;
    FadeAll(screen, 0.0f, 1.0f, kFadeInMs / 1000.0f);
}

int Update(FrontEndScreenState& state, K_Screen* screen, uint32_t now) {
    if (!screen) return 0;
    // The unsigned difference survives the counter's wrap: from 0xFFFFFF00 to 0x00000090 it is
    // 0x190, exactly 400, and the fade-in ends.
    if (state.m_bFadingIn && now - state.m_StartTick >= kFadeInMs) {
        state.m_bFadingIn = 0;
        screen->EnableAllControls();
    }
    if (state.m_bClosing && now - state.m_StartTick >= kCloseMs) {
        // Cleared before returning 1, so the caller carries out the action once and not on each
        // later frame.
        state.m_bClosing = 0;
        screen->DisableAllControls();
        return 1;
    }
    return 0;
}

int RequestClose(FrontEndScreenState& state, K_Screen* screen, int32_t action, uint32_t now) {
    // Fading in and closing share m_StartTick, so a request during either would restart the
    // other's timing.
    if (!screen || state.m_bFadingIn || state.m_bClosing) return 0;
    state.m_Action = action;
    screen->DisableAllControls();
    state.m_bClosing = 1;
    state.m_StartTick = now;
    FadeAll(screen, 1.0f, 0.0f, kCloseMs / 1000.0f);
    return 1;
}

void OnHide(K_Screen* screen) {
    if (screen) screen->StopAllEffects();
}

void FitLabelToText(ScreenLabel* label) {
    if (!label) return;
    // With margin 0.01, text 0.20 and old width 0.40, the new width is 0.24 and 0.16 is lost: a
    // centred label moves by 0.08, a right-aligned one by 0.16. Text wider than the label makes
    // the loss negative and moves it left.
    const float width = 2.0f * label->m_MarginX + label->GetTextWidth() + 0.02f;
    const float lost = label->m_Width - width;
    float x = label->m_X;
    if (label->m_HorizontalAlign == UiText::kCentre)
        x += lost * 0.5f;
    else if (label->m_HorizontalAlign == UiText::kRightOrBottom)
        x += lost;
    label->SetSize(width, label->m_Height);
    label->SetPosition(x, label->m_Y);
}

K_Color GetFrontEndAccentColor(int32_t index) {
    static const uint8_t kColours[5][3] = {
        {180, 45, 45}, {150, 150, 15}, {170, 106, 28}, {75, 130, 130}, {120, 90, 170}};
    if (index < 0 || index > 4) return K_Color(0.0f, 0.0f, 0.0f, 0.0f);
    return K_Color(kColours[index][0] / 255.0f, kColours[index][1] / 255.0f,
                   kColours[index][2] / 255.0f, 1.0f);
}

} // namespace FrontEndScreen
