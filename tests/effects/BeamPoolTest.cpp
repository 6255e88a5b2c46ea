// BeamPool: trails grown a segment a turn and aged by their type, the pool's limits, ending and
// the look along a chain against values worked out by hand.
#include "effects/BeamPool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include <vector>

namespace beam_pool_test {

std::vector<Beam*>* g_pEnded = nullptr;
void RecordEnd(void*, Beam* pBeam) {
    g_pEnded->push_back(pBeam);
}

struct BeamPoolTest : ::testing::Test {
    BeamPoolTest() {
        g_pEnded = &ended;
        BeamType trail;
        trail.m_MaxAge = 3;
        BeamType faded;
        // Start stage stored as red, blue, green: this is red 1, green 0.8, blue 0.2.
        const float start[5] = {1.0f, 0.2f, 0.8f, 1.0f, 2.0f};
        const float end[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        std::copy(start, start + 5, faded.m_Start);
        std::copy(end, end + 5, faded.m_End);
        const BeamType types[2] = {trail, faded};
        EXPECT_EQ(pool.Init(types, 2), 1);
    }
    ~BeamPoolTest() override { g_pEnded = nullptr; }
    BeamPool pool;
    std::vector<Beam*> ended;
};

TEST_F(BeamPoolTest, ATrailNeverHoldsMoreThanItsMaximumAge) {
    Beam* pHead = pool.AddBeam(0, K_Vector3(0, 0, 0), RecordEnd, nullptr, 7, -1.0f);
    ASSERT_NE(pHead, nullptr);
    EXPECT_EQ(pHead->m_LifetimeMs, 1000u);
    for (int turn = 1; turn <= 10; ++turn) {
        pHead = pHead->Extend(K_Vector3(float(turn), 0, 0), uint32_t(turn));
        pool.Update(uint32_t(turn * 100));
        EXPECT_LE(pHead->GetChainLength(), 3u) << turn;
    }
    EXPECT_EQ(pHead->GetChainLength(), 3u);
    EXPECT_EQ(pool.GetActiveCount(), 3u);
    // Ten segments were made (the first move only gave the first one its length); every one
    // beyond the three kept was ended once, with its callback.
    EXPECT_EQ(ended.size(), 7u);
    EXPECT_EQ(pool.GetFreeCount(), 397u);
    pool.RemoveAll();
    EXPECT_EQ(ended.size(), 10u);
    EXPECT_EQ(pool.GetFreeCount(), 400u);
}

// A lifetime from a type row or a caller that no millisecond count holds is held to one; what is
// not a number takes the type's, as a negative one does.
TEST_F(BeamPoolTest, ALifetimeBeyondTheCounterIsHeldToIt) {
    const struct {
        float seconds;
        uint32_t ms;
    } kCases[] = {{2.25e15f, 0xFFFFFFFFu},
                  {std::numeric_limits<float>::infinity(), 0xFFFFFFFFu},
                  {std::nanf(""), 1000u},
                  {0.25f, 250u}};
    for (const auto& c : kCases) {
        Beam* pBeam = pool.AddBeam(0, K_Vector3(0, 0, 0), nullptr, nullptr, 0, c.seconds);
        ASSERT_NE(pBeam, nullptr);
        EXPECT_EQ(pBeam->m_LifetimeMs, c.ms) << c.seconds;
    }
}

TEST_F(BeamPoolTest, ExtendingToTheSamePointKeepsOneDegenerateSegment) {
    Beam* pBeam = pool.AddBeam(0, K_Vector3(1, 2, 3), nullptr, nullptr, 0, 0.5f);
    EXPECT_EQ(pBeam->Extend(K_Vector3(1, 2, 3), 1), pBeam);
    EXPECT_EQ(pBeam->Extend(K_Vector3(1, 2, 3), 2), pBeam);
    EXPECT_EQ(pBeam->GetChainLength(), 1u);
    EXPECT_EQ(pBeam->m_Value, 2u);
    EXPECT_EQ(pBeam->m_LifetimeMs, 500u);
    // The first move gives it length; the next makes a new head whose older end is the old A.
    EXPECT_EQ(pBeam->Extend(K_Vector3(2, 2, 3), 3), pBeam);
    Beam* pHead = pBeam->Extend(K_Vector3(3, 2, 3), 4);
    ASSERT_NE(pHead, pBeam);
    EXPECT_EQ(pHead->m_B.x, 2.0f);
    EXPECT_EQ(pHead->m_A.x, 3.0f);
    EXPECT_EQ(pHead->m_pOlder, pBeam);
    EXPECT_EQ(pHead->GetChainLength(), 2u);
}

TEST_F(BeamPoolTest, AFullPoolRefusesAndTheHeadStretchesInstead) {
    EXPECT_EQ(pool.AddBeam(2, K_Vector3(0, 0, 0), nullptr, nullptr, 0, 0), nullptr); // no type 2
    Beam* pKept = pool.AddBeam(0, K_Vector3(0, 0, 0), nullptr, nullptr, 0, 0);
    pKept->Extend(K_Vector3(1, 0, 0), 0);
    for (int i = 1; i < 400; ++i)
        ASSERT_NE(pool.AddBeam(1, K_Vector3(0, 0, 0), nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(pool.AddBeam(0, K_Vector3(0, 0, 0), nullptr, nullptr, 0, 0), nullptr);
    EXPECT_EQ(pKept->Extend(K_Vector3(5, 0, 0), 9), pKept);
    EXPECT_EQ(pKept->m_A.x, 5.0f);
    EXPECT_EQ(pKept->GetChainLength(), 1u);
    // A released beam is free once: releasing it again changes nothing.
    pool.Release(pKept);
    pool.Release(pKept);
    EXPECT_EQ(pool.GetFreeCount(), 1u);
}

TEST(BeamLookTest, PiecewiseLinearBetweenStages) {
    BeamType type;
    const float start[5] = {1.0f, 0.2f, 0.8f, 1.0f, 2.0f}; // red, blue, green
    const float a[5] = {0.0f, 1.0f, 0.0f, 0.5f, 1.0f};     // red, green, blue
    const float end[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::copy(start, start + 5, type.m_Start);
    std::copy(a, a + 5, type.m_StageA);
    std::copy(end, end + 5, type.m_End);
    struct Case {
        int32_t ageA;
        float age;
        uint32_t n;
        BeamLook expected;
    };
    const Case cases[] = {
        {-1, 0.0f, 4, {1.0f, 0.8f, 0.2f, 1.0f, 2.0f}}, // the start stage, blue stored first
        {-1, 2.0f, 4, {0.5f, 0.4f, 0.1f, 0.5f, 1.0f}}, // halfway from start to end
        {-1, 9.0f, 4, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f}}, // past the end: the end stage
        {2, 1.0f, 4, {0.5f, 0.9f, 0.1f, 0.75f, 1.5f}}, // halfway from start to stage A
        {2, 3.0f, 4, {0.0f, 0.5f, 0.0f, 0.25f, 0.5f}}, // halfway from stage A to the end
        {4, 4.0f, 4, {0.0f, 1.0f, 0.0f, 0.5f, 1.0f}},  // stage A on the end's age: its values
    };
    for (const Case& c : cases) {
        type.m_AgeA = c.ageA;
        const BeamLook look = BeamPool::LookAt(type, c.age, c.n);
        EXPECT_FLOAT_EQ(look.r, c.expected.r) << c.ageA << " " << c.age;
        EXPECT_FLOAT_EQ(look.g, c.expected.g) << c.ageA << " " << c.age;
        EXPECT_FLOAT_EQ(look.b, c.expected.b) << c.ageA << " " << c.age;
        EXPECT_FLOAT_EQ(look.a, c.expected.a) << c.ageA << " " << c.age;
        EXPECT_FLOAT_EQ(look.width, c.expected.width) << c.ageA << " " << c.age;
    }
}

} // namespace beam_pool_test
