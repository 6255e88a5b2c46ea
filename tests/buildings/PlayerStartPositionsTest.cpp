#include "buildings/PlayerManager.h"

#include "k_standard/K_Random.h"
#include "world/LevelRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace player_start_positions_test {

// Path lengths as straight lines: the tests lay positions out so that nearness is plain.
class StraightPaths : public PlayerServices {
public:
    float GetPathLength(const K_Vector3& a, const K_Vector3& b) override {
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    }
};

class PlayerStartPositionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gPlayerServices = &m_Paths;
        gPlayerManager.m_Settings = PlayerGameSettings();
        gPlayerManager.Begin();
    }
    void TearDown() override {
        gPlayerManager.Release();
        gPlayerManager.m_Settings = PlayerGameSettings();
        ResetPlayerServices();
    }
    // Players in slots 0.. with the given team words, and start positions along x.
    void Make(const std::vector<int32_t>& teams, const std::vector<float>& xs) {
        K_String name;
        name.SetNarrow("P");
        for (size_t m = 0; m < teams.size(); ++m) {
            gPlayerManager.AddPlayer(int32_t(m), name, 0);
            m_Source.m_SlotTeams[m] = teams[m];
            gPlayerManager.GetPlayer(int32_t(m))->SetStartPosition(K_Vector3(-1.0f, -1.0f, 0.0f));
        }
        m_Starts.clear();
        for (float x : xs) {
            StartPositionRecord r;
            r.m_Position.Set(x, 5.0f, 0.0f);
            m_Starts.push_back(r);
        }
        m_Source.m_pStarts = m_Starts.data();
        m_Source.m_StartCount = uint32_t(m_Starts.size());
        m_Source.m_TeamGrouping = 1;
    }
    float X(int32_t player) { return gPlayerManager.GetPlayer(player)->GetStartPosition().x; }

    StraightPaths m_Paths;
    std::vector<StartPositionRecord> m_Starts;
    PlayerInitSource m_Source;
};

// Three players alone on three positions (fewer than two left free): the first at a random
// entry below 2, then each on the free position closest to another free one, the first in list
// order on a tie.
TEST_F(PlayerStartPositionsTest, FewFreePositionsPlaceTheLargestAtRandomThenTheClosest) {
    Make({0, 0, 0}, {0.0f, 10.0f, 40.0f});
    K_Random random, reference;
    random.Seed(11);
    reference.Seed(11);
    const uint32_t r = reference.NextBelow(2);
    gPlayerManager.AssignTeamStartPositions(m_Source, random);
    EXPECT_EQ(random.GetDrawCount(), 1u);
    std::vector<float> left = {0.0f, 10.0f, 40.0f};
    EXPECT_EQ(X(0), left[r]);
    left.erase(left.begin() + r);
    EXPECT_EQ(X(1), left[0]);
    EXPECT_EQ(X(2), left[1]);
}

// A team of two on four positions: each position scores the distance to its nearest other; the
// pair 50/53 ties at 3 and one is drawn in their sorted order; the mate takes the other.
TEST_F(PlayerStartPositionsTest, TheLastTeamGoesWhereItsMatesStandClosest) {
    Make({5, 5}, {0.0f, 10.0f, 50.0f, 53.0f});
    K_Random random, reference;
    random.Seed(3);
    reference.Seed(3);
    const int k = reference.NextInRange(0, 1);
    gPlayerManager.AssignTeamStartPositions(m_Source, random);
    EXPECT_EQ(random.GetDrawCount(), 1u);
    EXPECT_EQ(X(0), k ? 53.0f : 50.0f);
    EXPECT_EQ(X(1), k ? 50.0f : 53.0f);
}

// Grouping on 3 to 8 positions with two teams (sizes 2 and 1, the larger placed first at a
// random entry never the last): every player gets a distinct position and mates stand on the
// position nearest to their first member.
TEST_F(PlayerStartPositionsTest, EveryPlayerGetsADistinctPositionAndMatesStandNearest) {
    for (uint32_t n = 3; n <= 8; ++n) {
        std::vector<float> xs;
        for (uint32_t i = 0; i < n; ++i) xs.push_back(float(i * i) * 10.0f); // growing gaps: no ties
        gPlayerManager.Begin();
        Make({7, 7, 0}, xs);
        K_Random random;
        random.Seed(n);
        gPlayerManager.AssignTeamStartPositions(m_Source, random);
        EXPECT_NE(X(0), X(1));
        EXPECT_NE(X(0), X(2));
        EXPECT_NE(X(1), X(2));
        for (int32_t p : {0, 1, 2}) EXPECT_GE(X(p), 0.0f) << n;
        if (n - 3 >= 2) {
            // The mate's position is the nearest free one to the first member's.
            float nearest = 1e30f;
            for (float x : xs)
                if (x != X(0) && std::fabs(x - X(0)) < std::fabs(nearest - X(0))) nearest = x;
            EXPECT_EQ(X(1), nearest) << n;
            EXPECT_NE(X(0), xs.back()) << n; // the random pick is never the last free entry
        }
    }
}

TEST_F(PlayerStartPositionsTest, NothingWithoutGroupingOrPositions) {
    Make({0, 0}, {0.0f, 10.0f, 20.0f});
    K_Random random;
    m_Source.m_TeamGrouping = 0;
    gPlayerManager.AssignTeamStartPositions(m_Source, random);
    m_Source.m_TeamGrouping = 1;
    m_Source.m_StartCount = 0;
    gPlayerManager.AssignTeamStartPositions(m_Source, random);
    EXPECT_EQ(random.GetDrawCount(), 0u);
    EXPECT_EQ(X(0), -1.0f);
    EXPECT_EQ(X(1), -1.0f);
}

} // namespace player_start_positions_test
