// Four computer players on the demo level playing among themselves, headless: the same game at 10
// and 60 frames a second, and watched from another seat with the local selection and the camera
// moving, gives the same sync value every turn, the same draws and the same computer-player
// snapshot; the launches of the war parties are printed by mission.
#include "FourComputersFixture.h"

#include "render/GameCamera.h"

#include <algorithm>
#include <cstdio>

namespace skirmish_test {

TEST_F(FourComputers, PlayAlikeAtTenAndSixtyFramesASecond) {
    constexpr uint32_t kTurns = 6000;
    const FourRun a = PlayFour(kTurns, {100});
    const FourRun b = PlayFour(kTurns, {16, 17, 17});
    ExpectAlike(a, b, kTurns);
    PrintLaunches("10 and 60 frames a second", kTurns, a);
}

// Watched from player 2's seat with the camera sweeping the map, the game is the game watched
// from player 0's seat: every turn's sync value, the draws, the snapshot and the launches. With
// the local selection also taking another of player 2's units every slice, the game is the one
// in which player 2 sends the same selection commands with nothing selected on this machine:
// the local selection reaches the game only as the commands it writes. Those commands do change
// the game (every peer holds the replicated selection, a unit in it stands ready when idle).
TEST_F(FourComputers, PlayAlikeFromAnotherSeatWithTheCameraAndSelectionMoving) {
    constexpr uint32_t kTurns = 6000;
    const FourRun a = PlayFour(kTurns, {100});
    uint32_t selected = 0;
    // local: select through the local selection; else write the commands it would write.
    auto watch = [&selected](bool select, bool local) {
        return [&selected, select, local](uint32_t t) {
            gPlayerManager.SetLocalPlayerId(2);
            gSelectionManager.SetLocalPlayer(2);
            const float f = float(t % 1000) / 1000.0f;
            gGameCamera.SetTarget(20.0f + 200.0f * f, 220.0f - 200.0f * f);
            gGameCamera.ForceViewChanged();
            if (!select) return;
            if (local) gSelectionManager.DeselectAllUnits();
            else gNetCommands.WriteClearUnitSelection();
            std::vector<Unit*> own;
            K_List<Unit*>::Node* cursor = nullptr;
            for (Unit* p = gUnitManager.GetFirstPlayerUnit(2, cursor); p; p = gUnitManager.GetNextPlayerUnit(2, cursor))
                if (!p->IsDeadOrDying()) own.push_back(p);
            if (own.empty()) return;
            Unit* pPick = own[(t / 50) % own.size()];
            if (local) {
                gSelectionManager.SelectUnit(pPick);
                selected += pPick->m_Selected;
            } else if (!pPick->m_Garrisoned && pPick->GetCurrentOrderType() != 0) {
                gNetCommands.WriteSelectUnit(pPick->GetHandle());
            }
        };
    };
    const FourRun b = PlayFour(kTurns, {100}, watch(false, true));
    ExpectAlike(a, b, kTurns);
    PrintLaunches("from another seat", kTurns, b);
    const FourRun c = PlayFour(kTurns, {100}, watch(true, true));
    EXPECT_GT(selected, 0u) << "the local selection never held a unit";
    const FourRun d = PlayFour(kTurns, {100}, watch(true, false));
    ExpectAlike(c, d, kTurns);
    EXPECT_NE(c.m_SyncValues, a.m_SyncValues) << "the selection never reached the game";
}

// The computer players keep their idle-army and free-fighter lists while no unit's orders or
// standing changed: over a played game (fights, garrisons, war parties gathering, launching and
// ending, units trained and killed) every kept answer is what walking the player's units gives,
// list and order alike, and keeping answers most calls.
TEST_F(FourComputers, KeptIdleListsAreWhatTheWalkGives) {
    constexpr uint32_t kTurns = 6000;
    AI::SetIdleListCheck(1);
    const FourRun a = PlayFour(kTurns, {100});
    const uint32_t kept = AI::GetIdleListsKept(), walked = AI::GetIdleListsWalked();
    const uint32_t wrong = AI::GetIdleListsWrong();
    AI::SetIdleListCheck(0);
    std::printf("idle lists over %u turns: %u kept, %u walked\n", kTurns, kept, walked);
    EXPECT_EQ(wrong, 0u) << "of " << kept << " kept answers";
    EXPECT_GT(kept, 0u);
    EXPECT_GT(a.m_Draws, 0u);
}

// Points won in fights pay for research: a side starts a technique once its points of the
// technique's kind exceed its cost by more than 2. The demo's techniques (0 and 1 for clan 0, 55
// and 56 for clan 5) are paid in yang, which both clans earn; nothing but fights gives a computer
// player points here.
TEST_F(FourComputers, AComputerPlayerResearchesWithPointsWonInFights) {
    constexpr uint32_t kLimit = 12000;
    gAIPlayerProfileManager.Load();
    StartFour();
    std::vector<uint32_t> values;
    uint32_t startedAt = 0, mostYang = 0;
    int32_t who = -1, what = -1;
    for (uint32_t t = 0; t < kLimit && !startedAt; t += 50) {
        values = Play(t + 50, {100}, values);
        for (int32_t player = 0; player < 4 && !startedAt; ++player) {
            const Player* p = gPlayerManager.GetPlayer(player);
            if (!p) continue;
            mostYang = std::max(mostYang, p->GetYang() + p->GetInvestedPoints());
            for (int32_t k = 0; k < kTechniqueCount && !startedAt; ++k)
                if (p->HasTechnique(k) || p->IsTechniqueInProgress(k)) {
                    startedAt = t + 50;
                    who = player;
                    what = k;
                }
        }
    }
    const int32_t clan = who >= 0 ? gPlayerManager.GetPlayer(who)->GetClan() : -1;
    std::printf("research: technique %d by player %d (clan %d) by turn %u; most yang %u\n", what, who, clan,
                startedAt, mostYang);
    gPlayerManager.SetLocalPlayerId(0);
    gSelectionManager.SetLocalPlayer(0);
    EndGame();
    gAIPlayerProfileManager.Reset();
    ASSERT_NE(startedAt, 0u) << "no computer player researched within " << kLimit << " turns; most yang "
                             << mostYang;
    EXPECT_TRUE((clan == 0 && (what == 0 || what == 1)) || (clan == 5 && (what == 55 || what == 56)))
        << "clan " << clan << ", technique " << what;
    EXPECT_GT(startedAt, 600u) << "a technique before a minute of game time: points come too cheaply";
}

// A town is razed to its last building: victory mode 1 then takes its side out of the game (the
// demo's ruins are removed after their fade; a ruin that stayed kept the side in for ever).
TEST_F(FourComputers, ATownIsRazedAndItsSideLeavesTheGame) {
    constexpr uint32_t kLimit = 20000;
    const FourRun run = PlayFour(kLimit, {100}, nullptr, true);
    PrintLaunches("razing", uint32_t(run.m_SyncValues.size()), run);
    EXPECT_LT(run.m_PlayersLeft, 4) << "no side fell within " << kLimit << " turns";
    EXPECT_GT(run.m_LaunchesByMission.size(), 0u) << "no war party ever set out";
}

// The game the four play is decided: one side (the players left all allies) is left before
// 20,000 turns (33 minutes of game time). The launches and the ended parties are printed by
// mission, so a mission that never runs shows.
TEST_F(FourComputers, PlayToADecidedEnd) {
    constexpr uint32_t kLimit = 20000;
    const FourRun run = PlayFour(kLimit, {100}, nullptr, true);
    PrintLaunches("to the end", uint32_t(run.m_SyncValues.size()), run);
    ASSERT_NE(run.m_DecidedAt, 0u) << "no side won within " << kLimit << " turns";
    EXPECT_GE(run.m_PlayersLeft, 1);
    EXPECT_EQ(run.m_LeftAllied, 1) << "sides still at war when the game ended";
}

} // namespace skirmish_test
