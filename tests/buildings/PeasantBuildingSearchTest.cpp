// The peasant manager's searches of the building index: the owner's completed huts and wells,
// its buildings under construction, nearest first and reachable.
#include "BuildingTestWorld.h"

#include "buildings/PeasantManager.h"

namespace peasant_building_search_test {

using building_test_world::BuildingWorld;

// Type 14 is clan 0's well.
class PeasantBuildingSearch : public BuildingWorld {
protected:
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        rows.push_back(building_test_world::BuildingRow(14, 0, 100));
    }
};

TEST_F(PeasantBuildingSearch, OwnCompletedHutsAndWellsNearestFirst) {
    Building* pFar = Create(6, 1, kBuildingComplete, 60.0f, 50.0f);
    Building* pNear = Create(6, 1, kBuildingComplete, 30.0f, 50.0f);
    Create(6, 2, kBuildingComplete, 22.0f, 50.0f);          // another owner's
    Create(6, 1, kBuildingUnderConstruction, 24.0f, 50.0f); // not completed
    Building* pLotusHut = Create(46, 1, kBuildingComplete, 80.0f, 50.0f);
    Building* pWell = Create(14, 1, kBuildingComplete, 40.0f, 50.0f);
    ASSERT_TRUE(pFar && pNear && pLotusHut && pWell);

    EXPECT_EQ(gPeasantManager.FindNearestPeasantHut(1, 20.0f, 50.0f, 0), pNear);
    EXPECT_EQ(gPeasantManager.FindNearestPeasantHut(1, 90.0f, 50.0f, 0), pLotusHut); // any clan
    EXPECT_EQ(gPeasantManager.FindNearestWell(1, 20.0f, 50.0f, 0), pWell);
    EXPECT_EQ(gPeasantManager.FindNearestWell(2, 20.0f, 50.0f, 0), nullptr);
    Building* pSite = gPeasantManager.FindBuildingUnderConstruction(1, 20.0f, 50.0f, 0.0f, 0);
    ASSERT_NE(pSite, nullptr);
    EXPECT_EQ(pSite->GetState(), kBuildingUnderConstruction);
    EXPECT_EQ(gPeasantManager.FindBuildingUnderConstruction(1, 24.0f, 90.0f, 5.0f, 0), nullptr);

    // Out of reach beyond x 35: the nearer hut is the only one left.
    m_Reach.m_MaxX = 35.0f;
    EXPECT_EQ(gPeasantManager.FindNearestPeasantHut(1, 90.0f, 50.0f, 0), pNear);
    EXPECT_EQ(gPeasantManager.FindNearestWell(1, 20.0f, 50.0f, 0), nullptr);
}

} // namespace peasant_building_search_test
