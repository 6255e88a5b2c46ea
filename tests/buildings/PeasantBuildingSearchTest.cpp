// The peasant manager's searches of the building index: the owner's completed huts and wells,
// its buildings under construction, nearest first and reachable.
#include "BuildingTestWorld.h"

#include "buildings/PeasantManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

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

// Type 10 is clan 0's stable (two horse slots in the hall's model).
TEST_F(PeasantBuildingSearch, StablesWithRoomBurningBuildingsAndFreeHorses) {
    Building* pFull = Create(10, 1, kBuildingComplete, 30.0f, 50.0f);
    Building* pRoom = Create(10, 1, kBuildingComplete, 60.0f, 50.0f);
    Create(10, 1, kBuildingUnderConstruction, 25.0f, 50.0f);
    ASSERT_TRUE(pFull && pRoom);
    pFull->m_HorseSlots[0].m_InUse = pFull->m_HorseSlots[1].m_InUse = 1;
    for (uint32_t i = 2; i < kHorseSlotCount; ++i) pFull->m_HorseSlots[i].m_InUse = 1;
    EXPECT_EQ(gPeasantManager.FindStableWithRoom(1, 20.0f, 50.0f, 0), pRoom);
    EXPECT_EQ(gPeasantManager.FindStableWithRoom(2, 20.0f, 50.0f, 0), nullptr);

    EXPECT_EQ(gPeasantManager.FindNearestBurningBuilding(1, 20.0f, 50.0f, 0), nullptr);
    pRoom->SetFireAmount(0.1f);
    EXPECT_EQ(gPeasantManager.FindNearestBurningBuilding(1, 20.0f, 50.0f, 0), pRoom);
    EXPECT_EQ(gPeasantManager.FindNearestBurningBuilding(2, 20.0f, 50.0f, 0), nullptr);

    // Horses: the nearest free one of the type; one led by a peasant is not free.
    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pFar = gUnitManager.CreateUnit(79, 9, K_Vector3(40.0f, 20.0f, 0.0f), identity, -1);
    Unit* pNear = gUnitManager.CreateUnit(79, 9, K_Vector3(25.0f, 20.0f, 0.0f), identity, -1);
    Unit* pWild = gUnitManager.CreateUnit(82, 9, K_Vector3(21.0f, 20.0f, 0.0f), identity, -1);
    ASSERT_TRUE(pFar && pNear && pWild);
    EXPECT_EQ(gPeasantManager.FindNearestHorse(20.0f, 20.0f, 30.0f), pNear);
    EXPECT_EQ(gPeasantManager.FindNearestHorse(20.0f, 20.0f, 10.0f), pNear);
    EXPECT_EQ(gPeasantManager.FindNearestHorse(60.0f, 20.0f, 10.0f), nullptr);
    pNear->m_Hold = 1;
    EXPECT_EQ(gPeasantManager.FindNearestHorse(20.0f, 20.0f, 30.0f), pFar);
    EXPECT_EQ(gPeasantManager.FindNearestWildHorse(20.0f, 20.0f, 30.0f), nullptr);
}

} // namespace peasant_building_search_test
