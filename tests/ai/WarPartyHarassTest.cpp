// The harassment (its run-in path two sector rings out, the run, the fight back and the start
// over) and the strike of a split-off part.
#include "WarPartyTestWorld.h"

#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace warparty_test {

class WarPartyHarass : public WarPartyWorld {
protected:
    // Reloads the 50 x 50 cell map drawn as blocks: each character of `layout` (top row first)
    // names the sector of an equal share of the map, and the computer player starts afresh.
    void UseBlocks(const std::vector<std::string>& layout) {
        path_test::DrawnMap m;
        m.width = m.height = 50;
        const size_t rows = layout.size(), cols = layout[0].size();
        for (uint32_t y = 0; y < 50; ++y) {
            std::string row;
            for (uint32_t x = 0; x < 50; ++x) row += layout[y * rows / 50][x * cols / 50];
            m.rows.push_back(row);
        }
        ASSERT_EQ(m_Map.Load(m), 1);
        m_pAI.reset(new AI());
        m_pAI->SetUp(1, &m_Level);
        m_pAI->SetEnemyPlayer(2);
    }
    static void Idle(AIWarParty* p) {
        for (int i = 0; i < 32; ++i)
            if (Unit* u = p->GetSlotUnit(i)) u->ClearOrders();
    }
    uint32_t SectorAt(const K_Vector3& p) { return m_Map.m_Map.FindSector(p.x, p.y); }
};

// The run-in path by target sector: a first-ring neighbour drawn, then a sector two rings out
// drawn among its neighbours that are neither the target nor next to it; a draw over a single
// choice takes nothing from the stream. Close to the target the path goes to the target itself.
TEST_F(WarPartyHarass, HarassPathRunsToASectorTwoRingsOut) {
    struct Case {
        std::vector<std::string> layout;
        K_Vector3 from, target;
        uint32_t draws;
        std::vector<uint32_t> ends; // sectors the path may end in
        bool atTarget;
    } cases[] = {
        {{"678", "345", "012"}, {90, 90, 0}, {15, 15, 0}, 2, {2, 4, 6}, false},
        {{"01234"}, {95, 50, 0}, {50, 50, 0}, 1, {0, 4}, false},
        {{"01234"}, {90, 50, 0}, {10, 50, 0}, 0, {2}, false},
        {{"0"}, {90, 50, 0}, {10, 50, 0}, 0, {0}, false},
        {{"01234"}, {30, 50, 0}, {50, 50, 0}, 1, {2}, true},
    };
    for (const Case& c : cases) {
        UseBlocks(c.layout);
        AIWarParty* p = Party(0, 1, c.from.x, c.from.y);
        const uint32_t draws = gAIRand.GetDrawCount();
        AIPointList list;
        ASSERT_EQ(p->PlanHarassPath(c.from, c.target, list), 1);
        EXPECT_EQ(gAIRand.GetDrawCount() - draws, c.draws) << c.layout[0];
        EXPECT_EQ(list.GetHeadNode()->m_Data.x, c.from.x);
        const K_Vector3 end = list.GetTailNode()->m_Data;
        const uint32_t s = SectorAt(end);
        EXPECT_NE(std::find(c.ends.begin(), c.ends.end(), s), c.ends.end()) << c.layout[0] << " ends in " << s;
        if (c.atTarget) EXPECT_EQ(end.x, c.target.x);
        else EXPECT_EQ(end.x, m_pAI->GetSector(s)->m_Centre.x);
        p->Reset();
    }
}

// The run: gather, wait, run in; a member moving outside the start sector and its neighbours
// is stopped, one reaching the target reports contact and drops the target; with nobody moving
// for more than 5 s the party starts over, and without a target it turns into a general attack.
// Contact while running turns it to fight back at the unit a member attacks.
TEST_F(WarPartyHarass, HarassmentRunsInFightsBackAndStartsOver) {
    UseBlocks({"01234"});
    AIWarParty* p = Party(0, 2, 12.0f, 50.0f);
    p->SetMission(6, 45, -1, -1, 0xFFFF, 0xFFFF, 4);
    p->Launch(1);
    p->UpdateHarass(); // 45: gather
    ASSERT_EQ(p->GetPhase(), 46);
    Idle(p);
    p->UpdateHarass(); // 46: ready
    ASSERT_EQ(p->GetPhase(), 47);
    const uint32_t freePaths = GetFreePathCount();
    p->UpdateHarass(); // 47: run in from sector 0 toward sector 2
    ASSERT_EQ(p->GetPhase(), 48);
    EXPECT_EQ(GetFreePathCount(), freePaths) << "the planned path went back to the pool";
    EXPECT_EQ(p->GetAuxTarget(), 0u);
    EXPECT_EQ(SectorAt(p->GetWaypoint()), 2u);
    Unit* a = p->GetSlotUnit(0);
    Unit* b = p->GetSlotUnit(1);
    ASSERT_EQ(a->GetCurrentOrderType(), int32_t(UnitOrders_Move));

    struct Step {
        float ax;        // member a moved here (y 50); member b stays idle
        uint32_t target; // the party's target after the update
        int aMoving;     // a still has its move order
    } steps[] = {
        {15.0f, 4, 1}, // start sector: nothing
        {30.0f, 4, 1}, // its neighbour: nothing
        {50.0f, 4, 0}, // farther: stopped
    };
    b->ClearOrders();
    for (const Step& s : steps) {
        if (a->GetCurrentOrderType() != int32_t(UnitOrders_Move)) a->OrderMove(50.0f, 50.0f, 0, 0, 1, 1.0f);
        a->m_Position = K_Vector3(s.ax, 50.0f, 0.0f);
        p->UpdateHarass();
        EXPECT_EQ(p->GetTargetSector(), s.target) << s.ax;
        EXPECT_EQ(a->GetCurrentOrderType() == int32_t(UnitOrders_Move), s.aMoving != 0) << s.ax;
    }
    a->OrderMove(50.0f, 50.0f, 0, 0, 1, 1.0f);
    a->m_Position = K_Vector3(90.0f, 50.0f, 0.0f); // in the target sector
    p->UpdateHarass();
    EXPECT_EQ(p->IsInContact(), 1);
    EXPECT_EQ(p->GetTargetSector(), 0xFFFFu);
    EXPECT_EQ(p->GetPhase(), 48);
    p->UpdateHarass(); // nobody moving: the wait starts
    Advance(5000);
    p->UpdateHarass();
    EXPECT_EQ(p->GetPhase(), 48);
    Advance(100);
    p->UpdateHarass();
    EXPECT_EQ(p->GetPhase(), 45);
    p->UpdateHarass(); // no target: a general attack
    EXPECT_EQ(p->GetMission(), 2);
    EXPECT_EQ(p->GetPhase(), 0);

    // Fight back: contact while running, then every free member attacks what one attacks.
    Unit* enemy = Create(1, 2, 60.0f, 50.0f);
    p->SetMission(6, 48, -1, -1, 0xFFFF, 0xFFFF, 4);
    a->OrderAttack(enemy, 0, 1, 1, 0);
    Engage(a);
    p->UpdateHarass();
    ASSERT_EQ(p->GetPhase(), 49);
    EXPECT_EQ(p->GetOutcome().m_Engaged, 1);
    p->UpdateHarass();
    EXPECT_EQ(p->GetOutcome().m_Succeeded, 1);
    const int32_t at = b->FindOrderIndex(UnitOrders_Attack, 1);
    ASSERT_GE(at, 0);
    EXPECT_EQ(b->GetOrderByIndex(uint32_t(at))->m_Params[3], int32_t(enemy->GetHandle()));
    EXPECT_EQ(b->GetOrderByIndex(uint32_t(at))->m_Commanded, 1);
    EXPECT_EQ(b->GetCurrentOrderType(), int32_t(UnitOrders_Move));
}

// The strike: once idle it moves on the target centre and fights; contact skips the march. A
// part with a parent stays when idle; one without is disbanded.
TEST_F(WarPartyHarass, StrikeGoesStraightInAndStaysWithItsParent) {
    for (int parent : {-1, 1}) {
        AIWarParty* p = Party(0, 2, 20.0f, 50.0f);
        p->SetMission(9, 21, -1, -1, 0xFFFF, 0xFFFF, 1);
        p->Launch(1);
        p->SetParentParty(parent);
        p->UpdateStrike();
        ASSERT_EQ(p->GetPhase(), 22);
        EXPECT_EQ(p->GetOutcome().m_Succeeded, 1);
        const UnitOrder* o = p->GetSlotUnit(0)->GetCurrentOrder();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->m_Type, int32_t(UnitOrders_Move));
        EXPECT_EQ(o->GetParamFloat(0), 75.0f);
        EXPECT_EQ(o->m_CommandValue, 1);
        Idle(p);
        p->UpdateStrike(); // no enemy near
        EXPECT_EQ(p->IsActive(), parent == -1 ? 0 : 1) << parent;
        p->SetParentParty(-1);
        p->Reset();
    }
    AIWarParty* p = Party(0, 2, 20.0f, 50.0f);
    p->SetMission(9, 21, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    Unit* enemy = Create(1, 2, 30.0f, 50.0f);
    Engage(p->GetSlotUnit(1));
    p->UpdateStrike(); // contact: straight into the fight, this update
    EXPECT_EQ(p->GetPhase(), 22);
    EXPECT_EQ(p->IsInContact(), 1);
    EXPECT_EQ(p->GetOutcome().m_Succeeded, 0);
    EXPECT_TRUE(p->GetSlotUnit(0)->HasOrderType(UnitOrders_Attack, 1));
    gUnitManager.FreeUnit(enemy);
}

} // namespace warparty_test
