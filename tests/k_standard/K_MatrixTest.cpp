/*
 * Checks matrix determinants, inversion, products, rotation builders and conversions to quaternion
 * and axis-angle form against values worked out by hand. Inputs are written as 4 x 4 row arrays,
 * loaded into a matrix, run through one or more operations, then compared element by element or
 * through the point they move. Points act as row vectors: the translation sits in row 3, and in a
 * product the left factor acts first. Comparisons are exact where the arithmetic is exact in float
 * and use a small tolerance where sines, cosines or square roots bring rounding. The tests share
 * constant arrays only, so they can run in any order.
 */
#include "k_standard/K_Constants.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

// Determinants and inverses below were worked out in exact rational arithmetic (Python
// fractions); the matrices are chosen so that every intermediate value is exact in float.
namespace {

using Rows = float[4][4];

K_Matrix MatrixFromRows(const Rows& rows) {
    K_Matrix m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) m.m[r][c] = rows[r][c];
    return m;
}

// A zero tolerance selects exact comparison, under which 0 and -0 still count as equal. The
// expectations are non-fatal, so one run reports every element that differs. A matrix's own m
// array can be passed as rows, which is how two matrices are compared.
void ExpectMatrix(const K_Matrix& m, const Rows& rows, float tolerance = 0.0f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (tolerance == 0.0f) {
                EXPECT_EQ(m.m[r][c], rows[r][c]) << "element " << r << "," << c;
            } else {
                EXPECT_NEAR(m.m[r][c], rows[r][c], tolerance) << "element " << r << "," << c;
            }
        }
}

// Transform overwrites the vector it is called on, so the work is done on a local point that is
// then returned.
K_Vector3 TransformedPoint(const K_Matrix& m, float x, float y, float z) {
    K_Vector3 p(x, y, z);
    p.Transform(m);
    return p;
}

const Rows kIdentityRows = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
const Rows kMatrixA = {{2, 0, 1, 3}, {1, 1, 0, 2}, {0, 3, 1, 1}, {4, 1, 2, 0}}; // det -32
const Rows kMatrixB = {{1, 2, 0, 1}, {0, 1, 3, 0}, {2, 4, 1, 2}, {1, 0, 0, 3}}; // det 2

} // namespace

TEST(KMatrix, Determinant) {
    struct DetCase {
        Rows rows;
        float det;
    };
    // Matrices A and B are spelled out again because an array member cannot be initialised from
    // another array. In the last case rows 0 and 2 are equal, so the terms must cancel to exactly
    // 0.
    const DetCase cases[] = {
        {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 1.0f},
        {{{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 5}}, 120.0f},
        {{{2, 0, 1, 3}, {1, 1, 0, 2}, {0, 3, 1, 1}, {4, 1, 2, 0}}, -32.0f},
        {{{1, 2, 0, 1}, {0, 1, 3, 0}, {2, 4, 1, 2}, {1, 0, 0, 3}}, 2.0f},
        {{{1, 2, 3, 4}, {5, 6, 7, 8}, {1, 2, 3, 4}, {0, 1, 0, 1}}, 0.0f}, // repeated row
    };
    for (const DetCase& c : cases) EXPECT_EQ(MatrixFromRows(c.rows).Determinant(), c.det);
}

// Invert answers 1 on FAILURE and 0 on success.
TEST(KMatrix, InvertReturnsZeroOnSuccessWithTheInverse) {
    K_Matrix a = MatrixFromRows(kMatrixA);
    EXPECT_EQ(a.Invert(), 0);
    // The determinant is -32, so the entries are multiples of 1/32 and exact in float. Row 0 of A
    // times column 0 here gives 2 x -0.25 + 1 x 0.65625 + 3 x 0.28125 = 1.
    const Rows inverseA = {{-0.25f, 0.5f, -0.25f, 0.25f},
                           {-0.3125f, 0.375f, 0.1875f, 0.0625f},
                           {0.65625f, -1.1875f, 0.40625f, -0.03125f},
                           {0.28125f, 0.0625f, 0.03125f, -0.15625f}};
    ExpectMatrix(a, inverseA);

    K_Matrix b = MatrixFromRows(kMatrixB);
    EXPECT_EQ(b.Invert(), 0);
    const Rows inverseB = {
        {-16.5f, -3, 9, -0.5f}, {6, 1, -3, 0}, {-2, 0, 1, 0}, {5.5f, 1, -3, 0.5f}};
    ExpectMatrix(b, inverseB);

    // A rotation inverts to its transpose, within rounding.
    K_Matrix rotation;
    rotation.SetRotationAxisAngle(K_Vector3(1.0f, 2.0f, 2.0f), 0.7f);
    // Copied before the inversion, because Invert replaces the matrix in place.
    K_Matrix transpose = rotation;
    transpose.Transpose();
    EXPECT_EQ(rotation.Invert(), 0);
    ExpectMatrix(rotation, transpose.m, 1e-6f);
}

TEST(KMatrix, InvertReturnsOneOnFailureAndLeavesTheMatrix) {
    // The matrix is lower triangular, so row 3 does not affect the determinant; its 1, 2, 3 are
    // there to show that a failed call leaves the translation alone too.
    const Rows tiny = {{5e-9f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {1, 2, 3, 1}};
    const Rows zero = {};
    // A uniform scale has an exact inverse in theory, yet it is refused: the test is on the
    // absolute determinant, (1e-3)^4 = 1e-12, not on how well conditioned the matrix is.
    const Rows scaled = {{1e-3f, 0, 0, 0}, {0, 1e-3f, 0, 0}, {0, 0, 1e-3f, 0}, {0, 0, 0, 1e-3f}};
    // Pointers to whole arrays keep the 4 x 4 type; bare array names in this list would decay and
    // lose the row count.
    for (const Rows* rows : {&tiny, &zero, &scaled}) { // det 5e-9, 0, 1e-12
        K_Matrix m = MatrixFromRows(*rows);
        EXPECT_EQ(m.Invert(), 1);
        ExpectMatrix(m, *rows);
    }
    // Just past the threshold it inverts: 1 / float(2e-8) = 5e7.
    K_Matrix small = MatrixFromRows({{2e-8f, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}});
    EXPECT_EQ(small.Invert(), 0);
    EXPECT_EQ(small.m[0][0], 5e7f);
}

TEST(KMatrix, ProductsApplyTheLeftMatrixFirst) {
    K_Matrix translation(K_Vector3(1.0f, 2.0f, 3.0f));
    K_Matrix scale;
    scale.Scale(2.0f, 2.0f, 2.0f);

    K_Matrix ts = translation;
    ts.Multiply(scale); // translate, then scale
    K_Vector3 p = TransformedPoint(ts, 0, 0, 0);
    EXPECT_EQ(p, K_Vector3(2.0f, 4.0f, 6.0f));

    K_Matrix st = translation;
    st.PreMultiply(scale); // scale, then translate
    p = TransformedPoint(st, 0, 0, 0);
    EXPECT_EQ(p, K_Vector3(1.0f, 2.0f, 3.0f));

    K_Matrix a = MatrixFromRows(kMatrixA);
    // A default-constructed matrix is the identity, which other tests here also build on.
    a.Multiply(K_Matrix());
    ExpectMatrix(a, kMatrixA);

    // Squaring in place matches the product taken from a copy.
    K_Matrix b = MatrixFromRows(kMatrixB);
    K_Matrix copy = b;
    // The argument is the object being written, so no result element may replace an input that is
    // still to be read.
    b.Multiply(b);
    K_Matrix expected = copy;
    expected.Multiply(copy);
    ExpectMatrix(b, expected.m);
    // Two elements are also worked by hand, 2 here and 12 below, since the comparison above would
    // pass if both products were wrong in the same way.
    EXPECT_EQ(b.m[0][0], 1 * 1 + 2 * 0 + 0 * 2 + 1 * 1);
    EXPECT_EQ(b.m[2][1], 2 * 2 + 4 * 1 + 1 * 4 + 2 * 0);

    // translation(1, 0, 0) x rotationZ(pi / 2) moves the origin to (0, 1, 0).
    K_Matrix moved(K_Vector3(1.0f, 0.0f, 0.0f));
    K_Matrix rotZ;
    rotZ.SetRotationZ(K_PI / 2.0f);
    moved.Multiply(rotZ);
    p = TransformedPoint(moved, 0, 0, 0);
    EXPECT_NEAR(p.x, 0.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);
    EXPECT_EQ(p.z, 0.0f);
}

TEST(KMatrix, BuildersTouchOnlyTheirElements) {
    // The values 1 to 16 are distinct and nonzero, so a stray write of 0 or 1 shows up in nearly
    // every place.
    Rows filled;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) filled[r][c] = static_cast<float>(r * 4 + c + 1);

    K_Matrix x = MatrixFromRows(filled);
    x.SetRotationX(0.3f);
    K_Matrix z = MatrixFromRows(filled);
    z.SetRotationZDeg(30.0f);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            if (!((r == 1 || r == 2) && (c == 1 || c == 2))) {
                EXPECT_EQ(x.m[r][c], filled[r][c]);
            }
            if (!(r < 2 && c < 2)) {
                EXPECT_EQ(z.m[r][c], filled[r][c]);
            }
        }
    EXPECT_NEAR(x.m[1][1], 0.955336489f, 1e-7f);
    EXPECT_NEAR(x.m[1][2], 0.295520207f, 1e-7f);
    EXPECT_EQ(x.m[2][1], -x.m[1][2]);
    EXPECT_EQ(x.m[2][2], x.m[1][1]);
    EXPECT_NEAR(z.m[0][0], 0.866025404f, 1e-7f);
    EXPECT_NEAR(z.m[0][1], 0.5f, 1e-7f);
    EXPECT_EQ(z.m[1][0], -z.m[0][1]);

    // SetRotation writes the 3 x 3 part only; SetRotationTranslation also row 3.
    K_Matrix q = MatrixFromRows(filled);
    q.SetRotation(K_Quaternion());
    // The 4, 8, 12 in column 3 and the whole of row 3 are left over from the fill.
    const Rows afterRotation = {{1, 0, 0, 4}, {0, 1, 0, 8}, {0, 0, 1, 12}, {13, 14, 15, 16}};
    ExpectMatrix(q, afterRotation);
    q.SetRotationTranslation(K_Quaternion(), K_Vector3(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(q.m[3][0], -1.0f);
    EXPECT_EQ(q.m[3][2], -3.0f);
    EXPECT_EQ(q.m[3][3], 16.0f);
}

TEST(KMatrix, AxisAngleRotationsAgreeWithTheAxisRotations) {
    K_Matrix fromAxis;
    fromAxis.SetRotationAxisAngle(0.0f, 0.0f, 5.0f, 0.4f); // the axis is normalised
    K_Matrix aboutZ;
    aboutZ.SetRotationZ(0.4f);
    ExpectMatrix(fromAxis, aboutZ.m, 1e-7f);

    K_Matrix fromAxisDeg;
    fromAxisDeg.SetRotationAxisAngleDeg(K_Vector3(2.0f, 0.0f, 0.0f), 90.0f);
    K_Matrix aboutX;
    aboutX.SetRotationXDeg(90.0f);
    ExpectMatrix(fromAxisDeg, aboutX.m, 1e-7f);
    // Counter-clockwise about +x: +y goes to +z.
    K_Vector3 p = TransformedPoint(aboutX, 0, 1, 0);
    EXPECT_NEAR(p.y, 0.0f, 1e-7f);
    EXPECT_NEAR(p.z, 1.0f, 1e-7f);
}

TEST(KMatrix, RotateScaleAndTranslatePrependOrAppendAsNamed) {
    // Rotate (q): rotation x this, so the rotation acts before this matrix's translation.
    K_Matrix m(K_Vector3(5.0f, 0.0f, 0.0f));
    m.Rotate(K_Quaternion(0.0f, 0.0f, 1.0f, K_PI / 2.0f));
    // The point turns to (0, 1, 0) and then moves to (5, 1, 0). With the rotation appended
    // instead, it would move to (6, 0, 0) first and end at (0, 6, 0).
    K_Vector3 p = TransformedPoint(m, 1, 0, 0);
    EXPECT_NEAR(p.x, 5.0f, 1e-6f);
    EXPECT_NEAR(p.y, 1.0f, 1e-6f);

    K_Matrix r(K_Vector3(5.0f, 0.0f, 0.0f));
    r.RotateAxisAngleDeg(0.0f, 0.0f, 1.0f, 90.0f);
    ExpectMatrix(r, m.m, 1e-6f);

    K_Matrix s(K_Vector3(1.0f, 1.0f, 1.0f));
    s.Scale(K_Vector3(2.0f, 3.0f, 4.0f)); // scale first, then translate
    EXPECT_EQ(TransformedPoint(s, 1, 1, 1), K_Vector3(3.0f, 4.0f, 5.0f));

    K_Matrix t;
    t.Scale(2.0f, 2.0f, 2.0f);
    t.PreTranslate(1.0f, 2.0f, 3.0f); // translate first, then scale
    EXPECT_EQ(TransformedPoint(t, 0, 0, 0), K_Vector3(2.0f, 4.0f, 6.0f));
    // Translate appends, so its offsets are not doubled by the scale: (2, 4, 6) + (1, 1, 1) +
    // (0.5, 0, 0) = (3.5, 5, 7).
    t.Translate(K_Vector3(1.0f, 1.0f, 1.0f));
    t.Translate(0.5f, 0.0f, 0.0f);
    float x, y, z;
    t.GetTranslation(x, y, z);
    EXPECT_EQ(K_Vector3(x, y, z), K_Vector3(3.5f, 5.0f, 7.0f));
}

TEST(KMatrix, AxesTranslationAndRotationPart) {
    K_Matrix m = MatrixFromRows(kMatrixA);
    m.SetAxes(K_Vector3(1, 2, 3), K_Vector3(4, 5, 6), K_Vector3(7, 8, 9));
    m.SetTranslation(K_Vector3(-1, -2, -3));
    K_Vector3 ax, ay, az, t;
    m.GetAxes(ax, ay, az);
    m.GetTranslation(t);
    EXPECT_EQ(ax, K_Vector3(1, 2, 3));
    EXPECT_EQ(ay, K_Vector3(4, 5, 6));
    EXPECT_EQ(az, K_Vector3(7, 8, 9));
    EXPECT_EQ(t, K_Vector3(-1, -2, -3));
    EXPECT_EQ(m.m[0][3], 3.0f); // column 3 untouched

    // Starts from B rather than the identity, so that any element GetRotationMatrix failed to
    // write would show.
    K_Matrix rotationPart = MatrixFromRows(kMatrixB);
    m.GetRotationMatrix(rotationPart);
    const Rows expected = {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {0, 0, 0, 1}};
    ExpectMatrix(rotationPart, expected);

    m.SetZero();
    ExpectMatrix(m, Rows{});
    m.SetIdentity();
    ExpectMatrix(m, kIdentityRows);
}

TEST(KMatrix, ToQuaternionTakesEachBranch) {
    struct QuatCase {
        Rows rows;
        float w, x, y, z;
    };
    const float h = std::bit_cast<float>(0x3F3504F3u); // sqrt(2) / 2 as the trace branch gives it
    // A quaternion and its negative describe the same rotation, so the signs listed here pin the
    // convention of each branch; the round trip below cannot detect a flipped sign.
    const QuatCase cases[] = {
        // 90 degrees about z: trace 1, f = sqrt(2), w = f / 2, z = (m01 - m10) x 0.5 / f.
        {{{0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, h, 0, 0, h},
        // 180 degrees about x, y and z: trace -1, the largest diagonal element picks the axis.
        {{{1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}, 0, -1, 0, 0},
        {{{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, 1}}, 0, 0, -1, 0},
        {{{-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, 0, 0, 0, -1},
        // 120 degrees about (1, 1, 1): trace 0 is not > 0; the result is -(0.5, 0.5, 0.5, 0.5).
        {{{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}, -0.5f, -0.5f, -0.5f, -0.5f},
    };
    for (const QuatCase& c : cases) {
        K_Matrix m = MatrixFromRows(c.rows);
        K_Quaternion q;
        m.ToQuaternion(q);
        EXPECT_EQ(q.w, c.w);
        EXPECT_EQ(q.x, c.x);
        EXPECT_EQ(q.y, c.y);
        EXPECT_EQ(q.z, c.z);
        // Back to a matrix gives the same rotation.
        K_Matrix back;
        q.ToMatrix(back);
        ExpectMatrix(back, c.rows, 1e-6f);
        EXPECT_EQ(K_Quaternion(m), q);
    }

    K_Matrix aboutZ;
    aboutZ.SetRotationZ(K_PI / 2.0f);
    K_Vector3 axis;
    float angle;
    // Negating both axis and angle would give the same rotation; the checks pin the form with +z
    // and a positive angle.
    aboutZ.ToAxisAngle(axis, angle);
    EXPECT_NEAR(axis.z, 1.0f, 1e-6f);
    EXPECT_NEAR(angle, K_PI / 2.0f, 1e-6f);
}
