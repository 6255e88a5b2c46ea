// Horses, towers and the living world on the demo level, headless: 400 wild horses, animals and
// creatures of the wild player among 400 soldiers of players 0 and 1, 40 of them riding tame
// horses and 20 manning watchtowers. Reported: the processor time of a game turn (the mean, and
// the mean of the turns that ran the spawner's reaction pass, every 2 s) as a share of the 100 ms
// turn, beside the same game with the wild units standing idle and no reactions; then the
// reactions' question (the nearest living unit within 10 of each wild unit) answered through
// the unit sweep index, as the reactions ask it, beside a brute-force scan of every unit: the
// same answers, and the ratio of their times. Aim: the mean within 5 % of the turn, a reaction
// turn within 10 %.
#include "DemoGameBench.h"

#include "buildings/Building.h"
#include "buildings/MapSpawner.h"
#include "buildings/Player.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <time.h>
#include <vector>

namespace {

// The processor time this thread has used, in ms: a busy machine stretches the wall clock of a
// turn, not the work the turn does.
double ThreadMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1.0e6;
}

constexpr uint32_t kWild = 400;
constexpr uint32_t kSoldiers = 400;
constexpr uint32_t kRiders = 40;
constexpr uint32_t kTowers = 20;
constexpr uint32_t kTurns = 400;
constexpr float kHalfSide = 10.0f; // the reactions' square
constexpr int kQueryRounds = 50;

// The spawner's reactions switched off, for the idle game.
class NoReactions : public SpawnerServices {
public:
    void React(Unit*, int32_t) override {}
};
NoReactions sNoReactions;

struct TurnCost {
    double m_Mean = 0.0, m_ReactionMean = 0.0;
    uint32_t m_Turns = 0, m_ReactionTurns = 0;
    uint32_t m_Riding = 0, m_Manned = 0, m_WildLeft = 0;
};

int32_t TowerType(int32_t clan) {
    return clan == 2 ? 53 : clan == 3 ? 39 : clan == 5 ? 66 : 13;
}

// The armies, the riders' horses, the towers and the wild units at random spots of the map inside
// a 10-unit margin; riders seated at once, each tower's nearest soldier sent up it. 0 on failure.
int Populate(float width, float height, int idle) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> x(10.0f, width - 10.0f), y(10.0f, height - 10.0f);
    K_Quaternion facing;
    facing.SetIdentity();
    TerrainSeam& terrain = *gWorldSeams.m_pTerrain;
    auto at = [&]() {
        const float px = x(rng), py = y(rng);
        return K_Vector3(px, py, terrain.GetHeight(px, py));
    };
    std::vector<Unit*> soldiers;
    for (uint32_t i = 0; i < kSoldiers; ++i) {
        const int32_t player = int32_t(i % 2);
        Unit* p = gUnitManager.CreateUnit(player ? 52 : 1, player, at(), facing, -1);
        if (!p) return 0;
        soldiers.push_back(p);
    }
    for (uint32_t i = 0; i < kRiders; ++i) {
        Unit* pRider = soldiers[i];
        Unit* pHorse = gUnitManager.CreateUnit(79, pRider->m_Player, pRider->m_Position + K_Vector3(1.0f, 0.0f, 0.0f),
                                               facing, -1);
        if (!pHorse) return 0;
        pRider->MountAtOnce(uint32_t(pHorse->GetHandle()));
    }
    for (uint32_t i = 0; i < kTowers; ++i) {
        Unit* pGuard = soldiers[kRiders + i];
        const int32_t player = pGuard->m_Player;
        Building* pTower = gBuildingManager.CreateBuilding(TowerType(gPlayerManager.GetPlayer(player)->GetClan()),
                                                           player, -1, kBuildingComplete);
        if (!pTower) return 0;
        const float tx = pGuard->m_Position.x + 5.0f, ty = pGuard->m_Position.y;
        pTower->SetPosition(tx, ty, terrain.GetHeight(tx, ty));
        UnitOrder enter{};
        enter.m_Type = UnitOrders_EnterWatchtower;
        enter.m_Mode = 1;
        enter.m_Commanded = 1;
        enter.m_Params[0] = int32_t(pTower->GetHandle());
        pGuard->SetOrder(&enter);
    }
    const int32_t kWildTypes[3] = {81, 82, 55}; // wild horses, tameable animals, walking creatures
    for (uint32_t i = 0; i < kWild; ++i) {
        Unit* p = gUnitManager.CreateUnit(kWildTypes[i % 3], 9, at(), facing, -1);
        if (!p) return 0;
        if (idle) {
            UnitOrder stand{};
            stand.m_Type = UnitOrders_Idle;
            p->ClearOrders();
            p->SetOrder(&stand);
        }
    }
    return 1;
}

int Play(demo_game_bench::DemoGame& game, int idle, TurnCost& cost) {
    if (!game.ApplySetup() || StartGame() != 1) return !game.Fail("the skirmish did not start");
    gTurns.SetEndChecksEnabled(0);
    if (idle) gSpawnerServices = &sNoReactions;
    const float width = gWorldSeams.m_pTerrain->GetWorldWidth(), height = gWorldSeams.m_pTerrain->GetWorldHeight();
    if (!Populate(width, height, idle)) return !game.Fail("the armies and the wild units could not be placed");
    double total = 0.0, reactions = 0.0;
    uint32_t last = gSyncChecksumRing.GetLastTurn();
    const uint32_t end = last + kTurns;
    while (gInGameMarker.IsSet() && last < end) {
        const uint32_t pass = gMapSpawner.m_LastReactionPass;
        game.m_Clock.Advance(100);
        const double start = ThreadMs();
        gAppStateDispatcher.Run();
        const double ms = ThreadMs() - start;
        const uint32_t now = gSyncChecksumRing.GetLastTurn();
        if (now == last) continue; // a pass that ran no game turn
        total += ms;
        cost.m_Turns += now - last;
        if (gMapSpawner.m_LastReactionPass != pass) {
            reactions += ms;
            cost.m_ReactionTurns += now - last;
        }
        last = now;
    }
    cost.m_Mean = cost.m_Turns ? total / cost.m_Turns : 0.0;
    cost.m_ReactionMean = cost.m_ReactionTurns ? reactions / cost.m_ReactionTurns : 0.0;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        const Unit* p = n->m_Data;
        if (p->IsDeadOrDying()) continue;
        cost.m_Riding += p->m_Riding && p->m_pMount;
        cost.m_Manned += p->GetCurrentOrderType() == UnitOrders_InWatchtower;
        cost.m_WildLeft += p->m_Player == 9;
    }
    ResetSpawnerServices();
    return 1;
}

// The nearest living unit other than the wild one within the square, by the sweep index.
Unit* NearestByIndex(Unit& self) {
    struct Keys {
        uint32_t m_Count = 0;
        uint32_t m_Keys[kUnitPoolSize];
    };
    static Keys s_Keys;
    s_Keys.m_Count = 0;
    const K_Vector3 at = self.m_Position;
    gSweepIndexes[kSweepUnits].QueryRect(
        [](uint32_t key, void* pContext) {
            Keys& k = *static_cast<Keys*>(pContext);
            if (k.m_Count < kUnitPoolSize) k.m_Keys[k.m_Count++] = key;
            return 0;
        },
        &s_Keys, SweepRect{at.x - kHalfSide, at.y - kHalfSide, at.x + kHalfSide, at.y + kHalfSide});
    Unit* pBest = nullptr;
    float best = 0.0f;
    for (uint32_t i = 0; i < s_Keys.m_Count; ++i) {
        Unit* p = gUnitManager.GetUnitByIndex(s_Keys.m_Keys[i]);
        if (!p || p == &self || p->m_Released || p->IsDeadOrDying()) continue;
        const float dx = p->m_Position.x - at.x, dy = p->m_Position.y - at.y;
        if (std::fabs(dx) > kHalfSide || std::fabs(dy) > kHalfSide) continue;
        const float d = dx * dx + dy * dy;
        if (pBest && d >= best) continue;
        pBest = p;
        best = d;
    }
    return pBest;
}

// The same by walking every unit of the active list.
Unit* NearestByScan(Unit& self) {
    Unit* pBest = nullptr;
    float best = 0.0f;
    const K_Vector3 at = self.m_Position;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        Unit* p = n->m_Data;
        if (!p || p == &self || p->m_Released || p->IsDeadOrDying()) continue;
        const float dx = p->m_Position.x - at.x, dy = p->m_Position.y - at.y;
        if (std::fabs(dx) > kHalfSide || std::fabs(dy) > kHalfSide) continue;
        const float d = dx * dx + dy * dy;
        if (pBest && d >= best) continue;
        pBest = p;
        best = d;
    }
    return pBest;
}

} // namespace

int main(int argc, char** argv) {
    demo_game_bench::DemoGame game;
    if (!game.Start("HorseTowerBench", argc > 1 ? argv[1] : nullptr)) return 1;
    TurnCost living, idle;
    if (!Play(game, 0, living)) return 1;

    // The reactions' question over the living game as it stands at its end.
    std::vector<Unit*> wild;
    for (auto* n = gUnitManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext)
        if (n->m_Data->m_Player == 9 && !n->m_Data->IsDeadOrDying()) wild.push_back(n->m_Data);
    uint32_t differ = 0, found = 0;
    std::vector<Unit*> byIndex(wild.size()), byScan(wild.size());
    double start = ThreadMs();
    for (int round = 0; round < kQueryRounds; ++round)
        for (size_t i = 0; i < wild.size(); ++i) byIndex[i] = NearestByIndex(*wild[i]);
    const double indexMs = ThreadMs() - start;
    start = ThreadMs();
    for (int round = 0; round < kQueryRounds; ++round)
        for (size_t i = 0; i < wild.size(); ++i) byScan[i] = NearestByScan(*wild[i]);
    const double scanMs = ThreadMs() - start;
    for (size_t i = 0; i < wild.size(); ++i) {
        differ += byIndex[i] != byScan[i];
        found += byIndex[i] != nullptr;
    }
    EndGame();

    if (!Play(game, 1, idle)) return 1;
    EndGame();
    game.Stop();

    std::printf("\nHorses, towers and the living world on the demo level, %u turns each\n", kTurns);
    std::printf("  living: %u wild units left, %u riding, %u on towers\n", living.m_WildLeft, living.m_Riding,
                living.m_Manned);
    std::printf("    mean turn     %8.3f ms  %5.2f %% of the turn  (aim: within 5 %%: %s)\n", living.m_Mean,
                living.m_Mean, living.m_Mean <= 5.0 ? "met" : "missed");
    std::printf("    reaction turn %8.3f ms  %5.2f %% of the turn  (%u turns; aim: within 10 %%: %s)\n",
                living.m_ReactionMean, living.m_ReactionMean, living.m_ReactionTurns,
                living.m_ReactionMean <= 10.0 ? "met" : "missed");
    std::printf("  idle: %u wild units left, %u riding, %u on towers\n", idle.m_WildLeft, idle.m_Riding,
                idle.m_Manned);
    std::printf("    mean turn     %8.3f ms  %5.2f %% of the turn\n", idle.m_Mean, idle.m_Mean);
    std::printf("    living / idle %8.3f\n", idle.m_Mean > 0.0 ? living.m_Mean / idle.m_Mean : 0.0);
    std::printf("  nearest unit within %.0f of %zu wild units, %d rounds: index %.3f ms, scan %.3f ms, "
                "index / scan %.3f; %u found, %u answers differ\n",
                kHalfSide, wild.size(), kQueryRounds, indexMs, scanMs, scanMs > 0.0 ? indexMs / scanMs : 0.0, found,
                differ);
    return differ == 0 ? 0 : 1;
}
