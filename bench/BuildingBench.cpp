// The building step of a game turn, headless: BuildingManager::Update for 500 buildings (halls
// training, halls researching, stables with horses coming and going, watchtowers recharging,
// sites under construction) and the sync pass over the completed lists, beside the bare walk of
// the active list in the same run. There is no independent implementation of the building step
// to compare against; the summary reports building updates per second and the milliseconds of
// one turn as a share of the 100 ms game turn (the aim: under 1 ms).
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr float kMapSize = 512.0f;

// Gives only the map's size; the other terrain calls get the base class's answers.
class FlatTerrain : public TerrainSeam {
public:
    float GetWorldWidth() override { return kMapSize; }
    float GetWorldHeight() override { return kMapSize; }
};

FlatTerrain gTerrain;
// The time fed to gGameTimer. NewGame does not set it back, so game time runs on from one
// benchmark to the next.
uint32_t gNow = 0;

// Runs once, before any benchmark. Returns 0 at the first step that fails, and main then stops.
int SetUpWorld() {
    game_globals::BuildDatLoader();
    game_globals::BuildRand();
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
    world_index_globals::BuildObjectGridTree();
    world_index_globals::BuildSweepIndexes();
    order_manager::BuildOrderManager();
    unit_manager_globals::BuildUnitManager();
    building_manager_globals::BuildBuildingManager();
    gWorldSeams.m_pTerrain = &gTerrain;

    // 10 stable, 13 watchtower, 20 a hall that trains peasants for 1000 s, 21 a site of 10,000
    // points that never finishes here.
    std::vector<Data_Buildings> buildings;
    // The ids are the types NewGame creates. They share model 1 and differ in hit points and in
    // whether they train.
    for (int32_t id : {10, 13, 20, 21}) {
        Data_Buildings r{};
        r.m_Id = id;
        r.m_Model = 1;
        r.m_MaxHitPoints = id == 21 ? 10000 : 100;
        r.m_SightRange = 20;
        r.m_TakesDamage = 1;
        r.m_TrainsUnits = id == 20;
        r.m_TransformType = -1;
        // Each pair is first marked empty with -1; the hall then fills pair 0 with unit type 5,
        // the type NewGame puts inside it.
        for (Data_Buildings::TrainingPair& p : r.m_Training) p = {-1, -1, 0, 0};
        if (id == 20) r.m_Training[0] = {5, 1, 0, 1000};
        buildings.push_back(r);
    }
    std::vector<Data_Models> models;
    // Only id 1 is named "Hall", the name of the first model definition below; the other ids share
    // "Flag", the name of the second.
    for (int32_t id : {1, 2, 261, 262, 263, 264, 92}) {
        Data_Models m{};
        m.m_Id = id;
        m.m_Name.SetNarrow(id == 1 ? "Hall" : "Flag");
        models.push_back(m);
    }
    std::vector<Data_Objects> objects;
    for (int32_t id : {9, 10, 24, 37}) {
        Data_Objects o{};
        o.m_Id = id;
        o.m_Model = 2;
        objects.push_back(o);
    }
    std::vector<Data_Techniques> techniques(1);
    techniques[0] = Data_Techniques{};
    // NewGame starts this technique by its id, 3. The long research time keeps those halls busy
    // throughout the summary's 400 turns.
    techniques[0].m_Id = 3;
    techniques[0].m_ResearchTime = 1000;
    std::vector<Data_Clans> clans(1);
    clans[0] = Data_Clans{};
    DatWriter writer;
    // The empty tables go in first, and the five filled ones are then set over them.
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Buildings, buildings);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_Objects, objects);
    writer.SetTableRows(kDat_Techniques, techniques);
    writer.SetTableRows(kDat_Clans, clans);
    const std::vector<uint8_t> bytes = writer.Build();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("BuildingBench-" + std::to_string(std::time(nullptr)) + ".Dat"))
                                 .string();
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::fclose(pFile);
    K_String datPath;
    datPath.SetNarrow(path.c_str());
    const int loaded = gDatLoader.Load(datPath);
    // Deleted whether or not the load worked, so no run leaves its file behind.
    std::remove(path.c_str());
    if (!loaded) return 0;

    BuildingModelDefinition hall{};
    std::strcpy(hall.m_Name, "Hall");
    for (float& length : hall.m_AnimationLengths) length = 2.0f;
    // One box for each of the four kinds: centred at height 1.5 with half extent 1.5, it reaches
    // from 0 to 3.
    for (int kind : {kAttachSelection, kAttachBody, kAttachPick, kAttachHit}) {
        hall.m_AttachCounts[kind] = 1;
        hall.m_AttachPoints[kind][0].m_Centre.Set(0.0f, 0.0f, 1.5f);
        hall.m_AttachPoints[kind][0].m_HalfExtents.Set(3.0f, 2.0f, 1.5f);
    }
    for (uint32_t b = 0; b < 6; ++b) {
        // Bones 0 and 1 are horse slots, 2 to 4 work positions and 5 the exit. They stand at y =
        // -4, outside the box, which ends at y = -2.
        const uint32_t flags = b < 2 ? kBoneFlagHorseSlot : (b < 5 ? kBoneFlagWorkPosition : kBoneFlagExit);
        // m_BoneCount is both the next free index and the count, so it relies on hall starting
        // zeroed.
        hall.m_Bones[hall.m_BoneCount++] = BuildingModelBone{K_Vector3(float(b), -4.0f, 0.0f), K_Quaternion{1, 0, 0, 0}, flags};
    }
    BuildingModelDefinition flag{};
    std::strcpy(flag.m_Name, "Flag");
    flag.m_AnimationLengths[0] = 1.0f;
    BuildingModel::AddDefinition(hall);
    BuildingModel::AddDefinition(flag);
    if (!gObjectGridTree.Build(kMapSize, kMapSize, 5)) return 0;
    if (!gSweepIndexes[kSweepBuildings].Init(kMapSize, kMapSize, 16.0f, kBuildingPoolSize, kBuildingPoolSize)) return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init() || !gBuildingManager.Init()) return 0;
    gPlayerManager.Begin();
    K_String name;
    name.SetNarrow("P");
    // Players 0 and 1 are the owners NewGame gives its buildings.
    gPlayerManager.AddPlayer(0, name, 0);
    gPlayerManager.AddPlayer(1, name, 0);
    gGameTimer.Start(0, GameTimer::kTurnStep);
    return 1;
}

// 500 buildings on a grid: 100 of each kind of work.
void NewGame() {
    // Clears the buildings of the run before, so each benchmark starts from the same set.
    gBuildingManager.Reset();
    SeedRandomStreams(7);
    // A unit taken straight from the pool by index, not created. All stables are handed this same
    // one as their horse.
    Unit* pTemplate = gUnitManager.GetUnitByIndex(0);
    K_Quaternion identity;
    identity.SetIdentity();
    for (uint32_t i = 0; i < kBuildingPoolSize; ++i) {
        // Kind goes by i % 5 and owner by i % 2. As 5 and 2 share no factor, the 100 buildings of
        // a kind split evenly, 50 to each player.
        const uint32_t kind = i % 5;
        const int32_t types[] = {20, 20, 10, 13, 21};
        // Kinds 0 and 1 are both type 20 and part only below, into training and research. Kind 4,
        // the site, is the only one to get 0 as the last argument.
        Building* p = gBuildingManager.CreateBuilding(types[kind], int32_t(i % 2), -1, kind == 4 ? 0 : 1);
        if (!p) continue;
        // Rows of 25, 20 apart. The last building, i = 499, stands at x = 10 + 24 * 20 = 490 and y
        // = 10 + 19 * 20 = 390, inside the map.
        p->SetPosition(10.0f + float(i % 25) * 20.0f, 10.0f + float(i / 25) * 20.0f, 0.0f);
        p->SetOrientation(identity);
        if (kind == 0) {
            // The trainee is written straight into the fields, with no unit created for it. Its
            // type has to match the training pair of type 20.
            p->m_UnitTypeInside = 5;
            p->m_UnitHandleInside = p->m_UnitInside = 0x4000;
        }
        if (kind == 1) p->StartResearch(3);
        if (kind == 2) p->AddHorse(pTemplate);
        if (kind == 3) p->SetTowerPower(0);
    }
}

// Horses come and go in the stables; sites take a little work.
void Work(uint32_t turn) {
    for (auto* n = gBuildingManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        Building* p = n->m_Data;
        if (p->IsUnderConstruction()) p->AddConstructionWork(1 << 16);
        // The direction flips every 25 turns: 1 at turn 0, -1 at turn 25, 1 again at turn 50. The
        // 2000 duration ends before the next flip, 2500 ms later at 100 ms a turn.
        if (p->IsStable(1) && turn % 25 == 0) {
            p->m_HorseSlots[0].m_Direction = (turn / 25) % 2 ? -1 : 1;
            p->m_HorseSlots[0].m_StartTime = int32_t(gGameTimer.GetGameTime());
            p->m_HorseSlots[0].m_Duration = 2000;
        }
    }
}

// The clock moves first, so that Update is given the new turn's time and progress that depends on
// time can advance.
void Turn() {
    gNow += GameTimer::kTurnStep;
    gGameTimer.AdvanceTurn(gNow, GameTimer::kTurnStep);
    gBuildingManager.Update(gGameTimer.GetGameTime());
}

// Reads one field of each building, so the cost is that of following the list and touching its
// memory. The sum is returned to give the reads a use.
uint32_t BareWalk() {
    uint32_t sum = 0;
    for (auto* n = gBuildingManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) sum += uint32_t(n->m_Data->m_State);
    return sum;
}

void BM_Update(benchmark::State& state) {
    NewGame();
    uint32_t turn = 0;
    for (auto _ : state) {
        // Work only prepares the turn, so it is kept out of the measured time.
        state.PauseTiming();
        Work(turn++);
        state.ResumeTiming();
        Turn();
    }
    state.counters["building_updates_per_s"] =
        benchmark::Counter(double(state.iterations()) * kBuildingPoolSize, benchmark::Counter::kIsRate);
    state.SetLabel("500 buildings");
}

void BM_SyncPass(benchmark::State& state) {
    NewGame();
    uint32_t value = 0;
    // No turn runs in this loop, so the pass sees the buildings as NewGame left them. Folding the
    // results into value keeps the calls from being dropped as unused.
    for (auto _ : state) value ^= gBuildingManager.ComputeSyncChecksum(0);
    benchmark::DoNotOptimize(value);
    state.SetLabel("first completed building of each player and type");
}

void BM_BareWalk(benchmark::State& state) {
    NewGame();
    uint32_t value = 0;
    for (auto _ : state) value ^= BareWalk();
    benchmark::DoNotOptimize(value);
    state.SetLabel("the active list walked, nothing done");
}

BENCHMARK(BM_Update)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SyncPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareWalk)->Unit(benchmark::kMillisecond);

// Processor time of the whole process, in ms. The clock can be coarse against one short step,
// which is why main sums many turns before dividing.
double CpuMs() {
    return double(std::clock()) * 1000.0 / CLOCKS_PER_SEC;
}

} // namespace

int main(int argc, char** argv) {
    if (!SetUpWorld()) {
        std::fprintf(stderr, "BuildingBench: the world could not be set up\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Starts afresh, so the summary's buildings do not depend on which benchmarks were run before.
    NewGame();
    const int kTurns = 400;
    double update = 0.0, sync = 0.0, walk = 0.0;
    uint32_t sink = 0;
    for (int t = 0; t < kTurns; ++t) {
        // Done before the first clock reading, so it counts towards none of the three sums.
        Work(uint32_t(t));
        double start = CpuMs();
        Turn();
        update += CpuMs() - start;
        // The clock is read anew for each part, so update, sync and walk are timed separately
        // within the same turn.
        start = CpuMs();
        sink ^= gBuildingManager.ComputeSyncChecksum(0);
        sync += CpuMs() - start;
        start = CpuMs();
        sink ^= BareWalk();
        walk += CpuMs() - start;
    }
    update /= kTurns, sync /= kTurns, walk /= kTurns;
    // Counted after the last turn, to show that the buildings still had work in hand while they
    // were timed.
    uint32_t training = 0, researching = 0, building = 0;
    for (auto* n = gBuildingManager.GetActiveList().GetHeadNode(); n; n = n->m_pNext) {
        training += n->m_Data->m_TrainingProgress > 0;
        researching += n->m_Data->m_ResearchProgress > 0;
        building += n->m_Data->IsUnderConstruction();
    }
    std::printf("\nBuilding step of one 100 ms game turn (processor time, %u buildings: %u training, %u "
                "researching, %u under construction):\n",
                gBuildingManager.GetActiveList().GetCount(), training, researching, building);
    // The average is printed twice because a turn is 100 ms: 0.05 ms is also 0.05 % of it. At 0.05
    // ms the rate is 500 * 1000 / 0.05 = 10,000,000 a second; the tiny divisor stands in when the
    // clock showed no time at all.
    std::printf("  update    %7.4f ms  %6.3f %% of the turn  %10.0f building updates/s\n", update, update,
                500.0 * 1000.0 / (update > 0.0 ? update : 1e-9));
    std::printf("  sync pass %7.4f ms  %6.3f %% of the turn\n", sync, sync);
    // Printing a bit of sink gives the checksums and the walk a visible use, so the timed calls
    // cannot be optimised away.
    std::printf("  bare walk %7.4f ms  (update + sync aim: under 1 ms)  [%u]\n", walk, sink & 1u);
    benchmark::Shutdown();
    // Buildings go down before units, since the stables were handed a unit from the pool.
    gBuildingManager.Shutdown();
    gUnitManager.Shutdown();
    return 0;
}
