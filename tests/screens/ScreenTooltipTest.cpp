// The tooltip element on the null rasterizer at 800 x 600: its delay and fades (a hide while
// fading in mirrors the fade, in unsigned time), the wrapped lines and continuations, the box
// placed next to its anchor or kept at its rectangle, records of layout versions 1 and 2, and
// a hover through the screen with callbacks 27 and 28.
#include "ControlFixture.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenTooltip.h"

#include "formats/LayoutWriter.h"

namespace tooltip_test {

using namespace control_fixture;

class TooltipTest : public ControlTest {
protected:
    void Make(ScreenTooltip& tip, float wrap = 1.0f) {
        tip.m_FontSet = m_Font;
        tip.m_TextHeight = 13.0f / 600.0f; // the 12-pixel font unscaled
        tip.m_WrapWidth = wrap;
    }
};

TEST_F(TooltipTest, DelayAndFades) {
    const struct {
        const char* what;
        uint32_t delay, fadeIn, fadeOut, start;
        uint32_t hideAt; // 0: never hidden
        struct {
            uint32_t time;
            uint32_t state;
            float alpha; // -1: not visible
        } steps[5];
    } cases[] = {
        {"delay 500, fade-in 250", 500, 250, 0, 1000, 0,
         {{1000, 1, -1}, {1499, 1, -1}, {1500, 2, 0.0f}, {1625, 2, 0.5f}, {1750, 4, 1.0f}}},
        {"fade times of 0", 0, 0, 0, 1000, 1001,
         {{1000, 4, 1.0f}, {1001, 0, -1}, {1002, 0, -1}, {1003, 0, -1}, {1004, 0, -1}}},
        {"hidden half way into 400", 0, 400, 400, 1000, 1200,
         {{1000, 2, 0.0f}, {1200, 3, 0.5f}, {1300, 3, 0.25f}, {1400, 0, -1}, {1500, 0, -1}}},
        {"a mirrored start below 0", 0, 400, 1000, 100, 200,
         {{100, 2, 0.0f}, {200, 3, 0.1f}, {250, 3, 0.05f}, {300, 0, -1}, {301, 0, -1}}},
        {"a mirrored start of exactly 0", 0, 400, 1400, 1000, 1200,
         {{1000, 2, 0.0f}, {1200, 3, 200.0f / 1400.0f}, {1300, 3, 100.0f / 1400.0f}, {1400, 0, -1}, {1401, 0, -1}}},
    };
    for (const auto& c : cases) {
        ScreenTooltip tip;
        Make(tip);
        tip.m_Delay = c.delay;
        tip.m_FadeInTime = c.fadeIn;
        tip.m_FadeOutTime = c.fadeOut;
        tip.AddText(K_String("AA"), 1);
        tip.Start();
        for (const auto& s : c.steps) {
            if (s.time == c.hideAt) {
                if (c.fadeIn != 0) tip.Update(s.time); // the last update before the hide
                tip.FadeOut();
            }
            const int visible = tip.Update(s.time);
            EXPECT_EQ(tip.GetState(), s.state) << c.what << " at " << s.time;
            EXPECT_EQ(visible, s.alpha >= 0.0f ? 1 : 0) << c.what << " at " << s.time;
            if (s.alpha >= 0.0f) {
                EXPECT_NEAR(tip.GetAlpha(), s.alpha, 1e-4f) << c.what << " at " << s.time;
            }
        }
    }
}

TEST_F(TooltipTest, LinesAndPlacement) {
    // "AAAAAA" is 52 pixels (7 each, 2 between); two of them do not fit 80.
    ScreenTooltip tip;
    Make(tip, 0.1f);
    tip.AddText(K_String("AAAAAA AAAAAA AAAAAA"), 1);
    EXPECT_EQ(tip.m_Lines.size(), 3u);
    tip.Clear();
    tip.AddText(K_String("AAAAAA"), 1);
    tip.AddText(K_String("AAAAAA"), 0); // a continuation
    ASSERT_EQ(tip.m_Paragraphs.size(), 1u);
    EXPECT_EQ(std::string(tip.m_Paragraphs[0].m_Text.GetText().GetNarrow()), "AAAAAA AAAAAA");
    EXPECT_EQ(tip.m_Lines.size(), 2u);
    // Lines are pitched by the text height plus the letter spacing; the box fits its text.
    const float pitch = 13.0f / 600.0f + 0.0025f;
    EXPECT_NEAR(tip.GetTextHeight(), 2 * pitch, 1e-6f);
    EXPECT_NEAR(tip.m_Height, 2 * pitch, 1e-6f);
    EXPECT_NEAR(tip.m_Width, 52.0f / 800.0f + 0.01f, 1e-6f); // plus the line spacing

    const struct {
        const char* what;
        float x, y;
        float left, top;
    } anchors[] = {
        {"above the anchor", 0.4f, 0.5f, 0.45f - tip.m_Width / 2, 0.5f - tip.m_Height - 0.025f},
        {"below one near the top", 0.4f, 0.01f, 0.45f - tip.m_Width / 2, 0.085f},
        {"pushed left at the right edge", 0.95f, 0.5f, 1.0f - tip.m_Width, 0.5f - tip.m_Height - 0.025f},
    };
    for (const auto& a : anchors) {
        ScreenImage anchor;
        anchor.m_X = a.x;
        anchor.m_Y = a.y;
        anchor.m_Width = 0.1f;
        anchor.m_Height = 0.05f;
        tip.SetAnchor(&anchor);
        tip.Layout();
        EXPECT_NEAR(tip.m_X, a.left, 1e-6f) << a.what;
        EXPECT_NEAR(tip.m_Y, a.top, 1e-6f) << a.what;
        EXPECT_NEAR(tip.m_Background.m_X, a.left * 800.0f, 1e-3f) << a.what;
        // The first line starts at the box's left, its bottom one line down.
        EXPECT_NEAR(tip.m_Lines[0].m_X, a.left, 1e-6f) << a.what;
        EXPECT_NEAR(tip.m_Lines[0].m_Y, a.top + 13.0f / 600.0f, 1e-6f) << a.what;
    }
    // A fixed box keeps its rectangle and wraps to it, whatever its anchor.
    ScreenTooltip fixed;
    Make(fixed);
    fixed.m_FixedSize = 1;
    fixed.m_MarginX = fixed.m_MarginY = 0.01f;
    fixed.SetPosition(0.2f, 0.3f);
    fixed.SetSize(0.1f + 0.02f, 0.2f);
    ScreenImage anchor;
    fixed.SetAnchor(&anchor);
    fixed.AddText(K_String("AAAAAA AAAAAA"), 1);
    EXPECT_FLOAT_EQ(fixed.m_X, 0.2f);
    EXPECT_FLOAT_EQ(fixed.m_Height, 0.2f);
    EXPECT_EQ(fixed.m_Lines.size(), 2u);
    EXPECT_NEAR(fixed.m_Lines[1].m_X, 0.21f, 1e-6f);
    // Drawn while shown: one outline, through the line strip.
    fixed.SetState(ScreenTooltip::kShown);
    fixed.Draw(10);
    EXPECT_EQ(g_LineStrips, 1u);
    fixed.m_OutlineOn = 0;
    fixed.Draw(11);
    EXPECT_EQ(g_LineStrips, 1u);
}

// Two tooltip records with id 5 (version 1: no alignment; version 2: right aligned) and an image
// using tooltip 1.
std::string TooltipLayout(uint32_t version) {
    std::string tip = "record\nu 0\nu 5\nc 0xFFDDCCAA\nc 0xFF000000\nf 0\nf 0\nf 0\nf 0\nf 0\nf 0\n"
                      "f 0.5\nu 1\nu 0\nc 0xFF000000\nf 0.021667\nu 0\nu 100\nu 200\ns \"Tip\"\ns \"\"\n"
                      "s \"Fixture.kfr\"\n";
    if (version >= 2) tip += "V 2\n";
    return "version " + std::to_string(version) +
           "\nlist 0\nrecord\ns \"Image\"\nf 0.4\nf 0.5\nf 0.0005\nf 1\nf 0\nf 0\nf 0\nf 0.1\nf 0.05\n"
           "u 8\nu 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni 1\ni -1\nu 1\nL 0\nu 0\ns \"\"\n"
           "list 10\n" + tip + tip;
}

TEST_F(TooltipTest, RecordsAndHoverThroughTheScreen) {
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    for (uint32_t version = 1; version <= 2; ++version) {
        LayoutFile file;
        std::string error;
        ASSERT_EQ(LayoutWriter::FromSource(TooltipLayout(version), file, &error), 1) << error;
        K_Screen screen;
        K_String path;
        path.SetWide(m_Dir.Engine("Tips.ksr").c_str());
        ASSERT_EQ(screen.Load(file, path), 1) << version;
        auto* first = dynamic_cast<ScreenTooltip*>(screen.FindElement(0));
        auto* second = dynamic_cast<ScreenTooltip*>(screen.FindElement(1));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(first->m_BackgroundColor.packed, 0xFFDDCCAAu);
        EXPECT_EQ(second->m_Delay, 200u);
        EXPECT_EQ(second->m_FadeOutTime, 100u);
        EXPECT_EQ(second->m_HorizontalAlign, version >= 2 ? 2 : 1);
        EXPECT_EQ(std::string(second->m_Name.GetNarrow()), "Tip");

        ScreenControl* image = screen.FindControl(8);
        ASSERT_NE(image, nullptr);
        image->m_Texts.push_back(K_String("AAA"));
        screen.ShowAllControls();
        screen.EnableAllControls();
        static int s_Shown = 0, s_Finished = 0;
        s_Shown = s_Finished = 0;
        screen.m_Callbacks[kScreenTooltipShown].tooltip = [](ScreenElement*, ScreenControl*, K_Screen*) { ++s_Shown; };
        screen.m_Callbacks[kScreenTooltipFinished].tooltip = [](ScreenElement*, ScreenControl*, K_Screen*) {
            ++s_Finished;
        };
        screen.TrackMouseAt(0.45f, 0.52f, 0); // onto the image: tooltip 1 starts
        screen.Update(1000, 0);
        EXPECT_FALSE(second->IsVisible());
        screen.Update(1200, 0);
        EXPECT_TRUE(second->IsVisible());
        screen.Update(1250, 0);
        EXPECT_EQ(s_Shown, 1);
        ASSERT_EQ(second->m_Lines.size(), 1u);
        EXPECT_LT(second->m_Y, 0.5f); // above its anchor
        screen.TrackMouseAt(0.9f, 0.9f, 0); // off the image: it fades out
        screen.Update(1300, 0);
        EXPECT_EQ(second->GetState(), uint32_t(ScreenTooltip::kFadingOut));
        screen.Update(1400, 0);
        EXPECT_EQ(second->GetState(), uint32_t(ScreenTooltip::kHidden));
        EXPECT_EQ(s_Finished, 1);
        DrawSprites();
        DrawTextQuads();
    }
    SetScreenControlTypes(previous);
}

} // namespace tooltip_test
