/*
 * Checks the rasterizer's front end against a null device that logs the calls it receives, so
 * device creation, camera matrices, projection, visibility tests and debug drawing can be compared
 * with values worked out by hand. Most tests call Init first, set a projection and a camera where
 * they need one, then read the results back through the getters or from the device's log.
 * Rasterizer state is global and shared by the tests, so the fixture resets it before and after
 * each one. Tests that inspect the log clear it after their own setup, so that only the calls
 * under test remain.
 */
#include "K_Rasterizer/VertexBuffer.h"
#include "K_Rasterizer/ViewFrustum.h"
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_OrientedBox.h"
#include "rasterizer/RasterizerTestReset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace front_end_test {

// A quarter of a full circle in radians, about 1.5708; it serves both as the 90-degree field of
// view and as the orbit camera's angles.
constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;

// Compares element by element and labels a failure with one-based row and column, so
// actual.m[3][0] is reported as m41, the usual way of naming matrix elements.
void ExpectMatrix(const K_Matrix& actual, const float (&expected)[4][4], float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(actual.m[r][c], expected[r][c], tolerance) << "m" << r + 1 << c + 1;
}

void ExpectVector(const K_Vector3& actual, const K_Vector3& expected, float tolerance = 1e-5f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class FrontEndTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRasterizerForTest(); }
    void TearDown() override { ResetRasterizerForTest(); }

    NullRasterDevice& Device() { return *GetNullRasterDevice(); }
    // 800 x 600 windowed offscreen (the default settings); the camera at the origin looking
    // along +y with z up and a 90-degree horizontal field of view: the screen's right edge is
    // x = y and its top edge z = 0.75 y.
    void StartWithCamera(float nearZ = 1.0f, float farZ = 1000.0f) {
        ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
        K_Matrix out;
        Rasterizer::SetPerspective(&out, kQuarterTurn, 800.0f / 600.0f, nearZ, farZ);
        const K_Vector3 eye(0, 0, 0), target(0, 10, 0), up(0, 0, 1);
        ASSERT_EQ(Rasterizer::SetCameraLookAt(&out, &eye, &target, &up), 0);
    }

    DisplayModeSettings m_Settings;
};

TEST_F(FrontEndTest, InitAndShutdown) {
    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    EXPECT_EQ(Rasterizer::IsReady(), 1);
    EXPECT_EQ(Device().created, 1);
    // The device first, then a clear of colour and depth to black, the gamma ramp last.
    int create = -1, clear = -1, gamma = -1;
    // For create and clear the first match is kept, while gamma is overwritten and ends as the
    // last match. An index left at -1 by a missing call makes at least one of the order checks
    // below fail.
    for (size_t i = 0; i < Device().log.size(); ++i) {
        const NullDeviceCall& call = Device().log[i];
        if (call.kind == NullCall::Create && create < 0) create = static_cast<int>(i);
        if (call.kind == NullCall::Clear && clear < 0) {
            clear = static_cast<int>(i);
            EXPECT_EQ(call.a, 3u);
            // The mask drops the top byte, so the alpha of the clear colour is left open and only
            // red, green and blue must be zero.
            EXPECT_EQ(call.b & 0x00FFFFFFu, 0u);
        }
        if (call.kind == NullCall::SetGammaRamp) gamma = static_cast<int>(i);
    }
    EXPECT_GE(create, 0);
    EXPECT_GT(clear, create);
    EXPECT_GT(gamma, clear);
    EXPECT_EQ(Rasterizer::GetScreenHalfWidth(), 400u);
    EXPECT_EQ(Rasterizer::GetScreenHalfHeight(), 300u);

    Rasterizer::Shutdown();
    EXPECT_EQ(Rasterizer::IsReady(), 0);
    EXPECT_EQ(Device().created, 0);
    for (size_t slot = 0; slot < kRasterizerSlotCount; ++slot)
        EXPECT_FALSE(RasterizerSlotIsSet(slot)) << slot;
}

TEST_F(FrontEndTest, SecondInitStartsClean) {
    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    // Gives the second Init something to throw away; without a live buffer the two emptiness
    // checks below would prove nothing.
    ASSERT_NE(VertexBuffer::Create(K_String("Old"), RasterFvf::kXyz, 3, 0, nullptr, nullptr, 0),
              nullptr);
    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    EXPECT_EQ(Rasterizer::IsReady(), 1);
    EXPECT_EQ(VertexBuffer::GetCount(), 0u);
    EXPECT_TRUE(Device().buffers.empty());
    // The same value that a single Init leaves, although Init ran twice with no Shutdown between.
    EXPECT_EQ(Device().created, 1);
}

TEST_F(FrontEndTest, FailedDeviceCreationLeavesTheTableFilledAndNotReady) {
    // Init has to hand this exact code back to its caller, not a general failure value.
    const RasterResult failure = static_cast<RasterResult>(0x887600E1u);
    Device().createResult = failure;
    EXPECT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), failure);
    EXPECT_EQ(Rasterizer::IsReady(), 0);
    EXPECT_TRUE(RasterizerSlotIsSet(70));
    EXPECT_TRUE(RasterizerSlotIsSet(0));

    // No reset or Shutdown comes between the two attempts, so a failed Init must leave a state
    // from which Init can simply be called again.
    Device().createResult = kRasterOk;
    EXPECT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    EXPECT_EQ(Rasterizer::IsReady(), 1);
}

TEST_F(FrontEndTest, FatalErrorShutsTheRasterizerDownFirst) {
    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    // Runs the callbacks without raising the fatal error itself, so the test can go on. Nothing
    // here calls Shutdown, so the device can only have been released by one of those callbacks.
    K_RunPreFatalCallbacks();
    EXPECT_EQ(Rasterizer::IsReady(), 0);
    EXPECT_EQ(Device().created, 0);
}

TEST_F(FrontEndTest, ProjectionAgainstHandComputedMatrix) {
    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    K_Matrix out;
    out.SetZero();
    // fov 90 degrees across, 4:3, near 1, far 101: near-plane half width 1, half height 0.75;
    // m11 = near / half width, m22 = near / half height, q = far / (far - near).
    ASSERT_EQ(Rasterizer::SetPerspective(&out, kQuarterTurn, 4.0f / 3.0f, 1.0f, 101.0f), 0);
    // With row vectors, q = 101 / 100 = 1.01 and m43 = -q * near = -1.01. A point at z = 1 gives
    // 1.01 - 1.01 = 0, and one at z = 101 gives (102.01 - 1.01) / 101 = 1, so depth runs from 0 at
    // the near plane to 1 at the far plane.
    const float kExpected[4][4] = {
        {1.0f, 0, 0, 0}, {0, 4.0f / 3.0f, 0, 0}, {0, 0, 1.01f, 1.0f}, {0, 0, -1.01f, 0}};
    ExpectMatrix(out, kExpected);
    ExpectMatrix(Rasterizer::GetProjectionMatrix(), kExpected);
    float sx = 0, sy = 0;
    // The screen scale is the pair m11 and m22 of the projection just set.
    Rasterizer::GetScreenScale(&sx, &sy);
    EXPECT_NEAR(sx, 1.0f, 1e-5f);
    EXPECT_NEAR(sy, 4.0f / 3.0f, 1e-5f);
    float params[4] = {};
    Rasterizer::GetPerspectiveRecord(params);
    // The record holds field of view, aspect ratio, near and far in that order. They are compared
    // exactly because they must come back as they were passed in, not recomputed from the matrix.
    EXPECT_EQ(params[0], kQuarterTurn);
    EXPECT_EQ(params[1], 4.0f / 3.0f);
    EXPECT_EQ(params[2], 1.0f);
    EXPECT_EQ(params[3], 101.0f);
    // The record form is the same call.
    K_Matrix again;
    ASSERT_EQ(Rasterizer::SetPerspectiveRecord(&again, params), 0);
    ExpectMatrix(again, kExpected);
}

TEST_F(FrontEndTest, LookAtAgainstHandComputedMatrix) {
    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    // Looking along +y from (1, 2, 3): right = +x, up = +z, forward = +y.
    const K_Vector3 eye(1, 2, 3), target(1, 5, 3), up(0, 0, 1);
    K_Matrix out;
    ASSERT_EQ(Rasterizer::SetCameraLookAt(&out, &eye, &target, &up), 0);
    // The first three columns are right, up and forward. The last row holds the negated dot
    // products of the eye with them: -1 for right, -3 for up and -2 for forward.
    const float kView[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {-1, -3, -2, 1}};
    ExpectMatrix(out, kView);
    ExpectMatrix(Rasterizer::GetViewMatrix(), kView);
    // Differs from the view matrix in m32 alone, which is -1 here and 1 there; the translation row
    // is the same in both.
    const float kDeviceView[4][4] = {{1, 0, 0, 0}, {0, 0, 1, 0}, {0, -1, 0, 0}, {-1, -3, -2, 1}};
    ExpectMatrix(Rasterizer::GetDeviceViewMatrix(), kDeviceView);
    float record[9] = {};
    Rasterizer::GetCameraRecord(record);
    // Nine floats: eye, then target, then up.
    const float kRecord[9] = {1, 2, 3, 1, 5, 3, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(record[i], kRecord[i]) << i;

    // A camera on its own target is refused and changes nothing.
    const K_Vector3 same(4, 4, 4);
    K_Matrix refused;
    refused.SetZero();
    EXPECT_EQ(Rasterizer::SetCameraLookAt(&refused, &same, &same, &up), kRasterInvalidArg);
    // The matrix was zeroed before the refused call, so finding the old view in it shows that a
    // refusal still writes the current view to the caller's output.
    ExpectMatrix(refused, kView);
    ExpectMatrix(Rasterizer::GetViewMatrix(), kView);
    Rasterizer::GetCameraRecord(record);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(record[i], kRecord[i]) << i;

    // Billboards face the camera: rows -forward, up x -forward, up.
    Rasterizer::UpdateBillboardMatrix(&Rasterizer::GetViewMatrix());
    EXPECT_EQ(Rasterizer::IsBillboardMatrixValid(), 1);
    // With forward = +y, the first row is -y, the second is z cross -y = +x, and the third is +z.
    // The translation is zero, so the matrix only turns a billboard and does not place it.
    const float kBillboard[4][4] = {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    ExpectMatrix(Rasterizer::GetBillboardMatrix(), kBillboard);
    // Setting the camera drops the billboard matrix even when the record describes the same view,
    // so it has to be updated again after a camera call.
    ASSERT_EQ(Rasterizer::SetCameraLookAtRecord(&out, kRecord), 0);
    EXPECT_EQ(Rasterizer::IsBillboardMatrixValid(), 0);
}

TEST_F(FrontEndTest, WorldToScreen) {
    StartWithCamera();
    // For x = 5.123 at y = 10 the offset is 204.92, cut to 204, which gives 604. The mirrored
    // point gives 196, where rounding down would have given 195. For z = 2.17 the offset is 2.17 /
    // 7.5 * 300 = 86.8, cut to 86, which gives 214 above the centre and 386 below it.
    struct Case {
        K_Vector3 point;
        int projectable;
        int x, y;
    };
    // x = 400 + trunc(x / y * 400); y = 300 - trunc(z / (0.75 y) * 300), truncated toward 0.
    const Case kCases[] = {
        {{0, 10, 0}, 1, 400, 300},
        {{5.123f, 10, 0}, 1, 604, 300},
        {{-5.123f, 10, 0}, 1, 196, 300},
        {{0, 10, 2.17f}, 1, 400, 214},
        {{0, 10, -2.17f}, 1, 400, 386},
        // At the eye's plane and behind the eye there is no screen position.
        {{3, 0, 0}, 0, -7, -7},
        {{0, -10, 0}, 0, -7, -7},
        {{1, -5, 1}, 0, -7, -7},
        {{1000, 1e-6f, 0}, 0, -7, -7},
    };
    for (const Case& c : kCases) {
        // The value -7 marks outputs that were not written: a point that can't be projected must
        // leave both coordinates untouched. The last case lies just in front of the eye's plane,
        // where the formula would give an x near 4e11, far outside the range of an int.
        int x = -7, y = -7;
        EXPECT_EQ(Rasterizer::WorldToScreen(&c.point, &x, &y), c.projectable)
            << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }

    // The viewport's size rules once set; width 801 halves to 400.
    RasterViewport viewport = {0, 0, 200, 100, 0.0f, 1.0f};
    ASSERT_EQ(Rasterizer::SetViewport(&viewport), 0);
    int x = 0, y = 0;
    const K_Vector3 ahead(0, 10, 0);
    ASSERT_EQ(Rasterizer::WorldToScreen(&ahead, &x, &y), 1);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 50);
    viewport.width = 801;
    viewport.height = 601;
    Rasterizer::SetViewport(&viewport);
    EXPECT_EQ(Rasterizer::GetScreenHalfWidth(), 400u);
    EXPECT_EQ(Rasterizer::GetScreenHalfHeight(), 300u);
    // A viewport of no size falls back to half the screen.
    viewport.width = 0;
    Rasterizer::SetViewport(&viewport);
    ASSERT_EQ(Rasterizer::WorldToScreen(&ahead, &x, &y), 1);
    EXPECT_EQ(x, 400);
    EXPECT_EQ(y, 300);
}

TEST_F(FrontEndTest, ScreenToRay) {
    StartWithCamera();
    // The rectangle is given by its edges (left, top, right, bottom), not by a size: in the last
    // case (500, 400) is the middle of 100 to 900 by 100 to 700 and so looks straight ahead.
    struct Case {
        unsigned x, y;
        RasterRect rect;
        K_Vector3 direction;
    };
    // Directions come back with unit length. The right edge (1, 1, 0) becomes (d, d, 0), and the
    // top edge (0, 1, 0.75) has length 1.25 and becomes (0, 0.8, 0.6).
    const float d = std::sqrt(0.5f);
    const Case kCases[] = {
        {400, 300, {0, 0, 800, 600}, {0, 1, 0}},     {800, 300, {0, 0, 800, 600}, {d, d, 0}},
        {0, 300, {0, 0, 800, 600}, {-d, d, 0}},      {400, 0, {0, 0, 800, 600}, {0, 0.8f, 0.6f}},
        {500, 400, {100, 100, 900, 700}, {0, 1, 0}},
    };
    for (const Case& c : kCases) {
        K_Vector3 direction;
        Rasterizer::ScreenToRay(c.x, c.y, &c.rect, &direction);
        ExpectVector(direction, c.direction);
    }
}

TEST_F(FrontEndTest, ViewVolumeTests) {
    StartWithCamera(1.0f, 100.0f);
    // A sphere is visible if it reaches into the view at all; inside is 1 only when no part of it
    // sticks out.
    struct SphereCase {
        K_Vector3 centre;
        float radius;
        int visible;
        float inside;
        unsigned pointFlags;
    };
    // The second sphere's centre is 0.5 / sqrt(2) = 0.35 beyond the right plane, less than its
    // radius, so it is partly seen. The third is 7.07 beyond that plane, the fourth (9 - 7.5) /
    // 1.25 = 1.2 above the top plane and the last 2 past the far plane, each more than the radius
    // of 1.
    const SphereCase kSpheres[] = {
        {{0, 10, 0}, 1, 1, 1.0f, 0},
        {{10.5f, 10, 0}, 1, 1, 0.0f, 0},
        {{20, 10, 0}, 1, 0, 0.0f, 0x00FFF000u},
        {{0, 10, 9}, 1, 0, 0.0f, 0x00FFF000u},
        {{0, 102, 0}, 1, 0, 0.0f, 0x00FFF000u},
    };
    for (const SphereCase& c : kSpheres) {
        float inside = -1.0f;
        EXPECT_EQ(Rasterizer::TestSphere(&c.centre, c.radius, &inside), c.visible);
        EXPECT_EQ(inside, c.inside);
        // Starts at a value no case expects, so the check also proves that flags are written for
        // visible points, where they must become 0.
        unsigned flags = 7;
        EXPECT_EQ(Rasterizer::TestPoint(&c.centre, c.radius, &flags), c.visible);
        EXPECT_EQ(flags, c.pointFlags);
    }

    // The two answers differ on purpose: the corner test can miss a large box that covers the
    // view, while the conservative test must not reject such a box.
    struct BoxCase {
        K_Vector3 centre, half;
        int anyCornerInside;
        int mayBeSeen;
    };
    // The fourth box spans x from 500 to 510 at a depth of 9 to 11, so its corners all lie beyond
    // the right plane, and the fifth lies wholly behind the eye. Both tests must reject these two.
    const BoxCase kBoxes[] = {
        {{0, 10, 0}, {1, 1, 1}, 1, 1},
        // Encloses the whole view: no corner inside, but it is certainly on screen.
        {{0, 0, 0}, {2000, 2000, 2000}, 0, 1},
        // A wall across the view: corners beyond both sides, middle on screen.
        {{0, 10, 0}, {50, 1, 0.5f}, 0, 1},
        {{505, 10, 0}, {5, 1, 1}, 0, 0},
        {{0, -20, 0}, {3, 3, 3}, 0, 0},
    };
    for (const BoxCase& c : kBoxes) {
        K_Vector3 corners[8];
        int n = 0;
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f})
                for (float sz : {-1.0f, 1.0f})
                    corners[n++] =
                        c.centre + K_Vector3(sx * c.half.x, sy * c.half.y, sz * c.half.z);
        unsigned flags = 7;
        EXPECT_EQ(Rasterizer::TestCorners(corners, &flags), c.anyCornerInside) << c.centre.x;
        EXPECT_EQ(flags, c.anyCornerInside ? 0u : 0x00FFF000u);
        EXPECT_EQ(Rasterizer::TestBoxConservative(corners), c.mayBeSeen) << c.centre.x;
        // The core library's boxes ask the same view volume.
        EXPECT_EQ(K_BoundingBox(c.centre, c.half).IsInFrustum(), c.anyCornerInside);
    }

    // The planes handed to the table's sphere test: the point ahead is inside all six.
    const float* planes = Rasterizer::GetViewPlanes();
    // Six planes of four floats each: a normal and then an offset.
    for (int p = 0; p < 6; ++p) {
        const float* plane = planes + p * 4;
        // Negative means inside, so the normals point out of the view volume.
        EXPECT_LT(plane[0] * 0 + plane[1] * 10 + plane[2] * 0 + plane[3], 0.0f) << p;
        // With unit normals the plane equation yields a true distance, which can be compared
        // directly with a sphere's radius.
        EXPECT_NEAR(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2], 1.0f, 1e-5f);
    }
}

TEST_F(FrontEndTest, AdapterIdentification) {
    // The verdict depends on vendor and device together: 0x121A is flagged with devices 1, 2, 3, 5
    // and 9 but not with 4, and the other two vendors with a single device each.
    struct Case {
        uint32_t vendor, device;
        int flagged;
    };
    const Case kCases[] = {
        {0x121A, 1, 1},      {0x121A, 2, 1},      {0x121A, 3, 1},      {0x121A, 5, 1},
        {0x121A, 9, 1},      {0x10D9, 0x8626, 1}, {0x1142, 0x643D, 1}, {0x121A, 4, 0},
        {0x10D9, 0x8627, 0}, {0x1142, 1, 0},      {0x1AF4, 0x0001, 0}, // the null device
    };
    for (const Case& c : kCases) {
        ResetRasterizerForTest();
        // The ids must be in place before Init, since the verdict is read straight after it.
        Device().vendorId = c.vendor;
        Device().deviceId = c.device;
        ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
        EXPECT_EQ(Rasterizer::IsVoodooAdapter(), c.flagged)
            << std::hex << c.vendor << " " << c.device;
        Rasterizer::Shutdown();
        EXPECT_EQ(Rasterizer::IsVoodooAdapter(), 0);
    }
}

TEST_F(FrontEndTest, OrbitCamera) {
    RasterizerCamera camera;
    EXPECT_NEAR(camera.m_Radius, 1.0f, 1e-6f);
    EXPECT_NEAR(camera.m_Azimuth, -kQuarterTurn, 1e-6f);
    EXPECT_NEAR(camera.m_Inclination, kQuarterTurn, 1e-6f);
    EXPECT_EQ(camera.m_Near, 1.0f);
    EXPECT_EQ(camera.m_Far, 1000.0f);

    // Before Init nothing reaches the device.
    Device().ClearLog();
    // Succeeds without a device: the camera keeps the new near and far values for later use, and
    // the log must stay empty.
    EXPECT_EQ(camera.SetProjection(kQuarterTurn, 1.0f, 2.0f, 50.0f), 0);
    EXPECT_EQ(camera.m_Near, 2.0f);
    EXPECT_EQ(camera.m_Far, 50.0f);
    EXPECT_EQ(camera.Apply(), 0);
    EXPECT_TRUE(Device().log.empty());

    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    camera.m_Target.Set(5, 5, 0);
    camera.m_Radius = 10.0f;
    camera.m_Azimuth = 0.0f;             // from +x
    camera.m_Inclination = kQuarterTurn; // level
    EXPECT_EQ(camera.SetProjection(kQuarterTurn, 1.0f, 1.0f, 100.0f), 0);
    EXPECT_EQ(camera.Apply(), 0);
    // The eye is the target plus the radius along +x: 5 + 10 = 15, with y and z unchanged because
    // the camera is level.
    ExpectVector(camera.m_Eye, {15, 5, 0}, 1e-4f);
    ExpectVector(Rasterizer::GetEye(), {15, 5, 0}, 1e-4f);
    // Looking back along -x.
    EXPECT_NEAR(camera.m_View.m[0][2], -1.0f, 1e-5f);
}

TEST_F(FrontEndTest, OrientedBoxesDrawTheirDebugBoxUnlit) {
    ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
    // Lighting is switched on before the log is cleared, so the log shows only the changes made by
    // the drawing itself and there is an "on" state to come back to.
    RasterizerFuncTable.SetLighting(1, 0);
    Device().ClearLog();
    K_OrientedBox box;
    box.m_HalfExtents.Set(1, 2, 3);
    box.m_Centre.Set(10, 0, 0);
    box.DrawDebug(K_Color(0xFFFF0000u));
    // The box places itself through the world matrix, whose fourth row holds the translation, and
    // the matrix is still set after drawing.
    EXPECT_EQ(Rasterizer::GetWorldMatrix().m[3][0], 10.0f);
    // Lighting goes off for the 12 edges (24 position + colour vertices) and comes back.
    std::vector<std::string> order;
    // Reduces the log to lighting changes and draws in the order they happened; other calls are
    // ignored, so added state changes don't break the test.
    for (const NullDeviceCall& call : Device().log) {
        if (call.kind == NullCall::SetRenderState &&
            call.a == static_cast<uint32_t>(RasterState::Lighting))
            order.push_back("lighting " + std::to_string(call.b));
        if (call.kind == NullCall::Draw) {
            order.push_back("draw");
            EXPECT_EQ(call.a, static_cast<uint32_t>(RasterPrimitive::LineList));
            EXPECT_EQ(call.b, RasterFvf::kXyz | RasterFvf::kDiffuse);
            EXPECT_EQ(call.c, 24u);
        }
    }
    const std::vector<std::string> kOrder = {"lighting 0", "draw", "lighting 1"};
    EXPECT_EQ(order, kOrder);
}

} // namespace front_end_test
