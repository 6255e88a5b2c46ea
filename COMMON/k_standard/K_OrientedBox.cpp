/*
 * Places, stores and tests a box that has its own rotation. The geometric queries avoid slanted
 * faces by moving the ray or sphere into the box's frame, where the box is axis-aligned.
 * IntersectRay is the core: IntersectSegment and SurfacePointToward prepare a unit direction and
 * call it, the former then narrowing its answer. The corner queries go the other way, from box
 * frame to world, turning first and adding the centre afterwards. Read and Write share one field
 * order and must change together.
 */
#include "k_standard/K_OrientedBox.h"

#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Matrix.h"

#include <bit>
#include <cfloat>
#include <cmath>

namespace {

K_Vector3 g_OrientedBoxCorners[8];

float OrientedBoxAxis(const K_Vector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// count little-endian floats from the file; 0 on a short read.
int ReadOrientedBoxFloats(K_File& file, float* out, uint32_t count) {
    // Room for four floats, the largest count Read asks for.
    uint8_t bytes[16];
    if (!file.Read(bytes, 4, count)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* b = bytes + 4 * i;
        // Assembling the word by shifts gives the same value whatever the host's byte order.
        out[i] = std::bit_cast<float>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                      uint32_t(b[3]) << 24);
    }
    return 1;
}

void PutOrientedBoxFloat(uint8_t* out, float value) {
    uint32_t word = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(word >> (8 * i));
}

} // namespace

void K_OrientedBox::Reset() {
    m_HalfExtents.Set(0.0f, 0.0f, 0.0f);
    m_Centre.Set(0.0f, 0.0f, 0.0f);
    m_Rotation.SetIdentity();
}

void K_OrientedBox::SetCentreAndSize(const K_Vector3& centre, const K_Vector3& size) {
    m_Centre = centre;
    m_HalfExtents.Set(std::fabs(size.x) / 2.0f, std::fabs(size.y) / 2.0f, std::fabs(size.z) / 2.0f);
}

// For min.x = 2 and max.x = 6 the half extent is 2 and the centre 4.
void K_OrientedBox::SetMinMax(const K_Vector3& min, const K_Vector3& max) {
    m_HalfExtents.Set(std::fabs(max.x - min.x) / 2.0f, std::fabs(max.y - min.y) / 2.0f,
                      std::fabs(max.z - min.z) / 2.0f);
    m_Centre = min + m_HalfExtents;
}

void K_OrientedBox::SetMinMaxXYZ(float minX, float maxX, float minY, float maxY, float minZ,
                                 float maxZ) {
    SetMinMax(K_Vector3(minX, minY, minZ), K_Vector3(maxX, maxY, maxZ));
}

void K_OrientedBox::ScaleExtents(const K_Vector3& scale) {
    m_HalfExtents.x *= scale.x;
    m_HalfExtents.y *= scale.y;
    m_HalfExtents.z *= scale.z;
}

// The half extents are not touched, so a scale in the matrix moves the centre but does not resize
// the box; ScaleExtents does that.
void K_OrientedBox::Transform(const K_Matrix& matrix) {
    m_Centre.Transform(matrix);
    m_Rotation.MultiplyByMatrix(matrix);
}

int K_OrientedBox::Read(K_File& file) {
    float values[4];
    if (!ReadOrientedBoxFloats(file, values, 3)) return 0;
    m_HalfExtents.Set(values[0], values[1], values[2]);
    if (!ReadOrientedBoxFloats(file, values, 3)) return 0;
    m_Centre.Set(values[0], values[1], values[2]);
    if (!ReadOrientedBoxFloats(file, values, 4)) return 0;
    m_Rotation.w = values[0];
    m_Rotation.x = values[1];
    m_Rotation.y = values[2];
    m_Rotation.z = values[3];
    return 1;
}

int K_OrientedBox::Write(K_File& file) const {
    const float values[10] = {m_HalfExtents.x, m_HalfExtents.y, m_HalfExtents.z, m_Centre.x,
                              m_Centre.y,      m_Centre.z,      m_Rotation.w,    m_Rotation.x,
                              m_Rotation.y,    m_Rotation.z};
    // Ten floats of 4 bytes fill the record exactly; a new field would need kRecordSize raised as
    // well.
    uint8_t bytes[kRecordSize];
    for (int i = 0; i < 10; ++i) PutOrientedBoxFloat(bytes + 4 * i, values[i]);
    return file.Write(bytes, 1, kRecordSize);
}

const K_Vector3* K_OrientedBox::GetCorners() const {
    // z changes fastest, then y, then x, so a negative x adds 4 to the index, y 2 and z 1: entry 5
    // is (-x, +y, -z).
    int n = 0;
    for (float sx : {1.0f, -1.0f})
        for (float sy : {1.0f, -1.0f})
            for (float sz : {1.0f, -1.0f}) {
                K_Vector3 corner(sx * m_HalfExtents.x, sy * m_HalfExtents.y, sz * m_HalfExtents.z);
                m_Rotation.RotateVector(corner);
                g_OrientedBoxCorners[n++] = corner + m_Centre;
            }
    return g_OrientedBoxCorners;
}

void K_OrientedBox::GetGroundCorners(K_Vector3 corners[4], float margin) const {
    // With a half extent of 2 and a margin of 1, the side lies about 3.414 from the centre.
    const float a = static_cast<float>(margin * 1.4142135);
    const float lowX = -m_HalfExtents.x - a, highX = m_HalfExtents.x + a;
    const float lowY = -m_HalfExtents.y - a, highY = m_HalfExtents.y + a;
    corners[0].Set(lowX, lowY, 0.0f);
    corners[1].Set(highX, lowY, 0.0f);
    corners[2].Set(lowX, highY, 0.0f);
    corners[3].Set(highX, highY, 0.0f);
    for (int i = 0; i < 4; ++i) {
        m_Rotation.RotateVector(corners[i]);
        corners[i] += m_Centre;
    }
}

int K_OrientedBox::IntersectRay(const K_Vector3& origin, const K_Vector3& direction,
                                K_Vector3& hit) const {
    // For a unit quaternion the conjugate is the inverse. The origin is turned about the box's
    // centre, hence the subtraction before and the addition after; the direction needs neither, as
    // toBox has no translation.
    K_Quaternion inverse = m_Rotation;
    inverse.Conjugate();
    const K_Matrix toBox(inverse);
    K_Vector3 o = origin - m_Centre;
    o.Transform(toBox);
    o += m_Centre;
    K_Vector3 d = direction;
    d.Transform(toBox);
    const K_Vector3 min = m_Centre - m_HalfExtents;
    const K_Vector3 max = m_Centre + m_HalfExtents;

    float slabStart[3], slabEnd[3];
    for (int i = 0; i < 3; ++i) {
        const float oi = OrientedBoxAxis(o, i), di = OrientedBoxAxis(d, i);
        const float lo = OrientedBoxAxis(min, i), hi = OrientedBoxAxis(max, i);
        if (di != 0.0f) {
            // A negative di meets the high face first, so the two distances are sorted into start
            // and end.
            float t1 = (lo - oi) / di;
            float t2 = (hi - oi) / di;
            slabStart[i] = t1 < t2 ? t1 : t2;
            slabEnd[i] = t1 < t2 ? t2 : t1;
        } else {
            // A line parallel to this pair of faces either misses outright or is not limited by
            // them, which the widest range expresses.
            if (!(lo <= oi && oi <= hi)) return 0;
            slabStart[i] = -FLT_MAX;
            slabEnd[i] = FLT_MAX;
        }
    }
    // The line is in the box where the three ranges overlap: from the latest start to the earliest
    // end. With half extents 1 about 0, origin (-5, 0, 0) and direction +x, x gives 4 to 6 and the
    // hit is at x = -1.
    float tNear = slabStart[0], tFar = slabEnd[0];
    if (slabStart[1] > tNear) tNear = slabStart[1];
    if (slabEnd[1] < tFar) tFar = slabEnd[1];
    if (tNear > tFar) return 0;
    if (slabStart[2] > tNear) tNear = slabStart[2];
    if (slabEnd[2] < tFar) tFar = slabEnd[2];
    if (tNear > tFar) return 0;

    const bool inside = min.x <= o.x && o.x <= max.x && min.y <= o.y && o.y <= max.y &&
                        min.z <= o.z && o.z <= max.z;
    const float t = inside ? tFar : tNear;
    // Turning keeps lengths, so t found in the box's frame applies unchanged to the world-space
    // line.
    hit.Set(origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z);
    return 1;
}

int K_OrientedBox::IntersectSegment(const K_Vector3& start, const K_Vector3& end,
                                    K_Vector3& hit) const {
    K_Vector3 direction = end - start;
    direction.Normalize();
    K_Vector3 point;
    if (!IntersectRay(start, direction, point)) return 0;
    // The point is already on the segment's line, so comparing world bounds is enough to drop hits
    // before start or past end. The tolerance matters where a coordinate is constant, since low
    // equals high there and rounding could reject the hit.
    for (int i = 0; i < 3; ++i) {
        const float s = OrientedBoxAxis(start, i), e = OrientedBoxAxis(end, i);
        const float low = s < e ? s : e, high = s < e ? e : s;
        const float p = OrientedBoxAxis(point, i);
        if (!(p >= low - 0.0001 && p <= high + 0.0001)) return 0;
    }
    hit = point;
    return 1;
}

int K_OrientedBox::IntersectsSphere(const K_Vector3& centre, float radius) const {
    // Built as box to world; the inversion below turns it into world to box. No scale is involved,
    // so the radius needs no conversion.
    K_Matrix toBox(m_Centre, m_Rotation);
    // Invert answers 1 on FAILURE. A unit rotation always inverts; a degenerate one (only from
    // corrupt data) has no box frame to test in, and the uninverted matrix would give a
    // meaningless answer, so it counts as no contact.
    if (toBox.Invert() != 0) return 0;
    K_Vector3 local = centre;
    local.Transform(toBox);
    return K_BoundingBox(K_Vector3(), m_HalfExtents).IntersectsSphere(local, radius);
}

int K_OrientedBox::SurfacePointToward(const K_Vector3& point, K_Vector3& hit) const {
    K_Vector3 direction = m_Centre - point;
    // At the exact centre there is no direction to normalise, so world +y is used. From any other
    // inside point the ray test gives the exit, which lies beyond the centre.
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
        direction.Set(0.0f, 1.0f, 0.0f);
    else
        direction.Normalize();
    return IntersectRay(point, direction, hit);
}

void K_OrientedBox::DrawDebug(const K_Color& colour) const {
    const K_BoundingVolumeRenderHooks& hooks = K_GetBoundingVolumeRenderHooks();
    // The matrix carries centre and rotation, so the box itself is passed only its full sizes,
    // twice the half extents.
    hooks.pSetWorldMatrix(K_Matrix(m_Centre, m_Rotation));
    hooks.pDrawDebugBox(m_HalfExtents.x * 2.0f, m_HalfExtents.y * 2.0f, m_HalfExtents.z * 2.0f,
                        colour);
}
