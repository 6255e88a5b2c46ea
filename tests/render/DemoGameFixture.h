#pragma once
// What the tests that draw with the demo game share: its folder copied for the test and made the
// current one, its models archive under a model system, the rasterizer at 1024 x 768 on the null
// back end (or on an OpenGL device), and the world matrices models are drawn at. A fixture
// derives from it and calls the parts it needs in its own order, each under
// ASSERT_NO_FATAL_FAILURE; each undoing is safe when its part did not run or stopped half-way.
// A test on another fixture takes the OpenGL device from the free functions alone.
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
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "frame/TerrainPresentation.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/TerrainRender.h"
#endif

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace demo_game_fixture {

#ifdef KAIDOMAR_HAVE_GL
// The rasterizer started afresh on a new OpenGL device at a resolution of the table, 32 bits.
// Without an OpenGL 3.3 context: nullptr, the device's reason in *pReason and the rasterizer
// back on the null device; the caller reports it through KAIDOMAR_NEED_FIXTURE.
inline RasterDevice* StartGlRasterizer(uint32_t resolutionIndex, std::string* pReason) {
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
// The rasterizer back on the null device and the OpenGL device, if any, gone.
inline void StopGlRasterizer(RasterDevice*& pDevice) {
    if (!pDevice) return;
    ResetRasterizerForTest();
    DestroyGlRasterDevice(pDevice);
    pDevice = nullptr;
}
#endif

inline std::vector<K_Matrix>* g_pWorlds = nullptr;
inline RasterResult RecordWorld(const K_Matrix* pMatrix) {
    if (g_pWorlds && pMatrix) g_pWorlds->push_back(*pMatrix);
    return kRasterOk;
}

class DemoGameFixture : public ::testing::Test {
protected:
    // The demo game in a folder of this test's, the current folder until LeaveDemoGame.
    void EnterDemoGame() {
        std::string output;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR,
                                                  m_Game.Path(), &output))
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
    static RasterDevice* StartGlRasterizer(uint32_t resolutionIndex, std::string* pReason) {
        return demo_game_fixture::StartGlRasterizer(resolutionIndex, pReason);
    }
    // The ground's drawing on a new OpenGL device (m_pDevice) at a resolution of the table: the
    // materials read from the game's Models folder and the terrain's presentation installed.
    // Without a context m_pDevice stays nullptr with the reason in *pReason.
    void StartGlGround(uint32_t resolutionIndex, std::string* pReason) {
        m_pDevice = StartGlRasterizer(resolutionIndex, pReason);
        if (!m_pDevice) return;
        MaterialCache::Folder.SetWide(m_Game.Engine("Models").c_str());
        InstallTerrainPresentation(4);
    }
    void StopGlGround() {
        if (!m_pDevice) return;
        TerrainRender::Shutdown();
        RemoveTerrainPresentation();
        StopGlRasterizer(m_pDevice);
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
#ifdef KAIDOMAR_HAVE_GL
    RasterDevice* m_pDevice = nullptr; // the OpenGL device while a test has one
#endif
};

} // namespace demo_game_fixture
