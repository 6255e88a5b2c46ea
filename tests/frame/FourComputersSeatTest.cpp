// Four computer players on the demo level as the frame runs it, watched from another seat: the
// local player, its selection and the camera moving change nothing in the game but through the
// commands the selection writes.
#include "SkirmishFixture.h"

#include "game/FourComputersFixture.h"
#include "render/GameCamera.h"

namespace skirmish_test {

using FourComputers = FourComputersOn<Skirmish>;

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

} // namespace skirmish_test
