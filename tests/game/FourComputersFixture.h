#pragma once
// Four computer players on the demo level playing among themselves: the set-up
// content/demo/setups/FourComputers.txt built into the game folder, each side with its starting
// town, played in 50-turn slices (a hook may run before each), up to a turn count or the decision.
// On either skirmish fixture (`SkirmishFixture`): the headless one beside it, or the frame's for
// the tests that watch the game drawn; each fixture's folder names its own FourComputers.
#include "DemoSkirmish.h"

#include "ai/AIWarParty.h"
#include "net/Turns.h"
#include "units/SelectionManager.h"

#include <functional>
#include <map>

namespace skirmish_test {

struct FourRun {
    std::vector<uint32_t> m_SyncValues;
    uint32_t m_Draws = 0;
    std::vector<uint8_t> m_Snapshot;
    std::map<int32_t, uint32_t> m_LaunchesByMission;
    // Ended parties by mission: the goal reached, the enemy met on the way, neither; as last seen
    // in the slice before the party ended.
    struct Outcomes {
        uint32_t m_Succeeded = 0, m_Engaged = 0, m_Neither = 0;
        bool operator==(const Outcomes&) const = default;
    };
    std::map<int32_t, Outcomes> m_OutcomesByMission;
    int m_PlayersLeft = 0;     // in the game and not eliminated
    int m_LeftAllied = 1;      // the players left are all allies
    uint32_t m_DecidedAt = 0; // the turn slice in which one side was left; 0 never
};

template <class SkirmishFixture>
class FourComputersOn : public SkirmishFixture {
protected:
    using SkirmishFixture::s_Built;
    using SkirmishFixture::s_pGame;

    static void SetUpTestSuite() {
        SkirmishFixture::SetUpTestSuite();
        if (!s_Built) return;
        const std::string kdata = std::string(KAIDOMAR_BUILD_DIR) + "/tools/kdata/kdata";
        std::string out;
        s_Built = RunCommand("cd " + Quote(KAIDOMAR_SOURCE_DIR) + " && " + Quote(kdata) +
                                 " record build gamesetup content/demo/setups/FourComputers.txt " +
                                 Quote(s_pGame->Native("FourComputers")) + " 2>&1",
                             &out) == 0;
        if (!s_Built) std::fprintf(stderr, "the four-player set-up was not built:\n%s\n", out.c_str());
    }

    // Every side with its starting town (game type 1 unless told otherwise).
    void StartFour(uint32_t gameType = 1) {
        ASSERT_NO_FATAL_FAILURE(ApplyDemoSetup(*s_pGame, "FourComputers"));
        gGameSetup.m_GameType = gameType;
        ASSERT_EQ(this->StartGame(), 1);
    }

    // `watch` runs before every slice of 50 turns with the turn the slice starts at.
    FourRun PlayFour(uint32_t turns, const std::vector<int>& frames,
                     const std::function<void(uint32_t)>& watch = nullptr, bool untilDecided = false) {
        FourRun run;
        gAIPlayerProfileManager.Load();
        StartFour();
        const uint32_t draws = gAIRand.GetDrawCount();
        int launched[4][kWarPartyCount] = {};
        int32_t mission[4][kWarPartyCount] = {};
        AIBattleReport seen[4][kWarPartyCount];
        for (uint32_t t = 0; t < turns; t += 50) {
            if (watch) watch(t);
            run.m_SyncValues = this->Play(t + 50 < turns ? t + 50 : turns, frames, run.m_SyncValues);
            if (!run.m_DecidedAt && (gTurns.IsGameWon() || !gInGameMarker.IsSet())) {
                run.m_DecidedAt = t + 50;
                if (untilDecided) break;
            }
            for (int player = 0; player < 4; ++player) {
                const AI* pAI = gAIManager.GetAI(player);
                for (int i = 0; pAI && i < kWarPartyCount; ++i) {
                    const AIWarParty* p = pAI->GetWarParty(i);
                    const int now = p->IsActive() && p->IsLaunched();
                    if (now && !launched[player][i]) ++run.m_LaunchesByMission[p->GetMission()];
                    if (!now && launched[player][i]) {
                        FourRun::Outcomes& o = run.m_OutcomesByMission[mission[player][i]];
                        const AIBattleReport& r = seen[player][i];
                        ++(r.m_Succeeded ? o.m_Succeeded : r.m_Engaged ? o.m_Engaged : o.m_Neither);
                    }
                    if (now) {
                        mission[player][i] = p->GetMission();
                        seen[player][i] = p->GetOutcome();
                    }
                    launched[player][i] = now;
                }
            }
        }
        run.m_Draws = gAIRand.GetDrawCount() - draws;
        run.m_Snapshot.resize(kAISyncSnapshotBytes);
        gAIManager.FillSyncSnapshot(run.m_Snapshot.data());
        for (int player = 0; player < 4; ++player) {
            const Player* p = gPlayerManager.GetPlayer(player);
            const int left = p && gPlayerManager.IsPlayerActive(player) && !p->IsDead();
            for (int other = 0; other < player && left; ++other) {
                const Player* q = gPlayerManager.GetPlayer(other);
                if (q && gPlayerManager.IsPlayerActive(other) && !q->IsDead() && !gPlayerManager.AreAllies(player, other))
                    run.m_LeftAllied = 0;
            }
            run.m_PlayersLeft += left;
        }
        gPlayerManager.SetLocalPlayerId(0);
        gSelectionManager.SetLocalPlayer(0);
        this->EndGame();
        gAIPlayerProfileManager.Reset();
        return run;
    }
    static void PrintLaunches(const char* what, uint32_t turns, const FourRun& run) {
        std::printf("four computer players, %s, %u turns: %d players left, %u draws; launches by mission:", what,
                    turns, run.m_PlayersLeft, run.m_Draws);
        for (const auto& [mission, n] : run.m_LaunchesByMission) std::printf(" %d:%u", mission, n);
        std::printf("\n  ended parties by mission (goal reached / enemy met / neither):");
        for (const auto& [mission, o] : run.m_OutcomesByMission)
            std::printf(" %d:%u/%u/%u", mission, o.m_Succeeded, o.m_Engaged, o.m_Neither);
        std::printf("\n");
    }
    // Both runs play the turns asked, or a game decided before them ends at the same turn in both.
    static void ExpectAlike(const FourRun& a, const FourRun& b, uint32_t turns) {
        ASSERT_EQ(a.m_SyncValues.size(), b.m_SyncValues.size());
        ASSERT_EQ(a.m_DecidedAt, b.m_DecidedAt);
        ASSERT_TRUE(a.m_SyncValues.size() == turns || a.m_DecidedAt != 0)
            << "a game still undecided stopped at turn " << a.m_SyncValues.size();
        for (uint32_t t = 0; t < uint32_t(a.m_SyncValues.size()); ++t)
            ASSERT_EQ(a.m_SyncValues[t], b.m_SyncValues[t]) << "turn " << t + 1;
        EXPECT_EQ(a.m_Draws, b.m_Draws);
        EXPECT_GT(a.m_Draws, 0u);
        EXPECT_EQ(a.m_Snapshot, b.m_Snapshot);
        EXPECT_EQ(a.m_LaunchesByMission, b.m_LaunchesByMission);
        EXPECT_TRUE(a.m_OutcomesByMission == b.m_OutcomesByMission);
    }
};

} // namespace skirmish_test
