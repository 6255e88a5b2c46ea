// The scroll bar on the null rasterizer: position limits and steps, dragging the thumb, held
// buttons repeating, and its record.
#include "screens/ScreenScrollBar.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "formats/LayoutWriter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace scroll_bar_test {

void ScreenSize(uint32_t* width, uint32_t* height) {
    *width = 800;
    *height = 600;
}

class ScrollBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 16;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        m_Saved = RasterizerFuncTable;
        RasterizerFuncTable.GetScreenSize = ScreenSize;
        // A vertical bar at (0.5, 0.1), 0.04 wide, 0.5 long; buttons 0.05, thumb 0.1: the thumb
        // travels 0.3.
        m_Bar.m_ButtonLength = 0.05f;
        m_Bar.m_ThumbLength = 0.1f;
        m_Bar.SetPosition(0.5f, 0.1f);
        m_Bar.SetSize(0.04f, 0.5f);
    }
    void TearDown() override {
        DrawSprites();
        RasterizerFuncTable = m_Saved;
        Rasterizer::Shutdown();
    }
    RasterizerSlots m_Saved{};
    ScreenScrollBar m_Bar;
};

TEST_F(ScrollBarTest, PositionIsClampedAndSteps) {
    const struct {
        float set;
        uint32_t stepping;
        float step;
        float read;
    } cases[] = {
        {1.7f, 0, 0.0f, 1.0f},    {-0.2f, 0, 0.0f, 0.0f}, {NAN, 0, 0.0f, 0.0f},
        {0.6f, 1, 0.25f, 0.5f},   {1.0f, 1, 0.25f, 1.0f},
        {0.6f, 1, 0.0f, 0.6f}, // a step of 0 does not step
    };
    for (const auto& c : cases) {
        m_Bar.m_Stepping = c.stepping;
        m_Bar.m_Step = c.step;
        m_Bar.SetPosition(c.set);
        EXPECT_FLOAT_EQ(m_Bar.GetPosition(), c.read) << c.set << " " << c.step;
    }
    m_Bar.SetPosition(0.5f);
    EXPECT_FLOAT_EQ(m_Bar.m_ThumbRect[1], 0.1f + 0.05f + 0.15f);
    EXPECT_FLOAT_EQ(m_Bar.m_ThumbRect[3], 0.1f + 0.05f + 0.15f + 0.1f);
}

TEST_F(ScrollBarTest, DraggingTheThumb) {
    // A click on the track below the thumb centres the thumb on the pointer and starts a drag.
    m_Bar.OnMouseDown(0.52f, 0.45f, 1000);
    EXPECT_TRUE(m_Bar.m_Dragging);
    EXPECT_NEAR(m_Bar.GetPosition(), (0.45f - 0.15f - 0.05f) / 0.3f, 1e-5f);
    EXPECT_NEAR((m_Bar.m_ThumbRect[1] + m_Bar.m_ThumbRect[3]) / 2.0f, 0.45f, 1e-5f);
    // The drag follows the pointer off the bar, clamped at the ends.
    m_Bar.OnMouseMove(0.9f, 0.95f);
    EXPECT_FLOAT_EQ(m_Bar.GetPosition(), 1.0f);
    m_Bar.Release();
    EXPECT_FALSE(m_Bar.IsBusy());
    m_Bar.OnMouseMove(0.52f, 0.2f);
    EXPECT_FLOAT_EQ(m_Bar.GetPosition(), 1.0f);

    // Grabbed on the thumb, it keeps the grab point under the pointer.
    m_Bar.SetPosition(0.0f);
    m_Bar.OnMouseDown(0.52f, 0.17f, 1000); // 0.02 below the thumb's top
    EXPECT_FLOAT_EQ(m_Bar.GetPosition(), 0.0f);
    m_Bar.OnMouseMove(0.52f, 0.32f);
    EXPECT_NEAR(m_Bar.GetPosition(), 0.5f, 1e-5f);
    m_Bar.Release();

    // Too short to travel: no drag moves it, the buttons still step.
    m_Bar.SetSize(0.04f, 0.2f);
    m_Bar.m_Step = 0.1f;
    m_Bar.SetPosition(0.5f);
    m_Bar.OnMouseDown(0.52f, 0.18f, 0);
    m_Bar.OnMouseMove(0.52f, 0.25f);
    EXPECT_FLOAT_EQ(m_Bar.GetPosition(), 0.5f);
    m_Bar.Release();
    m_Bar.OnMouseDown(0.52f, 0.29f, 0);
    EXPECT_FLOAT_EQ(m_Bar.GetPosition(), 0.6f);
}

TEST_F(ScrollBarTest, HeldButtonRepeats) {
    m_Bar.m_Step = 0.01f;
    m_Bar.OnMouseDown(0.52f, 0.58f, 1000); // the increase button
    EXPECT_TRUE(m_Bar.m_IncreaseHeld);
    // Once at the press, after more than 150 ms, then every 50 ms; not while the pointer is
    // off the button.
    const struct {
        uint32_t now;
        float y;
        float position;
    } frames[] = {{1100, 0.58f, 0.01f}, {1150, 0.58f, 0.01f}, {1151, 0.58f, 0.02f},
                  {1200, 0.58f, 0.02f}, {1202, 0.58f, 0.03f}, {1300, 0.3f, 0.03f},
                  {1301, 0.58f, 0.04f}};
    for (const auto& f : frames) {
        m_Bar.OnMouseMove(0.52f, f.y);
        m_Bar.AutoRepeat(f.now);
        EXPECT_NEAR(m_Bar.GetPosition(), f.position, 1e-6f) << f.now;
    }
    m_Bar.HighlightOn();
    m_Bar.HighlightOff(); // lets go of the button too
    EXPECT_FALSE(m_Bar.IsBusy());
    m_Bar.AutoRepeat(2000);
    EXPECT_NEAR(m_Bar.GetPosition(), 0.04f, 1e-6f);
}

TEST_F(ScrollBarTest, ReadsItsRecordAndQueuesFourSprites) {
    LayoutFile file;
    std::string error;
    // A list-box record's first scroll bar: its base record, then horizontal, stepping, lengths.
    ASSERT_EQ(LayoutWriter::FromSource("version 1\nlist 4\nrecord\ns \"H\"\nf 0.1\nf 0.2\nf 0.001\n"
                                       "f 1\nf 0\nf 0\nf 0\nf 0.6\nf 0.03\nu 3\nu 0\n"
                                       "c 0xFF00FF00\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni -1\nu 1\nL 0\n"
                                       "u 0\nu 1\nf 0.04\nf 0.08\n"
                                       "s \"\"\ns \"\"\ns \"\"\ns \"\"\ns \"\"\ns \"\"\ns \"\"\n",
                                       file, &error),
              1)
        << error;
    ScreenScrollBar bar;
    size_t at = 0;
    ASSERT_EQ(bar.Read(file.m_Lists[4][0], &at, ScreenLoadContext{}), 1);
    EXPECT_EQ(at, 30u);
    EXPECT_EQ(bar.m_Vertical, 0u);
    EXPECT_EQ(bar.m_Stepping, 1u);
    EXPECT_FLOAT_EQ(bar.m_ThumbRect[0], 0.14f);
    EXPECT_FLOAT_EQ(bar.m_ThumbRect[2], 0.22f);
    EXPECT_EQ(bar.m_Sprites[ScreenScrollBar::kTrack].m_Color.packed, 0xFF00FF00u);
    EXPECT_FLOAT_EQ(bar.m_Sprites[ScreenScrollBar::kIncrease].m_X, (0.1f + 0.6f - 0.04f) * 800.0f);
    const uint32_t queued = GetQueuedSpriteCount();
    bar.Update(0);
    EXPECT_EQ(GetQueuedSpriteCount() - queued, 4u);
    at = 1;
    EXPECT_EQ(bar.Read(file.m_Lists[4][0], &at, ScreenLoadContext{}), 0);
}

} // namespace scroll_bar_test
