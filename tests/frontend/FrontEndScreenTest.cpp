// The front-end screens' shared transitions on an injected tick (the fade-in, close requests
// refused while fading or closing, the pending action after 100 ms, across the tick's wrap),
// fitting labels to their text and the accent colours.
#include "frontend/FrontEndScreen.h"
#include "screens/K_Screen.h"
#include "screens/ScreenLabel.h"
#include "screens/UiText.h"

#include <gtest/gtest.h>

namespace frontend_test {
namespace {

// Time enters as the tick argument of each call, so the test steps through the 400 ms fade-in and
// the 100 ms close without waiting. Update returns 1 just on the call that finds the accepted
// action due.
TEST(FrontEndScreenTest, FadeInThenCloseCarriesOutTheActionOnce) {
    // 0xFFFFFF00 lies 256 below the wrap, so start + 400 comes out as 144. Comparing ticks
    // directly with that end would finish the fade at once; the unsigned difference from the start
    // still gives 400.
    for (uint32_t start : {1000u, 0xFFFFFF00u}) { // the second fades in across the wrap
        SCOPED_TRACE(start);
        K_Screen screen;
        FrontEndScreenState state;
        FrontEndScreen::Show(state, &screen, start);
        EXPECT_EQ(state.m_bFadingIn, 1);
        EXPECT_EQ(FrontEndScreen::RequestClose(state, &screen, 2, start + 10), 0); // fading in
        EXPECT_EQ(FrontEndScreen::Update(state, &screen, start + 399), 0);
        EXPECT_EQ(state.m_bFadingIn, 1);
        EXPECT_EQ(FrontEndScreen::Update(state, &screen, start + 400), 0);
        EXPECT_EQ(state.m_bFadingIn, 0);

        const uint32_t close = start + 1000;
        EXPECT_EQ(FrontEndScreen::RequestClose(state, &screen, 2, close), 1);
        // Asks for action 1 so that the checks below can tell whether a refused request disturbs
        // the pending one: m_Action stays 2, and the close is still due 100 ms after the first
        // request, not the second.
        EXPECT_EQ(FrontEndScreen::RequestClose(state, &screen, 1, close + 1), 0); // closing
        EXPECT_EQ(FrontEndScreen::Update(state, &screen, close + 99), 0);
        EXPECT_EQ(FrontEndScreen::Update(state, &screen, close + 100), 1);
        EXPECT_EQ(state.m_Action, 2);
        EXPECT_EQ(FrontEndScreen::Update(state, &screen, close + 200), 0); // once
    }
    FrontEndScreenState state;
    EXPECT_EQ(FrontEndScreen::RequestClose(state, nullptr, 0, 0), 0);
    EXPECT_EQ(FrontEndScreen::Update(state, nullptr, 0), 0);
}

TEST(FrontEndScreenTest, FitLabelToTextKeepsTheAlignedEdge) {
    // Fitting narrows the label from 0.3 to 0.04, which frees 0.26. Left alignment keeps x, centre
    // moves it by half of that, 0.13, and right by all of it, so the right edge stays at 0.4.
    struct Case {
        int32_t align;
        float x;
    } cases[] = {{UiText::kLeftOrTop, 0.1f}, {UiText::kCentre, 0.1f + 0.13f}, {UiText::kRightOrBottom, 0.1f + 0.26f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.align);
        ScreenLabel label;
        label.m_HorizontalAlign = c.align;
        label.m_MarginX = 0.01f;
        label.SetPosition(0.1f, 0.2f);
        label.SetSize(0.3f, 0.05f);
        FrontEndScreen::FitLabelToText(&label); // no text: 2 x 0.01 + 0.02 wide
        EXPECT_NEAR(label.m_Width, 0.04f, 1e-6f);
        EXPECT_NEAR(label.m_X, c.x, 1e-6f);
        EXPECT_NEAR(label.m_Y, 0.2f, 1e-6f);
    }
    FrontEndScreen::FitLabelToText(nullptr);
}

TEST(FrontEndScreenTest, AccentColours) {
    const K_Color first = FrontEndScreen::GetFrontEndAccentColor(0);
    EXPECT_NEAR(first.r * 255.0f, 180.0f, 1e-3f);
    EXPECT_NEAR(first.g * 255.0f, 45.0f, 1e-3f);
    EXPECT_FLOAT_EQ(first.a, 1.0f);
    EXPECT_NEAR(FrontEndScreen::GetFrontEndAccentColor(4).b * 255.0f, 170.0f, 1e-3f);
    // Index 5 is just past the last colour checked above. An index out of range gives zero in all
    // four channels, alpha included, where entry 0 is opaque.
    for (int32_t index : {5, -1, 1000}) {
        const K_Color none = FrontEndScreen::GetFrontEndAccentColor(index);
        EXPECT_EQ(none.r + none.g + none.b + none.a, 0.0f);
    }
}

} // namespace
} // namespace frontend_test
