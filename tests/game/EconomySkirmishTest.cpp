// The computer player's economy over a long headless game of the demo skirmish: its peasants work
// the fields of its own valley and bring the rice home, every field being worked by one peasant at
// a time and given up when its peasant goes idle, and none of them walks into the human's town to
// die there.
#include "SkirmishFixture.h"

#include <algorithm>

namespace skirmish_test {

// Both sides start with their towns (game type 1); the computer player's fighting is off, so only
// its economy moves its units. The human's town holds soldiers that strike anyone who comes near.
TEST_F(Skirmish, TheComputerPlayersPeasantsStayInTheirValley) {
    gAIPlayerProfileManager.Load();
    StartSkirmish(1);
    gAIManager.DisableFighting(1);
    const K_Vector3 human = gPlayerManager.GetPlayer(0)->GetStartPosition();
    std::vector<uint32_t> sync;
    uint32_t slicesInHumanTown = 0; // 50-turn slices that ended with one of its peasants by the human's start
    uint32_t riceAt[4] = {};        // rice collected after 0, 1000, 2000 and 3000 turns
    uint32_t peasantsAtStart = 0, mostPeasants = 0;
    auto countPeasants = [] {
        uint32_t n = 0;
        K_List<Unit*>::Node* at = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(1, at); u; u = gUnitManager.GetNextPlayerUnit(1, at))
            if (!u->IsDeadOrDying() && u->IsPeasant()) ++n;
        return n;
    };
    peasantsAtStart = countPeasants();
    for (uint32_t t = 50; t <= 3000; t += 50) {
        sync = Play(t, {100}, sync);
        ASSERT_NE(gAIManager.GetAI(1), nullptr) << "the game ended at turn " << t;
        K_List<Unit*>::Node* at = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(1, at); u; u = gUnitManager.GetNextPlayerUnit(1, at)) {
            const float dx = u->m_Position.x - human.x, dy = u->m_Position.y - human.y;
            if (!u->IsDeadOrDying() && u->IsPeasant() && dx * dx + dy * dy < 40.0f * 40.0f) {
                ++slicesInHumanTown;
                break;
            }
        }
        mostPeasants = std::max(mostPeasants, countPeasants());
        if (t % 1000 == 0) riceAt[t / 1000] = gPlayerManager.GetStat(1, kStatRiceCollected);
    }
    const uint32_t lost = gPlayerManager.GetStat(1, kStatUnitsLost);
    std::printf("peasants %u at the start, %u at most; rice collected %u, %u, %u; lost %u; "
                "slices by the human's start %u\n",
                peasantsAtStart, mostPeasants, riceAt[1], riceAt[2], riceAt[3], lost, slicesInHumanTown);
    // No field may stay claimed by a peasant that is not at work on it.
    std::vector<std::string> stale;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* o = gObjectManager.FirstObject(cursor); o; o = gObjectManager.NextObject(cursor)) {
        uint16_t claimer = 0;
        if (!o->IsRiceField() || !o->GetClaimer(claimer)) continue;
        const Unit* u = GetUnitByHandle(claimer, 0);
        if (!u || u->GetCurrentOrderType() == UnitOrders_Idle)
            stale.push_back(std::to_string(int(o->m_Position.x)) + ", " + std::to_string(int(o->m_Position.y)));
    }
    EndGame();
    gAIPlayerProfileManager.Reset();
    EXPECT_EQ(lost, 0u);
    EXPECT_EQ(slicesInHumanTown, 0u);
    EXPECT_GT(riceAt[2], 100u) << "the fields of its valley were not harvested";
    EXPECT_TRUE(stale.empty()) << "fields claimed by idle peasants: " << stale.front();
}

} // namespace skirmish_test
