#include "k_standard/K_Quaternion.h"

#include "k_standard/K_Constants.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"

#include <cmath>

K_Quaternion::K_Quaternion(const K_Matrix& matrix) : K_Quaternion() {
    SetFromMatrix(matrix);
}

K_Quaternion::K_Quaternion(const K_Vector3& axis, float angle) : K_Quaternion() {
    SetAxisAngle(axis, angle);
}

K_Quaternion::K_Quaternion(float axisX, float axisY, float axisZ, float angle) : K_Quaternion() {
    SetAxisAngle(axisX, axisY, axisZ, angle);
}

void K_Quaternion::Multiply(const K_Quaternion& o) {
    const float w1 = w, x1 = x, y1 = y, z1 = z;
    const float w2 = o.w, x2 = o.x, y2 = o.y, z2 = o.z;
    w = w1 * w2 - (x1 * x2 + y1 * y2 + z1 * z2);
    x = w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2;
    y = w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2;
    z = w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2;
}

K_Quaternion& K_Quaternion::MultiplyInto(K_Quaternion& out, const K_Quaternion& other) {
    Multiply(other);
    out = *this;
    return out;
}

void K_Quaternion::MultiplyByMatrix(const K_Matrix& matrix) {
    K_Quaternion rotation(matrix);
    Multiply(rotation);
}

void K_Quaternion::RotateAxisAngleDeg(const K_Vector3& axis, float degrees) {
    K_Quaternion rotation;
    rotation.SetAxisAngleDeg(axis, degrees);
    Multiply(rotation);
}

void K_Quaternion::RotateAxisAngleDeg(float axisX, float axisY, float axisZ, float degrees) {
    RotateAxisAngleDeg(K_Vector3(axisX, axisY, axisZ), degrees);
}

float K_Quaternion::Length() const {
    return std::sqrt(w * w + x * x + y * y + z * z);
}

float K_Quaternion::Dot(const K_Quaternion& o) const {
    return w * o.w + x * o.x + y * o.y + z * o.z;
}

void K_Quaternion::Normalize() {
    float length = Length();
    if (length == 0.0f) {
        SetIdentity();
        return;
    }
    float reciprocal = 1.0f / length;
    w *= reciprocal;
    x *= reciprocal;
    y *= reciprocal;
    z *= reciprocal;
}

void K_Quaternion::SetAxisAngle(const K_Vector3& axis, float angle) {
    K_Vector3 n = axis;
    n.Normalize();
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
        SetIdentity();
        return;
    }
    float half = angle / 2.0f;
    float s = K_SinF(half);
    w = K_CosF(half);
    x = n.x * s;
    y = n.y * s;
    z = n.z * s;
}

void K_Quaternion::SetAxisAngle(float axisX, float axisY, float axisZ, float angle) {
    SetAxisAngle(K_Vector3(axisX, axisY, axisZ), angle);
}

void K_Quaternion::SetAxisAngleDeg(const K_Vector3& axis, float degrees) {
    SetAxisAngle(axis, degrees * K_DEG_TO_RAD);
}

void K_Quaternion::SetAxisAngleDeg(float axisX, float axisY, float axisZ, float degrees) {
    SetAxisAngle(K_Vector3(axisX, axisY, axisZ), degrees * K_DEG_TO_RAD);
}

void K_Quaternion::SetFromMatrix(const K_Matrix& matrix) {
    matrix.ToQuaternion(*this);
}

void K_Quaternion::ToMatrix(K_Matrix& out) const {
    out.SetIdentity();
    out.SetRotation(*this);
}

void K_Quaternion::ToAxisAngle(K_Vector3& axis, float& angle) const {
    float s = x * x + y * y + z * z;
    if (s > 1e-8) {
        axis.Set(x, y, z);
        axis.Normalize();
        angle = 2.0f * K_AcosF(w);
    } else {
        axis.Set(0.0f, 0.0f, 1.0f);
        angle = 0.0f;
    }
}

void K_Quaternion::ToAxisAngleDeg(K_Vector3& axis, float& degrees) const {
    float angle;
    ToAxisAngle(axis, angle);
    degrees = angle * K_RAD_TO_DEG;
}

K_Vector3& K_Quaternion::RotateVector(K_Vector3& v) const {
    const float ww = w * w, xx = x * x, yy = y * y, zz = z * z;
    const float vx = v.x, vy = v.y, vz = v.z;
    v.x = (ww + xx - yy - zz) * vx + 2.0f * (x * y - w * z) * vy + 2.0f * (w * y + x * z) * vz;
    v.y = 2.0f * (x * y + w * z) * vx + (ww - xx + yy - zz) * vy + 2.0f * (y * z - w * x) * vz;
    v.z = 2.0f * (x * z - w * y) * vx + 2.0f * (y * z + w * x) * vy + (ww - xx - yy + zz) * vz;
    return v;
}

void K_Quaternion::Slerp(const K_Quaternion& a, const K_Quaternion& b, float t) {
    if (!(t >= 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    *this = SlerpUnclamped(a, b, t);
}

K_Quaternion K_Quaternion::SlerpUnclamped(const K_Quaternion& a, const K_Quaternion& b, float t) {
    float d = a.Dot(b);
    K_Quaternion to = b;
    if (d < 0.0f) {
        d = -d;
        to.Negate();
    }
    float k0;
    float k1;
    if (1.0f - d <= 1e-8) {
        k0 = 1.0f - t;
        k1 = t;
    } else {
        // Here 0 <= d < 1, so omega is in (0, pi/2] and its sine is not 0.
        float omega = K_AcosF(d);
        float sinOmega = K_SinF(omega);
        k0 = K_SinF((1.0f - t) * omega) / sinOmega;
        k1 = K_SinF(t * omega) / sinOmega;
    }
    K_Quaternion result;
    result.x = k0 * a.x + k1 * to.x;
    result.y = k0 * a.y + k1 * to.y;
    result.z = k0 * a.z + k1 * to.z;
    result.w = k0 * a.w + k1 * to.w;
    return result;
}
