#pragma once
// The small geometric values everything computes with: three- and two-float vectors, the 2 x 2
// rotation, planes, spherical coordinates, rectangles and the point-set and segment helpers.
// Plain values with no ownership. Every result is rounded to float after each operation, in the
// order written, because the simulation must give the same bits on every peer.
#include <cstdint>

class K_Matrix;

// Spherical coordinates in radians: the azimuth is measured from +x toward +y, the polar angle
// from +z. Kept by their owner (the rendering engine's camera).
struct K_Spherical {
    float radius = 0.0f;
    float azimuth = 0.0f;
    float polar = 0.0f;
};

class K_Vector3 {
public:
    float x, y, z;

    constexpr K_Vector3() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr K_Vector3(float vx, float vy, float vz) : x(vx), y(vy), z(vz) {}

    K_Vector3& Set(float vx, float vy, float vz) {
        x = vx;
        y = vy;
        z = vz;
        return *this;
    }

    float Length() const;
    float LengthSquared() const { return x * x + y * y + z * z; }
    void Normalize();             // a zero vector stays (0, 0, 0)
    void SetLength(float length); // a zero vector stays unchanged
    void Negate() { x = -x, y = -y, z = -z; }
    void Cross(const K_Vector3& a, const K_Vector3& b); // this = a x b (a or b may be this)
    float Distance(const K_Vector3& v) const;
    float DistanceXY(const K_Vector3& v) const; // z ignored
    float DistanceSquaredXY(const K_Vector3& v) const;
    // this = a + (b - a) t with t clamped to 0..1 (NaN taken as 0); returns a.
    const K_Vector3& Lerp(const K_Vector3& a, const K_Vector3& b, float t);
    // Row vector with w = 1 times the matrix (rows 0-2 rotate, row 3 translates); returns the
    // matrix.
    const K_Matrix& Transform(const K_Matrix& matrix);
    void SetSpherical(const K_Spherical& spherical);

    // /= multiplies by the float reciprocal; / divides each field. Both follow IEEE arithmetic
    // for s = 0 (infinities and NaN), as every float division does.
    K_Vector3& operator/=(float s);
    K_Vector3 operator/(float s) const { return K_Vector3(x / s, y / s, z / s); }

    K_Vector3& operator+=(const K_Vector3& v) {
        x += v.x, y += v.y, z += v.z;
        return *this;
    }
    K_Vector3& operator-=(const K_Vector3& v) {
        x -= v.x, y -= v.y, z -= v.z;
        return *this;
    }
    K_Vector3& operator*=(float s) {
        x *= s, y *= s, z *= s;
        return *this;
    }
    K_Vector3 operator+(const K_Vector3& v) const { return K_Vector3(x + v.x, y + v.y, z + v.z); }
    K_Vector3 operator-(const K_Vector3& v) const { return K_Vector3(x - v.x, y - v.y, z - v.z); }
    K_Vector3 operator-() const { return K_Vector3(-x, -y, -z); }
    K_Vector3 operator*(float s) const { return K_Vector3(x * s, y * s, z * s); }
    bool operator==(const K_Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    bool operator!=(const K_Vector3& v) const { return !(*this == v); }
};

// a.x b.x + a.y b.y + a.z b.z, summed left to right.
inline float DotProduct(const K_Vector3& a, const K_Vector3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

class K_Vector2 {
public:
    float x, y;

    constexpr K_Vector2() : x(0.0f), y(0.0f) {}
    constexpr K_Vector2(float vx, float vy) : x(vx), y(vy) {}

    K_Vector2& Set(float vx, float vy) {
        x = vx;
        y = vy;
        return *this;
    }
    // this = a + (b - a) t with t clamped to 0..1 (NaN taken as 0); returns a.
    const K_Vector2& Lerp(const K_Vector2& a, const K_Vector2& b, float t);
};

// Row-major 2 x 2 rotation; a point (x, y) is a row vector, so SetRotation (angle) turns points
// counter-clockwise by the angle.
class K_Matrix2 {
public:
    float m00, m01, m10, m11;

    constexpr K_Matrix2() : m00(1.0f), m01(0.0f), m10(0.0f), m11(1.0f) {}
    void SetIdentity() { m00 = 1.0f, m01 = 0.0f, m10 = 0.0f, m11 = 1.0f; }
    void SetRotation(float angle);
    void Rotate(float& x, float& y) const;
};

// Points p with a x + b y + c z + d = 0; (a, b, c) is the normal, not necessarily of unit length.
class K_Plane {
public:
    float a, b, c, d;

    constexpr K_Plane() : a(0.0f), b(0.0f), c(1.0f), d(0.0f) {}
    void SetFromNormalAndPoint(const K_Vector3& normal, const K_Vector3& point);
    float DistanceTo(const K_Vector3& point) const; // signed, in units of the normal's length
    // Height of the plane above the ground point (x, y). A vertical plane (c = 0) has no single
    // height there: the answer is 0 rather than an infinity or NaN fed into the simulation.
    float SolveZ(float x, float y) const;
};

// An axis-aligned ground rectangle; its edges belong to it.
struct K_Rect {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;
};

K_Spherical SphericalFromVector(const K_Vector3& v);

int IsPointInRect(float x, float y, const K_Rect& rect); // 1/0
int RectsOverlap(const K_Rect& a, const K_Rect& b);      // 1/0; touching edges overlap

// min starts at the largest float and max at minus the largest float, so with no points they
// stay there.
void GetPointsBounds(const K_Vector3* points, uint32_t count, K_Vector3& min, K_Vector3& max);
float GetPointsRadius(const K_Vector3* points, uint32_t count, const K_Vector3& centre);

// Grows the sphere (centre, radius) to enclose the other one. A zero radius at the origin
// counts as the empty sphere and takes the other as it is.
void MergeBoundingSphere(K_Vector3& centre, float& radius, const K_Vector3& otherCentre,
                         float otherRadius);

// Keeps the part of the segment segment[0]-segment[1] whose x (or y) lies in [min, max]:
// 0 with the segment unchanged when it lies wholly outside, else 1 with the ends that lay
// beyond a bound moved onto it (the other two fields interpolated along the segment).
int ClipSegmentToRangeX(K_Vector3 segment[2], float min, float max);
int ClipSegmentToRangeY(K_Vector3 segment[2], float min, float max);

// The smallest power of two >= n (1 for 0 and 1). No 32-bit power of two reaches an n above
// 2^31: the answer there is 0, which no caller mistakes for a size.
uint32_t NextPowerOfTwo(uint32_t n);

// Process-wide flags raised by the material reader while it reads one material file; each
// call stores the value and returns the previous one.
uint32_t K_ExchangeFlagA(uint32_t value);
uint32_t K_ExchangeFlagB(uint32_t value);
