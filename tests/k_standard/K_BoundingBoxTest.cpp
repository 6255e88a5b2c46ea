// The axis-aligned box and the free ray, segment and triangle tests, as tables of cases whose
// answers were worked out by hand from the geometry.
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"
#include "support/TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace bounding_box_test {
K_Vector3 V(float x, float y, float z) {
    return K_Vector3(x, y, z);
}

// Compares each axis on its own, so a failure shows which component is off.
void ExpectVectorNear(const K_Vector3& v, const K_Vector3& expected, float tolerance) {
    EXPECT_NEAR(v.x, expected.x, tolerance);
    EXPECT_NEAR(v.y, expected.y, tolerance);
    EXPECT_NEAR(v.z, expected.z, tolerance);
}

// A marker no test answer can equal, to see whether an out value was written.
const K_Vector3 kUntouched(-777.0f, -777.0f, -777.0f);

// The four values follow a*x + b*y + c*z + d = 0, so the plane x = 1 is written (1, 0, 0, -1).
K_Plane PlaneOf(float a, float b, float c, float d) {
    K_Plane plane;
    plane.a = a, plane.b = b, plane.c = c, plane.d = d;
    return plane;
}

TEST(KBoundingBox, ContainsPointIncludesFacesAndSphereTouchingAFaceIntersects) {
    // min (0, 1, 2), max (2, 3, 4)
    const K_BoundingBox box(V(1, 2, 3), V(1, 1, 1));
    struct PointCase {
        K_Vector3 p;
        int inside;
    };
    // The first three points are the centre and the two extreme corners, which must count as
    // inside. Each of the last three leaves the box on a single axis, so x, y and z are each
    // tested alone.
    const PointCase points[] = {
        {V(1, 2, 3), 1},      {V(0, 1, 2), 1},      {V(2, 3, 4), 1},     {V(2, 2, 3), 1},
        {V(2.001f, 2, 3), 0}, {V(1, 0.999f, 3), 0}, {V(1, 2, 4.01f), 0},
    };
    for (const PointCase& c : points)
        EXPECT_EQ(box.ContainsPoint(c.p.x, c.p.y, c.p.z), c.inside)
            << c.p.x << ", " << c.p.y << ", " << c.p.z;

    // The box stores a centre and half extents, so the corners are derived: on x, 1 - 1 = 0 and 1
    // + 1 = 2.
    K_Vector3 min, max;
    box.GetMinMax(min, max);
    EXPECT_EQ(min, V(0, 1, 2));
    EXPECT_EQ(max, V(2, 3, 4));

    // Unit cube about the origin: squared distances summed over the axes outside.
    const K_BoundingBox cube(V(0, 0, 0), V(1, 1, 1));
    struct SphereCase {
        K_Vector3 centre;
        float radius;
        int hit;
    };
    // Only axes on which the centre lies outside the cube add to the squared distance. For (3, 0,
    // 0) that is (3 - 1)^2 = 4, equal to 2.0 squared, and equality counts as a hit. For (0, -4, 0)
    // the gap is 3, just more than the radius 2.999.
    const SphereCase spheres[] = {
        {V(3, 0, 0), 2.0f, 1},     // touches the face x = 1 exactly
        {V(3, 0, 0), 1.999f, 0},   //
        {V(2, 2, 2), 2.0f, 1},     // corner at squared distance 3 <= 4
        {V(2, 2, 2), 1.7f, 0},     // 2.89 < 3
        {V(-1.5f, 0, 0), 0.5f, 1}, // (d + h)^2 side
        {V(0.5f, 0, 0), 0.0f, 1},  // centre inside, no radius
        {V(0, -4, 0), 2.999f, 0},
    };
    for (const SphereCase& c : spheres)
        EXPECT_EQ(cube.IntersectsSphere(c.centre, c.radius), c.hit)
            << c.centre.x << ", " << c.centre.y << ", " << c.centre.z << " r " << c.radius;

    // Reset must clear the half extents along with the centre, which leaves a box of no size at
    // the origin.
    K_BoundingBox copy;
    copy = box;
    EXPECT_EQ(copy.m_Centre, box.m_Centre);
    EXPECT_EQ(copy.m_HalfExtents, box.m_HalfExtents);
    copy.Reset();
    EXPECT_EQ(copy.m_Centre, V(0, 0, 0));
    EXPECT_EQ(copy.m_HalfExtents, V(0, 0, 0));
}

// The ray is treated as a line without ends, so the distance can be negative, and the crossing
// nearest the origin wins whichever side it is on. The distance counts multiples of the direction,
// which is not normalised: from (-1, -1, 1) along (1, 1, 0) the point (0, 0, 1) is at 1, not at
// the square root of 2.
TEST(KIntersectRayBox, NearestCrossingOnTheWholeLine) {
    const K_Vector3 min(0, 0, 0), max(2, 2, 2);
    struct RayCase {
        const char* name;
        K_Vector3 origin, direction;
        int hit;
        K_Vector3 point;
        float distance;
    };
    // A crossing of a face's plane counts only if the point lies on the box. From (-1, -3, 1)
    // along (1, 1, 0) the plane x = 0 is met at distance 1 in (0, -2, 1), which is off the box, so
    // the answer is y = 0 at distance 3. From (-2, -1, 1) the plane y = 0 comes first, at distance
    // 1 in (-1, 0, 1), and is passed over for x = 0 at distance 2.
    const RayCase cases[] = {
        {"inside: the origin", V(1, 1, 1), V(1, 0, 0), 1, V(1, 1, 1), 0.0f},
        {"on a face counts as inside", V(0, 1, 1), V(-1, 0, 0), 1, V(0, 1, 1), 0.0f},
        {"straight in", V(-3, 1, 1), V(1, 0, 0), 1, V(0, 1, 1), 3.0f},
        {"pointing away: behind the origin", V(-3, 1, 1), V(-1, 0, 0), 1, V(0, 1, 1), -3.0f},
        {"parallel to a face, outside", V(-3, 5, 1), V(1, 0, 0), 0, K_Vector3(), 0.0f},
        {"over an edge: first axis wins a tie", V(-1, -1, 1), V(1, 1, 0), 1, V(0, 0, 1), 1.0f},
        {"x crossing misses, y crossing hits", V(-1, -3, 1), V(1, 1, 0), 1, V(2, 0, 1), 3.0f},
        {"within 0.0001 of a face", V(-1, 2.00005f, 1), V(1, 0, 0), 1, V(0, 2.00005f, 1), 1.0f},
        {"beyond 0.0001 of a face", V(-1, 2.0002f, 1), V(1, 0, 0), 0, K_Vector3(), 0.0f},
        {"a nearer crossing off the box is passed over", V(-2, -1, 1), V(1, 1, 0), 1, V(0, 1, 1),
         2.0f},
    };
    for (const RayCase& c : cases) {
        K_Vector3 hit = kUntouched;
        float distance = -555.0f;
        EXPECT_EQ(IntersectRayBox(c.origin, c.direction, min, max, hit, distance), c.hit) << c.name;
        if (c.hit) {
            ExpectVectorNear(hit, c.point, 1e-6f);
            EXPECT_FLOAT_EQ(distance, c.distance) << c.name;
        } else {
            // A miss must leave both out values alone, so callers may keep an earlier result in
            // them.
            EXPECT_EQ(hit, kUntouched) << c.name;
            EXPECT_EQ(distance, -555.0f) << c.name;
        }
    }
}

TEST(KIntersectRayBox, SegmentCountsOnlyHitsBetweenItsEnds) {
    const K_Vector3 min(0, 0, 0), max(2, 2, 2);
    // Centre 1 and half extent 1 on each axis give the range 0 to 2, so the member function and
    // the free function can be held to the same table.
    const K_BoundingBox box(V(1, 1, 1), V(1, 1, 1)); // the same box
    struct SegmentCase {
        const char* name;
        K_Vector3 start, end;
        int hit;
        K_Vector3 point;
    };
    // Both ends belong to the segment, so one that stops on the face still hits. A segment of no
    // length has no direction and reports no hit, even when its point is inside the box.
    const SegmentCase cases[] = {
        {"through", V(-1, 1, 1), V(3, 1, 1), 1, V(0, 1, 1)},
        {"box behind the start", V(3, 1, 1), V(5, 1, 1), 0, K_Vector3()},
        {"ends short of the box", V(-3, 1, 1), V(-1, 1, 1), 0, K_Vector3()},
        {"ends on the face", V(-3, 1, 1), V(0, 1, 1), 1, V(0, 1, 1)},
        {"starts inside", V(1, 1, 1), V(5, 1, 1), 1, V(1, 1, 1)},
        {"start equals end, inside", V(1, 1, 1), V(1, 1, 1), 0, K_Vector3()},
        {"start equals end, outside", V(5, 1, 1), V(5, 1, 1), 0, K_Vector3()},
        {"diagonal in", V(-1, -1, -1), V(2, 2, 2), 1, V(0, 0, 0)},
    };
    for (const SegmentCase& c : cases) {
        K_Vector3 hit = kUntouched;
        EXPECT_EQ(IntersectSegmentBox(c.start, c.end, min, max, hit), c.hit) << c.name;
        if (c.hit)
            ExpectVectorNear(hit, c.point, 1e-6f);
        else
            EXPECT_EQ(hit, kUntouched) << c.name;
        K_Vector3 boxHit = kUntouched;
        EXPECT_EQ(box.IntersectSegment(c.start, c.end, boxHit), c.hit) << c.name;
        if (c.hit) ExpectVectorNear(boxHit, c.point, 1e-6f);
    }

    K_Vector3 hit;
    // The line crosses z = 2 at distance 7 and z = 0 at distance 9; the nearer face is the one
    // reported.
    ASSERT_EQ(box.IntersectRay(V(1, 1, 9), V(0, 0, -1), hit), 1);
    EXPECT_EQ(hit, V(1, 1, 2));
}

// Unlike the segment test, this one answers 1 for a point at the centre too, where there is no
// direction to travel in.
TEST(KBoundingBox, SurfacePointTowardTheCentre) {
    const K_BoundingBox box(V(0, 0, 0), V(1, 1, 1));
    struct TowardCase {
        K_Vector3 point, expected;
    };
    // From (4, 4, 0) the path to the centre meets x = 1 and y = 1 together, so the answer lies on
    // the edge they share.
    const TowardCase cases[] = {
        {V(5, 0, 0), V(1, 0, 0)},       {V(0, 0, -3), V(0, 0, -1)},
        {V(4, 4, 0), V(1, 1, 0)},       // along the diagonal onto the edge
        {V(0.5f, 0, 0), V(0.5f, 0, 0)}, // inside: the point itself
        {V(0, 0, 0), V(0, 0, 0)},       // the centre: inside as well
    };
    for (const TowardCase& c : cases) {
        K_Vector3 hit = kUntouched;
        ASSERT_EQ(box.SurfacePointToward(c.point, hit), 1);
        ExpectVectorNear(hit, c.expected, 1e-5f);
    }
}

// Two questions are answered separately: where the segment meets the plane, and whether that point
// is inside the triangle. A return value of 0 therefore doesn't mean that the point is unset.
TEST(KIntersectSegmentTriangle, CrossingPointAndTwoDimensionalInsideTest) {
    // Right triangle in the plane z = 0 with legs of 4 along x and y.
    const K_Vector3 c0(0, 0, 0), c1(4, 0, 0), c2(0, 4, 0);
    const K_Plane ground = PlaneOf(0, 0, 1, 0);
    struct SegmentCase {
        const char* name;
        K_Vector3 start, end;
        int inside;
        // True whenever the segment meets the plane, even outside the triangle. The point stays
        // untouched only when both ends lie strictly on the same side.
        bool written;
        K_Vector3 point;
    };
    // The crossing is found from the ends' distances to the plane. From z = 3 to z = -1 it lies 3
    // / (3 + 1) = 0.75 of the way along, so x is 0.75 * 4 = 3. An end on the plane is itself the
    // crossing, wherever the other end lies.
    const SegmentCase cases[] = {
        {"crosses inside", V(1, 1, 1), V(1, 1, -1), 1, true, V(1, 1, 0)},
        {"crosses at a quarter", V(0, 0, 3), V(4, 0, -1), 1, true, V(3, 0, 0)},
        {"crosses outside", V(3, 3, 1), V(3, 3, -1), 0, true, V(3, 3, 0)},
        {"crosses on the long edge", V(2, 2, 1), V(2, 2, -1), 1, true, V(2, 2, 0)},
        {"start on the plane", V(1, 1, 0), V(9, 9, 5), 1, true, V(1, 1, 0)},
        {"end on the plane", V(1, 2, 2), V(1, 2, 0), 1, true, V(1, 2, 0)},
        {"both above", V(1, 1, 1), V(1, 1, 2), 0, false, K_Vector3()},
        {"both below", V(1, 1, -1), V(1, 1, -2), 0, false, K_Vector3()},
    };
    for (const SegmentCase& c : cases) {
        K_Vector3 point = kUntouched;
        EXPECT_EQ(IntersectSegmentTriangle(c.start, c.end, c0, c1, c2, ground, point), c.inside)
            << c.name;
        if (c.written)
            ExpectVectorNear(point, c.point, 1e-6f);
        else
            EXPECT_EQ(point, kUntouched) << c.name;
    }
}

// The test works in two dimensions: the axis with the largest normal component is dropped, the
// corners are sorted along one remaining axis, and the point's other coordinate must lie between
// the two edges at that place.
TEST(KIntersectSegmentTriangle, PointInTriangleDropsTheNormalsLargestAxis) {
    struct TriangleCase {
        const char* name;
        K_Vector3 c0, c1, c2;
        K_Plane plane;
        // Need not lie on the plane, because the dropped axis isn't looked at: x = 50 still counts
        // as inside a triangle at x = 1.
        K_Vector3 point;
        int inside;
    };
    const K_Plane up = PlaneOf(0, 0, 1, 0);
    // The size of a normal component decides, not its sign: (-3, 1, 1) drops x. For the corners
    // (0, 0), (4, 0), (4, 4) and a point at x = 2, the edges give y = 0 and y = 2, so y = 1 is
    // inside and y = 3 is above. On the long edge from (4, 0) to (0, 4) the bound at x = 2 is y =
    // 2, so 2.0000005 passes within the 1e-6 margin and 2.00001 does not.
    const TriangleCase cases[] = {
        // Plane x = 1: y is the sort axis and z the second.
        {"x plane inside", V(1, 0, 0), V(1, 2, 0), V(1, 0, 2), PlaneOf(1, 0, 0, -1),
         V(1, 0.5f, 0.5f), 1},
        {"x plane outside", V(1, 0, 0), V(1, 2, 0), V(1, 0, 2), PlaneOf(1, 0, 0, -1),
         V(1, 1.5f, 1.5f), 0},
        {"x plane x ignored", V(1, 0, 0), V(1, 2, 0), V(1, 0, 2), PlaneOf(-3, 1, 1, 3),
         V(50, 0.5f, 0.5f), 1},
        // Plane y = 0: x and z.
        {"y plane inside", V(0, 0, 0), V(2, 0, 0), V(0, 0, 2), PlaneOf(0, -1, 0, 0),
         V(0.5f, 0, 0.5f), 1},
        {"y plane outside", V(0, 0, 0), V(2, 0, 0), V(0, 0, 2), PlaneOf(0, -1, 0, 0),
         V(1.5f, 0, 1.5f), 0},
        // Plane z = 0: x and y. Middle and high share x = 4: bounds are their own y values.
        {"shared high x, between", V(0, 0, 0), V(4, 0, 0), V(4, 4, 0), up, V(4, 2, 0), 1},
        {"shared high x, above", V(0, 0, 0), V(4, 0, 0), V(4, 4, 0), up, V(4, 5, 0), 0},
        {"before the middle, inside", V(0, 0, 0), V(4, 0, 0), V(4, 4, 0), up, V(2, 1, 0), 1},
        {"before the middle, above", V(0, 0, 0), V(4, 0, 0), V(4, 4, 0), up, V(2, 3, 0), 0},
        // Low and middle share x = 0: a point just before them uses their own y values.
        {"shared low x, within 1e-6", V(0, 0, 0), V(4, 0, 0), V(0, 4, 0), up, V(-5e-7f, 2, 0), 1},
        {"before the triangle", V(0, 0, 0), V(4, 0, 0), V(0, 4, 0), up, V(-1e-5f, 2, 0), 0},
        {"past the triangle", V(0, 0, 0), V(4, 0, 0), V(0, 4, 0), up, V(4.00001f, 0, 0), 0},
        {"within 1e-6 of the long edge", V(0, 0, 0), V(4, 0, 0), V(0, 4, 0), up,
         V(2, 2.0000005f, 0), 1},
        {"1e-5 beyond the long edge", V(0, 0, 0), V(4, 0, 0), V(0, 4, 0), up, V(2, 2.00001f, 0), 0},
        // Degenerate in two dimensions: contains nothing, not even its own corners.
        {"one value on the sort axis", V(0, 0, 0), V(0, 1, 0), V(0, 2, 0), up, V(0, 1, 0), 0},
        {"one value on the second axis", V(0, 0, 0), V(1, 0, 0), V(2, 0, 0), up, V(1, 0, 0), 0},
        // Vertex order does not matter.
        {"reversed corners", V(0, 4, 0), V(4, 0, 0), V(0, 0, 0), up, V(1, 1, 0), 1},
    };
    for (const TriangleCase& c : cases)
        EXPECT_EQ(IsPointInTriangle(c.point, c.c0, c.c1, c.c2, c.plane), c.inside) << c.name;
}

// The recorders below are plain functions with no object to keep state in, so what they receive,
// and the answer to give back, is held in these globals.
std::vector<K_Vector3> g_FrustumPoints;
int g_FrustumAnswer = 0;
K_Matrix g_WorldMatrix;
std::vector<float> g_DebugBoxes; // x, y, z size and the colour's packed word, per box

// Copies the eight points, as the caller's array may be gone by the time the test looks. Each call
// replaces the points of the one before.
int RecordFrustumTest(const K_Vector3 points[8]) {
    g_FrustumPoints.assign(points, points + 8);
    return g_FrustumAnswer;
}
void RecordWorldMatrix(const K_Matrix& matrix) {
    g_WorldMatrix = matrix;
}
void RecordDebugBox(float x, float y, float z, const K_Color& colour) {
    g_DebugBoxes.insert(g_DebugBoxes.end(), {x, y, z, float(colour.packed)});
}

TEST(KBoundingBox, IsInFrustumAsksTheRasterizerAboutTheEightCorners) {
    // The three entries are set by position, so their order must match the fields of the hook
    // structure.
    const K_BoundingVolumeRenderHooks hooks = {RecordFrustumTest, RecordWorldMatrix,
                                               RecordDebugBox};
    K_SetBoundingVolumeRenderHooks(&hooks);
    const K_BoundingBox box(V(10, 20, 30), V(1, 2, 3));
    // Both answers are tried to show that the hook's result is passed on unchanged, neither fixed
    // nor inverted.
    for (int answer : {1, 0}) {
        g_FrustumAnswer = answer;
        EXPECT_EQ(box.IsInFrustum(), answer);
    }
    // These are the eight sign combinations of 10 +- 1, 20 +- 2 and 30 +- 3.
    const std::vector<K_Vector3> corners = {V(11, 22, 33), V(11, 22, 27), V(11, 18, 33),
                                            V(11, 18, 27), V(9, 22, 33),  V(9, 22, 27),
                                            V(9, 18, 33),  V(9, 18, 27)};
    // The size must be checked first, because is_permutation is given no end for the second range
    // and reads as many corners as there are recorded points. The order of the corners is left
    // open.
    ASSERT_EQ(g_FrustumPoints.size(), 8u);
    EXPECT_TRUE(
        std::is_permutation(g_FrustumPoints.begin(), g_FrustumPoints.end(), corners.begin()));
    // Takes the hooks out before the local table goes out of scope, and sets up the case below,
    // which needs none to be installed.
    K_SetBoundingVolumeRenderHooks(nullptr);

    // Without a rasterizer there is no frustum to answer from: a program error, not a guess.
    testing_support::ClearBoxes();
    EXPECT_THROW(box.IsInFrustum(), testing_support::ExitRequested);
    // The boxes were cleared just before the call, so this one entry can only come from it.
    ASSERT_EQ(testing_support::Boxes().size(), 1u);
    EXPECT_EQ(testing_support::Boxes()[0].caption, "Korvath Fatal");
}

} // namespace bounding_box_test
