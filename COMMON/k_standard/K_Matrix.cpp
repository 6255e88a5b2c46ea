/*
 * Builds, combines, inverts and takes apart 4 x 4 row-vector transforms. The constructors start
 * from SetIdentity because the partial setters write only their own elements and leave the
 * remainder as it was. The Rotate family builds a temporary rotation and hands it to PreMultiply,
 * so the turn acts before the existing transform. Invert rests on Determinant and Adjoint, and
 * those two on MatrixMinor. The degree and component overloads convert their arguments and forward
 * to a sibling.
 */
#include "k_standard/K_Matrix.h"

#include "k_standard/K_Constants.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cmath>

namespace {

// Determinant of the 3 x 3 minor left when row skipRow and column skipCol are struck out:
// a (e i - f h) - b (d i - f g) + c (d h - e g).
float MatrixMinor(const float (&m)[4][4], int skipRow, int skipCol) {
    // Both lists come out ascending, which keeps the sign of the minor: skipRow 1 gives rows 0, 2,
    // 3.
    int rows[3];
    int cols[3];
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != skipRow) rows[n++] = i;
    for (int i = 0, n = 0; i < 4; ++i)
        if (i != skipCol) cols[n++] = i;
    const float* r0 = m[rows[0]];
    const float* r1 = m[rows[1]];
    const float* r2 = m[rows[2]];
    float a = r0[cols[0]], b = r0[cols[1]], c = r0[cols[2]];
    float d = r1[cols[0]], e = r1[cols[1]], f = r1[cols[2]];
    float g = r2[cols[0]], h = r2[cols[1]], i = r2[cols[2]];
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// out is written while a and b are still being read, so it must be a separate array.
void MatrixProduct(const float (&a)[4][4], const float (&b)[4][4], float (&out)[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i][j] =
                a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
}

} // namespace

K_Matrix::K_Matrix() {
    SetIdentity();
}

K_Matrix::K_Matrix(const K_Vector3& translation) {
    SetIdentity();
    SetTranslation(translation);
}

// SetRotation leaves row 3 and column 3 alone, so identity has to come first to give them values.
K_Matrix::K_Matrix(const K_Quaternion& rotation) {
    SetIdentity();
    SetRotation(rotation);
}

K_Matrix::K_Matrix(const K_Vector3& translation, const K_Quaternion& rotation) {
    SetIdentity();
    SetRotationTranslation(rotation, translation);
}

void K_Matrix::SetZero() {
    for (auto& row : m)
        for (float& element : row) element = 0.0f;
}

void K_Matrix::SetIdentity() {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void K_Matrix::Transpose() {
    // Starting j at i + 1 swaps each pair once; starting at 0 would swap it back again.
    for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) {
            float t = m[i][j];
            m[i][j] = m[j][i];
            m[j][i] = t;
        }
}

// Cofactor expansion along row 0, with signs +, -, +, -.
float K_Matrix::Determinant() const {
    return m[0][0] * MatrixMinor(m, 0, 0) - m[0][1] * MatrixMinor(m, 0, 1) +
           m[0][2] * MatrixMinor(m, 0, 2) - m[0][3] * MatrixMinor(m, 0, 3);
}

void K_Matrix::Adjoint() {
    // The minors read the old elements, so the results gather here and are copied back only when
    // complete.
    float adjugate[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float minor = MatrixMinor(m, i, j);
            // The swapped indices do the transposing and an odd i + j negates: the minor of row 0,
            // column 1 lands negated at row 1, column 0.
            adjugate[j][i] = (i + j) & 1 ? -minor : minor;
        }
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = adjugate[i][j];
}

int K_Matrix::Invert() {
    // Taken before Adjoint, which overwrites the elements it is computed from.
    float det = Determinant();
    // The limit is absolute, so small scales count as singular too: a uniform scale of 0.001 has
    // determinant 1e-9 and is refused.
    if (det > -1e-8 && det < 1e-8) return 1; // failure: too close to singular
    Adjoint();
    for (auto& row : m)
        for (float& element : row) element /= det;
    return 0;
}

void K_Matrix::Multiply(const K_Matrix& other) {
    // The local product lets other be this same matrix, so a matrix can be squared.
    float product[4][4];
    MatrixProduct(m, other.m, product);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = product[i][j];
}

void K_Matrix::PreMultiply(const K_Matrix& other) {
    float product[4][4];
    MatrixProduct(other.m, m, product);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m[i][j] = product[i][j];
}

// Row-vector form, valid for a unit quaternion. A quarter turn about z has w = z = 0.7071, giving
// m[0][0] = 0, m[0][1] = 1 and m[1][0] = -1, so the x axis goes to +y.
void K_Matrix::SetRotation(const K_Quaternion& q) {
    const float w = q.w, x = q.x, y = q.y, z = q.z;
    m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m[0][1] = 2.0f * (x * y + w * z);
    m[0][2] = 2.0f * (x * z - w * y);
    m[1][0] = 2.0f * (x * y - w * z);
    m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m[1][2] = 2.0f * (y * z + w * x);
    m[2][0] = 2.0f * (x * z + w * y);
    m[2][1] = 2.0f * (y * z - w * x);
    m[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

void K_Matrix::SetRotationTranslation(const K_Quaternion& rotation, const K_Vector3& translation) {
    SetRotation(rotation);
    SetTranslation(translation);
}

void K_Matrix::SetRotationAxisAngle(const K_Vector3& axis, float angle) {
    // The formula below needs a unit axis, so a copy is normalised and the caller's stays as it
    // is.
    K_Vector3 n = axis;
    n.Normalize();
    const float x = n.x, y = n.y, z = n.z;
    const float c = K_CosF(angle);
    const float s = K_SinF(angle);
    const float t = 1.0f - c;
    m[0][0] = t * x * x + c;
    m[0][1] = t * x * y + s * z;
    m[0][2] = t * x * z - s * y;
    m[1][0] = t * x * y - s * z;
    m[1][1] = t * y * y + c;
    m[1][2] = t * y * z + s * x;
    m[2][0] = t * x * z + s * y;
    m[2][1] = t * y * z - s * x;
    m[2][2] = t * z * z + c;
}

void K_Matrix::SetRotationAxisAngle(float x, float y, float z, float angle) {
    SetRotationAxisAngle(K_Vector3(x, y, z), angle);
}

void K_Matrix::SetRotationAxisAngleDeg(const K_Vector3& axis, float degrees) {
    SetRotationAxisAngle(axis, degrees * K_DEG_TO_RAD);
}

void K_Matrix::SetRotationAxisAngleDeg(float x, float y, float z, float degrees) {
    SetRotationAxisAngle(K_Vector3(x, y, z), degrees * K_DEG_TO_RAD);
}

// A positive angle turns y toward z. Row 0 and column 0 are not reset, so an earlier turn about
// another axis would leave a mixture.
void K_Matrix::SetRotationX(float angle) {
    const float c = K_CosF(angle);
    const float s = K_SinF(angle);
    m[1][1] = c;
    m[1][2] = s;
    m[2][1] = -s;
    m[2][2] = c;
}

void K_Matrix::SetRotationXDeg(float degrees) {
    SetRotationX(degrees * K_DEG_TO_RAD);
}

void K_Matrix::SetRotationZ(float angle) {
    const float c = K_CosF(angle);
    const float s = K_SinF(angle);
    m[0][0] = c;
    m[0][1] = s;
    m[1][0] = -s;
    m[1][1] = c;
}

void K_Matrix::SetRotationZDeg(float degrees) {
    SetRotationZ(degrees * K_DEG_TO_RAD);
}

// The rotation's row 3 is 0, 0, 0, 1, so the existing translation comes through unchanged.
void K_Matrix::Rotate(const K_Quaternion& rotation) {
    PreMultiply(K_Matrix(rotation));
}

void K_Matrix::RotateAxisAngle(const K_Vector3& axis, float angle) {
    K_Matrix rotation;
    rotation.SetRotationAxisAngle(axis, angle);
    PreMultiply(rotation);
}

void K_Matrix::RotateAxisAngle(float x, float y, float z, float angle) {
    RotateAxisAngle(K_Vector3(x, y, z), angle);
}

void K_Matrix::RotateAxisAngleDeg(const K_Vector3& axis, float degrees) {
    RotateAxisAngle(axis, degrees * K_DEG_TO_RAD);
}

void K_Matrix::RotateAxisAngleDeg(float x, float y, float z, float degrees) {
    RotateAxisAngle(K_Vector3(x, y, z), degrees * K_DEG_TO_RAD);
}

void K_Matrix::Scale(const K_Vector3& scale) {
    Scale(scale.x, scale.y, scale.z);
}

void K_Matrix::Scale(float x, float y, float z) {
    // diag(x, y, z, 1) x this scales rows 0, 1 and 2.
    for (int j = 0; j < 4; ++j) {
        m[0][j] *= x;
        m[1][j] *= y;
        m[2][j] *= z;
    }
}

// The offset passes through the matrix's own axes: with a plain scale of 2, x = 1 adds 2 to
// m[3][0], where Translate adds 1. Each column reads only its own old m[3][j], so no temporary is
// needed.
void K_Matrix::PreTranslate(float x, float y, float z) {
    // translation x this changes row 3 only.
    for (int j = 0; j < 4; ++j) m[3][j] = x * m[0][j] + y * m[1][j] + z * m[2][j] + m[3][j];
}

void K_Matrix::Translate(const K_Vector3& offset) {
    Translate(offset.x, offset.y, offset.z);
}

void K_Matrix::Translate(float x, float y, float z) {
    m[3][0] += x;
    m[3][1] += y;
    m[3][2] += z;
}

void K_Matrix::SetTranslation(const K_Vector3& translation) {
    SetTranslation(translation.x, translation.y, translation.z);
}

void K_Matrix::SetTranslation(float x, float y, float z) {
    m[3][0] = x;
    m[3][1] = y;
    m[3][2] = z;
}

void K_Matrix::GetTranslation(K_Vector3& out) const {
    out.Set(m[3][0], m[3][1], m[3][2]);
}

void K_Matrix::GetTranslation(float& x, float& y, float& z) const {
    x = m[3][0];
    y = m[3][1];
    z = m[3][2];
}

void K_Matrix::SetAxes(const K_Vector3& xAxis, const K_Vector3& yAxis, const K_Vector3& zAxis) {
    m[0][0] = xAxis.x, m[0][1] = xAxis.y, m[0][2] = xAxis.z;
    m[1][0] = yAxis.x, m[1][1] = yAxis.y, m[1][2] = yAxis.z;
    m[2][0] = zAxis.x, m[2][1] = zAxis.y, m[2][2] = zAxis.z;
}

// The axes are not normalised: a matrix scaled by 2 yields vectors of length 2.
void K_Matrix::GetAxes(K_Vector3& xAxis, K_Vector3& yAxis, K_Vector3& zAxis) const {
    xAxis.Set(m[0][0], m[0][1], m[0][2]);
    yAxis.Set(m[1][0], m[1][1], m[1][2]);
    zAxis.Set(m[2][0], m[2][1], m[2][2]);
}

void K_Matrix::GetRotationMatrix(K_Matrix& out) const {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) out.m[i][j] = m[i][j];
        out.m[i][3] = 0.0f;
    }
    out.m[3][0] = 0.0f;
    out.m[3][1] = 0.0f;
    out.m[3][2] = 0.0f;
    out.m[3][3] = 1.0f;
}

// Undoes SetRotation and expects a pure rotation, since scale would distort the diagonal sums used
// here.
void K_Matrix::ToQuaternion(K_Quaternion& out) const {
    float trace = m[0][0] + m[1][1] + m[2][2];
    // For a unit quaternion trace + 1 is 4 w w, so f is twice w's size, and the differences below
    // are 4wx, 4wy and 4wz.
    if (trace > 0.0f) {
        float f = std::sqrt(trace + 1.0f);
        float s = 0.5f / f;
        out.w = f / 2.0f;
        out.x = (m[1][2] - m[2][1]) * s;
        out.y = (m[2][0] - m[0][2]) * s;
        out.z = (m[0][1] - m[1][0]) * s;
        return;
    }
    // With w small, dividing by it would lose precision, so this path starts from the largest of
    // x, y and z. The table keeps i, j, k cyclic: i = 1 gives j = 2, k = 0.
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (m[1][1] > m[0][0]) i = 1;
    if (m[2][2] > m[i][i]) i = 2;
    int j = next[i];
    int k = next[j];
    // Choosing the largest diagonal element while the trace is not above 0 keeps the value under
    // the root at 1 or more.
    float f = std::sqrt(m[i][i] - (m[j][j] + m[k][k]) + 1.0f);
    float q[3];
    q[i] = f / 2.0f;
    float s = f != 0.0f ? 0.5f / f : 0.0f;
    float w = (m[k][j] - m[j][k]) * s;
    q[j] = (m[i][j] + m[j][i]) * s;
    q[k] = (m[i][k] + m[k][i]) * s;
    // The difference taken for w has the opposite sign, so x, y and z are negated to match; q and
    // -q are the same rotation. A half turn about x, diagonal 1, -1, -1, gives f = 2, w = 0 and x
    // = -1.
    out.w = w;
    out.x = -q[0];
    out.y = -q[1];
    out.z = -q[2];
}

void K_Matrix::ToAxisAngle(K_Vector3& axis, float& angle) const {
    K_Quaternion rotation;
    ToQuaternion(rotation);
    rotation.ToAxisAngle(axis, angle);
}
