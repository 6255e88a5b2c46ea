#pragma once
// What the tests that draw with the demo game share: its folder copied for the test and made the
// current one, its models archive under a model system, the rasterizer at 1024 x 768 on the null
// back end (or on an OpenGL device), and the world matrices models are drawn at. A fixture
// derives from it and calls the parts it needs in its own order, each under
// ASSERT_NO_FATAL_FAILURE; each undoing is safe when its part did not run or stopped half-way.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "models/ModelSystem.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#ifdef KAIDOMAR_HAVE_GL
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "rasterizer/RasterizerTestReset.h"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demo_game_fixture {

inline std::vector<K_Matrix>* g_pWorlds = nullptr;
inline RasterResult RecordWorld(const K_Matrix* pMatrix) {
    if (g_pWorlds && pMatrix) g_pWorlds->push_back(*pMatrix);
    return kRasterOk;
}

class DemoGameFixture : public ::testing::Test {
protected:
    // The demo game (with levelsOnly, only the levels and what the ground draws with) in a
    // folder of this test's, the current folder until LeaveDemoGame.
    void EnterDemoGame(bool levelsOnly = false) {
        std::string output;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR,
                                                  m_Game.Path(), &output, levelsOnly))
            << output;
        m_Start = std::filesystem::current_path();
        std::filesystem::current_path(m_Game.Path());
        RefreshProgramDirectory();
    }
    void LeaveDemoGame() {
        if (!m_Start.empty()) std::filesystem::current_path(m_Start);
        RefreshProgramDirectory();
    }

    // The database (empty until the fixture loads it) and the game's clocks; destroyed in the
    // reverse order.
    static void BuildDataAndClocks() {
        game_globals::BuildDatLoader();
        game_globals::BuildRealTimeClock();
        game_globals::BuildGameTimer();
    }
    static void DestroyDataAndClocks() {
        game_globals::DestroyGameTimer();
        game_globals::DestroyRealTimeClock();
        game_globals::DestroyDatLoader();
    }

    // The models archive, the only one in m_Archives, and the model system reading it.
    void OpenModels() {
        m_pArchive = K_ArchiveRegistry::Open(m_Game.Engine("models/Models.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pArchive, nullptr);
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        ASSERT_EQ(m_Models.Init(&m_First, &m_Second, K_String("Models"), 0), 1);
    }
    void CloseModels() {
        m_Models.Shutdown();
        m_Archives.Release();
        if (m_pArchive) K_ArchiveRegistry::Release(m_pArchive);
        m_pArchive = nullptr;
    }

    // The rasterizer at 1024 x 768, 32 bits, windowed, on the device it has (the null one
    // unless a test set another).
    static void StartNullRasterizer() {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    }

    // Every world matrix set lands in m_Worlds (the back end sees none) until StopRecordingWorlds.
    void RecordWorlds() {
        m_RealSetWorld = RasterizerFuncTable.SetWorldMatrix;
        RasterizerFuncTable.SetWorldMatrix = RecordWorld;
        g_pWorlds = &m_Worlds;
    }
    void StopRecordingWorlds() {
        g_pWorlds = nullptr;
        if (m_RealSetWorld) RasterizerFuncTable.SetWorldMatrix = m_RealSetWorld;
        m_RealSetWorld = nullptr;
    }

    // The demo level's map, loaded from the game's folder.
    void LoadDemoLevel(LevelMap& map) {
        K_String path;
        path.SetWide(m_Game.Engine("Levels/Demo.rnw").c_str());
        ASSERT_EQ(map.Load(path), 1);
    }

#ifdef KAIDOMAR_HAVE_GL
    // The rasterizer started afresh on a new OpenGL device at a resolution of the table,
    // 32 bits. Without an OpenGL 3.3 context: nullptr, the device's reason in *pReason and the
    // rasterizer back on the null device; the caller reports it through KAIDOMAR_NEED_FIXTURE.
    static RasterDevice* StartGlRasterizer(uint32_t resolutionIndex, std::string* pReason) {
        ResetRasterizerForTest();
        RasterDevice* pDevice = CreateGlRasterDevice();
        SetRasterDevice(pDevice);
        DisplayModeSettings settings;
        settings.resolutionIndex = resolutionIndex;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) == 0) return pDevice;
        *pReason = GetGlRasterDeviceError(pDevice);
        ResetRasterizerForTest();
        DestroyGlRasterDevice(pDevice);
        return nullptr;
    }
#endif

    testing_support::TempDir m_Game;
    std::filesystem::path m_Start;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    std::vector<K_Matrix> m_Worlds;
    RasterResult (*m_RealSetWorld)(const K_Matrix*) = nullptr;
};

} // namespace demo_game_fixture
