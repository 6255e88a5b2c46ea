// Status meters on the null back end at 1024 x 768: bar sizes and colours by the thresholds,
// clamping, points without a screen position, batches that flush without losing bars, the
// local clan's corners and the group digits.
#include "WorldMarksFixture.h"

#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_OrientedBox.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/Building.h"
#include "models/ModelSystem.h"
#include "render/StatusMeters.h"
#include "render/VisualBuilding.h"

#include <memory>

namespace status_meters_test {

class StatusMetersTest : public WorldMarksFixture {
protected:
    void SetUp() override {
        WorldMarksFixture::SetUp();
        status_meters_globals::BuildStatusMeters();
        std::vector<Data_WorldVariables> rows(1);
        rows[0] = Data_WorldVariables{};
        rows[0].m_MeterMiddlePercent = 50; // middle, bytes 28..31
        rows[0].m_MeterLowPercent = 25; // low, bytes 32..35
        m_Writer.SetTableRows(kDat_WorldVariables, rows);
        LoadData();
        gStatusMeters.SetDatabase(&gDatLoader);
        // Looking down at the point (16, 16, 0) from above.
        const K_Vector3 eye(16, 6, 30), target(16, 16, 0), up(0, 0, 1);
        Rasterizer::SetPerspective(nullptr, 1.2f, 1024.0f / 768.0f, 1.0f, 500.0f);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        gStatusMeters.BeginFrame();
    }
    void TearDown() override {
        gStatusMeters.Release();
        status_meters_globals::DestroyStatusMeters();
        WorldMarksFixture::TearDown();
    }
    static const MeterVertex& V(uint32_t i) { return gStatusMeters.GetVertices()[i]; }
};

constexpr uint32_t kRed = 0xFFCC2E1C, kYellow = 0xFFD9D114, kGreen = 0xFF38A32B;
constexpr uint32_t kOrange = 0xFFFF8000, kBlue = 0xFF0587C7;

TEST_F(StatusMetersTest, UnitBarsBySizeColourAndValue) {
    EXPECT_EQ(gStatusMeters.GetScreenWidth(), 1024.0f);
    EXPECT_EQ(gStatusMeters.GetScreenHeight(), 768.0f);
    struct Case {
        float value;
        int fixed;
        uint32_t colour;
        float fill; // of the full fill width
    };
    const Case cases[] = {{0.2f, 0, kRed, 0.2f},     {0.4f, 0, kYellow, 0.4f}, {0.8f, 0, kGreen, 0.8f},
                          {0.25f, 0, kYellow, 0.25f}, {0.249f, 0, kRed, 0.249f}, {1.3f, 0, kGreen, 1.0f},
                          {-0.2f, 0, kRed, 0.0f},    {0.8f, 1, kOrange, 0.8f}};
    const float kFullFill = 51.2f - 2.0f * 1.1264f;
    for (const Case& c : cases) {
        gStatusMeters.Reset();
        gStatusMeters.DrawUnitBar(K_Vector3(16, 16, 0), c.value, c.fixed);
        ASSERT_EQ(gStatusMeters.GetVertexCount(), 8u) << c.value;
        EXPECT_EQ(V(0).colour, 0xFF000000u) << "the frame is black";
        EXPECT_NEAR(V(1).x - V(0).x, 51.2f, 1e-3f);
        EXPECT_NEAR(V(0).y - V(2).y, 5.8368f, 1e-3f);
        EXPECT_EQ(V(4).colour, c.colour) << c.value;
        EXPECT_NEAR(V(5).x - V(4).x, kFullFill * c.fill, 1e-3f) << c.value;
        EXPECT_NEAR(V(4).y - V(6).y, 5.8368f - 2.0f * 0.9216f, 1e-3f);
    }
    EXPECT_NEAR(kFullFill, 48.9f, 0.05f);

    gStatusMeters.Reset();
    gStatusMeters.DrawUnitMeters(K_Vector3(16, 16, 0), 0.3f, 0.6f, 0);
    ASSERT_EQ(gStatusMeters.GetVertexCount(), 16u);
    EXPECT_EQ(V(4).colour, kYellow);
    EXPECT_EQ(V(12).colour, kBlue);
    EXPECT_NEAR(V(10).y - V(2).y, 5.8368f + 768.0f * 0.002f, 1e-3f) << "second bar one gap lower";

    // Behind the eye: no bar at all.
    gStatusMeters.Reset();
    gStatusMeters.DrawUnitBar(K_Vector3(16, -40, 60), 0.5f, 0);
    gStatusMeters.DrawUnitBars(K_Vector3(16, -40, 60), 0.5f, 0.5f, 0.5f, 0);
    EXPECT_EQ(gStatusMeters.GetVertexCount(), 0u);
}

TEST_F(StatusMetersTest, ManyBarsFlushInBatchesWithoutLoss) {
    for (int i = 0; i < 250; ++i) gStatusMeters.DrawUnitBar(K_Vector3(16, 16, 0), 0.5f, 0);
    gStatusMeters.Flush();
    // 8 vertices a bar, flushed once more than 791 are queued: 99 bars a batch.
    EXPECT_EQ(gStatusMeters.GetFlushCount(), 3u);
    EXPECT_EQ(gStatusMeters.GetVertexCount(), 0u);
}

TEST_F(StatusMetersTest, CornersFollowTheLocalClanAndDigitsSkipNoGroup) {
    const struct {
        int32_t clan;
        uint32_t vertices;
    } clans[] = {{0, 12}, {2, 12}, {3, 12}, {5, 12}, {1, 0}, {-1, 0}};
    for (const auto& c : clans) {
        gStatusMeters.Reset();
        gStatusMeters.SetLocalClan(c.clan);
        gStatusMeters.DrawSelectionCorners(100, 100, 200, 180);
        EXPECT_EQ(gStatusMeters.GetVertexCount(), c.vertices) << c.clan;
    }
    gStatusMeters.Reset();
    gStatusMeters.SetLocalClan(2);
    gStatusMeters.DrawSelectionCorners(100, 100, 200, 180);
    EXPECT_EQ(V(0).x, 100.0f);
    EXPECT_NEAR(V(1).y, 100.0f + 11.904f, 1e-3f);
    EXPECT_NEAR(V(2).x, 100.0f + 10.24f, 1e-3f);
    gStatusMeters.Reset();
    gStatusMeters.DrawGroupDigit(50, 60, -1);
    EXPECT_EQ(gStatusMeters.GetVertexCount(), 0u);
    gStatusMeters.DrawGroupDigit(50, 60, 9);
    ASSERT_EQ(gStatusMeters.GetVertexCount(), 4u);
    EXPECT_NEAR(V(1).x - V(0).x, 12.288f, 1e-3f);
    EXPECT_NEAR(V(2).y, 60.0f - 13.824f, 1e-3f);
    EXPECT_EQ(V(0).y, 60.0f);
}

TEST_F(StatusMetersTest, BuildingBarsSitAtTheTopOfTheProjectedBox) {
    K_BoundingBox box;
    box.m_Centre.Set(16, 16, 0);
    box.m_HalfExtents.Set(3, 3, 3);
    gStatusMeters.SetTerrain(&m_Terrain);
    MeterRect rect, bar;
    ASSERT_EQ(gStatusMeters.ProjectBox(box, rect), 1);
    ASSERT_EQ(gStatusMeters.DrawBuildingBars(box, 0.9f, 0.5f, 1, &bar), 1);
    EXPECT_NEAR(bar.m_Right - bar.m_Left, 256.0f, 1e-3f);
    EXPECT_NEAR((bar.m_Left + bar.m_Right) * 0.5f, (rect.m_Left + rect.m_Right) * 0.5f, 1e-3f);
    EXPECT_EQ(bar.m_Top, rect.m_Top);
    ASSERT_EQ(gStatusMeters.GetVertexCount(), 16u);
    EXPECT_EQ(V(4).colour, kGreen);
    EXPECT_EQ(V(12).colour, 0xFF38FFDBu) << "the research colour";
}

// A unit's meter hangs below the top of its turned box; its corners go round the box's eight
// projected corners.
TEST_F(StatusMetersTest, TheTopAndScreenRectangleOfATurnedBox) {
    struct Case {
        float axis[3], angle;
        float top;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0.0f, 4.0f},                 // upright: centre 1 plus 3
        {{0, 0, 1}, 1.2f, 4.0f},                 // a turn about z keeps the height
        {{1, 0, 0}, 1.5707964f, 3.0f},           // on its side: the 2 along y stands up
        {{1, 0, 0}, 0.7853982f, 1.0f + 5.0f * 0.70710678f},
    };
    for (const Case& c : cases) {
        K_OrientedBox box;
        box.m_Centre.Set(16, 16, 1);
        box.m_HalfExtents.Set(1, 2, 3);
        box.m_Rotation.SetAxisAngle(c.axis[0], c.axis[1], c.axis[2], c.angle);
        EXPECT_NEAR(OrientedBoxTop(box), c.top, 1e-5f) << c.angle;
    }

    K_OrientedBox box;
    box.m_Centre.Set(16, 16, 1);
    box.m_HalfExtents.Set(1, 1, 1);
    MeterRect rect, flat;
    ASSERT_EQ(gStatusMeters.ProjectCorners(box, rect), 1);
    int cx = 0, cy = 0;
    ASSERT_EQ(Rasterizer::WorldToScreen(&box.m_Centre, &cx, &cy), 1);
    EXPECT_LT(rect.m_Left, float(cx));
    EXPECT_GT(rect.m_Right, float(cx));
    EXPECT_LT(rect.m_Top, float(cy));
    EXPECT_GT(rect.m_Bottom, float(cy));
    // Taller than its footprint on the screen: the top corners count.
    K_BoundingBox ground(box.m_Centre, box.m_HalfExtents);
    ASSERT_EQ(gStatusMeters.ProjectBox(ground, flat), 1);
    EXPECT_LT(rect.m_Top, flat.m_Top);
    // A box reaching behind the eye has no rectangle.
    box.m_Centre.Set(16, -40, 60);
    EXPECT_EQ(gStatusMeters.ProjectCorners(box, rect), 0);
}

std::vector<uint32_t>* g_pIndexCounts = nullptr;
RasterResult CountIndices(const void*, uint32_t, uint32_t, const uint16_t*, uint32_t indices) {
    g_pIndexCounts->push_back(indices);
    return kRasterOk;
}

class LocalPlayerZero : public VisualBuildingSight {
public:
    int GetLocalPlayer() override { return 0; }
};

// The buildings' bars: only selected or highlighted buildings in sight and standing; the local
// player's own show a second bar while they train, hold units or research, everybody else's
// one bar. A bar is two quads (frame and fill), 12 indices.
TEST_F(StatusMetersTest, BuildingBarsForSelectedAndHighlightedBuildings) {
    struct Case {
        int32_t owner;
        int selected, highlighted, state, research, unitInside;
        uint32_t indices; // 0: no bar
    };
    const Case cases[] = {
        {0, 1, 0, 1, 0, 0, 12},  // own, idle: health alone
        {0, 0, 1, 1, 1, 0, 24},  // own, researching: health and research
        {0, 1, 0, 1, 0, 1, 24},  // own, training a unit
        {3, 1, 0, 1, 1, 0, 12},  // another player's: health alone
        {0, 0, 0, 1, 0, 0, 0},   // neither selected nor highlighted
        {0, 1, 0, 2, 0, 0, 0},   // destroyed
    };
    LocalPlayerZero sight;
    ModelSystem models;
    const auto real = RasterizerFuncTable.DrawIndexedTriangleList;
    std::vector<uint32_t> counts;
    g_pIndexCounts = &counts;
    RasterizerFuncTable.DrawIndexedTriangleList = CountIndices;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "owner " << c.owner << " state " << c.state);
        VisualBuildingManager manager;
        ASSERT_EQ(manager.Init(&models, nullptr, nullptr), 1);
        manager.SetSight(&sight);
        Building building;
        building.m_Id = 1;
        building.m_Type = 5;
        building.m_Owner = c.owner;
        building.m_State = c.state;
        building.m_Position.Set(16, 16, 0);
        building.m_HalfExtents.Set(2, 2, 2);
        building.m_LocallySelected = c.selected;
        building.m_Highlighted = c.highlighted;
        building.m_ResearchItem = c.research ? 3 : -1;
        building.m_UnitTypeInside = c.unitInside ? 4 : -1;
        ASSERT_NE(manager.CreateVisualBuilding(&building), nullptr);
        manager.UpdateAll(1000);
        counts.clear();
        manager.DrawStatusBars();
        const uint32_t drawn = counts.empty() ? 0 : counts.back();
        EXPECT_EQ(drawn, c.indices);
        EXPECT_EQ(manager.GetCounts().m_Bars, c.indices ? 1u : 0u);
        manager.SetSight(nullptr);
        manager.Shutdown();
    }
    RasterizerFuncTable.DrawIndexedTriangleList = real;
    g_pIndexCounts = nullptr;
}

} // namespace status_meters_test
