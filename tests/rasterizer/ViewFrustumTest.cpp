#include "K_Rasterizer/ViewFrustum.h"
#include "k_standard/K_OrientedBox.h"
#include "rasterizer/RasterizerTestReset.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace view_frustum_test {

constexpr float kQuarterTurn = std::numbers::pi_v<float> / 2.0f;

// The camera at the origin looking along +y with z up, a 90-degree horizontal field of view on
// an 800 x 600 screen, near 1 and far 100: inside means 1 < y < 100, |x| < y and |z| < 0.75 y.
class ViewFrustumTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetRasterizerForTest();
        ASSERT_EQ(Rasterizer::Init(1, &m_Settings, nullptr), 0);
        K_Matrix out;
        Rasterizer::SetPerspective(&out, kQuarterTurn, 800.0f / 600.0f, 1.0f, 100.0f);
        const K_Vector3 eye(0, 0, 0), target(0, 10, 0), up(0, 0, 1);
        ASSERT_EQ(Rasterizer::SetCameraLookAt(&out, &eye, &target, &up), 0);
    }
    void TearDown() override { ResetRasterizerForTest(); }

    static int SphereInside(const ViewFrustum& frustum, const K_Vector3& centre, float radius) {
        unsigned inside = 7;
        const int visible = frustum.TestSphere(&centre, radius, &inside);
        return visible ? static_cast<int>(inside) : -1; // -1 outside, 0 crossing, 1 inside
    }

    DisplayModeSettings m_Settings; // 800 x 600 windowed, offscreen
};

TEST_F(ViewFrustumTest, UpdateBeforeInitFailsAndLeavesTheObject) {
    ResetRasterizerForTest();
    ViewFrustum frustum;
    frustum.m_Valid = 5;
    frustum.m_Planes[0][0] = 42.0f;
    frustum.m_Corners[7].Set(1, 2, 3);
    EXPECT_EQ(frustum.Update(nullptr, 800, 600), 0);
    EXPECT_EQ(frustum.m_Valid, 5);
    EXPECT_EQ(frustum.m_Planes[0][0], 42.0f);
    EXPECT_EQ(frustum.m_Corners[7], K_Vector3(1, 2, 3));
}

TEST_F(ViewFrustumTest, WholeScreenVolume) {
    ViewFrustum frustum;
    ASSERT_EQ(frustum.Update(nullptr, 800, 600), 1);
    EXPECT_EQ(frustum.m_Valid, 1);
    EXPECT_EQ(frustum.m_Valid2, 1);
    struct Case {
        K_Vector3 centre;
        float radius;
        int expected;
    };
    const Case kCases[] = {
        {{0, 10, 0}, 1, 1},   {{0, 50, 30}, 1, 1},  {{10.5f, 10, 0}, 1, 0},   {{20, 10, 0}, 1, -1},
        {{0, 10, 8}, 1, 0},   {{0, 10, 9}, 1, -1},  {{0, 0.5f, 0}, 0.1f, -1}, {{0, 99.5f, 0}, 1, 0},
        {{0, 102, 0}, 1, -1}, {{0, -10, 0}, 1, -1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(SphereInside(frustum, c.centre, c.radius), c.expected)
            << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    // The corners lie at the near and far distances along the corner rays (1, 1, 0.75 in the
    // camera's right, forward and up), so the far ones are 100 / |ray| ahead, not 100.
    const float k = 1.0f / std::sqrt(1.0f + 1.0f + 0.5625f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(frustum.m_Corners[i].y, k, 1e-5f);
        EXPECT_NEAR(std::fabs(frustum.m_Corners[4 + i].x), 100.0f * k, 1e-3f);
        EXPECT_NEAR(std::fabs(frustum.m_Corners[4 + i].z), 75.0f * k, 1e-3f);
    }
    EXPECT_NEAR(frustum.m_BoundsSize.x, 200.0f * k, 1e-3f);
    EXPECT_NEAR(frustum.m_BoundsSize.y, 99.0f * k, 1e-3f);
    EXPECT_NEAR(frustum.m_BoundsSize.z, 150.0f * k, 1e-3f);
    EXPECT_NEAR(frustum.m_BoundsCentre.y, 50.5f * k, 1e-3f);
    EXPECT_NEAR(frustum.m_BoundsCentre.x, 0.0f, 1e-4f);

    // A zero screen size takes the screen's own.
    ViewFrustum fromScreen;
    ASSERT_EQ(fromScreen.Update(nullptr, 0, 0), 1);
    EXPECT_EQ(std::memcmp(fromScreen.m_Planes, frustum.m_Planes, sizeof(frustum.m_Planes)), 0);
}

TEST_F(ViewFrustumTest, RectangleVolumes) {
    struct Case {
        RasterRect rect;
        K_Vector3 inside;
        K_Vector3 outside;
    };
    const Case kCases[] = {
        {{0, 0, 400, 600}, {-2, 10, 0}, {2, 10, 0}},     // left half: world -x
        {{0, 0, 800, 300}, {0, 10, 2}, {0, 10, -2}},     // top half: world +z
        {{400, 300, 800, 600}, {3, 10, -3}, {3, 10, 3}}, // bottom-right quarter
    };
    for (const Case& c : kCases) {
        ViewFrustum frustum;
        ASSERT_EQ(frustum.Update(&c.rect, 800, 600), 1);
        EXPECT_EQ(SphereInside(frustum, c.inside, 0.1f), 1);
        EXPECT_EQ(SphereInside(frustum, c.outside, 0.1f), -1);
        // Given the other way round, the rectangle makes the same volume.
        const RasterRect swapped = {c.rect.right, c.rect.bottom, c.rect.left, c.rect.top};
        ViewFrustum other;
        ASSERT_EQ(other.Update(&swapped, 800, 600), 1);
        for (int p = 0; p < 6; ++p)
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(other.m_Planes[p][k], frustum.m_Planes[p][k]);
    }
}

TEST_F(ViewFrustumTest, OrientedBoxes) {
    ViewFrustum frustum;
    ASSERT_EQ(frustum.Update(nullptr, 800, 600), 1);
    struct Case {
        K_Vector3 half;
        K_Vector3 centre;
        float turnDegrees; // about z
        int visible;
    };
    const Case kCases[] = {
        {{1, 1, 1}, {0, 10, 0}, 0, 1},
        // Around the camera and larger than the volume: no corner inside, so not visible.
        {{500, 500, 500}, {0, 0, 0}, 0, 0},
        {{1, 1, 1}, {30, 10, 0}, 0, 0},
        // A rod across the view has no corner inside; turned along the view axis it has.
        {{50, 0.1f, 0.1f}, {0, 10, 0}, 0, 0},
        {{50, 0.1f, 0.1f}, {0, 10, 0}, 90, 1},
    };
    for (const Case& c : kCases) {
        K_OrientedBox box;
        box.m_HalfExtents = c.half;
        box.m_Centre = c.centre;
        box.m_Rotation.RotateAxisAngleDeg(0.0f, 0.0f, 1.0f, c.turnDegrees);
        EXPECT_EQ(frustum.TestOrientedBox(&box), c.visible)
            << c.centre.x << " turned " << c.turnDegrees;
    }
    unsigned flags = 0;
    const K_Vector3 behind[8] = {{0, -5, 0}, {0, -6, 0}, {1, -5, 0}, {1, -6, 0},
                                 {0, -5, 1}, {0, -6, 1}, {1, -5, 1}, {1, -6, 1}};
    EXPECT_EQ(frustum.TestCorners(behind, &flags), 0);
    EXPECT_EQ(flags, 0x00FFF000u);
}

} // namespace view_frustum_test
