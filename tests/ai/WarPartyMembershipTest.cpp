// War-party membership: requests and members in the 32 slots, roles, disbanding, the split-off
// party and taking it back, splitting by area, the outcome and the 180-byte snapshot.
#include "WarPartyTestWorld.h"

#include "ai/AIManager.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"

#include <gtest/gtest.h>

#include <vector>

namespace warparty_test {

class WarPartyMembership : public WarPartyWorld {};

// Requests take the first free slot; kinds 50 and 89 always want a horse; a member overwrites
// the first open request, gets its plain kind and names the party; a second add, a dead unit
// and a unit beyond 32 slots change nothing in the slots (the last names no party).
TEST_F(WarPartyMembership, RequestsAndMembersFillTheSlotsInOrder) {
    AIWarParty* p = m_pAI->GetWarParty(0);
    p->SetUp(1, m_pAI.get(), 0);
    p->AddRecruit(50, 2, 0);
    p->AddRecruit(89, 2, 0);
    p->AddRecruit(101, 2, 0);
    EXPECT_EQ(p->GetSlot(0).m_WantsHorse, 1);
    EXPECT_EQ(p->GetSlot(1).m_WantsHorse, 1);
    EXPECT_EQ(p->GetSlot(2).m_WantsHorse, 0);
    EXPECT_EQ(p->GetCount(), 3u);

    Unit* a = Create(1, 1);
    p->AddMember(a, 2);
    EXPECT_EQ(p->GetSlotUnit(0), a);
    EXPECT_EQ(p->GetSlot(0).m_UnitKind, 101);
    EXPECT_EQ(p->GetSlot(0).m_WantsHorse, 0);
    EXPECT_EQ(a->m_WarParty, 0);
    EXPECT_EQ(p->GetCount(), 4u);
    p->AddMember(a, 3);
    EXPECT_EQ(p->GetCount(), 4u);
    EXPECT_EQ(p->GetSlot(0).m_Role, 2);

    Unit* dead = Create(1, 1);
    Kill(dead);
    p->AddMember(dead, 2);
    EXPECT_EQ(dead->m_WarParty, -1);
    EXPECT_EQ(p->GetCount(), 4u);

    for (int i = 0; i < 40; ++i) p->AddRecruit(101, 2, 0);
    EXPECT_EQ(p->GetCount(), 32u);
    Unit* late = Create(1, 1);
    late->m_WarParty = 5;
    // Slots 1 and 2 are open requests and take it.
    p->AddMember(late, 2);
    EXPECT_EQ(late->m_WarParty, 0);
    EXPECT_LE(p->GetCount(), 32u);
    AIWarParty* q = m_pAI->GetWarParty(1);
    q->SetUp(1, m_pAI.get(), 1);
    std::vector<Unit*> units;
    for (int i = 0; i < 33; ++i) {
        units.push_back(Create(1, 1, 5.0f + float(i % 10), 5.0f + float(i / 10)));
        q->AddMember(units.back(), 2);
    }
    EXPECT_EQ(q->GetCount(), 32u);
    EXPECT_EQ(units[32]->m_WarParty, -1);
    q->RemoveMember(units[32]); // not a member: nothing
    EXPECT_EQ(q->GetCount(), 32u);
    q->RemoveMember(units[3]);
    EXPECT_EQ(q->GetCount(), 31u);
    EXPECT_EQ(q->GetSlot(3).m_UnitKind, -1);
    EXPECT_EQ(units[3]->m_WarParty, 1); // its own field is left alone
}

// A dead member leaves an open request of its kind while gathering; a launched party drops it.
TEST_F(WarPartyMembership, LostMembersLeaveARequestOnlyWhileGathering) {
    for (int launched = 0; launched < 2; ++launched) {
        AIWarParty* p = Party(0, 2);
        p->SetLaunched(launched);
        Unit* u = p->GetSlotUnit(1);
        Kill(u);
        p->DropLostMembers();
        EXPECT_EQ(p->GetSlotUnit(1), nullptr);
        EXPECT_EQ(p->GetSlot(1).m_UnitKind, launched ? -1 : 101) << launched;
        EXPECT_EQ(p->GetCount(), 2u) << "the count waits for the roles";
        p->SetLaunched(0);
        p->Reset();
    }
}

// Ten members, main make-up size 8 and second size 2: two serve the second mission, the two
// best for it (the effectiveness column of mission 10 scores by type here); a dead member of
// the own clan leaves a request, one of another clan does not; without a second mission every
// role is the main one.
TEST_F(WarPartyMembership, AssignRolesGivesTheSecondMissionToTheBestShare) {
    AIWarParty* p = Party(0, 8);
    Unit* best = Create(56, 1);
    Unit* second = Create(55, 1);
    p->AddMember(best, -1);
    p->AddMember(second, -1);
    Unit* own = Create(1, 1);
    Unit* foreign = Create(22, 1);
    p->AddMember(own, -1);
    p->AddMember(foreign, -1);
    Kill(own);
    Kill(foreign);
    p->AssignRoles(2, 0, 10, 12, 0xFFFF, 0xFFFF, 1);
    EXPECT_EQ(p->GetCount(), 10u);
    int second10 = 0;
    for (int i = 0; i < 32; ++i)
        if (p->GetSlotUnit(i) && p->GetSlot(i).m_Role == 10) ++second10;
    EXPECT_EQ(second10, 2);
    EXPECT_EQ(p->GetSlot(8).m_Role, 10);
    EXPECT_EQ(p->GetSlot(9).m_Role, 10);
    EXPECT_EQ(p->GetSlot(10).m_UnitKind, 101); // own clan: a request stays
    EXPECT_EQ(p->GetSlot(11).m_UnitKind, -1);  // another clan: dropped
    p->SetMission(3, 50, -1, -1, 0xFFFF, 0xFFFF, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p->GetSlot(i).m_Role, 3) << i;
}

// Disbanding reaches the child; resetting either side unlinks the other; the split-off takes
// the members of the second role into a launched party and taking them back resets it.
TEST_F(WarPartyMembership, SplitOffTakeBackAndDisband) {
    AIWarParty* p = Party(0, 6);
    p->SetMission(2, 3, 10, 12, 0xFFFF, 7, 1);
    p->AssignRoles(2, 3, 10, 12, 0xFFFF, 7, 1);
    const int child = p->SplitOffSubMission();
    ASSERT_EQ(child, 1);
    AIWarParty* c = m_pAI->GetWarParty(child);
    EXPECT_EQ(c->IsLaunched(), 1);
    EXPECT_EQ(c->GetMission(), 10);
    EXPECT_EQ(c->GetPhase(), 12);
    EXPECT_EQ(c->GetStageSector(), 7u);
    EXPECT_EQ(c->GetParentParty(), 0);
    EXPECT_EQ(p->GetChildParty(), 1);
    EXPECT_EQ(c->CountLiveMembers() + p->CountLiveMembers(), 6);
    EXPECT_EQ(c->CountLiveMembers(), 1); // 6 x 2 / (8 + 2)
    Unit* moved = c->GetSlotUnit(0);
    EXPECT_EQ(moved->m_WarParty, 1);

    p->TakeMembersOf(child);
    EXPECT_EQ(c->IsActive(), 0);
    EXPECT_EQ(p->GetChildParty(), -1);
    EXPECT_EQ(p->CountLiveMembers(), 6);
    EXPECT_EQ(moved->m_WarParty, 0);

    ASSERT_EQ(p->SplitOffSubMission(), -1) << "nobody has the second role any more";
    p->AssignRoles(2, 3, 10, 12, 0xFFFF, 7, 1);
    ASSERT_EQ(p->SplitOffSubMission(), 1);
    c->Reset(); // the child goes: the parent forgets it
    EXPECT_EQ(p->GetChildParty(), -1);

    p->AssignRoles(2, 3, 10, 12, 0xFFFF, 7, 1);
    ASSERT_EQ(p->SplitOffSubMission(), 1);
    Unit* childUnit = c->GetSlotUnit(0);
    childUnit->OrderMove(50.0f, 50.0f, 0, 1, 1, 1.0f);
    p->Disband();
    EXPECT_EQ(p->IsActive(), 0);
    EXPECT_EQ(c->IsActive(), 0);
    EXPECT_EQ(childUnit->m_WarParty, -1);
    EXPECT_EQ(childUnit->GetCurrentOrderType(), int32_t(UnitOrders_Idle));
}

// The outcome scales the mission's weight once, by success or contact and by damage dealt
// against the strength at launch, and leaves a report; five reports are kept at most.
TEST_F(WarPartyMembership, OutcomeScalesTheMissionWeight) {
    struct Case {
        int succeeded, engaged;
        float dealt; // times the launch strength
        float factor;
    } cases[] = {
        {1, 0, 2.5f, 1.2f * 1.3f}, {0, 1, 0.7f, 0.8f * 0.09f}, {0, 0, 1.0f, 1.0f},
        {0, 0, 0.4f, 0.8f},        {0, 0, 1.8f, 1.2f},         {0, 0, 1.2f, 1.1f},
    };
    int n = 0;
    for (const Case& c : cases) {
        AIWarParty* p = Party(0, 1);
        p->SetMission(5, 6, -1, -1, 0xFFFF, 0xFFFF, 1);
        p->SetLaunched(1);
        p->SetSucceeded(c.succeeded);
        p->SetEngaged(c.engaged);
        p->SetLaunchStrength(100.0f);
        p->AddDamageDealt(100.0f * c.dealt);
        const float before = m_pAI->GetMissionWeight(5);
        p->Reset();
        EXPECT_FLOAT_EQ(m_pAI->GetMissionWeight(5), before * c.factor) << n;
        EXPECT_EQ(m_pAI->GetBattleReports().size(), size_t(n + 1 < 5 ? n + 1 : 5));
        ++n;
    }
    EXPECT_FLOAT_EQ(m_pAI->GetBattleReports().back().m_DamageDealt, 120.0f);
    AIWarParty* p = Party(0, 1);
    p->SetMission(5, 6, -1, -1, 0xFFFF, 0xFFFF, 1);
    const float before = m_pAI->GetMissionWeight(5);
    p->Reset();
    EXPECT_EQ(m_pAI->GetMissionWeight(5), before) << "never launched";
}

// Hits on members while launched name the attacker; the reports turn the enemy toward the
// player that hit most.
TEST_F(WarPartyMembership, HitsCountPerPlayerAndChooseTheEnemy) {
    AIWarParty* p = Party(0, 1);
    p->CountHitBy(3); // gathering: not counted
    p->SetLaunched(1);
    p->CountHitBy(3);
    p->CountHitBy(3);
    p->CountHitBy(9);
    p->CountHitBy(4);
    p->AddDamageDealt(2.5f);
    EXPECT_EQ(p->GetOutcome().m_HitsByPlayer[3], 2);
    EXPECT_EQ(p->GetOutcome().m_HitsByPlayer[9], 0);
    EXPECT_FLOAT_EQ(p->GetOutcome().m_DamageDealt, 2.5f);
    p->Reset();
    EXPECT_EQ(m_pAI->GetEnemyPlayer(), 3);
}

// The snapshot's 45 values in field order.
TEST_F(WarPartyMembership, SnapshotEqualsHandWrittenBytes) {
    Advance(4660);
    AIWarParty* p = Party(2, 3);
    p->SetMission(2, 1, 10, 12, 5, 6, 1);
    p->SetWaypoint(K_Vector3(1.0f, 2.0f, 0.0f));
    p->SetLegEnd(K_Vector3(0.5f, -2.0f, 0.0f));
    uint8_t bytes[kWarPartySnapshotBytes];
    p->GetStateSnapshot(bytes);
    const uint32_t expected[45] = {
        1, 2, 2, 1, 10, 12, 5, 6, 1, 3, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0, 0, 4660, 150000,
        0, 0, 0, 0, 1, 0x3F800000, 0x40000000, 0, 0x3F000000, 0xC0000000, 0, 0};
    for (int i = 0; i < 45; ++i) {
        const uint32_t v = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                           uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24;
        EXPECT_EQ(v, expected[i]) << "value " << i;
    }
}

// The combat seam as the frame installs it, for one computer player.
class PartyReports : public CombatSeam {
public:
    explicit PartyReports(AI* pAI) : m_pAI(pAI) {}
    void CreditWarPartyDamage(int32_t player, int32_t party, float damage) override {
        if (player == 1) m_pAI->GetWarParty(party)->AddDamageDealt(damage);
    }
    void CountWarPartyHit(int32_t player, int32_t party, int32_t attacker) override {
        if (player == 1) m_pAI->GetWarParty(party)->CountHitBy(attacker);
    }
    AI* m_pAI;
};

// A blow dealt by a member credits its party with the health taken (16.16 as whole units); a
// blow on a member counts the attacker's player; units in no party report nothing.
TEST_F(WarPartyMembership, TheDamageCodeReportsToTheMembersParty) {
    PartyReports reports(m_pAI.get());
    CombatSeam* pPrevious = gCombatSeams.m_pCombat;
    gCombatSeams.m_pCombat = &reports;
    AIWarParty* p = Party(0, 1);
    p->SetLaunched(1);
    Unit* member = p->GetSlotUnit(0);
    Unit* enemy = Create(1, 2, 12.0f, 10.0f);
    Unit* loner = Create(1, 1, 14.0f, 10.0f);
    const K_Vector3 at = enemy->m_Position, dir(1.0f, 0.0f, 0.0f);
    enemy->TakeDamage(1, member, 10 << 16, 0, 0, at, dir, 0, 0, 1);
    enemy->TakeDamage(1, member, 1 << 15, 0, 0, at, dir, 0, 0, 1);
    enemy->TakeDamage(1, loner, 5 << 16, 0, 0, at, dir, 0, 0, 1);
    member->TakeDamage(2, enemy, 1 << 16, 0, 0, at, dir, 0, 0, 1);
    loner->TakeDamage(2, enemy, 1 << 16, 0, 0, at, dir, 0, 0, 1);
    gCombatSeams.m_pCombat = pPrevious;
    EXPECT_FLOAT_EQ(p->GetOutcome().m_DamageDealt, 10.5f);
    EXPECT_EQ(p->GetOutcome().m_HitsByPlayer[2], 1);
    p->SetLaunched(0);
}

class WarPartyWalled : public WarPartyWorld {
protected:
    bool Walled() const override { return true; }
};

// A launched party standing on both sides of a wall goes on as one launched party per side,
// each at its mission's first phase; the old one is left empty.
TEST_F(WarPartyWalled, SplitByAreaMakesOnePartyPerSide) {
    AIWarParty* p = Party(0, 3, 10.0f, 10.0f);
    p->AddMember(Create(1, 1, 80.0f, 10.0f), -1);
    p->AddMember(Create(1, 1, 81.0f, 10.0f), -1);
    p->SetMission(3, 52, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->SetLaunched(1);
    p->ChooseLeader();
    gAIManager.RefreshWarPartyPaths(); // no computer players in the manager: nothing
    EXPECT_EQ(p->CountLiveMembers(), 5);
    m_pAI->SplitWarPartiesByArea();
    EXPECT_EQ(p->CountLiveMembers(), 0);
    AIWarParty* a = m_pAI->GetWarParty(1);
    AIWarParty* b = m_pAI->GetWarParty(2);
    EXPECT_EQ(a->CountLiveMembers(), 3);
    EXPECT_EQ(b->CountLiveMembers(), 2);
    for (AIWarParty* q : {a, b}) {
        EXPECT_EQ(q->IsLaunched(), 1);
        EXPECT_EQ(q->GetMission(), 3);
        EXPECT_EQ(q->GetPhase(), 50);
    }
    EXPECT_EQ(b->GetSlotUnit(0)->m_WarParty, 2);
    p->Step(0); // nothing left in its slots: reset
    EXPECT_EQ(p->IsActive(), 0);
}

} // namespace warparty_test
