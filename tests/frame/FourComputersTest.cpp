// Four computer players on the demo level playing among themselves, headless: the same game at 10
// and 60 frames a second gives the same sync value every turn, the same draws and the same
// computer-player snapshot; the launches of the war parties are printed by mission.
#include "SkirmishFixture.h"

#include "ai/AIWarParty.h"

#include <map>

namespace skirmish_test {

struct FourRun {
    std::vector<uint32_t> m_SyncValues;
    uint32_t m_Draws = 0;
    std::vector<uint8_t> m_Snapshot;
    std::map<int32_t, uint32_t> m_LaunchesByMission;
    int m_PlayersLeft = 0;
};

class FourComputers : public Skirmish {
protected:
    static void SetUpTestSuite() {
        Skirmish::SetUpTestSuite();
        if (!s_Built) return;
        const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
        std::string out;
        s_Built = RunCommand("cd " + Quote(KAIDOMAR_SOURCE_DIR) + " && " + Quote(kdata) +
                                 " record build gamesetup content/demo/setups/FourComputers.txt " +
                                 Quote(s_pGame->Native("FourComputers")) + " 2>&1",
                             &out) == 0;
        if (!s_Built) std::fprintf(stderr, "the four-player set-up was not built:\n%s\n", out.c_str());
    }

    // Every side with its starting town (game type 1).
    void StartFour() {
        K_File file;
        ASSERT_EQ(file.Open(s_pGame->Engine("FourComputers").c_str()), 1);
        GameSetupHeader header;
        ASSERT_EQ(ReadGameSetupHeader(file, 14, header), 1);
        gGameSetup.Reset();
        ASSERT_EQ(ApplyGameSetupHeader(header, 14, K_String("FourComputers"), gGameSetup), 1);
        gGameSetup.m_GameType = 1;
        ASSERT_EQ(StartGame(), 1);
    }

    FourRun PlayFour(uint32_t turns, const std::vector<int>& frames) {
        FourRun run;
        gAIPlayerProfileManager.Load();
        StartFour();
        const uint32_t draws = gAIRand.GetDrawCount();
        int launched[4][kWarPartyCount] = {};
        for (uint32_t t = 0; t < turns; t += 50) {
            run.m_SyncValues = Play(t + 50 < turns ? t + 50 : turns, frames, run.m_SyncValues);
            for (int player = 0; player < 4; ++player) {
                const AI* pAI = gAIManager.GetAI(player);
                for (int i = 0; pAI && i < kWarPartyCount; ++i) {
                    const AIWarParty* p = pAI->GetWarParty(i);
                    const int now = p->IsActive() && p->IsLaunched();
                    if (now && !launched[player][i]) ++run.m_LaunchesByMission[p->GetMission()];
                    launched[player][i] = now;
                }
            }
        }
        run.m_Draws = gAIRand.GetDrawCount() - draws;
        run.m_Snapshot.resize(kAISyncSnapshotBytes);
        gAIManager.FillSyncSnapshot(run.m_Snapshot.data());
        for (int player = 0; player < 4; ++player) run.m_PlayersLeft += gPlayerManager.IsPlayerActive(player) != 0;
        EndGame();
        gAIPlayerProfileManager.Reset();
        return run;
    }
};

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
