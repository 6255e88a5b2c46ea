// A battle of 200 close-combat soldiers against 200, headless: the game turns of the fight
// (attack orders at turn 0, then acquisition, retaliation, help, engagement and blows until one
// side has no living unit) in turns per second and milliseconds per turn, mean and worst, as a
// share of the 100 ms game turn. Beside it in the same run: the same 400 units idle and walking
// to random points, and the acquisition scans' unit-index queries against a brute-force scan
// over all units (the same candidates), with the ratio, mid-battle and with the units spread
// over the map. The index sweeps by y and walks every unit in a square's rows: mid-battle the
// armies' whole depth lies in every square's rows and half of all units are candidates, so
// there it walks every unit and brute force is quicker; spread out it walks a third of them
// and wins. Last, the determinism run: the battle
// twice from the same seed, the unit checksum of every turn compared; a mismatch names the turn
// and the program fails.
//
// Times are this thread's processor time. The aim: the battle's mean turn within a tenth of the
// game turn, no turn above a quarter.
#include "../tests/world/PathGeneratedMap.h"
#include "ProcessorClock.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"
#include "script/ToolScript.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kMapSize = 200.0f;
constexpr uint32_t kCells = 100; // 2 world units a cell
constexpr int kSide = 200;       // soldiers a side
constexpr int kTurnLimit = 6000;
constexpr int32_t kSword = 10;

class FlatTerrain : public TerrainSeam {
public:
    float GetWorldWidth() override { return kMapSize; }
    float GetWorldHeight() override { return kMapSize; }
    float GetHeight(float, float) override { return 0.0f; }
};

class ActivePlayers : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return player == 0 || player == 2; }
    int AreAllied(int a, int b) override { return a == b; }
};

class Enemies : public MovePlayerSeam {
public:
    int AreEnemies(int a, int b) override { return a != b && a != 9 && b != 9; }
};

// Help comes from 8 around; the blows are counted.
class BattleCombat : public CombatSeam {
public:
    float GetHelpRadius(Unit*) override { return 8.0f; }
    void TriggerOnStrike(Unit*, Unit*) override { ++m_Blows; }
    uint64_t m_Blows = 0;
};

// A unit whose move has ended stops walking (the idle order's own behaviour is not measured).
class StopWhenIdle : public OrderStepSeam {
public:
    void RunCurrentOrder(Unit* pUnit, uint32_t) override {
        if (pUnit->GetCurrentOrderType() != UnitOrders_Idle) return;
        if (pUnit->IsWalking() || pUnit->IsRunning()) pUnit->PlayAnimation(10, 0, 0);
        pUnit->m_MotionRecord.m_Velocity = K_Vector3();
        pUnit->m_MotionRecord.m_Speed = 0.0f;
    }
};

FlatTerrain gTerrain;
ActivePlayers gPlayers;
Enemies gEnemies;
BattleCombat gCombat;
StopWhenIdle gIdle;
path_generated::GeneratedMap gMap;
std::unique_ptr<SectorPathFinder> gFinder;
uint32_t gNow = 0;
std::string gDatPath;

std::vector<Data_UnitAnimStates> AnimStates() {
    std::vector<Data_UnitAnimStates> rows(72);
    for (int32_t id = 0; id < 72; ++id) {
        rows[size_t(id)] = Data_UnitAnimStates{};
        rows[size_t(id)].m_Id = id;
        rows[size_t(id)].m_Open6 = -1;
        rows[size_t(id)].m_Open7 = -1;
        if (id == 10 || id == 11 || id == 20 || id == 28 || id == 29) rows[size_t(id)].m_Open5 = 1;
    }
    rows[11].m_Open7 = 10;
    rows[29].m_Open7 = 28;
    return rows;
}

int WriteData() {
    Data_Units soldier{};
    soldier.m_Id = 1;
    soldier.m_Model = 1;
    soldier.m_MaxHealth = 100;
    soldier.m_StartHealthPercent = 100;
    soldier.m_StartStamina = 50;
    soldier.m_MaxStamina = 80;
    soldier.m_SightRange = 30;
    soldier.m_CloseCombatWeapon = kSword;
    soldier.m_RangedWeapon = -1;
    soldier.m_MaxAttackers = 4; // maximum attackers
    soldier.m_DamageMultiplierKind0 = soldier.m_DamageMultiplierKind1 = 1.0f;
    soldier.m_DamageMultiplierKind2 = soldier.m_DamageMultiplierKind3 = 1.0f;
    soldier.m_DamageMultiplierKind4 = soldier.m_DamageMultiplierKind5 = 1.0f;
    std::vector<Data_Units> units = {soldier};
    Data_Weapons sword{};
    sword.m_Id = kSword;
    sword.m_Damage = 10.0f;
    sword.m_MinRange = 0.0f;
    sword.m_MaxRange = 1.0f;
    sword.m_MountedMaxRange = 1.0f;
    sword.m_DamageKind = 0;
    sword.m_Projectile = -1;
    std::vector<Data_Weapons> weapons = {sword};
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("soldier");
    std::vector<Data_ScriptCommands> commands(24);
    for (int32_t i = 0; i < 24; ++i) {
        commands[size_t(i)] = Data_ScriptCommands{};
        commands[size_t(i)].m_Id = i;
        commands[size_t(i)].m_Name.SetNarrow(("Command" + std::to_string(i)).c_str());
    }
    std::vector<Data_WorldVariables> world(1);
    world[0] = Data_WorldVariables{};
    world[0].m_BurnSeconds = 5;
    world[0].m_ImmediateBurnShare = 0.2f;
    std::vector<Data_Clans> clans;
    for (int32_t id : {0, 2, 3, 5}) {
        Data_Clans c{};
        c.m_Id = id;
        clans.push_back(c);
    }
    DatWriter writer;
    DatAddEmptyTables(writer);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Weapons, weapons);
    writer.SetTableRows(kDat_Models, models);
    writer.SetTableRows(kDat_ScriptCommands, commands);
    writer.SetTableRows(kDat_WorldVariables, world);
    std::vector<Data_UnitAnimStates> states = AnimStates();
    writer.SetTableRows(kDat_UnitAnimStates, states);
    writer.SetTableRows(kDat_Clans, clans);
    const std::vector<uint8_t> bytes = writer.Build();
    gDatPath = (std::filesystem::temp_directory_path() /
                ("BattleBench-" + std::to_string(std::time(nullptr)) + ".Dat"))
                   .string();
    FILE* pFile = std::fopen(gDatPath.c_str(), "wb");
    if (!pFile) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::fclose(pFile);
    K_String path;
    path.SetNarrow(gDatPath.c_str());
    return gDatLoader.Load(path) && ToolScript::Open(path);
}

// Idle, walk, run, a 1 s swing with its blow half-way, and three 1 s deaths.
void AddSoldierModel() {
    UnitModelDefinition d{};
    std::strncpy(d.m_Name, "soldier", kUnitModelNameSize - 1);
    d.m_HeightOffset = 0.5f;
    d.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    d.m_Animations[10].m_VariantCount = 1;
    d.m_Animations[10].m_Looping = 1;
    d.m_Animations[10].m_Variants[0] = UnitModelVariant{1, 2.0f, K_Vector3(), {}};
    d.m_Animations[28].m_VariantCount = 1;
    d.m_Animations[28].m_Looping = 1;
    d.m_Animations[28].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(0.0f, 2.0f, 0.0f), {}};
    d.m_Animations[20].m_VariantCount = 1;
    d.m_Animations[20].m_Looping = 1;
    d.m_Animations[20].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(0.0f, 4.0f, 0.0f), {}};
    d.m_Animations[0].m_VariantCount = 1;
    d.m_Animations[0].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(), {}};
    d.m_Animations[0].m_Variants[0].m_Events[0] = UnitModelEvent{1, 0.5f, 1.0f, -1, -1};
    for (int state : {3, 4, 5}) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(), {}};
    }
    d.m_BoneCount = 1;
    d.m_Bones[0] = UnitModelBone{K_Vector3(0.0f, 0.0f, 1.0f), kBoneFlagPelvis};
    UnitModel::AddDefinition(d);
}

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
    gWorldSeams.m_pTerrain = &gTerrain;
    gWorldSeams.m_pPlayers = &gPlayers;
    gMoveSeams.m_pPlayers = &gEnemies;
    gCombatSeams.m_pCombat = &gCombat;
    gUnitSeams.m_pOrders = &gIdle;
    if (!WriteData()) return 0;
    AddSoldierModel();
    Unit::RegisterHitCommands();
    if (!gObjectGridTree.Build(kMapSize, kMapSize, 5)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(kMapSize, kMapSize, 8.0f, kUnitPoolSize, kUnitPoolSize)) return 0;
    if (!gSweepIndexes[kSweepMoveDestinations].Init(kMapSize, kMapSize, 8.0f, kUnitPoolSize, kUnitPoolSize))
        return 0;
    if (!InitPathPool(kMapSize, kMapSize)) return 0;
    InstallUnitPathingSeam();
    const std::string scratch = gDatPath + ".map";
    const bool generated = gMap.Generate(1, kCells, 0, 1, 0, scratch);
    std::remove(scratch.c_str());
    if (!generated) return 0;
    gFinder = std::make_unique<SectorPathFinder>(&gMap.m_Map, &gMap.m_Grid, kMapSize, kMapSize);
    PathingWorld world;
    world.m_pUnits = &gSweepIndexes[kSweepUnits];
    world.m_pMoveDestinations = &gSweepIndexes[kSweepMoveDestinations];
    world.m_pWalkerFinder = gFinder.get();
    world.m_pWalkerMap = &gMap.m_Map;
    world.m_MapWidth = world.m_MapHeight = kMapSize;
    SetPathingWorld(world);
    SetUnitSectorMap(0, &gMap.m_Map);
    if (!gOrderManager.Init() || !gUnitManager.Init()) return 0;
    return 1;
}

void Turn() {
    gNow += GameTimer::kTurnStep;
    gGameTimer.AdvanceTurn(gNow, GameTimer::kTurnStep);
    gUnitManager.UpdateAll(gGameTimer.GetGameTime());
}

struct Army {
    std::vector<uint32_t> m_Handles[2];
};

// Two armies of 200 in loose ranks of 20, 8 apart, facing each other across the middle of the
// map; every second soldier of the first army is ordered to attack at turn 0.
Army NewBattle(uint32_t seed) {
    gUnitManager.Reset();
    gOrderManager.ReleaseAll();
    SeedRandomStreams(seed);
    gNow = 0;
    gGameTimer.Start(0, GameTimer::kTurnStep);
    gCombat.m_Blows = 0;
    K_Quaternion identity;
    identity.SetIdentity();
    Army army;
    std::vector<Unit*> sides[2];
    for (int i = 0; i < kSide; ++i) {
        const float x = 50.0f + 2.5f * float(i % 40), row = float(i / 40);
        Unit* pA = gUnitManager.CreateUnit(1, 0, K_Vector3(x, 92.0f - 2.0f * row + float(i % 3) * 0.3f, 0.0f),
                                           identity, -1);
        Unit* pB = gUnitManager.CreateUnit(1, 2, K_Vector3(x + 1.0f, 100.0f + 2.0f * row + float(i % 2) * 0.3f, 0.0f),
                                           identity, -1);
        if (pA) sides[0].push_back(pA), army.m_Handles[0].push_back(uint32_t(pA->GetHandle()));
        if (pB) sides[1].push_back(pB), army.m_Handles[1].push_back(uint32_t(pB->GetHandle()));
    }
    for (size_t i = 0; i < sides[0].size() && i < sides[1].size(); i += 2)
        sides[0][i]->OrderAttack(sides[1][sides[1].size() - 1 - i], 1, 1, 0, 0);
    return army;
}

int Alive(const Army& army, int side) {
    int n = 0;
    for (uint32_t h : army.m_Handles[side])
        if (Unit* p = GetUnitByHandle(h, 0))
            if (!p->IsDeadOrDying()) ++n;
    return n;
}

double NowMs() {
    return bench_clock::ThreadMs();
}

struct BattleRun {
    int m_Turns = 0;
    double m_MeanMs = 0.0, m_WorstMs = 0.0;
    int m_Survivors[2] = {0, 0};
    uint64_t m_Blows = 0;
    uint32_t m_Draws = 0;
    std::vector<uint32_t> m_Checksums; // the unit checksum of every turn
};

BattleRun Fight(uint32_t seed, int keepChecksums) {
    BattleRun run;
    const Army army = NewBattle(seed);
    double total = 0.0;
    while (Alive(army, 0) && Alive(army, 1) && run.m_Turns < kTurnLimit) {
        const double start = NowMs();
        Turn();
        const double spent = NowMs() - start;
        total += spent;
        run.m_WorstMs = std::max(run.m_WorstMs, spent);
        ++run.m_Turns;
        if (keepChecksums) run.m_Checksums.push_back(gUnitManager.ComputeSyncValue(0));
    }
    run.m_MeanMs = run.m_Turns ? total / run.m_Turns : 0.0;
    run.m_Survivors[0] = Alive(army, 0);
    run.m_Survivors[1] = Alive(army, 1);
    run.m_Blows = gCombat.m_Blows;
    run.m_Draws = gUnitRand.GetDrawCount();
    return run;
}

// The same 400 units without a fight: idle, or walking to random points of the map.
double MeasureQuiet(int walking, int turns) {
    gUnitManager.Reset();
    gOrderManager.ReleaseAll();
    SeedRandomStreams(7);
    gNow = 0;
    gGameTimer.Start(0, GameTimer::kTurnStep);
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> place(10.0f, kMapSize - 10.0f);
    K_Quaternion identity;
    identity.SetIdentity();
    std::vector<Unit*> all;
    for (int i = 0; i < 2 * kSide; ++i)
        if (Unit* p = gUnitManager.CreateUnit(1, 0, K_Vector3(place(rng), place(rng), 0.0f), identity, -1))
            all.push_back(p);
    if (walking)
        for (Unit* p : all) p->OrderMove(place(rng), place(rng), 1, 1, 0, p->GetRadius());
    double total = 0.0;
    for (int t = 0; t < turns; ++t) {
        const double start = NowMs();
        Turn();
        total += NowMs() - start;
    }
    return total / turns;
}

struct Collected {
    std::vector<uint32_t>* m_pOut;
};

int Collect(uint32_t key, void* pUser) {
    static_cast<Collected*>(pUser)->m_pOut->push_back(key);
    return 1;
}

std::vector<Unit*> ActiveUnits() {
    std::vector<Unit*> all;
    for (auto* p = gUnitManager.GetActiveList().GetHeadNode(); p; p = p->m_pNext) all.push_back(p->m_Data);
    return all;
}

struct ScanTimes {
    double m_IndexMs = 0.0, m_BruteMs = 0.0;
    double m_Candidates = 0.0; // units in a scan square, mean over the scans
    double m_Strip = 0.0;      // units whose extent meets the square's rows, mean over the scans
    int m_Same = 0;            // 1: the index and brute force found the same candidates
};

// Every unit's scan square (its sight range less 2.5) through the unit index, and the same
// candidates found by testing every unit. The index sweeps the units sorted by y, so it walks
// every unit of the square's rows and tests x: beside the candidates the run counts that strip,
// which is the index's work.
ScanTimes CompareScans(const std::vector<Unit*>& all) {
    ScanTimes out;
    auto inSquare = [](const Unit* u, const K_Vector3& c, float half) {
        const K_Vector3& p = u->m_Position;
        const float e = u->m_BaseHalfExtents.x;
        return p.x + e >= c.x - half && p.x - e <= c.x + half && p.y + e >= c.y - half && p.y - e <= c.y + half;
    };
    std::vector<std::vector<uint32_t>> byIndex(all.size()), byBrute(all.size());
    const int rounds = 20;
    double start = NowMs();
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < all.size(); ++i) {
            const float half = float(all[i]->GetSightRange(all[i])) - 2.5f;
            const K_Vector3& c = all[i]->m_Position;
            byIndex[i].clear();
            Collected found{&byIndex[i]};
            gSweepIndexes[kSweepUnits].QueryRect(Collect, &found, SweepRect{c.x - half, c.y - half, c.x + half, c.y + half});
        }
    out.m_IndexMs = (NowMs() - start) / rounds;
    start = NowMs();
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < all.size(); ++i) {
            const float half = float(all[i]->GetSightRange(all[i])) - 2.5f;
            const K_Vector3& c = all[i]->m_Position;
            byBrute[i].clear();
            for (Unit* u : all)
                if (inSquare(u, c, half)) byBrute[i].push_back(uint32_t(u->GetHandle()));
        }
    out.m_BruteMs = (NowMs() - start) / rounds;
    // The index is the broad phase: what it reports passes the scan's exact test afterwards,
    // and nothing the exact test takes may be missing from it.
    out.m_Same = 1;
    size_t candidates = 0, strip = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        const float half = float(all[i]->GetSightRange(all[i])) - 2.5f;
        const K_Vector3& c = all[i]->m_Position;
        std::vector<uint32_t> a, b = byBrute[i];
        for (uint32_t k : byIndex[i]) {
            Unit* u = GetUnitByHandle(k, 1);
            if (u && inSquare(u, c, half)) a.push_back(uint32_t(u->GetHandle()));
        }
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        if (a != b) out.m_Same = 0;
        candidates += b.size();
        for (Unit* u : all) {
            const float y = u->m_Position.y, e = u->m_BaseHalfExtents.x;
            if (y + e >= c.y - half && y - e <= c.y + half) ++strip;
        }
    }
    if (!all.empty()) {
        out.m_Candidates = double(candidates) / double(all.size());
        out.m_Strip = double(strip) / double(all.size());
    }
    return out;
}

void PrintScans(const char* pWhen, const ScanTimes& s, size_t units) {
    std::printf("Acquisition scan squares of all units %s: index %.3f ms, brute force %.3f ms, ratio %.2f, "
                "candidates %s\n",
                pWhen, s.m_IndexMs, s.m_BruteMs, s.m_IndexMs > 0.0 ? s.m_BruteMs / s.m_IndexMs : 0.0,
                s.m_Same ? "the same" : "DIFFER");
    std::printf("  a square holds %.0f of %zu units; the index walks the %.0f in its rows\n", s.m_Candidates,
                units, s.m_Strip);
}

} // namespace

int main() {
    if (!SetUpWorld()) {
        std::fprintf(stderr, "BattleBench: the world could not be set up\n");
        return 1;
    }
    const BattleRun battle = Fight(4321, 1);
    const double idle = MeasureQuiet(0, 100);
    const std::vector<Unit*> spread = ActiveUnits();
    const ScanTimes spreadScans = CompareScans(spread);
    const double walking = MeasureQuiet(1, 100);
    NewBattle(4321);
    for (int t = 0; t < 30; ++t) Turn(); // the armies meet
    const std::vector<Unit*> fighting = ActiveUnits();
    const ScanTimes battleScans = CompareScans(fighting);
    const int sameCandidates = spreadScans.m_Same && battleScans.m_Same;
    const BattleRun again = Fight(4321, 1);

    std::printf("Battle of %d against %d, headless (wall time per 100 ms game turn):\n", kSide, kSide);
    std::printf("  %d turns to the end (survivors %d and %d, %llu blows)\n", battle.m_Turns,
                battle.m_Survivors[0], battle.m_Survivors[1], (unsigned long long)battle.m_Blows);
    std::printf("  mean  %7.3f ms  %5.2f %% of the turn  (aim: 10 %%)   %8.0f turns/s\n",
                battle.m_MeanMs, battle.m_MeanMs, battle.m_MeanMs > 0.0 ? 1000.0 / battle.m_MeanMs : 0.0);
    std::printf("  worst %7.3f ms  %5.2f %% of the turn  (aim: 25 %%)\n", battle.m_WorstMs, battle.m_WorstMs);
    std::printf("The same %d units:\n", 2 * kSide);
    std::printf("  idle    %7.3f ms  %5.2f %% of the turn\n", idle, idle);
    std::printf("  walking %7.3f ms  %5.2f %% of the turn\n", walking, walking);
    PrintScans("mid-battle", battleScans, fighting.size());
    PrintScans("spread over the map", spreadScans, spread.size());
    int mismatch = -1;
    const size_t turns = std::min(battle.m_Checksums.size(), again.m_Checksums.size());
    for (size_t t = 0; t < turns && mismatch < 0; ++t)
        if (battle.m_Checksums[t] != again.m_Checksums[t]) mismatch = int(t);
    const int same = mismatch < 0 && battle.m_Turns == again.m_Turns && battle.m_Draws == again.m_Draws &&
                     battle.m_Blows == again.m_Blows;
    if (same)
        std::printf("Determinism: two runs, %d turns, the same unit checksum every turn, %u draws, "
                    "%llu blows\n",
                    battle.m_Turns, battle.m_Draws, (unsigned long long)battle.m_Blows);
    else
        std::printf("Determinism: MISMATCH at turn %d (turns %d / %d, draws %u / %u)\n", mismatch + 1,
                    battle.m_Turns, again.m_Turns, battle.m_Draws, again.m_Draws);
    ToolScript::Release();
    std::remove(gDatPath.c_str());
    gUnitManager.Shutdown();
    return same && sameCandidates ? 0 : 1;
}
