#pragma once
// The small world the unit tests run in: a 100 x 100 terrain that rises with x (height x / 10),
// a data file with a few unit types and their models, unit models built in code, the game-wide
// objects the units use, the order pool and the unit manager. Seams record what they are told.
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "formats/DatWriter.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameLog.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace unit_test_world {

class SlopedTerrain : public TerrainSeam {
public:
    int32_t GetVertexColumns() override { return 51; }
    int32_t GetVertexRows() override { return 51; }
    float GetWorldWidth() override { return 100.0f; }
    float GetWorldHeight() override { return 100.0f; }
    float GetHeight(float x, float) override { return x / 10.0f; }
};

class TestPlayers : public PlayerSeam {
public:
    int IsPlayerActive(int player) override { return player >= 0 && player < 10 && m_Active[player]; }
    int AreAllied(int a, int b) override { return a == b; }
    int m_Active[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
};

class TestPlayerUnits : public PlayerUnitSeam {
public:
    int GetPlayerClan(int player) override { return player == 2 ? 2 : 0; }
    int HasTechnique(int player, int technique) override {
        return player == 1 && (technique == 0 || technique == 33 || technique == 81);
    }
};

// Type groups of the test data: 1 a soldier, 30 a ranged soldier, 5/24/36/40/51 peasants,
// 79/81 horses, 82 an animal, 55 a creature, 85 a hero, 2 a soldier without a model row.
inline Data_Units UnitRow(int32_t id, int32_t model, int32_t clan, int32_t maxHealth) {
    Data_Units r{};
    r.m_Id = id;
    r.m_Model = model;
    r.m_Clan = clan;
    r.m_MaxHealth = maxHealth;
    r.m_StartHealthPercent = 100;
    r.m_StartStamina = 50;
    r.m_MaxStamina = 80;
    r.m_SightRange = 12;
    r.m_DamageMultiplierKind0 = r.m_DamageMultiplierKind1 = r.m_DamageMultiplierKind2 = 1.0f;
    r.m_DamageMultiplierKind3 = r.m_DamageMultiplierKind4 = r.m_DamageMultiplierKind5 = 1.0f;
    return r;
}

// A model with an idle state 10 of two variants (weights 3 and 1, 2 s, looping), a walk 28 of
// 1 s that moves 2 units forward per cycle, a one-shot attack 0 of 1 s with a hit event at 0.5,
// a pelvis bone and a rider bone, and one hit box.
inline UnitModelDefinition SoldierModel(const char* pName) {
    UnitModelDefinition d{};
    std::strncpy(d.m_Name, pName, kUnitModelNameSize - 1);
    d.m_HeightOffset = 0.5f;
    d.m_HalfSize = K_Vector3(0.5f, 0.5f, 1.0f);
    UnitModelAnimation& idle = d.m_Animations[10];
    idle.m_VariantCount = 2;
    idle.m_Looping = 1;
    idle.m_Variants[0] = UnitModelVariant{3, 2.0f, K_Vector3(), {}};
    idle.m_Variants[1] = UnitModelVariant{1, 2.0f, K_Vector3(), {}};
    UnitModelAnimation& walk = d.m_Animations[28];
    walk.m_VariantCount = 1;
    walk.m_Looping = 1;
    walk.m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(0.0f, 2.0f, 0.0f), {}};
    UnitModelAnimation& attack = d.m_Animations[0];
    attack.m_VariantCount = 1;
    attack.m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(), {{7, 0.5f}}};
    // One-shot stances of 0.5 s, a run, idle while riding, walking with rice, death on a horse.
    for (int state : {14, 15, 16, 17, 18, 19, 36}) {
        d.m_Animations[state].m_VariantCount = 1;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 0.5f, K_Vector3(), {}};
    }
    for (int state : {20, 39, 64}) {
        d.m_Animations[state].m_VariantCount = 2;
        d.m_Animations[state].m_Looping = 1;
        d.m_Animations[state].m_Variants[0] = UnitModelVariant{1, 1.0f, K_Vector3(0.0f, 4.0f, 0.0f), {}};
        d.m_Animations[state].m_Variants[1] = UnitModelVariant{1, 1.0f, K_Vector3(0.0f, 4.0f, 0.0f), {}};
    }
    d.m_BoneCount = 2;
    d.m_Bones[0] = UnitModelBone{K_Vector3(0.0f, 0.0f, 1.0f), kBoneFlagPelvis};
    d.m_Bones[1] = UnitModelBone{K_Vector3(0.0f, 0.25f, 1.5f), kBoneFlagRider | 1};
    d.m_HitBoxCount = 1;
    d.m_HitBoxes[0] = AttachBox{K_Vector3(0.0f, 0.0f, 1.0f), K_Vector3(0.4f, 0.4f, 1.0f)};
    return d;
}

// The 72 animation-state rows: field 5 looping, 6 riding variant, 7 fallback. Looping: idle,
// run, walk and their variants. Riding: 10 -> 39, 11 -> 40, 14..19 -> 41..46, and a broken 200
// on row 30. Fallbacks lead wounded, loaded and riding states back to the plain ones; 59 and 60
// fall back to each other (a cycle in the data).
inline std::vector<Data_UnitAnimStates> AnimStateRows() {
    std::vector<Data_UnitAnimStates> rows(72);
    for (int32_t id = 0; id < 72; ++id) {
        Data_UnitAnimStates& r = rows[size_t(id)];
        r = Data_UnitAnimStates{};
        r.m_Id = id;
        r.m_Open6 = -1;
        r.m_Open7 = -1;
        for (int32_t looping : {10, 11, 20, 28, 29, 39, 40, 48, 53, 54, 61, 64, 65, 70})
            if (id == looping) r.m_Open5 = 1;
    }
    rows[10].m_Open6 = 39;
    rows[11].m_Open6 = 40;
    for (int32_t s = 14; s <= 19; ++s) rows[size_t(s)].m_Open6 = s + 27;
    rows[30].m_Open6 = 200;
    const int32_t kFallbacks[][2] = {{11, 10}, {40, 39}, {39, 10}, {29, 28}, {54, 53}, {53, 28},
                                     {48, 20}, {61, 10}, {65, 10}, {70, 28}, {30, 10}, {59, 60},
                                     {60, 59}, {41, 14}, {42, 15}, {43, 16}, {44, 17}, {45, 18},
                                     {46, 19}};
    for (const auto& f : kFallbacks) rows[size_t(f[0])].m_Open7 = f[1];
    return rows;
}

class UnitWorld : public ::testing::Test {
protected:
    void SetUp() override {
        m_PreviousClock = platform::SetClockSource(&m_Clock);
        game_globals::BuildDatLoader();
        game_globals::BuildRand();
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::BuildLoggedRand(s);
        world_index_globals::BuildObjectGridTree();
        world_index_globals::BuildSweepIndexes();
        order_manager::BuildOrderManager();
        unit_manager_globals::BuildUnitManager();
        gWorldSeams.m_pTerrain = &m_Terrain;
        gWorldSeams.m_pPlayers = &m_Players;
        gUnitSeams.m_pPlayers = &m_PlayerUnits;

        std::vector<Data_Units> units;
        for (int32_t id : {1, 5, 24, 36, 40, 51, 55, 79, 81, 82, 85}) units.push_back(UnitRow(id, 1, 0, 100));
        units[0].m_RiceCost = 75;
        units[0].m_ActionFlag = 31; // the word at byte 420
        units[0].m_WaterCost = 40;
        Data_Units ranged = UnitRow(30, 1, 3, 60);
        ranged.m_FightsAtRange = 1;
        units.push_back(ranged);
        units.push_back(UnitRow(2, 2, 0, 100)); // its model is not in the model system
        Data_Units wounded = UnitRow(3, 1, 5, 75);
        wounded.m_StartHealthPercent = 50;
        units.push_back(wounded);
        std::vector<Data_Models> models(2);
        models[0] = Data_Models{};
        models[0].m_Id = 1;
        models[0].m_Name.SetNarrow("soldier");
        models[1] = Data_Models{};
        models[1].m_Id = 2;
        models[1].m_Name.SetNarrow("Broken");
        std::vector<Data_Clans> clans;
        for (int32_t id : {0, 2, 3, 5}) {
            Data_Clans c{};
            c.m_Id = id;
            clans.push_back(c);
        }
        std::vector<Data_UnitAnimStates> states = AnimStateRows();
        // Technique 0 speeds up walking; 1..3 change training costs at building 4 (1 for type 1
        // by type, 2 for all of clan 0, 3 with two cost slots); 26 is clan 3's for type 1.
        std::vector<Data_Techniques> techniques(5);
        for (Data_Techniques& t : techniques) {
            t = Data_Techniques{};
            t.m_Clan = -1;
            t.m_Building = -1;
            for (int32_t& u : t.m_UnitType) u = -1;
        }
        techniques[0].m_Id = 0;
        techniques[0].m_EffectKind2 = 15;
        techniques[0].m_EffectValue2 = 1.5f;
        techniques[1].m_Id = 1;
        techniques[1].m_Building = 4;
        techniques[1].m_UnitType[2] = 1;
        techniques[1].m_EffectKind1 = 10;
        techniques[1].m_EffectValue1 = 0.5f;
        techniques[2].m_Id = 2;
        techniques[2].m_Building = 4;
        techniques[2].m_Clan = 0;
        techniques[2].m_EffectKind3 = 10;
        techniques[2].m_EffectValue3 = 0.8f;
        techniques[3].m_Id = 3;
        techniques[3].m_Building = 4;
        techniques[3].m_UnitType[0] = 1;
        techniques[3].m_EffectKind1 = 10;
        techniques[3].m_EffectValue1 = 2.0f;
        techniques[3].m_EffectKind4 = 10;
        techniques[3].m_EffectValue4 = 1.2f;
        techniques[4].m_Id = 26;
        techniques[4].m_Building = 4;
        techniques[4].m_UnitType[1] = 1;
        techniques[4].m_EffectKind2 = 10;
        techniques[4].m_EffectValue2 = 0.25f;
        AddTechniques(techniques);
        ChangeClans(clans);
        DatWriter writer;
        DatAddEmptyTables(writer);
        AddData(writer, units);
        writer.SetTableRows(kDat_UnitAnimStates, states);
        writer.SetTableRows(kDat_Techniques, techniques);
        writer.SetTableRows(kDat_Units, units);
        writer.SetTableRows(kDat_Models, models);
        writer.SetTableRows(kDat_Clans, clans);
        const std::vector<uint8_t> bytes = writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);

        UnitModel::ClearDefinitions();
        ASSERT_EQ(UnitModel::AddDefinition(SoldierModel("Soldier")), 1);
        ASSERT_EQ(gObjectGridTree.Build(100.0f, 100.0f, 3), 1);
        ASSERT_EQ(gSweepIndexes[kSweepUnits].Init(100.0f, 100.0f, 8.0f, kUnitPoolSize, kUnitPoolSize), 1);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        SeedRandomStreams(1234);
        gGameTimer.Start(0, GameTimer::kTurnStep);
        Log::Clear();
    }

    void TearDown() override {
        // A test's own seams may be gone already: the release of the units meets the defaults.
        ResetUnitSeams();
        gUnitManager.Shutdown();
        unit_manager_globals::DestroyUnitManager();
        gOrderManager.Shutdown();
        order_manager::DestroyOrderManager();
        world_index_globals::DestroySweepIndexes();
        world_index_globals::DestroyObjectGridTree();
        for (int s = 0; s < kLoggedRandomStreamCount; ++s) game_globals::DestroyLoggedRand(s);
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        game_globals::DestroyRand();
        game_globals::DestroyDatLoader();
        UnitModel::ClearDefinitions();
        ResetWorldSeams();
        Log::SetRecording(0);
        Log::Clear();
        platform::SetClockSource(m_PreviousClock);
    }

    // A fixture's own rows: more tables, changed unit rows.
    virtual void AddData(DatWriter&, std::vector<Data_Units>&) {}
    virtual void AddTechniques(std::vector<Data_Techniques>&) {}
    virtual void ChangeClans(std::vector<Data_Clans>&) {}

    Unit* Create(int32_t type, int32_t player, float x = 10.0f, float y = 10.0f) {
        K_Quaternion identity;
        identity.SetIdentity();
        return gUnitManager.CreateUnit(type, player, K_Vector3(x, y, 0.0f), identity, -1);
    }

    // One game turn of the clock, then the unit step at the new game time.
    void Turn() {
        m_Now += GameTimer::kTurnStep;
        gGameTimer.AdvanceTurn(m_Now, GameTimer::kTurnStep);
        gUnitManager.UpdateAll(gGameTimer.GetGameTime());
    }

    platform::ManualClock m_Clock;
    platform::ClockSource* m_PreviousClock = nullptr;
    testing_support::TempDir m_Dir;
    SlopedTerrain m_Terrain;
    TestPlayers m_Players;
    TestPlayerUnits m_PlayerUnits;
    uint32_t m_Now = 0;
};

} // namespace unit_test_world
