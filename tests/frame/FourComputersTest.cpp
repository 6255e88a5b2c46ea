// Four computer players on the demo level playing among themselves, headless: the same game at 10
// and 60 frames a second gives the same sync value every turn, the same draws and the same
// computer-player snapshot; the launches of the war parties are printed by mission.
#include "FourComputersFixture.h"

namespace skirmish_test {

TEST_F(FourComputers, PlayAlikeAtTenAndSixtyFramesASecond) {
    constexpr uint32_t kTurns = 6000;
    const FourRun a = PlayFour(kTurns, {100});
    const FourRun b = PlayFour(kTurns, {16, 17, 17});
    ASSERT_EQ(a.m_SyncValues.size(), kTurns);
    ASSERT_EQ(b.m_SyncValues.size(), kTurns);
    for (uint32_t t = 0; t < kTurns; ++t)
        ASSERT_EQ(a.m_SyncValues[t], b.m_SyncValues[t]) << "turn " << t + 1;
    EXPECT_EQ(a.m_Draws, b.m_Draws);
    EXPECT_GT(a.m_Draws, 0u);
    EXPECT_EQ(a.m_Snapshot, b.m_Snapshot);
    EXPECT_EQ(a.m_LaunchesByMission, b.m_LaunchesByMission);
    std::printf("four computer players, %u turns: %d players left, %u draws; launches by mission:", kTurns,
                a.m_PlayersLeft, a.m_Draws);
    for (const auto& [mission, n] : a.m_LaunchesByMission) std::printf(" %d:%u", mission, n);
    std::printf("\n");
}

} // namespace skirmish_test
