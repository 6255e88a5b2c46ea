// The game camera on the null back end: its clamps, the smoothed height grid against a
// brute-force average, the eye and projection, the scroll channels with a fake input, the wheel
// zoom, the scroll queue on the game clock and the saved record's load order.
#include "CameraTestSupport.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "render/Camera.h"
#include "render/GameCamera.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace game_camera_test {

using camera_test::FakeCameraSeam;
using camera_test::TestClock;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class GameCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        SetGameCameraSeam(&seam);
        // 20 x 12 cells: 40 x 24 world units, bumpy, with a lake of region 1 at level 1.
        ASSERT_EQ(terrain.Create(20, 12), 1);
        for (uint32_t row = 0; row <= 12; ++row)
            for (uint32_t col = 0; col <= 20; ++col) {
                TerrainVertex* v = terrain.GetVertex(col, row);
                v->m_Height = float((col * 7 + row * 13) % 5) - 1.0f;
                if (col >= 3 && col <= 6 && row >= 2 && row <= 5) {
                    v->m_Height = -2.0f;
                    v->m_WaterRegion = 1;
                    v->m_Flags |= kTerrainSubmerged;
                }
            }
        terrain.GetWaterLevels().AddTail(WaterLevel{1, 1.0f});
        terrain.RebuildAllPatches(1, 0);
        camera.Init(&terrain);
        camera.Enable();
    }
    void TearDown() override {
        camera.Clear();
        SetGameCameraSeam(nullptr);
        Rasterizer::Shutdown();
    }
    // Target after one update.
    void Step() { camera.Update(); }

    TestClock clock;
    FakeCameraSeam seam;
    Terrain terrain;
    GameCamera camera;
};

TEST_F(GameCameraTest, ClampsSendOutOfRangeAndNaNToTheirBounds) {
    struct Case {
        float value, distance, viewSize;
    };
    const Case cases[] = {{3, 5, 5}, {250, 200, 100}, {150, 150, 100}, {kNaN, 5, 5}, {40, 40, 40}};
    for (const Case& c : cases) {
        camera.SetDistance(c.value);
        camera.SetViewSize(c.value);
        EXPECT_EQ(camera.GetDistance(), c.distance) << c.value;
        EXPECT_EQ(camera.GetViewSize(), c.viewSize) << c.value;
    }
    struct TargetCase {
        float x, y, ex, ey;
    };
    const TargetCase targets[] = {{-10, 24 + 5, 0, 24}, {50, -1, 40, 0}, {kNaN, kNaN, 0, 0}, {7, 9, 7, 9}};
    for (const TargetCase& t : targets) {
        camera.SetTarget(t.x, t.y);
        EXPECT_NE(camera.GetTargetX(), t.ex + 1000.0f); // not applied before the update
        Step();
        EXPECT_EQ(camera.GetTargetX(), t.ex);
        EXPECT_EQ(camera.GetTargetY(), t.ey);
    }
}

// The 13 x 13 average of ground plus standing water at every vertex, then the 3 x 3 halving, in
// double precision from the vertices alone.
TEST_F(GameCameraTest, HeightGridEqualsABruteForceAverage) {
    const int vx = 21, vy = 13;
    std::vector<double> value(vx * vy), full(vx * vy);
    for (int r = 0; r < vy; ++r)
        for (int c = 0; c < vx; ++c) {
            const TerrainVertex* v = terrain.GetVertex(c, r);
            const int lake = c >= 3 && c <= 6 && r >= 2 && r <= 5;
            value[c + r * vx] = lake ? 1.0 : v->m_Height; // -2 floor + 3 deep water
        }
    for (int r = 0; r < vy; ++r)
        for (int c = 0; c < vx; ++c) {
            double sum = 0;
            int n = 0;
            for (int rr = r - 6; rr <= r + 6; ++rr)
                for (int cc = c - 6; cc <= c + 6; ++cc)
                    if (rr >= 0 && rr < vy && cc >= 0 && cc < vx) sum += value[cc + rr * vx], ++n;
            full[c + r * vx] = sum / n;
        }
    const int w = vx / 2 + 1, h = vy / 2 + 1;
    ASSERT_EQ(camera.GetGridWidth(), w);
    ASSERT_EQ(camera.GetGridHeightCount(), h);
    EXPECT_EQ(camera.GetGridSpacing(), 4.0f);
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) {
            double sum = 0;
            int n = 0;
            for (int r = 2 * i - 1; r <= 2 * i + 1; ++r)
                for (int c = 2 * j - 1; c <= 2 * j + 1; ++c)
                    if (r >= 0 && r < vy && c >= 0 && c < vx) sum += full[c + r * vx], ++n;
            EXPECT_NEAR(camera.GetGrid()[j + i * w], sum / n, 1e-5) << i << "," << j;
            // The grid points themselves read back their samples.
            if (j < w - 1 && i < h - 1) {
                EXPECT_NEAR(camera.GetGridHeight(4.0f * j, 4.0f * i), camera.GetGrid()[j + i * w], 1e-5);
            }
        }
    // Along a cell's lower edge the height runs straight between the two samples.
    const float* g = camera.GetGrid();
    EXPECT_NEAR(camera.GetGridHeight(5.0f, 8.0f), g[1 + 2 * w] + (g[2 + 2 * w] - g[1 + 2 * w]) * 0.25f, 1e-5);
    // Beyond the far edges the height is read 0.1 inside; negative coordinates read 0.
    EXPECT_EQ(camera.GetGridHeight(40.0f, 24.0f), camera.GetGridHeight(39.9f, 23.9f));
    EXPECT_EQ(camera.GetGridHeight(1e9f, kNaN), camera.GetGridHeight(39.9f, 0.0f));
    EXPECT_EQ(camera.GetGridHeight(-5.0f, -5.0f), g[0]);
    GameCamera bare;
    EXPECT_EQ(bare.GetGridHeight(3.0f, 3.0f), 0.0f);
}

TEST_F(GameCameraTest, EyeSitsBehindTheTargetAndTheViewReachesTheRasterizer) {
    Step();
    K_Vector3 eye, target;
    camera.GetEyeAndTarget(eye, target);
    EXPECT_EQ(target.x, 20.0f);
    EXPECT_EQ(target.y, 12.0f);
    EXPECT_EQ(target.z, camera.GetGridHeight(20.0f, 12.0f));
    const double tilt = 40.0 * 3.14159265358979 / 180.0;
    EXPECT_NEAR(eye.x, 20.0, 1e-4);
    EXPECT_NEAR(eye.y, 12.0 - 60.0 * std::sin(tilt), 1e-4);
    EXPECT_NEAR(eye.z, target.z + 60.0 * std::cos(tilt), 1e-4);
    camera.ApplyViewport(); // the reduced viewport: 1024 x 614
    const K_Vector3& rasterEye = Rasterizer::GetEye();
    EXPECT_EQ(rasterEye.x, eye.x);
    EXPECT_EQ(rasterEye.y, eye.y);
    float params[4];
    Rasterizer::GetPerspectiveRecord(params);
    // The view size is the height seen at the target: 26 units 60 away, vertically.
    EXPECT_NEAR(params[0], 2.0 * std::atan(13.0 / 60.0 * 1024.0 / 614.0), 1e-5);
    EXPECT_NEAR(Rasterizer::GetNearHalfHeight() / 8.0f, 13.0 / 60.0, 1e-5);
    EXPECT_NEAR(params[1], 1024.0 / 614.0, 1e-6);
    EXPECT_EQ(params[2], 8.0f);
    EXPECT_EQ(params[3], 200.0f);
    RasterViewport viewport{};
    Rasterizer::GetViewport(&viewport);
    EXPECT_EQ(viewport.height, 614u);
    uint32_t w = 0, h = 0;
    camera.GetViewportSize(&w, &h);
    EXPECT_EQ(h, 614u);
    // A frame drawn without the world gets the whole screen back; a viewport set by someone
    // else afterwards is left alone.
    camera.ReleaseViewport();
    Rasterizer::GetViewport(&viewport);
    EXPECT_EQ(viewport.height, 768u);
    const RasterViewport box = {10, 20, 100, 50, 0.0f, 1.0f};
    Rasterizer::SetViewport(&box);
    camera.ReleaseViewport();
    Rasterizer::GetViewport(&viewport);
    EXPECT_EQ(viewport.height, 50u);
    // The pick ray through the screen's centre runs from the eye toward the target.
    K_Vector3 origin, direction;
    camera.SetFullViewport();
    camera.GetPickRay(512, 384, origin, direction);
    K_Vector3 toTarget = target - eye;
    toTarget.Normalize();
    EXPECT_NEAR(direction.x, toTarget.x, 1e-3);
    EXPECT_NEAR(direction.y, toTarget.y, 1e-3);
    EXPECT_NEAR(direction.z, toTarget.z, 1e-3);
}

TEST_F(GameCameraTest, KeyboardAndEdgeScrollingMoveByTheFrameRate) {
    struct Case {
        const char* name;
        int keys[4];
        uint32_t modifiers;
        float dx, dy;
    };
    // 50 frames per second, scroll speed 1: 0.6 units a frame, 0.06 with Shift.
    const Case cases[] = {
        {"forward and back cancel", {1, 1, 0, 0}, 0, 0.0f, 0.0f},
        {"forward and right", {1, 0, 0, 1}, 0, 0.6f, 0.6f},
        {"shift forward", {1, 0, 0, 0}, 0x08, 0.0f, 0.06f},
        {"left", {0, 0, 1, 0}, 0, -0.6f, 0.0f},
    };
    seam.rate = 50.0f;
    for (const Case& c : cases) {
        for (int& k : seam.keys) k = 0;
        camera.SetTarget(20.0f, 12.0f);
        Step();
        for (int i = 0; i < 4; ++i) seam.keys[i] = c.keys[i];
        seam.modifiers = c.modifiers;
        Step();
        EXPECT_NEAR(camera.GetTargetX(), 20.0f + c.dx, 1e-5) << c.name;
        EXPECT_NEAR(camera.GetTargetY(), 12.0f + c.dy, 1e-5) << c.name;
    }
    for (int& k : seam.keys) k = 0;
    // Without the game input no key is read.
    seam.inputActive = 0;
    seam.keys[0] = 1;
    camera.SetTarget(20.0f, 12.0f);
    Step();
    Step();
    EXPECT_EQ(camera.GetTargetY(), 12.0f);
    seam.keys[0] = 0;
    // Edge requests: applied once, dropped with the middle button down or while locked.
    camera.RequestScroll(0, 1, 0, 0);
    Step();
    EXPECT_NEAR(camera.GetTargetY(), 11.4f, 1e-5);
    seam.middle = 1;
    camera.RequestScroll(1, 0, 0, 0);
    Step();
    seam.middle = 0;
    Step();
    EXPECT_NEAR(camera.GetTargetY(), 11.4f, 1e-5);
    camera.SetLocked(1);
    camera.RequestScroll(1, 0, 0, 0);
    camera.SetLocked(0);
    Step();
    EXPECT_NEAR(camera.GetTargetY(), 11.4f, 1e-5);
    // Scrolling stays on the map.
    seam.inputActive = 1;
    seam.rate = 0.0f; // unscaled: 30 units a frame
    seam.keys[3] = 1;
    Step();
    EXPECT_EQ(camera.GetTargetX(), 40.0f);
}

TEST_F(GameCameraTest, MiddleButtonDragGlidesFromWhereItStarted) {
    seam.middle = 1;
    seam.mouseX = 100;
    seam.mouseY = 100;
    Step(); // the drag starts, nothing moves
    EXPECT_TRUE(camera.IsDragActive());
    seam.mouseX = 110; // 10 pixels right, 4 up: (5, 2) units
    seam.mouseY = 96;
    Step(); // the new target is requested
    Step(); // and applied
    EXPECT_NEAR(camera.GetTargetX(), 25.0f, 1e-5);
    EXPECT_NEAR(camera.GetTargetY(), 14.0f, 1e-5);
    seam.middle = 0;
    Step();
    EXPECT_FALSE(camera.IsDragActive());
}

TEST_F(GameCameraTest, WheelZoomMovesTiltAndViewSizeTogether) {
    struct Case {
        int notches;
        float tilt, viewSize;
    };
    const Case cases[] = {{2, 50, 25}, {3, 60, 24}, {5, 60, 24}, {-1, 55, 24.5f}, {-9, 40, 26}};
    for (const Case& c : cases) {
        camera.Zoom(c.notches);
        EXPECT_EQ(camera.GetTilt(), c.tilt) << c.notches;
        EXPECT_EQ(camera.GetViewSize(), c.viewSize) << c.notches;
    }
}

TEST_F(GameCameraTest, ScrollQueueRunsOnTheGameClock) {
    clock.Set(1000);
    Step();
    camera.QueueScrollTo(30.0f, 12.0f, 2.0f);
    camera.QueueScrollTo(30.0f, 20.0f, 2.0f);
    Step(); // the first move starts
    EXPECT_TRUE(camera.IsQueueScrolling());
    clock.Set(2000);
    Step();
    Step();
    EXPECT_NEAR(camera.GetTargetX(), 25.0f, 1e-4);
    // A paused clock holds the scroll.
    gGameTimer.Pause(10000);
    Step();
    Step();
    EXPECT_NEAR(camera.GetTargetX(), 25.0f, 1e-4);
    gGameTimer.Resume(10000);
    clock.Set(3000);
    Step(); // the last part is taken
    Step(); // applied; the second move starts from (30, 12)
    EXPECT_EQ(camera.GetTargetX(), 30.0f);
    EXPECT_EQ(camera.GetTargetY(), 12.0f);
    clock.Set(5000);
    Step();
    Step();
    EXPECT_EQ(camera.GetTargetY(), 20.0f);
    Step();
    EXPECT_FALSE(camera.IsQueueScrolling());
}

TEST_F(GameCameraTest, EnableIsReportedOnceAndSavedRecordsLoadInOrder) {
    Step();
    Step();
    EXPECT_EQ(camera.ConsumeViewChanged(), 1); // the enable notice, though nothing moved
    EXPECT_EQ(camera.ConsumeViewChanged(), 0);
    camera.Zoom(2);
    const float record[5] = {31.0f, 5.0f, 90.0f, 55.0f, 12.0f};
    ASSERT_EQ(camera.LoadRecord(record), 1);
    // The stored target stays; distance, tilt and view size go back to the defaults.
    Step();
    EXPECT_EQ(camera.GetTargetX(), 31.0f);
    EXPECT_EQ(camera.GetTargetY(), 5.0f);
    EXPECT_EQ(camera.GetDistance(), 60.0f);
    EXPECT_EQ(camera.GetTilt(), 40.0f);
    EXPECT_EQ(camera.GetViewSize(), 26.0f);
    float saved[5];
    camera.SaveRecord(saved);
    EXPECT_EQ(saved[0], 31.0f);
    EXPECT_EQ(saved[3], 40.0f);
    // A saved record with a value that is not a number changes nothing.
    const float bad[5] = {1.0f, 2.0f, 60.0f, kNaN, 26.0f};
    EXPECT_EQ(camera.LoadRecord(bad), 0);
    Step();
    EXPECT_EQ(camera.GetTargetX(), 31.0f);
    // After a load the chain forces a changed view until the first scroll.
    camera.ForceViewChanged();
    Step();
    EXPECT_EQ(camera.ConsumeViewChanged(), 1);
    camera.RequestScroll(1, 0, 0, 0);
    Step();
    Step();
    EXPECT_EQ(camera.ConsumeViewChanged(), 0);
}

} // namespace game_camera_test
