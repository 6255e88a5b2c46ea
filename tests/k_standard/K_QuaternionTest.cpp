#include "k_standard/K_Constants.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

K_Quaternion MakeQuaternion(float w, float x, float y, float z) {
    K_Quaternion q;
    q.w = w, q.x = x, q.y = y, q.z = z;
    return q;
}

void ExpectQuaternionNear(const K_Quaternion& q, float w, float x, float y, float z,
                          float tolerance) {
    EXPECT_NEAR(q.w, w, tolerance);
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
}

} // namespace

TEST(KQuaternion, HamiltonProductThisOnTheLeft) {
    struct ProductCase {
        K_Quaternion a, b, expected;
    };
    const ProductCase cases[] = {
        {MakeQuaternion(1, 2, 3, 4), MakeQuaternion(5, 6, 7, 8), MakeQuaternion(-60, 12, 30, 24)},
        {MakeQuaternion(0, 1, 0, 0), MakeQuaternion(0, 0, 1, 0),
         MakeQuaternion(0, 0, 0, 1)}, // i j = k
        {MakeQuaternion(0, 0, 1, 0), MakeQuaternion(0, 1, 0, 0),
         MakeQuaternion(0, 0, 0, -1)}, // j i = -k
        {MakeQuaternion(0, 0, 0, 1), MakeQuaternion(0, 0, 0, 1),
         MakeQuaternion(-1, 0, 0, 0)}, // k k = -1
    };
    for (const ProductCase& c : cases) {
        K_Quaternion q = c.a;
        q *= c.b;
        EXPECT_EQ(q, c.expected);
        K_Quaternion into;
        K_Quaternion self = c.a;
        EXPECT_EQ(&self.MultiplyInto(into, c.b), &into);
        EXPECT_EQ(into, c.expected);
        EXPECT_EQ(self, c.expected); // this is updated too
    }
    K_Quaternion aliased = MakeQuaternion(1, 2, 3, 4);
    aliased.Multiply(aliased);
    EXPECT_EQ(aliased, MakeQuaternion(1 - 29, 4, 6, 8));
}

TEST(KQuaternion, LengthNormalizeAndSigns) {
    K_Quaternion q = MakeQuaternion(0, 3, 0, 4);
    EXPECT_EQ(q.Length(), 5.0f);
    EXPECT_EQ(q.Dot(MakeQuaternion(2, 1, 5, 1)), 7.0f);
    q.Normalize(); // times float(1 / 5)
    EXPECT_EQ(q, MakeQuaternion(0, std::bit_cast<float>(0x3F19999Au), 0,
                                std::bit_cast<float>(0x3F4CCCCDu)));

    K_Quaternion zero = MakeQuaternion(0, 0, 0, 0);
    zero.Normalize();
    EXPECT_EQ(zero, K_Quaternion());

    K_Quaternion c = MakeQuaternion(1, 2, 3, 4);
    c.Conjugate();
    EXPECT_EQ(c, MakeQuaternion(1, -2, -3, -4));
    c.Negate();
    EXPECT_EQ(c, MakeQuaternion(-1, 2, 3, 4));
    EXPECT_TRUE(c != K_Quaternion());
    c.SetIdentity();
    EXPECT_EQ(c, K_Quaternion());
}

TEST(KQuaternion, AxisAngleBothWays) {
    K_Quaternion q(K_Vector3(0.0f, 0.0f, 3.0f), K_PI / 2.0f); // axis normalised
    const float h = static_cast<float>(std::sqrt(0.5));
    ExpectQuaternionNear(q, h, 0, 0, h, 1e-7f);

    K_Quaternion deg;
    deg.SetAxisAngleDeg(0.0f, 0.0f, 1.0f, 90.0f);
    ExpectQuaternionNear(deg, h, 0, 0, h, 1e-7f);

    K_Vector3 axis;
    float angle;
    q.ToAxisAngle(axis, angle);
    EXPECT_NEAR(axis.z, 1.0f, 1e-6f);
    EXPECT_NEAR(angle, K_PI / 2.0f, 1e-6f);
    q.ToAxisAngleDeg(axis, angle);
    EXPECT_NEAR(angle, 90.0f, 1e-4f);

    // The identity (w exactly 1) has no axis to normalise: unit axis (0, 0, 1), angle 0, and
    // no division by zero. So does a rotation too small to name an axis.
    for (const K_Quaternion& small : {K_Quaternion(), MakeQuaternion(1, 5e-5f, 0, 0)}) {
        axis.Set(9, 9, 9);
        angle = 9;
        small.ToAxisAngle(axis, angle);
        EXPECT_EQ(axis, K_Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_EQ(angle, 0.0f);
    }

    // A zero axis names no rotation: the identity rather than NaN.
    K_Quaternion none = MakeQuaternion(0, 1, 0, 0);
    none.SetAxisAngle(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(none, K_Quaternion());
}

TEST(KQuaternion, RotateVectorMatchesTheMatrixRotation) {
    K_Quaternion aboutZ(0.0f, 0.0f, 1.0f, K_PI / 2.0f);
    K_Vector3 v(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(&aboutZ.RotateVector(v), &v);
    EXPECT_NEAR(v.x, 0.0f, 1e-6f);
    EXPECT_NEAR(v.y, 1.0f, 1e-6f);
    EXPECT_NEAR(v.z, 0.0f, 1e-6f);

    // The quaternion's own rotation and the row vector times SetRotation agree.
    const K_Quaternion rotations[] = {aboutZ, K_Quaternion(K_Vector3(1.0f, 2.0f, 2.0f), 0.9f),
                                      K_Quaternion(K_Vector3(-3.0f, 0.5f, 1.0f), 2.5f)};
    const K_Vector3 points[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {3, -2, 7}};
    for (const K_Quaternion& q : rotations) {
        K_Matrix m(q);
        for (const K_Vector3& p : points) {
            K_Vector3 byQuaternion = p;
            q.RotateVector(byQuaternion);
            K_Vector3 byMatrix = p;
            byMatrix.Transform(m);
            EXPECT_NEAR(byQuaternion.x, byMatrix.x, 1e-5f);
            EXPECT_NEAR(byQuaternion.y, byMatrix.y, 1e-5f);
            EXPECT_NEAR(byQuaternion.z, byMatrix.z, 1e-5f);
        }
    }

    // a x b turns by b first, then by a; MultiplyByMatrix and RotateAxisAngleDeg append.
    K_Quaternion a(K_Vector3(1.0f, 0.0f, 0.0f), 0.7f);
    K_Quaternion b(K_Vector3(0.0f, 1.0f, 0.0f), -1.1f);
    K_Quaternion ab = a;
    ab.Multiply(b);
    K_Vector3 once(0.3f, -0.4f, 0.8f), twice = once;
    ab.RotateVector(once);
    a.RotateVector(b.RotateVector(twice));
    EXPECT_NEAR(once.x, twice.x, 1e-6f);
    EXPECT_NEAR(once.y, twice.y, 1e-6f);
    EXPECT_NEAR(once.z, twice.z, 1e-6f);

    K_Quaternion viaMatrix = a;
    viaMatrix.MultiplyByMatrix(K_Matrix(b));
    ExpectQuaternionNear(viaMatrix, ab.w, ab.x, ab.y, ab.z, 1e-6f);
    K_Quaternion viaDegrees = a;
    viaDegrees.RotateAxisAngleDeg(K_Vector3(0.0f, 1.0f, 0.0f), -1.1f * K_RAD_TO_DEG);
    ExpectQuaternionNear(viaDegrees, ab.w, ab.x, ab.y, ab.z, 1e-6f);
}

TEST(KQuaternion, SlerpEndsHemisphereAndLinearBranch) {
    const K_Quaternion a(K_Vector3(1.0f, 0.0f, 0.0f), 0.5f);
    const K_Quaternion b(K_Vector3(0.0f, 0.0f, 1.0f), 1.2f);
    K_Quaternion q;
    q.Slerp(a, b, 0.0f);
    EXPECT_EQ(q, a);
    q.Slerp(a, b, 1.0f);
    EXPECT_EQ(q, b);
    q.Slerp(a, b, 5.0f); // clamped
    EXPECT_EQ(q, b);
    q.Slerp(a, b, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(q, a);

    // dot(a, -b) < 0: the far sign of b is flipped, so t = 1 gives b again.
    K_Quaternion negB = b;
    negB.Negate();
    q.Slerp(a, negB, 1.0f);
    EXPECT_EQ(q, b);

    // Half-way from the identity to 90 degrees about z is 45 degrees about z.
    const float h = static_cast<float>(std::sqrt(0.5));
    q.Slerp(K_Quaternion(), MakeQuaternion(h, 0, 0, h), 0.5f);
    ExpectQuaternionNear(q, static_cast<float>(std::cos(3.14159265358979 / 8)), 0, 0,
                         static_cast<float>(std::sin(3.14159265358979 / 8)), 1e-6f);

    // dot = 1: the linear branch, k0 = 1 - t and k1 = t without renormalising.
    q.Slerp(K_Quaternion(), MakeQuaternion(1, 0.5f, 0, 0), 0.25f);
    EXPECT_EQ(q, MakeQuaternion(1, 0.125f, 0, 0));
    // 0.7 + 0.3 rounded as floats is exactly 1.
    q.Slerp(K_Quaternion(), K_Quaternion(), 0.3f);
    EXPECT_EQ(q, K_Quaternion());
}
