// The computer player's ring search around a building: the 16 outer points of a 5 x 5 grid of
// offsets, x outer and y inner, the first placeable point ends the search, and it replaces the
// spot found so far only when it is nearer the reference point.
#include "../buildings/ManagerTestWorld.h"
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_Vector.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace economy_placement_test {

// Placement answers from a list of free points; every question is recorded.
class ListedSpots : public AIPlacementSeam {
public:
    int CanPlace(int32_t, float x, float y, float, float) override {
        m_Asked.emplace_back(x, y);
        for (const auto& p : m_Free)
            if (p.first == x && p.second == y) return 1;
        return 0;
    }
    std::vector<std::pair<float, float>> m_Free, m_Asked;
};

class EconomyPlacement : public manager_test_world::ManagerWorld {
protected:
    void SetUp() override {
        ManagerWorld::SetUp();
        building_manager_globals::BuildBuildingManager();
        ASSERT_EQ(gBuildingManager.Init(), 1);
        gPlayerManager.GetPlayer(1)->SetComputer(1);
        gAIManager.Start();
        ASSERT_NE(gAIManager.GetAI(1), nullptr);
        m_pEconomy = gAIManager.GetAI(1)->GetEconomy();
        SetAIPlacementSeam(&m_Spots);
    }
    void TearDown() override {
        SetAIPlacementSeam(nullptr);
        gAIManager.Reset();
        gBuildingManager.Shutdown();
        building_manager_globals::DestroyBuildingManager();
        ManagerWorld::TearDown();
    }
    ListedSpots m_Spots;
    EconomyManager* m_pEconomy = nullptr;
};

TEST_F(EconomyPlacement, TheRingIsWalkedXOuterYInnerAndKeepsTheNearerSpot) {
    // Around (50, 50), a building 8 x 4 and a new one of side 4: x offsets -6, -3, 0, 3, 6 and
    // y offsets -4, -2, 0, 2, 4.
    const float xs[5] = {44, 47, 50, 53, 56}, ys[5] = {46, 48, 50, 52, 54};
    std::vector<std::pair<float, float>> ring;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            if (i == 0 || i == 4 || j == 0 || j == 4) ring.emplace_back(xs[i], ys[j]);
    ASSERT_EQ(ring.size(), 16u);
    float score = 1.0f;
    K_Vector3 spot;
    const K_Vector3 reference(56.0f, 60.0f, 0.0f);
    EXPECT_EQ(m_pEconomy->TryRingAround(50, 50, 4, 8, 4, reference, score, spot), 0);
    EXPECT_EQ(m_Spots.m_Asked, ring);
    EXPECT_EQ(score, 1.0f);

    // The first free point ends the walk: (53, 46) comes before (56, 54) though farther from
    // the reference; it is taken while nothing was found (score 1), at minus its distance 14.
    m_Spots.m_Free = {{56, 54}, {53, 46}};
    m_Spots.m_Asked.clear();
    EXPECT_EQ(m_pEconomy->TryRingAround(50, 50, 4, 8, 4, reference, score, spot), 1);
    EXPECT_EQ(m_Spots.m_Asked.size(), 10u);
    EXPECT_EQ(spot.x, 53.0f);
    EXPECT_EQ(spot.y, 46.0f);
    EXPECT_NEAR(score, -14.3178f, 1e-3f);

    // A later ring whose first free point is farther leaves the spot; a nearer one takes it.
    m_Spots.m_Free = {{44, 46}};
    EXPECT_EQ(m_pEconomy->TryRingAround(50, 50, 4, 8, 4, reference, score, spot), 1);
    EXPECT_EQ(spot.x, 53.0f);
    m_Spots.m_Free = {{56, 54}};
    EXPECT_EQ(m_pEconomy->TryRingAround(50, 50, 4, 8, 4, reference, score, spot), 1);
    EXPECT_EQ(spot.x, 56.0f);
    EXPECT_EQ(spot.y, 54.0f);
    EXPECT_NEAR(score, -6.0f, 1e-5f);
}

} // namespace economy_placement_test
