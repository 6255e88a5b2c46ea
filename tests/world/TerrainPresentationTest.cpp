// The terrain's drawing side on the null rasterizer: tile textures by detail option, materials,
// water pattern, light and archive; and the simulation state a level loads into, which must not
// depend on any of it (nor on the level loaded before).
#include "frame/TerrainPresentation.h"

#include "TerrainDigest.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "formats/LevelWriter.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <string>

namespace terrain_presentation_test {

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

std::string Digest(const LevelMap& map) {
    return terrain_digest::Digest(map.GetTerrain());
}

class TerrainPresentationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string content = std::string(KAIDOMAR_TEST_SOURCE_DIR) + "/../../content/demo";
        ASSERT_EQ(testing_support::RunCommand(Quote(KDATA_PATH) + " level build " +
                                                  Quote(content + "/levels/Demo") + " " +
                                                  Quote(m_Dir.Native("Demo.rnw")),
                                              nullptr),
                  0);
        // Another level, loaded first in one case: a small one with other settings.
        LevelSource other;
        other.terrain.verticesX = 9;
        other.terrain.verticesY = 5;
        other.terrain.vertices.resize(45);
        for (TerrainVertexSource& v : other.terrain.vertices) v.height = 3.0f, v.waterRegion = 2;
        other.terrain.hasWaterLevels = true;
        other.terrain.waterLevels = {{2, 9.0f}};
        const std::vector<uint8_t> bytes = BuildLevelFile(other);
        m_Dir.WriteFile("Other.rnw", std::string(bytes.begin(), bytes.end()));
    }
    void TearDown() override {
        RemoveTerrainPresentation();
        if (Rasterizer::IsReady()) Rasterizer::Shutdown();
    }
    K_String Path(const char* name) const {
        K_String path;
        path.SetWide(m_Dir.Engine(name).c_str());
        return path;
    }
    testing_support::TempDir m_Dir;
};

TEST_F(TerrainPresentationTest, SimulationStateIsTheSameWithAndWithoutTheDrawingSide) {
    std::string reference;
    {
        LevelMap map;
        ASSERT_EQ(map.Load(Path("Demo.rnw")), 1);
        reference = Digest(map);
    }
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    struct Case {
        const char* what;
        uint32_t detail;
        bool otherFirst;
    };
    for (const Case& c : {Case{"detail 0", 0, false}, Case{"detail 4", 4, false},
                          Case{"detail 4 after another level", 4, true},
                          Case{"detail 0 after another level", 0, true}}) {
        SCOPED_TRACE(c.what);
        InstallTerrainPresentation(c.detail);
        LevelMap map;
        if (c.otherFirst) {
            ASSERT_EQ(map.Load(Path("Other.rnw")), 1);
        }
        ASSERT_EQ(map.Load(Path("Demo.rnw")), 1);
        EXPECT_EQ(Digest(map), reference);
        RemoveTerrainPresentation();
    }
}

// The tiles' textures are asked for by the name the detail option chooses (the texture
// manager's load hook hears each name first).
std::vector<std::string> g_Asked;
K_TextureHandle RecordName(const K_String& name, int) {
    g_Asked.push_back(name.GetNarrow() ? name.GetNarrow() : "");
    return nullptr;
}

TEST_F(TerrainPresentationTest, TileTexturesFollowTheDetailOption) {
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 16;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    LevelSource s;
    s.terrain.tileNames = {u"grass07.tga", u"ab.tga"};
    s.terrain.vertices.resize(9);
    const std::vector<uint8_t> level = BuildLevelFile(s);
    m_Dir.WriteFile("Tiles.rnw", std::string(level.begin(), level.end()));
    K_TextureMgr::SetHooks(RecordName, nullptr, nullptr);
    struct Case {
        uint32_t detail;
        std::vector<std::string> names; // as the hook hears them
    };
    for (const Case& c : {Case{0, {"grass00.tga", "00.tga"}}, Case{1, {"grass00.tga", "00.tga"}},
                          Case{2, {"grass07.tga", "ab.tga"}}, Case{4, {"grass07.tga", "ab.tga"}}}) {
        SCOPED_TRACE(c.detail);
        g_Asked.clear();
        InstallTerrainPresentation(c.detail);
        LevelMap map;
        ASSERT_EQ(map.Load(Path("Tiles.rnw")), 1);
        std::vector<std::string> tiles;
        for (const std::string& name : g_Asked)
            if (name.find("waterpattern") == std::string::npos) tiles.push_back(name);
        EXPECT_EQ(tiles, c.names);
        // The level names no water pattern: the default one is asked for.
        EXPECT_EQ(g_Asked.back(), "models\\texture\\waterpattern.tga");
        EXPECT_EQ(map.GetTerrain()->GetVertex(0, 0)->m_pTileTexture, nullptr) << "missing";
        RemoveTerrainPresentation();
    }
    K_TextureMgr::SetHooks(nullptr, nullptr, nullptr);
}

} // namespace terrain_presentation_test
