// The economy of the demo level, headless: four players of two clans (the skirmish's set-up with
// two more computer slots, their armies taken off), each with a hut, a well, a second hut burning
// at half fire, a hut under construction and 50 peasants: 15 harvesting the level's rice fields,
// 15 fetching water at its source, 10 watering fields and 10 building; 200 peasants in all. The
// game's turns run through the frame's passes on the null back end with no sound (the end checks
// off, so nobody falls). Printed: milliseconds of processor time of a game turn (mean and worst,
// and as a share of the 100 ms turn) beside the same units standing idle, and the peasant manager's
// searches (the nearest rice field with rice, the nearest water source) against a brute-force scan
// of every object, with the same answers and the ratio of their costs. There is no independent
// implementation of the peasants to compare against: the aim is a mean within 5 % of the turn.
//
//   EconomyBench [GAME_DIR]
// GAME_DIR defaults to build/ci/demo-game (scripts/build-demo.sh --shared build/ci build/ci/demo-game).
#include "DemoGameBench.h"
#include "ProcessorClock.h"

#include "ai/EconomyManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PeasantManager.h"
#include "buildings/Player.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Quaternion.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int kPlayers = 4;
constexpr int kPeasantsEach = 50;
constexpr uint32_t kTurns = 600; // a minute of game time

K_Vector3 Ground(float x, float y) {
    return K_Vector3(x, y, GetGameLevelMap().GetTerrain()->GetHeight(x, y));
}

// A building of `player`'s `dx`, `dy` from its start, complete or just laid out.
Building* MakeBuilding(int32_t player, int32_t type, float dx, float dy, int complete) {
    const K_Vector3 start = gPlayerManager.GetPlayer(player)->GetStartPosition();
    Building* b = gBuildingManager.CreateBuilding(type, player, -1, kBuildingUnderConstruction);
    if (!b) return nullptr;
    const K_Vector3 at = Ground(start.x + dx, start.y + dy);
    b->SetPosition(at.x, at.y, at.z);
    if (complete) b->AddConstructionWork(IntToFixed(b->GetMaxHitPoints()));
    return b;
}

UnitOrder WorkOrder(int32_t type, uint32_t target, int32_t state) {
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = type;
    order.m_Mode = 1;
    order.m_Params[0] = int32_t(target);
    order.m_Params[1] = int32_t(kNoHandle);
    order.m_Params[2] = state;
    return order;
}

// The four players' towns and peasants; with `working` 0 the peasants stand idle and nothing burns.
const char* SetUpEconomy(int working) {
    std::vector<Unit*> army;
    for (int32_t player = 0; player < kPlayers; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            army.push_back(p);
    }
    for (Unit* p : army) gUnitManager.FreeUnit(p);
    for (int32_t player = 0; player < kPlayers; ++player) {
        Player* pPlayer = gPlayerManager.GetPlayer(player);
        if (!pPlayer) return "a player is missing";
        const int32_t clan = pPlayer->GetClan();
        pPlayer->RaiseRiceLimit(100000);
        pPlayer->RaiseWaterLimit(100000);
        pPlayer->SetRice(500);
        pPlayer->SetWater(500);
        Building* pHut = MakeBuilding(player, AIHutType(clan), 10.0f, 0.0f, 1);
        Building* pWell = MakeBuilding(player, AIWellType(clan), 10.0f, -12.0f, 1);
        Building* pBurning = MakeBuilding(player, AIHutType(clan), -14.0f, 0.0f, 1);
        Building* pSite = MakeBuilding(player, AIHutType(clan), 0.0f, 14.0f, 0);
        if (!pHut || !pWell || !pBurning || !pSite) return "a town cannot be built";
        if (working) pBurning->SetFireAmount(0.5f);
        const K_Vector3 at = pHut->m_Position;
        Object* pField = gPeasantManager.FindRiceFieldWithRiceAnywhere(player, at.x, at.y, 3);
        StaticObject* pSource = gPeasantManager.FindNearestNaturalWaterSource(at.x, at.y, 3);
        if (!pField || !pSource) return "no rice field or water source on the level";
        for (int i = 0; i < kPeasantsEach; ++i) {
            Unit* p = pHut->SpawnUnit(AIBasicPeasantType(clan), player);
            if (!p) return "no peasant comes out of the hut";
            p->ClearOrders();
            if (!working) continue;
            UnitOrder order = i < 15   ? WorkOrder(UnitOrders_HarvestRice, pField->GetHandle(), 0)
                              : i < 30 ? WorkOrder(UnitOrders_PeasantAI_GatherWater, pSource->GetHandle(), 7)
                              : i < 40 ? WorkOrder(UnitOrders_PeasantAI_WaterRice, pField->GetHandle(), 40)
                                       : WorkOrder(UnitOrders_HelpBuild, pSite->GetHandle(), 0);
            if (!p->SetOrder(&order)) return "a peasant refuses its work";
        }
    }
    return nullptr;
}

struct TurnCost {
    double m_Mean = 0.0, m_Worst = 0.0;
    uint32_t m_Turns = 0, m_LastSync = 0;
    uint32_t m_Rice = 0, m_Water = 0; // all players' stocks at the end
};

// The skirmish's set-up with slots 2 and 3 as more computer players of the two clans.
int StartFourPlayers(demo_game_bench::DemoGame& game) {
    if (!game.ApplySetup()) return 0;
    for (int slot = 2; slot < kPlayers; ++slot) {
        gGameSetup.m_Slots[slot] = gGameSetup.m_Slots[slot - 2];
        gGameSetup.m_Slots[slot].m_State = gGameSetup.m_Slots[1].m_State; // a computer player
        gGameSetup.m_Slots[slot].m_Colour = uint16_t(slot);
    }
    if (StartGame() != 1) return 0;
    gTurns.SetEndChecksEnabled(0);
    return 1;
}

int Play(demo_game_bench::DemoGame& game, int working, TurnCost& cost) {
    if (!StartFourPlayers(game)) return !game.Fail("the four-player game did not start");
    if (const char* pFailure = SetUpEconomy(working)) return !game.Fail(pFailure);
    double total = 0.0;
    uint32_t last = gSyncChecksumRing.GetLastTurn();
    while (gInGameMarker.IsSet() && last < kTurns) {
        game.m_Clock.Advance(100);
        const double start = bench_clock::ThreadMs();
        gAppStateDispatcher.Run();
        const double ms = bench_clock::ThreadMs() - start;
        const uint32_t now = gSyncChecksumRing.GetLastTurn();
        if (now == last) continue; // a pass that ran no game turn
        total += ms;
        cost.m_Worst = std::max(cost.m_Worst, ms / double(now - last));
        last = now;
    }
    cost.m_Turns = last;
    cost.m_Mean = last ? total / last : 0.0;
    cost.m_LastSync = gSyncChecksumRing.Get(last);
    for (int32_t player = 0; player < kPlayers; ++player) {
        cost.m_Rice += gPlayerManager.GetPlayer(player)->GetRice();
        cost.m_Water += gPlayerManager.GetPlayer(player)->GetWater();
    }
    return 1;
}

float DistanceSquared(const K_Vector3& a, float x, float y) {
    return (a.x - x) * (a.x - x) + (a.y - y) * (a.y - y);
}

// Every object looked at: the nearest rice field holding more than 5 % of its most, unclaimed and
// reachable by walkers, as the peasant manager's search takes it.
float BruteNearestField(float x, float y) {
    float best = -1.0f;
    K_List<Object*>::Node* cursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(cursor); p; p = gObjectManager.NextObject(cursor)) {
        if (p->IsFree() || p->m_Removed || p->IsClaimed() || !p->IsRiceField() || !p->m_pTypeRecord) continue;
        if (int64_t(p->GetAmount()) * 100 <= (int64_t(p->m_pTypeRecord->m_MaxAmount) << 16) * 5) continue;
        if (!gBuildingSeams.m_pReach->CanReach(3, x, y, p->m_Position.x, p->m_Position.y)) continue;
        const float d = DistanceSquared(p->m_Position, x, y);
        if (best < 0.0f || d < best) best = d;
    }
    return best;
}

// Every static object looked at: the nearest reachable natural water source.
float BruteNearestSource(float x, float y) {
    float best = -1.0f;
    K_List<StaticObject*>::Node* cursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(cursor); p; p = gStaticObjectManager.NextObject(cursor)) {
        if (p->IsFree() || !p->IsWaterSource()) continue;
        if (!gBuildingSeams.m_pReach->CanReach(3, x, y, p->m_Position.x, p->m_Position.y)) continue;
        const float d = DistanceSquared(p->m_Position, x, y);
        if (best < 0.0f || d < best) best = d;
    }
    return best;
}

// The searches from every peasant's place against the scans: 0 when an answer differs.
int CompareSearches(double& indexMs, double& scanMs, uint32_t& asked) {
    std::vector<K_Vector3> from;
    for (int32_t player = 0; player < kPlayers; ++player) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            from.push_back(p->m_Position);
    }
    std::vector<float> index, scan;
    const double t0 = bench_clock::ThreadMs();
    for (const K_Vector3& at : from) {
        const Object* pField = gPeasantManager.FindRiceFieldWithRiceAnywhere(0, at.x, at.y, 3);
        const StaticObject* pSource = gPeasantManager.FindNearestNaturalWaterSource(at.x, at.y, 3);
        index.push_back(pField ? DistanceSquared(pField->m_Position, at.x, at.y) : -1.0f);
        index.push_back(pSource ? DistanceSquared(pSource->m_Position, at.x, at.y) : -1.0f);
    }
    const double t1 = bench_clock::ThreadMs();
    for (const K_Vector3& at : from) {
        scan.push_back(BruteNearestField(at.x, at.y));
        scan.push_back(BruteNearestSource(at.x, at.y));
    }
    const double t2 = bench_clock::ThreadMs();
    indexMs = t1 - t0;
    scanMs = t2 - t1;
    asked = uint32_t(index.size());
    return index == scan;
}

} // namespace

int main(int argc, char** argv) {
    demo_game_bench::DemoGame game;
    if (!game.Start("EconomyBench", argc > 1 ? argv[1] : nullptr)) return 1;
    TurnCost working, idle;
    if (!Play(game, 1, working)) return 1;
    double indexMs = 0.0, scanMs = 0.0;
    uint32_t asked = 0;
    const int same = CompareSearches(indexMs, scanMs, asked);
    EndGame();
    if (!Play(game, 0, idle)) return 1;
    EndGame();
    std::printf("200 peasants of four players on the demo level, headless, %u game turns:\n", working.m_Turns);
    std::printf("  at work  mean %7.3f ms (%6.2f %% of the 100 ms turn; aim: within 5 %%), worst %7.3f ms\n",
                working.m_Mean, working.m_Mean, working.m_Worst);
    std::printf("  idle     mean %7.3f ms (%6.2f %%), worst %7.3f ms\n", idle.m_Mean, idle.m_Mean, idle.m_Worst);
    std::printf("  stocks at the end: rice %u, water %u (from 2000 each); last sync value %08x\n", working.m_Rice,
                working.m_Water, working.m_LastSync);
    std::printf("  searches: %u through the indexes %.3f ms, brute-force scans %.3f ms (x %.1f); answers %s\n",
                asked, indexMs, scanMs, indexMs > 0.0 ? scanMs / indexMs : 0.0, same ? "the same" : "DIFFER");
    game.Stop();
    return same ? 0 : 1;
}
