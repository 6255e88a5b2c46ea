// The second missions that answer attackers (the decoy that lures them away and reports contact
// after 10 s, the screen that stands between target and parent) and the patrol round home.
#include "WarPartyTestWorld.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

namespace warparty_test {

class WarPartyLure : public WarPartyWorld {
protected:
    static void Idle(AIWarParty* p) {
        for (int i = 0; i < 32; ++i)
            if (Unit* u = p->GetSlotUnit(i)) u->ClearOrders();
    }
    HandDrawnSight m_Sight;
};

// The attacker nearest the member counts; one beyond twice its sight (squared) is let go; a
// member in reach runs to the third player's start, one without an attacker attacks the nearest
// enemy unit that is not attacking. After more than 10 s of luring the decoy reports contact.
// With no third player the lure point is the corner away from the anchor.
TEST_F(WarPartyLure, DecoyLeadsAttackersAwayAndReportsContact) {
    gPlayerManager.GetPlayer(0)->SetStartPosition(K_Vector3(5.0f, 95.0f, 0.0f));
    AIWarParty* p = Party(0, 3, 20.0f, 50.0f);
    p->SetMission(7, 17, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    Unit* m0 = p->GetSlotUnit(0);
    Unit* m1 = p->GetSlotUnit(1);
    Unit* m2 = p->GetSlotUnit(2);
    Unit* near = Create(1, 2, 24.0f, 50.0f);
    Unit* second = Create(1, 2, 30.0f, 50.0f);
    Unit* far = Create(1, 2, 21.0f, 90.0f);
    Unit* idle = Create(1, 2, 40.0f, 40.0f);
    ASSERT_EQ(near->OrderAttack(m0, 0, 1, 1, 0), 1);
    ASSERT_EQ(second->OrderAttack(m0, 0, 1, 1, 0), 1);
    ASSERT_EQ(far->OrderAttack(m1, 0, 1, 1, 0), 1);
    EXPECT_EQ(p->FindAttackerOf(m0), near);
    EXPECT_EQ(p->FindAttackerOf(m1), far);
    EXPECT_EQ(p->FindAttackerOf(m2), nullptr);
    m1->OrderMove(30.0f, 30.0f, 0, 1, 1, 1.0f);

    p->UpdateDecoy();
    const UnitOrder* o = m0->GetCurrentOrder();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_Type, int32_t(UnitOrders_Move));
    EXPECT_EQ(o->GetParamFloat(0), 5.0f);
    EXPECT_EQ(o->GetParamFloat(1), 95.0f);
    EXPECT_EQ(m1->GetCurrentOrderType(), int32_t(UnitOrders_Idle)) << "too far to chase";
    const int32_t at = m2->FindOrderIndex(UnitOrders_Attack, 1);
    ASSERT_GE(at, 0);
    EXPECT_EQ(uint32_t(m2->GetOrderByIndex(uint32_t(at))->m_Params[3]), uint32_t(idle->GetHandle()));
    EXPECT_EQ(p->IsInContact(), 0);
    Advance(10000);
    p->UpdateDecoy();
    EXPECT_EQ(p->IsInContact(), 0);
    Advance(100);
    p->UpdateDecoy();
    EXPECT_EQ(p->IsInContact(), 1);

    for (int32_t q : {0, 3, 4, 5, 6, 7, 8}) gPlayerManager.GetPlayer(q)->SetInGame(0);
    EXPECT_EQ(p->ChooseLurePoint(K_Vector3(), K_Vector3(20, 50, 0)).x, 97.0f);
    EXPECT_EQ(p->ChooseLurePoint(K_Vector3(), K_Vector3(20, 50, 0)).y, 97.0f);
    EXPECT_EQ(p->ChooseLurePoint(K_Vector3(), K_Vector3(80, 51, 0)).x, 2.0f);
    EXPECT_EQ(p->ChooseLurePoint(K_Vector3(), K_Vector3(80, 51, 0)).y, 2.0f);
}

// The screen walks from the target toward its members and stops ten unseen cells out, goes
// there, then moves on the target and screens; it never leaves by itself.
TEST_F(WarPartyLure, ScreenTakesItsPlaceTowardTheParent) {
    AIWarParty* p = Party(0, 2, 20.0f, 50.0f);
    p->SetMission(8, 18, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    const K_Vector3 target = m_pAI->GetSector(1)->m_Centre;
    p->UpdateScreen();
    ASSERT_EQ(p->GetPhase(), 19);
    const UnitOrder* o = p->GetSlotUnit(0)->GetCurrentOrder();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetParamFloat(0), 2.0f * float(int(target.x / 2.0f) - 9));
    EXPECT_EQ(p->GetStageSector(), 1u);
    Idle(p);
    p->UpdateScreen();
    ASSERT_EQ(p->GetPhase(), 20);
    EXPECT_EQ(p->GetOutcome().m_Succeeded, 1);
    EXPECT_EQ(p->GetSlotUnit(1)->GetCurrentOrder()->GetParamFloat(0), target.x);
    Idle(p);
    p->UpdateScreen();
    EXPECT_EQ(p->IsActive(), 1);
    EXPECT_EQ(p->GetPhase(), 20);
    EXPECT_EQ(p->IsInContact(), 0);
    // Engaged, it reports contact, which releases a parent waiting to storm.
    Engage(p->GetSlotUnit(1));
    p->UpdateScreen();
    EXPECT_EQ(p->IsInContact(), 1);
}

// A mission-2 party waiting to storm with a screen as its child storms once the screen is
// engaged.
TEST_F(WarPartyLure, AnEngagedScreenReleasesItsParentsStorm) {
    AIWarParty* parent = m_pAI->GetWarParty(0);
    parent->SetUp(1, m_pAI.get(), 0);
    parent->SetMission(2, 4, 8, 18, 0xFFFF, 0xFFFF, 1);
    for (int i = 0; i < 4; ++i) parent->AddMember(Create(1, 1, 20.0f + float(i), 50.0f), i < 2 ? 2 : 8);
    parent->Launch(1);
    ASSERT_EQ(parent->SplitOffSubMission(), 1);
    AIWarParty* child = m_pAI->GetWarParty(parent->GetChildParty());
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->GetMission(), 8);
    Idle(parent);
    parent->UpdateAttack();
    EXPECT_EQ(parent->GetPhase(), 4) << "waits for its child";
    for (int i = 0; i < 32; ++i)
        if (Unit* u = child->GetSlotUnit(i)) Engage(u);
    child->UpdateScreen();
    Idle(parent);
    parent->UpdateAttack();
    EXPECT_EQ(parent->GetPhase(), 5);
}

// The route: the standable ring point nearest the target with two more on each side (a point
// that cannot be stood on is skipped), walked from the end nearer the leader; at the route's end
// a new route. An engaged member brings the others onto its foe.
TEST_F(WarPartyLure, PatrolWalksTheRouteNearestTheTarget) {
    AIWarParty* p = Party(0, 2, 24.0f, 20.0f);
    p->SetMission(11, 41, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    p->UpdatePatrol();
    ASSERT_EQ(p->GetPhase(), 42);
    const K_Vector3 blocked = p->GetPoint(7);
    m_Straight.m_Rule = [blocked](const K_Vector3& at) { return at.x == blocked.x && at.y == blocked.y ? 0 : 1; };
    p->UpdatePatrol();
    ASSERT_EQ(p->GetPhase(), 43);
    ASSERT_EQ(p->GetPath().GetCount(), 5u);
    const int expected[5] = {4, 5, 6, 0, 1}; // 6 points at the target, to the right of home
    const K_List<K_Vector3>::Node* n = p->GetPath().GetHeadNode();
    for (int i = 0; i < 5; ++i, n = n->m_pNext) {
        EXPECT_EQ(n->m_Data.x, p->GetPoint(expected[i]).x) << i;
        EXPECT_EQ(n->m_Data.y, p->GetPoint(expected[i]).y) << i;
    }
    EXPECT_EQ(p->GetSlotUnit(0)->GetCurrentOrder()->GetParamFloat(1), p->GetPoint(4).y);
    Idle(p);
    p->GetSlotUnit(0)->SetPosition(p->GetPoint(4).x, p->GetPoint(4).y, 0.0f);
    p->UpdatePatrol();
    EXPECT_EQ(p->GetSlotUnit(1)->GetCurrentOrder()->GetParamFloat(1), p->GetPoint(5).y);
    Idle(p);
    p->GetSlotUnit(0)->SetPosition(p->GetPoint(1).x, p->GetPoint(1).y, 0.0f);
    p->UpdatePatrol();
    EXPECT_EQ(p->GetPhase(), 42) << "the route's end";

    p->SetPhase(43);
    Unit* foe = Create(1, 2, 30.0f, 30.0f);
    p->GetSlotUnit(0)->m_EngagePoint = 1;
    p->GetSlotUnit(0)->m_EngagedTarget = foe->GetHandle();
    p->UpdatePatrol();
    EXPECT_EQ(p->GetPhase(), 44);
    EXPECT_EQ(p->IsInContact(), 1);
    EXPECT_TRUE(p->GetSlotUnit(1)->HasOrderType(UnitOrders_Attack, 1));
}

} // namespace warparty_test
