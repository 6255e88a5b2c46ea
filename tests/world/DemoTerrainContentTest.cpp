// The demo game folder as scripts/build-demo.sh makes it: the demo level loaded with the
// terrain's drawing side on the null rasterizer finds every tile image, the water pattern and
// both terrain materials where the engine looks for them, at both ends of the detail option.
#include "frame/TerrainPresentation.h"

#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace demo_terrain_content_test {

std::vector<std::string> g_Asked;
std::set<std::string> g_Loaded;
std::vector<std::string> g_Refusals;

K_TextureHandle RecordAsked(const K_String& name, int) {
    g_Asked.push_back(name.GetNarrow() ? name.GetNarrow() : "");
    return nullptr;
}
void RecordLoaded(const K_String& name, K_TextureHandle, int) {
    g_Loaded.insert(name.GetNarrow() ? name.GetNarrow() : "");
}
void RecordRefusal(const char* line) {
    g_Refusals.push_back(line);
}

class DemoTerrainContentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The build folder holds tools/kdata/kdata.
        const std::filesystem::path build =
            std::filesystem::path(KDATA_PATH).parent_path().parent_path().parent_path();
        std::string output;
        ASSERT_TRUE(testing_support::MakeDemoGame(std::string(KAIDOMAR_TEST_SOURCE_DIR) + "/../..", build.string(), m_Game.Path(), &output)) << output;
        m_Start = std::filesystem::current_path();
        // The game runs from its own folder: the program folder is where it starts.
        std::filesystem::current_path(m_Game.Path());
        RefreshProgramDirectory();
    }
    void TearDown() override {
        K_TextureMgr::SetHooks(nullptr, nullptr, nullptr);
        K_SetRefusalSink(nullptr);
        RemoveTerrainPresentation();
        if (Rasterizer::IsReady()) Rasterizer::Shutdown();
        std::filesystem::current_path(m_Start);
        RefreshProgramDirectory();
    }
    testing_support::TempDir m_Game;
    std::filesystem::path m_Start;
};

TEST_F(DemoTerrainContentTest, TheDemoLevelFindsItsTileImagesPatternAndMaterials) {
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    K_SetRefusalSink(RecordRefusal);
    const std::set<std::string> images = {"grass00.tga",   "dirt00.tga", "rock00.tga",
                                          "sand00.tga",    "rice00.tga", "forest00.tga",
                                          "lakebed00.tga", "water00.tga"};
    for (uint32_t detail : {0u, 4u}) {
        SCOPED_TRACE(detail);
        g_Asked.clear();
        g_Loaded.clear();
        g_Refusals.clear();
        // A fresh rasterizer each time, so that every image is loaded from its file.
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        // Once any model is loaded the material cache looks in the Models folder.
        MaterialCache::Folder.SetWide(m_Game.Engine("Models").c_str());
        K_TextureMgr::SetHooks(RecordAsked, RecordLoaded, nullptr);
        InstallTerrainPresentation(detail);
        {
            LevelMap map;
            K_String path;
            path.SetWide(m_Game.Engine("Levels/Demo.rnw").c_str());
            ASSERT_EQ(map.Load(path), 1);
            const Terrain* pTerrain = map.GetTerrain();
            ASSERT_NE(pTerrain, nullptr);
            // Every tile name and the water pattern was asked for and loaded.
            EXPECT_EQ(std::set<std::string>(g_Asked.begin(), g_Asked.end()), images);
            EXPECT_EQ(g_Loaded, images);
            EXPECT_EQ(g_Refusals, std::vector<std::string>());
            // Every vertex of the demo names a tile; seven ground tiles are in use.
            std::set<const K_Texture*> used;
            for (uint32_t y = 0; y < pTerrain->GetVerticesY(); ++y)
                for (uint32_t x = 0; x < pTerrain->GetVerticesX(); ++x) {
                    const K_Texture* pTile = pTerrain->GetVertex(x, y)->m_pTileTexture;
                    ASSERT_NE(pTile, nullptr) << x << "," << y;
                    used.insert(pTile);
                }
            EXPECT_EQ(used.size(), 7u);
            // The materials came from their files (a missing file gives a blank white one).
            for (const char* name : {"GroundTerMat", "WaterTerMat"}) {
                K_String key;
                key.SetNarrow(name);
                MaterialHandle handle = nullptr;
                ASSERT_EQ(MaterialCache::Find(key, handle), 1) << name;
                ASSERT_NE(MaterialCache::GetMaterial(handle), nullptr);
            }
            K_String water("WaterTerMat");
            MaterialHandle handle = nullptr;
            ASSERT_EQ(MaterialCache::Find(water, handle), 1);
            const K_Material* pWater = MaterialCache::GetMaterial(handle);
            EXPECT_EQ(pWater->m_Diffuse.packed, 0xB0FFFFFFu);
            EXPECT_NE(pWater->GetStageTexture(0), nullptr) << "water pattern on stage 0";
        }
        RemoveTerrainPresentation();
        Rasterizer::Shutdown();
    }
}

} // namespace demo_terrain_content_test
