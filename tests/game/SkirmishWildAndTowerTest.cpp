// The demo level's roaming flyers and its hunting animal, and soldiers on demo watchtowers built
// on the ground, in the headless skirmish.
#include "SkirmishFixture.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/MapSpawner.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Combat.h"
#include "script/RiziruScriptCommands.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

#include <cmath>
#include <vector>

namespace skirmish_wild_and_tower_test {

using skirmish_test::Skirmish;

constexpr int kWild = 9;

std::vector<Unit*> WildOfType(int32_t type) {
    std::vector<Unit*> found;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
        if (n->m_Data->m_Player == kWild && n->m_Data->m_Type == type) found.push_back(n->m_Data);
    return found;
}

// Two flyers (type 58) rise from their spawn point in the south-east and roam off it; the
// hunting animal (type 129) from its point in the north goes for a peasant of player 0 that
// comes near, and two runs of the game agree turn for turn.
TEST_F(Skirmish, TheDemoFlyersRoamAndItsHunterAttacksWhoComesNear) {
    struct Run {
        std::vector<uint32_t> m_SyncValues;
        uint32_t m_Attacked = 0;
        float m_FlyerMoved = 0.0f;
    };
    auto run = [&]() {
        Run r;
        StartSkirmish();
        const std::vector<Unit*> flyers = WildOfType(58);
        const std::vector<Unit*> hunters = WildOfType(129);
        EXPECT_EQ(flyers.size(), 2u);
        EXPECT_EQ(hunters.size(), 1u);
        EXPECT_EQ(gMapSpawner.m_Kind30Wanted, 1u);
        if (flyers.empty() || hunters.empty()) return r;
        Terrain* pTerrain = GetGameLevelMap().GetTerrain();
        std::vector<K_Vector3> starts;
        for (Unit* p : flyers) {
            EXPECT_LT(std::fabs(p->m_Position.x - 100.0f), 12.0f);
            EXPECT_LT(std::fabs(p->m_Position.y - 10.0f), 12.0f);
            starts.push_back(p->m_Position);
        }
        const uint32_t hunter = uint32_t(hunters[0]->GetHandle());
        const K_Vector3 lair = hunters[0]->m_Position;
        EXPECT_LT(std::fabs(lair.x - 84.0f), 12.0f);
        EXPECT_LT(std::fabs(lair.y - 84.0f), 12.0f);

        r.m_SyncValues = Play(600, {100});
        for (size_t i = 0; i < flyers.size(); ++i) {
            const Unit* p = GetUnitByHandle(uint32_t(flyers[i]->GetHandle()), 0);
            if (p) r.m_FlyerMoved = std::fmax(r.m_FlyerMoved, p->m_Position.DistanceXY(starts[i]));
        }

        // A peasant put down beside the hunter.
        Unit* pNow = GetUnitByHandle(hunter, 0);
        EXPECT_NE(pNow, nullptr);
        if (!pNow) return r;
        K_Quaternion facing;
        facing.SetIdentity();
        const float x = pNow->m_Position.x + 4.0f, y = pNow->m_Position.y;
        Unit* pPeasant = gUnitManager.CreateUnit(5, 0, K_Vector3(x, y, pTerrain->GetHeight(x, y)), facing, -1);
        EXPECT_NE(pPeasant, nullptr);
        if (!pPeasant) return r;
        const uint32_t peasant = uint32_t(pPeasant->GetHandle());
        const int32_t health = pPeasant->m_Health;
        for (uint32_t t = 601; t <= 900 && !r.m_Attacked; ++t) {
            r.m_SyncValues = Play(t, {100}, r.m_SyncValues);
            const Unit* pVictim = GetUnitByHandle(peasant, 0);
            const Unit* pHunter = GetUnitByHandle(hunter, 0);
            if (!pVictim || pVictim->m_Health < health || pVictim->IsDeadOrDying() ||
                (pHunter && pHunter->GetCurrentOrderType() == UnitOrders_Attack))
                r.m_Attacked = t;
        }
        EndGame();
        return r;
    };
    const Run first = run();
    EXPECT_GT(first.m_FlyerMoved, 1.0f) << "the flyers never left their spawn point";
    EXPECT_GT(first.m_Attacked, 0u) << "the hunter left the peasant beside it alone";
    const Run second = run();
    EXPECT_EQ(second.m_Attacked, first.m_Attacked);
    EXPECT_EQ(second.m_SyncValues, first.m_SyncValues);
}

// A demo watchtower standing on the ground (its origin at the terrain's height): the soldier sent
// in climbs from the ground to the tower's top joint, 2 above the origin, stands there while it
// guards, and comes back to the ground when the tower falls.
TEST_F(Skirmish, ASoldierOnADemoWatchtowerStandsOnItsTop) {
    StartSkirmish(1);
    Unit* pSoldier = nullptr;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && !pSoldier; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        if (!p->IsPeasant() && !IsHorseType(p->m_Type) && !p->IsDeadOrDying()) pSoldier = p;
    ASSERT_NE(pSoldier, nullptr);
    const int32_t clan = gPlayerManager.GetPlayer(0)->GetClan();
    const int32_t towerType = clan == 2 ? 53 : clan == 3 ? 39 : clan == 5 ? 66 : 13;
    Building* pTower = gBuildingManager.CreateBuilding(towerType, 0, -1, kBuildingComplete);
    ASSERT_NE(pTower, nullptr);
    Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    const float x = pSoldier->m_Position.x + 6.0f, y = pSoldier->m_Position.y;
    const float ground = pTerrain->GetHeight(x, y);
    K_Quaternion identity;
    identity.SetIdentity();
    pTower->SetPosition(x, y, ground);
    pTower->SetOrientation(identity);
    const uint32_t soldier = uint32_t(pSoldier->GetHandle());
    UnitOrder enter{};
    enter.m_Type = UnitOrders_EnterWatchtower;
    enter.m_Mode = 1;
    enter.m_Commanded = 1;
    enter.m_Params[0] = int32_t(pTower->GetHandle());
    ASSERT_EQ(pSoldier->SetOrder(&enter), 1);
    std::vector<uint32_t> values;
    uint32_t onTop = 0, down = 0;
    float highest = -1000.0f;
    for (uint32_t t = 1; t <= 600 && !down; ++t) {
        values = Play(t, {100}, values);
        Unit* p = GetUnitByHandle(soldier, 0);
        ASSERT_NE(p, nullptr);
        highest = std::fmax(highest, p->m_Position.z);
        if (!onTop && p->GetCurrentOrderType() == UnitOrders_InWatchtower) {
            onTop = t;
            // Guard a while on the top, then the tower falls.
            for (uint32_t k = 1; k <= 20; ++k) {
                values = Play(t + k, {100}, values);
                EXPECT_NEAR(p->m_Position.z, ground + 2.01f, 1e-3f) << "turn " << t + k;
                EXPECT_NEAR(p->m_Position.x, x, 1e-3f);
            }
            t += 20;
            pTower->Kill();
        } else if (onTop && !p->m_Garrisoned) {
            down = t;
        }
    }
    ASSERT_GT(onTop, 0u) << "the soldier never stood on the tower";
    ASSERT_GT(down, 0u) << "the soldier stayed on the fallen tower";
    EXPECT_NEAR(highest, ground + 2.01f, 1e-3f);
    values = Play(down + 30, {100}, values);
    const Unit* pAfter = GetUnitByHandle(soldier, 0);
    if (pAfter && !pAfter->IsDeadOrDying()) {
        EXPECT_NEAR(pAfter->m_Position.z, pTerrain->GetHeight(pAfter->m_Position.x, pAfter->m_Position.y), 0.05f);
    }
    EndGame();
}

// A complete watchtower of the player's clan on the ground at (x, y).
Building* TowerAt(int32_t player, float x, float y) {
    const int32_t clan = gPlayerManager.GetPlayer(player)->GetClan();
    const int32_t type = clan == 2 ? 53 : clan == 3 ? 39 : clan == 5 ? 66 : 13;
    Building* p = gBuildingManager.CreateBuilding(type, player, -1, kBuildingComplete);
    if (!p) return nullptr;
    K_Quaternion identity;
    identity.SetIdentity();
    p->SetPosition(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
    p->SetOrientation(identity);
    return p;
}

// A demo archer sent up a tower by its order climbs in and a swordsman is put on a second tower
// at once by the scripts' call; every turn each tower and its occupant name each other, and
// both come down when their towers send them.
TEST_F(Skirmish, SoldiersOnDemoWatchtowersAreNamedByThemAndComeDown) {
    StartSkirmish(1);
    Unit* pArcher = nullptr;
    Unit* pSwordsman = nullptr;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor)) {
        const Data_Units* pRow = p->GetTypeRecord();
        if (!pRow || p->IsPeasant() || IsHorseType(p->m_Type) || p->IsDeadOrDying()) continue;
        if (pRow->m_RangedWeapon >= 0 && !pArcher) pArcher = p;
        if (pRow->m_RangedWeapon < 0 && !pSwordsman) pSwordsman = p;
    }
    ASSERT_TRUE(pArcher && pSwordsman);
    const uint32_t archer = uint32_t(pArcher->GetHandle()), swordsman = uint32_t(pSwordsman->GetHandle());
    Building* pFirst = TowerAt(0, pArcher->m_Position.x + 6.0f, pArcher->m_Position.y);
    Building* pSecond = TowerAt(0, pArcher->m_Position.x - 6.0f, pArcher->m_Position.y + 6.0f);
    ASSERT_TRUE(pFirst && pSecond);
    const uint32_t towers[2] = {uint32_t(pFirst->GetHandle()), uint32_t(pSecond->GetHandle())};
    const uint32_t units[2] = {archer, swordsman};

    UnitOrder enter{};
    enter.m_Type = UnitOrders_EnterWatchtower;
    enter.m_Mode = 1;
    enter.m_Commanded = 1;
    enter.m_Params[0] = int32_t(towers[0]);
    ASSERT_EQ(pArcher->SetOrder(&enter), 1);
    RiziruScriptCommands script(nullptr);
    script.UnitEnterWatchtower(swordsman, towers[1], 1);
    EXPECT_EQ(pSecond->m_Occupant, swordsman);
    EXPECT_EQ(pSwordsman->m_Tower, towers[1]);
    EXPECT_EQ(pSwordsman->GetCurrentOrderType(), UnitOrders_InWatchtower);

    // A tower's occupant is a living unit that names it; a unit standing guard is named by its
    // tower.
    auto pairsHold = [&](uint32_t turn) {
        for (uint32_t h : towers) {
            const Building* b = gBuildingManager.GetBuildingByHandle(h, 0);
            if (!b || b->m_Occupant == uint32_t(kNoHandle)) continue;
            const Unit* u = GetUnitByHandle(b->m_Occupant, 0);
            EXPECT_TRUE(u && !u->IsDeadOrDying() && u->m_Tower == h) << "tower " << h << " turn " << turn;
        }
        for (uint32_t h : units) {
            const Unit* u = GetUnitByHandle(h, 0);
            if (!u || u->IsDeadOrDying() || u->GetCurrentOrderType() != UnitOrders_InWatchtower) continue;
            const Building* b = gBuildingManager.GetBuildingByHandle(u->m_Tower, 0);
            EXPECT_TRUE(b && b->m_Occupant == h) << "unit " << h << " turn " << turn;
        }
    };
    std::vector<uint32_t> values;
    uint32_t t = 0;
    auto turn = [&]() {
        values = Play(++t, {100}, values);
        pairsHold(t);
    };
    while (t < 300 && GetUnitByHandle(archer, 0)->GetCurrentOrderType() != UnitOrders_InWatchtower) turn();
    ASSERT_EQ(pFirst->m_Occupant, archer) << "the archer never stood on its tower";
    for (int i = 0; i < 10; ++i) turn();
    EXPECT_EQ(pSecond->m_Occupant, swordsman);
    EXPECT_EQ(GetUnitByHandle(swordsman, 0)->GetCurrentOrderType(), UnitOrders_InWatchtower);

    // Down again, each by its tower's ladder; the towers are empty.
    for (uint32_t h : towers) gBuildingManager.GetBuildingByHandle(h, 0)->SendOccupantDown();
    for (int i = 0; i < 100; ++i) {
        turn();
        const Unit* a = GetUnitByHandle(archer, 0);
        const Unit* s = GetUnitByHandle(swordsman, 0);
        if (!a->m_Garrisoned && !s->m_Garrisoned) break;
    }
    for (int k = 0; k < 2; ++k) {
        const Unit* u = GetUnitByHandle(units[k], 0);
        EXPECT_EQ(u->m_Garrisoned, 0) << k;
        EXPECT_EQ(u->m_Tower, uint32_t(kNoHandle)) << k;
        EXPECT_NEAR(u->m_Position.z, GetGameLevelMap().GetTerrain()->GetHeight(u->m_Position.x, u->m_Position.y), 0.05f) << k;
        EXPECT_EQ(gBuildingManager.GetBuildingByHandle(towers[k], 0)->m_Occupant, uint32_t(kNoHandle)) << k;
    }
    EndGame();
}

// An archer put on a demo watchtower by the scripts' call shoots from it: an enemy peasant 7 away
// is taken as an automatic attack and loses health within 300 turns, while the archer stays on
// its tower.
TEST_F(Skirmish, AnArcherOnADemoWatchtowerShootsAnEnemyPeasantNearby) {
    StartSkirmish(1);
    Unit* pArcher = nullptr;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p && !pArcher; p = gUnitManager.GetNextPlayerUnit(0, cursor)) {
        const Data_Units* pRow = p->GetTypeRecord();
        if (pRow && !p->IsPeasant() && !IsHorseType(p->m_Type) && !p->IsDeadOrDying() && pRow->m_RangedWeapon >= 0)
            pArcher = p;
    }
    ASSERT_NE(pArcher, nullptr);
    const uint32_t archer = uint32_t(pArcher->GetHandle());
    const float x = pArcher->m_Position.x + 6.0f, y = pArcher->m_Position.y;
    Building* pTower = TowerAt(0, x, y);
    ASSERT_NE(pTower, nullptr);
    const uint32_t tower = uint32_t(pTower->GetHandle());
    RiziruScriptCommands script(nullptr);
    script.UnitEnterWatchtower(archer, tower, 1);
    ASSERT_EQ(pArcher->m_Tower, tower);
    ASSERT_EQ(pArcher->GetCurrentOrderType(), UnitOrders_InWatchtower);

    // An enemy peasant 7 away from the tower.
    int32_t enemy = -1;
    for (int32_t p = 1; p < 8 && enemy < 0; ++p)
        if (gPlayerManager.GetPlayer(p) && gPlayerManager.AreEnemies(0, p)) enemy = p;
    ASSERT_GE(enemy, 0);
    K_Quaternion facing;
    facing.SetIdentity();
    const float px = x + 7.0f;
    Unit* pPeasant = gUnitManager.CreateUnit(5, enemy, K_Vector3(px, y, GetGameLevelMap().GetTerrain()->GetHeight(px, y)), facing, -1);
    ASSERT_NE(pPeasant, nullptr);
    const uint32_t peasant = uint32_t(pPeasant->GetHandle());
    const int32_t health = pPeasant->m_Health;

    std::vector<uint32_t> values;
    uint32_t ordered = 0, hit = 0;
    for (uint32_t t = 1; t <= 300 && !hit; ++t) {
        values = Play(t, {100}, values);
        const Unit* a = GetUnitByHandle(archer, 0);
        ASSERT_TRUE(a && !a->IsDeadOrDying());
        EXPECT_EQ(a->m_Tower, tower) << "turn " << t;
        const UnitOrder* o = a->GetCurrentOrder();
        if (!ordered && o && o->m_Type == UnitOrders_Attack && o->m_Params[2] == kObjectKindUnit &&
            uint32_t(o->m_Params[3]) == peasant)
            ordered = t;
        const Unit* v = GetUnitByHandle(peasant, 0);
        if (!v || v->IsDeadOrDying() || v->m_Health < health) hit = t;
    }
    EXPECT_GT(ordered, 0u) << "the archer never took the peasant as its target";
    EXPECT_GT(hit, 0u) << "the peasant never lost health";
    EXPECT_EQ(pTower->m_Occupant, archer);
    EndGame();
}

} // namespace skirmish_wild_and_tower_test
