// Units sent into a training hall (order 27): the walk, the horse left outside, the wait at a
// busy entrance and the way in, against the hall of the building test world (entrance bone at
// (0, -6) from its centre, peasants 5 trained into soldiers 1 in 10 s for 75 rice, 40 water).
#include "BuildingTestWorld.h"

#include "units/Unit.h"
#include "units/UnitOrder.h"

#include <cstring>
#include <functional>

namespace unit_enter_building_test {
using namespace building_test_world;

constexpr float kDoorX = 50.0f, kDoorY = 44.0f;

class UnitEnterBuildingTest : public BuildingWorld {
protected:
    void SetUp() override {
        BuildingWorld::SetUp();
        m_pPlayer = gPlayerManager.GetPlayer(0);
        m_pPlayer->SetRice(100);
        m_pPlayer->SetWater(100);
        m_pHall = Create(20, 0, 1, 50.0f, 50.0f);
    }
    static Unit* Make(int32_t type, float x, float y) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(type, 0, K_Vector3(x, y, 0.0f), identity, -1);
    }
    static void SendIn(Unit* pUnit, uint32_t building) {
        UnitOrder order{};
        order.m_Type = UnitOrders_EnterToTrain;
        order.m_Mode = 1;
        order.m_Commanded = 1;
        order.m_Params[0] = int32_t(building);
        ASSERT_EQ(pUnit->SetOrder(&order), 1);
    }
    // One game turn for the buildings, then the unit's own update.
    void Step(Unit* pUnit) {
        Turn();
        pUnit->Update(gGameTimer.GetGameTime());
    }
    static float ParamFloat(const UnitOrder* pOrder, int i) {
        float f = 0.0f;
        std::memcpy(&f, &pOrder->m_Params[i], sizeof f);
        return f;
    }
    Player* m_pPlayer = nullptr;
    Building* m_pHall = nullptr;
};

// After one step: the order now current (-1: the unit went in), and whether order 27 is still
// in the queue.
TEST_F(UnitEnterBuildingTest, OneStepOfTheEnterOrderByCase) {
    struct Case {
        const char* pName;
        std::function<Unit*()> setUp;
        int32_t current;
        int stillEntering;
    };
    const uint32_t hall = m_pHall->GetHandle();
    const Case kCases[] = {
        {"no building",
         [] {
             Unit* p = Make(5, 50.0f, 30.0f);
             SendIn(p, 0xFFFF);
             return p;
         },
         UnitOrders_Idle, 0},
        {"destroyed building",
         [this] {
             Building* pRuin = Create(20, 0, 1, 20.0f, 20.0f);
             pRuin->SetState(kBuildingDestroyed);
             Unit* p = Make(5, 20.0f, 5.0f);
             SendIn(p, pRuin->GetHandle());
             return p;
         },
         UnitOrders_Idle, 0},
        {"unreachable",
         [this, hall] {
             m_Reach.m_MaxX = 40.0f;
             Unit* p = Make(5, 30.0f, 30.0f);
             SendIn(p, hall);
             return p;
         },
         UnitOrders_Idle, 0},
        {"far on foot walks",
         [hall] {
             Unit* p = Make(5, 50.0f, 20.0f);
             SendIn(p, hall);
             return p;
         },
         UnitOrders_Move, 1},
        {"a rider within 11 gets off first",
         [hall] {
             Unit* pHorse = Make(79, 50.0f, 34.0f);
             Unit* p = Make(1, 50.0f, 34.0f);
             EXPECT_EQ(p->MountAtOnce(pHorse->GetHandle()), 1);
             SendIn(p, hall);
             return p;
         },
         UnitOrders_Dismount, 1},
        {"at the entrance goes in",
         [hall] {
             Unit* p = Make(5, kDoorX, kDoorY);
             SendIn(p, hall);
             return p;
         },
         -1, 0},
        {"near an entrance held by another waits",
         [this, hall] {
             Unit* pFirst = Make(5, 60.0f, 30.0f);
             SendIn(pFirst, hall);
             m_pHall->ReserveEntrance(pFirst->GetHandle(), 0);
             Unit* p = Make(5, kDoorX, 41.0f);
             SendIn(p, hall);
             return p;
         },
         UnitOrders_EnterToTrain, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.pName);
        m_Reach.m_MaxX = 1000.0f;
        m_pHall->ReleaseEntrance();
        Unit* pUnit = c.setUp();
        ASSERT_NE(pUnit, nullptr);
        Step(pUnit);
        EXPECT_EQ(pUnit->GetCurrentOrderType(), c.current);
        EXPECT_EQ(pUnit->HasOrderType(UnitOrders_EnterToTrain, 0) ? 1 : 0, c.stillEntering);
        if (c.current == -1) {
            EXPECT_EQ(m_pHall->GetUnitInsideType(), 5);
            EXPECT_EQ(m_pPlayer->GetRice(), 25u);
            EXPECT_EQ(m_pPlayer->GetWater(), 60u);
            m_pHall->CancelWork(); // out again, refunded, for the next case
        }
        if (c.current == UnitOrders_Idle) {
            EXPECT_EQ(pUnit->m_WorkBuilding, uint32_t(kNoHandle));
        }
        if (pUnit->IsInactive()) gUnitManager.FreeUnit(pUnit);
    }
}

// A peasant leading a pack horse: from afar it walks to a point 9 - the horse's radius short of
// the goal; within 11 the horse is let go and the walk goes on alone.
TEST_F(UnitEnterBuildingTest, APackHorseIsLeftOutside) {
    Unit* pPeasant = Make(5, kDoorX, 20.0f);
    Unit* pHorse = Make(79, 52.0f, 20.0f);
    pPeasant->ClaimHorse(pHorse);
    ASSERT_EQ(pPeasant->GetClaimedHorse(), pHorse);
    SendIn(pPeasant, m_pHall->GetHandle());
    Step(pPeasant);
    const UnitOrder* pMove = pPeasant->GetCurrentOrder();
    ASSERT_EQ(pMove->m_Type, UnitOrders_Move);
    EXPECT_NEAR(ParamFloat(pMove, 1), kDoorY - (9.0f - pHorse->GetRadius()), 1e-4f);
    EXPECT_EQ(pPeasant->GetClaimedHorse(), pHorse);

    pPeasant->PopOrder();
    pPeasant->SetPositionExact(kDoorX, kDoorY - 10.5f, 0.0f);
    Step(pPeasant);
    EXPECT_EQ(pPeasant->GetClaimedHorse(), nullptr);
    EXPECT_EQ(pHorse->GetClaimer(), nullptr);
    EXPECT_EQ(pPeasant->GetCurrentOrderType(), UnitOrders_Move);
}

// Two peasants sent in: the second waits by the door while the first is trained, then goes in
// once the soldier is out. A reservation whose unit was given another order lapses.
TEST_F(UnitEnterBuildingTest, TheSecondWaitsUntilTheFirstIsInsideAndTheEntranceFree) {
    const uint32_t hall = m_pHall->GetHandle();
    Unit* pFirst = Make(5, kDoorX, kDoorY);
    Unit* pSecond = Make(5, kDoorX + 0.3f, kDoorY);
    SendIn(pFirst, hall);
    SendIn(pSecond, hall);
    m_pPlayer->RaiseRiceLimit(200);
    m_pPlayer->RaiseWaterLimit(200);
    m_pPlayer->SetRice(200);
    m_pPlayer->SetWater(200);
    Step(pFirst);
    ASSERT_TRUE(pFirst->IsInactive());
    gUnitManager.FreeUnit(pFirst);
    // The soldier comes out in the building update of the 100th turn (10 s); the second goes in
    // in its own update of that turn, and waits with its order until then.
    int turns = 0;
    while (!pSecond->IsInactive() && turns < 200) {
        ASSERT_EQ(pSecond->GetCurrentOrderType(), UnitOrders_EnterToTrain) << turns;
        Step(pSecond);
        ++turns;
    }
    EXPECT_EQ(turns, 100);
    EXPECT_EQ(m_pHall->GetUnitInsideHandle(), pSecond->GetHandle());
    gUnitManager.FreeUnit(pSecond);
    m_pHall->CancelWork();

    Unit* pThird = Make(5, 60.0f, 30.0f);
    SendIn(pThird, hall);
    ASSERT_EQ(m_pHall->ReserveEntrance(pThird->GetHandle(), 0), 1);
    Turn();
    EXPECT_TRUE(m_pHall->IsEntranceReservedBy(pThird->GetHandle())); // still on its way
    UnitOrder idle{};
    idle.m_Type = UnitOrders_Stop;
    idle.m_Mode = 1;
    pThird->SetOrder(&idle);
    Turn();
    EXPECT_FALSE(m_pHall->IsEntranceTaken());
}

// Order 23 at a complete stable (one per case, along y = 80, door 6 south of it): one step of a
// unit standing at the door, by kind. A peasant leads a horse away (order 13, first catching state), a soldier mounts one
// (order 6); an empty stable, a unit that cannot ride and an unknown step each end the order.
TEST_F(UnitEnterBuildingTest, AtTheStableDoorEachKindTakesItsAnimal) {
    struct Case {
        const char* pName;
        int32_t type, horses, step;
        int32_t next;          // the order then current, -1 none of the stable's
        int32_t horsesLeft;
    };
    const Case cases[] = {
        {"peasant", 5, 2, 33, UnitOrders_LeadHorse, 1},
        {"soldier", 1, 2, 33, UnitOrders_Mount, 1},
        {"empty stable", 5, 0, 33, -1, 0},
        {"a horse cannot ride", 79, 2, 33, -1, 2},
        {"unknown step", 5, 2, 7, -1, 2},
        {"setting off", 5, 2, 32, UnitOrders_Move, 2},
    };
    float x = 15.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pName);
        x += 12.0f;
        Building* pStable = Create(10, 0, 1, x, 80.0f);
        ASSERT_NE(pStable, nullptr);
        Unit* pSkin = Make(79, 10.0f, 10.0f);
        for (int32_t i = 0; i < c.horses; ++i) ASSERT_EQ(pStable->AddHorse(pSkin), 1);
        gUnitManager.FreeUnit(pSkin);
        const uint32_t statBefore = gPlayerManager.GetStat(0, kStatHorses);
        Unit* pUnit = Make(c.type, x, 74.0f);
        UnitOrder order{};
        order.m_Type = UnitOrders_EnterStable;
        order.m_Mode = 1;
        order.m_Commanded = 1;
        order.m_Params[0] = int32_t(pStable->GetHandle());
        order.m_Params[1] = c.step;
        ASSERT_EQ(pUnit->SetOrder(&order), 1);
        Step(pUnit);
        const UnitOrder* pNow = pUnit->GetCurrentOrder();
        const int32_t now = pNow ? pNow->m_Type : -1;
        if (c.next == -1) EXPECT_NE(now, UnitOrders_EnterStable);
        else EXPECT_EQ(now, c.next);
        EXPECT_EQ(pStable->CountHorses(), c.horsesLeft);
        EXPECT_FALSE(pStable->IsEntranceTaken());
        if (c.next == UnitOrders_LeadHorse || c.next == UnitOrders_Mount) {
            Unit* pHorse = GetUnitByHandle(uint32_t(pNow->m_Params[0]), 0);
            ASSERT_NE(pHorse, nullptr);
            EXPECT_EQ(pHorse->m_Type, 79);
            if (c.next == UnitOrders_LeadHorse) {
                EXPECT_EQ(pNow->m_Params[2], 12);
                EXPECT_EQ(gPlayerManager.GetStat(0, kStatHorses), statBefore + 1);
            }
            gUnitManager.FreeUnit(pHorse);
        }
        if (c.next == UnitOrders_Move) {
            pUnit->PopOrder();
            EXPECT_EQ(pUnit->GetCurrentOrder()->m_Params[1], 33);
        }
        gUnitManager.FreeUnit(pUnit);
    }
}

} // namespace unit_enter_building_test
