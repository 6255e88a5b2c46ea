// Eight computer players on a 256 x 256-cell map (512 world units, a generated sector map with
// scattered obstacles) among 2,000 units (250 a player: 200 soldiers, 50 peasants) and 500
// buildings (62 or 63 a player), headless. Timed: the tally turn of the computer players (the
// unit tally that shows every living unit to every computer player, the building tally, and one
// round-robin AI::Update with its economy pass), beside a bare walk over the same units and
// buildings. Printed as milliseconds of this thread's processor time and as a share of the 100 ms
// game turn; the aim is a mean under a twentieth (5 ms). The units do not move (the turn's other
// passes are not run), so the computer players keep finding the same world: this is the cost of
// their own work.
//
//   ComputerPlayersBench [TURNS]
#include "../tests/world/PathGeneratedMap.h"
#include "BenchUnitWorld.h"
#include "ProcessorClock.h"

#include "ai/AI.h"
#include "ai/AIManager.h"
#include "ai/AIPlayerProfileManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Economy.h"
#include "world/LevelMap.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

namespace {

using namespace bench_unit_world;

constexpr int kComputers = 8;
constexpr int kSoldiersEach = 200, kPeasantsEach = 50;
constexpr int32_t kClans[4] = {0, 2, 3, 5};
constexpr int32_t kPeasantTypes[4] = {5, 40, 24, 51};
constexpr int32_t kBuildingTypes[] = {4, 6, 9, 13, 30, 37}; // clan 0's
constexpr int kCells = 256;

// Walkers reach everywhere and plan nothing; the sector map answers reachability itself.
class OpenWalkers : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 0; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return 1; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3&) override { return 1; }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }
};

class EightPlayers : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return player >= 0 && player < kComputers; }
};

void AddRows(DatWriter& writer, std::vector<Data_Units>& units) {
    for (int i = 0; i < 4; ++i) {
        Data_Units peasant = units[0];
        peasant.m_Id = kPeasantTypes[i];
        peasant.m_Clan = kClans[i];
        units.push_back(peasant);
    }
    std::vector<Data_Clans> clans;
    for (int32_t id : kClans) {
        Data_Clans c{};
        c.m_Id = id;
        clans.push_back(c);
    }
    writer.SetTableRows(kDat_Clans, clans);
    std::vector<Data_Buildings> buildings;
    for (int32_t id : kBuildingTypes) {
        Data_Buildings b{};
        b.m_Id = id;
        b.m_Model = 1;
        b.m_MaxHitPoints = 500;
        b.m_SightRange = 20;
        b.m_TransformType = -1;
        b.m_LimitRaisedType = b.m_SpawnEffect = -1;
        for (Data_Buildings::TrainingPair& pair : b.m_Training) pair = {-1, -1, 0, 0};
        buildings.push_back(b);
    }
    writer.SetTableRows(kDat_Buildings, buildings);
}

struct World {
    ~World() { // the level does not own the generated map
        for (int32_t category : {0, 3})
            if (PathingCategory* pCategory = m_Level.GetPathingCategory(category)) pCategory->m_pSectorMap = nullptr;
    }
    path_generated::GeneratedMap m_Map;
    LevelMap m_Level;
    OpenWalkers m_Walkers;
    EightPlayers m_Players;
};

const char* SetUpComputers(World& w) {
    if (!SetUpWorld(AddRows)) return "the unit world did not come up";
    gWorldSeams.m_pPlayers = &w.m_Players;
    const std::string scratch =
        (std::filesystem::temp_directory_path() / ("ComputerPlayersBench-" + std::to_string(getpid()) + ".map")).string();
    const bool generated = w.m_Map.Generate(5, kCells, 400, 6, 0, scratch);
    std::remove(scratch.c_str());
    if (!generated) return "the sector map was not generated";
    if (!gSweepIndexes[kSweepBuildings].Init(kMapSize, kMapSize, 16.0f, kBuildingPoolSize, kBuildingPoolSize))
        return "no building index";
    if (!InitPathPool(kMapSize, kMapSize)) return "no path pool";
    gPathingGroupManager.Init();
    PathingWorld world;
    world.m_pUnits = &gSweepIndexes[kSweepUnits];
    world.m_pBuildings = &gSweepIndexes[kSweepBuildings];
    world.m_pWalkerFinder = &w.m_Walkers;
    world.m_MapWidth = world.m_MapHeight = kMapSize;
    SetPathingWorld(world);
    w.m_Level.CreatePathingCategories();
    w.m_Level.GetPathingCategory(0)->m_pSectorMap = &w.m_Map.m_Map;
    w.m_Level.GetPathingCategory(3)->m_pSectorMap = &w.m_Map.m_Map;

    BuildingModelDefinition model{};
    std::strncpy(model.m_Name, "soldier", kBuildingModelNameSize - 1);
    model.m_AnimationLengths[0] = 1.0f;
    if (!BuildingModel::AddDefinition(model)) return "no building model";
    building_manager_globals::BuildBuildingManager();
    if (!gBuildingManager.Init()) return "no building manager";

    gPlayerManager.Begin();
    std::mt19937 rng(11);
    for (int32_t p = 0; p < kMaxPlayers; ++p) {
        gPlayerManager.AddPlayer(p, K_String("Player_") + p, kClans[p % 4]);
        Player* pPlayer = gPlayerManager.GetPlayer(p);
        pPlayer->SetInGame(p < kComputers);
        pPlayer->SetComputer(p < kComputers);
        // Starts on a ring round the middle.
        const float a = float(p) * 6.2831853f / float(kComputers);
        pPlayer->SetStartPosition(K_Vector3(256.0f + 180.0f * std::cos(a), 256.0f + 180.0f * std::sin(a), 0.0f));
        pPlayer->RaiseRiceLimit(100000);
        pPlayer->RaiseWaterLimit(100000);
        pPlayer->SetRice(2000);
        pPlayer->SetWater(2000);
    }
    float values[kAIProfileValueCount];
    for (float& v : values) v = 50.0f;
    gAIPlayerProfileManager.Reset();
    gAIPlayerProfileManager.AddProfile(K_String("Even"), values);

    K_Quaternion identity;
    identity.SetIdentity();
    std::uniform_real_distribution<float> spread(-40.0f, 40.0f);
    int buildings = 0;
    for (int32_t p = 0; p < kComputers; ++p) {
        const K_Vector3 start = gPlayerManager.GetPlayer(p)->GetStartPosition();
        for (int i = 0; i < kSoldiersEach + kPeasantsEach; ++i) {
            const int32_t type = i < kSoldiersEach ? 1 : kPeasantTypes[p % 4];
            if (!gUnitManager.CreateUnit(type, p, K_Vector3(start.x + spread(rng), start.y + spread(rng), 0.0f),
                                         identity, -1))
                return "a unit was not created";
        }
        const int count = p < 4 ? 63 : 62;
        for (int i = 0; i < count; ++i, ++buildings) {
            Building* b = gBuildingManager.CreateBuilding(kBuildingTypes[i % 6], p, -1, kBuildingComplete);
            if (!b) return "a building was not created";
            b->SetPosition(start.x + spread(rng), start.y + spread(rng), 0.0f);
        }
    }
    if (buildings != 500) return "not 500 buildings";
    gAIManager.SetLevel(&w.m_Level);
    gAIManager.Start();
    for (int p = 0; p < kComputers; ++p)
        if (!gAIManager.GetAI(p)) return "a computer player is missing";
    return nullptr;
}

// Every living unit and standing building visited in the players' lists, as the tallies walk;
// the counts of each.
double BareWalk(uint32_t* pUnits = nullptr, uint32_t* pBuildings = nullptr) {
    float sum = 0.0f;
    uint32_t units = 0, buildings = 0;
    for (int32_t p = 0; p < kMaxPlayers; ++p) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(p, cursor); u; u = gUnitManager.GetNextPlayerUnit(p, cursor))
            if (!u->IsDeadOrDying()) {
                sum += u->m_Position.x;
                ++units;
            }
        K_List<Building*>::Node* bc = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(p, bc); b; b = gBuildingManager.GetNextPlayerBuilding(p, bc))
            if (!b->IsDestroyed()) {
                sum += b->m_Position.y;
                ++buildings;
            }
    }
    if (pUnits) *pUnits = units;
    if (pBuildings) *pBuildings = buildings;
    return double(sum);
}

// The tally turn: the units shown to the computer players, then the manager's update, which
// tallies the buildings and runs one slot's update (the game time moves 300 ms, past the
// round robin's 250).
void TallyTurn(uint32_t turn) {
    gNow += 300;
    gGameTimer.AdvanceTurn(gNow, 300);
    gAIManager.BeginUnitTally();
    for (int32_t p = 0; p < kMaxPlayers; ++p) {
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* u = gUnitManager.GetFirstPlayerUnit(p, cursor); u; u = gUnitManager.GetNextPlayerUnit(p, cursor))
            if (!u->IsDeadOrDying()) gAIManager.ConsiderUnit(u);
    }
    gAIManager.Update(turn);
}

struct Timing {
    double m_Mean = 0.0, m_Worst = 0.0;
};

template <class F> Timing Measure(uint32_t turns, F f) {
    Timing t;
    double total = 0.0;
    for (uint32_t i = 0; i < turns; ++i) {
        const double start = bench_clock::ThreadMs();
        f(i);
        const double ms = bench_clock::ThreadMs() - start;
        total += ms;
        t.m_Worst = std::max(t.m_Worst, ms);
    }
    t.m_Mean = turns ? total / turns : 0.0;
    return t;
}

} // namespace

int main(int argc, char** argv) {
    const uint32_t turns = argc > 1 ? uint32_t(std::max(1, std::atoi(argv[1]))) : 400;
    static World world;
    if (const char* pFailure = SetUpComputers(world)) {
        std::fprintf(stderr, "ComputerPlayersBench: %s\n", pFailure);
        return 1;
    }
    // A first round of every slot, so that the one-off set-up of each computer player is not timed.
    for (uint32_t i = 0; i < 16; ++i) TallyTurn(i);
    double sink = 0.0;
    const Timing walk = Measure(turns, [&](uint32_t) { sink += BareWalk(); });
    const Timing tally = Measure(turns, [&](uint32_t i) { TallyTurn(16 + i); });
    uint32_t units = 0, buildings = 0;
    sink += BareWalk(&units, &buildings);
    std::printf("ComputerPlayersBench: %d computer players, %u units, %u buildings, %d x %d cells, %u turns\n",
                kComputers, units, buildings, kCells, kCells, turns);
    std::printf("  bare walk of units and buildings: mean %.3f ms, worst %.3f ms (%.2f %% of the turn)\n",
                walk.m_Mean, walk.m_Worst, walk.m_Mean);
    std::printf("  tally turn with one AI::Update:   mean %.3f ms, worst %.3f ms (%.2f %% of the turn), %.1f x the walk\n",
                tally.m_Mean, tally.m_Worst, tally.m_Mean, walk.m_Mean > 0.0 ? tally.m_Mean / walk.m_Mean : 0.0);
    std::printf("  goal: mean under 5 ms (a twentieth of the turn): %s%s\n", tally.m_Mean < 5.0 ? "met" : "missed",
                sink == 0.12345 ? " " : "");
    return tally.m_Mean < 5.0 ? 0 : 2;
}
