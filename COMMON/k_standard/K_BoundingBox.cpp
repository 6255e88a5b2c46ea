/*
 * Answers geometric queries on a box held as centre and half extents, and on triangles, rays and
 * segments. Box methods first turn the stored pair into min and max corners, then pass them to the
 * free functions, with IntersectRayBox doing the work for rays, segments and surface points.
 * IntersectSegmentTriangle finds the crossing with the plane and leaves the inside decision to
 * IsPointInTriangle. Drawing and frustum tests go through one shared table of function pointers,
 * which must be filled before IsInFrustum runs.
 */
#include "k_standard/K_BoundingBox.h"

#include "k_standard/K_Fatal.h"

#include <utility>

namespace {

// Shared by all boxes. It starts empty, and K_GetBoundingVolumeRenderHooks is fatal until all
// three pointers are set.
K_BoundingVolumeRenderHooks g_BoundingVolumeRenderHooks = {nullptr, nullptr, nullptr};

float Axis(const K_Vector3& v, int axis) {
    return axis == 0 ? v.x : (axis == 1 ? v.y : v.z);
}

// Squared distance on one axis from the box (centre 0, half extent h) to d; 0 inside.
float SphereAxisTerm(float d, float h) {
    // With h = 2, both d = -5 and d = 5 lie 3 outside the nearer face and give 9.
    if (d < -h) return (d + h) * (d + h);
    if (d > h) return (d - h) * (d - h);
    return 0.0f;
}

// One vertex of a triangle seen in two dimensions: u on the sort axis, v on the second axis.
struct TrianglePoint2 {
    float u, v;
};

// The second coordinate at u along the edge a-b (a.u differs from b.u).
float EdgeAt(const TrianglePoint2& a, const TrianglePoint2& b, float u) {
    // For a = (0, 0), b = (4, 2) and u = 1 this gives 0.5. Equal a.u and b.u would divide by zero,
    // so IsPointInTriangle handles such edges before calling.
    return a.v + (b.v - a.v) * (u - a.u) / (b.u - a.u);
}

} // namespace

void K_BoundingBox::Reset() {
    m_HalfExtents.Set(0.0f, 0.0f, 0.0f);
    m_Centre.Set(0.0f, 0.0f, 0.0f);
}

void K_BoundingBox::GetMinMax(K_Vector3& min, K_Vector3& max) const {
    min = m_Centre - m_HalfExtents;
    max = m_Centre + m_HalfExtents;
}

int K_BoundingBox::ContainsPoint(float x, float y, float z) const {
    K_Vector3 min, max;
    GetMinMax(min, max);
    return min.x <= x && x <= max.x && min.y <= y && y <= max.y && min.z <= z && z <= max.z;
}

// The three axis terms add up to the squared distance from the sphere's centre to the nearest
// point of the box, so no square root is needed. For a box at 0 with half extents 1 and a centre
// at (4, 5, 0), the sum is 9 + 16 = 25, and radius 5 just touches.
int K_BoundingBox::IntersectsSphere(const K_Vector3& centre, float radius) const {
    float distance = SphereAxisTerm(centre.x - m_Centre.x, m_HalfExtents.x);
    distance += SphereAxisTerm(centre.y - m_Centre.y, m_HalfExtents.y);
    distance += SphereAxisTerm(centre.z - m_Centre.z, m_HalfExtents.z);
    return distance <= radius * radius;
}

int K_BoundingBox::IntersectRay(const K_Vector3& origin, const K_Vector3& direction,
                                K_Vector3& hit) const {
    K_Vector3 min, max;
    GetMinMax(min, max);
    float distance;
    return IntersectRayBox(origin, direction, min, max, hit, distance);
}

int K_BoundingBox::IntersectSegment(const K_Vector3& start, const K_Vector3& end,
                                    K_Vector3& hit) const {
    K_Vector3 min, max;
    GetMinMax(min, max);
    return IntersectSegmentBox(start, end, min, max, hit);
}

int K_BoundingBox::SurfacePointToward(const K_Vector3& point, K_Vector3& hit) const {
    K_Vector3 direction = m_Centre - point;
    // A point at the centre has no direction to normalise. The substitute only has to be a unit
    // vector: with half extents that are not negative the centre is inside, and IntersectRayBox
    // returns the point itself.
    if (direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f)
        direction.Set(0.0f, 1.0f, 0.0f);
    else
        direction.Normalize();
    K_Vector3 min, max;
    GetMinMax(min, max);
    float distance;
    return IntersectRayBox(point, direction, min, max, hit, distance);
}

int K_BoundingBox::IsInFrustum() const {
    // The corners run from the maximum corner (index 0) to the minimum corner (index 7), with z
    // changing fastest.
    K_Vector3 corners[8];
    int n = 0;
    for (float sx : {1.0f, -1.0f})
        for (float sy : {1.0f, -1.0f})
            for (float sz : {1.0f, -1.0f})
                corners[n++].Set(m_Centre.x + sx * m_HalfExtents.x,
                                 m_Centre.y + sy * m_HalfExtents.y,
                                 m_Centre.z + sz * m_HalfExtents.z);
    return K_GetBoundingVolumeRenderHooks().pIsAnyPointInside(corners);
}

int IntersectRayBox(const K_Vector3& origin, const K_Vector3& direction, const K_Vector3& min,
                    const K_Vector3& max, K_Vector3& hit, float& distance) {
    // A zero direction component makes an infinite or NaN candidate here; the point test below
    // rejects it, since its point is not finite on that axis.
    float candidate[3];
    // Each axis proposes the distance to the one face plane the origin lies beyond. An origin at x
    // = -5 with min.x = -1 gives 4 for direction.x = 1 and -4 for direction.x = -1, a crossing
    // behind the origin. An axis on which the origin is already between the faces proposes 0, the
    // origin itself.
    for (int i = 0; i < 3; ++i) {
        float o = Axis(origin, i);
        if (o < Axis(min, i))
            candidate[i] = (Axis(min, i) - o) / Axis(direction, i);
        else if (o > Axis(max, i))
            candidate[i] = (Axis(max, i) - o) / Axis(direction, i);
        else
            candidate[i] = 0.0f;
    }

    if (min.x <= origin.x && origin.x <= max.x && min.y <= origin.y && origin.y <= max.y &&
        min.z <= origin.z && origin.z <= max.z) {
        hit = origin;
        distance = 0.0f;
        return 1;
    }

    int accepted = 0;
    float best = 0.0f;
    K_Vector3 bestPoint;
    for (int i = 0; i < 3; ++i) {
        float t = candidate[i];
        // Distances compare with their sign, so -4 beats 3. Once a hit is accepted, a NaN
        // candidate also fails t < best and is skipped here.
        if (accepted && !(t < best)) continue;
        K_Vector3 p(origin.x + t * direction.x, origin.y + t * direction.y,
                    origin.z + t * direction.z);
        // A plane crossing counts only if it lies on the box in all three axes. The tolerance is
        // needed because origin + t * direction seldom lands exactly on the face after rounding.
        if (p.x >= min.x - 0.0001 && p.x <= max.x + 0.0001 && p.y >= min.y - 0.0001 &&
            p.y <= max.y + 0.0001 && p.z >= min.z - 0.0001 && p.z <= max.z + 0.0001) {
            accepted = 1;
            best = t;
            bestPoint = p;
        }
    }
    if (!accepted) return 0;
    hit = bestPoint;
    distance = best;
    return 1;
}

int IntersectSegmentBox(const K_Vector3& start, const K_Vector3& end, const K_Vector3& min,
                        const K_Vector3& max, K_Vector3& hit) {
    K_Vector3 delta = end - start;
    float length = delta.Length();
    if (length == 0.0f) return 0;
    K_Vector3 point;
    float distance;
    // Dividing by the length makes the direction a unit vector, so the returned distance is in the
    // same units as length and can be compared with it. The zero-length test above must come
    // first.
    if (!IntersectRayBox(start, delta / length, min, max, point, distance)) return 0;
    if (!(distance >= 0.0f && distance <= length)) return 0;
    hit = point;
    return 1;
}

int IntersectSegmentTriangle(const K_Vector3& start, const K_Vector3& end, const K_Vector3& c0,
                             const K_Vector3& c1, const K_Vector3& c2, const K_Plane& plane,
                             K_Vector3& point) {
    float d0 = plane.DistanceTo(start);
    float d1 = plane.DistanceTo(end);
    if ((d0 > 0.0f && d1 > 0.0f) || (d0 < 0.0f && d1 < 0.0f)) return 0;
    // Here d0 and d1 are not of one strict sign, so with d0 not 0, d0 - d1 is not 0 either.
    if (d0 != 0.0f) {
        // The signed distances give the crossing's share of the segment: d0 = 2 and d1 = -6 put it
        // at 2 / 8, a quarter of the way from start.
        float denominator = d0 - d1;
        point.Set(start.x + (end.x - start.x) * d0 / denominator,
                  start.y + (end.y - start.y) * d0 / denominator,
                  start.z + (end.z - start.z) * d0 / denominator);
    } else {
        point = start;
    }
    return IsPointInTriangle(point, c0, c1, c2, plane);
}

int IsPointInTriangle(const K_Vector3& point, const K_Vector3& c0, const K_Vector3& c1,
                      const K_Vector3& c2, const K_Plane& plane) {
    // Only the size of each normal component matters, so a triangle facing either way projects
    // alike. A normal of (0, 1, 0) drops y, sorts on x and uses z as second axis. The point's
    // distance from the plane is never looked at: callers must pass a point already on it.
    const float a = plane.a < 0.0f ? -plane.a : plane.a;
    const float b = plane.b < 0.0f ? -plane.b : plane.b;
    const float c = plane.c < 0.0f ? -plane.c : plane.c;
    int sortAxis, secondAxis;
    if (a > b && a > c)
        sortAxis = 1, secondAxis = 2;
    else if (b > a && b > c)
        sortAxis = 0, secondAxis = 2;
    else
        sortAxis = 0, secondAxis = 1;

    TrianglePoint2 low = {Axis(c0, sortAxis), Axis(c0, secondAxis)};
    TrianglePoint2 middle = {Axis(c1, sortAxis), Axis(c1, secondAxis)};
    TrianglePoint2 high = {Axis(c2, sortAxis), Axis(c2, secondAxis)};
    // Ordered by u; vertices with equal u keep their corner order.
    if (middle.u < low.u) std::swap(low, middle);
    if (high.u < middle.u) std::swap(middle, high);
    // The second swap can bring a smaller vertex into the middle, so the first pair is compared
    // again: 3, 2, 1 becomes 2, 3, 1, then 2, 1, 3, then 1, 2, 3.
    if (middle.u < low.u) std::swap(low, middle);

    const float u = Axis(point, sortAxis);
    const float v = Axis(point, secondAxis);
    if (u < low.u - 1e-6 || u > high.u + 1e-6) return 0;
    if (low.u == middle.u && middle.u == high.u) return 0;
    if (low.v == middle.v && middle.v == high.v) return 0;

    float bound1, bound2;
    // The middle vertex splits the triangle into two parts, each bounded by the long edge low-high
    // and one short edge. For (0, 0), (2, 4), (4, 0) at u = 3 the short edge gives 2 and the long
    // edge 0, so v must lie in 0..2. If the short edge has one single u, its two ends are the
    // bounds.
    if (u >= middle.u) {
        if (middle.u == high.u) {
            bound1 = middle.v;
            bound2 = high.v;
        } else {
            bound1 = EdgeAt(middle, high, u);
            bound2 = EdgeAt(low, high, u);
        }
    } else {
        if (low.u == middle.u) {
            bound1 = low.v;
            bound2 = middle.v;
        } else {
            bound1 = EdgeAt(low, middle, u);
            bound2 = EdgeAt(low, high, u);
        }
    }
    const float lower = bound1 < bound2 ? bound1 : bound2;
    const float upper = bound1 < bound2 ? bound2 : bound1;
    return v >= lower - 1e-6 && v <= upper + 1e-6;
}

void K_SetBoundingVolumeRenderHooks(const K_BoundingVolumeRenderHooks* pHooks) {
    if (pHooks)
        g_BoundingVolumeRenderHooks = *pHooks;
    else
        g_BoundingVolumeRenderHooks = {nullptr, nullptr, nullptr};
}

const K_BoundingVolumeRenderHooks& K_GetBoundingVolumeRenderHooks() {
    const K_BoundingVolumeRenderHooks& hooks = g_BoundingVolumeRenderHooks;
    // All three pointers are required, whichever one the caller wants, so a partly filled table is
    // accepted by the setter but is fatal at the first use here.
    if (!hooks.pIsAnyPointInside || !hooks.pSetWorldMatrix || !hooks.pDrawDebugBox)
        K_FATAL(u"Bounding volumes used for drawing before the rasterizer installed its hooks.");
    return g_BoundingVolumeRenderHooks;
}
