// Camera-path splines: Hermite values under both tangent rules, arc-length walking, the rotation
// mapping, and the stored form. Expected values are worked out by hand from the Hermite weights
// h00 = 2u^3 - 3u^2 + 1, h01 = 3u^2 - 2u^3, h10 = u^3 - 2u^2 + u, h11 = u^3 - u^2 (at u = 0.5:
// 0.5, 0.5, 0.125, -0.125). Files come from the spline's own writer, or, for layouts the writer
// cannot produce, from the byte layout of the format built field by field here.
#include "k_standard/K_File.h"
#include "k_standard/K_Spline.h"
#include "support/TestHooks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace spline_test {
K_Vector3 V(float x, float y, float z) {
    return K_Vector3(x, y, z);
}

K_Quaternion Q(float w, float x, float y, float z) {
    K_Quaternion q;
    q.w = w, q.x = x, q.y = y, q.z = z;
    return q;
}

const K_Quaternion kQuarterTurnX = Q(0.70710677f, 0.70710677f, 0, 0);
const K_Quaternion kQuarterTurnZ = Q(0.70710677f, 0, 0, 0.70710677f);

void ExpectVectorNear(const K_Vector3& v, const K_Vector3& expected, float tolerance,
                      const std::string& name = "") {
    EXPECT_NEAR(v.x, expected.x, tolerance) << name;
    EXPECT_NEAR(v.y, expected.y, tolerance) << name;
    EXPECT_NEAR(v.z, expected.z, tolerance) << name;
}

void ExpectSameKey(const K_VectorSplineKey& a, const K_VectorSplineKey& b) {
    EXPECT_EQ(a.m_Id, b.m_Id);
    EXPECT_EQ(a.m_Position, b.m_Position);
    EXPECT_EQ(a.m_ArcLength, b.m_ArcLength);
    EXPECT_EQ(a.m_OutTangent, b.m_OutTangent);
    EXPECT_EQ(a.m_InTangent, b.m_InTangent);
    EXPECT_EQ(a.m_CatmullRomTangent, b.m_CatmullRomTangent);
    EXPECT_EQ(a.m_Tension, b.m_Tension);
    EXPECT_EQ(a.m_Continuity, b.m_Continuity);
    EXPECT_EQ(a.m_Bias, b.m_Bias);
}

void ExpectSameKey(const K_QuatSplineKey& a, const K_QuatSplineKey& b) {
    EXPECT_EQ(a.m_Id, b.m_Id);
    EXPECT_EQ(a.m_Rotation, b.m_Rotation);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(a.m_Vector[i], b.m_Vector[i]);
        EXPECT_EQ(a.m_OutTangent[i], b.m_OutTangent[i]);
        EXPECT_EQ(a.m_InTangent[i], b.m_InTangent[i]);
        EXPECT_EQ(a.m_CatmullRomTangent[i], b.m_CatmullRomTangent[i]);
    }
    EXPECT_EQ(a.m_Tension, b.m_Tension);
    EXPECT_EQ(a.m_Continuity, b.m_Continuity);
    EXPECT_EQ(a.m_Bias, b.m_Bias);
}

using testing_support::ScratchFile;

template <typename Spline> int WriteSpline(const Spline& spline, const ScratchFile& file) {
    K_File out;
    return out.Create(file.Path()) && spline.Write(out);
}

template <typename Spline> int ReadSpline(Spline& spline, const ScratchFile& file) {
    K_File in;
    if (!in.Open(file.Path())) return -1;
    return spline.Read(in);
}

// Little-endian fields of a stored spline, in the order they are added.
struct Bytes {
    std::vector<uint8_t> data;
    Bytes& U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) data.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    Bytes& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    Bytes& Fs(int count, float value) {
        for (int i = 0; i < count; ++i) F(value);
        return *this;
    }
};

uint32_t WordAt(const std::vector<uint8_t>& bytes, size_t offset) {
    return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
           uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24;
}

// Keys at (0, 0, 0), (2, 2, 0), (4, 0, 0). With tension 0 the Catmull-Rom tangents are
// (2, 2, 0), (2, 0, 0) and (2, -2, 0) (the end keys mirror their one neighbour).
void ThreeKeys(K_VectorSpline& spline, uint32_t mode, float tension, float middleContinuity) {
    spline.Reset();
    spline.AddKey(V(0, 0, 0));
    spline.AddKey(V(2, 2, 0));
    spline.AddKey(V(4, 0, 0));
    for (uint32_t id = 0; id < 3; ++id) spline.GetKey(id)->m_Tension = tension;
    spline.GetKey(1)->m_Continuity = middleContinuity;
    spline.SetMode(mode);
    spline.ComputeTangents(0);
}

// Two keys 4 apart on x with tension 1: zero tangents, so x = 4 (3u^2 - 2u^3) along a straight
// line and the arc length from the start is x itself.
void EasedLine(K_VectorSpline& spline) {
    spline.Reset();
    spline.AddKey(V(0, 0, 0));
    spline.AddKey(V(4, 0, 0));
    spline.GetKey(0)->m_Tension = 1.0f;
    spline.GetKey(1)->m_Tension = 1.0f;
    spline.ComputeTangents(1);
}

double Eased(double u) {
    return 4.0 * (3.0 * u * u - 2.0 * u * u * u);
}

TEST(KSplineVector, HermiteSegmentsUnderBothTangentRules) {
    struct ValueCase {
        const char* name;
        uint32_t mode;
        float tension, middleContinuity;
        float t;
        K_Vector3 expected;
    };
    const ValueCase cases[] = {
        {"first key", 0, 0, 0, 0.0f, V(0, 0, 0)},
        {"middle key", 0, 0, 0, 1.0f, V(2, 2, 0)},
        {"last key", 0, 0, 0, 2.0f, V(4, 0, 0)},
        {"segment 0 halfway", 0, 0, 0, 0.5f, V(1, 1.25f, 0)},
        {"segment 1 halfway", 0, 0, 0, 1.5f, V(3, 1.25f, 0)},
        {"beyond the last key", 0, 0, 0, 7.0f, V(4, 0, 0)},
        {"tension halves the tangents", 0, 0.5f, 0, 0.5f, V(1, 1.125f, 0)},
        // Kochanek-Bartels with tension, continuity and bias 0: the Catmull-Rom curve.
        {"mode 2, plain", 2, 0, 0, 0.5f, V(1, 1.25f, 0)},
        {"mode 2, plain, segment 1", 2, 0, 0, 1.5f, V(3, 1.25f, 0)},
        // Continuity 1 at the middle key: its outgoing tangent (2, -2, 0) ends segment 0 and
        // its incoming tangent (2, 2, 0) starts segment 1.
        {"mode 2, corner, segment 0", 2, 0, 1, 0.5f, V(1, 1.5f, 0)},
        {"mode 2, corner, segment 1", 2, 0, 1, 1.5f, V(3, 1.5f, 0)},
        // Mode 0 ignores the Kochanek-Bartels tangents.
        {"mode 0 with continuity", 0, 0, 1, 0.5f, V(1, 1.25f, 0)},
    };
    K_VectorSpline spline;
    for (const ValueCase& c : cases) {
        ThreeKeys(spline, c.mode, c.tension, c.middleContinuity);
        K_Vector3 value(-9, -9, -9);
        ASSERT_EQ(spline.Evaluate(c.t, value), 1) << c.name;
        ExpectVectorNear(value, c.expected, 1e-6f, c.name);
    }

    ThreeKeys(spline, 2, 0, 1);
    const K_VectorSplineKey& middle = *spline.GetKey(1);
    EXPECT_EQ(middle.m_CatmullRomTangent, V(2, 0, 0));
    EXPECT_EQ(middle.m_OutTangent, V(2, -2, 0));
    EXPECT_EQ(middle.m_InTangent, V(2, 2, 0));
}

TEST(KSplineVector, NormalizedEvaluationAndTooFewKeys) {
    K_VectorSpline spline;
    ThreeKeys(spline, 0, 0, 0);
    struct NormalizedCase {
        float x;
        K_Vector3 expected;
    };
    const NormalizedCase cases[] = {
        {0.25f, V(1, 1.25f, 0)}, {0.75f, V(3, 1.25f, 0)}, {0.5f, V(2, 2, 0)}, {-3.0f, V(0, 0, 0)},
        {9.0f, V(4, 0, 0)},      {0.0f, V(0, 0, 0)},      {1.0f, V(4, 0, 0)}, {NAN, V(0, 0, 0)},
    };
    for (const NormalizedCase& c : cases) {
        K_Vector3 value;
        ASSERT_EQ(spline.EvaluateNormalized(c.x, value), 1);
        ExpectVectorNear(value, c.expected, 1e-6f, std::to_string(c.x));
    }
    K_Vector3 value;
    spline.Evaluate(-3.0f, value);
    EXPECT_EQ(value, V(0, 0, 0));

    // Two keys: EvaluateNormalized (0.5) is Evaluate (0.5).
    K_VectorSpline two;
    two.AddKey(V(0, 0, 0));
    two.AddKey(V(4, 0, 0));
    two.ComputeTangents(0);
    K_Vector3 normalized, direct;
    two.EvaluateNormalized(0.5f, normalized);
    two.Evaluate(0.5f, direct);
    EXPECT_EQ(normalized, direct);
    EXPECT_EQ(direct, V(2, 0, 0));

    // One key makes no segment: nothing is evaluated and the output is left alone.
    K_VectorSpline one;
    one.AddKey(V(1, 2, 3));
    one.ComputeTangents(1);
    K_Vector3 untouched(-9, -9, -9);
    EXPECT_EQ(one.Evaluate(0.0f, untouched), 0);
    EXPECT_EQ(one.EvaluateNormalized(0.5f, untouched), 0);
    EXPECT_EQ(untouched, V(-9, -9, -9));
    EXPECT_EQ(one.HasArcLengthTables(), 0);
    EXPECT_EQ(one.ParamAtDistance(1.0f), 0.0f);
}

TEST(KSplineVector, ArcLengthTablesWalkAtConstantSpeed) {
    K_VectorSpline spline;
    EasedLine(spline);
    ASSERT_EQ(spline.HasArcLengthTables(), 1);
    // Entry j holds the length up to the sample at u = (j + 0.99) / 100; the piece from there
    // to the next key is not counted.
    const float* table = spline.GetArcLengthTable(0);
    ASSERT_NE(table, nullptr);
    for (int j : {0, 10, 49, 50, 98, 99})
        EXPECT_NEAR(table[j], Eased((j + 0.99) / 100.0), 5e-4) << j;
    EXPECT_NEAR(spline.GetTotalLength(), Eased(0.9999), 5e-4);
    EXPECT_EQ(spline.GetKey(0)->m_ArcLength, 0.0f);
    EXPECT_EQ(spline.GetKey(1)->m_ArcLength, spline.GetTotalLength());

    EXPECT_EQ(spline.ParamAtDistance(0.0f), 0.0f);
    EXPECT_NEAR(spline.ParamAtDistance(spline.GetTotalLength()), 1.0f, 1e-6f);
    EXPECT_NEAR(spline.ParamAtDistance(-5.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(spline.ParamAtDistance(50.0f), 1.0f, 1e-6f);
    // Distance 2 lies between entries 49 (1.9994) and 50 (2.0594): 0.5 + 0.01 x 0.0006 / 0.06.
    EXPECT_NEAR(spline.ParamAtDistance(2.0f), 0.5001f, 2e-5f);
    EXPECT_NEAR(spline.ParamAtFraction(0.5f),
                spline.ParamAtDistance(0.5f * spline.GetTotalLength()), 1e-6f);

    // Key to key, a quarter of x is a quarter of the parameter: 4 (3/16 - 2/64) = 0.625.
    // At constant speed it is a quarter of the way: 1.
    K_Vector3 value;
    spline.EvaluateNormalized(0.25f, value);
    EXPECT_NEAR(value.x, 0.625f, 1e-6f);
    spline.SetArcLengthMode(1);
    spline.EvaluateNormalized(0.25f, value);
    EXPECT_NEAR(value.x, 1.0f, 2e-3f);
    spline.EvaluateNormalized(0.75f, value);
    EXPECT_NEAR(value.x, 3.0f, 2e-3f);

    // A new key frees the tables; without them the flag cannot be honoured and the walk goes
    // key to key.
    spline.AddKey(V(8, 0, 0));
    EXPECT_EQ(spline.HasArcLengthTables(), 0);
    EXPECT_EQ(spline.GetArcLengthTable(0), nullptr);
    spline.EvaluateNormalized(0.5f, value);
    EXPECT_EQ(value, V(4, 0, 0));
}

TEST(KSplineVector, CoincidingKeysGiveZeroTableDifferencesAndStayFinite) {
    // The first two keys coincide: segment 0 has length 0 and its table is all zero.
    K_VectorSpline spline;
    for (const K_Vector3& p : {V(0, 0, 0), V(0, 0, 0), V(4, 0, 0)}) spline.AddKey(p);
    for (uint32_t id = 0; id < 3; ++id) spline.GetKey(id)->m_Tension = 1.0f;
    spline.SetArcLengthMode(1);
    spline.ComputeTangents(1);
    ASSERT_EQ(spline.HasArcLengthTables(), 1);
    EXPECT_EQ(spline.GetArcLengthTable(0)[0], 0.0f);
    EXPECT_EQ(spline.GetArcLengthTable(0)[99], 0.0f);

    // Distance 0 lies in segment 0, where every neighbouring pair of entries is equal.
    const float t = spline.ParamAtDistance(0.0f);
    EXPECT_GE(t, 0.0f);
    EXPECT_LE(t, 1.0f);
    for (float x : {0.0f, 0.001f, 0.5f, 1.0f}) {
        K_Vector3 value;
        ASSERT_EQ(spline.EvaluateNormalized(x, value), 1);
        EXPECT_TRUE(std::isfinite(value.x)) << x;
        EXPECT_EQ(value.y, 0.0f) << x;
        EXPECT_EQ(value.z, 0.0f) << x;
        EXPECT_GE(value.x, 0.0f);
        EXPECT_LE(value.x, 4.0f);
    }

    // Every key at one point: total length 0.
    K_VectorSpline point;
    point.AddKey(V(0, 0, 0));
    point.AddKey(V(0, 0, 0));
    point.SetArcLengthMode(1);
    point.ComputeTangents(1);
    EXPECT_EQ(point.GetTotalLength(), 0.0f);
    for (float x : {0.0f, 0.5f, 1.0f}) {
        K_Vector3 value;
        ASSERT_EQ(point.EvaluateNormalized(x, value), 1);
        EXPECT_EQ(value, V(0, 0, 0)) << x;
    }
}

TEST(KSplineQuat, RotationKeysInterpolateInOneHemisphere) {
    // A quarter turn about x maps to (cos 22.5 deg x axis, sin 22.5 deg); the identity (w exactly
    // 1) to the unit axis (0, 0, 1) with angle 0.
    K_QuatSpline spline;
    spline.AddKey(kQuarterTurnX);
    spline.AddKey(K_Quaternion());
    spline.ComputeTangents();
    const K_QuatSplineKey& turned = *spline.GetKey(0);
    EXPECT_NEAR(turned.m_Vector[0], 0.9238795f, 1e-6f);
    EXPECT_NEAR(turned.m_Vector[1], 0.0f, 1e-6f);
    EXPECT_NEAR(turned.m_Vector[2], 0.0f, 1e-6f);
    EXPECT_NEAR(turned.m_Vector[3], 0.3826834f, 1e-6f);
    const K_QuatSplineKey& identity = *spline.GetKey(1);
    EXPECT_EQ(identity.m_Vector[0], 0.0f);
    EXPECT_EQ(identity.m_Vector[1], 0.0f);
    EXPECT_EQ(identity.m_Vector[2], 1.0f);
    EXPECT_EQ(identity.m_Vector[3], 0.0f);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::isfinite(identity.m_CatmullRomTangent[i]));
        EXPECT_TRUE(std::isfinite(identity.m_OutTangent[i]));
        EXPECT_TRUE(std::isfinite(identity.m_InTangent[i]));
    }
    K_Quaternion q;
    ASSERT_EQ(spline.Evaluate(0.0f, q), 1);
    EXPECT_NEAR(q.w, 0.70710677f, 1e-6f);
    EXPECT_NEAR(q.x, 0.70710677f, 1e-6f);
    ASSERT_EQ(spline.Evaluate(1.0f, q), 1);
    EXPECT_EQ(q, K_Quaternion());
    for (float t = 0.0f; t <= 1.0f; t += 0.0625f) {
        spline.Evaluate(t, q);
        EXPECT_NEAR(q.Length(), 1.0f, 1e-6f) << t;
    }

    // From the identity a turn about z stays about z, at angles between the two keys.
    K_QuatSpline yaw;
    yaw.AddKey(K_Quaternion());
    yaw.AddKey(kQuarterTurnZ);
    yaw.ComputeTangents();
    for (float t : {0.25f, 0.5f, 0.75f}) {
        yaw.Evaluate(t, q);
        EXPECT_NEAR(q.x, 0.0f, 1e-6f) << t;
        EXPECT_NEAR(q.y, 0.0f, 1e-6f) << t;
        EXPECT_GT(q.z, 0.0f) << t;
        EXPECT_LT(q.z, 0.70710677f) << t;
        EXPECT_GT(q.w, 0.70710677f) << t;
    }

    // Keys alternating between q and -q name one rotation: made consistent, the spline holds it.
    const K_Quaternion r = Q(0.9659258f, 0.2588190f, 0, 0); // 30 deg about x
    K_Quaternion minusR = r;
    minusR.Negate();
    K_QuatSpline alternating;
    alternating.AddKey(r);
    alternating.AddKey(minusR);
    alternating.AddKey(r);
    alternating.ComputeTangents();
    EXPECT_EQ(alternating.GetKey(1)->m_Rotation, r);
    for (float t = 0.0f; t <= 2.0f; t += 0.125f) {
        alternating.Evaluate(t, q);
        EXPECT_NEAR(q.w, r.w, 1e-5f) << t;
        EXPECT_NEAR(q.x, r.x, 1e-5f) << t;
    }
}

TEST(KSplineQuat, ModesAgreeWithoutTensionAndSlerpExtrapolates) {
    K_QuatSpline catmullRom, kochanek;
    for (K_QuatSpline* spline : {&catmullRom, &kochanek}) {
        spline->AddKey(K_Quaternion());
        spline->AddKey(kQuarterTurnZ);
        spline->AddKey(kQuarterTurnX);
        spline->ComputeTangents();
    }
    kochanek.SetMode(2);
    for (float t = 0.0f; t <= 2.0f; t += 0.25f) {
        K_Quaternion a, b;
        catmullRom.Evaluate(t, a);
        kochanek.Evaluate(t, b);
        EXPECT_NEAR(a.Dot(b), 1.0f, 1e-6f) << t;
    }
    K_Quaternion a, b;
    catmullRom.EvaluateNormalized(-3.0f, a);
    catmullRom.Evaluate(0.0f, b);
    EXPECT_EQ(a, b);
    catmullRom.EvaluateNormalized(9.0f, a);
    catmullRom.Evaluate(2.0f, b);
    EXPECT_EQ(a, b);

    // t = -1 from the identity toward a quarter turn about z is the quarter turn back; t = 2 is
    // the half turn.
    const K_Quaternion back = K_QuatSpline::SlerpUnclamped(K_Quaternion(), kQuarterTurnZ, -1.0f);
    EXPECT_NEAR(back.w, 0.70710677f, 1e-6f);
    EXPECT_NEAR(back.z, -0.70710677f, 1e-6f);
    const K_Quaternion half = K_QuatSpline::SlerpUnclamped(K_Quaternion(), kQuarterTurnZ, 2.0f);
    EXPECT_NEAR(half.w, 0.0f, 1e-6f);
    EXPECT_NEAR(half.z, 1.0f, 1e-6f);

    K_QuatSpline one;
    one.AddKey(kQuarterTurnZ);
    one.ComputeTangents();
    K_Quaternion untouched = kQuarterTurnX;
    EXPECT_EQ(one.Evaluate(0.0f, untouched), 0);
    EXPECT_EQ(one.EvaluateNormalized(0.0f, untouched), 0);
    EXPECT_EQ(untouched, kQuarterTurnX);
}

TEST(KSplineFile, WriterAndReaderRoundTrip) {
    ScratchFile file("spline_round_trip");

    K_VectorSpline path;
    ThreeKeys(path, 2, 0.25f, -0.5f);
    path.GetKey(0)->m_Bias = 0.75f;
    path.SetMemberValue(1234);
    path.SetArcLengthMode(1);
    path.ComputeTangents(1);
    ASSERT_EQ(WriteSpline(path, file), 1);

    // version, mode, time word, total length, arc-length flag, table flag, tables 2 x 100, then
    // the key count at 24 + 8 + 800 and the first key (id, arc length, position ...).
    const std::vector<uint8_t> bytes = file.ReadBytes();
    ASSERT_EQ(bytes.size(), 832u + 4 + 3 * 68);
    EXPECT_EQ(WordAt(bytes, 0), 101u);
    EXPECT_EQ(WordAt(bytes, 4), 2u);
    EXPECT_EQ(WordAt(bytes, 8), 1234u);
    EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, 12)), path.GetTotalLength());
    EXPECT_EQ(WordAt(bytes, 16), 1u);
    EXPECT_EQ(WordAt(bytes, 20), 1u);
    EXPECT_EQ(WordAt(bytes, 24), 2u);
    EXPECT_EQ(WordAt(bytes, 28), 100u);
    EXPECT_EQ(WordAt(bytes, 832), 3u);
    EXPECT_EQ(WordAt(bytes, 836 + 68), 1u);                              // id of the second key
    EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, 836 + 68 + 8)), 2.0f);  // its position x
    EXPECT_EQ(std::bit_cast<float>(WordAt(bytes, 836 + 68 + 12)), 2.0f); // y

    K_VectorSpline readPath;
    ASSERT_EQ(ReadSpline(readPath, file), 1);
    EXPECT_EQ(readPath.GetMode(), 2u);
    EXPECT_EQ(readPath.GetMemberValue(), 1234u);
    EXPECT_EQ(readPath.GetArcLengthMode(), 1u);
    EXPECT_EQ(readPath.GetTotalLength(), path.GetTotalLength());
    ASSERT_EQ(readPath.GetCount(), 3u);
    for (uint32_t id = 0; id < 3; ++id) ExpectSameKey(*readPath.GetKey(id), *path.GetKey(id));
    for (uint32_t segment = 0; segment < 2; ++segment)
        for (int j = 0; j < 100; ++j)
            ASSERT_EQ(readPath.GetArcLengthTable(segment)[j], path.GetArcLengthTable(segment)[j]);
    for (float x = 0.0f; x <= 1.0f; x += 0.125f) {
        K_Vector3 a, b;
        path.EvaluateNormalized(x, a);
        readPath.EvaluateNormalized(x, b);
        EXPECT_EQ(a, b) << x;
    }

    K_QuatSpline turn;
    turn.AddKey(K_Quaternion());
    turn.AddKey(kQuarterTurnZ);
    turn.AddKey(kQuarterTurnX);
    turn.GetKey(1)->m_Continuity = 0.5f;
    turn.SetMode(2);
    turn.SetTimeWord(77);
    turn.ComputeTangents();
    ASSERT_EQ(WriteSpline(turn, file), 1);
    const std::vector<uint8_t> turnBytes = file.ReadBytes();
    ASSERT_EQ(turnBytes.size(), 16u + 3 * 96);
    EXPECT_EQ(WordAt(turnBytes, 12), 3u);
    EXPECT_EQ(WordAt(turnBytes, 16 + 96), 1u); // id of key 1
    EXPECT_EQ(std::bit_cast<float>(WordAt(turnBytes, 16 + 96 + 4)), kQuarterTurnZ.w);
    EXPECT_EQ(std::bit_cast<float>(WordAt(turnBytes, 16 + 96 + 16)), kQuarterTurnZ.z);
    K_QuatSpline readTurn;
    ASSERT_EQ(ReadSpline(readTurn, file), 1);
    EXPECT_EQ(readTurn.GetMode(), 2u);
    EXPECT_EQ(readTurn.GetTimeWord(), 77u);
    ASSERT_EQ(readTurn.GetCount(), 3u);
    for (uint32_t id = 0; id < 3; ++id) ExpectSameKey(*readTurn.GetKey(id), *turn.GetKey(id));

    // Stored tangents are used as they are: a spline written before ComputeTangents reads back
    // without tangents.
    K_VectorSpline raw;
    raw.AddKey(V(0, 0, 0));
    raw.AddKey(V(4, 0, 0));
    ASSERT_EQ(WriteSpline(raw, file), 1);
    K_VectorSpline readRaw;
    ASSERT_EQ(ReadSpline(readRaw, file), 1);
    EXPECT_EQ(readRaw.GetKey(0)->m_CatmullRomTangent, V(0, 0, 0));
    EXPECT_EQ(readRaw.HasArcLengthTables(), 0);
}

// A vector spline laid out field by field: N keys at (4 i, 0, 0) with arc lengths 4 i.
struct VectorFileLayout {
    uint32_t version = 101;
    uint32_t arcLengthFlag = 0;
    uint32_t tableFlag = 0;
    uint32_t tableCount = 0;
    uint32_t samples = 100;
    uint32_t tablesPresent = 0; // tables actually stored
    uint32_t keyCount = 2;
    std::vector<uint32_t> ids = {0, 1};
    size_t cut = 0; // bytes dropped from the end
};

std::vector<uint8_t> VectorFile(const VectorFileLayout& layout) {
    Bytes b;
    b.U32(layout.version).U32(0).U32(1000).F(4.0f * (float(layout.ids.size()) - 1.0f));
    b.U32(layout.arcLengthFlag).U32(layout.tableFlag);
    if (layout.tableFlag) {
        b.U32(layout.tableCount).U32(layout.samples);
        for (uint32_t i = 0; i < layout.tablesPresent; ++i)
            for (int j = 0; j < 100; ++j) b.F(4.0f * float(i) + 0.04f * float(j + 1));
    }
    b.U32(layout.keyCount);
    for (size_t i = 0; i < layout.ids.size(); ++i) {
        b.U32(layout.ids[i]).F(4.0f * float(i)).F(4.0f * float(i)).F(0).F(0);
        b.Fs(9, 0.0f).Fs(3, 0.0f); // three tangents, tension, continuity, bias
    }
    b.data.resize(b.data.size() - layout.cut);
    return b.data;
}

VectorFileLayout WithTables(uint32_t keys, uint32_t tableCount, uint32_t present) {
    VectorFileLayout layout;
    layout.arcLengthFlag = 1;
    layout.tableFlag = 1;
    layout.tableCount = tableCount;
    layout.tablesPresent = present;
    layout.keyCount = keys;
    layout.ids.clear();
    for (uint32_t i = 0; i < keys; ++i) layout.ids.push_back(i);
    return layout;
}

TEST(KSplineFile, VectorReadRefusesInconsistentFilesWithoutEndingTheProgram) {
    ScratchFile file("spline_vector_refusals");
    struct ReadCase {
        const char* name;
        VectorFileLayout layout;
        int result;
    };
    VectorFileLayout version100;
    version100.version = 100;
    VectorFileLayout hugeKeyCount;
    hugeKeyCount.keyCount = 0x40000000;
    VectorFileLayout idsOutOfOrder;
    idsOutOfOrder.keyCount = 3;
    idsOutOfOrder.ids = {0, 2, 1};
    VectorFileLayout idsFromOne;
    idsFromOne.ids = {1, 2};
    VectorFileLayout cutInLastKey;
    cutInLastKey.cut = 10;
    VectorFileLayout arcFlagWithoutTables; // table flag 0: nothing to read, nothing to walk
    arcFlagWithoutTables.arcLengthFlag = 1;
    VectorFileLayout samples99 = WithTables(3, 2, 2);
    samples99.samples = 99;
    VectorFileLayout hugeTableCount = WithTables(3, 0x40000000, 2);
    VectorFileLayout cutInTables = WithTables(3, 2, 2);
    cutInTables.cut = 3 * 68 + 4 + 200;

    const ReadCase cases[] = {
        {"plain", VectorFileLayout(), 1},
        {"tables, one per segment", WithTables(3, 2, 2), 1},
        {"table flag, one key, no tables", WithTables(1, 0, 0), 1},
        {"table flag, no keys, no tables", WithTables(0, 0, 0), 1},
        {"arc-length flag without tables", arcFlagWithoutTables, 1},
        {"version 100", version100, 0},
        {"key count beyond the bytes", hugeKeyCount, 0},
        {"ids out of order", idsOutOfOrder, 0},
        {"ids from 1", idsFromOne, 0},
        {"cut in the last key", cutInLastKey, 0},
        {"99 samples per table", samples99, 0},
        {"fewer tables than segments", WithTables(3, 1, 1), 0},
        {"more tables than segments", WithTables(3, 3, 3), 0},
        {"tables for a spline without segments", WithTables(1, 1, 1), 0},
        {"table count beyond the bytes", hugeTableCount, 0},
        {"cut in the tables", cutInTables, 0},
    };
    testing_support::ClearBoxes();
    for (const ReadCase& c : cases) {
        file.WriteBytes(VectorFile(c.layout));
        K_VectorSpline spline;
        spline.SetMode(2);
        ASSERT_EQ(ReadSpline(spline, file), c.result) << c.name;
        if (c.result) {
            EXPECT_EQ(spline.GetCount(), c.layout.keyCount) << c.name;
            EXPECT_EQ(spline.HasArcLengthTables(), int(c.layout.tableCount > 0)) << c.name;
            EXPECT_EQ(spline.GetArcLengthMode(), c.layout.arcLengthFlag) << c.name;
        } else {
            // Refused: the spline is left empty, as after Reset.
            EXPECT_EQ(spline.GetCount(), 0u) << c.name;
            EXPECT_EQ(spline.HasArcLengthTables(), 0) << c.name;
            EXPECT_EQ(spline.GetMode(), 0u) << c.name;
            EXPECT_EQ(spline.GetArcLengthMode(), 0u) << c.name;
        }
    }
    EXPECT_TRUE(testing_support::Boxes().empty()); // no fatal report for a bad version

    // The arc-length flag without tables walks key to key: x = 0.5 is t = 0.5.
    file.WriteBytes(VectorFile(arcFlagWithoutTables));
    K_VectorSpline spline;
    ASSERT_EQ(ReadSpline(spline, file), 1);
    K_Vector3 value;
    ASSERT_EQ(spline.EvaluateNormalized(0.5f, value), 1);
    EXPECT_EQ(value, V(2, 0, 0));
    EXPECT_EQ(spline.ParamAtDistance(2.0f), 0.0f);

    // Stored tables with arc lengths 0 and 4 at the keys: entry j is 0.04 (j + 1), so distance
    // 2 lies on entry 49 exactly: t = 0.5.
    file.WriteBytes(VectorFile(WithTables(2, 1, 1)));
    ASSERT_EQ(ReadSpline(spline, file), 1);
    EXPECT_NEAR(spline.ParamAtDistance(2.0f), 0.5f, 1e-5f);
    EXPECT_NEAR(spline.ParamAtDistance(0.02f), 0.005f, 1e-6f); // before entry 0
}

TEST(KSplineFile, QuatReadRefusesInconsistentFiles) {
    ScratchFile file("spline_quat_refusals");
    auto quatFile = [](uint32_t version, uint32_t count, std::vector<uint32_t> ids, size_t cut) {
        Bytes b;
        b.U32(version).U32(2).U32(500).U32(count);
        for (uint32_t id : ids) {
            b.U32(id).F(1).F(0).F(0).F(0); // identity
            b.Fs(12, 0.0f);                // Catmull-Rom, outgoing, incoming tangents
            b.F(0).F(0).F(1).F(0);         // the identity's 4-vector
            b.Fs(3, 0.0f);
        }
        b.data.resize(b.data.size() - cut);
        return b.data;
    };
    struct ReadCase {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
    };
    const ReadCase cases[] = {
        {"plain", quatFile(101, 2, {0, 1}, 0), 1},
        {"no keys", quatFile(101, 0, {}, 0), 1},
        {"version 100", quatFile(100, 2, {0, 1}, 0), 0},
        {"version 102", quatFile(102, 2, {0, 1}, 0), 0},
        {"key count beyond the bytes", quatFile(101, 0xFFFFFFFFu, {0, 1}, 0), 0},
        {"repeated id", quatFile(101, 2, {0, 0}, 0), 0},
        {"cut in the last key", quatFile(101, 2, {0, 1}, 1), 0},
        {"cut in the header", quatFile(101, 2, {}, 2), 0},
    };
    for (const ReadCase& c : cases) {
        file.WriteBytes(c.bytes);
        K_QuatSpline spline;
        ASSERT_EQ(ReadSpline(spline, file), c.result) << c.name;
        EXPECT_EQ(spline.GetCount(), c.result ? WordAt(c.bytes, 12) : 0u) << c.name;
        EXPECT_EQ(spline.GetMode(), c.result ? 2u : 0u) << c.name;
        EXPECT_EQ(spline.GetTimeWord(), c.result ? 500u : 1000u) << c.name;
    }
    file.WriteBytes(quatFile(101, 2, {0, 1}, 0));
    K_QuatSpline spline;
    ASSERT_EQ(ReadSpline(spline, file), 1);
    K_Quaternion q;
    ASSERT_EQ(spline.EvaluateNormalized(0.5f, q), 1);
    EXPECT_EQ(q, K_Quaternion());
}

TEST(KSplineVector, AssignmentCopiesKeysAndTables) {
    K_VectorSpline original;
    EasedLine(original);
    original.SetArcLengthMode(1);
    original.SetMemberValue(55);
    K_VectorSpline copy;
    copy.AddKey(V(9, 9, 9));
    copy = original;
    original.AddKey(V(8, 0, 0)); // frees the original's tables, not the copy's
    EXPECT_EQ(original.HasArcLengthTables(), 0);
    ASSERT_EQ(copy.GetCount(), 2u);
    ASSERT_EQ(copy.HasArcLengthTables(), 1);
    EXPECT_EQ(copy.GetMemberValue(), 55u);
    EXPECT_EQ(copy.GetArcLengthMode(), 1u);
    EXPECT_NEAR(copy.GetArcLengthTable(0)[49], Eased(0.4999), 5e-4);
    K_Vector3 value;
    copy.EvaluateNormalized(0.25f, value);
    EXPECT_NEAR(value.x, 1.0f, 2e-3f);
    const K_VectorSpline& same = copy;
    copy = same;
    EXPECT_EQ(copy.GetCount(), 2u);
    EXPECT_EQ(copy.HasArcLengthTables(), 1);

    K_QuatSpline turn;
    turn.AddKey(K_Quaternion());
    turn.AddKey(kQuarterTurnZ);
    turn.SetTimeWord(9);
    turn.ComputeTangents();
    K_QuatSpline turnCopy;
    turnCopy = turn;
    turn.Reset();
    ASSERT_EQ(turnCopy.GetCount(), 2u);
    EXPECT_EQ(turnCopy.GetTimeWord(), 9u);
    K_Quaternion q;
    turnCopy.Evaluate(1.0f, q);
    EXPECT_NEAR(q.Dot(kQuarterTurnZ), 1.0f, 1e-6f);
}

} // namespace spline_test
