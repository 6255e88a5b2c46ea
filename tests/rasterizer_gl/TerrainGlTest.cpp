// A level's terrain loaded with the drawing side on the OpenGL back end, at the lowest and the
// highest detail, holds the same simulation state as one loaded with no drawing side at all.
#include "GlTestSupport.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "formats/LevelWriter.h"
#include "frame/TerrainPresentation.h"
#include "rasterizer/RasterizerTestReset.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"
#include "world/TerrainDigest.h"

#include <string>

namespace terrain_gl_test {

// Hills and a lake in region 1, with tile names and a texture set.
std::vector<uint8_t> HillsAndLake() {
    LevelSource s;
    TerrainSource& t = s.terrain;
    t.verticesX = 41;
    t.verticesY = 31;
    t.tileNames = {u"grass03.tga", u"rock01.tga"};
    t.hasTextureSet = true;
    t.textureSetName = u"Demo";
    t.detailVariant = 3;
    t.hasWaterLevels = true;
    t.waterLevels = {{1, 1.0f}};
    for (uint32_t row = 0; row < 31; ++row)
        for (uint32_t col = 0; col < 41; ++col) {
            TerrainVertexSource v;
            v.height = float((col * 13 + row * 7) % 11) * 0.5f - 1.0f;
            v.tileNameIndex = int32_t((col + row) % 2);
            v.groundTextureIndex = uint8_t(col % 7);
            if (col > 15 && col < 25 && row > 10 && row < 20) {
                v.waterRegion = 1;
                v.flags |= kTerrainSubmerged;
            }
            t.vertices.push_back(v);
        }
    return BuildLevelFile(s);
}

TEST(TerrainGlTest, DrawingSideLeavesTheSimulationStateAlone) {
    testing_support::TempDir dir;
    const std::vector<uint8_t> bytes = HillsAndLake();
    dir.WriteFile("level.rnw", std::string(bytes.begin(), bytes.end()));
    K_String path;
    path.SetWide(dir.Engine("level.rnw").c_str());
    std::string reference;
    {
        LevelMap map;
        ASSERT_EQ(map.Load(path), 1);
        reference = terrain_digest::Digest(map.GetTerrain());
    }
    ResetRasterizerForTest();
    RasterDevice* device = CreateGlRasterDevice();
    SetRasterDevice(device);
    DisplayModeSettings settings;
    settings.resolutionIndex = 1;
    settings.colorDepth = 32;
    const int result = Rasterizer::Init(1, &settings, nullptr);
    if (result == 0) {
        for (uint32_t detail : {0u, 4u}) {
            SCOPED_TRACE(detail);
            InstallTerrainPresentation(detail);
            LevelMap map;
            ASSERT_EQ(map.Load(path), 1);
            EXPECT_EQ(terrain_digest::Digest(map.GetTerrain()), reference);
            RemoveTerrainPresentation();
        }
    }
    ResetRasterizerForTest();
    DestroyGlRasterDevice(device);
    KAIDOMAR_NEED_FIXTURE(result == 0, "no OpenGL 3.3 context");
}

} // namespace terrain_gl_test
