// The defence: the home party posting the free fighters, holding the post and told of an attack
// once, and a party defending home giving up when the threat is too far away.
#include "WarPartyTestWorld.h"

#include "units/Unit.h"

#include <gtest/gtest.h>

namespace warparty_test {

class WarPartyDefend : public WarPartyWorld {};

// Without free fighters the home party does nothing; with them it posts them at the home centre
// (no building to hold), waits, and sends back whoever stands idle more than 10 away; an
// engaged fighter counts as being attacked.
TEST_F(WarPartyDefend, HomePartyPostsTheFreeFighters) {
    AIWarParty* home = m_pAI->GetWarParty(kHomePartyIndex);
    ASSERT_EQ(home->GetMission(), 4);
    home->UpdateHomeParty();
    EXPECT_EQ(home->GetPhase(), 35);
    Unit* a = Create(1, 1, 10.0f, 10.0f);
    Unit* b = Create(1, 1, 12.0f, 10.0f);
    m_pAI->CollectIdleUnits();
    home->UpdateHomeParty();
    EXPECT_EQ(home->GetPhase(), 37);
    home->UpdateHomeParty();
    EXPECT_EQ(home->GetPhase(), 38);
    EXPECT_EQ(home->GetStageSector(), 0u);
    for (Unit* u : {a, b}) {
        ASSERT_EQ(u->GetCurrentOrderType(), int32_t(UnitOrders_Move));
        EXPECT_EQ(u->GetCurrentOrder()->GetParamFloat(0), 25.0f);
        EXPECT_EQ(u->GetCurrentOrder()->m_CommandValue, 0);
    }
    home->UpdateHomeParty();
    EXPECT_EQ(home->GetPhase(), 39);
    a->ClearOrders();
    home->UpdateHomeParty();
    EXPECT_EQ(a->GetCurrentOrder()->m_CommandValue, 1);
    EXPECT_EQ(a->GetCurrentOrder()->m_Mode, 2);
    Engage(b);
    home->UpdateHomeParty();
    EXPECT_EQ(m_pAI->GetLaunchesSinceAttacked(), 0u);
    EXPECT_EQ(home->GetPhase(), 39);
}

// Players 1 and 3 allied, so that a unit of 3 that strikes one of 1's may not be attacked back.
class AlliedOneAndThree : public unit_test_world::TestPlayers {
public:
    int AreAllied(int a, int b) override { return a == b || (a == 1 && b == 3) || (a == 3 && b == 1); }
};

// The home party hears of an attack once, not once for each war-party slot: a fighter whose
// attack on the attacker is refused gets one approach order from it (and one as a member of the
// idle army), not nine.
TEST_F(WarPartyDefend, HomePartyHearsAnAttackOnce) {
    AlliedOneAndThree allied;
    PlayerSeam* pBefore = gWorldSeams.m_pPlayers;
    gWorldSeams.m_pPlayers = &allied;
    Unit* f = Create(1, 1, 10.0f, 10.0f);
    Unit* stray = Create(1, 3, 14.0f, 10.0f);
    m_pAI->CollectIdleUnits();
    m_pAI->OnAttacked(stray);
    int approaches = 0;
    for (OrderNode* p = f->m_OrderHandler.GetCurrentOrder(); p; p = p->m_pPrev)
        approaches += p->m_Order.m_Type == UnitOrders_Move;
    EXPECT_FALSE(f->HasOrderType(UnitOrders_Attack, 1));
    EXPECT_EQ(approaches, 2);
    gWorldSeams.m_pPlayers = pBefore;
}

// A party defending home is disbanded on a retarget when no hostile unit is left or the nearest
// is farther from home than the smaller map side x (0.75 - Aggressiveness / 200): 50 here.
TEST_F(WarPartyDefend, DefenceOfHomeEndsWhenTheThreatIsFar) {
    struct Case {
        float enemyX; // on the line y = 50 through the home centre (25, 50); 0: no enemy
        int active;
    } cases[] = {{0.0f, 0}, {70.0f, 1}, {80.0f, 0}};
    for (const Case& c : cases) {
        Unit* enemy = c.enemyX > 0.0f ? Create(1, 2, c.enemyX, 50.0f) : nullptr;
        AIWarParty* p = Party(0, 2);
        p->SetMission(4, 39, -1, -1, 0, m_pAI->GetHomeSector(), 1);
        p->SetLaunched(1);
        p->Refresh();
        EXPECT_EQ(p->IsActive(), c.active) << c.enemyX;
        p->SetLaunched(0);
        p->Reset();
        if (enemy) gUnitManager.FreeUnit(enemy);
    }
}

} // namespace warparty_test
