/*
 * Builds a six-plane view volume from the rasterizer's current camera and tests points, boxes and
 * spheres against it. Update turns a pixel rectangle into a -1..1 screen range and passes it with
 * the camera to Build, which derives rays, corners, bounds and finally planes, each step using the
 * one before. The tests read only the planes, through Distance, and do not look at the valid
 * flags. The volume does not follow the camera, so Update has to be called again after the camera
 * moves.
 */
#include "K_Rasterizer/ViewFrustum.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"

#include <algorithm>
#include <cstring>

// File-local helpers; named so that the unity build keeps them apart from other files'.
namespace vf {

// The normal must have unit length for distances to be true lengths. Normal (0, 0, 1) through (0,
// 0, 5) stores -5, so a point at z = 3 gives -2, which is inside.
void SetPlane(float plane[4], const K_Vector3& normal, const K_Vector3& point) {
    plane[0] = normal.x;
    plane[1] = normal.y;
    plane[2] = normal.z;
    plane[3] = -DotProduct(normal, point);
}

} // namespace vf

ViewFrustum::ViewFrustum() {
    Reset();
}

void ViewFrustum::Reset() {
    m_Valid = 0;
    m_Valid2 = 0;
    // With zero planes each distance is 0: TestCorners then finds nothing inside, while
    // TestBoxConservative returns 1.
    std::memset(m_Planes, 0, sizeof(m_Planes));
    for (K_Vector3& ray : m_Rays) ray.Set(0.0f, 0.0f, 0.0f);
    m_BoundsCentre.Set(0.0f, 0.0f, 0.0f);
    m_BoundsSize.Set(0.0f, 0.0f, 0.0f);
    for (K_Vector3& corner : m_Corners) corner.Set(0.0f, 0.0f, 0.0f);
}

int ViewFrustum::Update(const RasterRect* rectangle, unsigned screenWidth, unsigned screenHeight) {
    if (!Rasterizer::IsReady()) return 0;
    m_Valid = 0;
    m_Valid2 = 0;
    // If either size is zero, both are replaced by the screen's.
    if ((screenWidth == 0 || screenHeight == 0) && RasterizerFuncTable.GetScreenSize) {
        uint32_t width = 0;
        uint32_t height = 0;
        RasterizerFuncTable.GetScreenSize(&width, &height);
        screenWidth = width;
        screenHeight = height;
    }
    // No screen to divide by: the volume stays as it was.
    if (screenWidth != 0 && screenHeight != 0) {
        const float halfWidth = static_cast<float>(screenWidth) * 0.5f;
        const float halfHeight = static_cast<float>(screenHeight) * 0.5f;
        float x0 = -1.0f;
        float x1 = 1.0f;
        float y0 = -1.0f;
        float y1 = 1.0f;
        if (rectangle) {
            // On an 800 x 600 screen, left 200 gives 200 / 400 - 1 = -0.5. Pixel rows grow
            // downwards but y upwards, so top 150 gives 1 - 150 / 300 = 0.5.
            x0 = static_cast<float>(rectangle->left) / halfWidth - 1.0f;
            x1 = static_cast<float>(rectangle->right) / halfWidth - 1.0f;
            y0 = 1.0f - static_cast<float>(rectangle->bottom) / halfHeight;
            y1 = 1.0f - static_cast<float>(rectangle->top) / halfHeight;
            // Accepts a rectangle dragged right to left or bottom to top.
            if (x1 < x0) std::swap(x0, x1);
            if (y1 < y0) std::swap(y0, y1);
        }
        Build(Rasterizer::GetViewMatrix(), Rasterizer::GetEye(), Rasterizer::GetNearHalfWidth(),
              Rasterizer::GetNearHalfHeight(), Rasterizer::GetNear(), Rasterizer::GetFar(), x0, x1,
              y0, y1);
    }
    m_Valid = 1;
    m_Valid2 = 1;
    return 1;
}

void ViewFrustum::Build(const K_Matrix& view, const K_Vector3& eye, float halfWidth,
                        float halfHeight, float nearZ, float farZ, float x0, float x1, float y0,
                        float y1) {
    // The columns of the view matrix's rotation part are the camera's axes in world space.
    const K_Vector3 r(view.m[0][0], view.m[1][0], view.m[2][0]);
    const K_Vector3 u(view.m[0][1], view.m[1][1], view.m[2][1]);
    const K_Vector3 d(view.m[0][2], view.m[1][2], view.m[2][2]);
    const float points[5][2] = {
        {x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {(x0 + x1) * 0.5f, (y0 + y1) * 0.5f}};
    for (int i = 0; i < 5; ++i) {
        // The half sizes are measured on the near plane, so they are added to a step of nearZ
        // forward.
        m_Rays[i] = d * nearZ + r * (points[i][0] * halfWidth) + u * (points[i][1] * halfHeight);
        m_Rays[i].Normalize();
    }
    for (int i = 0; i < 4; ++i) {
        // Distances run along each ray, not along the view direction: a corner ray 45 degrees off
        // the centre with farZ 100 ends only about 70.7 deep.
        m_Corners[i] = eye + m_Rays[i] * nearZ;
        m_Corners[4 + i] = eye + m_Rays[i] * farZ;
    }
    K_Vector3 minimum;
    K_Vector3 maximum;
    GetPointsBounds(m_Corners, 8, minimum, maximum);
    m_BoundsSize = maximum - minimum;
    m_BoundsCentre = minimum + m_BoundsSize * 0.5f;

    const K_Vector3& centre = m_Rays[4];
    // Each side plane passes through the eye and two adjacent corner rays; its normal is turned
    // to point away from the centre ray, out of the volume.
    auto side = [&](float plane[4], int a, int b) {
        K_Vector3 normal;
        normal.Cross(m_Rays[a], m_Rays[b]);
        normal.Normalize();
        if (DotProduct(normal, centre) > 0.0f) normal.Negate();
        vf::SetPlane(plane, normal, eye);
    };
    side(m_Planes[0], 1, 0);
    side(m_Planes[1], 3, 2);
    // Near and far planes stand square to the centre ray, which leans away from the view direction
    // for an off-centre rectangle. With nearZ 1 and farZ 100, a point 50 along that ray gives -49
    // and -50.
    vf::SetPlane(m_Planes[2], -centre, eye + centre * nearZ);
    vf::SetPlane(m_Planes[3], centre, eye + centre * farZ);
    side(m_Planes[4], 2, 1);
    side(m_Planes[5], 0, 3);
}

int ViewFrustum::TestOrientedBox(const K_OrientedBox* box) const {
    if (!box) return 0;
    K_Vector3 corners[8];
    int n = 0;
    for (float sx : {1.0f, -1.0f})
        for (float sy : {1.0f, -1.0f})
            for (float sz : {1.0f, -1.0f}) {
                K_Vector3 corner(sx * box->m_HalfExtents.x, sy * box->m_HalfExtents.y,
                                 sz * box->m_HalfExtents.z);
                // Rotated about the box's own centre first, then moved into the world.
                box->m_Rotation.RotateVector(corner);
                corners[n++] = corner + box->m_Centre;
            }
    return TestCorners(corners, nullptr);
}

float ViewFrustum::Distance(int plane, const K_Vector3& point) const {
    const float* p = m_Planes[plane];
    return p[0] * point.x + p[1] * point.y + p[2] * point.z + p[3];
}

int ViewFrustum::TestCorners(const K_Vector3 points[8], unsigned* flags) const {
    for (int i = 0; i < 8; ++i) {
        int inside = 1;
        // A point exactly on a plane counts as outside.
        for (int p = 0; p < 6 && inside; ++p) inside = Distance(p, points[i]) < 0.0f;
        if (inside) {
            if (flags) *flags = 0;
            return 1;
        }
    }
    if (flags) *flags = kViewVolumeCulled;
    return 0;
}

int ViewFrustum::TestBoxConservative(const K_Vector3 points[8]) const {
    for (int p = 0; p < 6; ++p) {
        int outside = 1;
        // Here a point on the plane keeps the box, as does one that is not outside this plane. A
        // box beyond an edge of the volume can pass if no single plane excludes it.
        for (int i = 0; i < 8 && outside; ++i) outside = Distance(p, points[i]) > 0.0f;
        if (outside) return 0;
    }
    return 1;
}

int ViewFrustum::TestSphere(const K_Vector3* centre, float radius, unsigned* inside) const {
    if (inside) *inside = 0;
    if (!centre) return 0;
    int wholly = 1;
    for (int p = 0; p < 6; ++p) {
        const float distance = Distance(p, *centre);
        // With radius 2, distance 3 is outside, -1 crosses the plane and -3 is wholly inside it. A
        // sphere just touching from outside, at distance 2, still counts as visible.
        if (distance > radius) return 0;
        if (distance > -radius) wholly = 0;
    }
    if (inside) *inside = static_cast<unsigned>(wholly);
    return 1;
}
