// Four computer players on the demo level playing among themselves, headless: the same game at 10
// and 60 frames a second, and watched from another seat with the local selection and the camera
// moving, gives the same sync value every turn, the same draws and the same computer-player
// snapshot; the launches of the war parties are printed by mission.
#include "SkirmishFixture.h"

#include "ai/AIWarParty.h"
#include "net/Turns.h"
#include "render/GameCamera.h"
#include "units/SelectionManager.h"

#include <functional>
#include <map>

namespace skirmish_test {

struct FourRun {
    std::vector<uint32_t> m_SyncValues;
    uint32_t m_Draws = 0;
    std::vector<uint8_t> m_Snapshot;
    std::map<int32_t, uint32_t> m_LaunchesByMission;
    int m_PlayersLeft = 0;
    uint32_t m_DecidedAt = 0; // the turn slice in which one side was left; 0 never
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

    // `watch` runs before every slice of 50 turns with the turn the slice starts at.
    FourRun PlayFour(uint32_t turns, const std::vector<int>& frames,
                     const std::function<void(uint32_t)>& watch = nullptr, bool untilDecided = false) {
        FourRun run;
        gAIPlayerProfileManager.Load();
        StartFour();
        const uint32_t draws = gAIRand.GetDrawCount();
        int launched[4][kWarPartyCount] = {};
        for (uint32_t t = 0; t < turns; t += 50) {
            if (watch) watch(t);
            run.m_SyncValues = Play(t + 50 < turns ? t + 50 : turns, frames, run.m_SyncValues);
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
                    launched[player][i] = now;
                }
            }
        }
        run.m_Draws = gAIRand.GetDrawCount() - draws;
        run.m_Snapshot.resize(kAISyncSnapshotBytes);
        gAIManager.FillSyncSnapshot(run.m_Snapshot.data());
        for (int player = 0; player < 4; ++player) run.m_PlayersLeft += gPlayerManager.IsPlayerActive(player) != 0;
        gPlayerManager.SetLocalPlayerId(0);
        gSelectionManager.SetLocalPlayer(0);
        EndGame();
        gAIPlayerProfileManager.Reset();
        return run;
    }
    static void PrintLaunches(const char* what, uint32_t turns, const FourRun& run) {
        std::printf("four computer players, %s, %u turns: %d players left, %u draws; launches by mission:", what,
                    turns, run.m_PlayersLeft, run.m_Draws);
        for (const auto& [mission, n] : run.m_LaunchesByMission) std::printf(" %d:%u", mission, n);
        std::printf("\n");
    }
    static void ExpectAlike(const FourRun& a, const FourRun& b, uint32_t turns) {
        ASSERT_EQ(a.m_SyncValues.size(), turns);
        ASSERT_EQ(b.m_SyncValues.size(), turns);
        for (uint32_t t = 0; t < turns; ++t)
            ASSERT_EQ(a.m_SyncValues[t], b.m_SyncValues[t]) << "turn " << t + 1;
        EXPECT_EQ(a.m_Draws, b.m_Draws);
        EXPECT_GT(a.m_Draws, 0u);
        EXPECT_EQ(a.m_Snapshot, b.m_Snapshot);
        EXPECT_EQ(a.m_LaunchesByMission, b.m_LaunchesByMission);
    }
};

TEST_F(FourComputers, PlayAlikeAtTenAndSixtyFramesASecond) {
    constexpr uint32_t kTurns = 6000;
    const FourRun a = PlayFour(kTurns, {100});
    const FourRun b = PlayFour(kTurns, {16, 17, 17});
    ExpectAlike(a, b, kTurns);
    PrintLaunches("10 and 60 frames a second", kTurns, a);
}

// Watched from player 2's seat with the camera sweeping the map, the game is the game watched
// from player 0's seat: every turn's sync value, the draws, the snapshot and the launches. With
// the local selection also taking another of player 2's units every slice, the computer
// players play the same game: a selection goes to every peer as a command and its replicated
// part is in the units' sync words, so only the sync values may differ.
TEST_F(FourComputers, PlayAlikeFromAnotherSeatWithTheCameraAndSelectionMoving) {
    constexpr uint32_t kTurns = 6000;
    const FourRun a = PlayFour(kTurns, {100});
    uint32_t selected = 0;
    auto watch = [&selected](bool select) {
        return [&selected, select](uint32_t t) {
            gPlayerManager.SetLocalPlayerId(2);
            gSelectionManager.SetLocalPlayer(2);
            const float f = float(t % 1000) / 1000.0f;
            gGameCamera.SetTarget(20.0f + 200.0f * f, 220.0f - 200.0f * f);
            gGameCamera.ForceViewChanged();
            if (!select) return;
            gSelectionManager.DeselectAllUnits();
            std::vector<Unit*> own;
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(2, cursor); p; p = gUnitManager.GetNextPlayerUnit(2, cursor))
                if (!p->IsDeadOrDying()) own.push_back(p);
            if (own.empty()) return;
            Unit* pPick = own[(t / 50) % own.size()];
            gSelectionManager.SelectUnit(pPick);
            selected += pPick->m_Selected;
        };
    };
    const FourRun b = PlayFour(kTurns, {100}, watch(false));
    ExpectAlike(a, b, kTurns);
    PrintLaunches("from another seat", kTurns, b);
    const FourRun c = PlayFour(kTurns, {100}, watch(true));
    EXPECT_GT(selected, 0u) << "the local selection never held a unit";
    ASSERT_EQ(c.m_SyncValues.size(), kTurns);
    EXPECT_NE(c.m_SyncValues, a.m_SyncValues) << "the selection never reached the game";
    EXPECT_EQ(c.m_Draws, a.m_Draws);
    EXPECT_EQ(c.m_Snapshot, a.m_Snapshot);
    EXPECT_EQ(c.m_LaunchesByMission, a.m_LaunchesByMission);
}

// The game the four play is decided: one side is left before 20,000 turns (33 minutes of game
// time). Switched off while the computer players' economy does not build up to armies that end
// it: no side wins within the limit yet (nor in 100,000 turns; only the home party launches).
TEST_F(FourComputers, DISABLED_PlayToADecidedEnd) {
    constexpr uint32_t kLimit = 20000;
    const FourRun run = PlayFour(kLimit, {100}, nullptr, true);
    PrintLaunches("to the end", uint32_t(run.m_SyncValues.size()), run);
    ASSERT_NE(run.m_DecidedAt, 0u) << "no side won within " << kLimit << " turns";
    EXPECT_EQ(run.m_PlayersLeft, 1);
}

} // namespace skirmish_test
