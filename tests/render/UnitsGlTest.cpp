// Units and buildings of the demo game drawn on the demo level offscreen through the OpenGL
// back end (Mesa, EGL surfaceless) by the frame's unit and building passes. The ground alone is
// drawn first; then with a swordsman and a hall: the figure covers the ground where it stands,
// nothing else of the picture changes away from the two, and a unit the local player cannot see
// leaves the picture as the ground alone. The test leaves DemoUnits.png for people to look at.
// Further tests read the figures' pixels against colours worked out from the scene (opacity by
// fog, death fade and darkening, humidity, a site's opacity, the sword on its joint), and one
// leaves WorldScene.png, units, buildings, a beam and meters together.
#ifdef KAIDOMAR_HAVE_GL
#include "DemoGameFixture.h"
#include "GlTestSupport.h"
#include "K_Rasterizer/K_LightMgr.h"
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
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "frame/GlobalObjects.h"
#include "units/GameModelFiles.h"
#include "frame/WorldRenderWiring.h"
#include "interface/InterfaceMouse.h"
#include "models/ModelDefinition.h"
#include "models/ModelInstance.h"
#include "render/DecalManager.h"
#include "render/EffectHooks.h"
#include "render/StatusMeters.h"
#include "effects/BeamPool.h"
#include "k_standard/K_BoundingBox.h"
#include "render/MapLights.h"
#include "render/MaterialManager.h"
#include "render/TeamColors.h"
#include "render/TerrainDecal.h"
#include "render/TerrainRender.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "units/MagicAbility.h"
#include "units/OrderManager.h"
#include "units/RiziruGear.h"
#include "units/UnitOrder.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/ObjectHandle.h"
#include "world/ObjectGridTree.h"
#include "world/LevelRecords.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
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

class UnitsGlTest : public demo_game_fixture::DemoGameFixture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(EnterDemoGame());
        std::string reason;
        StartGlGround(1, &reason);
        KAIDOMAR_NEED_FIXTURE(m_pDevice, "no OpenGL 3.3 context: " << reason);
        ConstructGlobalObjects();
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        ASSERT_NO_FATAL_FAILURE(OpenModels());
        ASSERT_EQ(RegisterGameModels(gDatLoader, m_Models.GetModelDirectory(), &m_Archives).m_Failed, 0u);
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
            CloseModels();
            UnitModel::ClearDefinitions();
            BuildingModel::ClearDefinitions();
            gDatLoader.Clear();
            DestroyGlobalObjects();
            m_Installed = false;
        }
        StopGlGround();
        LeaveDemoGame();
    }

    // The demo level's map, its ground ready to draw.
    void OpenDemoLevel(LevelMap& map) {
        ASSERT_NO_FATAL_FAILURE(LoadDemoLevel(map));
        ASSERT_EQ(TerrainRender::Init(), 1);
    }
    // One white light of the units' and buildings' group at the point, diffuse alone (no
    // ambient, no specular), in place of the level's.
    static void WhiteLight(LevelMap& map, const K_Vector3& at) {
        LightRecord r;
        r.m_Colors[0] = 0xFFFFFFFFu;
        r.m_Position = at;
        const float range = 40.0f, constant = 1.0f;
        std::memcpy(&r.m_Parameters[0], &range, 4);
        std::memcpy(&r.m_Parameters[1], &constant, 4);
        r.m_Type = kLightPoint;
        r.m_Group = 1;
        r.m_NameIndex = 0xFFFFFFFFu;
        *map.m_Lights.Allocate(1) = r;
        gMapLights.Build(map);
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

    bool m_Installed = false;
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
        EXPECT_EQ(s_Discs[0].m_Extent, pOnTower->GetTypeRecord()->m_ShadowSize);
        EXPECT_EQ(s_Discs[0].m_Alpha, 1.0f);
    }
    gUnitDrawing.DrawTowerShadows(); // the list went with the frame
    EXPECT_EQ(s_Discs.size(), 0u);
    gUnitDrawing.m_pDrawShadowDecal = previousDecal;
    gUnitDrawing.m_pDrawTowerShadow = previousDisc;
}

// A horse wears its coat: the model's material set of that number, bound when the coat changes
// (for a coat the model has no set for, its first). A type whose model row draws blended
// waits for the see-through pass even when fully opaque.
TEST_F(UnitsGlTest, AHorseWearsItsCoatAndABlendedRowDrawsLate) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    ASSERT_NO_FATAL_FAILURE(LookAt(K_Vector3(70, 10, 8), K_Vector3(70, 30, 1)));
    Unit* pHorse = StandUnit(79, 0, terrain, 68.0f, 20.0f);
    ASSERT_NE(pHorse, nullptr);
    const auto state = [&]() -> const UnitDrawState& {
        return *gUnitDrawing.GetState(GetHandleSlot(pHorse->GetHandle()));
    };
    pHorse->m_Coat = 0;
    gUnitDrawing.UpdateFrame(1000, 1000);
    ASSERT_NE(state().m_pModel, nullptr);
    ASSERT_EQ(state().m_pModel->GetMaterialSetCount(), 1) << "the demo horse has one coat";
    EXPECT_EQ(state().m_BoundSet, 0);
    EXPECT_NE(state().m_pModel->GetTexture(), nullptr) << "the coat's texture is bound";
    pHorse->m_Coat = 7;
    gUnitDrawing.UpdateFrame(1100, 1100);
    EXPECT_EQ(state().m_BoundSet, 0) << "a coat the model lacks";
    EXPECT_NE(state().m_pModel->GetTexture(), nullptr);

    // The swordsman's model row flagged blended: drawn in the late pass only.
    Data_Models* pRow = const_cast<Data_Models*>(
        gDatLoader.FindModelsRecord(gDatLoader.FindUnitsRecord(1)->m_Model));
    ASSERT_NE(pRow, nullptr);
    const int32_t flag = pRow->m_Open6;
    pRow->m_Open6 = 1;
    Unit* pSword = StandUnit(1, 0, terrain, 72.0f, 20.0f);
    ASSERT_NE(pSword, nullptr);
    gUnitManager.FreeUnit(pHorse);
    gUnitDrawing.ClearCounts();
    Draw(terrain, true);
    pRow->m_Open6 = flag;
    EXPECT_EQ(gUnitDrawing.GetCounts().m_Opaque, 0u);
    EXPECT_EQ(gUnitDrawing.GetCounts().m_Deferred, 1u);
}

// A material set copied whole (names and the name of each level).
void CopyMaterialSet(const MaterialSet& from, MaterialSet& to) {
    to.version = from.version;
    to.lodNames = from.lodNames;
    to.names.Allocate(from.names.Count());
    for (uint32_t i = 0; i < from.names.Count(); ++i) to.names[i] = from.names[i];
}

// An ability's material set on a horse, through the abilities' presentation: the drawn model
// wears it over the coat from the next frame, keeps it when made again at another detail and
// when the coat changes, and wears the coat again once the set is taken off (0). The demo horse
// gets a second set, the block's look, for the while.
TEST_F(UnitsGlTest, AnAbilitysMaterialSetShowsOnTheDrawnHorseOverItsCoat) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    ASSERT_NO_FATAL_FAILURE(LookAt(K_Vector3(70, 10, 8), K_Vector3(70, 30, 1)));
    Unit* pHorse = StandUnit(79, 0, terrain, 68.0f, 20.0f);
    ASSERT_NE(pHorse, nullptr);
    pHorse->m_Coat = 0;
    const auto model = [&]() -> ModelInstance& {
        return *gUnitDrawing.GetState(GetHandleSlot(pHorse->GetHandle()))->m_pModel;
    };
    gUnitDrawing.UpdateFrame(1000, 1000);
    ASSERT_EQ(model().GetMaterialSet(), 0);
    const K_TextureHandle coat = model().GetTexture();
    ASSERT_NE(coat, nullptr);

    ModelDefinition& definition = const_cast<ModelDefinition&>(*model().GetDefinition());
    ASSERT_EQ(definition.m_MaterialSets.Count(), 1u);
    MaterialSet first;
    CopyMaterialSet(definition.m_MaterialSets[0], first);
    definition.m_MaterialSets.Allocate(2);
    CopyMaterialSet(first, definition.m_MaterialSets[0]);
    MaterialSet& block = definition.m_MaterialSets[1];
    block.lodNames = {0, 0};
    block.names.Allocate(1);
    block.names[0].SetNarrow("block.tga");

    InstallEffectHooks();
    gpAbilityPresentation->BindMaterialSet(pHorse, 1);
    gUnitDrawing.UpdateFrame(1100, 1100);
    EXPECT_EQ(model().GetMaterialSet(), 1);
    const K_TextureHandle worn = model().GetTexture();
    EXPECT_NE(worn, nullptr);
    EXPECT_NE(worn, coat) << "the block's texture";
    pHorse->m_Coat = 7;
    gUnitDrawing.UpdateFrame(1200, 1200);
    EXPECT_EQ(model().GetMaterialSet(), 1) << "the set stays over a new coat";
    gUnitDrawing.SetModelDetail(1);
    gUnitDrawing.UpdateFrame(1300, 1300);
    EXPECT_EQ(model().GetLevelOfDetail(), 1);
    EXPECT_EQ(model().GetMaterialSet(), 1) << "and over a model made again";
    EXPECT_EQ(gUnitDrawing.GetState(GetHandleSlot(pHorse->GetHandle()))->m_MaterialSet, 1);
    gUnitDrawing.SetModelDetail(0);
    pHorse->m_Coat = 0;
    gpAbilityPresentation->BindMaterialSet(pHorse, 0);
    gUnitDrawing.UpdateFrame(1400, 1400);
    EXPECT_EQ(model().GetMaterialSet(), 0) << "the coat again";
    EXPECT_NE(model().GetTexture(), worn);
    RemoveEffectHooks();

    definition.m_MaterialSets.Allocate(1);
    CopyMaterialSet(first, definition.m_MaterialSets[0]);
    gUnitManager.FreeUnit(pHorse);
}

// With the grid tree's view installed the passes walk its units in view only: a unit left off
// the list is neither updated nor drawn, shadowed or metered, and one that leaves the list stops
// being drawn. A selected unit in a watchtower gets no meter.
TEST_F(UnitsGlTest, ThePassesWalkTheUnitsInViewAndMeterNoneInATower) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    ASSERT_NO_FATAL_FAILURE(LookAt(K_Vector3(70, 10, 8), K_Vector3(70, 30, 1)));
    Unit* pListed = StandUnit(1, 0, terrain, 68.0f, 20.0f);
    Unit* pUnlisted = StandUnit(1, 0, terrain, 70.0f, 20.0f);
    Unit* pOnTower = StandUnit(1, 0, terrain, 72.0f, 20.0f);
    ASSERT_TRUE(pListed && pUnlisted && pOnTower);
    pOnTower->m_Garrisoned = 1;
    for (Unit* p : {pListed, pUnlisted, pOnTower}) p->m_Selected = 1;

    class ListedView : public GridTreeView {
    public:
        void BeginVisibilityPass() override {}
        int TestSphereInView(const K_Vector3&, float, int*) override { return 1; }
        int IsOnScreen(WorldObject*) override { return 1; }
        void MarkVisible(WorldObject*, uint32_t) override {}
    } view;
    const int built = gObjectGridTree.IsBuilt();
    if (!built) {
        ASSERT_EQ(gObjectGridTree.Build(512.0f, 512.0f, 3), 1);
    }
    GridTreeView* pPrevious = gObjectGridTree.GetView();
    gObjectGridTree.SetView(&view);
    K_List<WorldObject*>& inView = gObjectGridTree.GetVisibleList(kVisibleUnits);
    inView.RemoveAll();
    inView.AddTail(pListed);
    inView.AddTail(pOnTower);

    static std::vector<const Unit*> s_Shadows, s_Meters;
    s_Shadows.clear();
    s_Meters.clear();
    const auto previousDecal = gUnitDrawing.m_pDrawShadowDecal;
    const auto previousMeter = gUnitDrawing.m_pDrawStatusMeter;
    gUnitDrawing.m_pDrawShadowDecal = [](const Unit* p, int, float, int, float) { s_Shadows.push_back(p); };
    gUnitDrawing.m_pDrawStatusMeter = [](const Unit* p, float, float, float, int, int) { s_Meters.push_back(p); };
    gUnitDrawing.ClearCounts();
    gUnitDrawing.UpdateFrame(1000, 1000);
    gUnitDrawing.DrawShadows(2);
    gUnitDrawing.DrawStatusMeters();
    gUnitDrawing.DrawUnits();
    gUnitDrawing.DrawTowerShadows();
    EXPECT_EQ(gUnitDrawing.GetCounts().m_Opaque, 2u);
    EXPECT_EQ(s_Shadows, std::vector<const Unit*>{pListed});
    EXPECT_EQ(s_Meters, std::vector<const Unit*>{pListed});
    EXPECT_EQ(gUnitDrawing.GetState(GetHandleSlot(pUnlisted->GetHandle()))->m_Alpha, 0.0f);

    // The listed unit leaves the view: the next frame draws the tower's unit alone.
    inView.RemoveAll();
    inView.AddTail(pOnTower);
    gUnitDrawing.ClearCounts();
    gUnitDrawing.UpdateFrame(1100, 1100);
    gUnitDrawing.DrawUnits();
    EXPECT_EQ(gUnitDrawing.GetCounts().m_Opaque, 1u);
    EXPECT_EQ(gUnitDrawing.GetState(GetHandleSlot(pListed->GetHandle()))->m_Alpha, 0.0f);

    inView.RemoveAll();
    gObjectGridTree.SetView(pPrevious);
    if (!built) gObjectGridTree.Free();
    gUnitDrawing.m_pDrawShadowDecal = previousDecal;
    gUnitDrawing.m_pDrawStatusMeter = previousMeter;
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


// The tenth, middle and ninetieth of the sorted values, for a failure's message.
std::string Spread(std::vector<float> values) {
    if (values.empty()) return "none";
    std::sort(values.begin(), values.end());
    const auto at = [&](size_t k) { return std::to_string(values[k * (values.size() - 1) / 10]); };
    return at(1) + " / " + at(5) + " / " + at(9);
}

// The shares over a see-through figure: where one surface shows, the figure's opacity (the
// lowest tenth within 0.06 of it); where two of its surfaces overlap, more, but nine in ten no
// more than two layers give, 1 - (1 - alpha)^2, and a little.
void ExpectSeeThroughShares(std::vector<float> shares, float alpha, const char* what) {
    ASSERT_GT(shares.size(), 30u) << what;
    std::sort(shares.begin(), shares.end());
    const float low = shares[shares.size() / 10], high = shares[shares.size() * 9 / 10];
    EXPECT_NEAR(low, alpha, 0.06f) << what << "; shares " << Spread(shares);
    EXPECT_LE(high, 1.0f - (1.0f - alpha) * (1.0f - alpha) + 0.1f) << what << "; shares " << Spread(shares);
}

// How far a drawn pixel went from the ground towards the unit drawn whole: (drawn - ground) over
// (whole - ground), over the channels together; pixels where the whole figure hardly differs
// from the ground say nothing and give -1.
float ShareOfFigure(uint32_t drawn, uint32_t whole, uint32_t ground) {
    float num = 0.0f, den = 0.0f;
    for (int shift : {16, 8, 0}) {
        const float d = float((drawn >> shift) & 0xFF), w = float((whole >> shift) & 0xFF),
                    g = float((ground >> shift) & 0xFF);
        num += (d - g) * (w > g ? 1.0f : -1.0f);
        den += std::abs(w - g);
    }
    return den < 60.0f ? -1.0f : num / den;
}

// The swordsman seen by player 1 through the fog, cloaked, and dying in his owner's sight, drawn
// over the demo ground: over the figure each pixel is the ground and the whole figure mixed by
// the unit's opacity, (fog visibility - 0.3) x 2 in half-seen fog, nothing at 0.3 and below, at
// most 0.1 cloaked (0.6 to an ally), and a dead unit's (1 down to 0 from 10 to 11.5 s after his death); once his death animation has run
// the figure darkens to 0.25 of its colour over 3 s and fades at that brightness.
TEST_F(UnitsGlTest, AUnitsPixelsFollowFogDeathFadeAndDarkening) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(70, 14, 4), target(70, 30, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));
    class FogSight : public UnitDrawSight {
    public:
        int GetLocalPlayer() override { return m_Local; }
        float GetVisibility(float, float) override { return m_Visibility; }
        int IsAllied(Unit* pUnit, int player) override {
            return m_Allied || UnitDrawSight::IsAllied(pUnit, player);
        }
        int m_Local = 1;
        float m_Visibility = 1.0f;
        int m_Allied = 0;
    } sight;
    gUnitDrawing.SetSight(&sight);
    const std::vector<uint32_t> ground = Draw(terrain, false);
    const float ux = 70.0f, uy = 20.0f, uz = terrain.GetHeight(ux, uy);
    Unit* pUnit = StandUnit(1, 0, terrain, ux, uy);
    ASSERT_NE(pUnit, nullptr);
    pUnit->m_FadeInStart = 0;
    const UnitDrawState* pState = nullptr;
    auto drawAt = [&](uint32_t frameTime) {
        const K_Color clear(kBackground);
        RasterizerFuncTable.Clear(3, &clear);
        RasterizerFuncTable.SetCullMode(1);
        EXPECT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
        terrain.CullPatches();
        terrain.RenderGround();
        gUnitDrawing.UpdateFrame(frameTime, frameTime);
        gUnitDrawing.DrawUnits();
        gUnitDrawing.DrawDeferredUnits();
        RasterizerFuncTable.EndScene();
        std::vector<uint32_t> image(kWidth * kHeight);
        EXPECT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kWidth), int32_t(kHeight)},
                                                               image.data()));
        pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
        return image;
    };
    // The figure's box on the screen: from the feet to above the head, a little each side.
    int fx = 0, fy = 0, hx = 0, hy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&pUnit->m_Position, &fx, &fy), 1);
    const K_Vector3 head(ux, uy, uz + 2.0f);
    ASSERT_EQ(Rasterizer::WorldToScreen(&head, &hx, &hy), 1);
    const int half = (fy - hy) / 2;
    // Over the figure's telling pixels the share of the whole figure: all within the tolerance
    // of the expected one (two of 255 levels over the figure's difference, and a little for
    // where the see-through figure's own parts overlap).
    // The figure's pixels are those where the whole figure stands out from the ground.
    auto expectShare = [&](const std::vector<uint32_t>& drawn, const std::vector<uint32_t>& whole,
                           const std::vector<uint32_t>& under, float expected, const char* what,
                           bool seeThrough) {
        int telling = 0, near = 0;
        std::vector<float> shares;
        for (int y = std::max(0, hy); y <= std::min(int(kHeight) - 1, fy); ++y)
            for (int x = std::max(0, fx - half); x <= std::min(int(kWidth) - 1, fx + half); ++x) {
                const size_t i = size_t(y) * kWidth + size_t(x);
                if (ShareOfFigure(whole[i], whole[i], ground[i]) < -0.5f) continue;
                const float share = ShareOfFigure(drawn[i], whole[i], under[i]);
                if (share < -0.5f) continue;
                ++telling;
                shares.push_back(share);
                near += std::abs(share - expected) <= 0.06f;
            }
        EXPECT_GT(telling, 30) << what;
        if (seeThrough) {
            ExpectSeeThroughShares(shares, expected, what);
            return;
        }
        EXPECT_GE(near * 10, telling * 9) << what << ": " << near << " of " << telling << " pixels at "
                                          << expected << "; shares " << Spread(shares);
    };

    // Player 1 sees the unit through the fog.
    const std::vector<uint32_t> whole = drawAt(1000);
    ASSERT_NE(pState, nullptr);
    ASSERT_FLOAT_EQ(pState->m_Alpha, 1.0f);
    struct FogCase {
        float visibility, alpha;
    };
    for (const FogCase c : {FogCase{0.55f, 0.5f}, FogCase{0.4f, 0.2f}, FogCase{0.75f, 0.9f}}) {
        sight.m_Visibility = c.visibility;
        const std::vector<uint32_t> fogged = drawAt(1000);
        EXPECT_NEAR(pState->m_Alpha, c.alpha, 1e-5f);
        expectShare(fogged, whole, ground, c.alpha, "fog", true);
    }
    sight.m_Visibility = 0.3f;
    const std::vector<uint32_t> unseen = drawAt(1000);
    uint32_t differ = 0;
    for (size_t i = 0; i < unseen.size(); ++i) differ += (unseen[i] & 0xFFFFFF) != (ground[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0u) << "at the seen threshold the unit is not drawn";

    // Cloaked: a figure of a cloaking type whose gear ability cloaks its carrier, switched on.
    // Player 1 sees him at 0.1 of the whole figure (less in thin fog), an ally at 0.6; with the
    // gear off he is whole again.
    class GearRows : public GearAbilitySeam {
    public:
        const Data_Abilities* GetRow(MagicAbility* pAbility) override { return pAbility->GetRow(); }
    } gearRows;
    GearAbilitySeam* pGearSeam = gpGearAbilitySeam;
    gpGearAbilitySeam = &gearRows;
    Data_Abilities cloakRow{};
    cloakRow.m_CloaksCarrier = 1;
    MagicAbility cloak;
    cloak.m_pRow = &cloakRow;
    RiziruGear gear;
    gear.m_pAbility = &cloak;
    pUnit->m_Type = 19;
    pUnit->m_pRiziruGear = &gear;
    sight.m_Visibility = 1.0f;
    const std::vector<uint32_t> uncloaked = drawAt(1000); // the type's own colours
    ASSERT_FLOAT_EQ(pState->m_Alpha, 1.0f);
    cloak.m_Active = 1;
    ASSERT_TRUE(pUnit->IsCloaked());
    struct CloakCase {
        float visibility;
        int allied;
        float alpha;
    };
    for (const CloakCase c : {CloakCase{1.0f, 0, 0.1f}, CloakCase{1.0f, 1, 0.6f}, CloakCase{0.55f, 1, 0.5f},
                              CloakCase{0.55f, 0, 0.1f}}) {
        sight.m_Visibility = c.visibility;
        sight.m_Allied = c.allied;
        const std::vector<uint32_t> cloaked = drawAt(1000);
        EXPECT_NEAR(pState->m_Alpha, c.alpha, 1e-5f) << c.visibility << " " << c.allied;
        expectShare(cloaked, uncloaked, ground, c.alpha, c.allied ? "cloaked ally" : "cloaked enemy", true);
    }
    cloak.m_Active = 0;
    sight.m_Visibility = 1.0f;
    sight.m_Allied = 0;
    const std::vector<uint32_t> shown = drawAt(1000);
    EXPECT_FLOAT_EQ(pState->m_Alpha, 1.0f);
    expectShare(shown, uncloaked, ground, 1.0f, "gear off", false);
    pUnit->m_pRiziruGear = nullptr;
    pUnit->m_Type = 1;
    gpGearAbilitySeam = pGearSeam;

    // Dead at 2 s in his owner's sight, his death animation run to its end.
    sight.m_Local = 0;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_Die;
    ASSERT_TRUE(pUnit->SetOrder(&order));
    ASSERT_TRUE(pUnit->IsDeadOrDying());
    pUnit->m_DeathTime = 2000;
    pUnit->m_Model.SetLooping(0);
    pUnit->m_Model.UpdateAnimation(60000);
    ASSERT_TRUE(pUnit->m_Model.HasReachedAnimationEnd());
    const std::vector<uint32_t> dark = drawAt(5000);
    EXPECT_FLOAT_EQ(pState->m_Brightness, 0.25f);
    EXPECT_FLOAT_EQ(pState->m_Alpha, 1.0f);
    const std::vector<uint32_t> fading = drawAt(12750);
    EXPECT_NEAR(pState->m_Alpha, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(pState->m_Brightness, 0.25f);
    ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/DeadUnit.png", kWidth,
                                 kHeight, fading.data()));
    expectShare(fading, dark, ground, 0.5f, "dead fade", true);
    const std::vector<uint32_t> gone = drawAt(13600);
    EXPECT_FLOAT_EQ(pState->m_Alpha, 0.0f);
    differ = 0;
    for (size_t i = 0; i < gone.size(); ++i) differ += (gone[i] & 0xFFFFFF) != (ground[i] & 0xFFFFFF);
    EXPECT_EQ(differ, 0u) << "faded out";

    // The darkening scales the figure's diffuse colour, so the light it takes from a lamp (the
    // ambient part stays): with the just-dead figure F and the one half-way (0.625) H, the
    // darkened one (0.25, as far again below H) is F - 2 (F - H) in every channel, and darker
    // than H.
    WhiteLight(map, K_Vector3(ux - 2.0f, uy - 4.0f, uz + 3.0f));
    const std::vector<uint32_t> justDead = drawAt(2000);
    EXPECT_FLOAT_EQ(pState->m_Brightness, 1.0f);
    const std::vector<uint32_t> darkLit = drawAt(5000);
    const std::vector<uint32_t> halfDark = drawAt(3500);
    EXPECT_NEAR(pState->m_Brightness, 0.625f, 1e-5f);
    const auto sum = [](uint32_t c) { return int((c >> 16) & 0xFF) + int((c >> 8) & 0xFF) + int(c & 0xFF); };
    int telling = 0, near = 0, darker = 0;
    for (int y = std::max(0, hy); y <= std::min(int(kHeight) - 1, fy); ++y)
        for (int x = std::max(0, fx - half); x <= std::min(int(kWidth) - 1, fx + half); ++x) {
            const size_t i = size_t(y) * kWidth + size_t(x);
            if (ShareOfFigure(justDead[i], justDead[i], ground[i]) < -0.5f) continue;
            if (sum(justDead[i]) - sum(halfDark[i]) < 30) continue; // too little light from the lamp
            ++telling;
            uint32_t expected = 0xFF000000u;
            for (int shift : {16, 8, 0}) {
                const int f = int((justDead[i] >> shift) & 0xFF), h = int((halfDark[i] >> shift) & 0xFF);
                expected |= uint32_t(std::clamp(2 * h - f, 0, 255)) << shift;
            }
            near += gltest::ColorNear(darkLit[i], expected, 4, false) ? 1 : 0;
            darker += sum(darkLit[i]) < sum(halfDark[i]);
        }
    EXPECT_GT(telling, 30);
    EXPECT_GE(near * 10, telling * 9) << near << " of " << telling << " darkened as expected";
    EXPECT_GE(darker * 10, telling * 9) << darker << " of " << telling;
    gMapLights.Clear();
}

// A hall in the local player's sight under a humid sky, and one being built that the fog then
// hides: the light the complete hall takes from a lamp scales by 1 - humidity x 0.0065 (0.35 at
// 100; at 120 in climate 4 no lower than 0.33), and the site at a fifth of its hit points is the ground and the
// site drawn whole mixed at (3 x 0.2 - 0.3) / 0.7, about 0.43; under the fog its image keeps
// that look though the site itself is finished meanwhile.
TEST_F(UnitsGlTest, AHallDarkensWithHumidityAndARememberedSiteKeepsItsOpacity) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(70, 10, 8), target(70, 30, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));
    class WeatherSight : public VisualBuildingSight {
    public:
        int GetLocalPlayer() override { return 0; }
        int IsSpotVisible(float, float, int) override { return m_Visible; }
        float GetHumidity() override { return m_Humidity; }
        int GetClimate() override { return m_Climate; }
        int m_Visible = 1, m_Climate = 0;
        float m_Humidity = 0.0f;
    } sight;
    gVisualBuildingManager.SetSight(&sight);
    const std::vector<uint32_t> ground = Draw(terrain, false);
    Building* pHall = gBuildingManager.CreateBuilding(7, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    const float hx = 72.0f, hy = 26.0f;
    pHall->m_Position = K_Vector3(hx, hy, terrain.GetHeight(hx, hy));
    int cx = 0, cy = 0;
    const K_Vector3 centre(hx, hy, pHall->m_Position.z + 1.0f);
    ASSERT_EQ(Rasterizer::WorldToScreen(&centre, &cx, &cy), 1);
    // Over the hall's pixels (where drawn whole it stands out from the ground) each pixel's share
    // of the whole one over `under`: nine in ten within 0.06 of the expected share.
    auto expectShare = [&](const std::vector<uint32_t>& drawn, const std::vector<uint32_t>& whole,
                           const std::vector<uint32_t>& under, float expected, const char* what,
                           bool seeThrough) {
        int telling = 0, near = 0;
        std::vector<float> shares;
        for (int y = std::max(0, cy - 30); y <= std::min(int(kHeight) - 1, cy + 30); ++y)
            for (int x = std::max(0, cx - 40); x <= std::min(int(kWidth) - 1, cx + 40); ++x) {
                const size_t i = size_t(y) * kWidth + size_t(x);
                if (ShareOfFigure(whole[i], whole[i], ground[i]) < -0.5f) continue;
                const float share = ShareOfFigure(drawn[i], whole[i], under[i]);
                if (share < -0.5f) continue;
                ++telling;
                shares.push_back(share);
                near += std::abs(share - expected) <= 0.06f;
            }
        EXPECT_GT(telling, 200) << what;
        if (seeThrough) {
            ExpectSeeThroughShares(shares, expected, what);
            return;
        }
        EXPECT_GE(near * 10, telling * 9) << what << ": " << near << " of " << telling << " at " << expected << "; shares "
                                          << Spread(shares);
    };

    // The humidity scales the light the hall takes: under a white light alone its channels are
    // the dry hall's times the shade.
    WhiteLight(map, K_Vector3(hx - 3.0f, hy - 8.0f, pHall->m_Position.z + 6.0f));
    const std::vector<uint32_t> dry = Draw(terrain, true);
    // At a humidity of 1 / 0.0065 the shade is 0: the hall with its ambient light alone, the
    // part the shade leaves.
    sight.m_Humidity = 1.0f / 0.0065f;
    const std::vector<uint32_t> unlit = Draw(terrain, true);
    struct Weather {
        float humidity;
        int climate;
        float shade;
    };
    for (const Weather w : {Weather{100.0f, 0, 0.35f}, Weather{50.0f, 0, 0.675f}, Weather{120.0f, 4, 0.33f}}) {
        sight.m_Humidity = w.humidity;
        sight.m_Climate = w.climate;
        const std::vector<uint32_t> wet = Draw(terrain, true);
        expectShare(wet, dry, unlit, w.shade, "humidity", false);
    }
    sight.m_Humidity = 0.0f;
    sight.m_Climate = 0;
    gMapLights.Clear();

    // A site: whole from a third of its hit points up, 0.43 at a fifth.
    pHall->m_State = kBuildingUnderConstruction;
    pHall->m_HitPoints = pHall->GetMaxHitPoints() * 65536 / 2;
    const std::vector<uint32_t> site = Draw(terrain, true);
    VisualBuilding* pCopy = gVisualBuildingManager.GetBySlot(0);
    ASSERT_NE(pCopy, nullptr);
    EXPECT_EQ(pCopy->m_State, 0);
    EXPECT_FLOAT_EQ(pCopy->m_Alpha, 1.0f);
    pHall->m_HitPoints = pHall->GetMaxHitPoints() * 65536 / 5;
    const std::vector<uint32_t> early = Draw(terrain, true);
    const float alpha = (3.0f * 0.2f - 0.3f) / 0.7f;
    EXPECT_NEAR(pCopy->m_Alpha, alpha, 1e-4f);
    expectShare(early, site, ground, alpha, "a site at a fifth", true);
    // Hidden by the fog, then finished: the image is the one last seen.
    sight.m_Visible = 0;
    pHall->m_HitPoints = pHall->GetMaxHitPoints() * 65536;
    const std::vector<uint32_t> remembered = Draw(terrain, true);
    EXPECT_NEAR(pCopy->m_Alpha, alpha, 1e-4f);
    expectShare(remembered, site, ground, alpha, "the remembered site", true);
    gVisualBuildingManager.SetSight(nullptr);
}

// The swordsman's sword is a child model on joint 7 of his figure, a blade 0.9 long hanging
// from the joint: hidden, the picture changes only along that blade as the figure's drawn pose
// places it; shown again, the picture is as before. The blade wears its own material: its grey
// emissive under white diffuse and ambient, lit by the white lamp, gives every blade pixel that
// grey plus a neutral lit share.
TEST_F(UnitsGlTest, TheSwordHangsOnItsParentsJoint) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const float ux = 70.0f, uy = 20.0f, uz = terrain.GetHeight(ux, uy);
    ASSERT_NO_FATAL_FAILURE(LookAt(K_Vector3(ux + 1.0f, uy - 4.0f, uz + 2.0f), K_Vector3(ux, uy, uz + 1.0f)));
    WhiteLight(map, K_Vector3(ux - 2.0f, uy - 4.0f, uz + 3.0f));
    Unit* pUnit = StandUnit(1, 0, terrain, ux, uy);
    ASSERT_NE(pUnit, nullptr);
    const std::vector<uint32_t> armed = Draw(terrain, true);
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    ASSERT_NE(pState, nullptr);
    ASSERT_NE(pState->m_pModel, nullptr);
    ModelInstance& figure = *pState->m_pModel;
    ASSERT_EQ(figure.GetChildModelCount(), 1);
    ASSERT_TRUE(figure.IsChildShown(0));
    ASSERT_NE(figure.GetJointInstance(), nullptr);
    // The blade in the world as drawn: from the joint of the drawn pose along its -z, 0.9 long;
    // the unit stands at his point facing north (no turn).
    const K_Matrix* pJoint = figure.GetJointInstance()->GetJointMatrix(7);
    ASSERT_NE(pJoint, nullptr);
    const K_Matrix& m = *pJoint;
    const K_Vector3 hilt = K_Vector3(m.m[3][0], m.m[3][1], m.m[3][2]) + pState->m_Position;
    const K_Vector3 tip = hilt - K_Vector3(m.m[2][0], m.m[2][1], m.m[2][2]) * 0.9f;
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&hilt, &x0, &y0), 1);
    ASSERT_EQ(Rasterizer::WorldToScreen(&tip, &x1, &y1), 1);

    figure.SetChildModel(1, 0, 0);
    figure.SetChildModel(0, 0, 0);
    const std::vector<uint32_t> bare = Draw(terrain, true);
    ASSERT_FALSE(figure.IsChildShown(0)) << "the frame keeps the choice";
    // Distance of a pixel from the blade's segment on the screen.
    const auto fromBlade = [&](double x, double y) {
        const double dx = x1 - x0, dy = y1 - y0, l2 = dx * dx + dy * dy;
        const double t = l2 > 0 ? std::clamp(((x - x0) * dx + (y - y0) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy));
    };
    const K_Material* pBlade = figure.GetChildInstance(0)->GetMaterial();
    ASSERT_NE(pBlade, nullptr);
    ASSERT_STREQ(pBlade->m_Name.GetNarrow(), "sword.mat");
    ASSERT_EQ(pBlade->m_Diffuse.packed | 0xFF000000u, 0xFFFFFFFFu);
    ASSERT_EQ(pBlade->m_Ambient.packed | 0xFF000000u, 0xFFFFFFFFu);
    const uint32_t emissive = pBlade->m_Emissive.packed;
    int differ = 0, offColour = 0;
    double farthest = 0.0;
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            const size_t i = size_t(y) * kWidth + x;
            if ((armed[i] & 0xFFFFFF) == (bare[i] & 0xFFFFFF)) continue;
            ++differ;
            farthest = std::max(farthest, fromBlade(x + 0.5, y + 0.5));
            int lowest = 255, highest = 0, belowEmissive = 0;
            for (int shift : {16, 8, 0}) {
                const int c = int((armed[i] >> shift) & 0xFF);
                lowest = std::min(lowest, c), highest = std::max(highest, c);
                belowEmissive += c < int((emissive >> shift) & 0xFF) - 1;
            }
            offColour += belowEmissive > 0 || highest - lowest > 2;
        }
    EXPECT_GT(differ, 10) << "the sword shows";
    EXPECT_EQ(offColour, 0) << "blade pixels not the material's grey and lit white";
    EXPECT_LE(farthest, 3.0) << "only the blade from (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1
                             << ") changed";
    figure.SetChildModel(1, 0, 1);
    const std::vector<uint32_t> again = Draw(terrain, true);
    int back = 0;
    for (size_t i = 0; i < again.size(); ++i) back += (again[i] & 0xFFFFFF) != (armed[i] & 0xFFFFFF);
    EXPECT_EQ(back, 0);
    gMapLights.Clear();
}

// The world as the game shows it, for people to look at (WorldScene.png): the swordsman with
// his meters, a second soldier, a hall with its health and progress bars, a site, and a red
// beam across the ground in front of them. The marks are where they are asked for.
TEST_F(UnitsGlTest, AWorldSceneOfUnitsBuildingsEffectsAndMeters) {
    LevelMap map;
    ASSERT_NO_FATAL_FAILURE(OpenDemoLevel(map));
    Terrain& terrain = *map.GetTerrain();
    const K_Vector3 eye(72, 8, 10), target(72, 28, 1);
    ASSERT_NO_FATAL_FAILURE(LookAt(eye, target));
    Unit* pUnit = StandUnit(1, 0, terrain, 69.0f, 19.0f);
    Unit* pOther = StandUnit(1, 0, terrain, 72.0f, 18.0f);
    ASSERT_TRUE(pUnit && pOther);
    Building* pHall = gBuildingManager.CreateBuilding(7, 0, -1, 1);
    Building* pSite = gBuildingManager.CreateBuilding(7, 0, -1, 0);
    ASSERT_TRUE(pHall && pSite);
    pHall->m_Position = K_Vector3(78.0f, 28.0f, terrain.GetHeight(78.0f, 28.0f));
    pSite->m_Position = K_Vector3(64.0f, 30.0f, terrain.GetHeight(64.0f, 30.0f));
    pSite->m_HitPoints = pSite->GetMaxHitPoints() * 65536 / 4;

    BeamType red;
    for (float* stage : {red.m_Start, red.m_StageA, red.m_StageB, red.m_End})
        stage[0] = 1.0f, stage[1] = 0.0f, stage[2] = 0.0f, stage[3] = 1.0f, stage[4] = 0.4f;
    red.m_Lifetime = 100.0f;
    BeamPool beams;
    ASSERT_EQ(beams.Init(&red, 1), 1);
    const float bz = terrain.GetHeight(72.0f, 23.0f) + 0.5f;
    Beam* pBeam = beams.AddBeam(0, K_Vector3(66.0f, 23.0f, bz), nullptr, nullptr, 0, 100.0f);
    ASSERT_NE(pBeam, nullptr);
    ASSERT_NE(pBeam->Extend(K_Vector3(78.0f, 23.0f, bz), 0), nullptr);
    beams.Update(100);

    const K_Vector3 head(69.0f, 19.0f, pUnit->m_Position.z + 2.0f);
    K_BoundingBox box;
    box.m_Centre = pHall->m_Position + K_Vector3(0, 0, 3.0f);
    box.m_HalfExtents.Set(3.0f, 3.0f, 3.0f);
    const K_Color clear(kBackground);
    RasterizerFuncTable.Clear(3, &clear);
    RasterizerFuncTable.SetCullMode(1);
    ASSERT_EQ(RasterizerFuncTable.BeginScene(), kRasterOk);
    terrain.CullPatches();
    terrain.RenderGround();
    gUnitDrawing.UpdateFrame(1000, 1000);
    gVisualBuildingManager.UpdateAll(1000);
    gVisualBuildingManager.DrawPass1();
    gUnitDrawing.DrawUnits();
    gUnitDrawing.DrawDeferredUnits();
    gVisualBuildingManager.DrawPass2();
    beams.Cull();
    RasterizerFuncTable.SetLighting(0, 0);
    beams.Render();
    // The meters over everything.
    RasterizerFuncTable.ResetTextureStages();
    RasterizerFuncTable.SetColorVertex(1);
    RasterizerFuncTable.SetLighting(0, 0);
    RasterizerFuncTable.SetZWrite(0);
    RasterizerFuncTable.SetZEnable(0);
    RasterizerFuncTable.SetCullMode(1);
    RasterizerFuncTable.SetAlphaBlend(1, 5, 6);
    gStatusMeters.SetLocalClan(2);
    gStatusMeters.BeginFrame();
    gStatusMeters.DrawUnitBars(head, 0.9f, 0.5f, 1.0f, 0);
    MeterRect bar{};
    ASSERT_EQ(gStatusMeters.DrawBuildingBars(box, 1.0f, 0.6f, 0, &bar), 1);
    int sx = 0, sy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&pOther->m_Position, &sx, &sy), 1);
    gStatusMeters.DrawSelectionCorners(float(sx - 12), float(sy - 40), float(sx + 12), float(sy + 2));
    gStatusMeters.Flush();
    RasterizerFuncTable.EndScene();
    std::vector<uint32_t> image(kWidth * kHeight);
    ASSERT_EQ(kRasterOk, GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(kWidth), int32_t(kHeight)}, image.data()));
    ASSERT_TRUE(gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/render/WorldScene.png", kWidth,
                                 kHeight, image.data()));
    beams.Free();

    EXPECT_EQ(gVisualBuildingManager.GetActiveCount(), 2u);
    EXPECT_GE(gUnitDrawing.GetCounts().m_Opaque, 2u);
    // Off the picture: a colour no mark has.
    const auto pixel = [&](float x, float y) {
        return x >= 0 && y >= 0 && x < float(kWidth) && y < float(kHeight) ? image[size_t(y) * kWidth + size_t(x)]
                                                                           : 0x00123456u;
    };
    const K_Vector3 beamMiddle(72.0f, 23.0f, bz);
    int bx = 0, by = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&beamMiddle, &bx, &by), 1);
    const uint32_t beam = pixel(float(bx), float(by));
    EXPECT_TRUE(((beam >> 16) & 0xFF) > 150 && ((beam >> 8) & 0xFF) < 40 && (beam & 0xFF) < 40)
        << "the beam: " << std::hex << beam;
    // Some pixel of the window of the kind (the marks are a few pixels at this size, and their
    // colours take what the scene's passes leave set; the meters' own test checks them exactly).
    const auto anyOf = [&](float x0, float y0, float x1, float y1, auto kind) {
        for (float y = std::floor(y0); y <= y1; ++y)
            for (float x = std::floor(x0); x <= x1; ++x) {
                const uint32_t c = pixel(x, y);
                if (c >> 24 && kind(int((c >> 16) & 0xFF), int((c >> 8) & 0xFF), int(c & 0xFF))) return true;
            }
        return false;
    };
    const auto greenBar = [](int r, int g, int b) { return g > r + 20 && g > b + 20; };
    const auto white = [](int r, int g, int b) { return r > 140 && g > 140 && b > 120; };
    int hx = 0, hy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&head, &hx, &hy), 1);
    const float w = 320.0f * 0.05f, top = float(hy) + 0.036f * 200.0f;
    EXPECT_TRUE(anyOf(float(hx) - w / 2, top, float(hx) + w / 2, top + 8.0f, white)) << "the unit's third bar";
    EXPECT_TRUE(anyOf(bar.m_Left, bar.m_Top - 1, bar.m_Right, bar.m_Bottom + 1, greenBar)) << "the hall's health";
    EXPECT_TRUE(anyOf(float(sx - 12), float(sy - 40), float(sx - 10), float(sy - 38), white)) << "a corner";
    EXPECT_TRUE(anyOf(float(sx + 9), float(sy), float(sx + 12), float(sy + 2), white)) << "a corner";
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
