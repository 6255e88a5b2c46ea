// A boulder's shadow on the demo level drawn offscreen through the OpenGL back end: the ground
// under the boulder darker than the bare ground, as dark as the fog's shade there asks, and the
// picture unchanged away from it. Two of the demo's trees, one under the fog: that one takes the
// fog's colour, the one in sight keeps its own.
#ifdef KAIDOMAR_HAVE_GL
#include "DemoGameFixture.h"
#include "GlTestSupport.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "database/DatLoader.h"
#include "frame/GlobalObjects.h"
#include "models/ModelInstance.h"
#include "render/MaterialManager.h"
#include "render/ObjectPresentation.h"
#include "render/TerrainRender.h"
#include "render/VisualObject.h"
#include "world/FOW.h"
#include "world/LevelMap.h"
#include "world/Object.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace visual_object_gl_test {

constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
constexpr uint32_t kBackground = 0xFF203040u;

// Every spot in sight, the fog's shade a test's (its tint on models east of m_FogFrom), the
// level's terrain and the game's materials.
class LevelSight : public VisualObjectSight {
public:
    float GetShade(float, float) override { return m_Shade; }
    float GetLitShade(float x, float) override { return x < m_FogFrom ? 1.0f : m_Shade; }
    float m_FogFrom = 1e9f;
    const Terrain* GetTerrain() override { return m_pTerrain; }
    K_Material* GetMaterial(int32_t id) override { return gMaterialManager.GetMaterialData(id); }
    float m_Shade = 1.0f;
    const Terrain* m_pTerrain = nullptr;
};

class VisualObjectGlTest : public demo_game_fixture::DemoGameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EnterDemoGame());
        std::string reason;
        StartGlGround(1, &reason);
        KAIDOMAR_NEED_FIXTURE(m_pDevice, "no OpenGL 3.3 context: " << reason);
        ConstructGlobalObjects();
        m_Constructed = true;
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        gMaterialManager.SetDatabase(&gDatLoader);
        gFOW.SetEnabled(0);
    }
    void TearDown() override {
        CloseModels();
        if (m_Constructed) {
            gDatLoader.Clear();
            DestroyGlobalObjects();
            m_Constructed = false;
        }
        StopGlGround();
        LeaveDemoGame();
    }

    bool m_Constructed = false;
};

TEST_F(VisualObjectGlTest, ABoulderCastsItsShadowOnTheGround) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(map));
    ASSERT_EQ(TerrainRender::Init(), 1);
    Terrain& terrain = *map.GetTerrain();
    const float bx = 78.0f, by = 28.0f, bz = terrain.GetHeight(bx, by);
    K_Matrix out;
    const K_Vector3 eye(bx, by - 12.0f, bz + 24.0f), target(bx, by, bz), up(0, 0, 1);
    ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
    ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.0f, float(kWidth) / kHeight, 1.0f, 500.0f));
    Rasterizer::UpdateViewVolume();

    LevelSight sight;
    sight.m_pTerrain = &terrain;
    VisualObjectManager manager;
    ASSERT_EQ(manager.Init(), 1);
    manager.SetSight(&sight);
    Object boulder;
    boulder.m_Type = kObjectTypeBoulder41;
    boulder.m_Removed = 0;
    boulder.m_AtRest = 1;
    boulder.m_Radius = 1.6f; // a shadow 4 across
    boulder.m_Position = boulder.m_DisplayPosition = target;
    ASSERT_NE(manager.CreateFromObject(&boulder), nullptr);
    manager.UpdateAll(1000);

    // The ground, then the shadows with the ground marks' states (as a frame draws them).
    auto draw = [&](int shadows) {
        const K_Color clear(kBackground);
        RasterizerSlots& table = RasterizerFuncTable;
        table.Clear(3, &clear);
        EXPECT_EQ(table.BeginScene(), kRasterOk);
        terrain.CullPatches();
        terrain.RenderGround();
        if (shadows) {
            table.SetAlphaBlend(1, 5, 6);
            const int lighting = table.SetLighting(0, 0);
            const int zWrite = table.SetZWrite(0);
            const int colourVertex = table.SetColorVertex(1);
            manager.DrawBoulderShadows();
            table.SetColorVertex(colourVertex);
            table.SetZWrite(zWrite);
            table.SetLighting(lighting, 0);
        }
        table.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        return image;
    };
    const auto sum = [](uint32_t c) {
        return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF);
    };

    const std::vector<uint32_t> bare = draw(0);
    const std::vector<uint32_t> lit = draw(1);
    sight.m_Shade = 0.3f;
    const std::vector<uint32_t> fogged = draw(1);
    EXPECT_EQ(manager.GetCounts().m_Shadows, 2u);
    ASSERT_TRUE(
        gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/BoulderShadow.png",
                         kWidth, kHeight, lit.data()));

    int sx = 0, sy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&target, &sx, &sy), 1);
    int darker = 0, lighter = 0, window = 0;
    for (int y = sy - 2; y <= sy + 2; ++y)
        for (int x = sx - 2; x <= sx + 2; ++x, ++window) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            darker += sum(lit[i]) + 6 < sum(bare[i]);
            // Under the fog's darker shade the shadow is fainter.
            lighter += sum(lit[i]) < sum(fogged[i]) && sum(fogged[i]) < sum(bare[i]);
        }
    EXPECT_EQ(darker, window) << "the ground under the boulder is darker: " << std::hex
                              << lit[size_t(sy) * kWidth + size_t(sx)] << " over "
                              << bare[size_t(sy) * kWidth + size_t(sx)];
    EXPECT_EQ(lighter, window);
    uint32_t far = 0, same = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (std::abs(int(x) - sx) < 60 && std::abs(int(y) - sy) < 60) continue;
            ++far;
            same += lit[size_t(y) * kWidth + x] == bare[size_t(y) * kWidth + x];
        }
    EXPECT_EQ(same, far) << "nothing changes away from the boulder";
    manager.SetSight(nullptr);
    manager.Shutdown();
}

// Two trees sharing the demo's tree model, drawn as scenery with fog and specular on, as the frame
// draws them: the one under the fog comes out near the fog's colour, the one in sight far from it.
TEST_F(VisualObjectGlTest, ATreeUnderTheFogTakesTheFogsColour) {
    ASSERT_NO_FATAL_FAILURE(OpenModels());
    ModelSystemSeam seam;
    seam.SetModelSystem(&m_Models, &m_Archives);
    ModelInstance* pTree = seam.LoadModel(K_String("tree.mdf"));
    ASSERT_NE(pTree, nullptr);

    const K_Vector3 target(0.0f, 0.0f, 2.5f), eye(0.0f, -16.0f, 6.0f), up(0, 0, 1);
    K_Matrix out;
    ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
    ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.0f, float(kWidth) / kHeight, 1.0f, 500.0f));
    LevelSight sight;
    sight.m_Shade = 0.1f;
    sight.m_FogFrom = 0.0f; // the east tree under the fog
    VisualObjectManager manager;
    ASSERT_EQ(manager.Init(), 1);
    manager.SetSight(&sight);
    StaticObject trees[2];
    VisualObject* copies[2] = {};
    for (int i = 0; i < 2; ++i) {
        trees[i].m_pModel = pTree;
        trees[i].m_Position = K_Vector3(i ? 3.5f : -3.5f, 0.0f, 0.0f);
        copies[i] = manager.CreateFromStaticObject(&trees[i]);
        ASSERT_NE(copies[i], nullptr);
    }

    const K_Color fog(0xFFFF00FFu);
    RasterizerSlots& table = RasterizerFuncTable;
    const K_Color clear(kBackground);
    table.Clear(3, &clear);
    ASSERT_EQ(table.BeginScene(), kRasterOk);
    table.SetFogColor(&fog);
    table.SetFogEnable(1);
    table.SetSpecular(1);
    for (VisualObject* pCopy : copies) manager.DrawStatic(pCopy, 0);
    table.SetFogEnable(0);
    table.SetSpecular(0);
    table.EndScene();
    std::vector<uint32_t> image(kWidth * kHeight);
    ASSERT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                             {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
    ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/FoggedTree.png",
                                 kWidth, kHeight, image.data()));
    // How far a pixel is from the fog's colour.
    const auto off = [&](uint32_t c) {
        return std::abs(int((c >> 16) & 0xFF) - 255) + std::abs(int((c >> 8) & 0xFF)) +
               std::abs(int(c & 0xFF) - 255);
    };
    int distance[2] = {};
    for (int i = 0; i < 2; ++i) {
        const K_Vector3 crown = trees[i].m_Position + K_Vector3(0.0f, 0.0f, 2.5f);
        int sx = 0, sy = 0;
        ASSERT_EQ(Rasterizer::WorldToScreen(&crown, &sx, &sy), 1);
        const uint32_t c = image[size_t(sy) * kWidth + size_t(sx)];
        EXPECT_NE(c, kBackground) << "tree " << i << " drawn";
        distance[i] = off(c);
    }
    EXPECT_LT(distance[1], 120) << "the tree under the fog";
    EXPECT_GT(distance[0], 250) << "the tree in sight";
    manager.SetSight(nullptr);
    manager.Shutdown();
    seam.FreeModel(pTree);
}

} // namespace visual_object_gl_test
#endif
