/*
 * Carries out the geometry arithmetic on plain float values: vectors, rotations, planes, spherical
 * coordinates, rectangles, bounding spheres and segment clipping. Results that depend on several
 * old fields are built in locals and stored last, so an input may be the object being written. The
 * two Lerp methods share one clamp, and the two segment clippers are thin wrappers over one
 * routine that takes the axis as a number. The only state kept between calls is a pair of flags at
 * file scope, reached through the exchange functions at the end.
 */
#include "k_standard/K_Vector.h"

#include "k_standard/K_Constants.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Matrix.h"

#include <cmath>
#include <utility>

namespace {

// Below 0 and NaN become 0, above 1 becomes 1.
float ClampLerpFactor(float t) {
    // The negated test is what catches NaN: each comparison with NaN is false, so a plain t < 0
    // would let it through.
    if (!(t >= 0.0f)) return 0.0f;
    if (t > 1.0f) return 1.0f;
    return t;
}

// Plain variables without a lock or atomic access; reading one through its exchange function also
// overwrites it.
uint32_t g_ExchangeFlagA = 0;
uint32_t g_ExchangeFlagB = 0;

} // namespace

float K_Vector3::Length() const {
    return std::sqrt(x * x + y * y + z * z);
}

void K_Vector3::Normalize() {
    float length = Length();
    // Besides (0, 0, 0), this also leaves alone a vector so short that its squares underflow to 0,
    // such as (1e-30, 0, 0).
    if (length == 0.0f) return;
    float reciprocal = 1.0f / length;
    x *= reciprocal;
    y *= reciprocal;
    z *= reciprocal;
}

void K_Vector3::SetLength(float length) {
    float current = Length();
    if (current == 0.0f) return;
    float factor = length / current;
    x *= factor;
    y *= factor;
    z *= factor;
}

void K_Vector3::Cross(const K_Vector3& a, const K_Vector3& b) {
    float cx = a.y * b.z - a.z * b.y;
    float cy = a.z * b.x - a.x * b.z;
    float cz = a.x * b.y - a.y * b.x;
    // Stored only now, because a or b may be this object and the lines above need its old fields.
    x = cx;
    y = cy;
    z = cz;
}

float K_Vector3::Distance(const K_Vector3& v) const {
    float dx = v.x - x;
    float dy = v.y - y;
    float dz = v.z - z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

float K_Vector3::DistanceXY(const K_Vector3& v) const {
    return std::sqrt(DistanceSquaredXY(v));
}

float K_Vector3::DistanceSquaredXY(const K_Vector3& v) const {
    float dx = v.x - x;
    float dy = v.y - y;
    return dx * dx + dy * dy;
}

const K_Vector3& K_Vector3::Lerp(const K_Vector3& a, const K_Vector3& b, float t) {
    t = ClampLerpFactor(t);
    // At t = 1 this is a + (b - a), which rounding can leave slightly off b. If a is this object,
    // the returned reference shows the new value.
    float lx = a.x + (b.x - a.x) * t;
    float ly = a.y + (b.y - a.y) * t;
    float lz = a.z + (b.z - a.z) * t;
    x = lx;
    y = ly;
    z = lz;
    return a;
}

const K_Matrix& K_Vector3::Transform(const K_Matrix& matrix) {
    const float(&m)[4][4] = matrix.m;
    // Each output needs the old x, y and z, hence the locals. The matrix's fourth column is not
    // read, so there is no division by w.
    float tx = x * m[0][0] + y * m[1][0] + z * m[2][0] + m[3][0];
    float ty = x * m[0][1] + y * m[1][1] + z * m[2][1] + m[3][1];
    float tz = x * m[0][2] + y * m[1][2] + z * m[2][2] + m[3][2];
    x = tx;
    y = ty;
    z = tz;
    return matrix;
}

void K_Vector3::SetSpherical(const K_Spherical& spherical) {
    float sinPolar = K_SinF(spherical.polar);
    x = spherical.radius * K_CosF(spherical.azimuth) * sinPolar;
    y = spherical.radius * K_SinF(spherical.azimuth) * sinPolar;
    z = spherical.radius * K_CosF(spherical.polar);
}

K_Vector3& K_Vector3::operator/=(float s) {
    // Rounds twice, once for the reciprocal and once for the product, so the last bit can differ
    // from operator/. Swapping one for the other would change results that peers must share.
    float reciprocal = 1.0f / s;
    x *= reciprocal;
    y *= reciprocal;
    z *= reciprocal;
    return *this;
}

const K_Vector2& K_Vector2::Lerp(const K_Vector2& a, const K_Vector2& b, float t) {
    t = ClampLerpFactor(t);
    float lx = a.x + (b.x - a.x) * t;
    float ly = a.y + (b.y - a.y) * t;
    x = lx;
    y = ly;
    return a;
}

void K_Matrix2::SetRotation(float angle) {
    float c = K_CosF(angle);
    float s = K_SinF(angle);
    // The first row is where (1, 0) lands: for a quarter turn c is 0 and s is 1, giving (0, 1).
    m00 = c;
    m01 = s;
    m10 = -s;
    m11 = c;
}

void K_Matrix2::Rotate(float& px, float& py) const {
    // Both sums need the old px, so neither reference is written until both are done.
    float rx = px * m00 + py * m10;
    float ry = px * m01 + py * m11;
    px = rx;
    py = ry;
}

void K_Plane::SetFromNormalAndPoint(const K_Vector3& normal, const K_Vector3& point) {
    a = normal.x;
    b = normal.y;
    c = normal.z;
    // Chosen so that DistanceTo(point) is 0. With normal (0, 0, 1) and point (5, 5, 3), d is -3
    // and SolveZ gives 3 everywhere.
    d = -DotProduct(normal, point);
}

float K_Plane::DistanceTo(const K_Vector3& point) const {
    return a * point.x + b * point.y + c * point.z + d;
}

float K_Plane::SolveZ(float px, float py) const {
    if (c == 0.0f) return 0.0f;
    return -(a * px + b * py + d) / c;
}

K_Spherical SphericalFromVector(const K_Vector3& v) {
    K_Spherical spherical;
    spherical.radius = v.Length();
    spherical.azimuth = K_Atan2F(v.y, v.x);
    // Uses the horizontal length against z instead of z / radius, so a zero radius is never
    // divided by.
    spherical.polar = K_Atan2F(std::sqrt(v.x * v.x + v.y * v.y), v.z);
    return spherical;
}

int IsPointInRect(float x, float y, const K_Rect& rect) {
    return rect.minX <= x && x <= rect.maxX && rect.minY <= y && y <= rect.maxY;
}

int RectsOverlap(const K_Rect& a, const K_Rect& b) {
    // Tests for a gap on either axis; a maxX of 5 against a minX of 5 is no gap.
    if (a.minX > b.maxX || a.maxX < b.minX || a.minY > b.maxY || a.maxY < b.minY) return 0;
    return 1;
}

void GetPointsBounds(const K_Vector3* points, uint32_t count, K_Vector3& min, K_Vector3& max) {
    min.Set(K_FLOAT_MAX, K_FLOAT_MAX, K_FLOAT_MAX);
    max.Set(-K_FLOAT_MAX, -K_FLOAT_MAX, -K_FLOAT_MAX);
    for (uint32_t i = 0; i < count; ++i) {
        const K_Vector3& p = points[i];
        // Separate tests, not else-if pairs, because the first point has to replace both the
        // starting min and the starting max.
        if (p.x < min.x) min.x = p.x;
        if (p.y < min.y) min.y = p.y;
        if (p.z < min.z) min.z = p.z;
        if (p.x > max.x) max.x = p.x;
        if (p.y > max.y) max.y = p.y;
        if (p.z > max.z) max.z = p.z;
    }
}

float GetPointsRadius(const K_Vector3* points, uint32_t count, const K_Vector3& centre) {
    float largest = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        float dx = points[i].x - centre.x;
        float dy = points[i].y - centre.y;
        float dz = points[i].z - centre.z;
        float squared = dx * dx + dy * dy + dz * dz;
        if (squared > largest) largest = squared;
    }
    // Squares are compared in the loop, so one root is enough; with no points the result is 0.
    return std::sqrt(largest);
}

void MergeBoundingSphere(K_Vector3& centre, float& radius, const K_Vector3& otherCentre,
                         float otherRadius) {
    if (radius == 0.0f && centre.x == 0.0f && centre.y == 0.0f && centre.z == 0.0f) {
        centre = otherCentre;
        radius = otherRadius;
        return;
    }
    K_Vector3 d = otherCentre - centre;
    float d2 = d.LengthSquared();
    float e = otherRadius - radius;
    // True when the centres lie further apart than the radii differ, so neither sphere contains
    // the other.
    if (e * e < d2) {
        // Neither holds the other; d2 > e^2 >= 0 keeps the length below from being 0.
        float length = std::sqrt(d2);
        // Half the full extent along the line of centres. Radii 1 and 1 with centres 4 apart give
        // 3, and the factor (3 - 1) / 4 moves the centre halfway.
        float merged = (otherRadius + length + radius) / 2.0f;
        float factor = (merged - radius) / length;
        centre.x = centre.x + d.x * factor;
        centre.y = centre.y + d.y * factor;
        centre.z = centre.z + d.z * factor;
        radius = merged;
    } else if (e < 0.0f) {
        // The current sphere is the larger one and already contains the other.
        return;
    } else {
        centre = otherCentre;
        radius = otherRadius;
    }
}

namespace {

// Axis 0 clips on x (y and z follow), axis 1 clips on y (x and z follow).
float& ClipCoordinate(K_Vector3& v, int axis) {
    return axis == 0 ? v.x : v.y;
}

void ClipMoveToward(K_Vector3& from, const K_Vector3& to, float t) {
    from.x = from.x + (to.x - from.x) * t;
    from.y = from.y + (to.y - from.y) * t;
    from.z = from.z + (to.z - from.z) * t;
}

int ClipSegmentToRange(K_Vector3 segment[2], float min, float max, int axis) {
    // Only the roles are sorted, not the array, so segment[0] and segment[1] keep their places and
    // the segment its direction.
    int lowIndex = ClipCoordinate(segment[0], axis) < ClipCoordinate(segment[1], axis) ? 0 : 1;
    K_Vector3& low = segment[lowIndex];
    K_Vector3& high = segment[1 - lowIndex];
    // References into the segment: once the low end has been moved, lowC reads its new coordinate,
    // which the high clip relies on.
    float& lowC = ClipCoordinate(low, axis);
    float& highC = ClipCoordinate(high, axis);

    if (lowC >= min && highC <= max) return 1;
    if (highC < min || lowC > max) return 0;
    if (lowC < min) {
        // Here highC >= min > lowC, so the span is not 0.
        float t = (min - lowC) / (highC - lowC);
        ClipMoveToward(low, high, t);
    }
    if (highC > max) {
        float span = highC - lowC;
        // Rounding can leave a clipped low end on the high end (a range narrower than one step
        // of the floats there): the segment is then that single point.
        if (span == 0.0f) {
            high = low;
        } else {
            // Measured from the already clipped low end. For x from 0 to 10 and range 2 to 4, low
            // moves to 2, then t = (4 - 2) / 8 = 0.25 puts high at 4.
            float t = (max - lowC) / span;
            // A copy is moved, because low itself is already a finished end.
            K_Vector3 from = low;
            ClipMoveToward(from, high, t);
            high = from;
        }
    }
    return 1;
}

} // namespace

int ClipSegmentToRangeX(K_Vector3 segment[2], float min, float max) {
    return ClipSegmentToRange(segment, min, max, 0);
}

int ClipSegmentToRangeY(K_Vector3 segment[2], float min, float max) {
    return ClipSegmentToRange(segment, min, max, 1);
}

uint32_t NextPowerOfTwo(uint32_t n) {
    // Without this the shift would push the top bit out, leave power at 0 and loop forever.
    if (n > 0x80000000u) return 0;
    uint32_t power = 1;
    while (power < n) power <<= 1;
    return power;
}

uint32_t K_ExchangeFlagA(uint32_t value) {
    return std::exchange(g_ExchangeFlagA, value);
}

uint32_t K_ExchangeFlagB(uint32_t value) {
    return std::exchange(g_ExchangeFlagB, value);
}
