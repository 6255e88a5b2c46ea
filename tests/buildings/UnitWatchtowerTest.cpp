// Units in watchtowers, against a climbing tower (type 13, clan 0) and teleporting towers (type
// 53, clan 2) of the building test world: ladder foot 3 south of the centre, entrance 4 south,
// top 10 above the centre. Fall damage 3 per unit of height; player 0's damage factor 1.25.
#include "BuildingTestWorld.h"

#include "units/Unit.h"
#include "units/UnitOrder.h"

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

namespace unit_watchtower_test {
using namespace building_test_world;

constexpr float kTowerX = 50.0f, kTowerY = 50.0f;
constexpr float kFootY = kTowerY - 3.0f;

inline BuildingModelDefinition TowerModel() {
    BuildingModelDefinition d = HallModel("Tower");
    d.m_BoneCount = 0;
    auto bone = [&](float x, float y, float z, uint32_t flags) {
        BuildingModelBone& b = d.m_Bones[d.m_BoneCount++];
        b.m_Position.Set(x, y, z);
        b.m_RestRotation.SetIdentity();
        b.m_Flags = flags;
    };
    bone(0.0f, 0.0f, 0.0f, 0);
    bone(0.0f, -3.0f, 0.0f, 0x80);   // ladder foot
    bone(0.0f, 0.0f, 10.0f, 0x100);  // top
    bone(0.0f, -4.0f, 0.0f, 0x8000); // entrance
    return d;
}

class UnitWatchtowerTest : public BuildingWorld {
protected:
    void SetUp() override {
        BuildingWorld::SetUp();
        ASSERT_EQ(BuildingModel::AddDefinition(TowerModel()), 1);
        gPlayerManager.m_SessionMode = 2;
        gPlayerManager.m_Settings.m_DifficultyOption = 1;
        gPlayerManager.m_Settings.m_DifficultyWords[0] = 3; // 1.25
        gPlayerManager.m_Settings.m_DifficultyWords[1] = 3;
    }
    void ChangeRows(std::vector<Data_Buildings>& rows) override {
        for (Data_Buildings& r : rows)
            if (r.m_Id == 13) r.m_Model = 3;
        Data_Buildings lotus = BuildingRow(53, 2, 100);
        lotus.m_Model = 3;
        lotus.m_TrainsUnits = 1; // takes a rally point
        rows.push_back(lotus);
    }
    void ChangeTables(DatWriter& writer) override {
        std::vector<Data_Models> models;
        auto model = [&](int32_t id, const char* pName, uint8_t flag) {
            Data_Models m{};
            m.m_Id = id;
            m.m_Name.SetNarrow(pName);
            m.m_Collision = flag;
            m.m_Open5 = 0.5f;
            models.push_back(m);
        };
        model(1, "Hall", 1);
        model(3, "Tower", 0);
        model(10, "Soldier", 0);
        model(2, "Flag", 0);
        for (int32_t id : {261, 262, 263, 264, 92}) model(id, "Flag", 0);
        writer.SetTableRows(kDat_Models, models);
        // The soldier's fall defence (Data_Units +192) is 0.5.
        std::vector<Data_Units> units;
        for (int32_t id : {1, 5, 79, 82}) units.push_back(unit_test_world::UnitRow(id, 10, 0, 100));
        units[0].m_RiceCost = 75;
        units[0].m_WaterCost = 40;
        units[0].m_DamageMultiplierKind0 = 0.5f;
        writer.SetTableRows(kDat_Units, units);
        Data_WorldVariables world{};
        world.m_FallDamageFactor = 3; // fall damage per unit of height
        std::vector<Data_WorldVariables> worlds{world};
        writer.SetTableRows(kDat_WorldVariables, worlds);
    }
    static Unit* Make(float x, float y, int32_t player = 0) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(1, player, K_Vector3(x, y, 0.0f), identity, -1);
    }
    static void SendIn(Unit* pUnit, const Building* pTower) {
        UnitOrder order{};
        order.m_Type = UnitOrders_EnterWatchtower;
        order.m_Mode = 1;
        order.m_Commanded = 1;
        order.m_Params[0] = int32_t(pTower->GetHandle());
        ASSERT_EQ(pUnit->SetOrder(&order), 1);
    }
    // A game turn: the buildings, then each unit's motion and update.
    void Step(std::initializer_list<Unit*> units) {
        Turn();
        const uint32_t now = gGameTimer.GetGameTime();
        for (Unit* p : units)
            if (!p->IsInactive()) p->PreUpdate(now);
        for (Unit* p : units)
            if (!p->IsInactive()) p->Update(now);
    }
    // Turns until the unit runs the order (at most the limit); the turns taken.
    int RunUntil(Unit* pUnit, int32_t order, int limit) {
        for (int turns = 0; turns < limit; ++turns) {
            if (pUnit->GetCurrentOrderType() == order) return turns;
            Step({pUnit});
        }
        return pUnit->GetCurrentOrderType() == order ? limit : -1;
    }
    Unit* Garrison(Building* pTower, float x = kTowerX) {
        Unit* p = Make(x, pTower->m_Position.y - 3.0f);
        SendIn(p, pTower);
        EXPECT_GE(RunUntil(p, UnitOrders_InWatchtower, 40), 0);
        return p;
    }
    static void ExpectOnGround(const Unit* p) {
        EXPECT_EQ(p->m_Garrisoned, 0);
        EXPECT_EQ(p->m_Tower, uint32_t(kNoHandle));
        EXPECT_LT(p->m_Position.z, 1.0f);
    }
    // The tower sends its occupant down: off by the ladder, 0.8 beyond its foot, the tower empty.
    void SendDown(Building* pTower, Unit* p) {
        pTower->SendOccupantDown();
        ASSERT_EQ(p->GetCurrentOrderType(), UnitOrders_LeaveWatchtower);
        for (int i = 0; i < 20 && p->m_Garrisoned; ++i) Step({p});
        ExpectOnGround(p);
        EXPECT_EQ(pTower->m_Occupant, uint32_t(kNoHandle));
        EXPECT_NEAR(p->m_Position.y, kFootY - 0.8f, 1e-3f);
    }
};

// A soldier at the ladder's foot climbs in within a second and stands on top: garrisoned, not
// a target, taking only the tower's orders; sent down it comes off beyond the ladder; a unit
// that lost its tower orders stands guard again within the same update.
TEST_F(UnitWatchtowerTest, ClimbsInStandsGuardAndClimbsDown) {
    Building* pTower = Create(13, 0, 1, kTowerX, kTowerY);
    Unit* p = Make(kTowerX, kFootY);
    SendIn(p, pTower);
    const int turns = RunUntil(p, UnitOrders_InWatchtower, 40);
    ASSERT_GE(turns, 0);
    EXPECT_LE(turns, 10);
    EXPECT_EQ(p->m_Garrisoned, 1);
    EXPECT_EQ(p->m_Tower, uint32_t(pTower->GetHandle()));
    EXPECT_EQ(pTower->m_Occupant, uint32_t(p->GetHandle()));
    EXPECT_NEAR(p->m_Position.z, 10.01f, 1e-3f);
    EXPECT_FALSE(pTower->IsEntranceTaken()); // given back on top
    EXPECT_EQ(p->IsTargetable(), 0);
    UnitOrder move{};
    move.m_Type = UnitOrders_Move;
    move.m_Mode = 1;
    EXPECT_EQ(p->SetOrder(&move), 0);

    p->m_OrderHandler.ClearOrders(); // behind the unit's back
    Step({p});
    EXPECT_EQ(p->GetCurrentOrderType(), UnitOrders_InWatchtower);

    ASSERT_NO_FATAL_FAILURE(SendDown(pTower, p));
    EXPECT_NE(p->GetCurrentOrderType(), UnitOrders_LeaveWatchtower);
}

// Into a tower at once (the scripts' instant entry): the unit and the tower name each other, the
// unit stands guard on the top with the tower's sight and the owner's building sight is redone;
// sent down it climbs off as one that climbed in. Refused, with nothing changed: a tower held by
// another unit, one being built, a building that is no tower, a rider, a dead unit, a unit in
// another tower.
TEST_F(UnitWatchtowerTest, AUnitEntersATowerAtOnceAndLeavesItByTheLadder) {
    Building* pTower = Create(13, 0, 1, kTowerX, kTowerY);
    Unit* p = Make(kTowerX + 8.0f, kFootY);
    m_Presentation.m_Sight.clear();
    ASSERT_EQ(p->EnterTower(pTower->GetHandle()), 1);
    EXPECT_EQ(p->m_Garrisoned, 1);
    EXPECT_EQ(p->m_Tower, uint32_t(pTower->GetHandle()));
    EXPECT_EQ(pTower->m_Occupant, uint32_t(p->GetHandle()));
    EXPECT_EQ(p->m_WorkBuilding, uint32_t(pTower->GetHandle()));
    EXPECT_EQ(p->m_TowerExit[0], -1);
    EXPECT_EQ(p->m_TowerExit[1], -1);
    EXPECT_EQ(p->GetCurrentOrderType(), UnitOrders_InWatchtower);
    EXPECT_EQ(p->GetCurrentOrderMode(), 1);
    EXPECT_EQ(p->m_Position.x, kTowerX);
    EXPECT_EQ(p->m_Position.y, kTowerY);
    EXPECT_EQ(p->m_Position.z, 10.0f + 0.01f);
    EXPECT_EQ(p->m_SightRadius, pTower->GetSightRange());
    EXPECT_EQ(m_Presentation.m_Sight, std::vector<int32_t>{0});
    EXPECT_FALSE(pTower->IsEntranceTaken());
    for (int i = 0; i < 5; ++i) Step({p});
    EXPECT_EQ(p->GetCurrentOrderType(), UnitOrders_InWatchtower);
    EXPECT_EQ(pTower->m_Occupant, uint32_t(p->GetHandle()));
    EXPECT_NEAR(p->m_Position.z, 10.01f, 1e-3f);

    // Refusals.
    Building* pBuilt = Create(13, 0, 0, 20.0f, kTowerY);
    Building* pHall = Create(6, 0, 1, 80.0f, 80.0f);
    Unit* pOther = Make(kTowerX - 8.0f, kFootY);
    EXPECT_EQ(pOther->EnterTower(pTower->GetHandle()), 0) << "a held tower";
    EXPECT_EQ(pOther->EnterTower(pBuilt->GetHandle()), 0) << "a tower being built";
    EXPECT_EQ(pOther->EnterTower(pHall->GetHandle()), 0) << "no tower";
    EXPECT_EQ(pOther->EnterTower(kNoHandle), 0) << "no building";
    EXPECT_EQ(p->EnterTower(pBuilt->GetHandle()), 0) << "a unit in another tower";
    EXPECT_EQ(pOther->m_Garrisoned, 0);
    EXPECT_EQ(pOther->m_Tower, uint32_t(kNoHandle));
    EXPECT_EQ(pTower->m_Occupant, uint32_t(p->GetHandle()));
    Building* pFree = Create(13, 0, 1, 30.0f, 20.0f);
    Unit* pHorse = gUnitManager.CreateUnit(79, 0, K_Vector3(30.0f, 30.0f, 0.0f), K_Quaternion(), -1);
    ASSERT_NE(pHorse, nullptr);
    if (pOther->MountAtOnce(pHorse->GetHandle())) {
        EXPECT_EQ(pOther->EnterTower(pFree->GetHandle()), 0) << "a rider";
        EXPECT_EQ(pHorse->EnterTower(pFree->GetHandle()), 0) << "a ridden horse";
    }
    Unit* pDead = Make(30.0f, 17.0f);
    pDead->Kill();
    EXPECT_EQ(pDead->EnterTower(pFree->GetHandle()), 0) << "a dead unit";
    EXPECT_EQ(pFree->m_Occupant, uint32_t(kNoHandle));

    // Down by the ladder; the tower is free for the next one.
    ASSERT_NO_FATAL_FAILURE(SendDown(pTower, p));
    Unit* pNext = Make(kTowerX, 20.0f);
    EXPECT_EQ(pNext->EnterTower(pTower->GetHandle()), 1);
    EXPECT_EQ(pTower->m_Occupant, uint32_t(pNext->GetHandle()));
}

// Two units sent to one tower: the second waits at the foot until the first is gone from the
// top, whichever way it goes; it then climbs in itself.
TEST_F(UnitWatchtowerTest, TheSecondUnitEntersOnceTheFirstHasGone) {
    enum class Gone { ClimbsDown, Dies, Interrupted };
    float x = 20.0f;
    for (Gone how : {Gone::ClimbsDown, Gone::Dies, Gone::Interrupted}) {
        SCOPED_TRACE(int(how));
        x += 20.0f;
        Building* pTower = Create(13, 0, 1, x, kTowerY);
        // An entry broken off while walking in: the first holds the entrance from 7 away.
        Unit* pFirst = Make(x, how == Gone::Interrupted ? kFootY - 7.0f : kFootY);
        Unit* pSecond = Make(x + 0.2f, kFootY);
        SendIn(pFirst, pTower);
        SendIn(pSecond, pTower);
        if (how == Gone::Interrupted) {
            Step({pFirst, pSecond});
            ASSERT_TRUE(pTower->IsEntranceReservedBy(pFirst->GetHandle()));
            UnitOrder stop{};
            stop.m_Type = UnitOrders_Stop;
            stop.m_Mode = 1;
            pFirst->SetOrder(&stop);
        } else {
            for (int i = 0; i < 30 && pFirst->GetCurrentOrderType() != UnitOrders_InWatchtower; ++i)
                Step({pFirst, pSecond});
            ASSERT_EQ(pFirst->GetCurrentOrderType(), UnitOrders_InWatchtower);
            for (int i = 0; i < 20; ++i) Step({pFirst, pSecond});
            EXPECT_EQ(pSecond->m_Garrisoned, 0);
            EXPECT_EQ(pSecond->GetCurrentOrderType(), UnitOrders_EnterWatchtower);
            if (how == Gone::ClimbsDown) pTower->SendOccupantDown();
            else pFirst->Kill();
        }
        int turns = 0;
        while (pSecond->GetCurrentOrderType() != UnitOrders_InWatchtower && turns < 60) {
            Step({pFirst, pSecond});
            ++turns;
        }
        EXPECT_EQ(pSecond->GetCurrentOrderType(), UnitOrders_InWatchtower);
        EXPECT_EQ(pTower->m_Occupant, uint32_t(pSecond->GetHandle()));
        EXPECT_EQ(pFirst->m_Garrisoned, 0);
        if (how == Gone::Dies) {
            EXPECT_LT(pFirst->m_Position.z, 1.0f); // the body came down
        }
        gUnitManager.FreeUnit(pFirst);
        gUnitManager.FreeUnit(pSecond);
    }
}

// Falling 10 with fall damage 3: 30 x the fall defence 0.5 x the damage factor 1.25 = 18.75 in
// 16.16; a unit left with one unit of health or less dies and its body comes down.
TEST_F(UnitWatchtowerTest, TheFallDealsItsDamageAndKillsAtOneUnitOrLess) {
    struct Case {
        const char* pName;
        float fall;
        int32_t health; // 16.16
        int32_t after;
        int dies;
    };
    const Case kCases[] = {
        {"lands", 30.0f, 100 << 16, (100 << 16) - 1228800, 0},
        {"left with 1.25 lands", 30.0f, 20 << 16, 81920, 0},
        {"left with exactly 1 dies", 30.0f, (19 << 16) + 49152, 65536, 1},
        {"a negative height deals nothing", -5.0f, 100 << 16, 100 << 16, 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pName);
        Building* pTower = Create(13, 0, 1, kTowerX, kTowerY);
        Unit* p = Garrison(pTower);
        ASSERT_EQ(p->m_Garrisoned, 1);
        p->m_Health = c.health;
        UnitOrder fall{};
        fall.m_Type = UnitOrders_FallFromWatchtower;
        fall.m_Mode = 1;
        fall.SetParamFloat(0, c.fall);
        fall.m_Params[1] = 51;
        ASSERT_EQ(p->SetOrder(&fall), 1);
        Step({p});
        if (!c.dies) {
            EXPECT_EQ(p->m_Health, c.after);
        }
        EXPECT_EQ(p->IsDeadOrDying() ? 1 : 0, c.dies);
        for (int i = 0; i < 30 && (p->m_Garrisoned || p->m_TowerDrop); ++i) Step({p});
        ExpectOnGround(p);
        if (!c.dies) {
            EXPECT_NE(p->GetCurrentOrderType(), UnitOrders_FallFromWatchtower);
        }
        gUnitManager.FreeUnit(p);
    }
}

// A destroyed climbing tower throws its occupant down with the fall order; a destroyed
// teleporting tower sends it to the ground by teleport.
TEST_F(UnitWatchtowerTest, ADestroyedTowerBringsItsOccupantDown) {
    for (int32_t type : {13, 53}) {
        SCOPED_TRACE(type);
        Building* pTower = Create(type, 0, 1, kTowerX, kTowerY);
        Unit* p = Garrison(pTower);
        ASSERT_EQ(p->m_Garrisoned, 1);
        pTower->ChangeHitPoints(-(1000 << 16));
        EXPECT_EQ(p->GetCurrentOrderType(),
                  type == 13 ? UnitOrders_FallFromWatchtower : UnitOrders_TeleportWatchtower);
        EXPECT_EQ(pTower->m_Occupant, uint32_t(kNoHandle));
        for (int i = 0; i < 40 && p->m_Garrisoned; ++i) Step({p});
        ExpectOnGround(p);
        EXPECT_FALSE(p->IsDeadOrDying());
        gUnitManager.FreeUnit(p);
    }
}

// Clan 2's towers: a unit enters by teleport (1000 + 1000 ms, never climbing); a tower whose
// rally point lies on another tower's entrance passes its occupant on to it.
TEST_F(UnitWatchtowerTest, TeleportingTowersAndLinkedTowers) {
    Building* pA = Create(53, 0, 1, 30.0f, 50.0f);
    Building* pB = Create(53, 0, 1, 70.0f, 50.0f);
    Unit* p = Make(30.0f, 47.0f);
    SendIn(p, pA);
    Step({p});
    ASSERT_EQ(p->GetCurrentOrderType(), UnitOrders_TeleportWatchtower);
    const int turns = RunUntil(p, UnitOrders_InWatchtower, 40);
    EXPECT_GE(turns, 20);
    EXPECT_LE(turns, 22);
    EXPECT_EQ(pA->m_Occupant, uint32_t(p->GetHandle()));
    EXPECT_NEAR(p->m_Position.z, 10.01f, 1e-3f);

    // B's guard is sent down when A's rally point lies on B's entrance; A's unit waits for
    // the tower to be empty, then goes across.
    Unit* pOther = Garrison(pB, 70.0f);
    ASSERT_EQ(pB->m_Occupant, uint32_t(pOther->GetHandle()));
    pA->SetRallyPoint(70.0f, 46.0f, -1, -1);
    Step({p, pOther});
    EXPECT_NE(pOther->GetCurrentOrderType(), UnitOrders_InWatchtower);
    for (int i = 0; i < 60 && p->m_Tower != uint32_t(pB->GetHandle()); ++i) Step({p, pOther});
    EXPECT_GE(RunUntil(p, UnitOrders_InWatchtower, 40), 0);
    EXPECT_EQ(p->m_Tower, uint32_t(pB->GetHandle()));
    EXPECT_EQ(pB->m_Occupant, uint32_t(p->GetHandle()));
    EXPECT_EQ(pA->m_Occupant, uint32_t(kNoHandle));
    EXPECT_NEAR(p->m_Position.x, 70.0f, 1e-3f);
    ExpectOnGround(pOther);
}

// Seeded sequences over a climbing tower and two teleporting ones: units sent in, stopped,
// put on a tower at once, killed on the way or on top, freed and their slots taken by new units,
// occupants sent down, towers linked by their rally points and towers destroyed. After every
// turn a tower's occupant is a living unit that names that tower, a unit's tower is a building
// that exists, and a living unit standing guard on top is its tower's occupant. Two runs of a seed end alike.
TEST_F(UnitWatchtowerTest, TowerLinksHoldThroughSeededSequences) {
    struct Tower {
        int32_t m_Type;
        float m_X;
    };
    const Tower kTowers[3] = {{13, 25.0f}, {53, 50.0f}, {53, 75.0f}};
    uint32_t occupiedTurns = 0, drops = 0;
    auto run = [&](uint32_t seed) {
        std::mt19937 rng(seed);
        auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
        std::vector<uint32_t> towers;
        for (const Tower& t : kTowers) towers.push_back(Create(t.m_Type, 0, 1, t.m_X, kTowerY)->GetHandle());
        std::vector<uint32_t> units;
        for (int i = 0; i < 6; ++i) units.push_back(Make(20.0f + float(i) * 10.0f, 44.0f)->GetHandle());
        auto tower = [](uint32_t h) { return gBuildingManager.GetBuildingByHandle(h, 0); };
        auto check = [&](int turn) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " turn " << turn);
            for (uint32_t h : towers) {
                const Building* b = tower(h);
                if (!b || b->m_Occupant == uint32_t(kNoHandle)) continue;
                const Unit* u = GetUnitByHandle(b->m_Occupant, 0);
                ASSERT_NE(u, nullptr) << "tower " << h << " names a freed unit";
                EXPECT_FALSE(u->IsDeadOrDying());
                EXPECT_EQ(u->m_Tower, h);
            }
            for (uint32_t h : units) {
                const Unit* u = GetUnitByHandle(h, 0);
                if (!u) continue;
                if (u->m_Tower != uint32_t(kNoHandle)) {
                    const Building* b = gBuildingManager.GetBuildingByHandle(u->m_Tower, 0);
                    EXPECT_TRUE(b && !b->IsFree()) << "unit " << h << " names a freed tower";
                }
                if (!u->IsDeadOrDying() && u->GetCurrentOrderType() == UnitOrders_InWatchtower) {
                    const Building* b = tower(u->m_Tower);
                    ASSERT_NE(b, nullptr);
                    EXPECT_EQ(b->m_Occupant, h);
                    EXPECT_EQ(u->m_Garrisoned, 1);
                }
            }
        };
        uint64_t hash = 1469598103934665603ull;
        for (int turn = 0; turn < 400; ++turn) {
            const uint32_t i = pick(uint32_t(units.size()));
            Unit* u = GetUnitByHandle(units[i], 0);
            Building* b = tower(towers[pick(3)]);
            // One step in four does something, so that climbs and teleports come to their end.
            switch (pick(4) ? -1 : int(pick(12))) {
            case 0:
            case 1:
            case 2:
                // Units of this world do not walk: one on the ground is sent from the ladder's
                // foot (a second one sent to the same tower waits there).
                if (u && b && !u->IsDeadOrDying() && !b->IsDestroyed()) {
                    if (!u->m_Garrisoned && u->m_Tower == uint32_t(kNoHandle))
                        u->SetPosition(b->m_Position.x + 0.3f * float(pick(3)), kFootY, 0.0f);
                    SendIn(u, b);
                }
                break;
            case 3:
                if (u && !u->IsDeadOrDying()) {
                    UnitOrder stop{};
                    stop.m_Type = UnitOrders_Stop;
                    stop.m_Mode = 1;
                    u->SetOrder(&stop);
                }
                break;
            case 4:
                if (u && pick(3) == 0) u->Kill();
                break;
            case 5:
                // A body's slot goes to a new unit, which gets a new handle.
                if (u && u->IsDeadOrDying() && !u->m_TowerDrop) {
                    gUnitManager.FreeUnit(u);
                    units[i] = Make(20.0f + float(pick(60)), 44.0f)->GetHandle();
                }
                break;
            case 6:
                if (b && !b->IsDestroyed()) b->SendOccupantDown();
                break;
            case 7:
                if (b && b->m_Type == 53 && !b->IsDestroyed()) {
                    const Building* other = tower(towers[1 + pick(2)]);
                    if (other) b->SetRallyPoint(other->m_Position.x, kFootY - 1.0f, -1, -1);
                }
                break;
            case 8:
                if (b && pick(10) == 0) b->ChangeHitPoints(-(1000 << 16));
                break;
            case 9:
                if (u && b) u->EnterTower(b->GetHandle()); // at once, as scripts do
                break;
            default:
                break;
            }
            Turn();
            const uint32_t now = gGameTimer.GetGameTime();
            std::vector<Unit*> live;
            for (uint32_t h : units)
                if (Unit* p = GetUnitByHandle(h, 0)) live.push_back(p);
            for (Unit* p : live)
                if (!p->IsInactive()) p->PreUpdate(now);
            for (Unit* p : live)
                if (!p->IsInactive()) p->Update(now);
            check(turn);
            if (HasFatalFailure()) break;
            for (uint32_t h : towers)
                if (const Building* t = tower(h)) occupiedTurns += t->m_Occupant != uint32_t(kNoHandle);
            for (Unit* p : live) drops += p->m_TowerDrop != 0;
            for (Unit* p : live) {
                hash = (hash ^ uint64_t(uint32_t(p->GetCurrentOrderType()))) * 1099511628211ull;
                hash = (hash ^ uint64_t(p->m_Position.z * 1000.0f)) * 1099511628211ull;
            }
        }
        // Both pools as they were, so that the next run takes the same slots.
        gUnitManager.Reset();
        gBuildingManager.Reset();
        return hash;
    };
    for (uint32_t seed = 1; seed <= 20 && !HasFatalFailure(); ++seed) {
        const uint64_t first = run(seed);
        EXPECT_EQ(run(seed), first) << "seed " << seed;
    }
    // The sequences do reach the towers' tops and the ways down from them.
    EXPECT_GT(occupiedTurns, 10000u);
    EXPECT_GT(drops, 0u);
}

} // namespace unit_watchtower_test
