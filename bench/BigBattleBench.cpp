// A big battle on the demo level, headless, as fast as it goes: the demo's four-computer set-up
// turned into 2, 4 or 8 sides (the first the local human, the rest computer players, each with its
// starting town; the level has four starts, so sides five to eight are the game's spare player
// slots, armies with no town and nobody playing them), the starting units taken off the map and N
// soldiers a side (three swordsmen to every archer of the side's clan) placed in blocks on a ring
// around the middle of the map, every soldier sent at the soldier facing it in the next side's
// block. The frame's passes run on the null back end with no sound and a game clock 100 ms on at
// every pass, until one side alone has soldiers standing or the turn bound is reached. Then the
// four computer players' economy game of the demo level (each side with its starting town, until it
// is won or its turn bound).
//
// Printed per size: the game turns played, game turns a second of processor time as a multiple
// of real time (10 turns a second), the slowest turn in ms of processor time, the turn cost's
// growth against the smallest size, and the last turn's sync value; for the economy game, its
// slowest pass. Processor time is this thread's (CLOCK_THREAD_CPUTIME_ID): other work on the
// machine does not move it. The last line is the 800-unit case (or the last size when there is
// none):  units 800 xrealtime R worstturn W sync S
// Aims (one core): at 800 units at least 60 x real time and no turn over 20 ms; turn cost from
// 100 to 1,600 units growing no faster than n log n; the economy game's slowest pass under 10 ms.
// The program exits 0 when every game started and played (the aims are reported, not enforced).
//
//   BigBattleBench [--game DIR] [--turns T] [--economy-turns T] [--no-economy] [--syncs FILE]
//                  [PLAYERS:N ...]
// The sizes default to 2:50 2:100 4:100 8:100 8:200 (100, 200, 400, 800 and 1,600 units); T
// defaults to 600 battle turns (a minute of game time) and 20,000 economy turns. --syncs writes
// every turn's sync value of every game to FILE ("units turn value" a line, units 0 for the
// economy game), to compare two builds turn for turn.
#include "DemoGameBench.h"
#include "ProcessorClock.h"

#include "ai/AIPlayerProfileManager.h"
#include "buildings/Player.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "units/Unit.h"
#include "world/PathingGroup.h"
#include "world/SectorMap.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using bench_clock::ThreadMs;

FILE* g_pSyncs = nullptr; // every turn's sync value, when asked for

struct Size {
    int m_Players = 2;
    int m_Soldiers = 50; // a side
};

struct Options {
    const char* m_Game = nullptr;
    uint32_t m_Turns = 600;
    uint32_t m_EconomyTurns = 20000;
    int m_Economy = 1;
    const char* m_Syncs = nullptr;
    std::vector<Size> m_Sizes;
};

struct Result {
    Size m_Size;
    uint32_t m_Units = 0, m_Turns = 0, m_Left = 0;
    double m_CpuMs = 0.0, m_WorstMs = 0.0;
    uint32_t m_LastSync = 0;
};

constexpr uint32_t kClans[4] = {0, 5, 2, 3};
constexpr int kLevelStarts = 4; // the demo level's start positions
int32_t Swordsman(uint32_t clan) {
    return clan == 5 ? 52 : clan == 2 ? 44 : clan == 3 ? 25 : 1;
}
int32_t Archer(uint32_t clan) {
    return clan == 5 ? 53 : clan == 2 ? 45 : clan == 3 ? 26 : 2;
}

// The set-up record for `players` sides (at most the level's four), every side on its own with
// its starting town.
int SetUpSides(demo_game_bench::DemoGame& game, int players) {
    if (!game.ApplySetup()) return 0;
    for (int slot = 0; slot < kGameSetupPlayingSlots; ++slot) {
        GameSetupSlot& s = gGameSetup.m_Slots[slot];
        if (slot >= players) {
            s.m_InUse = 0;
            s.m_State = kSlotOpen;
            continue;
        }
        s.m_InUse = 1;
        s.m_Clan = kClans[slot];
        s.m_Team = 0;
        s.m_Colour = uint16_t(slot);
        s.m_State = slot == 0 ? kSlotHuman : kSlotComputer;
        s.m_Name = K_String(slot == 0 ? "Akemi" : "Computer");
    }
    gGameSetup.m_PlayerCount = gGameSetup.CountPlayers();
    return gGameSetup.m_PlayerCount == uint32_t(players);
}

// Every unit the game started with is taken off the map: the armies are the bench's own.
void RemoveStartingUnits() {
    std::vector<Unit*> units;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
        units.push_back(n->m_Data);
    for (Unit* p : units) gUnitManager.FreeUnit(p);
}

int IsWalkable(float x, float y) {
    const SectorMap* pMap = GetPathingWorld().m_pWalkerMap;
    return pMap && pMap->FindSector(x, y) != kNoSector;
}

// The sides' blocks on a ring around the middle, 2 apart in rows of 10 (a tenth of the side for
// larger sides) facing the middle, on the walkable spots of each block's place. Per side, its
// soldiers in placing order.
int PlaceArmies(const Size& size, std::vector<std::vector<Unit*>>& sides) {
    TerrainSeam& terrain = *gWorldSeams.m_pTerrain;
    const float width = terrain.GetWorldWidth(), height = terrain.GetWorldHeight();
    const float cx = 0.5f * width, cy = 0.5f * height;
    const float ring = 0.18f * (width < height ? width : height);
    K_Quaternion facing;
    facing.SetIdentity();
    sides.assign(size_t(size.m_Players), {});
    for (int p = 0; p < size.m_Players; ++p) {
        const uint32_t clan = kClans[p % 4];
        const float angle = 6.2831853f * float(p) / float(size.m_Players);
        const float ax = std::cos(angle), ay = std::sin(angle); // outward
        const float bx = -ay, by = ax;                          // along the front
        const int across = size.m_Soldiers > 100 ? size.m_Soldiers / 10 : 10;
        int placed = 0;
        for (int k = 0; placed < size.m_Soldiers && k < size.m_Soldiers * 8; ++k) {
            const float row = float(k / across),
                        column = float(k % across) - 0.5f * float(across - 1);
            const float x = cx + ax * (ring + 2.0f * row) + bx * 2.0f * column;
            const float y = cy + ay * (ring + 2.0f * row) + by * 2.0f * column;
            if (x < 4.0f || y < 4.0f || x > width - 4.0f || y > height - 4.0f || !IsWalkable(x, y))
                continue;
            const int32_t type = placed % 4 == 3 ? Archer(clan) : Swordsman(clan);
            Unit* pUnit = gUnitManager.CreateUnit(type, p, K_Vector3(x, y, terrain.GetHeight(x, y)),
                                                  facing, -1);
            if (!pUnit) return 0;
            sides[size_t(p)].push_back(pUnit);
            ++placed;
        }
        if (placed < size.m_Soldiers) {
            std::fprintf(
                stderr,
                "BigBattleBench: side %d: %d of %d soldiers placed on the %.0f x %.0f map\n", p,
                placed, size.m_Soldiers, width, height);
            return 0;
        }
    }
    return 1;
}

// Each soldier at the one of the same place in the next side's block, as a commanded attack.
void SendToFight(std::vector<std::vector<Unit*>>& sides) {
    for (size_t p = 0; p < sides.size(); ++p) {
        std::vector<Unit*>& enemies = sides[(p + 1) % sides.size()];
        for (size_t i = 0; i < sides[p].size(); ++i)
            sides[p][i]->OrderAttack(enemies[i % enemies.size()], 1, 0, 0, 0);
    }
}

// Sides with a living soldier, and the living soldiers.
int SidesStanding(int players, uint32_t* pUnits) {
    int standing = 0;
    uint32_t units = 0;
    for (int p = 0; p < players; ++p) {
        uint32_t mine = 0;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(p, cursor); u;
             u = gUnitManager.GetNextPlayerUnit(p, cursor))
            mine += !u->IsDeadOrDying() && !u->IsPeasant();
        standing += mine > 0;
        units += mine;
    }
    if (pUnits) *pUnits = units;
    return standing;
}

// Runs passes until `done` or the bound; the processor time of each pass that ran a turn.
template <class Done>
void Play(demo_game_bench::DemoGame& game, uint32_t bound, Result& r, Done done) {
    uint32_t last = gSyncChecksumRing.GetLastTurn();
    const uint32_t first = last;
    while (!IsSimulationGameOver() && last - first < bound && !done()) {
        const double start = ThreadMs();
        game.Pass(100);
        const double ms = ThreadMs() - start;
        r.m_CpuMs += ms;
        const uint32_t now = gSyncChecksumRing.GetLastTurn();
        if (now == last) continue;
        if (g_pSyncs)
            for (uint32_t t = last + 1; t <= now; ++t)
                std::fprintf(g_pSyncs, "%u %u %08x\n", r.m_Units, t, gSyncChecksumRing.Get(t));
        const double perTurn = ms / double(now - last);
        if (perTurn > r.m_WorstMs) r.m_WorstMs = perTurn;
        r.m_Turns += now - last;
        last = now;
    }
    r.m_LastSync = gSyncChecksumRing.Get(last);
}

int Battle(demo_game_bench::DemoGame& game, const Options& options, const Size& size, Result& r) {
    r.m_Size = size;
    gAIPlayerProfileManager.Load();
    if (!SetUpSides(game, size.m_Players < kLevelStarts ? size.m_Players : kLevelStarts))
        return game.Fail("the sides cannot be set up");
    if (game.Begin() != 1) return game.Fail("the battle did not start");
    gTurns.SetEndChecksEnabled(0);
    RemoveStartingUnits();
    std::vector<std::vector<Unit*>> sides;
    if (!PlaceArmies(size, sides)) {
        game.End();
        return game.Fail("the armies could not be placed");
    }
    SendToFight(sides);
    r.m_Units = uint32_t(size.m_Players * size.m_Soldiers);
    Play(game, options.m_Turns, r, [&] { return SidesStanding(size.m_Players, nullptr) < 2; });
    SidesStanding(size.m_Players, &r.m_Left);
    game.End();
    gAIPlayerProfileManager.Reset();
    return 1;
}

int EconomyGame(demo_game_bench::DemoGame& game, const Options& options, Result& r,
                uint32_t& wonAt) {
    gAIPlayerProfileManager.Load();
    if (!game.ApplySetup()) return 0;
    gGameSetup.m_GameType = 1; // every side with its starting town
    if (game.Begin() != 1) return 0;
    wonAt = 0;
    Play(game, options.m_EconomyTurns, r, [&] {
        if (!wonAt && gTurns.IsGameWon()) wonAt = gTurns.GetGameTurn();
        return 0;
    });
    game.End();
    gAIPlayerProfileManager.Reset();
    return 1;
}

double XRealTime(const Result& r) {
    return r.m_CpuMs > 0.0 ? double(r.m_Turns) * 100.0 / r.m_CpuMs : 0.0;
}

int ReadOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--game") && i + 1 < argc) {
            o.m_Game = argv[++i];
        } else if (!std::strcmp(a, "--turns") && i + 1 < argc) {
            o.m_Turns = uint32_t(std::max(1, std::atoi(argv[++i])));
        } else if (!std::strcmp(a, "--economy-turns") && i + 1 < argc) {
            o.m_EconomyTurns = uint32_t(std::max(1, std::atoi(argv[++i])));
        } else if (!std::strcmp(a, "--syncs") && i + 1 < argc) {
            o.m_Syncs = argv[++i];
        } else if (!std::strcmp(a, "--no-economy")) {
            o.m_Economy = 0;
        } else {
            Size s;
            if (std::sscanf(a, "%d:%d", &s.m_Players, &s.m_Soldiers) != 2 || s.m_Players < 2 ||
                s.m_Players > kGameSetupPlayingSlots || s.m_Soldiers < 1 || s.m_Soldiers > 1000) {
                std::fprintf(
                    stderr,
                    "BigBattleBench: '%s' is not PLAYERS:SOLDIERS (2..8 players, 1..1000 a side)\n",
                    a);
                return 0;
            }
            o.m_Sizes.push_back(s);
        }
    }
    if (o.m_Sizes.empty()) o.m_Sizes = {{2, 50}, {2, 100}, {4, 100}, {8, 100}, {8, 200}};
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ReadOptions(argc, argv, options)) return 1;
    if (options.m_Syncs && !(g_pSyncs = std::fopen(options.m_Syncs, "w"))) {
        std::fprintf(stderr, "BigBattleBench: %s cannot be written\n", options.m_Syncs);
        return 1;
    }
    demo_game_bench::DemoGame game;
    if (!game.Start("BigBattleBench", options.m_Game)) return 1;
    std::printf(
        "A big battle on the demo level, headless (null back end, no sound), at most %u turns; "
        "processor time of this thread:\n",
        options.m_Turns);
    std::vector<Result> results;
    for (const Size& size : options.m_Sizes) {
        Result r;
        if (!Battle(game, options, size, r)) return 1;
        results.push_back(r);
        const double perTurn = r.m_Turns ? r.m_CpuMs / r.m_Turns : 0.0;
        const Result& base = results.front();
        const double basePerTurn = base.m_Turns ? base.m_CpuMs / base.m_Turns : 0.0;
        const double n = double(r.m_Units), n0 = double(base.m_Units);
        const double nlogn = n0 > 1.0 ? (n * std::log(n)) / (n0 * std::log(n0)) : 1.0;
        std::printf("  %d sides x %3d = %4u units: %5u turns, %5u soldiers left, %8.3f ms a turn, "
                    "%7.1f x real time, "
                    "worst turn %7.2f ms; growth x%.2f (n log n: x%.2f); last sync value %08x\n",
                    size.m_Players, size.m_Soldiers, r.m_Units, r.m_Turns, r.m_Left, perTurn,
                    XRealTime(r), r.m_WorstMs, basePerTurn > 0.0 ? perTurn / basePerTurn : 0.0,
                    nlogn, r.m_LastSync);
    }
    if (options.m_Economy) {
        Result r;
        uint32_t wonAt = 0;
        if (!EconomyGame(game, options, r, wonAt))
            return !game.Fail("the economy game did not start");
        std::printf("  four computer players' economy game: %u turns, %.1f x real time, slowest "
                    "pass %.2f ms "
                    "(aim: under 10 ms); won at turn %u; last sync value %08x\n",
                    r.m_Turns, XRealTime(r), r.m_WorstMs, wonAt, r.m_LastSync);
    }
    game.Stop();
    if (g_pSyncs) std::fclose(g_pSyncs);
    const Result* pLast = &results.back();
    for (const Result& r : results)
        if (r.m_Units == 800) pLast = &r;
    std::printf("aims at 800 units: at least 60 x real time, no turn over 20 ms\n");
    std::printf("units %u xrealtime %.1f worstturn %.2f sync %08x\n", pLast->m_Units,
                XRealTime(*pLast), pLast->m_WorstMs, pLast->m_LastSync);
    return 0;
}
