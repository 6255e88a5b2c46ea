// Poses against references worked out apart from the engine: a three-joint chain with 90-degree
// keys against matrices computed by hand, and a twelve-joint skeleton against a double-precision
// evaluation that finds keys by linear search and walks each joint's parent chain. Then the
// cross-fade weight and root motion across the end of a looping clip, both ways.
#include "formats/ModelWriter.h"
#include "models/JointAnimInstance.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace joint_instance_test {

// The axis may have any length but zero, since it is divided by its own length n. The half angle
// makes (0, 0, 1) with 90 degrees give w = z = sqrt(0.5).
K_Quaternion AxisAngle(double x, double y, double z, double angle) {
    const double n = std::sqrt(x * x + y * y + z * z);
    K_Quaternion q;
    q.w = float(std::cos(angle / 2));
    q.x = float(x / n * std::sin(angle / 2));
    q.y = float(y / n * std::sin(angle / 2));
    q.z = float(z / n * std::sin(angle / 2));
    return q;
}

// A skeleton of `parents` with one clip; every joint keyed with `keys` times unless it is in
// `unkeyed`.
std::unique_ptr<JointAnimData> MakeSkeleton(const std::vector<int>& parents,
                                            const std::vector<float>& times,
                                            const std::vector<bool>& keyed, float duration,
                                            uint32_t seed) {
    // Every random value comes from `seed`, so a failing pose can be repeated. C++ leaves the
    // order of several next() calls in one argument list open, so another compiler may give other
    // poses; the tests take their references from this same data.
    auto d = std::make_unique<JointAnimData>();
    const uint32_t n = uint32_t(parents.size());
    d->m_Joints.Allocate(n);
    d->m_DefaultPositions.resize(n);
    d->m_RestPositions.resize(n);
    d->m_RestRotations.resize(n);
    uint32_t state = seed;
    // A linear congruential step that relies on uint32_t wrapping. Bits 8 to 23 are scaled to -0.5
    // to 0.5, both ends included.
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        return float((state >> 8) & 0xFFFF) / 65535.0f - 0.5f;
    };
    for (uint32_t j = 0; j < n; ++j) {
        d->m_Joints[j].parent = parents[j];
        d->m_Joints[j].name.SetNarrow(("j" + std::to_string(j)).c_str());
        d->m_DefaultPositions[j].Set(next() * 2, next() * 2, 0.5f + next());
    }
    d->m_Clips.Allocate(1);
    JointClip& clip = d->m_Clips[0];
    clip.name.SetNarrow("clip");
    clip.duration = duration;
    clip.tracks.Allocate(n);
    for (uint32_t j = 0; j < n; ++j) {
        // The track stays as Allocate made it. ReferenceLocal treats a key count of zero as the
        // default position without rotation.
        if (!keyed[j]) continue;
        JointTrack& t = clip.tracks[j];
        t.keyCount = uint32_t(times.size());
        t.hasPositions = 1;
        t.hasRotations = 1;
        t.times = times;
        for (size_t k = 0; k < times.size(); ++k) {
            t.positions.push_back(K_Vector3(next() * 3, next() * 3, next() * 3));
            // Adding 0.7 holds the axis z between 0.2 and 1.2, so AxisAngle never divides by zero.
            // Angles run from -2 to 2 radians.
            t.rotations.push_back(AxisAngle(next(), next(), next() + 0.7, next() * 4));
        }
    }
    return d;
}

class BoundInstance {
public:
    // The instance is bound to a file built from `data`, not to `data` itself, so a test must
    // finish editing the skeleton before it constructs this. Members are destroyed in reverse
    // order: the instance goes before the cache it was bound through, and the cache before the
    // directory.
    explicit BoundInstance(const JointAnimData& data) {
        m_Dir.WriteFile("s.jnt", "");
        const std::vector<uint8_t> bytes = ModelWriter::BuildJointAnim(data);
        m_Dir.WriteFile("s.jnt", std::string(bytes.begin(), bytes.end()));
        m_Cache.Init();
        K_String name;
        name.SetWide(m_Dir.Engine("s.jnt").c_str());
        // Kept for the test to check, because a fatal gtest assertion cannot be used in a
        // constructor.
        m_Ok = m_Instance.Bind(name, m_Cache);
    }
    int m_Ok = 0;
    testing_support::TempDir m_Dir;
    JointAnimCache m_Cache;
    JointAnimInstance m_Instance;
};

// Double-precision reference: a rigid transform as a row-vector 3x3 and a translation.
struct Rigid {
    double r[3][3];
    double t[3];
};

// q is in w, x, y, z order and must have unit length. The matrix is laid out for row vectors: w =
// z = sqrt(0.5) gives a first row of (0, 1, 0), so the x axis turns onto y.
Rigid FromKeys(const double p[3], const double q[4]) {
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    Rigid m = {{{1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)},
                {2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)},
                {2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)}},
               {p[0], p[1], p[2]}};
    return m;
}

Rigid Then(const Rigid& a, const Rigid& b) { // a first, then b (row vectors: a x b)
    // Must start at zero, as the loop below only adds to the rotation.
    Rigid out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) out.r[i][j] += a.r[i][k] * b.r[k][j];
    for (int j = 0; j < 3; ++j) {
        // The translation of a is turned by b and then moved by b: (1, 0, 0) through a right angle
        // about z placed at (1, 0, 0) ends at (1, 1, 0).
        out.t[j] = b.t[j];
        for (int k = 0; k < 3; ++k) out.t[j] += a.t[k] * b.r[k][j];
    }
    return out;
}

// Evaluates joint j in clip 0 at x, in the same unit as the key times. A track with keys needs
// both positions and rotations filled, since both are indexed without looking at the has flags.
Rigid ReferenceLocal(const JointAnimData& d, int j, double x) {
    double p[3] = {d.m_DefaultPositions[size_t(j)].x, d.m_DefaultPositions[size_t(j)].y,
                   d.m_DefaultPositions[size_t(j)].z};
    double q[4] = {1, 0, 0, 0};
    const JointTrack& t = d.m_Clips[0].tracks[uint32_t(j)];
    if (t.keyCount) {
        size_t a = 0;
        // Takes the last key at or before x, so of two keys at the same time the later one wins:
        // with times 0, 0.3, 0.3, 0.7, 1, x = 0.3 picks index 2.
        for (size_t k = 0; k < t.keyCount; ++k)
            if (t.times[k] <= x) a = k;
        // From the last key onwards b equals a, the span is zero and f stays 0, which holds the
        // final key.
        const size_t b = a + 1 < t.keyCount ? a + 1 : a;
        const double span = double(t.times[b]) - t.times[a];
        double f = span > 0 ? (x - t.times[a]) / span : 0;
        // Before the first key f would be negative; the clamp holds that key instead.
        f = f < 0 ? 0 : f > 1 ? 1 : f;
        const K_Vector3 &pa = t.positions[a], &pb = t.positions[b];
        p[0] = pa.x + (double(pb.x) - pa.x) * f;
        p[1] = pa.y + (double(pb.y) - pa.y) * f;
        p[2] = pa.z + (double(pb.z) - pa.z) * f;
        const K_Quaternion &qa = t.rotations[a], &qb0 = t.rotations[b];
        double qb[4] = {qb0.w, qb0.x, qb0.y, qb0.z};
        double dot = double(qa.w) * qb[0] + double(qa.x) * qb[1] + double(qa.y) * qb[2] +
                     double(qa.z) * qb[3];
        // q and -q are the same rotation. Flipping one end makes the interpolation take the
        // shorter way round.
        if (dot < 0) {
            for (double& c : qb) c = -c;
            dot = -dot;
        }
        const double A[4] = {qa.w, qa.x, qa.y, qa.z};
        double s0 = 1 - f, s1 = f;
        // Nearly equal rotations keep the linear weights, because sin(angle) goes to zero there.
        // The test also keeps acos away from a dot product that rounding has pushed above 1.
        if (dot < 0.9999) {
            const double angle = std::acos(dot);
            s0 = std::sin((1 - f) * angle) / std::sin(angle);
            s1 = std::sin(f * angle) / std::sin(angle);
        }
        for (int i = 0; i < 4; ++i) q[i] = s0 * A[i] + s1 * qb[i];
    }
    return FromKeys(p, q);
}

// Model space of joint j: its local transform, then every ancestor's; a parentless joint other
// than the root goes through the root.
Rigid ReferenceWorld(const JointAnimData& d, int j, double x) {
    Rigid m = ReferenceLocal(d, j, x);
    // Ends only if the parents lead to joint 0. In the twelve-joint skeleton, joint 8 goes through
    // 7, whose parent is -1, and then through 0.
    while (j != 0) {
        const int parent = d.GetParent(j) == -1 ? 0 : d.GetParent(j);
        m = Then(m, ReferenceLocal(d, parent, x));
        j = parent;
    }
    return m;
}

// x must be the instance's own logic position. Row 3 of the engine matrix holds the translation;
// the fourth column is not compared.
void ExpectPose(const JointAnimData& d, const JointAnimInstance& instance, double x) {
    for (int j = 0; j < d.GetJointCount(); ++j) {
        SCOPED_TRACE("joint " + std::to_string(j) + " at " + std::to_string(x));
        const Rigid ref = ReferenceWorld(d, j, x);
        const K_Matrix& m = *instance.GetLogicJointMatrix(j);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(ref.r[r][c], m.m[r][c], 1e-5);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(ref.t[c], m.m[3][c], 1e-5);
    }
}

TEST(JointAnimInstance, ThreeJointChainWithRightAngleKeys) {
    // Only joint 1 has keys, so joints 0 and 2 rest on the default positions, which are replaced
    // below by round numbers.
    auto d = MakeSkeleton({-1, 0, 1}, {0.0f, 1.0f}, {false, true, false}, 1.0f, 1);
    d->m_DefaultPositions[0].Set(0, 0, 0);
    d->m_DefaultPositions[1].Set(1, 0, 0);
    d->m_DefaultPositions[2].Set(1, 0, 0);
    JointTrack& t = d->m_Clips[0].tracks[1];
    t.positions = {K_Vector3(1, 0, 0), K_Vector3(1, 0, 0)};
    t.rotations = {K_Quaternion(), AxisAngle(0, 0, 1, M_PI / 2)};
    BoundInstance b(*d);
    ASSERT_EQ(1, b.m_Ok);
    JointAnimInstance& instance = b.m_Instance;
    instance.Play(0, 0);
    // 1000 ms is exactly the clip's end. The expected matrices need the last key here, not a wrap
    // back to position 0.
    instance.AdvanceLogic(1000, 0);
    // Joint 1 turned a right angle about z at (1, 0, 0); joint 2 sits one unit along its x axis,
    // which now points along y.
    const K_Matrix& arm = *instance.GetLogicJointMatrix(1);
    const K_Matrix& hand = *instance.GetLogicJointMatrix(2);
    // Rows 0 to 2 are the rotated axes and row 3 the translation. The hand's offset (1, 0, 0)
    // turns into (0, 1, 0) and is added to the arm's (1, 0, 0).
    const float expectedArm[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    const float expectedHand[4][3] = {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(expectedArm[r][c], arm.m[r][c], 1e-6);
            EXPECT_NEAR(expectedHand[r][c], hand.m[r][c], 1e-6);
        }
    // Half way: 45 degrees.
    instance.SetPosition(0.5f, 1);
    // Joint 2 is now at (1 + cos 45, sin 45), about (1.707, 0.707). No advance runs in between, so
    // SetPosition alone has to bring the matrices up to date.
    EXPECT_NEAR(1.0 + std::sqrt(0.5), instance.GetLogicJointMatrix(2)->m[3][0], 1e-6);
    EXPECT_NEAR(std::sqrt(0.5), instance.GetLogicJointMatrix(2)->m[3][1], 1e-6);
}

TEST(JointAnimInstance, EveryJointMatchesTheDoubleReference) {
    // Joint 7 has no parent and must still follow the root, and joint 8 hangs from it. Joint 6
    // hangs from the unkeyed joint 5, so it shows that such a joint passes its transform on.
    const std::vector<int> parents = {-1, 0, 1, 2, 0, 4, 5, -1, 7, 1, 9, 3};
    std::vector<bool> keyed(parents.size(), true);
    keyed[5] = false; // no keys: default position, identity, relative to its parent
    // Two keys share the time 0.3, and the last key is at 1.0 in a clip of 2 s, so the second half
    // holds that key.
    auto d = MakeSkeleton(parents, {0.0f, 0.3f, 0.3f, 0.7f, 1.0f}, keyed, 2.0f, 7);
    BoundInstance b(*d);
    ASSERT_EQ(1, b.m_Ok);
    b.m_Instance.Play(0, 1);
    // Covers the first key, points between keys, the last key, the held tail, and a loop: 2300 ms
    // wraps to about 0.3, beside the doubled key.
    for (uint32_t time : {0u, 150u, 590u, 601u, 1000u, 1399u, 1999u, 2300u}) {
        b.m_Instance.AdvanceLogic(time, 0);
        // Taking the position from the instance keeps clock rounding out of the comparison; only
        // the pose is judged.
        ExpectPose(*d, b.m_Instance, double(b.m_Instance.GetLogicPosition()));
    }
}

TEST(JointAnimInstance, CrossFadeWeightRunsOverTheBlendTime) {
    auto d = MakeSkeleton({-1, 0}, {0.0f, 1.0f}, {true, true}, 1.0f, 3);
    d->m_Clips.Allocate(2);
    for (uint32_t c = 0; c < 2; ++c) {
        // Seeds 10 and 11 give the two clips different keys.
        auto one = MakeSkeleton({-1, 0}, {0.0f, 1.0f}, {true, true}, 1.0f, 10 + c);
        d->m_Clips[c].duration = 1.0f;
        d->m_Clips[c].tracks.Allocate(2);
        for (uint32_t j = 0; j < 2; ++j) {
            d->m_Clips[c].tracks[j].keyCount = 2;
            d->m_Clips[c].tracks[j].hasPositions = 1;
            d->m_Clips[c].tracks[j].hasRotations = 1;
            d->m_Clips[c].tracks[j].times = {0.0f, 1.0f};
            d->m_Clips[c].tracks[j].positions = one->m_Clips[0].tracks[j].positions;
            d->m_Clips[c].tracks[j].rotations = one->m_Clips[0].tracks[j].rotations;
        }
    }
    BoundInstance b(*d);
    ASSERT_EQ(1, b.m_Ok);
    JointAnimInstance& instance = b.m_Instance;
    instance.SetBlending(1);
    instance.SetBlendDuration(0.3f);
    instance.Play(0, 1);
    instance.AdvanceLogic(200, 0);
    ASSERT_EQ(1, instance.PlayClip(1, 200, 0, 0, 0));
    EXPECT_EQ(0.0f, instance.GetLogic().weight);
    instance.Play(200, 1);
    instance.AdvanceLogic(350, 0);
    // 150 ms of the 300 ms fade have passed: 150 / 300 = 0.5.
    EXPECT_NEAR(0.5f, instance.GetLogic().weight, 1e-6);
    instance.AdvanceLogic(500, 0);
    // Compared exactly, because the fade has to finish at full weight and not just near it.
    EXPECT_EQ(1.0f, instance.GetLogic().weight);
    // Valid indices are 0 and 1; the index equal to the clip count and a negative one are both
    // refused.
    EXPECT_EQ(0, instance.PlayClip(2, 500, 0, 0, 0));
    EXPECT_EQ(0, instance.PlayClip(-1, 500, 0, 0, 0));
}

// A root walking from x = 0 to x = 2 over a looping clip of 1 s.
std::unique_ptr<JointAnimData> Walker() {
    auto d = MakeSkeleton({-1, 0}, {0.0f, 1.0f}, {true, false}, 1.0f, 5);
    JointTrack& root = d->m_Clips[0].tracks[0];
    // The flag and the array are cleared together so that the track consistently holds positions
    // only.
    root.hasRotations = 0;
    root.rotations.clear();
    root.positions = {K_Vector3(0, 0, 0), K_Vector3(2, 0, 0)};
    return d;
}

TEST(JointAnimInstance, RootMotionRunsThroughTheEndOfALoopBothWays) {
    auto d = Walker();
    struct Case {
        const char* name;
        float speed;
        float from;
        uint32_t step;
        float delta;
    };
    // The root covers 2 units a second. Forward from 0.9, 200 ms gives 0.2 up to the end and 0.2
    // after the wrap, 0.4 in all; subtracting the end positions alone would give -1.6.
    const Case cases[] = {
        {"forward across the end", 1.0f, 0.9f, 200, 0.4f},
        {"backward across the start", -1.0f, 0.1f, 200, -0.4f},
        {"forward inside", 1.0f, 0.2f, 300, 0.6f},
        {"backward inside", -1.0f, 0.8f, 300, -0.6f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundInstance b(*d);
        ASSERT_EQ(1, b.m_Ok);
        JointAnimInstance& instance = b.m_Instance;
        instance.SetSpeed(c.speed);
        instance.SetPosition(c.from, 1);
        instance.Play(1000, 1);
        instance.AdvanceLogic(1000 + c.step, 0);
        EXPECT_NEAR(c.delta, instance.GetLogic().deltaTranslation.x, 1e-5);
        // A logic update has to leave the display layer with the same movement.
        EXPECT_NEAR(c.delta, instance.GetDisplay().deltaTranslation.x, 1e-5);
    }

    // Ten loops in uneven steps travel ten displacements.
    BoundInstance b(*d);
    b.m_Instance.Play(0, 1);
    uint32_t time = 0;
    // Each step lasts 1 to 170 ms: 1, 34, 95 and so on. The added 1 guarantees progress even when
    // step is 0, and no step is long enough to cross two loop ends.
    for (uint32_t step = 0; time < 10000; step = (step * 7 + 33) % 170) {
        time += step + 1;
        // Stopping exactly at 10000 ms makes it ten whole loops, 10 x 2 = 20 units.
        if (time > 10000) time = 10000;
        b.m_Instance.AdvanceLogic(time, 1);
    }
    // The tolerance is wider than above because float rounding adds up over at least 59 updates.
    EXPECT_NEAR(20.0f, b.m_Instance.GetLogic().accumulatedTranslation.x, 1e-3);
}

// Drawing advances the display layer only: the logic bones stay where the last turn left them.
TEST(JointAnimInstance, DisplayUpdatesLeaveTheLogicPoseAlone) {
    auto d = Walker();
    BoundInstance b(*d);
    JointAnimInstance& instance = b.m_Instance;
    instance.Play(0, 1);
    instance.AdvanceLogic(100, 0);
    // Copied by value, since a reference would follow the instance and the comparison after
    // drawing would test the matrix against itself.
    const K_Matrix logic = *instance.GetLogicJointMatrix(1);
    instance.AdvanceDisplay(150);
    // Joint 1 has no keys and rides on the root, which moves 0.1 further along x between 100 and
    // 150 ms.
    EXPECT_NE(logic.m[3][0], instance.GetJointMatrix(1)->m[3][0]);
    EXPECT_EQ(logic.m[3][0], instance.GetLogicJointMatrix(1)->m[3][0]);
    EXPECT_FLOAT_EQ(0.1f, instance.GetLogicPosition());
}

} // namespace joint_instance_test
