// UvAnimation: start modes, the five play modes as the clock moves, and the corners it hands
// out. A grid of 4 frames of 0.1 s, 4 columns of 0.25 by 1, so frame f spans u from f/4.
#include "effects/UvAnimation.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace uv_animation_test {

UvAnimDesc Grid(uint8_t playMode, uint32_t startMode = 0) {
    UvAnimDesc d;
    d.m_FrameCount = 4;
    d.m_Columns = 4;
    d.m_CellWidth = 0.25f;
    d.m_SecondsPerFrame = 0.1f;
    d.m_PlayMode = playMode;
    d.m_StartMode = startMode;
    return d;
}

TEST(UvAnimationTest, PlayModesStepAsTheClockMoves) {
    struct Case {
        uint8_t playMode;
        uint32_t startMode;
        float steps[3]; // seconds advanced one after the other; 0 = no step
        uint32_t frame;
        float time;
        uint32_t backwards;
    };
    const Case cases[] = {
        {1, 0, {0.45f, 0, 0}, 0, 0.05f, 0},       // loops around to frame 0
        {4, 0, {0.15f, 0, 0}, 2, 0.15f, 0},       // reverse loop counts from the end
        {2, 0, {0.45f, 0, 0}, 3, 0.35f, 1},       // turns at the end
        {2, 0, {0.45f, 0.4f, 0}, 0, 0.05f, 0},    // and forward again past the start
        {0, 0, {0.35f, 0, 0}, 3, 0.35f, 0},       // reaches the last frame...
        {0, 0, {0.35f, 5.0f, 0}, 3, 5.35f, 0},    // ...and holds it while the clock runs on
        {3, 3, {0.15f, 0, 0}, 2, 0.15f, 0},       // reverse once from the last frame
        {3, 3, {0.15f, 0.2f, 0}, 0, 0.35f, 0},    // down to frame 0
        {3, 3, {0.15f, 0.2f, 1.0f}, 0, 1.35f, 0}, // which it holds
        {3, 3, {7.0f, 0, 0}, 0, 7.0f, 0},         // a jump past the end lands on frame 0 too
    };
    for (const Case& c : cases) {
        UvAnimDesc d = Grid(c.playMode, c.startMode);
        UvAnimation a;
        a.m_pDesc = &d;
        ASSERT_EQ(a.Start(1000), 1);
        for (float step : c.steps)
            if (step != 0.0f) a.Advance(step);
        EXPECT_EQ(a.m_CurrentFrame, c.frame) << int(c.playMode) << " " << c.steps[1];
        EXPECT_NEAR(a.m_Time, c.time, 1e-5f) << int(c.playMode) << " " << c.steps[1];
        EXPECT_EQ(a.m_Backwards, c.backwards) << int(c.playMode);
        float u, v;
        a.GetCornerUV(0, u, v);
        EXPECT_FLOAT_EQ(u, 0.25f * float(c.frame)) << int(c.playMode);
        EXPECT_FLOAT_EQ(v, 1.0f);
    }
}

TEST(UvAnimationTest, StartModesPickTheFirstFrame) {
    struct Case {
        uint32_t startMode;
        uint32_t frame;
        float time;
    };
    const Case cases[] = {{0, 0, 0.0f}, {2, 2, 0.2f}, {3, 3, 0.0f}, {9, 0, 0.0f}};
    for (const Case& c : cases) {
        UvAnimDesc d = Grid(1, c.startMode);
        UvAnimation a;
        a.m_pDesc = &d;
        a.m_PresetFrame = 2;
        a.m_Backwards = 1;
        a.Start(500);
        EXPECT_EQ(a.m_CurrentFrame, c.frame) << c.startMode;
        EXPECT_FLOAT_EQ(a.m_Time, c.time) << c.startMode;
        EXPECT_EQ(a.m_LastTime, 500u);
        EXPECT_EQ(a.m_Backwards, 0u);
    }
    // Start mode 1 draws from the module's own generator: the same seed, the same frames.
    UvAnimDesc d = Grid(1, 1);
    d.m_FrameCount = 1000;
    K_Random expected;
    expected.Seed(77);
    UvAnimation::GetRandom().Seed(77);
    for (int i = 0; i < 5; ++i) {
        UvAnimation a;
        a.m_pDesc = &d;
        a.Start(0);
        const uint32_t frame = expected.NextUInt32() % 1000;
        EXPECT_EQ(a.m_CurrentFrame, frame);
        EXPECT_FLOAT_EQ(a.m_Time, float(frame) * 0.1f);
    }
}

TEST(UvAnimationTest, NothingMovesWithoutFramesOrSpeed) {
    UvAnimDesc one = Grid(1);
    one.m_FrameCount = 1;
    UvAnimDesc still = Grid(1);
    still.m_SecondsPerFrame = 0.0f;
    for (UvAnimDesc* d : {&one, &still}) {
        UvAnimation a;
        a.m_pDesc = d;
        a.Start(0);
        a.Update(5000);
        EXPECT_EQ(a.m_CurrentFrame, 0u);
        EXPECT_EQ(a.m_Time, 0.0f);
        EXPECT_EQ(a.m_LastTime, 5000u);
    }
    UvAnimation none;
    EXPECT_EQ(none.Start(10), 0);
    none.Advance(1.0f);
    const float defaults[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (uint32_t i = 0; i < 4; ++i) {
        float u, v;
        none.GetCornerUV(i, u, v);
        EXPECT_EQ(u, defaults[i][0]);
        EXPECT_EQ(v, defaults[i][1]);
    }
    EXPECT_EQ(none.SetCornerUV(4, 5.0f, 5.0f), 4u);
    EXPECT_EQ(none.SetCornerUV(3, 0.5f, 0.5f), 3u);
    float u, v;
    none.GetCornerUV(3, u, v);
    EXPECT_EQ(u, 0.5f);
}

TEST(UvAnimationTest, UpdateCountsUnsignedMillisecondsAndResyncKeepsTheClock) {
    // An earlier time is a long interval forward: a once-through runs to its end.
    UvAnimDesc d = Grid(0);
    UvAnimation a;
    a.m_pDesc = &d;
    a.Start(1000);
    a.Update(500);
    EXPECT_EQ(a.m_CurrentFrame, 3u);
    EXPECT_EQ(a.m_LastTime, 500u);
    // Across the wrap of the millisecond count: 0xFFFFFF00 to 0x40 is 320 ms.
    UvAnimDesc loop = Grid(1);
    UvAnimation b;
    b.m_pDesc = &loop;
    b.Start(0xFFFFFF00u);
    b.Update(0x40u);
    EXPECT_EQ(b.m_CurrentFrame, 3u);
    EXPECT_NEAR(b.m_Time, 0.32f, 1e-5f);
    // Resync restarts at the last time plus the time played: 0x40 + 320.
    b.Resync();
    EXPECT_EQ(b.m_LastTime, 0x40u + 320u);
    EXPECT_EQ(b.m_CurrentFrame, 0u);
    // A time beyond what milliseconds in 32 bits hold is held there, not converted undefined.
    b.m_Time = 1.0e30f;
    b.Resync();
    EXPECT_EQ(b.m_LastTime, 0x40u + 320u + 2147483648u);
}

} // namespace uv_animation_test
