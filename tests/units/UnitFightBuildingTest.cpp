// Buildings as targets on the small world: closing in by the work positions, the move onto a
// held work position, firing from where the footprint is in reach, and the scan for enemy
// buildings. The buildings are fakes with a square footprint, an owner, damage factors and
// work positions.
#include "UnitCombatWorld.h"

#include "k_standard/K_OrientedBox.h"

#include <cmath>

using namespace unit_combat_world;

namespace fight_building_fakes {

// A building of the fakes: kind 1 under its handle.
class FakeBuilding : public WorldObject {
public:
    FakeBuilding(uint32_t handle, int owner, float x, float y, float half) : m_Owner(owner), m_Half(half) {
        m_Id = handle << 16 | kObjectKindBuilding;
        m_Position = K_Vector3(x, y, 0.0f);
    }
    int IsDead() override { return m_Destroyed; }
    int IsHiddenFrom(int) override { return 0; }
    void GetPosition(K_Vector3& out) override { out = m_Position; }
    int IsAlliedWith(int player) override { return player == m_Owner; }

    int m_Owner;
    float m_Half; // the footprint's half side
    int m_Destroyed = 0;
    float m_Factors[6] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<K_Vector3> m_WorkPoints;
    std::vector<uint32_t> m_WorkUnits; // kNoHandle free
    uint32_t m_Occupant = kNoHandle;
};

// Answers for the fakes as the building manager answers for its buildings.
class FakeBuildings : public MoveBuildingSeam, public MoveObjectSeam, public BuildingSeam {
public:
    FakeBuilding* Find(uint32_t handle) {
        for (FakeBuilding* p : m_Buildings)
            if (uint32_t(p->GetHandle()) == handle && !p->m_Destroyed) return p;
        return nullptr;
    }
    // The index's sweep order is the list's order (tests list them by x, then y).
    uint32_t QueryBuildings(float x0, float y0, float x1, float y1, uint32_t* pOut, uint32_t capacity) override {
        uint32_t n = 0;
        for (FakeBuilding* p : m_Buildings) {
            const K_Vector3& c = p->m_Position;
            if (c.x + p->m_Half < x0 || c.x - p->m_Half > x1 || c.y + p->m_Half < y0 || c.y - p->m_Half > y1) continue;
            if (n < capacity) pOut[n++] = uint32_t(p->GetHandle());
        }
        return n;
    }
    int GetFootprint(uint32_t handle, K_OrientedBox& box) override {
        FakeBuilding* p = Find(handle);
        if (!p) return 0;
        box = K_OrientedBox();
        box.m_Centre = p->m_Position;
        box.m_HalfExtents = K_Vector3(p->m_Half, p->m_Half, 5.0f);
        return 1;
    }
    int GetOwner(uint32_t handle) override {
        FakeBuilding* p = Find(handle);
        return p ? p->m_Owner : -1;
    }
    float DistanceToFootprint(uint32_t handle, const K_Vector3& point, K_Vector3& nearest) override {
        FakeBuilding* p = Find(handle);
        if (!p) return -1.0f;
        const K_Vector3& c = p->m_Position;
        nearest = K_Vector3(std::fmax(c.x - p->m_Half, std::fmin(point.x, c.x + p->m_Half)),
                            std::fmax(c.y - p->m_Half, std::fmin(point.y, c.y + p->m_Half)), 0.0f);
        return std::hypot(point.x - nearest.x, point.y - nearest.y);
    }
    int GetWorkPositionPointAt(uint32_t handle, int32_t index, K_Vector3& point) override {
        FakeBuilding* p = Find(handle);
        if (!p || index < 0 || size_t(index) >= p->m_WorkPoints.size()) return 0;
        point = p->m_WorkPoints[size_t(index)];
        return 1;
    }
    int AreAllSlotsTaken(uint32_t handle) override {
        FakeBuilding* p = Find(handle);
        if (!p) return 1;
        for (uint32_t u : p->m_WorkUnits)
            if (u == kNoHandle) return 0;
        return 1;
    }
    float GetDamageFactor(uint32_t handle, int32_t kind) override {
        FakeBuilding* p = Find(handle);
        return p && kind >= 0 && kind < 6 ? p->m_Factors[kind] : 0.0f;
    }
    int HasOccupant(uint32_t handle) override {
        FakeBuilding* p = Find(handle);
        return p && p->m_Occupant != kNoHandle;
    }
    uint32_t FindTowerOf(Unit* pUnit) override {
        for (FakeBuilding* p : m_Buildings)
            if (!p->m_Destroyed && p->m_Occupant == HandleOf(pUnit)) return uint32_t(p->GetHandle());
        return kNoHandle;
    }
    WorldObject* GetObject(int32_t kind, uint32_t handle) override { return kind == 1 ? Find(handle) : nullptr; }
    int BuildingExists(uint32_t handle) override { return Find(handle) != nullptr; }
    int32_t FindNearestFreeWorkPosition(uint32_t handle, float x, float y) override {
        FakeBuilding* p = Find(handle);
        int32_t best = -1;
        float bestD = 0.0f;
        for (size_t i = 0; p && i < p->m_WorkPoints.size(); ++i) {
            if (p->m_WorkUnits[i] != kNoHandle) continue;
            const float d = std::hypot(p->m_WorkPoints[i].x - x, p->m_WorkPoints[i].y - y);
            if (best < 0 || d < bestD) best = int32_t(i), bestD = d;
        }
        return best;
    }
    void SetWorkPositionUnit(uint32_t handle, int32_t index, Unit* pUnit) override {
        FakeBuilding* p = Find(handle);
        if (p && index >= 0 && size_t(index) < p->m_WorkUnits.size())
            p->m_WorkUnits[size_t(index)] = pUnit ? HandleOf(pUnit) : kNoHandle;
    }
    void ReleaseWorkPositions(uint32_t handle, Unit* pUnit) override {
        if (FakeBuilding* p = Find(handle))
            for (uint32_t& u : p->m_WorkUnits)
                if (pUnit && u == HandleOf(pUnit)) u = kNoHandle;
    }
    std::vector<FakeBuilding*> m_Buildings;
};

class EnemyPlayers : public MovePlayerSeam {
public:
    int AreEnemies(int a, int b) override { return a != b && a >= 0 && b >= 0; }
};

} // namespace fight_building_fakes

using namespace fight_building_fakes;

class UnitFightBuilding : public CombatWorld {
protected:
    void SetUp() override {
        CombatWorld::SetUp();
        gMoveSeams.m_pBuildings = &m_Fakes;
        gMoveSeams.m_pObjects = &m_Fakes;
        gMoveSeams.m_pPlayers = &m_Enemies;
        gUnitSeams.m_pBuildings = &m_Fakes;
    }
    void TearDown() override {
        ResetMoveSeams();
        CombatWorld::TearDown();
    }
    // A 6 x 6 building of player 1 at (50, 50) with work positions on its west and east sides.
    FakeBuilding& AddBuilding(uint32_t handle, int owner, float x, float y, float half = 3.0f) {
        m_Owned.push_back(std::make_unique<FakeBuilding>(handle, owner, x, y, half));
        FakeBuilding& b = *m_Owned.back();
        b.m_WorkPoints = {K_Vector3(x - half - 0.5f, y, 0.0f), K_Vector3(x + half + 0.5f, y, 0.0f)};
        b.m_WorkUnits = {kNoHandle, kNoHandle};
        m_Fakes.m_Buildings.push_back(&b);
        return b;
    }
    FakeBuildings m_Fakes;
    EnemyPlayers m_Enemies;
    std::vector<std::unique_ptr<FakeBuilding>> m_Owned;
};

TEST_F(UnitFightBuilding, ASoldierClosesInByAWorkPositionAndEngagesThere) {
    FakeBuilding& b = AddBuilding(7, 1, 50.0f, 50.0f);
    Unit* pFar = Create(1, 0, 20.0f, 50.0f);
    Unit* pNear = Create(1, 0, 44.0f, 50.0f);
    ASSERT_TRUE(pFar && pNear);
    const float r = pNear->GetRadius();
    ASSERT_GT(r, 0.0f);

    // Far away (more than twice the reach radius): a move toward the building itself.
    ASSERT_EQ(pFar->OrderAttack(&b, 1, 1, 0, 0), 1);
    ASSERT_EQ(pNear->OrderAttack(&b, 1, 1, 0, 0), 1);
    Turn();
    const UnitOrder* pMove = pFar->GetCurrentOrder();
    ASSERT_EQ(pMove->m_Type, UnitOrders_Move);
    EXPECT_EQ(pMove->m_Params[2], kObjectKindBuilding);
    EXPECT_EQ(uint32_t(pMove->m_Params[3]), 7u);
    EXPECT_EQ(pFar->m_WorkPositionIndex, -1);

    // Near: it claims the work position nearest to it (the west one) and walks onto it.
    EXPECT_EQ(pNear->m_WorkPositionBuilding, 7u);
    EXPECT_EQ(pNear->m_WorkPositionIndex, 0);
    EXPECT_EQ(b.m_WorkUnits[0], HandleOf(pNear));
    pMove = pNear->GetCurrentOrder();
    ASSERT_EQ(pMove->m_Type, UnitOrders_Move);
    EXPECT_EQ(pMove->GetParamFloat(0), 46.5f);
    EXPECT_EQ(pMove->GetParamFloat(1), 50.0f);

    // Standing at the work position it engages the building and is moved onto the point pushed
    // out from the centre by its radius, over 250 ms.
    pNear->PopOrder();
    pNear->SetPosition(46.3f, 50.0f, 0.0f);
    Turn();
    EXPECT_EQ(pNear->m_Engaged, 1);
    EXPECT_EQ(pNear->m_AttackTargetKind, kObjectKindBuilding);
    EXPECT_EQ(pNear->m_AttackTarget, 7u);
    const TimedDisplacementChannel& snap = pNear->GetMovingBody()->m_Knockback.m_Channels[0];
    EXPECT_EQ(snap.m_Duration, 250u);
    EXPECT_NEAR(snap.m_Remaining.x, (46.5f - r) - 46.3f, 1e-5f);
    EXPECT_EQ(snap.m_Remaining.y, 0.0f);
}

TEST_F(UnitFightBuilding, AnAttackEndsWhenNothingCanHurtTheBuildingOrNoPositionIsFree) {
    struct Case {
        const char* m_pName;
        float m_SwordFactor; // the building's factor for the sword's damage kind 0
        int m_Taken;         // both work positions held by others
        int m_Ends;
    };
    const Case cases[] = {
        {"hurt and free", 1.0f, 0, 0},
        {"the sword cannot hurt it", 0.0f, 0, 1},
        {"every position taken", 1.0f, 1, 1},
    };
    uint32_t handle = 20;
    for (const Case& c : cases) {
        FakeBuilding& b = AddBuilding(handle, 1, 50.0f, 20.0f + float(handle));
        b.m_Factors[0] = c.m_SwordFactor;
        if (c.m_Taken) b.m_WorkUnits = {1u, 2u};
        Unit* pSoldier = Create(1, 0, 44.0f, 20.0f + float(handle));
        ASSERT_TRUE(pSoldier);
        ASSERT_EQ(pSoldier->OrderAttack(&b, 1, 1, 0, 0), 1) << c.m_pName;
        Turn();
        EXPECT_EQ(!pSoldier->HasOrderType(UnitOrders_Attack, 1), c.m_Ends) << c.m_pName;
        handle += 10;
    }
}

TEST_F(UnitFightBuilding, AnArcherFiresFromWhereTheFootprintIsInReach) {
    // A 20 x 20 building: its centre lies beyond the bow's reach, its wall within.
    FakeBuilding& b = AddBuilding(9, 1, 60.0f, 50.0f, 10.0f);
    Unit* pArcher = Create(30, 0, 30.0f, 50.0f); // 20 from the wall, 30 from the centre
    Unit* pFar = Create(30, 0, 20.0f, 80.0f);
    ASSERT_TRUE(pArcher && pFar);
    ASSERT_EQ(pArcher->OrderAttack(&b, 1, 1, 0, 0), 1);
    Turn();
    EXPECT_EQ(pArcher->m_EngagePoint, 1);
    EXPECT_EQ(pArcher->m_AttackTargetKind, kObjectKindBuilding);
    // It keeps firing on the next turns.
    Turn();
    Turn();
    EXPECT_EQ(pArcher->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(pArcher->m_EngagePoint, 1);

    // Out of reach it walks toward the wall instead.
    ASSERT_EQ(pFar->OrderAttack(&b, 1, 1, 0, 0), 1);
    Turn();
    EXPECT_EQ(pFar->m_EngagePoint, 0);
    EXPECT_EQ(pFar->GetCurrentOrderType(), UnitOrders_Move);
}

TEST_F(UnitFightBuilding, TheScanTakesTheNearestEnemyBuildingItCanHurt) {
    // Listed in sweep order (x, then y); the nearest is the last in it and was made in between.
    FakeBuilding& ownFar = AddBuilding(30, 0, 30.0f, 30.0f);
    FakeBuilding& immune = AddBuilding(31, 1, 34.0f, 50.0f);
    immune.m_Factors[0] = 0.0f;
    FakeBuilding& second = AddBuilding(33, 1, 36.0f, 30.0f);
    FakeBuilding& full = AddBuilding(34, 1, 50.0f, 42.0f);
    full.m_WorkUnits = {1u, 2u};
    AddBuilding(32, 1, 60.0f, 50.0f);
    (void)ownFar;
    (void)second;
    Unit* pSoldier = Create(1, 0, 48.0f, 50.0f);
    ASSERT_TRUE(pSoldier);
    // The building scan alone: the soldier's own, the immune and the full one are passed over.
    pSoldier->ScanForBuildings();
    const UnitOrder* pOrder = pSoldier->GetCurrentOrder();
    ASSERT_EQ(pOrder->m_Type, UnitOrders_Attack);
    EXPECT_EQ(uint32_t(pOrder->m_Params[3]), 32u);
    EXPECT_EQ(pOrder->m_Params[2], kObjectKindBuilding);
    EXPECT_EQ(pOrder->m_Params[5], 1); // automatic
    EXPECT_EQ(pOrder->m_Commanded, 0);

    // Through the acquisition pre-step, with no enemy unit in sight, an archer in mode 4 takes
    // the building its bow can hurt from where it stands (the one the sword could not) and
    // keeps its bow.
    Unit* pArcher = Create(30, 0, 40.0f, 66.0f);
    ASSERT_TRUE(pArcher);
    pArcher->GetCurrentOrder()->m_Mode = 4;
    pArcher->AcquireTargets(1);
    pOrder = pArcher->GetCurrentOrder();
    ASSERT_EQ(pOrder->m_Type, UnitOrders_Attack);
    EXPECT_EQ(uint32_t(pOrder->m_Params[3]), 31u);
    EXPECT_EQ(pArcher->m_RangedWeapon, 1);
}

TEST_F(UnitFightBuilding, AUnitInATowerIsFoughtThroughItsTower) {
    FakeBuilding& tower = AddBuilding(40, 1, 60.0f, 20.0f, 2.0f);
    Unit* pInside = Create(1, 1, 60.0f, 20.0f);
    Unit* pSoldier = Create(1, 0, 40.0f, 20.0f);
    Unit* pArcher = Create(30, 0, 45.0f, 40.0f);
    Unit* pWalker = Create(1, 1, 50.0f, 40.0f);
    ASSERT_TRUE(pInside && pSoldier && pArcher && pWalker);
    pInside->m_Garrisoned = 1;
    tower.m_Occupant = HandleOf(pInside);

    // Attacking the garrisoned unit becomes an attack on its tower.
    ASSERT_EQ(pSoldier->OrderAttack(pInside, 1, 1, 0, 0), 1);
    Turn();
    ASSERT_TRUE(pSoldier->HasOrderType(UnitOrders_Attack, 1));
    const int32_t index = pSoldier->FindOrderIndex(UnitOrders_Attack, 1);
    const UnitOrder* pAttack = pSoldier->GetOrderByIndex(uint32_t(index));
    EXPECT_EQ(pAttack->m_Params[2], kObjectKindBuilding);
    EXPECT_EQ(uint32_t(pAttack->m_Params[3]), 40u);

    // A unit shot at that goes into the tower: the archer turns on the tower.
    ASSERT_EQ(pArcher->OrderAttack(pWalker, 1, 1, 0, 0), 1);
    Turn();
    ASSERT_EQ(pArcher->m_EngagePoint, 1);
    pWalker->m_Garrisoned = 1;
    tower.m_Occupant = HandleOf(pWalker);
    Turn();
    pAttack = pArcher->GetCurrentOrder();
    ASSERT_EQ(pAttack->m_Type, UnitOrders_Attack);
    EXPECT_EQ(pAttack->m_Params[2], kObjectKindBuilding);
    EXPECT_EQ(uint32_t(pAttack->m_Params[3]), 40u);
}
