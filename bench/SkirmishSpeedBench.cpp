// The demo skirmish played headless as fast as it goes: the game folder that the demo build script
// makes, its two-player skirmish set-up (victory by units), the starting armies without their
// peasants, the human side's army sent at the other side at turn 0, the simulation's turns on the null
// back end with no sound, a game clock 100 ms on at every pass, until one side has fallen and the
// game has ended (or 6,000 game turns). It prints the game turns played, game turns a second of
// processor time, that as a multiple of real time (10 turns a second), and the last turn's sync
// value; the game is played twice, and both runs (and any other run of the program) print the
// same turns and sync value. There is no independent implementation of the game to compare
// against: the aim is 300 times real time.
//
//   SkirmishSpeedBench [GAME_DIR]
// GAME_DIR defaults to build/ci/demo-game (scripts/build-demo.sh --shared build/ci build/ci/demo-game).
#include "DemoGameBench.h"
#include "ProcessorClock.h"

#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "units/Unit.h"

#include <vector>

namespace {

constexpr uint32_t kTurnBound = 6000;

// The soldiers alone: the peasants that start with them are taken off the map.
void RemoveStartingPeasants() {
    std::vector<Unit*> peasants;
    for (int32_t player = 0; player < 2; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (p->IsPeasant()) peasants.push_back(p);
    }
    for (Unit* p : peasants) gUnitManager.FreeUnit(p);
}

// The human side's army selected and sent at the other side's first unit, as a player would.
void OrderAttack() {
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pTarget = gUnitManager.GetFirstPlayerUnit(1, cursor);
    if (!pTarget) return;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        gNetCommands.WriteSelectUnit(p->GetHandle());
    gNetCommands.WriteUnitTargetCommand(0, pTarget);
}

struct Run {
    uint32_t m_Turns = 0;
    uint32_t m_LastSync = 0;
    uint32_t m_DecidedAt = 0, m_EndTurn = 0; // the game turn the game was won, the turn it ended
    int m_Winner = -1; // the player still standing, -1 for none
    double m_Seconds = 0.0;
};

// One game from the set-up record to its end.
int PlayOnce(demo_game_bench::DemoGame& game, Run& run) {
    if (!game.ApplySetup() || game.Begin() != 1) return 0;
    RemoveStartingPeasants();
    OrderAttack();
    const double start = bench_clock::ThreadMs();
    while (!IsSimulationGameOver() && gSyncChecksumRing.GetLastTurn() < kTurnBound) {
        game.Pass(100);
        if (!run.m_DecidedAt && gTurns.IsGameWon()) {
            run.m_DecidedAt = gTurns.GetGameTurn();
            run.m_EndTurn = gTurns.GetEndTurn();
            for (int32_t p = 0; p < 2; ++p)
                if (gPlayerManager.GetPlayer(p) && !gPlayerManager.GetPlayer(p)->IsDead()) run.m_Winner = p;
        }
    }
    run.m_Seconds = (bench_clock::ThreadMs() - start) / 1000.0;
    run.m_Turns = gSyncChecksumRing.GetLastTurn();
    run.m_LastSync = gSyncChecksumRing.Get(run.m_Turns);
    game.End();
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    demo_game_bench::DemoGame game;
    if (!game.Start("SkirmishSpeedBench", argc > 1 ? argv[1] : nullptr)) return 1;
    std::printf("The demo skirmish, headless (null back end, no sound), to its end:\n");
    Run runs[2];
    for (int i = 0; i < 2; ++i) {
        if (!PlayOnce(game, runs[i])) return !game.Fail("the game did not start");
        const Run& r = runs[i];
        const double perSecond = r.m_Seconds > 0.0 ? r.m_Turns / r.m_Seconds : 0.0;
        std::printf("  run %d: %u game turns in %.3f s of processor time: %.0f turns a second, %.0f x real time (aim: 300 x); "
                    "won at turn %u by player %d, ended at turn %u; last sync value %08x\n",
                    i + 1, r.m_Turns, r.m_Seconds, perSecond, perSecond / 10.0, r.m_DecidedAt, r.m_Winner, r.m_EndTurn,
                    r.m_LastSync);
    }
    const int alike = runs[0].m_Turns == runs[1].m_Turns && runs[0].m_LastSync == runs[1].m_LastSync &&
                      runs[0].m_DecidedAt == runs[1].m_DecidedAt && runs[0].m_Winner == runs[1].m_Winner;
    std::printf("  the two runs %s\n", alike ? "agree" : "DIFFER");
    game.Stop();
    return alike ? 0 : 1;
}
