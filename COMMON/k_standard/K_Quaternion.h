#pragma once
// Rotation as a quaternion (w, x, y, z; identity (1, 0, 0, 0)): object orientation, oriented
// boxes, spline keys. The rotation K_Matrix::SetRotation builds from a quaternion and the one
// RotateVector applies are the same, so either may be used. Plain value; angles in radians
// unless the name ends in Deg.
class K_Vector3;
class K_Matrix;

class K_Quaternion {
public:
    float w, x, y, z;

    constexpr K_Quaternion() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
    constexpr K_Quaternion(const K_Quaternion& other) = default;
    explicit K_Quaternion(const K_Matrix& matrix);
    K_Quaternion(const K_Vector3& axis, float angle);
    K_Quaternion(float axisX, float axisY, float axisZ, float angle); // an axis, not w, x, y, z

    K_Quaternion& operator=(const K_Quaternion& other) = default;

    void SetIdentity() { w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f; }
    void Assign(const K_Quaternion& other) { *this = other; }

    // this = this x other (Hamilton product, this on the left).
    void Multiply(const K_Quaternion& other);
    K_Quaternion& operator*=(const K_Quaternion& other) {
        Multiply(other);
        return *this;
    }
    K_Quaternion& MultiplyInto(K_Quaternion& out, const K_Quaternion& other); // this too
    void MultiplyByMatrix(const K_Matrix& matrix); // this = this x the matrix's rotation
    void RotateAxisAngleDeg(const K_Vector3& axis, float degrees); // this = this x rotation
    void RotateAxisAngleDeg(float axisX, float axisY, float axisZ, float degrees);

    float Length() const;
    float Dot(const K_Quaternion& other) const;
    void Normalize(); // a zero quaternion becomes the identity
    void Conjugate() { x = -x, y = -y, z = -z; }
    void Negate() { w = -w, x = -x, y = -y, z = -z; }

    // The axis is normalised first. A zero axis names no rotation: the result is the identity.
    void SetAxisAngle(const K_Vector3& axis, float angle);
    void SetAxisAngle(float axisX, float axisY, float axisZ, float angle);
    void SetAxisAngleDeg(const K_Vector3& axis, float degrees);
    void SetAxisAngleDeg(float axisX, float axisY, float axisZ, float degrees);

    void SetFromMatrix(const K_Matrix& matrix); // the rotation of the 3 x 3 part
    void ToMatrix(K_Matrix& out) const;         // full 4 x 4 rotation, no translation
    // A rotation too small to name an axis (x^2 + y^2 + z^2 <= 1e-8, the identity among them)
    // gives the unit axis (0, 0, 1) and angle 0.
    void ToAxisAngle(K_Vector3& axis, float& angle) const;
    void ToAxisAngleDeg(K_Vector3& axis, float& degrees) const;

    K_Vector3& RotateVector(K_Vector3& v) const; // in place; returns v

    // Spherical interpolation, t clamped to 0..1 (NaN as 0); b is negated when dot(a, b) < 0;
    // nearly equal rotations blend linearly without renormalising.
    void Slerp(const K_Quaternion& a, const K_Quaternion& b, float t);
    // The same interpolation with t taken as it is (outside 0..1 it extrapolates).
    static K_Quaternion SlerpUnclamped(const K_Quaternion& a, const K_Quaternion& b, float t);

    bool operator==(const K_Quaternion& o) const {
        return w == o.w && x == o.x && y == o.y && z == o.z;
    }
    bool operator!=(const K_Quaternion& o) const { return !(*this == o); }
};
