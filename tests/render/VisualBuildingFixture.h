#pragma once
// The buildings' copies on the null back end with the demo game's data and models: a manager of
// its own whose local player 0 sees everything, and the world matrices the models are drawn at.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/Building.h"
#include "database/DatLoader.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Random.h"
#include "models/ModelSystem.h"
#include "render/StatusMeters.h"
#include "render/VisualBuilding.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace visual_building_fixture {

inline std::vector<K_Matrix>* g_pWorlds = nullptr;
inline std::vector<int> g_TextureCategories;
inline int RecordTextureCategory(int category) {
    g_TextureCategories.push_back(category);
    return 0;
}
inline RasterResult RecordWorld(const K_Matrix* pMatrix) {
    if (g_pWorlds && pMatrix) g_pWorlds->push_back(*pMatrix);
    return kRasterOk;
}

// Player 0 is local and sees everything; the ground stands 2.5 high.
class LocalSight : public VisualBuildingSight {
public:
    int GetLocalPlayer() override { return 0; }
    float GetGroundHeight(float, float) override { return 2.5f; }
};

class VisualBuildingExtras : public ::testing::Test {
protected:
    void SetUp() override {
        std::string output;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR,
                                                  m_Game.Path(), &output))
            << output;
        m_Start = std::filesystem::current_path();
        std::filesystem::current_path(m_Game.Path());
        RefreshProgramDirectory();
        game_globals::BuildDatLoader();
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
        status_meters_globals::BuildStatusMeters();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        m_pArchive = K_ArchiveRegistry::Open(m_Game.Engine("models/Models.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pArchive, nullptr);
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        ASSERT_EQ(m_Models.Init(&m_First, &m_Second, K_String("Models"), 0), 1);
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        ASSERT_EQ(m_Manager.Init(&m_Models, &m_Archives, &gDatLoader), 1);
        m_Manager.SetSight(&m_Sight);
        m_RealSetWorld = RasterizerFuncTable.SetWorldMatrix;
        RasterizerFuncTable.SetWorldMatrix = RecordWorld;
        g_pWorlds = &m_Worlds;
    }
    void TearDown() override {
        g_pWorlds = nullptr;
        if (m_RealSetWorld) RasterizerFuncTable.SetWorldMatrix = m_RealSetWorld;
        m_Manager.SetSight(nullptr);
        m_Manager.Shutdown();
        const K_Matrix identity;
        Rasterizer::SetWorldMatrix(&identity);
        Rasterizer::Shutdown();
        m_Models.Shutdown();
        m_Archives.Release();
        if (m_pArchive) K_ArchiveRegistry::Release(m_pArchive);
        gDatLoader.Clear();
        status_meters_globals::DestroyStatusMeters();
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        game_globals::DestroyDatLoader();
        if (!m_Start.empty()) std::filesystem::current_path(m_Start);
        RefreshProgramDirectory();
    }
    // A complete demo building of a type, turned a quarter about z, at (20, 30, 1).
    void MakeBuilding(Building& b, int32_t type, int32_t owner) {
        b.m_Id = 1;
        b.m_Type = type;
        b.m_pTypeRecord = gDatLoader.FindBuildingsRecord(type);
        ASSERT_NE(b.m_pTypeRecord, nullptr);
        b.m_Owner = owner;
        b.m_State = kBuildingComplete;
        b.m_Position.Set(20, 30, 1);
        b.m_Orientation.SetAxisAngle(0.0f, 0.0f, 1.0f, 1.5707964f);
        b.m_HalfExtents.Set(2, 2, 2);
    }
    VisualBuilding* Show(Building& b, uint32_t now) {
        VisualBuilding* pCopy = m_Manager.CreateVisualBuilding(&b);
        if (pCopy) m_Manager.UpdateAll(now);
        return pCopy;
    }

    testing_support::TempDir m_Game;
    std::filesystem::path m_Start;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    VisualBuildingManager m_Manager;
    LocalSight m_Sight;
    std::vector<K_Matrix> m_Worlds;
    RasterResult (*m_RealSetWorld)(const K_Matrix*) = nullptr;
};

} // namespace visual_building_fixture
