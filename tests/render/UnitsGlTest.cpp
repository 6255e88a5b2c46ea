// Units and buildings of the demo game drawn on the demo level offscreen through the OpenGL
// back end (Mesa, EGL surfaceless) by the frame's unit and building passes. The ground alone is
// drawn first; then with a swordsman and a hall: the figure covers the ground where it stands,
// nothing else of the picture changes away from the two, and a unit the local player cannot see
// leaves the picture as the ground alone. The test leaves DemoUnits.png for people to look at.
#ifdef KAIDOMAR_HAVE_GL
#include "GlTestSupport.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_LightMgr.h"
#include "K_Rasterizer/MaterialCache.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "frame/GlobalObjects.h"
#include "frame/ModelBridge.h"
#include "frame/TerrainPresentation.h"
#include "frame/WorldRenderWiring.h"
#include "interface/InterfaceMouse.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_Random.h"
#include "models/ModelInstance.h"
#include "models/ModelSystem.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/DecalManager.h"
#include "render/MapLights.h"
#include "render/MaterialManager.h"
#include "render/TeamColors.h"
#include "render/TerrainDecal.h"
#include "render/TerrainRender.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "units/OrderManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/LevelRecords.h"
#include "world/Terrain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <filesystem>
#include <string>
#include <vector>

namespace units_gl_test {

constexpr uint32_t kWidth = 320; // resolution index 1
constexpr uint32_t kHeight = 200;
constexpr uint32_t kBackground = 0xFF203040u;

// Nobody's units are seen.
class BlindSight : public UnitDrawSight {
public:
    int GetLocalPlayer() override { return 1; }
    int IsUnitVisible(int, Unit*) override { return 0; }
};

class UnitsGlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string output;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR,
                                                  m_Game.Path(), &output))
            << output;
        m_Start = std::filesystem::current_path();
        std::filesystem::current_path(m_Game.Path());
        RefreshProgramDirectory();
        ResetRasterizerForTest();
        m_pDevice = CreateGlRasterDevice();
        SetRasterDevice(m_pDevice);
        DisplayModeSettings settings;
        settings.resolutionIndex = 1;
        settings.colorDepth = 32;
        if (Rasterizer::Init(1, &settings, nullptr) != 0) {
            const std::string reason = GetGlRasterDeviceError(m_pDevice);
            TearDown();
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        MaterialCache::Folder.SetWide(m_Game.Engine("Models").c_str());
        InstallTerrainPresentation(4);
        ConstructGlobalObjects();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        m_pArchive = K_ArchiveRegistry::Open(m_Game.Engine("models/Models.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pArchive, nullptr);
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        ASSERT_EQ(m_Models.Init(&m_First, &m_Second, K_String("Models"), 0), 1);
        ASSERT_EQ(RegisterGameModels(gDatLoader, m_Models, &m_Archives).m_Failed, 0u);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        ASSERT_EQ(gBuildingManager.Init(), 1);
        ASSERT_EQ(InstallUnitDrawing(m_Models, &m_Archives), 1);
        gFOW.SetEnabled(0); // no game runs: every spot is in sight
        m_Installed = true;
    }
    void TearDown() override {
        if (m_Installed) {
            gTeamColors.Release();
            gPlayerManager.Release();
            RemoveUnitDrawing();
            gBuildingManager.Shutdown();
            gUnitManager.Shutdown();
            gOrderManager.Shutdown();
            m_Models.Shutdown();
            m_Archives.Release();
            K_ArchiveRegistry::Release(m_pArchive);
            UnitModel::ClearDefinitions();
            BuildingModel::ClearDefinitions();
            gDatLoader.Clear();
            DestroyGlobalObjects();
            m_Installed = false;
        }
        if (m_pDevice) {
            TerrainRender::Shutdown();
            RemoveTerrainPresentation();
            ResetRasterizerForTest();
            DestroyGlRasterDevice(m_pDevice);
            m_pDevice = nullptr;
        }
        if (!m_Start.empty()) std::filesystem::current_path(m_Start);
        RefreshProgramDirectory();
    }

    // The demo level's map, its ground ready to draw.
    void OpenDemoLevel(LevelMap& map) {
        K_String path;
        path.SetWide(m_Game.Engine("Levels/Demo.rnw").c_str());
        ASSERT_EQ(map.Load(path), 1);
        ASSERT_EQ(TerrainRender::Init(), 1);
    }
    // The camera at the eye looking at the target, z up, the view volume following.
    static void LookAt(const K_Vector3& eye, const K_Vector3& target) {
        K_Matrix out;
        const K_Vector3 up(0, 0, 1);
        ASSERT_EQ(0, Rasterizer::SetCameraLookAt(&out, &eye, &target, &up));
        ASSERT_EQ(0, Rasterizer::SetPerspective(&out, 1.0f, float(kWidth) / kHeight, 1.0f, 500.0f));
        Rasterizer::UpdateViewVolume();
    }

    // A unit of the type and owner on the ground at (x, y), facing north. No level is loaded
    // into the world here, so the placement is written as it stands.
    static Unit* StandUnit(int32_t type, int32_t player, Terrain& terrain, float x, float y) {
        K_Quaternion facing;
        facing.SetIdentity();
        const K_Vector3 at(x, y, terrain.GetHeight(x, y));
        Unit* pUnit = gUnitManager.CreateUnit(type, player, at, facing, -1);
        if (pUnit) pUnit->m_Position = at;
        return pUnit;
    }

    std::vector<uint32_t> Draw(Terrain& terrain, bool world) {
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        terrain.CullPatches();
        terrain.RenderGround();
        if (world) {
            gUnitDrawing.UpdateFrame(1000, 1000);
            gVisualBuildingManager.UpdateAll(1000);
            gVisualBuildingManager.DrawPass1();
            gUnitDrawing.DrawUnits();
            gUnitDrawing.DrawDeferredUnits();
            gVisualBuildingManager.DrawPass2();
        }
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        return image;
    }

    testing_support::TempDir m_Game;
    std::filesystem::path m_Start;
    RasterDevice* m_pDevice = nullptr;
    bool m_Installed = false;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
};

TEST_F(UnitsGlTest, AUnitAndAHallStandOnTheDemoLevel) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();

    // Near the apron, looking north: the swordsman in front, the hall to the right.
    const K_Vector3 eye(70, 10, 8), target(70, 30, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));

    const std::vector<uint32_t> ground = Draw(terrain, false);

    const float ux = 70.0f, uy = 20.0f, uz = terrain.GetHeight(ux, uy);
    Unit* pUnit = StandUnit(1, 0, terrain, ux, uy);
    ASSERT_NE(pUnit, nullptr);
    Building* pHall = gBuildingManager.CreateBuilding(7, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    const float hx = 78.0f, hy = 28.0f;
    pHall->m_Position = K_Vector3(hx, hy, terrain.GetHeight(hx, hy));

    const std::vector<uint32_t> drawn = Draw(terrain, true);
    ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/DemoUnits.png",
                                 kWidth, kHeight, drawn.data()));
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    ASSERT_NE(pState, nullptr);
    ASSERT_NE(pState->m_pModel, nullptr);
    EXPECT_FLOAT_EQ(pState->m_Alpha, 1.0f);
    ASSERT_EQ(gVisualBuildingManager.GetActiveCount(), 1u);

    // Where the unit stands: a column from its feet to its chest changes the picture.
    auto project = [](const K_Vector3& p, int& x, int& y) {
        return Rasterizer::WorldToScreen(&p, &x, &y) == 1 && x >= 0 && y >= 0 &&
               x < int(kWidth) && y < int(kHeight);
    };
    int fx = 0, fy = 0, cx = 0, cy = 0, hxs = 0, hys = 0;
    ASSERT_TRUE(project(K_Vector3(ux, uy, uz + 0.3f), fx, fy));
    ASSERT_TRUE(project(K_Vector3(ux, uy, uz + 1.2f), cx, cy));
    ASSERT_TRUE(project(K_Vector3(hx, hy, terrain.GetHeight(hx, hy)), hxs, hys));
    int covered = 0, column = 0;
    for (int y = cy; y <= fy; ++y, ++column) {
        const size_t i = size_t(y) * kWidth + size_t(fx);
        if ((drawn[i] & 0xFFFFFF) != (ground[i] & 0xFFFFFF)) ++covered;
    }
    EXPECT_GT(column, 4);
    EXPECT_GE(covered * 10, column * 8) << covered << " of " << column;

    // Away from both the picture is the ground's.
    uint32_t far = 0, same = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (std::abs(int(x) - fx) < 40 || std::abs(int(x) - hxs) < 80) continue;
            ++far;
            const size_t i = size_t(y) * kWidth + x;
            if ((drawn[i] & 0xFFFFFF) == (ground[i] & 0xFFFFFF)) ++same;
        }
    EXPECT_GT(far, 1000u);
    EXPECT_EQ(same, far);

    // A unit the local player cannot see is not drawn (alpha 0).
    BlindSight blind;
    gUnitDrawing.SetSight(&blind);
    gVisualBuildingManager.Reset();
    const std::vector<uint32_t> hidden = Draw(terrain, true);
    EXPECT_FLOAT_EQ(gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()))->m_Alpha, 0.0f);
    uint32_t differ = 0;
    for (size_t i = 0; i < hidden.size(); ++i)
        if ((hidden[i] & 0xFFFFFF) != (ground[i] & 0xFFFFFF)) ++differ;
    EXPECT_EQ(differ, 0u);
}

// The local player's swordsman behind a hall: without silhouettes the hall hides him; with them
// his figure shows through the hall in his owner's colour at 0.3 of his opacity for each layer
// of it (black for an owner without a player record: the hall darkens there) and the picture
// away from him stays as it was. The scenery between the camera and his middle is asked to fade either way.
TEST_F(UnitsGlTest, AUnitBehindAHallShowsThroughItAsASilhouette) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(70, 6, 4), target(70, 30, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));

    class EyeSight : public UnitDrawSight {
    public:
        int GetLocalPlayer() override { return 0; }
        int GetEyePosition(K_Vector3& out) override {
            out = m_Eye;
            return 1;
        }
        void FadeSceneryBetween(const K_Vector3& from, const K_Vector3& to, uint32_t) override {
            ++m_Fades;
            m_From = from, m_To = to;
        }
        K_Vector3 m_Eye, m_From, m_To;
        int m_Fades = 0;
    } sight;
    sight.m_Eye = eye;
    gUnitDrawing.SetSight(&sight);

    Building* pHall = gBuildingManager.CreateBuilding(7, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    pHall->m_Position = K_Vector3(70.0f, 18.0f, terrain.GetHeight(70.0f, 18.0f));
    const float ux = 70.0f, uy = 26.0f, uz = terrain.GetHeight(ux, uy);
    Unit* pUnit = StandUnit(1, 0, terrain, ux, uy);
    ASSERT_NE(pUnit, nullptr);

    gUnitManager.m_SilhouettesEnabled = 0;
    const std::vector<uint32_t> hidden = Draw(terrain, true);
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    ASSERT_NE(pState, nullptr);
    EXPECT_EQ(pState->m_Silhouette, 0);
    EXPECT_GE(sight.m_Fades, 1);
    EXPECT_EQ(sight.m_From.y, eye.y);
    EXPECT_EQ(sight.m_To.x, ux);
    EXPECT_EQ(sight.m_To.y, uy);
    EXPECT_GT(sight.m_To.z, uz) << "towards the unit's middle, not its feet";

    gUnitManager.m_SilhouettesEnabled = 1;
    gUnitDrawing.ClearCounts();
    const std::vector<uint32_t> shown = Draw(terrain, true);
    ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/Silhouette.png",
                                 kWidth, kHeight, shown.data()));
    EXPECT_EQ(pState->m_Silhouette, 1) << "the hall stands between the camera and the unit";
    EXPECT_EQ(gUnitDrawing.GetCounts().m_Silhouettes, 1u);

    int sx = 0, sy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&sight.m_To, &sx, &sy), 1);
    const auto sum = [](uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); };
    const size_t at = size_t(sy) * kWidth + size_t(sx);
    // 0.3 of black over the hall for each layer of the figure there: at most 0.7 of the hall's
    // brightness.
    EXPECT_GT(sum(hidden[at]), 60) << std::hex << hidden[at];
    EXPECT_LE(double(sum(shown[at])), 0.7 * sum(hidden[at]) + 3.0)
        << std::hex << hidden[at] << " " << shown[at];
    uint32_t far = 0, same = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (std::abs(int(x) - sx) < 40) continue;
            ++far;
            const size_t i = size_t(y) * kWidth + x;
            same += (shown[i] & 0xFFFFFF) == (hidden[i] & 0xFFFFFF);
        }
    EXPECT_GT(far, 1000u);
    EXPECT_EQ(same, far);
}

// The ghost of a hall being placed, drawn by the mouse interface at its drawn point over the
// ground: it covers the ground there, leaves the picture alone away from it, and is gone with
// the placement.
TEST_F(UnitsGlTest, TheGhostOfABuildingBeingPlacedStandsAtItsPoint) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(70, 10, 8), target(70, 30, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));
    const std::vector<uint32_t> ground = Draw(terrain, false);

    const float hx = 74.0f, hy = 26.0f;
    InterfaceMouse& mouse = gInterfaceMouse;
    mouse.m_pGhost = gVisualBuildingManager.MakeTypeModel(7, 1, 0);
    ASSERT_NE(mouse.m_pGhost, nullptr);
    mouse.m_bPlacing = 1;
    mouse.m_bSmoothedSet = 1;
    mouse.m_SmoothedPoint = K_Vector3(hx, hy, terrain.GetHeight(hx, hy));
    auto drawGhost = [&] {
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        terrain.CullPatches();
        terrain.RenderGround();
        mouse.Draw();
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kWidth), int32_t(kHeight)},
                                                               image.data()));
        return image;
    };
    const std::vector<uint32_t> placing = drawGhost();
    ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/Ghost.png", kWidth,
                                 kHeight, placing.data()));
    int sx = 0, sy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&mouse.m_SmoothedPoint, &sx, &sy), 1);
    uint32_t near = 0, far = 0, farSame = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            const int differs = (placing[i] & 0xFFFFFF) != (ground[i] & 0xFFFFFF);
            if (std::abs(int(x) - sx) < 60 && std::abs(int(y) - sy) < 60) {
                near += differs;
            } else if (std::abs(int(x) - sx) > 100) {
                ++far;
                farSame += !differs;
            }
        }
    EXPECT_GT(near, 100u) << "the ghost does not show at its point";
    EXPECT_GT(far, 1000u);
    EXPECT_EQ(farSame, far);

    mouse.CancelAction();
    EXPECT_EQ(mouse.m_pGhost, nullptr);
    const std::vector<uint32_t> cancelled = drawGhost();
    uint32_t differ = 0;
    for (size_t i = 0; i < cancelled.size(); ++i)
        differ += (cancelled[i] & 0xFFFFFF) != (ground[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0u);
}

// A red point light beside the swordsman: of group 5 (no unit group) it leaves him as he was; of
// group 1 it adds red to him and nothing to his green and blue; the ground is not lit by it.
TEST_F(UnitsGlTest, AMapLightOfAUnitGroupReddensTheUnit) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(70, 10, 8), target(70, 30, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));

    const float ux = 70.0f, uy = 20.0f, uz = terrain.GetHeight(ux, uy);
    Unit* pUnit = StandUnit(1, 0, terrain, ux, uy);
    ASSERT_NE(pUnit, nullptr);

    auto buildLight = [&](uint32_t group) {
        LightRecord r;
        r.m_Colors[0] = 0xFFFF0000u; // diffuse red; no specular, no ambient
        r.m_Position = K_Vector3(ux, uy - 2.0f, uz + 1.0f);
        const float range = 20.0f, constant = 1.0f;
        std::memcpy(&r.m_Parameters[0], &range, 4);
        std::memcpy(&r.m_Parameters[1], &constant, 4);
        r.m_Type = kLightPoint;
        r.m_Group = group;
        r.m_NameIndex = 0xFFFFFFFFu;
        *map.m_Lights.Allocate(1) = r;
        gMapLights.Build(map);
        ASSERT_EQ(gMapLights.GetCount(), 1u);
    };
    buildLight(5);
    const std::vector<uint32_t> unlit = Draw(terrain, true);
    buildLight(1);
    const std::vector<uint32_t> lit = Draw(terrain, true);
    gMapLights.Clear();

    // The figure from its chest to its feet: the light only adds red (the torso's team band is
    // red already, so the limbs show it), and green and blue stay as they were.
    int fx = 0, fy = 0, cx = 0, cy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&pUnit->m_Position, &fx, &fy), 1);
    const K_Vector3 chest(ux, uy, uz + 1.2f);
    ASSERT_EQ(Rasterizer::WorldToScreen(&chest, &cx, &cy), 1);
    int redder = 0, rows = 0;
    for (int y = cy; y <= fy; ++y, ++rows)
        for (int x = fx - 6; x <= fx + 6; ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            const uint32_t a = unlit[i], b = lit[i];
            EXPECT_GE((b >> 16) & 0xFF, (a >> 16) & 0xFF) << x << "," << y;
            EXPECT_EQ(b & 0xFFFF, a & 0xFFFF) << x << "," << y; // green and blue as they were
            if (((b >> 16) & 0xFF) > ((a >> 16) & 0xFF)) ++redder;
        }
    EXPECT_GT(rows, 4);
    EXPECT_GE(redder, rows) << redder << " pixels redder over " << rows << " rows";
    // Far from the unit the ground is the same picture.
    for (uint32_t y = 0; y < kHeight; y += 7)
        for (uint32_t x = 0; x < kWidth; x += 7)
            if (std::abs(int(x) - fx) >= 40) {
                ASSERT_EQ(lit[size_t(y) * kWidth + x] & 0xFFFFFF,
                          unlit[size_t(y) * kWidth + x] & 0xFFFFFF) << x << "," << y;
            }
}

// The demo's figures and blocks as the game draws them, lit by the level's own unit light: a
// swordsman of a red player and a hall of a blue one show their textures in their owners'
// colours, and neither is dark. The test leaves DemoColours.png for people to look at.
TEST_F(UnitsGlTest, AUnitAndAHallWearTheirOwnersColours) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    gMapLights.Build(map);
    gPlayerManager.m_Settings = PlayerGameSettings();
    gPlayerManager.SetLocalPlayerId(0);
    gPlayerManager.Begin();
    gPlayerManager.AddPlayer(0, K_String("Red"), 0);
    gPlayerManager.AddPlayer(1, K_String("Blue"), 0);
    ASSERT_NE(gPlayerManager.GetPlayer(1), nullptr);
    gPlayerManager.GetPlayer(0)->SetColour(0); // Data_TeamColors row 0: red
    gPlayerManager.GetPlayer(1)->SetColour(1); // row 1: blue
    gTeamColors.Init(0);

    const K_Vector3 eye(73, 14, 5), target(74, 24, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));
    const std::vector<uint32_t> ground = Draw(terrain, false);

    const float ux = 71.0f, uy = 19.0f, uz = terrain.GetHeight(ux, uy);
    Unit* pUnit = StandUnit(1, 0, terrain, ux, uy);
    ASSERT_NE(pUnit, nullptr);
    Building* pHall = gBuildingManager.CreateBuilding(7, 1, -1, 1);
    ASSERT_NE(pHall, nullptr);
    const float hx = 76.0f, hy = 24.0f;
    pHall->m_Position = K_Vector3(hx, hy, terrain.GetHeight(hx, hy));

    const std::vector<uint32_t> drawn = Draw(terrain, true);
    gMapLights.Clear();
    ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/DemoColours.png",
                                 kWidth, kHeight, drawn.data()));
    ASSERT_NE(gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()))->m_TeamTexture, nullptr);

    struct Tally {
        int changed = 0, dark = 0, reddish = 0, bluish = 0;
    };
    auto tally = [&](int x0, int y0, int x1, int y1) {
        Tally t;
        for (int y = std::max(0, y0); y <= std::min(int(kHeight) - 1, y1); ++y)
            for (int x = std::max(0, x0); x <= std::min(int(kWidth) - 1, x1); ++x) {
                const size_t i = size_t(y) * kWidth + size_t(x);
                if ((drawn[i] & 0xFFFFFF) == (ground[i] & 0xFFFFFF)) continue;
                const int r = int(drawn[i] >> 16 & 0xFF), g = int(drawn[i] >> 8 & 0xFF),
                          b = int(drawn[i] & 0xFF);
                ++t.changed;
                t.dark += std::max(r, std::max(g, b)) < 48;
                t.reddish += r > g + 40 && r > b + 40;
                t.bluish += b > r + 40 && b > g;
            }
        return t;
    };
    int fx = 0, fy = 0, cx = 0, cy = 0, hsx = 0, hsy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&pUnit->m_Position, &fx, &fy), 1);
    const K_Vector3 chest(ux, uy, uz + 1.6f), hall(hx, hy, pHall->m_Position.z + 1.0f);
    ASSERT_EQ(Rasterizer::WorldToScreen(&chest, &cx, &cy), 1);
    ASSERT_EQ(Rasterizer::WorldToScreen(&hall, &hsx, &hsy), 1);
    const Tally figure = tally(fx - 6, cy, fx + 6, fy);
    const Tally block = tally(hsx - 40, hsy - 40, hsx + 40, hsy + 40);
    EXPECT_GT(figure.changed, 10);
    EXPECT_LE(figure.dark * 4, figure.changed) << figure.dark << " of " << figure.changed;
    EXPECT_GE(figure.reddish * 4, figure.changed) << figure.reddish << " of " << figure.changed;
    EXPECT_EQ(figure.bluish, 0);
    EXPECT_GT(block.changed, 400);
    EXPECT_LE(block.dark * 4, block.changed) << block.dark << " of " << block.changed;
    EXPECT_GE(block.bluish * 10, block.changed) << block.bluish << " of " << block.changed;
    EXPECT_EQ(block.reddish, 0);
}

// Picking the swordsman as he is drawn: the ray from the eye through his chest's pixel meets
// his model's pick box, a ray twenty pixels beside him does not, and a drag box over his chest
// takes him while one beside him does not. The click follows the drawn figure: with the unit
// moved away after the frame, the click on the picture still takes him and one where he now
// stands does not.
TEST_F(UnitsGlTest, AClickOnTheDrawnSwordsmanPicksHim) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(70, 10, 8), target(70, 30, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));
    const float ux = 70.0f, uy = 20.0f, uz = terrain.GetHeight(ux, uy);
    Unit* pUnit = StandUnit(1, 0, terrain, ux, uy);
    ASSERT_NE(pUnit, nullptr);
    ASSERT_EQ(pUnit->m_Model.GetAttachPointCount(kAttachKindPickBox), 1u);
    Draw(terrain, true);

    K_Vector3 drawnAt;
    K_Quaternion drawnTurn;
    ASSERT_EQ(gUnitDrawing.GetDrawnPlacement(pUnit, drawnAt, drawnTurn), 1);
    EXPECT_FLOAT_EQ(drawnAt.x, ux);
    EXPECT_FLOAT_EQ(drawnAt.y, uy);

    InterfaceSelectionSeam& seam = GetInterfaceSelectionSeam();
    auto rayThrough = [](int x, int y) {
        PickRay ray{Rasterizer::GetEye(), K_Vector3()};
        Rasterizer::ScreenToRay(unsigned(x), unsigned(y), nullptr, &ray.m_Direction);
        return ray;
    };
    int cx = 0, cy = 0;
    const K_Vector3 chest(ux, uy, uz + 1.2f);
    ASSERT_EQ(Rasterizer::WorldToScreen(&chest, &cx, &cy), 1);
    EXPECT_EQ(seam.HitTestModel(pUnit, rayThrough(cx, cy)), 1);
    EXPECT_EQ(seam.HitTestModel(pUnit, rayThrough(cx + 20, cy)), 0);
    EXPECT_EQ(seam.HitTestModel(pUnit, rayThrough(cx - 20, cy)), 0);
    const float x = float(cx), y = float(cy);
    EXPECT_EQ(seam.IsInScreenRect(pUnit, ScreenRect{x - 2, y - 2, x + 2, y + 2}), 1);
    EXPECT_EQ(seam.IsInScreenRect(pUnit, ScreenRect{x + 20, y - 2, x + 30, y + 2}), 0);

    // Moved four units east after the frame: the picture has not changed yet.
    pUnit->m_Position = K_Vector3(ux + 4.0f, uy, uz);
    int mx = 0, my = 0;
    const K_Vector3 movedChest(ux + 4.0f, uy, uz + 1.2f);
    ASSERT_EQ(Rasterizer::WorldToScreen(&movedChest, &mx, &my), 1);
    EXPECT_EQ(seam.HitTestModel(pUnit, rayThrough(cx, cy)), 1);
    EXPECT_EQ(seam.HitTestModel(pUnit, rayThrough(mx, my)), 0);
    // Not seen, he is not drawn: the pick falls back to where he stands.
    BlindSight blind;
    gUnitDrawing.SetSight(&blind);
    Draw(terrain, true);
    EXPECT_EQ(gUnitDrawing.GetDrawnPlacement(pUnit, drawnAt, drawnTurn), 0);
    EXPECT_EQ(seam.HitTestModel(pUnit, rayThrough(mx, my)), 1);
}

// A flyer of the demo is an ambient creature drawn apart: drawn once by the ambient-life pass
// in view, once (in the late pass only) while it fades in, and not at all when its box lies
// outside the view, even just beside it.
TEST_F(UnitsGlTest, AnAmbientCreatureIsDrawnOnceAndOnlyInView) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(70, 10, 8), target(70, 30, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));
    const float ux = 70.0f, uy = 20.0f, uz = terrain.GetHeight(ux, uy);
    Unit* pFlyer = StandUnit(58, 9, terrain, ux, uy);
    ASSERT_NE(pFlyer, nullptr);
    ASSERT_EQ(pFlyer->IsAmbientOnly(), 1) << "the demo's ambient-life row 2 draws type 58 apart";

    // Where the view's left edge crosses the row the flyer stands on: a point 1.5 units past it
    // leaves the flyer's box out of view, though the units' generous sphere still meets it.
    float edge = ux;
    for (K_Vector3 p(ux, uy, uz + 1.0f); Rasterizer::TestSphere(&p, 0.0f, nullptr) && p.x > 0.0f; p.x -= 0.05f)
        edge = p.x;
    const float beside = edge - 1.5f;
    struct Case {
        const char* what;
        K_Vector3 at;
        uint32_t fadeInStart; // the frames are drawn at 1,000 ms
        uint32_t opaque, deferred;
    };
    const Case cases[] = {
        {"in view", K_Vector3(ux, uy, uz), 0, 1, 0},
        {"fading in", K_Vector3(ux, uy, uz), 500, 0, 1},
        {"just beside the view", K_Vector3(beside, uy, terrain.GetHeight(beside, uy)), 0, 0, 0},
        {"behind the eye", K_Vector3(70.0f, 2.0f, 8.0f), 0, 0, 0},
    };
    for (const Case& c : cases) {
        pFlyer->m_Position = c.at;
        pFlyer->m_DrawnPosition = c.at;
        pFlyer->m_FadeInStart = c.fadeInStart;
        gUnitDrawing.ClearCounts();
        Draw(terrain, true);
        EXPECT_EQ(gUnitDrawing.GetCounts().m_Opaque, c.opaque) << c.what;
        EXPECT_EQ(gUnitDrawing.GetCounts().m_Deferred, c.deferred) << c.what;
    }
}

// A unit standing in a watchtower casts no shadow on the ground: the shadow pass keeps it for
// the tower pass, which asks for one disc of the unit shadow's material at the type's shadow
// size, as opaque as the unit or its tower fade; with the shadow detail at 1 neither pass asks.
TEST_F(UnitsGlTest, AUnitInAWatchtowerCastsItsShadowOnTheTowerOnly) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    ASSERT_NO_FATAL_FAILURE(LookAt(K_Vector3(70, 10, 8), K_Vector3(70, 30, 1)));
    Unit* pGround = StandUnit(1, 0, terrain, 68.0f, 20.0f);
    Unit* pOnTower = StandUnit(1, 0, terrain, 72.0f, 20.0f);
    ASSERT_TRUE(pGround && pOnTower);
    pOnTower->m_Garrisoned = 1;
    struct Disc {
        const Unit* m_pUnit;
        int m_Material;
        float m_Extent, m_Alpha;
    };
    static std::vector<const Unit*> s_Ground;
    static std::vector<Disc> s_Discs;
    s_Ground.clear();
    s_Discs.clear();
    const auto previousDecal = gUnitDrawing.m_pDrawShadowDecal;
    const auto previousDisc = gUnitDrawing.m_pDrawTowerShadow;
    gUnitDrawing.m_pDrawShadowDecal = [](const Unit* p, int, float, int, float) { s_Ground.push_back(p); };
    gUnitDrawing.m_pDrawTowerShadow = [](const Unit* p, int material, float extent, float alpha) {
        s_Discs.push_back({p, material, extent, alpha});
    };
    for (int detail : {2, 1}) {
        SCOPED_TRACE(detail);
        s_Ground.clear();
        s_Discs.clear();
        gUnitDrawing.UpdateFrame(1000, 1000);
        gUnitDrawing.DrawShadows(detail);
        gUnitDrawing.DrawUnits();
        gUnitDrawing.DrawTowerShadows();
        if (detail == 1) {
            EXPECT_TRUE(s_Ground.empty());
            EXPECT_TRUE(s_Discs.empty());
            continue;
        }
        EXPECT_EQ(s_Ground, std::vector<const Unit*>{pGround});
        ASSERT_EQ(s_Discs.size(), 1u);
        EXPECT_EQ(s_Discs[0].m_pUnit, pOnTower);
        EXPECT_EQ(s_Discs[0].m_Material, 36);
        EXPECT_EQ(s_Discs[0].m_Extent, pOnTower->GetTypeRecord()->m_Open53);
        EXPECT_EQ(s_Discs[0].m_Alpha, 1.0f);
    }
    gUnitDrawing.DrawTowerShadows(); // the list went with the frame
    EXPECT_EQ(s_Discs.size(), 0u);
    gUnitDrawing.m_pDrawShadowDecal = previousDecal;
    gUnitDrawing.m_pDrawTowerShadow = previousDisc;
}

// A complete hall casts its shadow on the ground: a decal spanning its model's two shadow
// corners, darkening the ground there and nothing elsewhere. None at global detail 0; a new
// state (the hall under construction again) releases the shadow and makes it anew, at the
// copy's opacity; the shadow goes with the copy.
TEST_F(UnitsGlTest, ACompleteHallCastsItsShadowOnTheGround) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    gMaterialManager.SetDatabase(&gDatLoader);
    gDecalManager.SetDatabase(&gDatLoader);
    gDecalManager.SetTerrain(&terrain);
    ASSERT_EQ(gDecalManager.Init(), 1);
    TerrainDecalRenderer ground(20.0f);
    ground.SetTerrain(&terrain);
    gDecalManager.SetRenderer(&ground);

    const float hx = 78.0f, hy = 28.0f, hz = terrain.GetHeight(hx, hy);
    ASSERT_NO_FATAL_FAILURE(LookAt(K_Vector3(hx, hy - 12.0f, hz + 24.0f), K_Vector3(hx, hy, hz)));
    Building* pHall = gBuildingManager.CreateBuilding(7, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    pHall->m_Position = K_Vector3(hx, hy, hz);
    // The ground with only the shadows drawn over it, the hall's copy updated first.
    auto draw = [&](uint32_t now) {
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        terrain.CullPatches();
        terrain.RenderGround();
        gVisualBuildingManager.UpdateAll(now);
        gVisualBuildingManager.DrawShadows();
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer(
                                 {0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
        return image;
    };
    const auto sum = [](uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); };

    gDecalManager.SetOptions(1, 0);
    const std::vector<uint32_t> bare = draw(1000);
    ASSERT_EQ(gVisualBuildingManager.GetActiveCount(), 1u);
    VisualBuilding* pCopy = gVisualBuildingManager.GetBySlot(0);
    ASSERT_EQ(pCopy->m_pBuilding, pHall);
    EXPECT_EQ(pCopy->GetShadowDecal(), nullptr) << "no shadows at global detail 0";
    EXPECT_EQ(gDecalManager.GetActiveCount(), 0u);

    gDecalManager.SetOptions(1, 2);
    const std::vector<uint32_t> shadowed = draw(1100);
    ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/BuildingShadow.png",
                                 kWidth, kHeight, shadowed.data()));
    const Decal* pShadow = pCopy->GetShadowDecal();
    ASSERT_NE(pShadow, nullptr);
    EXPECT_EQ(pShadow->m_Type, -1);
    EXPECT_NEAR(pShadow->m_Width, 5.9f, 1e-4f); // the demo hall's corners (-2.5, -2.8), (3.4, 2.5)
    EXPECT_NEAR(pShadow->m_Height, 5.3f, 1e-4f);
    EXPECT_NEAR(pShadow->m_Position.x, hx + 0.45f, 1e-4f);
    EXPECT_NEAR(pShadow->m_Position.y, hy - 0.15f, 1e-4f);
    EXPECT_FLOAT_EQ(pShadow->m_FullAlpha, 1.0f);

    int sx = 0, sy = 0;
    const K_Vector3 centre = pShadow->m_Position;
    ASSERT_EQ(Rasterizer::WorldToScreen(&centre, &sx, &sy), 1);
    int darker = 0, window = 0;
    for (int y = sy - 3; y <= sy + 3; ++y)
        for (int x = sx - 3; x <= sx + 3; ++x, ++window) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            const int green = int((shadowed[i] >> 8) & 0xFF), bareGreen = int((bare[i] >> 8) & 0xFF);
            darker += sum(shadowed[i]) + 6 < sum(bare[i]) && green < bareGreen;
        }
    EXPECT_EQ(darker, window) << "the ground under the shadow is darker: " << std::hex
                              << shadowed[size_t(sy) * kWidth + size_t(sx)] << " over "
                              << bare[size_t(sy) * kWidth + size_t(sx)];
    uint32_t far = 0, same = 0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            if (std::abs(int(x) - sx) < 80 && std::abs(int(y) - sy) < 80) continue;
            ++far;
            const size_t i = size_t(y) * kWidth + x;
            same += (shadowed[i] & 0xFFFFFF) == (bare[i] & 0xFFFFFF);
        }
    EXPECT_GT(far, 1000u);
    EXPECT_EQ(same, far);

    // Under construction again at a fifth of its hit points: a new shadow at about 0.43.
    const uint32_t oldId = pShadow->m_Id;
    pHall->m_State = kBuildingUnderConstruction;
    pHall->m_HitPoints = pHall->GetMaxHitPoints() * 65536 / 5;
    draw(1200);
    EXPECT_EQ(pCopy->m_State, 0);
    const Decal* pNew = pCopy->GetShadowDecal();
    ASSERT_NE(pNew, nullptr);
    EXPECT_NE(pNew->m_Id, oldId);
    EXPECT_TRUE(pShadow->IsFree() || pShadow->m_Id != oldId) << "the old shadow went back to the pool";
    EXPECT_EQ(gDecalManager.GetActiveCount(), 1u);
    EXPECT_NEAR(pNew->m_FullAlpha, 0.3f / 0.7f, 1e-3f);

    gVisualBuildingManager.Reset();
    EXPECT_EQ(gDecalManager.GetActiveCount(), 0u) << "the shadow goes with the copy";
    gDecalManager.SetRenderer(nullptr);
    gDecalManager.Shutdown();
    ground.GetDecal().Release();
    gMaterialManager.Clear();
}

// A building is drawn towards the fog's colour by the fog's shade at its spot: in full sight it
// keeps its own colours, wholly fogged it takes the fog's.
TEST_F(UnitsGlTest, AHallUnderTheFogTakesTheFogsColour) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(73, 14, 5), target(74, 24, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));
    Building* pHall = gBuildingManager.CreateBuilding(7, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    const float hx = 76.0f, hy = 24.0f;
    pHall->m_Position = K_Vector3(hx, hy, terrain.GetHeight(hx, hy));

    class Fog : public VisualBuildingSight {
    public:
        float GetLitShade(float, float) override { return m_Shade; }
        int GetFogColour(K_Color& colour) override {
            colour = K_Color(1.0f, 0.0f, 1.0f, 1.0f); // magenta: nothing on the level is
            return 1;
        }
        float m_Shade = 1.0f;
    } fog;
    gVisualBuildingManager.SetSight(&fog);
    const std::vector<uint32_t> seen = Draw(terrain, true);
    fog.m_Shade = 0.0f;
    const std::vector<uint32_t> fogged = Draw(terrain, true);
    gVisualBuildingManager.SetSight(nullptr);

    int sx = 0, sy = 0;
    const K_Vector3 hall(hx, hy, pHall->m_Position.z + 1.0f);
    ASSERT_EQ(Rasterizer::WorldToScreen(&hall, &sx, &sy), 1);
    auto magenta = [&](const std::vector<uint32_t>& image) {
        int count = 0;
        for (int y = std::max(0, sy - 30); y <= std::min(int(kHeight) - 1, sy + 30); ++y)
            for (int x = std::max(0, sx - 30); x <= std::min(int(kWidth) - 1, sx + 30); ++x) {
                const uint32_t c = image[size_t(y) * kWidth + size_t(x)];
                const int r = int(c >> 16 & 0xFF), g = int(c >> 8 & 0xFF), b = int(c & 0xFF);
                count += r > g + 100 && b > g + 100;
            }
        return count;
    };
    EXPECT_EQ(magenta(seen), 0);
    EXPECT_GT(magenta(fogged), 400);
    gMaterialManager.Clear();
}

} // namespace units_gl_test
#endif
