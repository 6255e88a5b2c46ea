/*
 * Builds a set-up record once per suite, then starts and plays whole games from it. PlayFour ties
 * the steps together: it loads the computer-player profiles, starts the game, plays it slice by
 * slice and returns a FourRun, so that two runs can be compared value by value. It ends the game
 * and resets the profiles before returning, which lets one test call it repeatedly.
 */
#pragma once
// Four computer players on the demo level playing among themselves, headless: the set-up
// content/demo/setups/FourComputers.txt built into the game folder, each side with its starting
// town, played in 50-turn slices.
#include "SkirmishFixture.h"

#include "ai/AIWarParty.h"

#include <map>

namespace skirmish_test {

struct FourRun {
    std::vector<uint32_t> m_SyncValues;
    // Draws from gAIRand during play only; those made while starting the game are left out.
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
        // Success is the tool's exit status 0; its error output is merged into out for the message
        // below.
        s_Built = RunCommand("cd " + Quote(KAIDOMAR_SOURCE_DIR) + " && " + Quote(kdata) +
                                 " record build gamesetup content/demo/setups/FourComputers.txt " +
                                 Quote(s_pGame->Native("FourComputers")) + " 2>&1",
                             &out) == 0;
        if (!s_Built) std::fprintf(stderr, "the four-player set-up was not built:\n%s\n", out.c_str());
    }

    // Every side with its starting town (game type 1 unless told otherwise).
    void StartFour(uint32_t gameType = 1) {
        K_File file;
        ASSERT_EQ(file.Open(s_pGame->Engine("FourComputers").c_str()), 1);
        GameSetupHeader header;
        ASSERT_EQ(ReadGameSetupHeader(file, 14, header), 1);
        gGameSetup.Reset();
        ASSERT_EQ(ApplyGameSetupHeader(header, 14, K_String("FourComputers"), gGameSetup), 1);
        // Set after the header is applied, so the argument overrides the record's own game type.
        gGameSetup.m_GameType = gameType;
        ASSERT_EQ(StartGame(), 1);
    }

    FourRun PlayFour(uint32_t turns, const std::vector<int>& frames) {
        FourRun run;
        gAIPlayerProfileManager.Load();
        StartFour();
        const uint32_t draws = gAIRand.GetDrawCount();
        int launched[4][kWarPartyCount] = {};
        for (uint32_t t = 0; t < turns; t += 50) {
            // The last slice is cut short at the limit: 120 turns end slices at 50, 100 and 120.
            run.m_SyncValues = Play(t + 50 < turns ? t + 50 : turns, frames, run.m_SyncValues);
            for (int player = 0; player < 4; ++player) {
                const AI* pAI = gAIManager.GetAI(player);
                for (int i = 0; pAI && i < kWarPartyCount; ++i) {
                    const AIWarParty* p = pAI->GetWarParty(i);
                    const int now = p->IsActive() && p->IsLaunched();
                    // Counts only the change from not launched to launched, seen at slice ends: a
                    // party out for three slices counts once, and one that sets out and ends
                    // within a slice is missed.
                    if (now && !launched[player][i]) ++run.m_LaunchesByMission[p->GetMission()];
                    launched[player][i] = now;
                }
            }
        }
        run.m_Draws = gAIRand.GetDrawCount() - draws;
        run.m_Snapshot.resize(kAISyncSnapshotBytes);
        gAIManager.FillSyncSnapshot(run.m_Snapshot.data());
        // Read before EndGame, while the game's players still stand.
        for (int player = 0; player < 4; ++player) run.m_PlayersLeft += gPlayerManager.IsPlayerActive(player) != 0;
        EndGame();
        gAIPlayerProfileManager.Reset();
        return run;
    }
};

} // namespace skirmish_test
