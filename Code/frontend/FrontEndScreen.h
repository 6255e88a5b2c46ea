#pragma once
// What every front-end screen shares: its transition state (fading in for 0.4 s after it is
// shown, closing for 0.1 s before its pending action), the control depths by order, the hide
// hook that stops the screen's effects, fitting a label to its text, and the accent colours of
// sub-screen titles. A screen module keeps one FrontEndScreenState and calls these from its own
// hooks. Main thread only.
#include "k_standard/K_Color.h"

#include <cstdint>

class K_Screen;
class ScreenLabel;

struct FrontEndScreenState {
    int32_t m_bFadingIn = 0;
    int32_t m_bClosing = 0;
    uint32_t m_StartTick = 0;
    int32_t m_Action = 0; // what happens when the close ends, the screen's own numbering
};

namespace FrontEndScreen {

constexpr uint32_t kFadeInMs = 400;
constexpr uint32_t kCloseMs = 100;

// The system tick count the front end runs on (ms); tests install their own clock.
using TickSource = uint32_t (*)();
void SetTickSource(TickSource source); // null: the system's
uint32_t GetTick();

// Control depth 0.5 + 0.0002 x the control's order number in the screen.
void SetControlDepths(K_Screen* screen);
// The show hook's part: every control shown, no focus, fading in from now, alpha 0 -> 1 in 0.4 s.
void Show(FrontEndScreenState& state, K_Screen* screen, uint32_t now);
// The update hook's part. Ends the fade-in after 400 ms (every control enabled). After a close
// request's 100 ms, clears the closing flag, disables every control and returns 1: the caller
// then carries out state.m_Action. Else 0. Tick differences are taken modulo 2^32.
int Update(FrontEndScreenState& state, K_Screen* screen, uint32_t now);
// A close request: refused (0) while fading in or already closing; else the action is kept,
// every control disabled and faded 1 -> 0 in 0.1 s, and 1.
int RequestClose(FrontEndScreenState& state, K_Screen* screen, int32_t action, uint32_t now);
// The shared hide hook: stops every effect control of the screen.
void OnHide(K_Screen* screen);

// Width := 2 x the text margin + the text width + 0.02; a centred label moves right by half the
// width it lost, a right-aligned one by all of it.
void FitLabelToText(ScreenLabel* label);
// The title colours of sub-screens: indices 0..4; any other is transparent black.
K_Color GetFrontEndAccentColor(int32_t index);

} // namespace FrontEndScreen
