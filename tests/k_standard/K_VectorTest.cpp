#include "k_standard/K_Constants.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

// Expected floats are given as bit patterns where the exact rounding matters; they were worked
// out in single precision (each operation rounded to float, in the order the operation states)
// with a short Python script packing values through struct.
namespace {

float VecBits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}

void ExpectVector(const K_Vector3& v, float x, float y, float z) {
    EXPECT_EQ(std::bit_cast<uint32_t>(v.x), std::bit_cast<uint32_t>(x)) << v.x << " vs " << x;
    EXPECT_EQ(std::bit_cast<uint32_t>(v.y), std::bit_cast<uint32_t>(y)) << v.y << " vs " << y;
    EXPECT_EQ(std::bit_cast<uint32_t>(v.z), std::bit_cast<uint32_t>(z)) << v.z << " vs " << z;
}

} // namespace

TEST(KVector3, NormalizeAndSetLengthRoundAsFloatsAndLeaveZeroAlone) {
    // |(3, 4, 12)| = 13; each field times the float reciprocal 1/13.
    K_Vector3 v(3.0f, 4.0f, 12.0f);
    v.Normalize();
    ExpectVector(v, VecBits(0x3E6C4EC6), VecBits(0x3E9D89D9), VecBits(0x3F6C4EC6));

    K_Vector3 w(3.0f, 4.0f, 12.0f);
    w.SetLength(26.0f);
    ExpectVector(w, 6.0f, 8.0f, 24.0f);

    K_Vector3 zero;
    zero.Normalize();
    ExpectVector(zero, 0.0f, 0.0f, 0.0f);
    zero.SetLength(5.0f);
    ExpectVector(zero, 0.0f, 0.0f, 0.0f);
}

TEST(KVector3, LerpClampsTIncludingNaNAndReturnsA) {
    const K_Vector3 a(1.0f, 2.0f, 3.0f);
    const K_Vector3 b(5.0f, -6.0f, 8.0f);
    struct LerpCase {
        float t;
        K_Vector3 expected;
    };
    const LerpCase cases[] = {
        {-1.0f, a},
        {std::numeric_limits<float>::quiet_NaN(), a},
        {0.5f, K_Vector3(3.0f, -2.0f, 5.5f)},
        {7.0f, b},
        {0.3f, K_Vector3(VecBits(0x400CCCCD), VecBits(0xBECCCCD0), 4.5f)}, // a + (b - a) t
    };
    for (const LerpCase& c : cases) {
        K_Vector3 v;
        const K_Vector3& returned = v.Lerp(a, b, c.t);
        EXPECT_EQ(&returned, &a);
        ExpectVector(v, c.expected.x, c.expected.y, c.expected.z);
    }
    K_Vector2 v2;
    v2.Lerp(K_Vector2(1.0f, 2.0f), K_Vector2(5.0f, -6.0f), std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 2.0f);
    v2.Lerp(K_Vector2(1.0f, 2.0f), K_Vector2(5.0f, -6.0f), 0.5f);
    EXPECT_EQ(v2.x, 3.0f);
    EXPECT_EQ(v2.y, -2.0f);
}

TEST(KVector3, CrossDistancesAndDivision) {
    K_Vector3 c;
    c.Cross(K_Vector3(2.0f, 3.0f, 4.0f), K_Vector3(5.0f, 6.0f, 7.0f));
    ExpectVector(c, -3.0f, 6.0f, -3.0f);
    K_Vector3 x(1.0f, 0.0f, 0.0f);
    x.Cross(x, K_Vector3(0.0f, 1.0f, 0.0f)); // the result may alias an operand
    ExpectVector(x, 0.0f, 0.0f, 1.0f);

    const K_Vector3 p(1.0f, 2.0f, 3.0f);
    const K_Vector3 q(4.0f, 6.0f, 15.0f);
    EXPECT_EQ(p.Distance(q), 13.0f);
    EXPECT_EQ(p.DistanceXY(q), 5.0f); // z ignored
    EXPECT_EQ(p.DistanceSquaredXY(q), 25.0f);
    EXPECT_EQ(q.LengthSquared(), 277.0f);

    // /= multiplies by the reciprocal, / divides: 1/3 rounded first differs from 1 / 3.
    K_Vector3 byReciprocal(1.0f, 0.0f, 0.0f);
    byReciprocal /= 3.0f;
    EXPECT_EQ(byReciprocal.x, 1.0f * (1.0f / 3.0f));
    EXPECT_EQ((K_Vector3(7.0f, 0.0f, 0.0f) / 3.0f).x, 7.0f / 3.0f);
    K_Vector3 seven(7.0f, 0.0f, 0.0f);
    seven /= 3.0f;
    EXPECT_NE(std::bit_cast<uint32_t>(seven.x), std::bit_cast<uint32_t>(7.0f / 3.0f));
}

TEST(KVector3, TransformIsRowVectorTimesMatrixWithTranslation) {
    K_Matrix m;
    const float rows[4][4] = {{0.5f, 1.5f, -2.0f, 0.0f},
                              {3.0f, 0.25f, 1.0f, 0.0f},
                              {-1.0f, 2.0f, 0.75f, 0.0f},
                              {10.0f, -20.0f, 30.0f, 1.0f}};
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) m.m[r][col] = rows[r][col];
    K_Vector3 v(1.1f, -2.2f, 3.3f);
    EXPECT_EQ(&v.Transform(m), &m);
    ExpectVector(v, VecBits(0x3F266660), VecBits(0xC144CCCD), VecBits(0x41E0999A));
}

TEST(KVector3, SphericalCoordinates) {
    // Radius 60, azimuth -90 degrees, polar angle 40 degrees from +z: the front end's eye.
    K_Spherical s;
    s.radius = 60.0f;
    s.azimuth = -90.0f * K_DEG_TO_RAD;
    s.polar = 40.0f * K_DEG_TO_RAD;
    K_Vector3 eye;
    eye.SetSpherical(s);
    EXPECT_NEAR(eye.x, 0.0f, 1e-5f);
    EXPECT_NEAR(eye.y, -60.0 * std::sin(40.0 * 3.14159265358979323846 / 180.0), 1e-4);
    EXPECT_NEAR(eye.z, 60.0 * std::cos(40.0 * 3.14159265358979323846 / 180.0), 1e-4);

    K_Spherical back = SphericalFromVector(eye);
    EXPECT_NEAR(back.radius, 60.0f, 1e-4f);
    EXPECT_NEAR(back.azimuth, s.azimuth, 1e-6f);
    EXPECT_NEAR(back.polar, s.polar, 1e-6f);

    K_Spherical up = SphericalFromVector(K_Vector3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(up.radius, 5.0f);
    EXPECT_EQ(up.azimuth, 0.0f);
    EXPECT_EQ(up.polar, 0.0f);
}

TEST(KVectorMatrix2, RotationIsCounterClockwiseAndRotatesAsRowVector) {
    K_Matrix2 m;
    m.SetRotation(K_PI / 2.0f);
    float x = 1.0f, y = 0.0f;
    m.Rotate(x, y);
    EXPECT_NEAR(x, 0.0f, 1e-7f);
    EXPECT_NEAR(y, 1.0f, 1e-7f);

    // x' = x m00 + y m10, y' = x m01 + y m11.
    K_Matrix2 general;
    general.m00 = 1.0f, general.m01 = 2.0f, general.m10 = 3.0f, general.m11 = 4.0f;
    x = 5.0f, y = 6.0f;
    general.Rotate(x, y);
    EXPECT_EQ(x, 23.0f);
    EXPECT_EQ(y, 34.0f);
    general.SetIdentity();
    EXPECT_EQ(general.m00, 1.0f);
    EXPECT_EQ(general.m10, 0.0f);
}

TEST(KVectorPlane, DistanceAndHeight) {
    K_Plane ground;
    EXPECT_EQ(ground.DistanceTo(K_Vector3(7.0f, 8.0f, 2.5f)), 2.5f);

    K_Plane p;
    p.SetFromNormalAndPoint(K_Vector3(1.0f, 2.0f, 4.0f), K_Vector3(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(p.d, -7.0f);
    EXPECT_EQ(p.DistanceTo(K_Vector3(1.0f, 1.0f, 2.0f)), 4.0f); // in units of |normal|
    EXPECT_EQ(p.SolveZ(1.0f, 1.0f), 1.0f);
    EXPECT_EQ(p.SolveZ(3.0f, -1.0f), 1.5f);

    K_Plane wall;
    wall.SetFromNormalAndPoint(K_Vector3(1.0f, 0.0f, 0.0f), K_Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(wall.SolveZ(5.0f, 5.0f), 0.0f); // vertical: defined answer, no division
}

TEST(KVectorRect, EdgesBelongToTheRectangle) {
    const K_Rect r{0.0f, 0.0f, 10.0f, 5.0f};
    struct PointCase {
        float x, y;
        int inside;
    };
    const PointCase points[] = {
        {0.0f, 2.0f, 1},    {10.0f, 2.0f, 1},   {4.0f, 0.0f, 1},
        {4.0f, 5.0f, 1},    {10.0f, 5.0f, 1},   {-0.001f, 2.0f, 0},
        {10.001f, 2.0f, 0}, {4.0f, -0.001f, 0}, {4.0f, 5.001f, 0},
    };
    for (const PointCase& c : points)
        EXPECT_EQ(IsPointInRect(c.x, c.y, r), c.inside) << c.x << "," << c.y;

    struct OverlapCase {
        K_Rect other;
        int overlap;
    };
    const OverlapCase others[] = {
        {{10.0f, 0.0f, 12.0f, 5.0f}, 1},   // shares the right edge
        {{-3.0f, 5.0f, 0.0f, 7.0f}, 1},    // touches a corner
        {{2.0f, 1.0f, 3.0f, 2.0f}, 1},     // inside
        {{-5.0f, -5.0f, 20.0f, 20.0f}, 1}, // around
        {{10.5f, 0.0f, 12.0f, 5.0f}, 0},   // right
        {{-3.0f, 0.0f, -0.5f, 5.0f}, 0},   // left
        {{0.0f, 5.5f, 10.0f, 9.0f}, 0},    // above
        {{0.0f, -9.0f, 10.0f, -0.5f}, 0},  // below
    };
    for (const OverlapCase& c : others) {
        EXPECT_EQ(RectsOverlap(r, c.other), c.overlap) << c.other.minX << "," << c.other.minY;
        EXPECT_EQ(RectsOverlap(c.other, r), c.overlap);
    }
}

TEST(KVector3, PointBoundsAndRadius) {
    K_Vector3 min(1.0f, 1.0f, 1.0f), max;
    GetPointsBounds(nullptr, 0, min, max);
    ExpectVector(min, FLT_MAX, FLT_MAX, FLT_MAX);
    ExpectVector(max, -FLT_MAX, -FLT_MAX, -FLT_MAX);
    EXPECT_EQ(GetPointsRadius(nullptr, 0, K_Vector3()), 0.0f);

    const K_Vector3 points[] = {{3.0f, -4.0f, 0.0f}, {-1.0f, 2.0f, 12.0f}, {0.5f, 7.0f, -2.0f}};
    GetPointsBounds(points, 3, min, max);
    ExpectVector(min, -1.0f, -4.0f, -2.0f);
    ExpectVector(max, 3.0f, 7.0f, 12.0f);
    // Largest squared distance from (-1, 2, 0) is (4, -6, 0): 52, or (0, 0, 12): 144.
    EXPECT_EQ(GetPointsRadius(points, 3, K_Vector3(-1.0f, 2.0f, 0.0f)), 12.0f);
}

TEST(KVector3, MergeBoundingSphere) {
    struct MergeCase {
        K_Vector3 centre;
        float radius;
        K_Vector3 other;
        float otherRadius;
        K_Vector3 expectedCentre;
        float expectedRadius;
    };
    const MergeCase cases[] = {
        // Zero radius at the origin is the empty sphere: take the other as it is.
        {{0, 0, 0}, 0.0f, {4, 5, 6}, 2.0f, {4, 5, 6}, 2.0f},
        // The other lies inside: nothing changes.
        {{1, 1, 1}, 5.0f, {2, 1, 1}, 1.0f, {1, 1, 1}, 5.0f},
        // Two unit spheres 4 apart: radius 3 half-way.
        {{1, 0, 0}, 1.0f, {5, 0, 0}, 1.0f, {3, 0, 0}, 3.0f},
        // Overlapping, unequal: L = 3, R = (0.5 + 3 + 2) / 2, centre moves (R - r) / L of D.
        {{0, 0, 1}, 2.0f, {0, 3, 1}, 0.5f, {0, 0.75f, 1}, 2.75f},
        // The other holds the current one: take it.
        {{1, 0, 0}, 1.0f, {0, 0, 0}, 5.0f, {0, 0, 0}, 5.0f},
        // A zero radius away from the origin is a point, not the empty sphere.
        {{2, 0, 0}, 0.0f, {6, 0, 0}, 0.0f, {4, 0, 0}, 2.0f},
    };
    for (const MergeCase& c : cases) {
        K_Vector3 centre = c.centre;
        float radius = c.radius;
        MergeBoundingSphere(centre, radius, c.other, c.otherRadius);
        ExpectVector(centre, c.expectedCentre.x, c.expectedCentre.y, c.expectedCentre.z);
        EXPECT_EQ(radius, c.expectedRadius);
    }
}

TEST(KVector3, ClipSegmentToRange) {
    struct ClipCase {
        int onY;
        K_Vector3 a, b;
        float min, max;
        int result;
        K_Vector3 expectedA, expectedB;
    };
    const ClipCase cases[] = {
        // Wholly inside (ends on the bounds count as inside): unchanged.
        {0, {0, 1, 2}, {4, 5, 6}, 0.0f, 4.0f, 1, {0, 1, 2}, {4, 5, 6}},
        // Wholly left of min / right of max: unchanged, 0.
        {0, {-5, 1, 2}, {-1, 5, 6}, 0.0f, 4.0f, 0, {-5, 1, 2}, {-1, 5, 6}},
        {0, {5, 1, 2}, {9, 5, 6}, 0.0f, 4.0f, 0, {5, 1, 2}, {9, 5, 6}},
        // Crossing both bounds: low end t = 0.25, then high end t = 0.5 from the clipped end.
        {0, {-2, 0, 0}, {6, 8, 4}, 0.0f, 3.0f, 1, {0, 2, 1}, {3, 5, 2.5f}},
        // The same with the ends given high first.
        {0, {6, 8, 4}, {-2, 0, 0}, 0.0f, 3.0f, 1, {3, 5, 2.5f}, {0, 2, 1}},
        // High end only.
        {0, {1, 0, 0}, {5, 8, -4}, 0.0f, 3.0f, 1, {1, 0, 0}, {3, 4, -2}},
        // Touching min from the left at the high end: the segment shrinks to that point.
        {0, {-4, 0, 0}, {0, 4, 2}, 0.0f, 3.0f, 1, {0, 4, 2}, {0, 4, 2}},
        // On y: x and z interpolated.
        {1, {0, -2, 0}, {8, 6, 4}, 0.0f, 3.0f, 1, {2, 0, 1}, {5, 3, 2.5f}},
        {1, {0, 4, 0}, {8, 6, 4}, 0.0f, 3.0f, 0, {0, 4, 0}, {8, 6, 4}},
    };
    for (const ClipCase& c : cases) {
        K_Vector3 segment[2] = {c.a, c.b};
        int result = c.onY ? ClipSegmentToRangeY(segment, c.min, c.max)
                           : ClipSegmentToRangeX(segment, c.min, c.max);
        EXPECT_EQ(result, c.result) << c.a.x << "," << c.a.y;
        ExpectVector(segment[0], c.expectedA.x, c.expectedA.y, c.expectedA.z);
        ExpectVector(segment[1], c.expectedB.x, c.expectedB.y, c.expectedB.z);
    }
}

TEST(KVector3, NextPowerOfTwo) {
    struct PowerCase {
        uint32_t n, expected;
    };
    const PowerCase cases[] = {
        {0, 1},
        {1, 1},
        {2, 2},
        {3, 4},
        {4, 4},
        {5, 8},
        {1000, 1024},
        {0x40000000u, 0x40000000u},
        {0x40000001u, 0x80000000u},
        {0x80000000u, 0x80000000u},
        {0x80000001u, 0},
        {0xFFFFFFFFu, 0}, // nothing fits: 0, and no endless loop
    };
    for (const PowerCase& c : cases) EXPECT_EQ(NextPowerOfTwo(c.n), c.expected) << c.n;
}

TEST(KVector3, ExchangeFlagsAreSeparateAndReturnThePreviousValue) {
    uint32_t a0 = K_ExchangeFlagA(1);
    uint32_t b0 = K_ExchangeFlagB(0);
    EXPECT_EQ(K_ExchangeFlagA(0), 1u);
    EXPECT_EQ(K_ExchangeFlagB(7), 0u);
    EXPECT_EQ(K_ExchangeFlagA(a0), 0u);
    EXPECT_EQ(K_ExchangeFlagB(b0), 7u);
}
