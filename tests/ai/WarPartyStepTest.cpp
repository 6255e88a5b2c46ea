// The war party's update: gathering and launch, reset of an emptied party, path legs, and the
// attack and assault missions driven phase by phase.
#include "WarPartyTestWorld.h"
#include "database/Data_Economy.h"

#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace warparty_test {

class WarPartyStep : public WarPartyWorld {
protected:
    // `n` idle soldiers of player 1 collected as its idle army.
    void IdleArmy(int n) {
        for (int i = 0; i < n; ++i) Create(1, 1, 20.0f + float(i % 5), 20.0f + float(i / 5));
        m_pAI->CollectIdleUnits();
    }
    static void Idle(AIWarParty* p) {
        for (int i = 0; i < 32; ++i)
            if (Unit* u = p->GetSlotUnit(i)) u->ClearOrders();
    }
};

// Gathering by (gather time, requests, members, idle army): whether the update launches and
// how many members the party then has.
TEST_F(WarPartyStep, GatheringLaunchesByTimeFillAndIdleArmy) {
    struct Case {
        uint32_t waited;
        int requests, members, idle;
        int launched, count;
    } cases[] = {
        {0, 10, 8, 0, 0, 8},        // time runs, too few idle units: waits
        {150000, 10, 8, 0, 1, 8},   // fill 0.8, main 0.8: launches
        {150000, 10, 7, 0, 0, 7},   // fill 0.7: waits, no idle army to recruit from
        {450000, 10, 7, 0, 1, 7},   // 3 x 150 s and more than 2 missing: goes with what it has
        {0, 10, 5, 20, 1, 5 + 6 + 10}, // takes at most missing + 1 = 6; launch adds 0.75 x 14
        {0, 10, 5, 7, 0, 5},            // 7 below missing + 3, and 5 + 7 below 15: waits
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        AIWarParty* p = m_pAI->GetWarParty(0);
        p->SetUp(1, m_pAI.get(), 0);
        p->SetMission(2, 0, -1, -1, 0xFFFF, 0xFFFF, 1);
        // Archers asked for, none idle: the idle soldiers are recruited, never matched.
        for (int i = 0; i < c.requests; ++i) p->AddRecruit(121, 2, 0);
        for (int i = 0; i < c.members; ++i) p->AddMember(Create(21, 1, 5.0f + float(i), 5.0f), 2);
        IdleArmy(c.idle);
        Advance(c.waited);
        p->Step(0);
        EXPECT_EQ(p->IsLaunched(), c.launched);
        EXPECT_EQ(p->CountLiveMembers(), c.count);
        p->SetLaunched(0);
        p->Disband();
        K_List<Unit*>::Node* cursor = nullptr;
        std::vector<Unit*> all;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(1, cursor); u; u = gUnitManager.GetNextPlayerUnit(1, cursor))
            all.push_back(u);
        for (Unit* u : all) gUnitManager.FreeUnit(u);
        m_pAI->CollectIdleUnits();
    }
}

// A request met by an idle unit of its kind is filled; all filled, the party launches at once.
TEST_F(WarPartyStep, FilledRequestsLaunchBeforeTheGatherTime) {
    AIWarParty* p = m_pAI->GetWarParty(0);
    p->SetUp(1, m_pAI.get(), 0);
    p->SetMission(3, 50, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->AddRecruit(101, 3, 0);
    p->AddRecruit(155, 3, 0); // no such kind: stays open
    IdleArmy(1);
    EXPECT_EQ(p->FillRequests(), 0);
    EXPECT_NE(p->GetSlotUnit(0), nullptr);
    EXPECT_TRUE(m_pAI->GetIdleArmy().empty());
    AIWarParty* q = m_pAI->GetWarParty(1);
    q->SetUp(1, m_pAI.get(), 1);
    q->SetMission(3, 50, -1, -1, 0xFFFF, 0xFFFF, 1);
    q->AddRecruit(101, 3, 1);
    IdleArmy(1);
    q->Step(0); // filled, but the member's horse wish holds it one update
    EXPECT_EQ(q->IsLaunched(), 0);
    q->Step(0);
    EXPECT_EQ(q->IsLaunched(), 1);
    EXPECT_EQ(q->CountLiveMembers(), 1);
    EXPECT_EQ(q->GetSlot(0).m_WantsHorse, 0);
}

// A launched party is reset when none of its first m_Count slots holds a live unit, even with
// a live member further on; a party set up without fighting launches only when forced.
TEST_F(WarPartyStep, LaunchedPartiesEndWhenTheirCountedSlotsAreEmpty) {
    AIWarParty* p = Party(0, 3);
    p->SetMission(3, 53, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(0);
    ASSERT_EQ(p->IsLaunched(), 1);
    EXPECT_EQ(m_pAI->GetPartiesLaunched(), 1u);
    Unit* third = p->GetSlotUnit(2);
    p->RemoveMember(p->GetSlotUnit(0)); // count 2: slots 0 and 1 are looked at
    Kill(p->GetSlotUnit(1));
    p->Step(0);
    EXPECT_EQ(p->IsActive(), 0);
    EXPECT_EQ(third->m_WarParty, -1);

    m_pAI->SetFightingEnabled(0);
    AIWarParty* q = Party(1, 2);
    q->Launch(0);
    EXPECT_EQ(q->IsLaunched(), 0);
    q->Launch(1);
    EXPECT_EQ(q->IsLaunched(), 1);
    q->SetPhase(50);
    q->Step(0); // launched but not fighting: no mission step
    EXPECT_EQ(q->GetPhase(), 50);
}

// Legs: from the head until the waypoint, or past 100 units, or more than 7 points (at least 2
// points taken); running off the end makes the last point the waypoint.
TEST_F(WarPartyStep, AdvanceLegEndsAtTheWaypointAtADistanceOrACount) {
    struct Case {
        std::vector<float> xs; // points (x, 0, 0)
        float waypoint;
        float legEnd, waypointAfter;
    } cases[] = {
        {{0, 60, 120, 180}, 999, 120, 999},           // sum above 100 after the third point
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 999, 7, 999}, // eight points taken
        {{0, 10, 20, 30}, 20, 20, 20},                 // the waypoint met
        {{0, 10, 20}, 999, 20, 20},                    // off the end
    };
    AIWarParty* p = Party(0, 1);
    for (const Case& c : cases) {
        p->EditPath().RemoveAll();
        for (float x : c.xs) p->EditPath().AddTail(K_Vector3(x, 0.0f, 0.0f));
        p->SetWaypoint(K_Vector3(c.waypoint, 0.0f, 0.0f));
        p->AdvanceLeg();
        EXPECT_EQ(p->GetLegEnd().x, c.legEnd);
        EXPECT_EQ(p->GetWaypoint().x, c.waypointAfter);
        p->DropPassedPoints();
        EXPECT_EQ(p->GetPath().GetHeadNode()->m_Data.x, c.legEnd);
    }
}

// The assault: gather at the member nearest the target, wait, march straight at the target
// centre, then fight: members attack enemies within 32 units (casters do not), and once idle
// the party picks a new target near its leader.
TEST_F(WarPartyStep, AssaultGathersMarchesAndFights) {
    AIWarParty* p = Party(0, 3, 60.0f, 50.0f);
    Unit* caster = Create(20, 1, 55.0f, 50.0f);
    p->AddMember(caster, -1);
    p->SetMission(3, 50, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    Unit* enemy = Create(1, 2, 80.0f, 50.0f);
    const uint32_t draws = gAIRand.GetDrawCount();

    p->Step(0); // 50: gather
    EXPECT_EQ(p->GetPhase(), 51);
    Unit* meet = p->GetSlotUnit(2); // (62, 50) is nearest the centre (75, 50)
    for (int i = 0; i < 4; ++i) {
        const UnitOrder* o = p->GetSlotUnit(i)->GetCurrentOrder();
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->m_Type, int32_t(UnitOrders_Move));
        EXPECT_EQ(o->GetParamFloat(0), meet->m_Position.x);
    }
    p->Step(0); // 51: members busy
    EXPECT_EQ(p->GetPhase(), 51);
    Idle(p);
    p->Step(0);
    EXPECT_EQ(p->GetPhase(), 52);
    p->Step(0); // 52: march
    EXPECT_EQ(p->GetPhase(), 53);
    EXPECT_EQ(p->GetSlotUnit(0)->GetCurrentOrder()->GetParamFloat(0), 75.0f);
    Idle(p);
    p->Step(0); // 53: arrived, fight
    EXPECT_EQ(p->GetOutcome().m_Succeeded, 1);
    EXPECT_TRUE(p->GetSlotUnit(0)->HasOrderType(UnitOrders_Attack, 1)); // 20 units away
    EXPECT_FALSE(caster->HasOrderType(UnitOrders_Attack, 1));
    Idle(p);
    p->Step(0); // the enemy is still within reach: the fight goes on
    EXPECT_EQ(p->GetPhase(), 53);
    gUnitManager.FreeUnit(enemy);
    Create(1, 2, 10.0f, 90.0f); // 50 units away
    Idle(p);
    p->Step(0);
    EXPECT_EQ(p->GetPhase(), 50);
    EXPECT_EQ(p->GetTargetSector(), 0xFFFFu);
    p->Step(0); // a new target: the sector of the enemy nearest the leader
    EXPECT_EQ(p->GetTargetSector(), 0u);
    EXPECT_EQ(p->GetPhase(), 51);
    EXPECT_EQ(gAIRand.GetDrawCount(), draws);

    // Contact before the fight sends the party back to gathering and records it.
    p->SetPhase(52);
    Engage(p->GetSlotUnit(1));
    p->Step(0);
    EXPECT_EQ(p->GetPhase(), 50);
    EXPECT_EQ(p->GetOutcome().m_Engaged, 1);
    EXPECT_EQ(p->IsInContact(), 1);
}

// The attack: gather, wait, plan and walk its legs to its approach point, storm (ranged members move with the
// second flag, melee without), fight; with no enemy left anywhere the party is disbanded.
TEST_F(WarPartyStep, AttackWalksItsPathStormsAndDisbandsWithoutEnemies) {
    const uint32_t freePaths = GetFreePathCount();
    AIWarParty* p = Party(0, 2, 20.0f, 50.0f);
    Unit* archer = Create(21, 1, 22.0f, 52.0f);
    p->AddMember(archer, -1);
    p->SetMission(2, 0, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    p->Step(0);
    ASSERT_EQ(p->GetPhase(), 1);
    Idle(p);
    p->Step(0);
    ASSERT_EQ(p->GetPhase(), 2);
    p->Step(0); // plans and starts the first leg
    ASSERT_EQ(p->GetPhase(), 3);
    // With the fog off the enemy sees every ring point round the target: the approach is the
    // first, toward the party (at the map's edge, the last usable cell).
    EXPECT_EQ(p->GetPath().GetCount(), 2u);
    EXPECT_EQ(p->GetWaypoint().x, p->GetPoint(0).x);
    EXPECT_EQ(p->GetWaypoint().x, 0.0f);
    EXPECT_NE(p->GetPathingGroup(), 0);
    EXPECT_EQ(archer->GetCurrentOrderType(), int32_t(UnitOrders_Move));
    Idle(p);
    p->Step(0); // the last leg done: storm next
    ASSERT_EQ(p->GetPhase(), 4);
    Idle(p);
    p->Step(0);
    ASSERT_EQ(p->GetPhase(), 5);
    EXPECT_EQ(archer->GetCurrentOrder()->m_CommandValue, 1);
    EXPECT_EQ(p->GetSlotUnit(0)->GetCurrentOrder()->m_CommandValue, 0);
    Idle(p);
    p->Step(0); // no enemy near: fight over
    EXPECT_EQ(p->GetPhase(), 0);
    p->Step(0); // no enemy unit anywhere
    EXPECT_EQ(p->IsActive(), 0);
    EXPECT_EQ(archer->m_WarParty, -1);
    EXPECT_EQ(GetFreePathCount(), freePaths) << "every planned path went back to the pool";
}

} // namespace warparty_test

namespace warparty_test {

// Casters of clan 0 (type 20) heal with spell 4 at a cost of 5; type 23 is a caster of clan 5.
class WarPartyHealing : public WarPartyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyWorld::AddRows(rows);
        rows.m_Units.push_back(manager_test_world::UnitRow(23, 1, 5, 100));
        rows.m_Units.back().m_AICategory = 1;
    }
    void AddTables(DatWriter& writer) override {
        WarPartyWorld::AddTables(writer);
        std::vector<Data_Spells> spells(1);
        spells[0] = Data_Spells{};
        spells[0].m_Id = 4;
        spells[0].m_StaminaCost = 5;
        writer.SetTableRows(kDat_Spells, spells);
    }
};

// The least-ranked member is healed first while its health is below three quarters of its full
// health; the next caster takes the next wounded member. A caster without the stamina is passed
// over, a clan-5 caster ends the walk, and nobody casts while the weakest member is whole or at
// three quarters and more.
TEST_F(WarPartyHealing, CastersHealTheWeakestMembersInTurn) {
    struct Case {
        int32_t firstCaster; // type in slot 2
        int32_t staminaOfFirst;
        int castsBySlot2, castsBySlot3;
        int32_t healthA, healthB; // 16.16 hit points of slots 0 and 1 (full health 100); 0: whole
    } cases[] = {
        {20, 50, 1, 1, 0x8000, 0x4000},
        {20, 4, 0, 1, 0x8000, 0x4000},
        {23, 50, 0, 0, 0x8000, 0x4000},
        {20, 50, 0, 0, 0, 0},
        {20, 50, 1, 0, 80 << 16, 60 << 16}, // only slot 1 is below 75 of 100
        {20, 50, 1, 1, 74 << 16, 60 << 16},
        {20, 50, 0, 0, 90 << 16, 75 << 16}, // 75 of 100 is not wounded
    };
    for (const Case& c : cases) {
        AIWarParty* p = Party(0, 2, 20.0f, 50.0f);
        Unit* a = p->GetSlotUnit(0);
        Unit* b = p->GetSlotUnit(1);
        Unit* first = Create(c.firstCaster, 1, 22.0f, 50.0f);
        Unit* second = Create(20, 1, 23.0f, 50.0f);
        p->AddMember(first, -1);
        p->AddMember(second, -1);
        first->m_Stamina = c.staminaOfFirst << 16;
        second->m_Stamina = 50 << 16;
        ASSERT_EQ(a->GetMaxHealth(), 100);
        if (c.healthA) a->m_Health = c.healthA;
        if (c.healthB) b->m_Health = c.healthB; // the lower: ranked first
        p->HealWounded();
        auto castOn = [](Unit* caster) -> uint32_t {
            const int32_t at = caster->FindOrderIndex(UnitOrders_CastSpell, 1);
            if (at < 0) return 0;
            const UnitOrder* o = caster->GetOrderByIndex(uint32_t(at));
            EXPECT_EQ(o->m_Params[0], 4);
            return uint32_t(o->m_Params[1]);
        };
        const uint32_t onFirst = castOn(first), onSecond = castOn(second);
        EXPECT_EQ(onFirst != 0, c.castsBySlot2 == 1) << c.firstCaster << " " << c.staminaOfFirst;
        EXPECT_EQ(onSecond != 0, c.castsBySlot3 == 1) << c.firstCaster << " " << c.staminaOfFirst;
        if (onFirst) {
            EXPECT_EQ(onFirst, uint32_t(b->GetHandle()));
        }
        if (onSecond) {
            EXPECT_EQ(onSecond, uint32_t(onFirst ? a->GetHandle() : b->GetHandle()));
        }
        p->Reset();
    }
}

} // namespace warparty_test
