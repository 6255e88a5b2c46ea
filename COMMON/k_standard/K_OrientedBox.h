#pragma once
// A box turned by a rotation about its centre: the hit, pick and footprint boxes of models and
// buildings, read from model and level files as a 40-byte record. Plain value, owned by its
// user. The box's own axes are the world axes turned by m_Rotation.
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_Color;
class K_File;
class K_Matrix;

class K_OrientedBox {
public:
    // Stored record, little-endian floats: half extents x, y, z; centre x, y, z; rotation
    // w, x, y, z.
    static constexpr uint32_t kRecordSize = 40;

    K_Vector3 m_HalfExtents;
    K_Vector3 m_Centre;
    K_Quaternion m_Rotation; // identity by default

    K_OrientedBox() = default; // half extents and centre 0, rotation identity
    K_OrientedBox(const K_OrientedBox& other) = default;
    K_OrientedBox& operator=(const K_OrientedBox& other) = default;

    void Reset();
    void SetCentreAndSize(const K_Vector3& centre, const K_Vector3& size); // half = |size| / 2
    // Half extents |max - min| / 2 and centre min + half extents per axis (so min must not
    // exceed max); the rotation is kept.
    void SetMinMax(const K_Vector3& min, const K_Vector3& max);
    void SetMinMaxXYZ(float minX, float maxX, float minY, float maxY, float minZ, float maxZ);
    void ScaleExtents(const K_Vector3& scale);
    // Centre through the matrix as a point; rotation = rotation x the matrix's rotation.
    void Transform(const K_Matrix& matrix);

    // The record, as three reads (half extents, centre, rotation); 1 when all three succeed. A
    // short read leaves the parts read before it.
    int Read(K_File& file);
    int Write(K_File& file) const; // the same record; 1 when written

    // The eight world corners, (+x, +y, +z), (+x, +y, -z), (+x, -y, +z), ..., (-x, -y, -z) of the
    // half extents, into one scratch array shared by every oriented box: the next call overwrites
    // it, so callers copy what they keep.
    const K_Vector3* GetCorners() const;
    // The footprint widened by margin x sqrt(2) on every side, at the centre's height, as
    // (-x, -y), (+x, -y), (-x, +y), (+x, +y) of the box's own frame turned into the world.
    void GetGroundCorners(K_Vector3 corners[4], float margin) const;

    // Slab test in the box's frame on the whole line through the origin (the hit may lie behind
    // it); from inside, the exit point. direction is a unit vector. 1 on a hit, hit written only
    // then.
    int IntersectRay(const K_Vector3& origin, const K_Vector3& direction, K_Vector3& hit) const;
    // The ray test from start toward end, counted only when the hit lies within the segment's
    // bounds widened by 0.0001 (so a segment wholly inside misses: the exit lies beyond it).
    int IntersectSegment(const K_Vector3& start, const K_Vector3& end, K_Vector3& hit) const;
    int IntersectsSphere(const K_Vector3& centre, float radius) const; // touching counts
    // Where the line from the point toward the centre meets the box.
    int SurfacePointToward(const K_Vector3& point, K_Vector3& hit) const;
    // A wire box of the full size at the centre and rotation, through the rasterizer's hooks
    // (K_BoundingBox.h).
    void DrawDebug(const K_Color& colour) const;
};
