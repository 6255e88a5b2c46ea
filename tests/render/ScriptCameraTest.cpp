// The script camera on the null back end with the game clock set by hand: timed moves, locks and
// their coasting, the letterbox bars by screen size, the paused clock, freed objects, and camera
// paths (timing table, constant speed, copies, the path's playback on the game clock).
#include "CameraTestSupport.h"
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/Rasterizer.h"
#include "render/Camera.h"
#include "render/CameraPath.h"
#include "world/WorldObject.h"

#include <gtest/gtest.h>

#include <cmath>

namespace script_camera_test {

using camera_test::FakeCameraSeam;
using camera_test::TestClock;

class ScriptCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        DisplayModeSettings settings;
        settings.resolutionIndex = 14;
        settings.colorDepth = 32;
        settings.fullScreen = 0;
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        SetGameCameraSeam(&seam);
        const K_Vector3 eye(0, -10, 10), target(0, 0, 0), up(0, 0, 1);
        Rasterizer::SetCameraLookAt(nullptr, &eye, &target, &up);
        clock.Set(1000);
        camera.Enable();
        // An object in use of a kind other than units (units aim at their drawn position).
        object.InitId(0, 3);
        object.AcquireHandle();
        object.m_Position.Set(20, 0, 0);
    }
    void TearDown() override {
        camera.Clear();
        SetGameCameraSeam(nullptr);
        Rasterizer::Shutdown();
    }
    void At(uint32_t ms) {
        clock.Set(ms);
        camera.Update();
    }
    static void ExpectNear(const K_Vector3& v, float x, float y, float z, const char* what) {
        EXPECT_NEAR(v.x, x, 1e-3) << what;
        EXPECT_NEAR(v.y, y, 1e-3) << what;
        EXPECT_NEAR(v.z, z, 1e-3) << what;
    }

    TestClock clock;
    FakeCameraSeam seam;
    Camera camera;
    WorldObject object;
};

TEST_F(ScriptCameraTest, TimedMovesCarryTheTargetAlong) {
    camera.MoveTo(5, -10, 10, 0.0f); // at once, reported by the next update
    ExpectNear(Rasterizer::GetEye(), 5, -10, 10, "immediate move");
    camera.Update();
    EXPECT_TRUE(camera.IsViewChanged());
    camera.MoveTo(25, -10, 10, 2.0f);
    At(2000);
    ExpectNear(Rasterizer::GetEye(), 15, -10, 10, "half way");
    ExpectNear(Rasterizer::GetTarget(), 10, 0, 0, "target keeps its offset");
    At(3000);
    ExpectNear(Rasterizer::GetEye(), 25, -10, 10, "arrived");
    ExpectNear(Rasterizer::GetTarget(), 20, 0, 0, "target at the end");
    At(3100);
    EXPECT_FALSE(camera.IsViewChanged());
}

TEST_F(ScriptCameraTest, LockTurnsToTheObjectAndCoastsWhenReleased) {
    camera.LockOn(&object, 0.0f);
    At(1001); // within the next millisecond
    ExpectNear(Rasterizer::GetTarget(), 20, 0, 0, "locked");
    ExpectNear(Rasterizer::GetEye(), 0, -10, 10, "the eye stays");
    object.m_Position.Set(24, 0, 0);
    At(1101); // the target moves at 40 units a second
    ExpectNear(Rasterizer::GetTarget(), 24, 0, 0, "tracked");
    camera.LockOn(nullptr, 1.5f);
    At(1851); // half the coast: the velocity has fallen to 20 units a second
    const float afterHalf = Rasterizer::GetTarget().x;
    EXPECT_NEAR(afterHalf, 24 + 40 * 0.5f * 0.75f, 1e-2);
    At(2601);
    At(3000);
    EXPECT_FALSE(camera.IsLocked());
    // A freed object ends the lock.
    camera.LockOn(&object, 1.0f);
    object.MarkFree();
    At(3100);
    EXPECT_FALSE(camera.IsLocked());
}

TEST_F(ScriptCameraTest, AFollowedObjectThatIsFreedEndsTheFollow) {
    camera.Follow(&object, 0.0f); // offset (-20, -10, 10)
    object.m_Position.Set(30, 0, 0);
    At(1100);
    ExpectNear(Rasterizer::GetEye(), 10, -10, 10, "followed");
    object.MarkFree();
    object.m_Position.Set(90, 0, 0);
    At(1200);
    ExpectNear(Rasterizer::GetEye(), 10, -10, 10, "the freed slot is not followed");
}

TEST_F(ScriptCameraTest, APausedClockFreezesEveryChannel) {
    camera.MoveTo(10, -10, 10, 1.0f);
    gGameTimer.Pause(50000);
    camera.Update();
    camera.Update();
    ExpectNear(Rasterizer::GetEye(), 0, -10, 10, "paused");
    gGameTimer.Resume(50000);
    At(2000);
    ExpectNear(Rasterizer::GetEye(), 10, -10, 10, "resumed");
}

TEST_F(ScriptCameraTest, BarsFollowTheScreenAndTheGameClock) {
    struct Case {
        uint32_t width, height;
        int content;
    };
    // 16:9 content height trunc(W / 1.7777778); a screen as wide or wider shows no bars.
    const Case cases[] = {{1024, 768, 576}, {800, 600, 450}, {1600, 900, 900}, {856, 480, 480}};
    for (const Case& c : cases) {
        seam.width = c.width;
        seam.height = c.height;
        camera.Enable();
        camera.EnterCinematicMode(0.0f);
        camera.Update();
        EXPECT_EQ(camera.GetContentHeight(), c.content) << c.width;
        camera.ExitCinematicMode(0.0f);
        camera.Update();
        EXPECT_EQ(camera.GetContentHeight(), int(c.height)) << c.width;
    }
    seam.width = 1024;
    seam.height = 768;
    camera.Enable();
    camera.EnterCinematicMode(1.0f); // from game time 1000 to 2000
    EXPECT_TRUE(camera.IsBarsTransitionRunning(1500));
    At(1500);
    EXPECT_EQ(camera.GetContentHeight(), 672);
    EXPECT_TRUE(camera.IsBarsChanged());
    // Leaving half way takes only the half already grown.
    camera.ExitCinematicMode(1.0f);
    EXPECT_TRUE(camera.IsBarsTransitionRunning(1999));
    EXPECT_FALSE(camera.IsBarsTransitionRunning(2000));
    At(1750);
    EXPECT_EQ(camera.GetContentHeight(), 720);
    At(2000);
    EXPECT_EQ(camera.GetContentHeight(), 768);
    camera.EnterCinematicMode(1.0f);
    At(3000);
    EXPECT_EQ(camera.GetContentHeight(), 576); // 96 pixels above and below
    EXPECT_FALSE(camera.IsBarsTransitionRunning(3000));
}

// A straight two-point path from (0, 0, 10) to (10, 0, 10).
void MakeStraightPath(CameraPath& path) {
    CameraPathPoint a, b;
    a.m_Position.Set(0, 0, 10);
    b.m_Position.Set(10, 0, 10);
    a.m_Name = K_String("start");
    path.AddPoint(a);
    path.AddPoint(b);
}

TEST_F(ScriptCameraTest, PathsEvaluateTheirEndsAndTimingTables) {
    CameraPath path;
    MakeStraightPath(path);
    path.Build();
    K_Vector3 p;
    K_Quaternion q;
    ASSERT_EQ(path.Evaluate(0.0f, p, q), 1);
    ExpectNear(p, 0, 0, 10, "start");
    ASSERT_EQ(path.Evaluate(1.0f, p, q), 1);
    ExpectNear(p, 10, 0, 10, "end");
    ASSERT_EQ(path.Evaluate(7.0f, p, q), 1); // clamped
    ExpectNear(p, 10, 0, 10, "past the end");
    // Constant speed with no timing curve: every time maps to the first point.
    path.m_ConstantSpeed = 1;
    path.Build();
    EXPECT_EQ(path.m_TimingCount, 0u);
    ASSERT_EQ(path.Evaluate(0.7f, p, q), 1);
    ExpectNear(p, 0, 0, 10, "no timing curve");
    // A timing curve of three keys gives 200 entries.
    path.m_TimingCurve.AddKey(K_Vector3(0, 0, 0));
    path.m_TimingCurve.AddKey(K_Vector3(0.5f, 0.5f, 0));
    path.m_TimingCurve.AddKey(K_Vector3(1, 1, 0));
    path.m_TimingCurve.ComputeTangents(0);
    path.Build();
    EXPECT_EQ(path.m_TimingCount, 200u);
    EXPECT_NEAR(path.Remap(0.5f), 0.5f, 1e-3);
    // A copy owns its table.
    CameraPath* pCopy = new CameraPath();
    *pCopy = path;
    ASSERT_EQ(pCopy->m_TimingCount, 200u);
    EXPECT_NE(pCopy->m_pTimingTable, path.m_pTimingTable);
    EXPECT_EQ(pCopy->m_Points.GetCount(), 2u);
    delete pCopy;
    EXPECT_NEAR(path.Remap(0.5f), 0.5f, 1e-3);
    // Fewer than two points: nothing.
    CameraPath empty;
    empty.Build();
    p.Set(1, 2, 3);
    EXPECT_EQ(empty.Evaluate(0.5f, p, q), 0);
    ExpectNear(p, 1, 2, 3, "untouched");
}

TEST_F(ScriptCameraTest, APathPlaysOnTheGameClockAndEnds) {
    CameraPath path;
    MakeStraightPath(path);
    path.Build();
    camera.FollowPath(&path, 2000, 0);
    EXPECT_TRUE(camera.IsFollowingPath());
    At(2000);
    ExpectNear(Rasterizer::GetEye(), 5, 0, 10, "half way");
    clock.Set(3000);
    EXPECT_TRUE(camera.IsFollowingPath()); // decided by game time, with or without frames
    clock.Set(3100);
    EXPECT_FALSE(camera.IsFollowingPath());
    camera.Update(); // the path ends without moving the eye again
    ExpectNear(Rasterizer::GetEye(), 5, 0, 10, "after the end");
}

} // namespace script_camera_test
