#pragma once
// The axis-aligned box with which world objects, buildings and interface elements are picked,
// collided and culled, and the free ray, segment and triangle tests the terrain queries use.
// Plain value, owned by its user. Floats in world units; constant tolerances are compared in
// double, as written, so that every peer gets the same answers.
#include "k_standard/K_Vector.h"

class K_Color;
class K_Matrix;

class K_BoundingBox {
public:
    K_Vector3 m_HalfExtents; // min = centre - half extents, max = centre + half extents
    K_Vector3 m_Centre;

    K_BoundingBox() = default; // all zero
    K_BoundingBox(const K_Vector3& centre, const K_Vector3& halfExtents)
        : m_HalfExtents(halfExtents), m_Centre(centre) {}
    K_BoundingBox(const K_BoundingBox& other) = default;
    K_BoundingBox& operator=(const K_BoundingBox& other) = default;

    void Reset();
    void GetMinMax(K_Vector3& min, K_Vector3& max) const;
    int ContainsPoint(float x, float y, float z) const;                // faces included
    int IntersectsSphere(const K_Vector3& centre, float radius) const; // touching counts
    // IntersectRayBox on the whole line through the origin (the hit may lie behind it).
    int IntersectRay(const K_Vector3& origin, const K_Vector3& direction, K_Vector3& hit) const;
    int IntersectSegment(const K_Vector3& start, const K_Vector3& end, K_Vector3& hit) const;
    // Where the ray from the point toward the centre meets the box; a point inside is its own
    // answer.
    int SurfacePointToward(const K_Vector3& point, K_Vector3& hit) const;
    // Whether any of the eight corners lies inside the current view frustum.
    int IsInFrustum() const;
};

// Ray against the box min .. max. From inside: the origin at distance 0. Otherwise, of the
// crossings with the face planes facing the origin, the one of smallest distance that lies on the
// box (within 0.0001); the whole line is tested, so the distance may be negative. 1 on a hit,
// else 0 with hit and distance untouched.
int IntersectRayBox(const K_Vector3& origin, const K_Vector3& direction, const K_Vector3& min,
                    const K_Vector3& max, K_Vector3& hit, float& distance);
// The ray test from start toward end; the hit counts only between them. A segment of length 0
// misses. hit is written only on success.
int IntersectSegmentBox(const K_Vector3& start, const K_Vector3& end, const K_Vector3& min,
                        const K_Vector3& max, K_Vector3& hit);
// Where the segment crosses the triangle's plane (the start itself when it lies on the plane),
// written to point whenever the ends are not strictly on one side; 1 when that point lies in the
// triangle.
int IntersectSegmentTriangle(const K_Vector3& start, const K_Vector3& end, const K_Vector3& c0,
                             const K_Vector3& c1, const K_Vector3& c2, const K_Plane& plane,
                             K_Vector3& point);
// In the two dimensions left after dropping the axis of the normal's largest component, with a
// tolerance of 1e-6; a triangle that is a line or a point there contains nothing.
int IsPointInTriangle(const K_Vector3& point, const K_Vector3& c0, const K_Vector3& c1,
                      const K_Vector3& c2, const K_Plane& plane);

// The rasterizer services the bounding volumes call. This library sits below the rasterizer,
// so the rasterizer installs its functions when it starts and removes them (null) when it shuts
// down. Calling IsInFrustum or K_OrientedBox::DrawDebug with none installed is a program error:
// fatal, never a made-up answer.
struct K_BoundingVolumeRenderHooks {
    // The current view frustum's test: 1 when at least one of the eight points is inside.
    int (*pIsAnyPointInside)(const K_Vector3 points[8]);
    // Becomes the current world matrix.
    void (*pSetWorldMatrix)(const K_Matrix& matrix);
    // A wire box of the given full size centred on the current world matrix, debug material
    // "K_RUTBox".
    void (*pDrawDebugBox)(float sizeX, float sizeY, float sizeZ, const K_Color& colour);
};
void K_SetBoundingVolumeRenderHooks(const K_BoundingVolumeRenderHooks* pHooks); // copied
const K_BoundingVolumeRenderHooks& K_GetBoundingVolumeRenderHooks(); // fatal when none installed
