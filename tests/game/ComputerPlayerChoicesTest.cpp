// The four computer players' choices on the started demo game: the enemy (nearest start, the one
// the battle reports name, another when it falls), the base (the fields near the start, else the
// nearest cluster of fields, else the start), the threat a battle report adds to its sector, the
// marked defensive site a party holds, and the all-out launch of a side left without peasants or
// huts.
#include "FourComputersFixture.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PeasantManager.h"
#include "world/ObjectManager.h"
#include "world/SectorMap.h"
#include "world/StaticObject.h"

#include <vector>

namespace skirmish_test {

namespace {

float Distance2(const K_Vector3& a, const K_Vector3& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

} // namespace

class ComputerPlayerChoices : public FourComputers {
protected:
    // The four-computer game started and played until every computer player updated.
    void StartAndSettle(uint32_t gameType = 1) {
        gAIPlayerProfileManager.Load();
        StartFour(gameType);
        Play(60, {100});
        for (int i = 0; i < 4; ++i) ASSERT_NE(gAIManager.GetAI(i), nullptr);
    }
    void TearDown() override {
        if (gInGameMarker.IsSet()) EndGame();
        gAIPlayerProfileManager.Reset();
        FourComputers::TearDown();
    }
};

TEST_F(ComputerPlayerChoices, TheEnemyIsTheNearestStartThenTheOneTheReportsNameThenAnotherWhenItFalls) {
    StartAndSettle();
    for (int32_t self = 0; self < 4; ++self) {
        const K_Vector3& at = gPlayerManager.GetPlayer(self)->GetStartPosition();
        int32_t nearest = -1;
        for (int32_t other = 0; other < 4; ++other) {
            if (other == self || gPlayerManager.AreAllies(self, other)) continue;
            const K_Vector3& there = gPlayerManager.GetPlayer(other)->GetStartPosition();
            if (nearest == -1 ||
                Distance2(at, there) < Distance2(at, gPlayerManager.GetPlayer(nearest)->GetStartPosition()))
                nearest = other;
        }
        EXPECT_EQ(gAIManager.GetAI(self)->GetEnemyPlayer(), nearest) << "player " << self;
    }
    AI* pAI = gAIManager.GetAI(0);
    const int32_t first = pAI->GetEnemyPlayer();
    const int32_t other = first == 3 ? 1 : 3;
    // A report whose hits all came from an ally or from nobody names no enemy.
    AIBattleReport quiet;
    pAI->AddBattleReport(quiet);
    pAI->ChooseEnemyFromReports();
    EXPECT_EQ(pAI->GetEnemyPlayer(), first);
    AIBattleReport hits;
    hits.m_HitsByPlayer[other] = 4;
    hits.m_HitsByPlayer[first] = 3;
    pAI->AddBattleReport(hits);
    pAI->ChooseEnemyFromReports();
    EXPECT_EQ(pAI->GetEnemyPlayer(), other);
    // The enemy falls: another hostile player in the game is taken.
    gPlayerManager.GetPlayer(other)->SetDead(1);
    pAI->ConfirmEnemy();
    const int32_t next = pAI->GetEnemyPlayer();
    EXPECT_NE(next, 0);
    EXPECT_TRUE(next >= 0 && next < 4 && gPlayerManager.AreEnemies(0, next)) << next;
    gPlayerManager.GetPlayer(other)->SetDead(0);
}

TEST_F(ComputerPlayerChoices, TheBaseIsTheFieldsNearTheStartElseTheNearestClusterElseTheStart) {
    StartAndSettle();
    EconomyManager* pEconomy = gAIManager.GetAI(0)->GetEconomy();
    // A start at the east edge: the two eastern fields are within 64 of it.
    const K_Vector3 start(138.0f, 88.0f, 2.0f);
    std::vector<Object*> east, all;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(cursor); p; p = gObjectManager.NextObject(cursor)) {
        if (!p->IsRiceField()) continue;
        all.push_back(p);
        if (p->m_Position.x > 70.0f) east.push_back(p);
    }
    ASSERT_EQ(east.size(), 2u);
    const K_Vector3 mean((east[0]->m_Position.x + east[1]->m_Position.x) / 2.0f,
                         (east[0]->m_Position.y + east[1]->m_Position.y) / 2.0f,
                         (east[0]->m_Position.z + east[1]->m_Position.z) / 2.0f);
    K_Vector3 base = pEconomy->ChooseBasePosition(start);
    EXPECT_FLOAT_EQ(base.x, mean.x);
    EXPECT_FLOAT_EQ(base.y, mean.y);
    // Without them the clusters made at the level's start still stand: the nearest one's centre.
    const K_Vector3 fieldNear = east[1]->m_Position.y > east[0]->m_Position.y ? east[1]->m_Position
                                                                                : east[0]->m_Position;
    for (Object* p : east) gObjectManager.DestroyObject(p);
    base = pEconomy->ChooseBasePosition(start);
    EXPECT_FLOAT_EQ(base.x, fieldNear.x);
    EXPECT_FLOAT_EQ(base.y, fieldNear.y);
    // No field and no cluster left: the start itself.
    for (Object* p : all)
        if (p->m_Position.x < 70.0f) gObjectManager.DestroyObject(p);
    gPeasantManager.BuildRiceFieldClusters();
    ASSERT_EQ(gPeasantManager.GetClusterCentres().GetCount(), 0u);
    base = pEconomy->ChooseBasePosition(start);
    EXPECT_FLOAT_EQ(base.x, start.x);
    EXPECT_FLOAT_EQ(base.y, start.y);
}

// One foreign building near the base leaves it; a second one crowds it and the base moves to a
// cluster 20 or more away or, where the other computer players' bases take every cluster, stays.
TEST_F(ComputerPlayerChoices, OneForeignBuildingLeavesTheBaseWhereItIs) {
    StartAndSettle();
    EconomyManager* pEconomy = gAIManager.GetAI(0)->GetEconomy();
    const K_Vector3 base = pEconomy->GetBasePosition();
    Building* b = gBuildingManager.CreateBuilding(59, 1, -1, kBuildingUnderConstruction);
    ASSERT_NE(b, nullptr);
    b->SetPosition(base.x + 6.0f, base.y + 6.0f, base.z);
    const int queued = pEconomy->GetQueueCount(0);
    pEconomy->CheckBase();
    EXPECT_FLOAT_EQ(pEconomy->GetBasePosition().x, base.x);
    EXPECT_FLOAT_EQ(pEconomy->GetBasePosition().y, base.y);
    EXPECT_EQ(pEconomy->GetQueueCount(0), queued);
    Building* c = gBuildingManager.CreateBuilding(59, 1, -1, kBuildingUnderConstruction);
    ASSERT_NE(c, nullptr);
    c->SetPosition(base.x - 6.0f, base.y - 6.0f, base.z);
    pEconomy->CheckBase();
    const K_Vector3 now = pEconomy->GetBasePosition();
    if (now.x != base.x || now.y != base.y) {
        EXPECT_GE(Distance2(now, base), 400.0f);
    }
}

TEST_F(ComputerPlayerChoices, EachBattleReportInASectorRaisesItsThreatByTwoFifths) {
    StartAndSettle();
    AI* pAI = gAIManager.GetAI(0);
    // The group the pass scores: the sectors whose threat it writes.
    for (uint32_t i = 0; i < pAI->GetSectorCount(); ++i) pAI->GetSector(i)->m_Threat = -12345;
    pAI->ScoreSectorGroup();
    const uint32_t home = pAI->GetHomeSector();
    uint32_t s = 0;
    while (s < pAI->GetSectorCount() &&
           (s == home || s == pAI->GetTargetSector() || pAI->GetSector(s)->m_Threat == -12345))
        ++s;
    ASSERT_LT(s, pAI->GetSectorCount());
    auto threatWith = [&](int reports) {
        for (uint32_t i = 0; i < pAI->GetSectorCount(); ++i) {
            AISectorInfo* p = pAI->GetSector(i);
            p->ClearTallies();
            if (i == s) p->m_EnemyStrength = 1000.0f;
        }
        AIBattleReport quiet; // met nobody: five of them push the earlier reports out
        for (int k = 0; k < 5; ++k) pAI->AddBattleReport(quiet);
        AIBattleReport met;
        met.m_ContactPoint = pAI->GetSector(s)->m_Centre;
        met.m_ContactPoint.z = 1.0f;
        for (int k = 0; k < reports; ++k) pAI->AddBattleReport(met);
        pAI->ScoreSectorGroup();
        return pAI->GetSector(s)->m_Threat;
    };
    const int32_t none = threatWith(0), one = threatWith(1), two = threatWith(2);
    ASSERT_GT(none, 0);
    EXPECT_NEAR(double(one), none * 1.4, 1.0);
    EXPECT_NEAR(double(two), none * 1.96, 1.0);
}

// The marked sites of the demo level: the best one between home and target, 20 less for each
// launched party of the owner standing in its sector already.
TEST_F(ComputerPlayerChoices, APartyHoldingGroundAwayFromHomeChoosesAMarkedSite) {
    StartAndSettle();
    AI* pAI = gAIManager.GetAI(0);
    std::vector<const StaticObject*> sites;
    K_List<StaticObject*>::Node* cursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(cursor); p; p = gStaticObjectManager.NextObject(cursor))
        if (p->IsType61()) sites.push_back(p);
    ASSERT_EQ(sites.size(), 6u) << "the demo level marks six sites";
    int32_t index = pAI->FindFreeWarParty();
    ASSERT_NE(index, -1);
    AIWarParty* pParty = pAI->GetWarParty(index);
    // Home and target both at the north site: it wins by its distance.
    const StaticObject* north = nullptr;
    for (const StaticObject* p : sites)
        if (p->m_Position.x == 70.0f && p->m_Position.y == 14.0f) north = p;
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(pParty->ChooseDefenceSite(north->m_Position, north->m_Position), north);
    // Every site scored from its priority and distance alone: the best one is the choice.
    const K_Vector3 home(20.0f, 47.0f, 0.0f), target(120.0f, 47.0f, 0.0f);
    const StaticObject* chosen = pParty->ChooseDefenceSite(home, target);
    ASSERT_NE(chosen, nullptr);
    const K_Vector3 middle(70.0f, 47.0f, 0.0f);
    for (const StaticObject* p : sites)
        EXPECT_LE(float(p->m_Type61Flag) - Distance2(p->m_Position, middle) / 100.0f,
                  float(chosen->m_Type61Flag) - Distance2(chosen->m_Position, middle) / 100.0f + 50.0f);
}

// A side whose huts are gone and that cannot pay for one sends its peasants out against the
// target in one launched party of the attack mission.
TEST_F(ComputerPlayerChoices, ASideWithoutHutsAndRiceSendsItsPeasantsOut) {
    StartAndSettle();
    AI* pAI = gAIManager.GetAI(0);
    Player* pSelf = gPlayerManager.GetPlayer(0);
    K_List<Building*>::Node* bc = nullptr;
    for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, bc); b; b = gBuildingManager.GetNextPlayerBuilding(0, bc))
        if (b->m_Type == 6) b->Kill();
    auto peasantsOut = [&](uint32_t& peasants) {
        uint32_t out = 0;
        peasants = 0;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(0, cursor); u; u = gUnitManager.GetNextPlayerUnit(0, cursor)) {
            if (u->IsFree() || u->IsDeadOrDying() || u->m_Type != 5) continue;
            ++peasants;
            const AIWarParty* p = u->m_WarParty >= 0 ? pAI->GetWarParty(u->m_WarParty) : nullptr;
            if (p && p->IsActive() && p->IsLaunched() && p->GetMission() == 3) ++out;
        }
        return out;
    };
    uint32_t peasants = 0, out = 0;
    for (uint32_t t = 70; t <= 700 && out == 0; t += 10) {
        pSelf->SetRice(0);
        pSelf->SetWater(0);
        Play(t, {100});
        out = peasantsOut(peasants);
    }
    ASSERT_GT(peasants, 0u);
    EXPECT_EQ(out, peasants) << "every peasant sets out";
}

} // namespace skirmish_test
