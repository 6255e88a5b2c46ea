// Target choice: a weighted draw of the mission, the all-out attack after enough launches
// without being attacked, and the party that takes the mission.
#include "WarPartyTestWorld.h"

#include "world/GameGlobals.h"

#include <gtest/gtest.h>

namespace warparty_test {

class MissionChoice : public WarPartyWorld {};

// Without valued or vantage sectors and before the harassment pause, the draw picks attack,
// defence or raid with seven draws (eight with the second-mission draw of 2, 4 and 5) and the
// party's size; after three launches without being attacked comes the all-out attack on the
// target, with no mission draw, and no further choice while it stands.
TEST_F(MissionChoice, WeightedDrawThenAllOutAfterThreeLaunches) {
    EXPECT_EQ(m_pAI->ChooseMission(), 0) << "no target sector yet";
    m_pAI->SetTargetSector(1);
    uint32_t draws = gAIRand.GetDrawCount();
    EXPECT_EQ(m_pAI->ChooseMission(), 0); // party 0 took it
    const int32_t m = m_pAI->GetMissionBlock(0);
    EXPECT_TRUE(m == 2 || m == 4 || m == 5) << m;
    // Six jitters, the pick, the second mission's draw and the party size (the test rows weigh
    // no category, so nobody is drawn for).
    EXPECT_EQ(gAIRand.GetDrawCount() - draws, 9u);
    AIWarParty* p = m_pAI->GetWarParty(0);
    EXPECT_EQ(p->IsActive(), 1);
    EXPECT_EQ(p->GetMission(), m);
    EXPECT_EQ(p->GetTargetSector(), 1u);

    for (int i = 0; i < 3; ++i) {
        m_pAI->SetTargetSector(kAINoSector); // no choice after these launches
        m_pAI->NoteLaunchDone();
    }
    m_pAI->SetTargetSector(1);
    draws = gAIRand.GetDrawCount();
    EXPECT_EQ(m_pAI->ChooseMission(), m == 4 ? 0 : 1); // a defence is disbanded first
    EXPECT_EQ(gAIRand.GetDrawCount(), draws + 3); // the all-out size: least, most, total
    EXPECT_EQ(m_pAI->IsAllOut(), 1);
    EXPECT_EQ(m_pAI->GetLaunchesSinceAttacked(), 0u);
    const int32_t expected[7] = {2, 0, -1, -1, 1, 0xFFFF, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(m_pAI->GetMissionBlock(i), expected[i]) << i;
    EXPECT_EQ(m_pAI->ChooseMission(), 0) << "all out: nothing new";
}

} // namespace warparty_test
