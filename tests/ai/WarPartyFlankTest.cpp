// Moving out of the enemy's sight: hidden points along a direction, and the flank that circles
// round its target, reports itself in position and attacks once its parent is engaged.
#include "WarPartyTestWorld.h"

#include "units/Unit.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace warparty_test {

class WarPartyFlank : public WarPartyWorld {
protected:
    // Fog switched on with no sight kept yet: the enemy sees no cell. Off, it sees them all.
    void SetUp() override {
        WarPartyWorld::SetUp();
        gFOW.SetEnabled(1);
    }
    void TearDown() override {
        gFOW.SetEnabled(0);
        WarPartyWorld::TearDown();
    }
    static void Idle(AIWarParty* p) {
        for (int i = 0; i < 32; ++i)
            if (Unit* u = p->GetSlotUnit(i)) u->ClearOrders();
    }
};

// Unseen, the walk stops at the tenth cell in a row (a zero direction goes along +y) or at the
// last usable cell before the map's edge; with every cell seen it runs to the edge.
TEST_F(WarPartyFlank, HiddenPointIsTheTenthUnseenCellOrTheLastBeforeTheEdge) {
    struct Case {
        int fog;
        K_Vector3 origin, direction, expected;
    } cases[] = {
        {1, {20, 50, 0}, {3, 0, 7}, {38, 50, 0}},
        {1, {20, 50, 0}, {0, 0, 0}, {20, 68, 0}},
        {1, {10, 50, 0}, {-1, 0, 0}, {0, 50, 0}},
        {0, {20, 50, 0}, {1, 0, 0}, {98, 50, 0}},
    };
    AIWarParty* p = Party(0, 1, 20.0f, 50.0f);
    for (const Case& c : cases) {
        gFOW.SetEnabled(c.fog);
        const K_Vector3 at = p->FindHiddenPoint(c.origin, c.direction, 2);
        EXPECT_EQ(at.x, c.expected.x) << c.origin.x << " fog " << c.fog;
        EXPECT_EQ(at.y, c.expected.y) << c.origin.x << " fog " << c.fog;
    }
}

// The flank walks its circling path with queued moves, reports itself in position and waits
// while its parent is not engaged; then it moves on the target and fights, and stays with its
// parent when idle. Every planned path goes back to the pool.
TEST_F(WarPartyFlank, FlankCirclesUnseenAndWaitsForItsParent) {
    const uint32_t freePaths = GetFreePathCount();
    AIWarParty* parent = Party(1, 2, 20.0f, 60.0f);
    parent->SetMission(2, 4, -1, -1, 0xFFFF, 0xFFFF, 1);
    AIWarParty* p = Party(0, 2, 20.0f, 50.0f);
    p->SetMission(10, 12, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    p->SetParentParty(1);
    p->UpdateFlank();
    ASSERT_EQ(p->GetPhase(), 13);
    ASSERT_GE(p->GetPath().GetCount(), 2u);
    EXPECT_EQ(p->GetPath().GetHeadNode()->m_Data.x, 20.0f);
    const UnitOrder* o = p->GetSlotUnit(0)->GetCurrentOrder();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_Type, int32_t(UnitOrders_Move));
    EXPECT_EQ(o->m_CommandValue, 1);
    for (int legs = 0; legs < 10 && !p->IsInContact(); ++legs) {
        Idle(p);
        p->UpdateFlank();
    }
    EXPECT_EQ(p->IsInContact(), 1);
    EXPECT_EQ(p->GetPhase(), 13);
    p->UpdateFlank();
    EXPECT_EQ(p->GetPhase(), 13) << "waits for the parent";
    parent->SetInContact(1);
    p->UpdateFlank();
    ASSERT_EQ(p->GetPhase(), 14);
    EXPECT_EQ(p->GetOutcome().m_Succeeded, 1);
    o = p->GetSlotUnit(1)->GetCurrentOrder();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetParamFloat(0), 75.0f);
    EXPECT_EQ(o->m_CommandValue, 1);
    Idle(p);
    p->UpdateFlank();
    EXPECT_EQ(p->IsActive(), 1) << "a part with a parent stays";
    EXPECT_EQ(GetFreePathCount(), freePaths);

    // Contact on the way skips to the fight in the same update.
    p->SetPhase(13);
    p->SetInContact(0);
    Create(1, 2, 30.0f, 50.0f);
    Engage(p->GetSlotUnit(0));
    p->UpdateFlank();
    EXPECT_EQ(p->GetPhase(), 14);
    EXPECT_EQ(p->IsInContact(), 1);
    EXPECT_EQ(p->GetOutcome().m_Engaged, 1);
    EXPECT_TRUE(p->GetSlotUnit(1)->HasOrderType(UnitOrders_Attack, 1));
}

} // namespace warparty_test

namespace warparty_test {

class WarPartyCircling : public WarPartyWorld {
protected:
    HandDrawnSight m_Sight;
};

// The way round draws from gAIRand only when the ring point nearest the enemy's first sight is
// the far side (4): the enemy watching a square round the target puts it there; unwatched, the
// start (0) is nearest and nothing is drawn.
TEST_F(WarPartyCircling, TheWayRoundIsDrawnOnlyForTheFarSide) {
    struct Case {
        bool watched;
        uint32_t draws;
    } cases[] = {{false, 0}, {true, 1}};
    for (const Case& c : cases) {
        HandDrawnSight sight;
        if (c.watched) sight.See(2, 40.0f, 40.0f, 62.0f, 62.0f);
        AIWarParty* p = Party(0, 1, 50.0f, 30.0f);
        const uint32_t draws = gAIRand.GetDrawCount();
        AIPointList list;
        p->PlanCirclingPath(K_Vector3(50, 30, 0), K_Vector3(50, 50, 0), list);
        EXPECT_EQ(gAIRand.GetDrawCount() - draws, c.draws) << c.watched;
        ASSERT_GE(list.GetCount(), 1u);
        EXPECT_EQ(list.GetHeadNode()->m_Data.y, 30.0f);
        p->Reset();
    }
}

// Refining: a segment running into what the enemy sees gets a hidden point before its end; one
// ending at the map's edge is cut off with everything after it; an unseen list stays.
TEST_F(WarPartyCircling, RefiningBendsSeenSegmentsAndStopsAtTheEdge) {
    m_Sight.See(2, 40.0f, 40.0f, 62.0f, 62.0f);
    AIWarParty* p = Party(0, 1, 50.0f, 20.0f);
    const K_Vector3 to(50, 50, 0);
    struct Case {
        std::vector<K_Vector3> points;
        size_t least, most; // points after refining
    } cases[] = {
        {{{10, 20, 0}, {30, 20, 0}, {70, 20, 0}}, 3, 3},
        {{{50, 20, 0}, {70, 30, 0}, {40, 70, 0}}, 4, 8},
        {{{50, 20, 0}, {70, 30, 0}, {45, 97, 0}, {20, 97, 0}}, 2, 2},
    };
    for (const Case& c : cases) {
        AIPointList list;
        for (const K_Vector3& v : c.points) list.AddTail(v);
        p->RefineCirclingPath(to, list);
        EXPECT_GE(list.GetCount(), c.least) << c.points[2].y;
        EXPECT_LE(list.GetCount(), c.most) << c.points[2].y;
        if (c.least < 4) continue;
        EXPECT_EQ(list.GetTailNode()->m_Data.x, 40.0f);
        for (const K_List<K_Vector3>::Node* n = list.GetHeadNode()->m_pNext->m_pNext; n != list.GetTailNode(); n = n->m_pNext)
            EXPECT_EQ(gFOW.IsPointVisible(2, n->m_Data.x, n->m_Data.y), 0) << "an inserted point";
    }
}

} // namespace warparty_test
