#pragma once
// A view volume that game code keeps and refreshes itself: the current camera's volume through
// the whole screen or through a rectangle of it (a drag-selection box), with tests for boxes,
// point sets and spheres. The front end keeps one of its own for the whole screen.
#include "K_Rasterizer/RasterTypes.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_Matrix;
class K_OrientedBox;

// Flags word of the tests: 0 visible, this when culled.
constexpr uint32_t kViewVolumeCulled = 0x00FFF000u;

class ViewFrustum {
public:
    int m_Valid;
    int m_Valid2;
    // Normal x, y, z and distance: signed distance = normal . point + distance; a point inside
    // has a negative distance to all six. Order: side (1, 0), side (3, 2), near, far,
    // side (2, 1), side (0, 3).
    float m_Planes[6][4];
    K_Vector3 m_Rays[5];      // unit rays from the eye: corners 0-3, then the centre
    K_Vector3 m_BoundsCentre; // of the eight corners
    K_Vector3 m_BoundsSize;   // maximum - minimum on each axis
    K_Vector3 m_Corners[8];   // corner rays at the near distance (0-3), then at the far (4-7)

    ViewFrustum();
    void Reset();

    // 1, or 0 with the object unchanged when the rasterizer is not ready. A zero size takes the
    // screen size (slot 31).
    int Update(const RasterRect* rectangle, unsigned screenWidth, unsigned screenHeight);
    // Builds the volume of a view (engine form) through the screen range x0..x1, y0..y1 (-1..1
    // is the whole screen); the flags are left as they are.
    void Build(const K_Matrix& view, const K_Vector3& eye, float halfWidth, float halfHeight,
               float nearZ, float farZ, float x0, float x1, float y0, float y1);

    int TestOrientedBox(const K_OrientedBox* box) const;
    // 1 (flags 0) at the first point inside all six planes, else 0 (flags kViewVolumeCulled).
    // A box enclosing the whole volume has no corner inside: not visible.
    int TestCorners(const K_Vector3 points[8], unsigned* flags) const;
    // 0 when every point lies outside one plane; else 1. Never culls what may be seen, so it is
    // the test for render culling.
    int TestBoxConservative(const K_Vector3 points[8]) const;
    // 0 outside; 1 with inside 0 when crossing; 1 with inside 1 when wholly inside.
    int TestSphere(const K_Vector3* centre, float radius, unsigned* inside) const;
    float Distance(int plane, const K_Vector3& point) const;
};
