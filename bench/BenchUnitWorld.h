#pragma once
// The benchmarks' world of 2,000 units: a rolling 512 x 512 terrain, two active players, one
// soldier type with a walking animation, the grid tree, the units' sweep index and the unit and
// order managers. Headless; one world per program.
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Graphics.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace bench_unit_world {

constexpr float kMapSize = 512.0f;

class RollingTerrain : public TerrainSeam {
public:
    float GetWorldWidth() override { return kMapSize; }
    float GetWorldHeight() override { return kMapSize; }
    // A tilted plane: 0 at the origin and 10.24 + 5.12 = 15.36 at the far corner, so height
    // changes with position in both axes.
    float GetHeight(float x, float y) override { return 0.02f * x + 0.01f * y; }
};

class ActivePlayers : public PlayerSeam {
public:
    // Players 0 and 1 match the owners NewGame hands out with i % 2; a negative number is answered
    // with 0.
    int IsPlayerActive(int player) override { return player >= 0 && player < 2; }
};

// gWorldSeams keeps the addresses of these two objects, so they must live as long as the program
// does.
inline RollingTerrain gTerrain;
inline ActivePlayers gPlayers;
inline uint32_t gNow = 0;

// A benchmark's further rows: it may add unit types and write more tables.
using AddBenchRows = void (*)(DatWriter& writer, std::vector<Data_Units>& units);

// Returns 1 when the world is ready and 0 at the first step that fails, leaving what was built
// before it in place.
inline int SetUpWorld(AddBenchRows pAddRows = nullptr) {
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

    std::vector<Data_Units> units(1);
    units[0] = Data_Units{};
    // NewGame creates its units by this id, and m_Model leads to the model row with id 1.
    units[0].m_Id = 1;
    units[0].m_Model = 1;
    units[0].m_MaxHealth = 100;
    units[0].m_StartHealthPercent = 100;
    units[0].m_SightRange = 12;
    std::vector<Data_Models> models(1);
    models[0] = Data_Models{};
    models[0].m_Id = 1;
    models[0].m_Name.SetNarrow("soldier");
    DatWriter writer;
    DatAddEmptyTables(writer);
    // Runs before the unit table is written, so rows appended to units still reach the file. A
    // table set here for units or models is set again just below.
    if (pAddRows) pAddRows(writer, units);
    writer.SetTableRows(kDat_Units, units);
    writer.SetTableRows(kDat_Models, models);
    const std::vector<uint8_t> bytes = writer.Build();
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("UnitBench-" + std::to_string(std::time(nullptr)) + ".Dat"))
                                 .string();
    FILE* pFile = std::fopen(path.c_str(), "wb");
    if (!pFile) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), pFile);
    std::fclose(pFile);
    K_String datPath;
    datPath.SetNarrow(path.c_str());
    const int loaded = gDatLoader.Load(datPath);
    // Removed before the result is looked at, so a failed load leaves no file behind either.
    std::remove(path.c_str());
    if (!loaded) return 0;

    UnitModelDefinition soldier{};
    // The struct starts zeroed and the last byte is never copied to, so the name stays terminated.
    std::strncpy(soldier.m_Name, "soldier", kUnitModelNameSize - 1);
    soldier.m_HeightOffset = 0.5f;
    soldier.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    soldier.m_Animations[10].m_VariantCount = 2;
    soldier.m_Animations[10].m_Looping = 1;
    soldier.m_Animations[10].m_Variants[0] = UnitModelVariant{3, 2.0f, K_Vector3(), {}};
    soldier.m_Animations[10].m_Variants[1] = UnitModelVariant{1, 2.5f, K_Vector3(), {}};
    // Animation 28 is the one NewGame gives to walkers, and its variant is the only one here with
    // a non-zero vector.
    soldier.m_Animations[28].m_VariantCount = 1;
    soldier.m_Animations[28].m_Looping = 1;
    soldier.m_Animations[28].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(0.0f, 2.0f, 0.0f), {}};
    UnitModel::AddDefinition(soldier);
    if (!gObjectGridTree.Build(kMapSize, kMapSize, 5)) return 0;
    if (!gSweepIndexes[kSweepUnits].Init(kMapSize, kMapSize, 16.0f, kUnitPoolSize, kUnitPoolSize)) return 0;
    if (!gOrderManager.Init() || !gUnitManager.Init()) return 0;
    gGameTimer.Start(0, GameTimer::kTurnStep);
    return 1;
}

// A fresh game of 2,000 units spread over the map; walkers face random directions and bounce
// off the edges by turning round whenever they come near one.
inline void NewGame(int walking) {
    gUnitManager.Reset();
    gOrderManager.ReleaseAll();
    // The game's streams are seeded separately from rng, so placing units draws nothing from them.
    SeedRandomStreams(7);
    std::mt19937 rng(99);
    // The margin keeps positions between 20 and 492 on the 512 map.
    std::uniform_real_distribution<float> place(20.0f, kMapSize - 20.0f), turn(-1.0f, 1.0f);
    K_Quaternion identity;
    identity.SetIdentity();
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) {
        Unit* pUnit = gUnitManager.CreateUnit(1, int32_t(i % 2), K_Vector3(place(rng), place(rng), 0.0f),
                                              identity, -1);
        if (!pUnit) continue;
        if (walking) {
            // These draws come from the same rng as the positions, so walking and standing games
            // agree on the first unit's place but not on later ones.
            pUnit->FaceDirection(K_Vector3(turn(rng), turn(rng), 0.0f), 0);
            pUnit->m_Model.SetAnimation(28, 0, gGameTimer.GetGameTime(), -1);
        }
    }
}

} // namespace bench_unit_world
