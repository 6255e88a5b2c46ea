// Giving move and face orders: which rules each way of giving a move applies (in a tower, in a
// fight, with enemies near, commanded), the repeated command that changes nothing, and the face
// order's end.
#include "UnitTestWorld.h"
#include "units/OrderSeams.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace unitmoveorder_test {

using namespace unit_test_world;

// Stands behind the "enemies near" rule: players 0 and 1 are enemies both ways, and a player is
// not its own enemy, so units created for player 0 can share the map without setting the rule off.
class EveryOtherPlayerIsAnEnemy : public MovePlayerSeam {
public:
    int AreEnemies(int a, int b) override { return a != b; }
};

class UnitMoveOrders : public UnitWorld {
protected:
    void SetUp() override {
        UnitWorld::SetUp();
        PathingWorld world;
        world.m_pUnits = &gSweepIndexes[kSweepUnits];
        world.m_MapWidth = world.m_MapHeight = 100.0f;
        SetPathingWorld(world);
        gMoveSeams.m_pPlayers = &m_Enemies;
    }
    // The seams are reset first because gMoveSeams may still point at a local of the test that has
    // just ended, as m_pObjects does in the target object test. The units and their world go last.
    void TearDown() override {
        ResetMoveSeams();
        SetPathingWorld(PathingWorld());
        UnitWorld::TearDown();
    }
    EveryOtherPlayerIsAnEnemy m_Enemies;
};

// The values index the names table in Name, so both lists must keep the same order.
enum Operation { kOrderMove, kOrderToObject, kPush, kPushQuiet, kPushToObject, kQueue, kDefer };

const char* Name(Operation op) {
    const char* names[] = {"OrderMove",        "OrderMoveToObject", "PushMoveOrder",
                           "PushMoveQuiet",    "PushMoveToObject",  "QueueMoveOrder",
                           "DeferMoveOrder"};
    return names[op];
}

// The target is read by the two object forms alone; the others go to the fixed point (30, 30).
// Apart from the target and the commanded flag, all forms get the same arguments, so differences
// in the results come from the form used.
void Give(Unit* pUnit, Operation op, Unit* pTarget, int32_t commanded) {
    switch (op) {
    case kOrderMove: pUnit->OrderMove(30.0f, 30.0f, commanded, 0, 0, 1.0f); break;
    case kOrderToObject: pUnit->OrderMoveToObject(pTarget, commanded, 0, 0, 1.0f); break;
    case kPush: pUnit->PushMoveOrder(30.0f, 30.0f, commanded, 0, 0, 1.0f); break;
    case kPushQuiet: pUnit->PushMoveQuiet(30.0f, 30.0f, commanded, 0, 0, 1.0f); break;
    case kPushToObject: pUnit->PushMoveToObject(pTarget, commanded, 0, 0, 1.0f); break;
    case kQueue: pUnit->QueueMoveOrder(30.0f, 30.0f, commanded, 0, 0, 1.0f); break;
    case kDefer: pUnit->DeferMoveOrder(30.0f, 30.0f, commanded, 0, 0, 1.0f); break;
    }
}

// Searches the whole list and not just the current order, because a queued move may wait behind
// another one. Gives the first move found, or null, which callers must check before reading the
// record.
UnitOrder* FindMove(Unit* pUnit) {
    for (uint32_t i = 0; i < pUnit->GetOrderCount(); ++i)
        if (pUnit->GetOrderByIndex(i)->m_Type == UnitOrders_Move) return pUnit->GetOrderByIndex(i);
    return nullptr;
}

// Four units are given the same kind of move in four situations. They stand far enough apart that
// one situation does not leak into another: the attacker at (61, 60) is 41 and 20 away from the
// wary unit at (20, 80), well outside its square of 0.7 x 12 = 8.4.
TEST_F(UnitMoveOrders, EachWayOfGivingAMoveAppliesItsOwnRules) {
    struct Case {
        Operation m_Op;
        int m_StandGroundInTower; // a commanded move in a tower still sets the flag
        int m_HoldsWhenEngaged;   // the fight broken off: hold, commanded and command value 1
        int m_CommandedByEnemies; // enemies near make an uncommanded move commanded
        int m_StandGroundWhenCommanded;
    };
    // Read by row: the two Order forms alone let nearby enemies make a move commanded,
    // PushMoveToObject alone sets the stand-ground flag in a tower, and QueueMoveOrder applies
    // none of the four rules.
    const Case cases[] = {
        {kOrderMove, 0, 1, 1, 1},   {kOrderToObject, 0, 1, 1, 1}, {kPush, 0, 1, 0, 1},
        {kPushQuiet, 0, 1, 0, 1},   {kPushToObject, 1, 1, 0, 1},  {kQueue, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Name(c.m_Op));
        Unit* pTarget = Create(1, 0, 40.0f, 40.0f);
        // In a tower.
        Unit* pUnit = Create(1, 0);
        pUnit->m_Garrisoned = 1;
        Give(pUnit, c.m_Op, pTarget, 1);
        EXPECT_EQ(pUnit->m_StandGround, c.m_StandGroundInTower);
        // In a fight with an attacker.
        Unit* pFighter = Create(1, 0, 60.0f, 60.0f);
        Unit* pAttacker = Create(1, 1, 61.0f, 60.0f);
        pFighter->m_Engaged = 1;
        // The fight is set up by hand: both the engaged flag and an attacker's handle in the list.
        pFighter->m_Attackers.AddTail(uint32_t(pAttacker->GetHandle()));
        // Given as uncommanded, so a commanded flag or command value of 1 in the record below must
        // come from breaking off the fight. For the push forms it cannot come from the enemy
        // standing near, since the wary unit shows that they ignore that.
        Give(pFighter, c.m_Op, pTarget, 0);
        UnitOrder* pMove = FindMove(pFighter);
        ASSERT_NE(pMove, nullptr);
        EXPECT_EQ(pFighter->m_Hold, c.m_HoldsWhenEngaged);
        EXPECT_EQ(pMove->m_Commanded, c.m_HoldsWhenEngaged);
        EXPECT_EQ(pMove->m_CommandValue, c.m_HoldsWhenEngaged);
        // Breaking off also ends the engagement; a queued move leaves the fight running.
        EXPECT_EQ(pFighter->m_Engaged, c.m_HoldsWhenEngaged ? 0 : 1);
        // An enemy 5 away, inside the square of 0.7 x sight range 12.
        Unit* pWary = Create(1, 0, 20.0f, 80.0f);
        Create(1, 1, 25.0f, 80.0f);
        Give(pWary, c.m_Op, pTarget, 0);
        ASSERT_NE(FindMove(pWary), nullptr);
        EXPECT_EQ(FindMove(pWary)->m_Commanded, c.m_CommandedByEnemies);
        // A move that became commanded because of enemies still does not set the flag. That takes
        // a command from the caller, as the next unit shows.
        EXPECT_EQ(pWary->m_StandGround, 0);
        // Commanded, out of any fight.
        Unit* pCommanded = Create(1, 0, 80.0f, 20.0f);
        Give(pCommanded, c.m_Op, pTarget, 1);
        EXPECT_EQ(pCommanded->m_StandGround, c.m_StandGroundWhenCommanded);
        // Frees this case's units, so its enemies cannot affect the next row. Unit pointers from
        // this pass must not be used after this.
        gUnitManager.Shutdown();
        ASSERT_EQ(gUnitManager.Init(), 1);
    }
}

TEST_F(UnitMoveOrders, ARepeatedCommandWithinAQuarterChangesNothing) {
    struct Case {
        float m_X;
        float m_ExpectedP0;
    };
    // The running move is to (30, 30); a new point 0.25 away is within, 0.3 away is not.
    const Case cases[] = {{30.25f, 30.0f}, {30.3f, 30.3f}};
    for (const Case& c : cases) {
        Unit* pUnit = Create(1, 0);
        ASSERT_EQ(pUnit->OrderMove(30.0f, 30.0f, 1, 1, 0, 1.0f), 1);
        ASSERT_EQ(pUnit->GetOrderCount(), 2u);
        // 30.25 - 30 is exactly 0.25 in floating point, so the first case tests the limit itself
        // and shows that it is inclusive: the target stays 30. With 30.3 the distance is past the
        // limit and the new target is taken.
        pUnit->OrderMove(c.m_X, 30.0f, 1, 1, 0, 1.0f);
        EXPECT_FLOAT_EQ(pUnit->GetCurrentOrder()->GetParamFloat(0), c.m_ExpectedP0) << c.m_X;
        gUnitManager.Shutdown();
        ASSERT_EQ(gUnitManager.Init(), 1);
    }
}

TEST_F(UnitMoveOrders, TheRecordHoldsTheTargetAndAPointMoveHasNoObject) {
    Unit* pUnit = Create(1, 0);
    Unit* pTarget = Create(1, 0, 40.0f, 45.0f);
    ASSERT_EQ(pUnit->OrderMove(30.0f, 31.0f, 0, 0, 0, 2.5f), 1);
    const UnitOrder* pMove = pUnit->GetCurrentOrder();
    EXPECT_EQ(pMove->m_Mode, kOrderModeNormal); // mode 0 given: 1
    EXPECT_FLOAT_EQ(pMove->GetParamFloat(0), 30.0f);
    EXPECT_FLOAT_EQ(pMove->GetParamFloat(1), 31.0f);
    // Params 2 and 3 hold the target object's kind and handle; -1 and kNoHandle together mean a
    // bare point.
    EXPECT_EQ(pMove->m_Params[2], -1);
    EXPECT_EQ(uint32_t(pMove->m_Params[3]), kNoHandle);
    EXPECT_FLOAT_EQ(pMove->GetParamFloat(4), 2.5f);
    ASSERT_EQ(pUnit->OrderMoveToObject(pTarget, 0, 0, kOrderModePassive, 1.0f), 1);
    // Fetched again, since the new order has changed what the current order is.
    pMove = pUnit->GetCurrentOrder();
    EXPECT_EQ(pMove->m_Mode, kOrderModePassive);
    // A move to an object also records a point, here the target's position when the order was
    // given. Kind 0 below is the kind under which GetObjectByKindAndHandle finds units.
    EXPECT_FLOAT_EQ(pMove->GetParamFloat(0), 40.0f);
    EXPECT_FLOAT_EQ(pMove->GetParamFloat(1), 45.0f);
    EXPECT_EQ(pMove->m_Params[2], 0);
    EXPECT_EQ(uint32_t(pMove->m_Params[3]), uint32_t(pTarget->GetHandle()));
}

// The bad value is tried as x, as y and as both. NaN needs its own check because comparisons such
// as less-than are false for it, so a plain range test can let it through.
TEST_F(UnitMoveOrders, PointsThatAreNotFiniteAreRefused) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity()};
    Unit* pUnit = Create(1, 0);
    const uint32_t count = pUnit->GetOrderCount();
    for (float v : bad) {
        EXPECT_EQ(pUnit->OrderMove(v, 10.0f, 0, 0, 0, 1.0f), 0);
        EXPECT_EQ(pUnit->PushMoveOrder(10.0f, v, 0, 0, 0, 1.0f), 0);
        EXPECT_EQ(pUnit->PushMoveQuiet(v, v, 0, 0, 0, 1.0f), 0);
        EXPECT_EQ(pUnit->QueueMoveOrder(v, 10.0f, 0, 0, 0, 1.0f), 0);
    }
    // A refusal must leave the order list alone as well as return 0.
    EXPECT_EQ(pUnit->GetOrderCount(), count);
}

TEST_F(UnitMoveOrders, TheFaceOrderEndsWhenTheFacingMatchesOrAtOnceForTheUnitsOwnPoint) {
    struct Case {
        float m_X, m_Y;
        int m_TurnsToEnd;
    };
    // Facing +y at the start, the soldier turns 60 degrees a step: a point straight behind takes
    // three steps, one ahead ends on the first, its own point at once.
    const Case cases[] = {{10.0f, 20.0f, 1}, {10.0f, 0.0f, 3}, {10.0f, 10.0f, 1}};
    for (const Case& c : cases) {
        Unit* pUnit = Create(1, 0);
        UnitOrder face{};
        face.m_Type = UnitOrders_Face;
        face.m_Mode = kOrderModeNormal;
        face.SetParamFloat(0, c.m_X);
        face.SetParamFloat(1, c.m_Y);
        ASSERT_EQ(pUnit->SetOrder(&face), 1);
        int turns = 0;
        // The count includes the update that ends the order, so even the unit's own point gives 1.
        // For the point behind, 180 degrees at 60 a step gives 3. The cap of 10 turns an order
        // that never ends into a failed check and not a hang.
        while (pUnit->GetCurrentOrderType() == UnitOrders_Face && turns < 10) {
            pUnit->UpdateFace();
            ++turns;
        }
        EXPECT_EQ(turns, c.m_TurnsToEnd) << c.m_X << "," << c.m_Y;
        gUnitManager.Shutdown();
        ASSERT_EQ(gUnitManager.Init(), 1);
    }
}

class OneBuilding : public MoveObjectSeam {
public:
    WorldObject* GetObject(int32_t kind, uint32_t handle) override {
        return kind == 1 && handle == 7 ? m_pBuilding : nullptr;
    }
    WorldObject* m_pBuilding = nullptr;
};

TEST_F(UnitMoveOrders, TargetObjectsAreFoundByKindAndHandleOfTheirGeneration) {
    Unit* pUnit = Create(1, 0);
    const uint32_t handle = uint32_t(pUnit->GetHandle());
    Unit stand;
    OneBuilding objects;
    objects.m_pBuilding = &stand;
    gMoveSeams.m_pObjects = &objects;
    struct Case {
        int32_t m_Kind;
        uint32_t m_Handle;
        WorldObject* m_Expected;
    };
    // Kind 0 is looked up among the units and kind 1 through the object seam. Unknown kinds give
    // null even with a live unit's handle, and kNoHandle gives null for both known kinds.
    const Case cases[] = {
        {0, handle, pUnit},           {1, 7, &stand},      {1, 8, nullptr},
        {-1, handle, nullptr},        {4, handle, nullptr}, {0, kNoHandle, nullptr},
        {1, kNoHandle, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetObjectByKindAndHandle(c.m_Kind, c.m_Handle), c.m_Expected)
            << c.m_Kind << " " << c.m_Handle;
    // The unit freed, and its slot taken again: the old handle names nothing.
    gUnitManager.FreeUnit(pUnit);
    EXPECT_EQ(GetObjectByKindAndHandle(0, handle), nullptr);
    Unit* pReused = Create(1, 0);
    ASSERT_NE(pReused, nullptr);
    // Holds whether or not the new unit gets the old handle: if the handles differ, the old one
    // must not lead to the new unit, and if they are equal it must.
    EXPECT_EQ(GetObjectByKindAndHandle(0, handle) == pReused, pReused->GetHandle() == handle);
}

// Agrees to everything, so planning cannot fail on the ground. PlanPath leaves the path untouched,
// and FindPassableNeighbour finds nothing and leaves its output unset.
class StraightFinder : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 1; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3&) override { return 1; }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }
};

// The pUser pointer must be to a uint32_t. It is written only when a key is found, so the caller's
// starting value survives an empty query.
int FindKey(uint32_t key, void* pUser) {
    *static_cast<uint32_t*>(pUser) = key;
    return 1;
}

// A unit walking a planned path towards (30, 30) with its destination marker filed: the path
// pool and the move-destinations index set up for it.
class UnitWithPath : public UnitMoveOrders {
protected:
    void SetUp() override {
        UnitMoveOrders::SetUp();
        ASSERT_EQ(InitPathPool(100.0f, 100.0f), 1);
        ASSERT_EQ(gSweepIndexes[kSweepMoveDestinations].Init(100.0f, 100.0f, 8.0f, 0x4000, 256), 1);
        m_World = GetPathingWorld();
        m_World.m_pMoveDestinations = &gSweepIndexes[kSweepMoveDestinations];
        SetPathingWorld(m_World);
        // Counted before PlanPath takes a path from the pool, so it is the level the pool must
        // return to once the unit gives its path back.
        m_FreePaths = GetFreePathCount();
        m_pUnit = Create(1, 0);
        ASSERT_NE(m_pUnit, nullptr);
        m_pUnit->InitMovement(&m_Finder);
        ASSERT_NE(m_pUnit->PlanPath(m_pUnit->m_Position, K_Vector3(30.0f, 30.0f, 0.0f), &m_Finder, 1),
                  nullptr);
        m_pUnit->SetDestinationMarker(K_Vector3(30.0f, 30.0f, 5.0f));
    }
    void TearDown() override {
        ShutdownPathPool();
        UnitMoveOrders::TearDown();
    }
    // The key filed near (30, 30) in the move-destinations index, kSweepNoKey for none.
    uint32_t MarkerKey() {
        uint32_t key = kSweepNoKey;
        // The square reaches 1 to each side of (30, 30), so a marker filed elsewhere counts as
        // none.
        m_World.m_pMoveDestinations->QueryRect(FindKey, &key, SweepRect{29.0f, 29.0f, 31.0f, 31.0f});
        return key;
    }

    StraightFinder m_Finder;
    PathingWorld m_World;
    uint32_t m_FreePaths = 0;
    Unit* m_pUnit = nullptr;
};

TEST_F(UnitWithPath, ANewOrderReleasesThePathAndTheDestinationMarker) {
    Unit* pUnit = m_pUnit;
    // Set by hand so that the 0 expected after the new order proves that the order cleared it.
    pUnit->m_DestinationFitted = 1;
    EXPECT_TRUE(pUnit->m_Destination.IsInSweepIndex());
    // The key is the low 14 bits of the handle: a handle of 0x14005 would be filed under 0x0005.
    EXPECT_EQ(MarkerKey(), uint32_t(pUnit->GetHandle()) & 0x3fff); // filed under the unit's handle
    // The marker was set with a height of 5, which is dropped.
    EXPECT_FLOAT_EQ(pUnit->m_Destination.m_Position.z, 0.0f);
    ASSERT_EQ(pUnit->OrderMove(60.0f, 60.0f, 0, 0, 0, 1.0f), 1);
    EXPECT_EQ(pUnit->m_pPath, nullptr);
    EXPECT_EQ(pUnit->m_DestinationFitted, 0);
    EXPECT_FALSE(pUnit->m_Destination.IsInSweepIndex());
    // A null path pointer alone would not show this: the path must also be back in the pool.
    EXPECT_EQ(GetFreePathCount(), m_FreePaths);
}

TEST_F(UnitWithPath, AFreedUnitGivesBackItsPathAndMarker) {
    // Makes sure the unit really holds a path; otherwise the check after the free would pass
    // without anything having been given back.
    ASSERT_EQ(GetFreePathCount(), m_FreePaths - 1);
    gUnitManager.FreeUnit(m_pUnit);
    EXPECT_EQ(GetFreePathCount(), m_FreePaths);
    // Asked of the index and not of the unit, which must not be read once freed.
    EXPECT_EQ(MarkerKey(), kSweepNoKey);
}

} // namespace unitmoveorder_test
