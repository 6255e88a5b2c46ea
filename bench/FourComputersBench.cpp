// Four computer players playing among themselves on the demo level, headless, as fast as it goes:
// the demo's four-player set-up (each side with its starting town), the simulation's turns on the null
// back end with no sound, a game clock 100 ms on at every pass, until the game is won or 20,000
// game turns have been played. It prints the game turns played, game turns a second of processor
// time, that as a multiple of real time (10 turns a second; aim: 300 x), the slowest pass in ms of
// processor time, the turn the game was won (0: not won) and the last turn's sync value; the game
// is played twice, and both runs (and any other run of the program) print the same turns and sync
// value. There is no
// independent implementation of the game to compare against.
//
//   FourComputersBench [GAME_DIR]
// GAME_DIR defaults to build/ci/demo-game (scripts/build-demo.sh --shared build/ci build/ci/demo-game).
#include "DemoGameBench.h"
#include "ProcessorClock.h"

#include "ai/AIPlayerProfileManager.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"

namespace {

constexpr uint32_t kTurnBound = 20000;

struct Run {
    uint32_t m_Turns = 0;
    uint32_t m_LastSync = 0;
    uint32_t m_DecidedAt = 0;
    double m_Seconds = 0.0;
    double m_SlowestMs = 0.0;
};

int PlayOnce(demo_game_bench::DemoGame& game, Run& run) {
    gAIPlayerProfileManager.Load(); // the game folder's profiles, as start-up reads them
    if (!game.ApplySetup()) return 0;
    gGameSetup.m_GameType = 1; // every side with its starting town
    if (game.Begin() != 1) return 0;
    const double start = bench_clock::ThreadMs();
    while (!IsSimulationGameOver() && gSyncChecksumRing.GetLastTurn() < kTurnBound) {
        const double before = bench_clock::ThreadMs();
        game.Pass(100);
        const double ms = bench_clock::ThreadMs() - before;
        if (ms > run.m_SlowestMs) run.m_SlowestMs = ms;
        if (!run.m_DecidedAt && gTurns.IsGameWon()) run.m_DecidedAt = gTurns.GetGameTurn();
    }
    run.m_Seconds = (bench_clock::ThreadMs() - start) / 1000.0;
    run.m_Turns = gSyncChecksumRing.GetLastTurn();
    run.m_LastSync = gSyncChecksumRing.Get(run.m_Turns);
    game.End();
    gAIPlayerProfileManager.Reset();
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    demo_game_bench::DemoGame game;
    if (!game.Start("FourComputersBench", argc > 1 ? argv[1] : nullptr)) return 1;
    std::printf("Four computer players on the demo level, headless (null back end, no sound):\n");
    Run runs[2];
    for (int i = 0; i < 2; ++i) {
        if (!PlayOnce(game, runs[i])) return !game.Fail("the game did not start");
        const Run& r = runs[i];
        const double perSecond = r.m_Seconds > 0.0 ? r.m_Turns / r.m_Seconds : 0.0;
        std::printf("  run %d: %u game turns in %.3f s of processor time: %.0f turns a second, %.0f x real time (aim: 300 x); "
                    "slowest pass %.2f ms; won at turn %u; last sync value %08x\n",
                    i + 1, r.m_Turns, r.m_Seconds, perSecond, perSecond / 10.0, r.m_SlowestMs, r.m_DecidedAt,
                    r.m_LastSync);
    }
    const int alike = runs[0].m_Turns == runs[1].m_Turns && runs[0].m_LastSync == runs[1].m_LastSync &&
                      runs[0].m_DecidedAt == runs[1].m_DecidedAt;
    std::printf("  the two runs %s\n", alike ? "agree" : "DIFFER");
    game.Stop();
    return alike ? 0 : 1;
}
