#pragma once
// A small game for the effects, decals, beams, materials and meters on the null back end: the
// program folder a temporary one (its Kaidomar.Dat written from the rows a test gives), the
// game clock, the general random stream, the fog and a flat 16 x 16-cell terrain.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "support/TempDir.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class WorldMarksFixture : public ::testing::Test {
protected:
    void SetUp() override {
        game_globals::BuildDatLoader();
        game_globals::BuildRand();
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        fow_globals::BuildSightCircleTable();
        fow_globals::BuildFOW();
        world_index_globals::BuildObjectGridTree();
        DatAddEmptyTables(m_Writer);
        K_GetCurrentDirectory(m_OldDirectory, K_MaxPathUnits);
        K_SetCurrentDirectory(m_Dir.Engine().c_str());
        RefreshProgramDirectory();
        ASSERT_EQ(m_Terrain.Create(16, 16), 1);
        DisplayModeSettings settings;
        settings.resolutionIndex = 14; // 1024 x 768
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        SetGameTime(0);
    }
    void TearDown() override {
        Rasterizer::Shutdown();
        m_Terrain.Release();
        K_SetCurrentDirectory(m_OldDirectory);
        RefreshProgramDirectory();
        world_index_globals::DestroyObjectGridTree();
        fow_globals::DestroyFOW();
        fow_globals::DestroySightCircleTable();
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        game_globals::DestroyRand();
        gDatLoader.Clear();
        game_globals::DestroyDatLoader();
    }
    // Writes the data file with the rows set so far and loads it as the game's.
    void LoadData() {
        const std::vector<uint8_t> bytes = m_Writer.Build();
        m_Dir.WriteFile("Kaidomar.Dat", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_Dir.Engine("Kaidomar.Dat").c_str());
        ASSERT_EQ(gDatLoader.Load(path), 1);
    }
    // Game time t; the frame time follows it.
    static void SetGameTime(uint32_t t) {
        gGameTimer.Start(0, 0);
        gGameTimer.AdvanceTurn(0, t);
        gGameTimer.AdvanceTurn(0, 0);
        gGameTimer.GetInterpolatedTime(1);
    }

    testing_support::TempDir m_Dir;
    DatWriter m_Writer;
    Terrain m_Terrain;
    char16_t m_OldDirectory[K_MaxPathUnits] = {};
};
