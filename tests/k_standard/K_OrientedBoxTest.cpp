// The oriented box: its stored record, its set-up and corners, and its ray, segment and sphere
// tests on a box turned a quarter turn about z, with answers worked out by hand.
#include "k_standard/K_BoundingBox.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace oriented_box_test {
K_Vector3 V(float x, float y, float z) {
    return K_Vector3(x, y, z);
}

K_Quaternion Q(float w, float x, float y, float z) {
    K_Quaternion q;
    q.w = w, q.x = x, q.y = y, q.z = z;
    return q;
}

// A quarter turn about z: (x, y, z) -> (-y, x, z).
const K_Quaternion kQuarterTurnZ = Q(0.70710677f, 0, 0, 0.70710677f);
const K_Vector3 kUntouched(-777.0f, -777.0f, -777.0f);

void ExpectVectorNear(const K_Vector3& v, const K_Vector3& expected, float tolerance,
                      const char* name = "") {
    EXPECT_NEAR(v.x, expected.x, tolerance) << name;
    EXPECT_NEAR(v.y, expected.y, tolerance) << name;
    EXPECT_NEAR(v.z, expected.z, tolerance) << name;
}

// World x 9..11, y -2..2, z -1..1: the long local x axis lies along world y.
K_OrientedBox TurnedBox() {
    K_OrientedBox box;
    box.m_HalfExtents = V(2, 1, 1);
    box.m_Centre = V(10, 0, 0);
    box.m_Rotation = kQuarterTurnZ;
    return box;
}

K_OrientedBox UnitBox() {
    K_OrientedBox box;
    box.m_HalfExtents = V(1, 1, 1);
    return box;
}

using testing_support::ScratchFile;

void PutFloat(std::vector<uint8_t>& bytes, float value) {
    const uint32_t word = std::bit_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(word >> (8 * i)));
}

TEST(KOrientedBox, RecordIsTenLittleEndianFloatsAndShortReadsFail) {
    ScratchFile file("oriented_box_record");
    K_OrientedBox box;
    box.m_HalfExtents = V(1, 2, 3);
    box.m_Centre = V(-4, 5.5f, 0.25f);
    box.m_Rotation = Q(0.5f, -0.5f, 0.5f, -0.5f);
    {
        K_File out;
        ASSERT_EQ(out.Create(file.Path()), 1);
        ASSERT_EQ(box.Write(out), 1);
    }
    std::vector<uint8_t> expected;
    for (float f : {1.0f, 2.0f, 3.0f, -4.0f, 5.5f, 0.25f, 0.5f, -0.5f, 0.5f, -0.5f})
        PutFloat(expected, f);
    const std::vector<uint8_t> written = file.ReadBytes();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(written.size(), size_t(K_OrientedBox::kRecordSize));

    {
        K_File in;
        ASSERT_EQ(in.Open(file.Path()), 1);
        K_OrientedBox read;
        ASSERT_EQ(read.Read(in), 1);
        EXPECT_EQ(read.m_HalfExtents, box.m_HalfExtents);
        EXPECT_EQ(read.m_Centre, box.m_Centre);
        EXPECT_EQ(read.m_Rotation, box.m_Rotation);
    }

    // Three reads: each part is kept once read, and the record counts only when all three are.
    struct ShortCase {
        size_t bytes;
        bool halfExtents, centre;
    };
    const ShortCase cases[] = {{0, false, false}, {11, false, false}, {12, true, false},
                               {23, true, false}, {24, true, true},   {39, true, true}};
    for (const ShortCase& c : cases) {
        file.WriteBytes(std::vector<uint8_t>(expected.begin(), expected.begin() + c.bytes));
        K_File in;
        ASSERT_EQ(in.Open(file.Path()), 1) << c.bytes;
        K_OrientedBox read;
        EXPECT_EQ(read.Read(in), 0) << c.bytes;
        EXPECT_EQ(read.m_HalfExtents, c.halfExtents ? box.m_HalfExtents : V(0, 0, 0)) << c.bytes;
        EXPECT_EQ(read.m_Centre, c.centre ? box.m_Centre : V(0, 0, 0)) << c.bytes;
        EXPECT_EQ(read.m_Rotation, K_Quaternion()) << c.bytes;
    }
}

TEST(KOrientedBox, SetUpFromSizesAndExtremes) {
    K_OrientedBox box;
    box.m_Rotation = kQuarterTurnZ;
    box.SetCentreAndSize(V(1, 1, 1), V(-4, 2, 0));
    EXPECT_EQ(box.m_Centre, V(1, 1, 1));
    EXPECT_EQ(box.m_HalfExtents, V(2, 1, 0));

    box.SetMinMax(V(0, 0, 0), V(4, 2, 6));
    EXPECT_EQ(box.m_HalfExtents, V(2, 1, 3));
    EXPECT_EQ(box.m_Centre, V(2, 1, 3));
    EXPECT_EQ(box.m_Rotation, kQuarterTurnZ); // kept

    // min above max on x: the centre lands outside both values.
    box.SetMinMax(V(4, 0, 0), V(0, 2, 2));
    EXPECT_EQ(box.m_HalfExtents, V(2, 1, 1));
    EXPECT_EQ(box.m_Centre, V(6, 1, 1));

    box.SetMinMaxXYZ(-1, 3, 10, 11, -8, -2); // min x, max x, min y, max y, min z, max z
    EXPECT_EQ(box.m_HalfExtents, V(2, 0.5f, 3));
    EXPECT_EQ(box.m_Centre, V(1, 10.5f, -5));

    box.ScaleExtents(V(2, 0.5f, -1));
    EXPECT_EQ(box.m_HalfExtents, V(4, 0.25f, -3));

    K_OrientedBox copy;
    copy = box;
    EXPECT_EQ(copy.m_HalfExtents, box.m_HalfExtents);
    EXPECT_EQ(copy.m_Centre, box.m_Centre);
    EXPECT_EQ(copy.m_Rotation, box.m_Rotation);
    copy.Reset();
    EXPECT_EQ(copy.m_HalfExtents, V(0, 0, 0));
    EXPECT_EQ(copy.m_Centre, V(0, 0, 0));
    EXPECT_EQ(copy.m_Rotation, K_Quaternion());

    // A quarter turn about z and a lift of 5: the centre (1, 0, 0) goes to (0, 1, 5) and the
    // box takes the turn.
    K_OrientedBox moved;
    moved.m_Centre = V(1, 0, 0);
    moved.Transform(K_Matrix(V(0, 0, 5), kQuarterTurnZ));
    ExpectVectorNear(moved.m_Centre, V(0, 1, 5), 1e-6f);
    EXPECT_NEAR(std::abs(moved.m_Rotation.Dot(kQuarterTurnZ)), 1.0f, 1e-6f);
}

TEST(KOrientedBox, CornersTurnedAboutTheCentre) {
    K_OrientedBox box;
    box.m_HalfExtents = V(1, 2, 3);
    box.m_Centre = V(10, 20, 30);
    box.m_Rotation = kQuarterTurnZ;
    const K_Vector3 expected[8] = {V(8, 21, 33), V(8, 21, 27), V(12, 21, 33), V(12, 21, 27),
                                   V(8, 19, 33), V(8, 19, 27), V(12, 19, 33), V(12, 19, 27)};
    const K_Vector3* corners = box.GetCorners();
    for (int i = 0; i < 8; ++i) ExpectVectorNear(corners[i], expected[i], 1e-5f);

    // One scratch array for every box: the next call overwrites what the last one gave.
    K_OrientedBox other;
    other.m_HalfExtents = V(1, 1, 1);
    EXPECT_EQ(other.GetCorners(), corners);
    EXPECT_EQ(corners[7], V(-1, -1, -1));

    // Margin 1 widens each side by sqrt(2); the corners sit at the centre's height.
    box.m_Centre = V(0, 0, 5);
    K_Vector3 ground[4];
    box.GetGroundCorners(ground, 1.0f);
    const float a = 2.4142135f, b = 3.4142135f;      // 1 + sqrt 2, 2 + sqrt 2
    ExpectVectorNear(ground[0], V(b, -a, 5), 1e-5f); // (-a, -b) of the box turned
    ExpectVectorNear(ground[1], V(b, a, 5), 1e-5f);
    ExpectVectorNear(ground[2], V(-b, -a, 5), 1e-5f);
    ExpectVectorNear(ground[3], V(-b, a, 5), 1e-5f);
}

TEST(KOrientedBox, RayAndSegmentTests) {
    struct RayCase {
        const char* name;
        K_OrientedBox box;
        K_Vector3 origin, direction;
        int hit;
        K_Vector3 point;
    };
    const RayCase rays[] = {
        {"into the turned box along y", TurnedBox(), V(10, -5, 0), V(0, 1, 0), 1, V(10, -2, 0)},
        {"into the turned box along x", TurnedBox(), V(5, 1.5f, 0), V(1, 0, 0), 1, V(9, 1.5f, 0)},
        {"past the turned box", TurnedBox(), V(5, 2.5f, 0), V(1, 0, 0), 0, K_Vector3()},
        {"from inside: the exit", TurnedBox(), V(10, 0, 0), V(0, 1, 0), 1, V(10, 2, 0)},
        {"pointing away: behind the origin", TurnedBox(), V(10, 5, 0), V(0, 1, 0), 1, V(10, -2, 0)},
        {"straight in", UnitBox(), V(-5, 0.5f, 0.5f), V(1, 0, 0), 1, V(-1, 0.5f, 0.5f)},
        {"zero component, outside that slab", UnitBox(), V(-5, 3, 0), V(1, 0, 0), 0, K_Vector3()},
        {"slabs do not overlap", UnitBox(), V(-5, 0, 0), V(0.70710677f, 0.70710677f, 0), 0,
         K_Vector3()},
    };
    for (const RayCase& c : rays) {
        K_Vector3 hit = kUntouched;
        EXPECT_EQ(c.box.IntersectRay(c.origin, c.direction, hit), c.hit) << c.name;
        if (c.hit)
            ExpectVectorNear(hit, c.point, 1e-5f, c.name);
        else
            EXPECT_EQ(hit, kUntouched) << c.name;
    }

    struct SegmentCase {
        const char* name;
        K_Vector3 start, end;
        int hit;
        K_Vector3 point;
    };
    const SegmentCase segments[] = {
        {"through", V(-5, 0, 0), V(5, 0, 0), 1, V(-1, 0, 0)},
        {"wholly inside: the exit lies beyond", V(-0.5f, 0, 0), V(0.5f, 0, 0), 0, K_Vector3()},
        {"ends short", V(-5, 0, 0), V(-2, 0, 0), 0, K_Vector3()},
        {"box behind the start", V(5, 0, 0), V(8, 0, 0), 0, K_Vector3()},
        {"ends 0.00005 short of the face", V(-5, 0, 0), V(-1.00005f, 0, 0), 1, V(-1, 0, 0)},
        {"ends 0.001 short of the face", V(-5, 0, 0), V(-1.001f, 0, 0), 0, K_Vector3()},
        {"ground segment across", V(-3, -3, 0), V(3, 3, 0), 1, V(-1, -1, 0)},
    };
    const K_OrientedBox unit = UnitBox();
    for (const SegmentCase& c : segments) {
        K_Vector3 hit = kUntouched;
        EXPECT_EQ(unit.IntersectSegment(c.start, c.end, hit), c.hit) << c.name;
        if (c.hit)
            ExpectVectorNear(hit, c.point, 1e-5f, c.name);
        else
            EXPECT_EQ(hit, kUntouched) << c.name;
    }

    struct TowardCase {
        K_OrientedBox box;
        K_Vector3 point, expected;
    };
    const TowardCase towards[] = {
        {UnitBox(), V(0, 0, 5), V(0, 0, 1)},
        {UnitBox(), V(0, 0, 0), V(0, 1, 0)},     // the centre: along (0, 1, 0) to the exit
        {UnitBox(), V(0.5f, 0, 0), V(-1, 0, 0)}, // inside: the exit beyond the centre
        {TurnedBox(), V(10, 7, 0), V(10, 2, 0)},
    };
    for (const TowardCase& c : towards) {
        K_Vector3 hit = kUntouched;
        ASSERT_EQ(c.box.SurfacePointToward(c.point, hit), 1);
        ExpectVectorNear(hit, c.expected, 1e-5f);
    }
}

TEST(KOrientedBox, SphereTestInTheBoxFrame) {
    struct SphereCase {
        const char* name;
        K_Vector3 centre;
        float radius;
        int hit;
    };
    const SphereCase cases[] = {
        {"beside the long side, reaching", V(10, 3, 0), 1.001f, 1},
        {"beside the long side, short", V(10, 3, 0), 0.999f, 0},
        {"beside the short side, reaching", V(12, 0, 0), 1.001f, 1},
        {"beside the short side, short", V(12, 0, 0), 0.999f, 0},
        {"off the corner, reaching", V(12, 3, 0), 1.415f, 1}, // squared distance 2
        {"off the corner, short", V(12, 3, 0), 1.414f, 0},
        {"at the centre", V(10, 0, 0), 0.0f, 1},
    };
    const K_OrientedBox box = TurnedBox();
    for (const SphereCase& c : cases)
        EXPECT_EQ(box.IntersectsSphere(c.centre, c.radius), c.hit) << c.name;

    // A rotation word that turns the box into a plane (only corrupt data holds one) has no box
    // frame: nothing touches it, not even a sphere around its centre.
    K_OrientedBox flat = UnitBox();
    flat.m_Rotation = Q(0, 0.70710677f, 0, 0);
    EXPECT_EQ(flat.IntersectsSphere(V(0, 0, 0), 5.0f), 0);
}

K_Matrix g_WorldMatrix;
std::vector<float> g_DebugBox;
uint32_t g_DebugColour = 0;

int NoFrustum(const K_Vector3*) {
    return 0;
}
void RecordWorldMatrix(const K_Matrix& matrix) {
    g_WorldMatrix = matrix;
}
void RecordDebugBox(float x, float y, float z, const K_Color& colour) {
    g_DebugBox = {x, y, z};
    g_DebugColour = colour.packed;
}

TEST(KOrientedBox, DrawDebugPlacesAFullSizeBoxThroughTheRasterizer) {
    const K_BoundingVolumeRenderHooks hooks = {NoFrustum, RecordWorldMatrix, RecordDebugBox};
    K_SetBoundingVolumeRenderHooks(&hooks);
    K_OrientedBox box;
    box.m_HalfExtents = V(1, 2, 3);
    box.m_Centre = V(10, 20, 30);
    box.m_Rotation = kQuarterTurnZ;
    box.DrawDebug(K_Color::Red);
    K_SetBoundingVolumeRenderHooks(nullptr);

    EXPECT_EQ(g_DebugBox, (std::vector<float>{2, 4, 6}));
    EXPECT_EQ(g_DebugColour, 0xFFFF0000u);
    // Row vectors: row 0 is where the box's x axis points (world y), row 3 the centre.
    K_Vector3 xAxis, yAxis, zAxis, translation;
    g_WorldMatrix.GetAxes(xAxis, yAxis, zAxis);
    g_WorldMatrix.GetTranslation(translation);
    ExpectVectorNear(xAxis, V(0, 1, 0), 1e-6f);
    ExpectVectorNear(yAxis, V(-1, 0, 0), 1e-6f);
    ExpectVectorNear(zAxis, V(0, 0, 1), 1e-6f);
    EXPECT_EQ(translation, V(10, 20, 30));
}

} // namespace oriented_box_test
