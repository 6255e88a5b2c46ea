// The raid: its approach ring away from towers and near huts, its march and storm, and the fight
// that goes for the enemy's economy first before it carries on as an attack.
#include "WarPartyTestWorld.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "database/Data_Economy.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <vector>

namespace warparty_test {

// Player 2 (clan 2) owns huts (46), towers (53) and halls that train (7).
class WarPartyRaid : public WarPartyWorld {
protected:
    void AddRows(manager_test_world::ManagerRows& rows) override {
        WarPartyWorld::AddRows(rows);
        for (int32_t type : {46, 53, 7}) {
            Data_Buildings b = manager_test_world::PlainBuildingRow(type, 2);
            if (type == 7) b.m_Training[0] = {-1, 1, 0, 10};
            rows.m_Buildings.push_back(b);
        }
    }
    void SetUp() override {
        WarPartyWorld::SetUp();
        ASSERT_NO_FATAL_FAILURE(manager_test_world::StartBuildingManager());
    }
    void TearDown() override {
        manager_test_world::StopBuildingManager();
        WarPartyWorld::TearDown();
    }
    Building* Place(int32_t type, float x, float y) {
        Building* b = gBuildingManager.CreateBuilding(type, 2, -1, kBuildingComplete);
        if (b) b->SetPosition(x, y, 0.0f);
        return b;
    }
    static void Idle(AIWarParty* p) {
        for (int i = 0; i < 32; ++i)
            if (Unit* u = p->GetSlotUnit(i)) u->ClearOrders();
    }
    HandDrawnSight m_Sight;
};

// Each new kind of candidate outscores the last although it stands farther: a unit next to the
// member, a tower 30 away, a training hall 30 away, a hut 50 away. Casters stay out, and with
// every member idle the raid turns into an attack with no target.
TEST_F(WarPartyRaid, RaidGoesForTheEconomyFirst) {
    AIWarParty* p = Party(0, 1, 60.0f, 50.0f);
    p->SetMission(5, 11, -1, -1, 0xFFFF, 0xFFFF, 1);
    p->Launch(1);
    Unit* m = p->GetSlotUnit(0);
    Unit* enemy = Create(1, 2, 61.0f, 50.0f);
    struct Step {
        int32_t type; // building placed before the update; -1 none
        float x, y;
    } steps[] = {{-1, 0, 0}, {53, 60.0f, 80.0f}, {7, 60.0f, 20.0f}, {46, 60.0f, 0.0f}};
    uint32_t expected = uint32_t(enemy->GetHandle());
    for (const Step& s : steps) {
        if (s.type != -1) {
            Building* b = Place(s.type, s.x, s.y);
            ASSERT_NE(b, nullptr);
            expected = uint32_t(b->GetHandle());
        }
        m->ClearOrders();
        p->UpdateRaid();
        const int32_t at = m->FindOrderIndex(UnitOrders_Attack, 1);
        ASSERT_GE(at, 0) << s.type;
        EXPECT_EQ(uint32_t(m->GetOrderByIndex(uint32_t(at))->m_Params[3]), expected) << s.type;
        EXPECT_EQ(p->GetMission(), 5);
    }

    AIWarParty* q = Party(1, 2, 60.0f, 60.0f, 20); // casters
    q->SetMission(5, 11, -1, -1, 0, 0xFFFF, 1);
    q->Launch(1);
    q->UpdateRaid();
    EXPECT_EQ(q->GetMission(), 2);
    EXPECT_EQ(q->GetPhase(), 0);
    EXPECT_EQ(q->GetTargetSector(), 0xFFFFu);
    EXPECT_EQ(q->GetStageSector(), 0u);
}

// Without a target the raid takes the sector of the enemy's nearest building; the approach point
// is a ring point the enemy does not see (here the enemy sees the target's left), reached by a
// hidden path leg by leg; then a second mission of 9 splits off at its first phase, and the
// storm waits for it to report contact. Contact while marching sends it back to the gathering.
TEST_F(WarPartyRaid, RaidApproachesUnseenSplitsAndStorms) {
    ASSERT_NE(Place(46, 80.0f, 50.0f), nullptr);
    m_Sight.See(2, 0.0f, 0.0f, 74.0f, 100.0f);
    AIWarParty* p = Party(0, 4, 20.0f, 50.0f);
    p->SetMission(5, 6, 9, 21, 0xFFFF, 0xFFFF, 0xFFFF);
    p->AssignRoles(5, 6, 9, 21, 0xFFFF, 0xFFFF, 0xFFFF);
    p->Launch(1);
    p->UpdateRaid();
    EXPECT_EQ(p->GetTargetSector(), 1u);
    EXPECT_EQ(p->GetPhase(), 7);
    for (int n = 0; n < 3 && p->GetPhase() != 9; ++n) {
        Idle(p);
        p->UpdateRaid();
    }
    ASSERT_EQ(p->GetPhase(), 9);
    EXPECT_GT(p->GetWaypoint().x, 74.0f) << "an approach the enemy does not see";
    EXPECT_EQ(gFOW.IsPointVisible(2, p->GetWaypoint().x, p->GetWaypoint().y), 0);
    for (int n = 0; n < 20 && p->GetPhase() == 9; ++n) {
        // The members reach each leg's end.
        Idle(p);
        for (int i = 0; i < 32; ++i)
            if (Unit* u = p->GetSlotUnit(i)) u->SetPosition(p->GetLegEnd().x, p->GetLegEnd().y, 0.0f);
        p->UpdateRaid();
    }
    ASSERT_EQ(p->GetPhase(), 10);
    ASSERT_NE(p->GetChildParty(), -1);
    AIWarParty* child = m_pAI->GetWarParty(p->GetChildParty());
    EXPECT_EQ(child->GetMission(), 9);
    EXPECT_EQ(child->GetPhase(), 21);
    Idle(p);
    p->UpdateRaid();
    EXPECT_EQ(p->GetPhase(), 10) << "waits for the strike";
    child->SetInContact(1);
    p->UpdateRaid();
    EXPECT_EQ(p->GetPhase(), 11);
    EXPECT_EQ(p->GetOutcome().m_Succeeded, 1);

    p->SetPhase(9);
    Unit* member = nullptr;
    for (int i = 0; i < 32 && !member; ++i) member = p->GetSlotUnit(i);
    ASSERT_NE(member, nullptr);
    Engage(member);
    p->UpdateRaid();
    EXPECT_EQ(p->GetPhase(), 11) << "late phases jump to the fight";
    p->SetPhase(8);
    p->UpdateRaid();
    EXPECT_EQ(p->GetPhase(), 6);
}

// The approach ring's scores, the enemy seeing only round the target: the answer is the unseen
// ring point nearest where the way back from the best-scored point is first seen, which for the
// best points of these cases is that point itself. The attack (2) goes for the point nearest the enemy's
// tower, the raid (5) for the point far from towers and near a hut; without towers the attack's
// points tie at 50000 and the first wins. The answer agrees with an oracle scoring the ring
// points in order, a point without a tower or hut keeping the previous point's distance.
TEST_F(WarPartyRaid, ApproachRingScoresTowersAndHuts) {
    struct Case {
        int32_t scoring;
        int towerAt, hutAt, secondHutAt; // ring points the buildings stand beside; -1 none
        int expected;
    } cases[] = {
        {2, -1, -1, -1, 0}, {2, 3, -1, -1, 3}, {2, 6, 2, -1, 6},
        {5, -1, 6, -1, 6},  {5, 2, 2, 7, 7},   {5, 6, 2, -1, 2},
    };
    m_Sight.See(2, 40.0f, 40.0f, 60.0f, 60.0f);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n++);
        AIWarParty* p = Party(0, 2, 20.0f, 50.0f);
        p->SetMission(c.scoring, AIWarParty::FirstPhaseOf(c.scoring), -1, -1, 0xFFFF, 0xFFFF, 1);
        const K_Vector3 from(20.0f, 50.0f, 0.0f), to(50.0f, 50.0f, 0.0f);
        // The ring first, to stand the buildings beside its points.
        ASSERT_GE(p->RingApproachPoints(from, to, c.scoring), 0);
        K_Vector3 ring[8];
        for (int i = 0; i < 8; ++i) ring[i] = p->GetPoint(i);
        std::vector<Building*> placed;
        auto beside = [&](int32_t type, int at) {
            if (at < 0) return;
            // A step toward the target from the ring point.
            const K_Vector3 q = ring[at] + (to - ring[at]) * 0.1f;
            placed.push_back(Place(type, q.x, q.y));
            ASSERT_NE(placed.back(), nullptr);
        };
        beside(53, c.towerAt);
        beside(46, c.hutAt);
        beside(46, c.secondHutAt);
        const int got = p->RingApproachPoints(from, to, c.scoring);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(p->GetPoint(i).x, ring[i].x) << "the same ring again";
        // The oracle, in ring order.
        auto nearest = [&](int32_t type, const K_Vector3& at, float& d) {
            bool found = false;
            for (Building* b : placed)
                if (b->GetType() == type) {
                    const float dx = b->m_Position.x - at.x, dy = b->m_Position.y - at.y;
                    if (!found || dx * dx + dy * dy < d) d = dx * dx + dy * dy;
                    found = true;
                }
        };
        float tower = c.scoring == 5 ? 1000000.0f : 0.0f, hut = 1000000.0f;
        int best = 0;
        float bestScore = 0.0f;
        for (int i = 0; i < 8; ++i) {
            nearest(53, ring[i], tower);
            nearest(46, ring[i], hut);
            const float score = c.scoring == 5 ? tower - 2.0f * hut : 50000.0f - tower;
            if (i == 0 || score > bestScore) {
                best = i;
                bestScore = score;
            }
        }
        EXPECT_EQ(got, best);
        if (c.expected >= 0) {
            EXPECT_EQ(got, c.expected);
        }
        for (Building* b : placed) gBuildingManager.DestroyBuilding(b);
        p->Reset();
    }
}

} // namespace warparty_test
