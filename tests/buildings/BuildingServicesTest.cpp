/*
 * Compares player counts, prices, fight points and building lookups with numbers worked out by
 * hand, using real buildings and units. The fixtures edit table rows through the Change hooks; a
 * test then creates its objects and questions them through Player, gPlayerManager or the seam
 * pointers. Resources, disabled types and unit limits sit in global managers, so later checks in a
 * test depend on what earlier lines set.
 */
#include "BuildingTestWorld.h"

#include "buildings/PlayerUnitSeam.h"
#include "database/Data_World.h"
#include "k_standard/K_OrientedBox.h"
#include "units/Unit.h"

namespace building_services_test {
using namespace building_test_world;

// Index 5 is a place in the vector, not a building type: the affordability test asks about type 20
// and expects these prices. Transforming has its own price, 60 rice and 5 water, and leads to type
// 21.
class BuildingServicesTest : public BuildingWorld {
protected:
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        rows[5].m_RiceCost = 30;
        rows[5].m_WaterCost = 20;
        rows[5].m_TransformType = 21;
        rows[5].m_TransformRiceCost = 60;
        rows[5].m_TransformWaterCost = 5;
    }
};

TEST_F(BuildingServicesTest, IdleBuildingsHutCentreAndAffordability) {
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    Building* a = Create(20, 0, 1);
    Building* b = Create(20, 0, 1);
    a->StartResearch(3);
    EXPECT_EQ(pPlayer->FindIdleBuildingOfType(20), b);
    // Research and a unit type inside both make a building busy. Item 3 already occupies a, so
    // filling b leaves none idle and the search returns null.
    b->m_UnitTypeInside = 5;
    EXPECT_EQ(pPlayer->FindIdleBuildingOfType(20), nullptr);

    Create(6, 0, 1, 10.0f, 10.0f);
    Create(6, 0, 1, 30.0f, 20.0f);
    Create(6, 0, 0, 90.0f, 90.0f); // not complete: left out
    pPlayer->RecomputeHutCentre();
    // The centre is the mean of the two complete huts, ((10 + 30) / 2, (10 + 20) / 2) = (20, 15).
    // The next point lies 3 and 4 away from it, hence 5. With the third hut the centre would be
    // near (43, 40).
    EXPECT_EQ(pPlayer->GetDistanceToHutCentre(K_Vector3(20.0f, 15.0f, 0.0f)), 0.0f);
    EXPECT_FLOAT_EQ(pPlayer->GetDistanceToHutCentre(K_Vector3(23.0f, 19.0f, 0.0f)), 5.0f);

    struct Case {
        uint32_t rice, water;
        int disabled;
        int building, transform;
    };
    // An exact price is enough, one unit less is not. Disabling type 21 stops the transform but
    // not the building. The last case has the rice but misses both water prices, with 4 against 20
    // and 5.
    const Case kCases[] = {{30, 20, 0, 1, 0}, {29, 20, 0, 0, 0}, {30, 19, 0, 0, 0},
                           {60, 20, 0, 1, 1}, {60, 20, 1, 1, 0}, {60, 4, 0, 0, 0}};
    for (const Case& c : kCases) {
        pPlayer->SetRice(c.rice);
        pPlayer->SetWater(c.water);
        // The disabled state outlives an iteration, so each case has to set it one way or the
        // other.
        if (c.disabled) gBuildingManager.DisableType(21);
        else gBuildingManager.EnableType(21);
        EXPECT_EQ(gPlayerManager.CanAffordBuilding(0, 20), c.building) << c.rice << " " << c.water;
        EXPECT_EQ(gPlayerManager.CanAffordTransform(0, 20), c.transform) << c.rice << " " << c.water;
    }
    EXPECT_EQ(gPlayerManager.CanAffordBuilding(0, 7), 0);  // no row
    EXPECT_EQ(gPlayerManager.CanAffordBuilding(12, 20), 0); // no player
    gBuildingManager.DisableType(20);
    EXPECT_EQ(gPlayerManager.CanAffordBuilding(0, 20), 0);
}

TEST_F(BuildingServicesTest, HorsesInStablesAndTheField) {
    Unit* pHorse = gUnitManager.GetUnitByIndex(0);
    Building* pStable = Create(10, 0, 1);
    pStable->AddHorse(pHorse);
    pStable->AddHorse(pHorse);
    Building* pWolves = Create(68, 9, 1);
    pWolves->AddHorse(pHorse);
    K_Quaternion identity;
    identity.SetIdentity();
    // Loose animals belong to player 9.
    gUnitManager.CreateUnit(79, 0, K_Vector3(5.0f, 5.0f, 0.0f), identity, -1);
    gUnitManager.CreateUnit(82, 9, K_Vector3(6.0f, 5.0f, 0.0f), identity, -1);
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->CountHorses(), 2);
    EXPECT_EQ(gPlayerManager.GetPlayer(9)->CountHorses(), 1);
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->CountWolfMounts(), 0); // clan 0
    EXPECT_EQ(gPlayerManager.GetPlayer(9)->CountWolfMounts(), 3);
}

// Player 9's wild type-129 animals, the creatures of an ambient-life row, the script's limit.
class PlayerUnitCounts : public BuildingWorld {
protected:
    void ChangeUnits(std::vector<Data_Units>& rows) override {
        rows.push_back(unit_test_world::UnitRow(129, 10, 4, 100));
        rows.push_back(unit_test_world::UnitRow(134, 10, 4, 100));
    }
    // The index handed to CountAmbientUnits picks one of these rows, and units of the row's type
    // are counted: 134 for entry 0, 129 for entry 1.
    void ChangeTables(DatWriter& writer) override {
        std::vector<Data_AmbientLife> rows(2);
        rows[0] = Data_AmbientLife{};
        rows[0].m_UnitType = 134;
        rows[1] = Data_AmbientLife{};
        rows[1].m_Id = 1;
        rows[1].m_UnitType = 129;
        writer.SetTableRows(kDat_AmbientLife, rows);
    }
};

TEST_F(PlayerUnitCounts, WildAndAmbientUnitsAndTheUnitLimit) {
    K_Quaternion identity;
    identity.SetIdentity();
    // Animals are made for player 9; the last 129 is handed to player 0 afterwards.
    const struct {
        int32_t type, player;
    } kUnits[] = {{129, 9}, {129, 9}, {134, 9}, {1, 0}, {1, 0}, {129, 0}};
    Unit* pLast = nullptr;
    for (const auto& u : kUnits) {
        pLast = gUnitManager.CreateUnit(u.type, u.player, K_Vector3(20.0f, 20.0f, 0.0f), identity, -1);
        ASSERT_TRUE(pLast);
    }
    gUnitManager.SetUnitPlayer(pLast, 0);
    ASSERT_EQ(pLast->m_Player, 0);
    Player* pWild = gPlayerManager.GetPlayer(9);
    Player* pFirst = gPlayerManager.GetPlayer(0);
    EXPECT_EQ(pWild->CountWildType129(), 2);
    EXPECT_EQ(pFirst->CountWildType129(), 0); // player 9 only
    // Unlike CountWildType129, the ambient count works for player 0 too: the unit handed over
    // shows up under entry 1. Entries 2 and -1 lie just outside the two-row table and yield 0.
    const struct {
        int32_t entry, wild, first;
    } kEntries[] = {{0, 1, 0}, {1, 2, 1}, {2, 0, 0}, {-1, 0, 0}};
    for (const auto& e : kEntries) {
        EXPECT_EQ(pWild->CountAmbientUnits(e.entry), e.wild) << e.entry;
        EXPECT_EQ(pFirst->CountAmbientUnits(e.entry), e.first) << e.entry;
    }
    EXPECT_EQ(pFirst->GetMaxUnits(), 0u);
    gPlayerManager.m_UnitLimits[0] = 25;
    EXPECT_EQ(pFirst->GetMaxUnits(), 25u);
    EXPECT_EQ(pWild->GetMaxUnits(), 0u);
}

// A soldier of player 1 (clan 2) killed by one of player 0 (clan 0), both earning yin: a point
// costs 10; the damage earns 100 x 1 (damage factor) x 0.1 (near factor, no huts: distance 0)
// = 1 point and the kill value 10 one more; the loser earns 100 x 1 x 0.2 (kill factor) = 2.
class FightPoints : public BuildingWorld {
protected:
    void ChangeUnits(std::vector<Data_Units>& rows) override { rows[0].m_Open93 = 10.0f; }
};

TEST_F(FightPoints, DamageAndKillsEarnPointsAndCountForThePlayers) {
    PlayersForCombat players;
    gCombatSeams.m_pCombat = &players;
    PlayerWorldRules& rules = gPlayerManager.m_WorldRules;
    // Low and high cost are equal, so a point costs 10 whichever applies. The distance factors
    // differ widely to tell them apart: 100 damage earns 100 x 0.1 / 10 = 1 point near, but would
    // earn 100 x 3 / 10 = 30 far.
    rules.m_LowPointCost = rules.m_HighPointCost = 10;
    rules.m_DamagePointFactor = 1.0f;
    rules.m_KillPointFactor = 0.2f;
    rules.m_NearFactor = 0.1f;
    rules.m_FarFactor = 3.0f;
    rules.m_DistanceRadius = 100;
    K_Quaternion identity;
    identity.SetIdentity();
    Unit* pAttacker = gUnitManager.CreateUnit(1, 0, K_Vector3(20.0f, 20.0f, 0.0f), identity, -1);
    Unit* pVictim = gUnitManager.CreateUnit(1, 1, K_Vector3(21.0f, 20.0f, 0.0f), identity, -1);
    ASSERT_TRUE(pAttacker && pVictim);
    EXPECT_EQ(players.GetPlayerPoints(0, 0), 0);
    const K_Vector3 way(1.0f, 0.0f, 0.0f);
    // 100 << 16 is 100 in 16.16 fixed point. This one blow kills, so the damage and kill awards
    // are both booked when it returns.
    pVictim->TakeDamage(0, pAttacker, 100 << 16, 0, 1, pVictim->m_Position, way, 0, 0, 0);
    EXPECT_TRUE(pVictim->IsDeadOrDying());
    EXPECT_EQ(gPlayerManager.GetPlayer(0)->GetYin(), 2u);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->GetYin(), 2u);
    EXPECT_EQ(players.GetPlayerPoints(0, 0), 2);
    EXPECT_EQ(players.GetPlayerPoints(0, 1), 0);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatUnitsKilled), 1u);
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatUnitsLost), 1u);
    // Losses are also split by opponent: the killer's player number, here 0, is added to the base
    // index.
    EXPECT_EQ(gPlayerManager.GetStat(1, kStatUnitsLostTo + 0), 1u);
    EXPECT_EQ(gPlayerManager.GetStat(0, kStatUnitsLost), 0u);
    // The blow's yin and yang, and the difficulty's damage factor (no difficulty set: 1.0).
    players.AddYinYang(1, 0.0f, 10.0f);
    EXPECT_EQ(gPlayerManager.GetPlayer(1)->GetYang(), 1u);
    EXPECT_FLOAT_EQ(players.GetDifficultyFactor(1), 1.0f);
    EXPECT_FLOAT_EQ(players.GetDifficultyFactor(7), 1.0f); // no such player
    // The global seam points at the local players object and has to let go of it before that
    // object's lifetime ends.
    ResetCombatSeams();
}

TEST_F(BuildingServicesTest, UnitsAndMovementAskTheManager) {
    Building* p = Create(20, 1, 1, 50.0f, 50.0f);
    const uint32_t handle = p->GetHandle();
    BuildingSeam& units = *gUnitSeams.m_pBuildings;
    EXPECT_EQ(units.BuildingExists(handle), 1);
    // The answer is a position index: from (40, 50) position 1 is the nearest. Once it is taken,
    // the same question yields position 0.
    EXPECT_EQ(units.FindNearestFreeWorkPosition(handle, 40.0f, 50.0f), 1);
    Unit* pUnit = gUnitManager.GetUnitByIndex(3);
    units.SetWorkPositionUnit(handle, 1, pUnit);
    EXPECT_EQ(p->GetWorkPositionUnit(1), pUnit->GetHandle());
    EXPECT_EQ(units.FindNearestFreeWorkPosition(handle, 40.0f, 50.0f), 0);
    units.UnitLeft(handle, pUnit);
    EXPECT_EQ(p->CountTakenWorkPositions(), 0u);

    MoveBuildingSeam& moving = *gMoveSeams.m_pBuildings;
    uint32_t found[4] = {};
    EXPECT_EQ(moving.QueryBuildings(40.0f, 40.0f, 60.0f, 60.0f, found, 4), 1u);
    EXPECT_EQ(found[0], handle);
    EXPECT_EQ(moving.QueryBuildings(0.0f, 0.0f, 10.0f, 10.0f, found, 4), 0u);
    EXPECT_EQ(moving.GetOwner(handle), 1);
    K_OrientedBox box;
    ASSERT_EQ(moving.GetFootprint(handle, box), 1);
    // The footprint is flat: z is 0 in both vectors, while x and y keep the body's 3 by 2.
    EXPECT_EQ(box.m_Centre, K_Vector3(50.0f, 50.0f, 0.0f));
    EXPECT_EQ(box.m_HalfExtents, K_Vector3(3.0f, 2.0f, 0.0f));

    gBuildingManager.DestroyBuilding(p);
    EXPECT_EQ(units.BuildingExists(handle), 0);
    EXPECT_EQ(moving.GetOwner(handle), -1);
    gBuildingManager.Shutdown();
    // Both pointers are read from the globals again, since Shutdown may have replaced the objects
    // that the earlier references name. Whatever is installed now still has to answer, reporting
    // no building.
    EXPECT_EQ(gUnitSeams.m_pBuildings->BuildingExists(handle), 0);
    EXPECT_EQ(gMoveSeams.m_pBuildings->QueryBuildings(0.0f, 0.0f, 99.0f, 99.0f, found, 4), 0u);
}

TEST_F(BuildingServicesTest, TechniquesStartResearchInARealBuilding) {
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    gPlayerManager.m_Techniques[3].m_Cost = 3;
    pPlayer->AddToYinPoints(5);
    Building* p = Create(20, 0, 1);
    p->m_UnitTypeInside = 5;
    EXPECT_EQ(pPlayer->StartTechnique(3, p->GetHandle()), 0); // busy: nothing paid
    EXPECT_EQ(pPlayer->GetYin(), 5u);
    // -1 means nobody inside. The building is idle again, and the cost of 3 comes off the 5
    // points, leaving 2.
    p->m_UnitTypeInside = -1;
    ASSERT_EQ(pPlayer->StartTechnique(3, p->GetHandle()), 1);
    EXPECT_EQ(pPlayer->GetYin(), 2u);
    EXPECT_EQ(p->GetResearchItem(), 3);
    pPlayer->CancelTechnique(3, p->GetHandle());
    EXPECT_EQ(p->GetResearchItem(), -1);
    EXPECT_EQ(gPlayerServices->OwnsCompletedBuildingOfType(0, 20), 1);
    EXPECT_EQ(gPlayerServices->OwnsCompletedBuildingOfType(1, 20), 0);
}

} // namespace building_services_test
