// The hold missions and the movement they use: hidden paths bent round what the enemy sees, the
// climb uphill, the ambush that guards the edge of its cover and the high ground that holds a
// hilltop (the test world's ground rises along x), each sending its screen off and taking it
// back.
#include "WarPartyTestWorld.h"

#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/Path.h"

#include <gtest/gtest.h>

namespace warparty_test {

class WarPartyHold : public WarPartyWorld {
protected:
    static void Idle(AIWarParty* p) {
        for (int i = 0; i < 32; ++i)
            if (Unit* u = p->GetSlotUnit(i)) u->ClearOrders();
    }
    // Every member idle, then one update of the mission, until the phase is reached.
    static void RunTo(AIWarParty* p, int32_t phase, void (AIWarParty::*step)()) {
        for (int n = 0; n < 30 && p->GetPhase() != phase; ++n) {
            Idle(p);
            (p->*step)();
        }
    }
    static Unit* FirstMember(AIWarParty* p) {
        for (int i = 0; i < 32; ++i)
            if (Unit* u = p->GetSlotUnit(i)) return u;
        return nullptr;
    }
    HandDrawnSight m_Sight;
};

// Out of sight the planned path stands; a band the enemy sees across it is passed round on the
// shorter side (here the upper one, as the band reaches further down), through the two hidden
// points of that side. Planned paths go back to the pool.
TEST_F(WarPartyHold, HiddenPathBendsRoundWhatTheEnemySees) {
    const uint32_t freePaths = GetFreePathCount();
    AIWarParty* p = Party(0, 1, 10.0f, 50.0f);
    AIPointList list;
    p->PlanHiddenPath(list, K_Vector3(10, 50, 0), K_Vector3(40, 50, 0));
    ASSERT_EQ(list.GetCount(), 2u);
    EXPECT_EQ(list.GetTailNode()->m_Data.x, 40.0f);
    EXPECT_EQ(p->GetStageSector(), 0u);

    m_Sight.See(2, 20.0f, 16.0f, 28.0f, 66.0f);
    p->PlanHiddenPath(list, K_Vector3(10, 50, 0), K_Vector3(40, 50, 0));
    ASSERT_EQ(list.GetCount(), 4u);
    const K_List<K_Vector3>::Node* n = list.GetHeadNode()->m_pNext;
    EXPECT_EQ(n->m_Data.x, p->GetPoint(1).x) << "the -45 degree point first";
    EXPECT_EQ(n->m_pNext->m_Data.x, p->GetPoint(0).x);
    for (; n != list.GetTailNode(); n = n->m_pNext) {
        EXPECT_GT(n->m_Data.y, 50.0f);
        EXPECT_EQ(gFOW.IsPointVisible(2, n->m_Data.x, n->m_Data.y), 0);
    }
    EXPECT_EQ(GetFreePathCount(), freePaths);
}

// Uphill along x while nothing the enemy sees is in the way, then drifting toward the drift
// point across level ground, then two cells back from it when that is no lower.
TEST_F(WarPartyHold, ClimbGoesUphillUnseenAndDrifts) {
    struct Case {
        K_Vector3 start, drift;
        float seenFrom; // the enemy sees x from here on
        K_Vector3 expected;
    } cases[] = {
        {{20, 50, 0}, {20, 50, 0}, 200.0f, {98, 50, 0}},
        {{20, 50, 0}, {20, 80, 0}, 200.0f, {98, 78, 0}},
        {{20, 50, 0}, {20, 50, 0}, 62.0f, {58, 50, 0}},
        {{20, 50, 0}, {90, 20, 0}, 62.0f, {58, 22, 0}},
    };
    AIWarParty* p = Party(0, 1, 20.0f, 50.0f);
    for (const Case& c : cases) {
        HandDrawnSight sight;
        sight.See(2, c.seenFrom, 0.0f, 200.0f, 200.0f);
        const K_Vector3 at = p->ClimbTerrain(c.start, c.drift);
        EXPECT_EQ(at.x, c.expected.x) << c.seenFrom << " drift " << c.drift.y;
        EXPECT_EQ(at.y, c.expected.y) << c.seenFrom << " drift " << c.drift.y;
    }
}

// Gather, wait, go to the cover's edge (no woods here: the target's own sector), guard there on
// the stage centre with a point anchor, hold; a second mission splits off as a screen and comes
// back after 10 s idle; without one the settled party turns into an attack. Contact sends early
// phases back to the gathering (the step ends) and late ones to the hold.
TEST_F(WarPartyHold, AmbushGuardsTheEdgeOfCoverAndSendsAScreen) {
    AIWarParty* p = Party(0, 4, 20.0f, 50.0f);
    p->SetMission(0, 29, 8, 18, 0xFFFF, 0xFFFF, 1);
    p->AssignRoles(0, 29, 8, 18, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    RunTo(p, 32, &AIWarParty::UpdateAmbush);
    ASSERT_EQ(p->GetPhase(), 32);
    EXPECT_EQ(p->GetStageSector(), 1u);
    RunTo(p, 33, &AIWarParty::UpdateAmbush);
    ASSERT_EQ(p->GetPhase(), 33);
    ASSERT_NE(p->GetChildParty(), -1) << "the screen split off";
    const AIWarParty* child = m_pAI->GetWarParty(p->GetChildParty());
    EXPECT_EQ(child->GetMission(), 8);
    EXPECT_EQ(child->GetPhase(), 18);
    p->UpdateAmbush();
    ASSERT_EQ(p->GetPhase(), 34);
    EXPECT_EQ(p->GetOutcome().m_Succeeded, 1);
    Unit* u = FirstMember(p);
    ASSERT_NE(u, nullptr);
    const UnitOrder* o = u->GetCurrentOrder();
    ASSERT_NE(o, nullptr);
    const K_Vector3 centre = m_pAI->GetSector(1)->m_Centre;
    EXPECT_EQ(o->m_Type, int32_t(UnitOrders_Guard));
    EXPECT_EQ(o->m_Mode, kOrderModeGuard);
    EXPECT_EQ(o->GetParamFloat(0), centre.x);
    EXPECT_EQ(o->m_Params[3], 0xFFFF);
    EXPECT_EQ(u->m_GuardKind, -1);
    EXPECT_EQ(u->m_GuardPointValid, 1);
    EXPECT_EQ(u->m_GuardPoint.y, centre.y);

    // The members stand 10 or more away: sent back to the stage centre, so not settled.
    p->UpdateAmbush();
    EXPECT_EQ(u->GetCurrentOrderType(), int32_t(UnitOrders_Move));
    for (int i = 0; i < 32; ++i)
        if (Unit* m = p->GetSlotUnit(i)) m->SetPosition(centre.x, centre.y, 0.0f);
    Idle(p);
    Advance(10000); // the screen has stood idle since the last update

    p->UpdateAmbush();
    EXPECT_NE(p->GetChildParty(), -1) << "10 s is not more than 10 s";
    Advance(100);
    p->UpdateAmbush();
    EXPECT_EQ(p->GetChildParty(), -1);
    EXPECT_EQ(p->CountLiveMembers(), 4);
    for (int i = 0; i < 32; ++i)
        if (Unit* m = p->GetSlotUnit(i)) m->SetPosition(centre.x, centre.y, 0.0f);
    Idle(p);
    p->UpdateAmbush(); // settled, no child: a new screen goes
    EXPECT_NE(p->GetChildParty(), -1);

    // Contact.
    struct Case {
        int32_t before, after;
        bool stepEnds;
    } cases[] = {{30, 29, true}, {32, 34, true}, {34, 34, false}};
    AIWarParty* q = Party(2, 2, 20.0f, 50.0f);
    for (const Case& c : cases) {
        q->SetMission(0, c.before, -1, -1, 0xFFFF, 0xFFFF, 1);
        q->Launch(1);
        Idle(q);
        Engage(q->GetSlotUnit(1));
        q->UpdateAmbush();
        EXPECT_EQ(q->GetPhase(), c.after) << c.before;
        EXPECT_EQ(q->IsInContact(), 1);
        EXPECT_EQ(q->GetOutcome().m_Engaged, c.stepEnds ? 1 : 0) << c.before;
        q->GetSlotUnit(1)->m_EngagePoint = 0;
    }
    // Settled without a second mission: the ambush becomes an attack.
    q->SetMission(0, 34, -1, -1, 1, 0xFFFF, 1);
    for (int i = 0; i < 32; ++i)
        if (Unit* m = q->GetSlotUnit(i)) m->SetPosition(centre.x, centre.y, 0.0f);
    Idle(q);
    q->UpdateAmbush();
    EXPECT_EQ(q->GetMission(), 2);
    EXPECT_EQ(q->GetPhase(), 0);
}

// The hill: the highest ground of the best unseen ring point's sector, climbed. On top ranged
// members stand free, the others hold with mode 4; in the hold a member more than 10 from the
// hilltop is sent back.
TEST_F(WarPartyHold, HighGroundClimbsAndHoldsTheHilltop) {
    AIWarParty* p = Party(0, 2, 20.0f, 50.0f);
    p->AddMember(Create(21, 1, 22.0f, 52.0f), -1); // an archer
    p->SetMission(1, 23, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    RunTo(p, 26, &AIWarParty::UpdateHighGround);
    ASSERT_EQ(p->GetPhase(), 26);
    EXPECT_EQ(p->GetWaypoint().x, 98.0f) << "the climb ends at the map's high side";
    RunTo(p, 27, &AIWarParty::UpdateHighGround);
    ASSERT_EQ(p->GetPhase(), 27);
    const UnitOrder* o = p->GetSlotUnit(0)->GetCurrentOrder();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_Type, int32_t(UnitOrders_Move));
    EXPECT_EQ(o->GetParamFloat(0), 98.0f);
    p->UpdateHighGround();
    EXPECT_EQ(p->GetPhase(), 27) << "members still walking";
    for (int i = 0; i < 3; ++i) p->GetSlotUnit(i)->ClearOrders();
    p->UpdateHighGround();
    ASSERT_EQ(p->GetPhase(), 28);
    EXPECT_EQ(p->GetOutcome().m_Succeeded, 1);
    o = p->GetSlotUnit(0)->GetCurrentOrder();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_Type, int32_t(UnitOrders_Idle));
    EXPECT_EQ(o->m_Mode, kOrderModeStandGuard);
    EXPECT_NE(p->GetSlotUnit(2)->GetCurrentOrder()->m_Mode, kOrderModeStandGuard);

    p->GetSlotUnit(0)->SetPosition(98.0f, 50.0f, 0.0f);
    p->GetSlotUnit(1)->SetPosition(80.0f, 50.0f, 0.0f);
    p->GetSlotUnit(2)->SetPosition(92.0f, 50.0f, 0.0f);
    Idle(p);
    p->UpdateHighGround();
    EXPECT_EQ(p->GetSlotUnit(0)->GetCurrentOrderType(), int32_t(UnitOrders_Idle));
    EXPECT_EQ(p->GetSlotUnit(1)->GetCurrentOrderType(), int32_t(UnitOrders_Move));
    EXPECT_EQ(p->GetSlotUnit(2)->GetCurrentOrderType(), int32_t(UnitOrders_Idle));
    EXPECT_EQ(p->GetMission(), 1);
}

} // namespace warparty_test
