// The computer-player manager: which slots get a computer player, the round robin over game
// time, the script switches, the purchase gate and the sync snapshot's layout.
#include "../buildings/ManagerTestWorld.h"
#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/EconomyManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace aimanager_test {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

class AIManagerTest : public manager_test_world::ManagerWorld {
protected:
    void SetUp() override {
        ManagerWorld::SetUp();
        m_Now = 0;
    }
    void TearDown() override {
        gAIManager.Reset();
        ManagerWorld::TearDown();
    }
    void MakeComputers(std::initializer_list<int> slots) {
        for (int s : slots) gPlayerManager.GetPlayer(s)->SetComputer(1);
        gAIManager.Start();
    }
    // One game turn of `ms` game time, then the manager's step.
    void Turn(uint32_t ms = GameTimer::kTurnStep) {
        m_Now += ms;
        gGameTimer.AdvanceTurn(m_Now, ms);
        gAIManager.Update(0);
    }
    uint32_t m_Now = 0;
};

// The round robin steps through slots 0..7 at the first turn more than 250 ms past its reference,
// which then moves on by exactly 250 ms (500, 750, ...: steps at 300, 600, 800, 1100 ms ...),
// whichever slots have computer players; the first step serves slot 1, slot 8 never comes.
TEST_F(AIManagerTest, TheRoundRobinVisitsTheEightSlotsInTurn) {
    MakeComputers({1, 3, 8});
    EXPECT_EQ(gAIManager.GetCount(), 3u);
    EXPECT_NE(gAIManager.GetAI(8), nullptr);
    EXPECT_EQ(gAIManager.GetAI(0), nullptr);
    std::vector<std::pair<int, uint32_t>> steps; // (turn, slot)
    uint32_t last = gAIManager.GetRoundRobinIndex();
    for (int turn = 1; turn <= 30; ++turn) {
        Turn();
        if (gAIManager.GetRoundRobinReference() != 0 && gAIManager.GetRoundRobinIndex() != last) {
            last = gAIManager.GetRoundRobinIndex();
            steps.push_back({turn, last});
        }
    }
    const std::vector<std::pair<int, uint32_t>> expected = {
        {3, 1}, {6, 2}, {8, 3}, {11, 4}, {13, 5}, {16, 6}, {18, 7}, {21, 0}, {23, 1}, {26, 2}, {28, 3}};
    EXPECT_EQ(steps, expected);
}

// A turn 400 ms after the reference steps at once and puts the reference 150 ms behind, so the
// next step comes as soon as more than 250 ms have passed since then.
TEST_F(AIManagerTest, ALateTurnCarriesItsLatenessIntoTheNextStep) {
    MakeComputers({2});
    Turn(400);
    EXPECT_EQ(gAIManager.GetRoundRobinIndex(), 1u);
    EXPECT_EQ(gAIManager.GetRoundRobinReference(), 250u);
    Turn(100); // 500: 250 since the reference, not more
    EXPECT_EQ(gAIManager.GetRoundRobinIndex(), 1u);
    Turn(1); // 501
    EXPECT_EQ(gAIManager.GetRoundRobinIndex(), 2u);
    EXPECT_EQ(gAIManager.GetRoundRobinReference(), 500u);
}

TEST_F(AIManagerTest, SwitchesSetUpAndTheSnapshotAreBySlot) {
    MakeComputers({2, 5});
    // Attention span 50 (the default profile) doubles every interval.
    const AI* pAI = gAIManager.GetAI(2);
    ASSERT_NE(pAI, nullptr);
    EXPECT_EQ(pAI->GetLaunchInterval(), 20000u);
    EXPECT_EQ(pAI->GetGearInterval(), 10000u);
    EXPECT_EQ(pAI->GetTowerInterval(), 10000u);
    EXPECT_EQ(pAI->GetPurchaseInterval(), 60000u);

    // Slots without a computer player answer 0 and take nothing; peasants stay allowed.
    gAIManager.DisableBuilding(2);
    gAIManager.DisableFighting(3);
    EXPECT_EQ(gAIManager.IsBuildingEnabled(2), 0);
    EXPECT_EQ(gAIManager.IsBuildingEnabled(5), 1);
    EXPECT_EQ(gAIManager.IsTrainingEnabled(3), 0);
    EXPECT_EQ(gAIManager.IsFightingEnabled(5), 1);
    gAIManager.EnableUnitTraining(-1, 24, 0);
    gAIManager.EnableUnitTraining(-1, 7, 0);
    gAIManager.EnableUnitTraining(5, 155, 0);
    for (int s : {2, 5}) {
        EXPECT_TRUE(gAIManager.GetAI(s)->IsUnitTypeAllowed(24));
        EXPECT_FALSE(gAIManager.GetAI(s)->IsUnitTypeAllowed(7));
    }

    std::vector<uint8_t> snapshot(kAISyncSnapshotBytes, 0xCD);
    gAIManager.FillSyncSnapshot(snapshot.data());
    EXPECT_EQ(U32(snapshot, 0), 0u);
    const size_t ais = 12, economies = ais + 9 * kAIStateSnapshotBytes;
    const size_t parties = economies + 9 * kEconomySnapshotBytes;
    EXPECT_EQ(parties + 72 * 180, size_t(kAISyncSnapshotBytes));
    for (int s = 0; s < 9; ++s) {
        const int present = s == 2 || s == 5;
        uint32_t nonZero = 0;
        for (size_t i = 0; i < kAIStateSnapshotBytes; ++i) nonZero += snapshot[ais + s * kAIStateSnapshotBytes + i] != 0;
        for (size_t i = 0; i < kEconomySnapshotBytes; ++i)
            nonZero += snapshot[economies + s * kEconomySnapshotBytes + i] != 0;
        EXPECT_EQ(nonZero != 0, present != 0) << "slot " << s;
        if (present) {
            EXPECT_EQ(U32(snapshot, ais + s * kAIStateSnapshotBytes), uint32_t(s));
            EXPECT_EQ(U32(snapshot, economies + s * kEconomySnapshotBytes), uint32_t(s));
        }
    }
    // Slots without a computer player keep zeros; a computer player's free war parties show
    // their reset values (player and index -1, inactive).
    for (int s = 0; s < 9; ++s)
        for (size_t w = 0; w < 8; ++w) {
            const size_t at = parties + (size_t(s) * 8 + w) * 180;
            if (s == 2 || s == 5) {
                EXPECT_EQ(U32(snapshot, at), 0xFFFFFFFFu);
                EXPECT_EQ(U32(snapshot, at + 12 * 4), 0u) << "active";
            } else {
                for (size_t i = 0; i < 180; ++i) ASSERT_EQ(snapshot[at + i], 0) << at + i;
            }
        }
}

// Purchases open once 2,700,000 ms of game time have passed since the computer players came.
TEST_F(AIManagerTest, ThePurchaseGateOpensAfterFortyFiveGameMinutes) {
    for (int i = 0; i < 10; ++i) Turn();
    MakeComputers({1});
    EXPECT_EQ(gAIManager.GetStartTime(), 1000u);
    const uint32_t cases[][2] = {{0, 0}, {2699900, 0}, {100, 1}};
    for (const auto& c : cases) {
        m_Now += c[0];
        gGameTimer.AdvanceTurn(m_Now, c[0]);
        EXPECT_EQ(gAIManager.IsPurchaseGateOpen(), int(c[1])) << gGameTimer.GetGameTime();
    }
}

} // namespace aimanager_test
