// Attack orders and close-combat engagement on the small world: how attacks are given, the
// engagement of two units, the attacker slots around a target, the hold and the pending order.
#include "UnitCombatWorld.h"

#include <cmath>

using namespace unit_combat_world;

namespace {

int HasAttacker(const Unit* pTarget, const Unit* pAttacker) {
    for (K_List<uint32_t>::Node* p = pTarget->m_Attackers.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == HandleOf(pAttacker)) return 1;
    return 0;
}

} // namespace

class UnitCombat : public CombatWorld {};

TEST_F(UnitCombat, GivingAttacksFollowsTheIssuingRules) {
    Unit* pSoldier = Create(1, 0, 20.0f, 20.0f);
    Unit* pArcher = Create(30, 0, 20.0f, 30.0f);
    Unit* pFriend = Create(1, 0, 25.0f, 20.0f);
    Unit* pEnemy = Create(1, 1, 40.0f, 20.0f);
    ASSERT_TRUE(pSoldier && pArcher && pFriend && pEnemy);
    const int32_t baseType = pSoldier->GetCurrentOrderType();

    // An ally is refused and nothing changes.
    EXPECT_EQ(pSoldier->OrderAttack(pFriend, 0, 0, 0, 0), 0);
    EXPECT_EQ(pSoldier->GetCurrentOrderType(), baseType);

    // An enemy: the record as built, mode 1 for 0.
    EXPECT_EQ(pSoldier->OrderAttack(pEnemy, 0, 0, 0, 1), 1);
    const UnitOrder* pOrder = pSoldier->GetCurrentOrder();
    ASSERT_EQ(pOrder->m_Type, UnitOrders_Attack);
    EXPECT_EQ(pOrder->m_Mode, 1);
    EXPECT_EQ(pOrder->m_Params[2], 0);
    EXPECT_EQ(uint32_t(pOrder->m_Params[3]), HandleOf(pEnemy));
    EXPECT_EQ(pOrder->m_Params[4], 0);
    EXPECT_EQ(pOrder->m_Params[5], 1);
    EXPECT_EQ(pOrder->GetParamFloat(0), 40.0f);
    EXPECT_EQ(pOrder->GetParamFloat(1), 20.0f);

    // The same target again only makes the order commanded.
    const uint32_t count = pSoldier->GetOrderCount();
    EXPECT_EQ(pSoldier->OrderAttack(pEnemy, 0, 0, 0, 0), 0);
    EXPECT_EQ(pSoldier->GetOrderCount(), count);
    EXPECT_EQ(pSoldier->GetCurrentOrder()->m_Commanded, 1);
    EXPECT_EQ(pSoldier->GetCurrentOrder()->m_CommandValue, 1);

    // A unit without a ranged weapon walks to a point it is told to attack.
    EXPECT_EQ(pFriend->OrderAttackPoint(60.0f, 60.0f, 1, 1, 0, 0), 1);
    EXPECT_EQ(pFriend->GetCurrentOrderType(), UnitOrders_Move);

    // A ranged unit attacks the ground; a queued ground attack keeps its flag.
    EXPECT_EQ(pArcher->OrderAttackPoint(30.0f, 40.0f, 1, 1, 0, 0), 1);
    pOrder = pArcher->GetCurrentOrder();
    EXPECT_EQ(pOrder->m_Type, UnitOrders_Attack);
    EXPECT_EQ(pOrder->m_Params[2], -1);
    EXPECT_EQ(uint32_t(pOrder->m_Params[3]), kNoHandle);
    EXPECT_EQ(pOrder->m_Params[4], 1);
    EXPECT_EQ(pArcher->QueueAttackPoint(35.0f, 45.0f, 1, 1, 0, 0), 1);
    EXPECT_EQ(pArcher->GetOrderByIndex(1)->m_Params[4], 1);

    // Points that are not numbers are refused.
    EXPECT_EQ(pArcher->OrderAttackPoint(NAN, 40.0f, 1, 1, 0, 0), 0);
    EXPECT_EQ(pArcher->QueueAttackPoint(30.0f, INFINITY, 1, 1, 0, 0), 0);
}

TEST_F(UnitCombat, AnAttackerEngagesAndAFreeTargetFightsBack) {
    Unit* pA = Create(1, 0, 20.0f, 20.0f);
    Unit* pB = Create(1, 1, 21.5f, 20.0f);
    ASSERT_TRUE(pA && pB);
    ASSERT_EQ(pA->OrderAttack(pB, 1, 1, 0, 0), 1);
    Turn();
    const uint32_t now = gGameTimer.GetGameTime();
    EXPECT_EQ(pA->m_Engaged, 1);
    EXPECT_EQ(pA->m_CombatState, 1); // fought
    EXPECT_EQ(pA->m_AttackTarget, HandleOf(pB));
    EXPECT_EQ(pA->m_PendingOrderActive, 1);
    EXPECT_EQ(pA->m_PendingOrderTime, now);
    EXPECT_EQ(pB->m_Engaged, 1);
    EXPECT_EQ(pB->m_CombatState, 0);
    EXPECT_EQ(pB->m_AttackTarget, HandleOf(pA));
    EXPECT_EQ(pB->m_PendingOrderActive, 1);
    const UnitOrder* pBack = pB->GetCurrentOrder();
    ASSERT_EQ(pBack->m_Type, UnitOrders_Attack);
    EXPECT_EQ(uint32_t(pBack->m_Params[3]), HandleOf(pA));
    EXPECT_EQ(pBack->m_Params[5], 1); // automatic
    EXPECT_TRUE(HasAttacker(pA, pB));
    EXPECT_TRUE(HasAttacker(pB, pA));
    EXPECT_EQ(pA->GetAttackerCount(), 1u);
    EXPECT_EQ(pB->GetAttackerCount(), 1u);

    // Disengaging takes the unit off its target's list.
    pA->Disengage();
    EXPECT_EQ(pA->m_Engaged, 0);
    EXPECT_EQ(pA->m_PendingOrderActive, 0);
    EXPECT_FALSE(HasAttacker(pB, pA));
}

TEST_F(UnitCombat, EngagementIsRefusedByFullTargetsAndToUnitsAttackedByOthers) {
    m_Combat.m_MaxAttackers = 1;
    Unit* pA = Create(1, 0, 20.0f, 20.0f);
    Unit* pB = Create(1, 1, 21.5f, 20.0f);
    Unit* pC = Create(1, 0, 20.0f, 21.5f);
    Unit* pD = Create(1, 1, 40.0f, 40.0f);
    ASSERT_TRUE(pA && pB && pC && pD);
    ASSERT_EQ(pA->Engage(pB), 1);
    // B is full (its one slot is A's): C is refused and nothing of either changes.
    EXPECT_EQ(pC->Engage(pB), 0);
    EXPECT_EQ(pC->m_Engaged, 0);
    EXPECT_EQ(pB->GetAttackerCount(), 1u);
    EXPECT_FALSE(HasAttacker(pB, pC));
    // A, attacked by B, may engage only one of its attackers.
    m_Combat.m_MaxAttackers = 4;
    EXPECT_EQ(pA->Engage(pD), 0);
    // A type that allows no attackers is never engaged; more than 16 are 16.
    m_Combat.m_MaxAttackers = 0;
    EXPECT_EQ(pD->GetMaxAttackers(), 0);
    EXPECT_EQ(pC->Engage(pD), 0);
    m_Combat.m_MaxAttackers = 40;
    EXPECT_EQ(pD->GetMaxAttackers(), 16);
}

TEST_F(UnitCombat, AFreedAndReusedSlotIsNotAnOldAttacker) {
    Unit* pA = Create(1, 0, 20.0f, 20.0f);
    Unit* pB = Create(1, 1, 21.5f, 20.0f);
    ASSERT_TRUE(pA && pB);
    ASSERT_EQ(pA->Engage(pB), 1);
    const uint32_t oldHandle = HandleOf(pA);
    gUnitManager.FreeUnit(pA);
    Unit* pNew = nullptr;
    // The pool hands slots out first in, first out: make units until the slot comes back.
    for (int i = 0; i < int(kUnitPoolSize) && !pNew; ++i) {
        Unit* p = Create(1, 0, 30.0f, 30.0f);
        if (p == pA) pNew = p;
    }
    ASSERT_TRUE(pNew);
    EXPECT_NE(HandleOf(pNew), oldHandle);
    EXPECT_EQ(pB->GetWeakestAttacker(), nullptr);
    pB->PruneAttackers();
    EXPECT_EQ(pB->GetAttackerCount(), 0u);
}

// Three attackers around a target whose maximum is 4, the target fighting the one to its east:
// the slots lie a quarter turn apart from the east, each attacker takes the slot nearest to it,
// the south slot (farthest from all) stays empty, and the moves are one unit over 400 ms.
TEST_F(UnitCombat, AttackersAreSpreadOnSlotsAroundTheirTarget) {
    Unit* pWest = Create(1, 1, 47.0f, 50.2f);  // made first, first on the list
    Unit* pNorth = Create(1, 1, 50.3f, 53.0f);
    Unit* pEast = Create(1, 1, 52.0f, 50.0f);  // the one the target fights
    Unit* pTarget = Create(1, 0, 50.0f, 50.0f);
    ASSERT_TRUE(pWest && pNorth && pEast && pTarget);
    for (Unit* p : {pWest, pNorth, pEast}) {
        p->m_Engaged = 1;
        p->m_AttackTargetKind = 0;
        p->m_AttackTarget = HandleOf(pTarget);
        pTarget->AddAttacker(p);
    }
    pTarget->m_Engaged = 1;
    pTarget->m_AttackTargetKind = 0;
    pTarget->m_AttackTarget = HandleOf(pEast);
    pTarget->ArrangeAttackers();

    struct Expected {
        Unit* m_pUnit;
        K_Vector3 m_Slot;
    };
    // Slots: east (52, 50), north (50, 52), west (48, 50); south (50, 48) is closed.
    const Expected cases[] = {{pNorth, K_Vector3(50.0f, 52.0f, 0.0f)},
                              {pWest, K_Vector3(48.0f, 50.0f, 0.0f)}};
    for (const Expected& e : cases) {
        const TimedDisplacementChannel& c = e.m_pUnit->m_Knockback.m_Channels[0];
        const K_Vector3 to(e.m_Slot.x - e.m_pUnit->m_IndexedPosition.x,
                           e.m_Slot.y - e.m_pUnit->m_IndexedPosition.y, 0.0f);
        const float length = std::sqrt(to.x * to.x + to.y * to.y);
        EXPECT_NEAR(c.m_Remaining.x, to.x / length, 1e-5f);
        EXPECT_NEAR(c.m_Remaining.y, to.y / length, 1e-5f);
        EXPECT_EQ(c.m_Duration, 400u);
    }
    // The east attacker stands on its slot: it does not move (nobody crowds it).
    EXPECT_FALSE(pEast->m_Knockback.IsRunning());
}

TEST_F(UnitCombat, TheHoldExpiresAfterItsTime) {
    Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
    ASSERT_TRUE(pUnit);
    Unit::SetWoundedPercentage(30);
    struct Case {
        int32_t m_HealthPercent;
        uint32_t m_Now;
        int32_t m_Held;
    };
    const Case cases[] = {{100, 12900, 1}, {100, 13000, 0}, {10, 10799, 1}, {10, 10800, 0}};
    for (const Case& c : cases) {
        pUnit->m_Health = (pUnit->GetMaxHealth() * c.m_HealthPercent / 100) << 16;
        pUnit->m_Hold = 1;
        pUnit->m_HoldTime = 10000;
        pUnit->UpdateOrderHold(c.m_Now);
        EXPECT_EQ(pUnit->m_Hold, c.m_Held) << c.m_HealthPercent << " " << c.m_Now;
        if (!c.m_Held) {
            EXPECT_EQ(pUnit->m_HoldTime, 0u);
        }
    }
    Unit::SetWoundedPercentage(0);
}

TEST_F(UnitCombat, ACommandGivenDuringThePendingDelayIsGivenWhenItEnds) {
    Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
    Unit* pEnemy = Create(1, 1, 40.0f, 20.0f);
    ASSERT_TRUE(pUnit && pEnemy);
    pUnit->m_PendingOrderActive = 1;
    pUnit->m_PendingOrderTime = 5000;
    pUnit->DeferAttack(pEnemy, 1, 1, 0, 0);
    pUnit->UpdatePendingOrder(6599);
    EXPECT_NE(pUnit->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(pUnit->m_PendingOrderActive, 1);
    pUnit->UpdatePendingOrder(6600);
    EXPECT_EQ(pUnit->m_PendingOrderActive, 0);
    ASSERT_EQ(pUnit->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(uint32_t(pUnit->GetCurrentOrder()->m_Params[3]), HandleOf(pEnemy));
}

// A target that is gone while 40 away (or at a point out of sight) sends the unit walking to its
// last point within sight range; at 30 and in sight the attack ends and the unit settles where
// it stands (a move to its own spot).
TEST_F(UnitCombat, ALostTargetIsFollowedToItsLastPointOnlyWhenFar) {
    struct Case {
        float m_Distance;
        int m_Visible;
        int m_FollowsToLastPoint;
    };
    const Case cases[] = {{40.0f, 1, 1}, {30.0f, 1, 0}, {30.0f, 0, 1}};
    for (const Case& c : cases) {
        m_Combat.m_PointsVisible = c.m_Visible;
        Unit* pUnit = Create(1, 0, 20.0f, 20.0f);
        Unit* pEnemy = Create(1, 1, 20.0f + c.m_Distance, 20.0f);
        ASSERT_TRUE(pUnit && pEnemy);
        ASSERT_EQ(pUnit->OrderAttack(pEnemy, 1, 1, 0, 0), 1);
        gUnitManager.FreeUnit(pEnemy);
        pUnit->UpdateAttack(gGameTimer.GetGameTime());
        const UnitOrder* pOrder = pUnit->GetCurrentOrder();
        ASSERT_EQ(pOrder->m_Type, UnitOrders_Move) << c.m_Distance << " " << c.m_Visible;
        if (c.m_FollowsToLastPoint) {
            EXPECT_EQ(pOrder->GetParamFloat(0), 20.0f + c.m_Distance);
            EXPECT_EQ(pOrder->GetParamFloat(4), float(pUnit->GetSightRange(pUnit)));
        } else {
            EXPECT_EQ(pOrder->GetParamFloat(0), 20.0f);
            EXPECT_EQ(pOrder->GetParamFloat(4), pUnit->GetRadius());
            EXPECT_EQ(pUnit->GetOrderCount(), 2u);
        }
        gUnitManager.FreeUnit(pUnit);
    }
}

// After a swing, a unit in a duel circles its opponent by an angle of at most its radius over
// their distance (one draw of the units' stream); two units on one spot have no direction to
// turn and draw nothing.
TEST_F(UnitCombat, ADuelCirclesByAtMostRadiusOverDistance) {
    for (float distance : {1.8f, 0.0f}) {
        Unit* pA = Create(1, 0, 40.0f, 40.0f);
        Unit* pB = Create(1, 2, 40.0f + distance, 40.0f);
        ASSERT_TRUE(pA && pB);
        ASSERT_EQ(pA->OrderAttack(pB, 1, 1, 0, 0), 1);
        ASSERT_EQ(pA->Engage(pB), 1);
        ASSERT_TRUE(pA->IsInDuel(pB));
        pB->m_IndexedPosition = pB->m_Position;
        pA->PlayCombatAnimation(0);
        pA->m_Model.UpdateAnimation(gGameTimer.GetGameTime() + 1100); // the swing ended
        const uint32_t draws = gUnitRand.GetDrawCount();
        pA->UpdateEngaged(pB);
        const TimedDisplacementChannel& c = pA->m_Displacement.m_Channels[0];
        if (distance == 0.0f) {
            EXPECT_EQ(gUnitRand.GetDrawCount(), draws);
            EXPECT_FALSE(pA->m_Displacement.IsRunning());
        } else {
            EXPECT_EQ(gUnitRand.GetDrawCount(), draws + 1);
            ASSERT_TRUE(pA->m_Displacement.IsRunning());
            // The end lies on the circle around B through A, within r / d of A's direction.
            const K_Vector3 from(pA->m_IndexedPosition.x - pB->m_IndexedPosition.x,
                                 pA->m_IndexedPosition.y - pB->m_IndexedPosition.y, 0.0f);
            const K_Vector3 to(from.x + c.m_Remaining.x, from.y + c.m_Remaining.y, 0.0f);
            EXPECT_NEAR(std::sqrt(to.x * to.x + to.y * to.y), distance, 1e-4f);
            const float angle = std::fabs(std::atan2(from.x * to.y - from.y * to.x,
                                                     from.x * to.x + from.y * to.y));
            EXPECT_LE(angle, pA->GetRadius() / distance + 1e-5f);
            const float length = std::sqrt(c.m_Remaining.x * c.m_Remaining.x +
                                           c.m_Remaining.y * c.m_Remaining.y);
            EXPECT_EQ(c.m_Duration, uint32_t(length * 350.0f));
        }
        gUnitManager.FreeUnit(pA);
        gUnitManager.FreeUnit(pB);
    }
}

// When its target breaks off (a new command sets its hold), the unit turns on its weakest
// attacker if it has one, else shoots after the target if it has a ranged weapon, else follows.
TEST_F(UnitCombat, WhenTheTargetBreaksOffTheUnitTurnsShootsOrFollows) {
    struct Case {
        const char* m_Name;
        int32_t m_Type;
        int m_OtherAttacker;
    };
    const Case cases[] = {{"turns on its weakest attacker", 1, 1},
                          {"shoots after the target", 30, 0},
                          {"follows the target", 1, 0}};
    for (const Case& c : cases) {
        Unit* pA = Create(c.m_Type, 0, 40.0f, 40.0f);
        Unit* pB = Create(1, 2, 41.5f, 40.0f);
        Unit* pC = Create(1, 2, 38.5f, 40.0f);
        ASSERT_TRUE(pA && pB && pC) << c.m_Name;
        ASSERT_EQ(pA->OrderAttack(pB, 1, 1, 0, 0), 1);
        ASSERT_EQ(pA->Engage(pB), 1);
        if (c.m_OtherAttacker) {
            ASSERT_EQ(pC->Engage(pA), 1) << c.m_Name;
            pC->m_Health = 40 << 16;
        }
        // B is told to walk away: it holds and leaves A's attackers.
        ASSERT_EQ(pB->OrderMove(60.0f, 40.0f, 1, 1, 0, 1.0f), 1);
        ASSERT_EQ(pB->m_Hold, 1);
        pB->SetPosition(45.0f, 40.0f, 0.0f);
        pA->UpdateEngaged(pB);
        if (c.m_OtherAttacker) {
            EXPECT_EQ(pA->m_Engaged, 1) << c.m_Name;
            EXPECT_EQ(pA->m_AttackTarget, HandleOf(pC)) << c.m_Name;
            EXPECT_EQ(uint32_t(pA->GetCurrentOrder()->m_Params[3]), HandleOf(pC)) << c.m_Name;
        } else if (c.m_Type == 30) {
            EXPECT_EQ(pA->m_Engaged, 0) << c.m_Name;
            EXPECT_EQ(pA->m_EngagePoint, 1) << c.m_Name;
            EXPECT_EQ(pA->m_AttackTarget, HandleOf(pB)) << c.m_Name;
        } else {
            EXPECT_EQ(pA->m_Engaged, 0) << c.m_Name;
            const UnitOrder* pOrder = pA->GetCurrentOrder();
            ASSERT_EQ(pOrder->m_Type, UnitOrders_Move) << c.m_Name;
            EXPECT_EQ(uint32_t(pOrder->m_Params[3]), HandleOf(pB)) << c.m_Name;
            EXPECT_EQ(pA->GetOrderBelowCurrent()->m_Type, UnitOrders_Attack) << c.m_Name;
        }
        for (Unit* p : {pA, pB, pC}) gUnitManager.FreeUnit(p);
    }
}

// Guard mode 3 keeps an attacker near what it guards: within half its sight range of a unit, its
// whole sight range of a point (the soldier sees 30); other modes have no limit.
TEST_F(UnitCombat, TheGuardRangeDependsOnWhatIsGuarded) {
    Unit* pGuard = Create(1, 0, 20.0f, 20.0f);
    Unit* pWard = Create(1, 0, 20.0f, 20.0f);
    ASSERT_TRUE(pGuard && pWard);
    struct Case {
        const char* m_Name;
        int32_t m_Mode;
        int m_GuardsUnit;
        float m_Away;
        int m_Within;
    };
    const Case cases[] = {{"unit at half sight", 3, 1, 15.0f, 1}, {"unit beyond", 3, 1, 15.5f, 0},
                          {"point at sight", 3, 0, 30.0f, 1},     {"point beyond", 3, 0, 30.5f, 0},
                          {"mode 1", 1, 1, 60.0f, 1}};
    for (const Case& c : cases) {
        pGuard->GetCurrentOrder()->m_Mode = c.m_Mode;
        pGuard->ClearGuardTarget();
        if (c.m_GuardsUnit) {
            pGuard->m_GuardKind = 0;
            pGuard->m_GuardTarget = HandleOf(pWard);
        } else {
            pGuard->m_GuardPoint = K_Vector3(20.0f, 20.0f, 0.0f);
            pGuard->m_GuardPointValid = 1;
        }
        pGuard->SetPosition(20.0f + c.m_Away, 20.0f, 0.0f);
        EXPECT_EQ(pGuard->IsWithinGuardRange(), c.m_Within) << c.m_Name;
    }
    // A guarded unit that is gone is forgotten and the range holds.
    pGuard->GetCurrentOrder()->m_Mode = 3;
    pGuard->ClearGuardTarget();
    pGuard->m_GuardKind = 0;
    pGuard->m_GuardTarget = HandleOf(pWard);
    gUnitManager.FreeUnit(pWard);
    EXPECT_EQ(pGuard->IsWithinGuardRange(), 1);
    EXPECT_EQ(pGuard->m_GuardTarget, kNoHandle);
}

TEST_F(UnitCombat, AGroundAttackFiresAtThePointWithinReach) {
    Unit* pArcher = Create(30, 0, 20.0f, 20.0f);
    ASSERT_TRUE(pArcher);
    ASSERT_EQ(pArcher->OrderAttackPoint(30.0f, 20.0f, 1, 1, 0, 0), 1);
    Turn();
    EXPECT_EQ(pArcher->m_EngagePoint, 1);
    EXPECT_EQ(pArcher->m_AttackTargetKind, -1);
    EXPECT_EQ(pArcher->m_AttackTarget, kNoHandle);
    EXPECT_EQ(pArcher->m_AttackTargetPoint.x, 30.0f);
    EXPECT_EQ(pArcher->m_AttackTargetPoint.z, 3.0f); // the ground there (x / 10)
    // It goes on firing: a ground attack has no range test once it fires.
    Turn();
    EXPECT_EQ(pArcher->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(pArcher->m_EngagePoint, 1);
}

// A close-combat soldier that also carries a bow (type 5 here).
class UnitCombatWithBow : public UnitCombat {
protected:
    void AddData(DatWriter& writer, std::vector<Data_Units>& units) override {
        UnitCombat::AddData(writer, units);
        for (Data_Units& u : units)
            if (u.m_Id == 5) u.m_RangedWeapon = kBow;
    }
};

TEST_F(UnitCombatWithBow, ACloseCombatUnitTakesItsBowWhenTheTargetsSlotsAreFull) {
    m_Combat.m_MaxAttackers = 1;
    Unit* pTarget = Create(1, 1, 30.0f, 20.0f);
    Unit* pFirst = Create(1, 0, 31.5f, 20.0f);
    Unit* pBowman = Create(5, 0, 20.0f, 20.0f);
    Unit* pSwordsman = Create(1, 0, 20.0f, 24.0f);
    ASSERT_TRUE(pTarget && pFirst && pBowman && pSwordsman);
    ASSERT_EQ(pFirst->Engage(pTarget), 1); // the target's one slot is taken
    ASSERT_EQ(pBowman->OrderAttack(pTarget, 1, 1, 0, 0), 1);
    ASSERT_EQ(pSwordsman->OrderAttack(pTarget, 1, 1, 0, 0), 1);
    Turn();
    // 10 away, within the bow's 3 to 20: it fires instead of closing in.
    EXPECT_EQ(pBowman->m_RangedWeapon, 1);
    EXPECT_EQ(pBowman->GetCurrentOrderType(), UnitOrders_Attack);
    EXPECT_EQ(pBowman->m_EngagePoint, 1);
    EXPECT_EQ(pBowman->m_Engaged, 0);
    // Without a bow the attack gives way to a walk to the target's spot.
    EXPECT_EQ(pSwordsman->m_RangedWeapon, 0);
    EXPECT_EQ(pSwordsman->GetCurrentOrderType(), UnitOrders_Move);
    EXPECT_EQ(pSwordsman->m_Engaged, 0);
}
