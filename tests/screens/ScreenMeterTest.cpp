// The meter on the null rasterizer at 800 x 600: the fraction's limits, the two pictures placed
// and cut, highlight and its record.
#include "ControlFixture.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenMeter.h"

#include "formats/LayoutWriter.h"

namespace meter_test {

using namespace control_fixture;

class MeterTest : public ControlTest {
protected:
    static float U(const ScreenSprite& sprite, uint32_t corner) {
        float u = 0.0f, v = 0.0f;
        sprite.m_Animation.GetCornerUV(corner, u, v);
        return u;
    }
    static float V(const ScreenSprite& sprite, uint32_t corner) {
        float u = 0.0f, v = 0.0f;
        sprite.m_Animation.GetCornerUV(corner, u, v);
        return v;
    }
};

TEST_F(MeterTest, QuarterFilledShowsTheRightPartsOfItsTextures) {
    ScreenMeter meter;
    meter.SetPosition(0.1f, 0.2f);
    meter.SetSize(0.4f, 0.05f);
    meter.SetFraction(0.25f);
    for (uint32_t time : {100u, 200u}) { // cuts do not pile up from frame to frame
        meter.Update(time);
        EXPECT_FLOAT_EQ(meter.m_Fill.m_X, 80.0f);
        EXPECT_FLOAT_EQ(meter.m_Fill.m_Width, 80.0f);
        EXPECT_FLOAT_EQ(meter.m_Empty.m_X, 160.0f);
        EXPECT_FLOAT_EQ(meter.m_Empty.m_Width, 240.0f);
        // Corners 0 and 2 are the left edge, 1 and 3 the right.
        EXPECT_FLOAT_EQ(U(meter.m_Fill, 0), 0.75f);
        EXPECT_FLOAT_EQ(U(meter.m_Fill, 2), 0.75f);
        EXPECT_FLOAT_EQ(U(meter.m_Fill, 1), 1.0f);
        EXPECT_FLOAT_EQ(U(meter.m_Empty, 0), 0.25f);
        EXPECT_FLOAT_EQ(U(meter.m_Empty, 3), 1.0f);
    }
    // Along y, reversed: the fill at the bottom, its bottom edge moved three quarters up.
    meter.m_Vertical = 1;
    meter.m_Reversed = 1;
    meter.Layout();
    meter.Update(300);
    EXPECT_FLOAT_EQ(meter.m_Fill.m_Y, (0.2f + 0.75f * 0.05f) * 600.0f);
    EXPECT_FLOAT_EQ(V(meter.m_Fill, 0), 0.25f);
    EXPECT_FLOAT_EQ(V(meter.m_Fill, 1), 0.25f);
    EXPECT_FLOAT_EQ(V(meter.m_Fill, 2), 0.0f);
}

TEST_F(MeterTest, FractionLimitsAndWhatIsQueued) {
    const struct {
        float set, stored;
        uint32_t queued;
    } cases[] = {{1.5f, 1.0f, 1}, {-1.0f, 0.0f, 1}, {0.5f, 0.5f, 2}, {NAN, 0.0f, 1}};
    for (const auto& c : cases) {
        ScreenMeter meter;
        meter.SetSize(0.4f, 0.05f);
        meter.SetFraction(c.set);
        EXPECT_EQ(meter.m_Fraction, c.stored) << c.set;
        const uint32_t before = GetQueuedSpriteCount();
        meter.Update(10);
        EXPECT_EQ(GetQueuedSpriteCount() - before, c.queued) << c.set;
    }
    // The same fraction again and a meter of width 0 are not laid out.
    ScreenMeter meter;
    meter.SetSize(0.4f, 0.05f);
    meter.SetFraction(0.5f);
    meter.m_Fill.m_Width = 1.0f;
    meter.SetFraction(0.5f);
    EXPECT_EQ(meter.m_Fill.m_Width, 1.0f);
    meter.SetSize(0.0f, 0.05f);
    EXPECT_EQ(meter.m_Fill.m_Width, 1.0f);
}

TEST_F(MeterTest, HighlightAndRecord) {
    const std::string source =
        "version 2\nlist 9\nrecord\ns \"Meter\"\nf 0.1\nf 0.2\nf 0.0005\nf 1\nf 0\nf 0\nf 0\n"
        "f 0.4\nf 0.05\nu 4\nu 0\nc 0xFF00FF00\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni -1\nu 1\nL 0\n"
        "u 1\nc 0xFF400000\nu 0\nu 1\ns \"\"\ns \"\"\n";
    LayoutFile file;
    std::string error;
    ASSERT_EQ(LayoutWriter::FromSource(source, file, &error), 1) << error;
    ScreenControlTypes* previous = SetScreenControlTypes(&GetScreenControlSet());
    K_Screen screen;
    ASSERT_EQ(screen.Load(file, K_String("Meter.ksr")), 1);
    auto* meter = dynamic_cast<ScreenMeter*>(screen.FindControl(4));
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->m_Reversed, 1u);
    EXPECT_EQ(meter->m_Fill.m_Blend, 1u);
    // Reversed at the default 0.75: the empty quarter on the left.
    EXPECT_FLOAT_EQ(meter->m_Empty.m_X, 80.0f);
    EXPECT_FLOAT_EQ(meter->m_Fill.m_X, (0.1f + 0.1f) * 800.0f);
    meter->HighlightOn();
    EXPECT_EQ(meter->m_Empty.m_Color.packed, 0xFF808080u);
    meter->HighlightOff();
    EXPECT_EQ(meter->m_Empty.m_Color.packed, 0xFF400000u);
    EXPECT_EQ(meter->m_Fill.m_Color.packed, 0xFF00FF00u);
    meter->SetAlpha(0.5f);
    EXPECT_EQ(meter->m_Empty.m_Color.packed, 0x7F400000u);
    EXPECT_EQ(meter->m_Fill.m_Faded, 1u);
    SetScreenControlTypes(previous);
}

} // namespace meter_test
