// A game of victory mode 0 starts each side with its army alone, and the demo's army brings
// peasants: the computer player, with no building at all, sets them to lay out its town, and the
// foundations it lays are raised (read as the game goes: the computer player may win it first).
// Played twice, the game gives the same sync values.
#include "SkirmishFixture.h"

#include <algorithm>

namespace skirmish_test {

TEST_F(Skirmish, AComputerPlayerStartingWithPeasantsOnlyLaysOutItsTown) {
    auto run = [&](int32_t& laid, int32_t& built, int32_t& peasants) {
        gAIPlayerProfileManager.Load();
        StartSkirmish(0);
        laid = built = peasants = 0;
        K_List<Building*>::Node* at = nullptr;
        EXPECT_EQ(gBuildingManager.GetFirstPlayerBuilding(1, at), nullptr) << "mode 0 gives no building";
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(1, cursor); p; p = gUnitManager.GetNextPlayerUnit(1, cursor))
            peasants += p->IsPeasant();
        Player* pPlayer = gPlayerManager.GetPlayer(1);
        pPlayer->RaiseRiceLimit(2000);
        pPlayer->RaiseWaterLimit(2000);
        pPlayer->SetRice(2000);
        pPlayer->SetWater(2000);
        // Read in slices while the game goes on: the computer player may win it before the end.
        std::vector<uint32_t> values;
        for (uint32_t t = 100; t <= 1500 && gAIManager.GetAI(1); t += 100) {
            values = Play(t, {100}, values);
            int32_t laidNow = 0, builtNow = 0;
            for (Building* b = gBuildingManager.GetFirstPlayerBuilding(1, at); b; b = gBuildingManager.GetNextPlayerBuilding(1, at)) {
                if (b->IsDestroyed()) continue;
                ++laidNow;
                builtNow += b->IsComplete();
            }
            laid = std::max(laid, laidNow);
            built = std::max(built, builtNow);
        }
        EndGame();
        gAIPlayerProfileManager.Reset();
        return values;
    };
    int32_t laid = 0, built = 0, peasants = 0;
    const std::vector<uint32_t> first = run(laid, built, peasants);
    ASSERT_GT(peasants, 0) << "the demo army brings peasants";
    EXPECT_GE(first.size(), 600u) << "the game ended before the town could rise";
    EXPECT_GE(laid, 1) << "the computer player laid out nothing";
    EXPECT_GE(built, 1) << "nothing it laid out was finished";
    int32_t laid2 = 0, built2 = 0, peasants2 = 0;
    EXPECT_EQ(run(laid2, built2, peasants2), first);
    EXPECT_EQ(laid2, laid);
    EXPECT_EQ(built2, built);
}

} // namespace skirmish_test
