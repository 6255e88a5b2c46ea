#include "k_standard/K_Spline.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Memory.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace kspline {
namespace {

constexpr uint32_t kTableBytes = K_VectorSpline::kTableSamples * 4;

// Typed little-endian reads of one spline record; counts are checked against the bytes left
// before anything is read or allocated for them.
class SplineReader {
public:
    explicit SplineReader(K_File& file) : m_File(file) {}

    int U32(uint32_t& value) {
        uint8_t bytes[4];
        if (!m_File.Read(bytes, 4, 1)) return 0;
        value = WordAt(bytes);
        return 1;
    }
    int Float(float& value) {
        uint32_t word;
        if (!U32(word)) return 0;
        value = std::bit_cast<float>(word);
        return 1;
    }
    int Bytes(uint8_t* buffer, uint32_t size) { return m_File.Read(buffer, size, 1); }
    // 1 when count records of size bytes fit in what is left of the file.
    int Fits(uint64_t count, uint64_t size) const {
        const int64_t total = m_File.GetSize();
        const int64_t position = m_File.Tell();
        if (total < 0 || position < 0 || position > total) return 0;
        return count * size <= uint64_t(total - position);
    }

    int64_t Tell() const { return m_File.Tell(); }
    // Reports why the record is refused, naming the file; returns 0.
    int Refuse(const char* check, int64_t offset) const {
        K_ReportRefusal(m_File, check, offset);
        return 0;
    }

    static uint32_t WordAt(const uint8_t* bytes) {
        return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
               uint32_t(bytes[3]) << 24;
    }
    static float FloatAt(const uint8_t* bytes) { return std::bit_cast<float>(WordAt(bytes)); }

private:
    K_File& m_File;
};

// Builds one record in memory, then writes it whole.
class SplineRecord {
public:
    void U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) m_Bytes[m_Size++] = uint8_t(value >> (8 * i));
    }
    void Float(float value) { U32(std::bit_cast<uint32_t>(value)); }
    void Floats(const float* values, int count) {
        for (int i = 0; i < count; ++i) Float(values[i]);
    }
    void Vector(const K_Vector3& v) {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    int WriteTo(K_File& file) {
        int ok = file.Write(m_Bytes, 1, m_Size);
        m_Size = 0;
        return ok;
    }

private:
    uint8_t m_Bytes[kTableBytes];
    uint32_t m_Size = 0;
};

template <typename Key> const Key* FindSplineKey(const K_List<Key>& keys, uint32_t id) {
    for (auto* pNode = keys.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data.m_Id == id) return &pNode->m_Data;
    return nullptr;
}

// Key i sits at t = i: segment i runs from key i to key i + 1. t below 0 (or NaN) falls in the
// first segment and beyond the last key in the last one; u is then clamped to 0..1, so the
// value is the end key's. Only a checked, finite whole number becomes an index.
void SplineSegmentAt(float t, uint32_t count, uint32_t& segment, float& u) {
    const float whole = std::floor(t);
    if (!(whole >= 0.0f))
        segment = 0;
    else if (double(whole) + 1.0 >= double(count))
        segment = count - 2;
    else
        segment = uint32_t(whole);
    u = t - float(segment);
    if (!(u >= 0.0f))
        u = 0.0f;
    else if (u > 1.0f)
        u = 1.0f;
}

struct HermiteWeights {
    float h00, h01, h10, h11;
};

HermiteWeights HermiteAt(float u) {
    const float u2 = u * u;
    const float u3 = u2 * u;
    return {2.0f * u3 - 3.0f * u2 + 1.0f, 3.0f * u2 - 2.0f * u3, u3 - 2.0f * u2 + u, u3 - u2};
}

// The segment i that EvaluateNormalized gives x (0..1) when every segment takes an equal share,
// and the key parameter there.
float UniformSplineParam(float x, uint32_t count) {
    const float share = 1.0f / float(count - 1);
    float sum = 0.0f;
    uint32_t segment = count - 1;
    for (uint32_t i = 0; i + 1 < count; ++i) {
        sum += share;
        if (x <= sum) {
            segment = i;
            break;
        }
    }
    return float(segment) + (x - share * float(segment)) / share;
}

float ClampUnit(float x) {
    if (!(x >= 0.0f)) return 0.0f;
    if (x > 1.0f) return 1.0f;
    return x;
}

// The three tangents of a key at p between its neighbours, in dimension n.
void KeyTangents(const float* prev, const float* p, const float* next, int n, float tension,
                 float continuity, float bias, float* catmullRom, float* out, float* in) {
    const float t = tension, c = continuity, b = bias;
    for (int i = 0; i < n; ++i) {
        const float toKey = p[i] - prev[i];
        const float fromKey = next[i] - p[i];
        catmullRom[i] = (next[i] - prev[i]) * (1.0f - t) / 2.0f;
        out[i] = toKey * (1.0f - t) * (1.0f + b) * (1.0f - c) / 2.0f +
                 fromKey * (1.0f - t) * (1.0f - b) * (1.0f + c) / 2.0f;
        in[i] = toKey * (1.0f - t) * (1.0f + b) * (1.0f + c) / 2.0f +
                fromKey * (1.0f - t) * (1.0f - b) * (1.0f - c) / 2.0f;
    }
}

void ToFloats(const K_Vector3& v, float out[3]) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

K_Vector3 FromFloats(const float v[3]) {
    return K_Vector3(v[0], v[1], v[2]);
}

// A unit rotation (w, x, y, z) as the unit 4-vector (x k, y k, z k, (1 - w) k) with
// k = 1 / sqrt(2 (1 - w)). At w = 1 (the identity, the commonest camera key) k has no value:
// the identity is any unit axis with angle 0, and it takes the axis K_Quaternion::ToAxisAngle
// gives, (0, 0, 1), that is the 4-vector (0, 0, 1, 0).
void RotationToSplineVector(const K_Quaternion& q, float v[4]) {
    const float oneMinusW = 1.0f - q.w;
    if (!(oneMinusW > 0.0f)) {
        v[0] = 0.0f, v[1] = 0.0f, v[2] = 1.0f, v[3] = 0.0f;
        return;
    }
    const float k = 1.0f / std::sqrt(2.0f * oneMinusW);
    v[0] = q.x * k;
    v[1] = q.y * k;
    v[2] = q.z * k;
    v[3] = oneMinusW * k;
}

// The inverse for an interpolated 4-vector (a, b, c, s). A zero 4-vector names no rotation: it
// becomes the zero quaternion, which Normalize turns into the identity.
K_Quaternion SplineVectorToRotation(const float v[4]) {
    const float a = v[0], b = v[1], c = v[2], s = v[3];
    const float e = a * a + b * b + c * c;
    const float f = s * s;
    K_Quaternion q;
    if (e + f == 0.0f) {
        q.w = q.x = q.y = q.z = 0.0f;
    } else {
        const float g = 1.0f / (e + f);
        q.w = g * (e - f);
        q.x = 2.0f * a * s * g;
        q.y = 2.0f * b * s * g;
        q.z = 2.0f * c * s * g;
    }
    q.Normalize();
    return q;
}

} // namespace
} // namespace kspline

// ---------------------------------------------------------------------------------------------
// K_QuatSpline

K_QuatSpline::K_QuatSpline() : m_Mode(0), m_TimeWord(1000) {
    Reset();
}

K_QuatSpline::~K_QuatSpline() {
    Reset();
    m_Keys.Release();
}

K_QuatSpline& K_QuatSpline::operator=(const K_QuatSpline& other) {
    if (this == &other) return *this;
    m_Keys.Init(1, 1);
    m_Mode = other.m_Mode;
    m_TimeWord = other.m_TimeWord;
    for (auto* pNode = other.m_Keys.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        m_Keys.AddTail(pNode->m_Data);
    return *this;
}

void K_QuatSpline::Reset() {
    m_Keys.Init(1, 1);
    m_Mode = 0;
    m_TimeWord = 1000;
}

uint32_t K_QuatSpline::AddKey(const K_Quaternion& rotation) {
    K_QuatSplineKey key{};
    key.m_Id = m_Keys.GetCount();
    key.m_Rotation = rotation;
    m_Keys.AddTail(key);
    return key.m_Id;
}

K_QuatSplineKey* K_QuatSpline::GetKey(uint32_t id) {
    return const_cast<K_QuatSplineKey*>(kspline::FindSplineKey(m_Keys, id));
}

const K_QuatSplineKey* K_QuatSpline::GetKey(uint32_t id) const {
    return kspline::FindSplineKey(m_Keys, id);
}

void K_QuatSpline::ComputeTangents() {
    if (m_Keys.GetCount() < 2) return;
    auto* pHead = m_Keys.GetHeadNode();

    for (auto* pNode = pHead->m_pNext; pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data.m_Rotation.Dot(pNode->m_pPrev->m_Data.m_Rotation) < 0.0f)
            pNode->m_Data.m_Rotation.Negate();

    for (auto* pNode = pHead; pNode; pNode = pNode->m_pNext)
        kspline::RotationToSplineVector(pNode->m_Data.m_Rotation, pNode->m_Data.m_Vector);

    for (auto* pNode = pHead; pNode; pNode = pNode->m_pNext) {
        K_QuatSplineKey& key = pNode->m_Data;
        float phantomPrev[4], phantomNext[4];
        const float* prev;
        const float* next;
        if (pNode->m_pPrev) {
            prev = pNode->m_pPrev->m_Data.m_Vector;
        } else {
            K_Quaternion q =
                SlerpUnclamped(key.m_Rotation, pNode->m_pNext->m_Data.m_Rotation, -1.0f);
            if (q.Dot(key.m_Rotation) < 0.0f) q.Negate();
            kspline::RotationToSplineVector(q, phantomPrev);
            prev = phantomPrev;
        }
        if (pNode->m_pNext) {
            next = pNode->m_pNext->m_Data.m_Vector;
        } else {
            K_Quaternion q =
                SlerpUnclamped(pNode->m_pPrev->m_Data.m_Rotation, key.m_Rotation, 2.0f);
            if (q.Dot(key.m_Rotation) < 0.0f) q.Negate();
            kspline::RotationToSplineVector(q, phantomNext);
            next = phantomNext;
        }
        kspline::KeyTangents(prev, key.m_Vector, next, 4, key.m_Tension, key.m_Continuity,
                             key.m_Bias, key.m_CatmullRomTangent, key.m_OutTangent,
                             key.m_InTangent);
    }
}

int K_QuatSpline::Evaluate(float t, K_Quaternion& out) const {
    const uint32_t count = m_Keys.GetCount();
    if (count < 2) return 0;
    uint32_t segment;
    float u;
    kspline::SplineSegmentAt(t, count, segment, u);
    const K_QuatSplineKey* pA = GetKey(segment);
    const K_QuatSplineKey* pB = GetKey(segment + 1);
    if (!pA || !pB) return 0; // only when an owner renumbered keys
    const float* tangentA = m_Mode == 2 ? pA->m_InTangent : pA->m_CatmullRomTangent;
    const float* tangentB = m_Mode == 2 ? pB->m_OutTangent : pB->m_CatmullRomTangent;
    const kspline::HermiteWeights h = kspline::HermiteAt(u);
    float v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = h.h00 * pA->m_Vector[i] + h.h01 * pB->m_Vector[i] + h.h10 * tangentA[i] +
               h.h11 * tangentB[i];
    out = kspline::SplineVectorToRotation(v);
    return 1;
}

int K_QuatSpline::EvaluateNormalized(float x, K_Quaternion& out) const {
    const uint32_t count = m_Keys.GetCount();
    if (count < 2) return 0;
    return Evaluate(kspline::UniformSplineParam(kspline::ClampUnit(x), count), out);
}

K_Quaternion K_QuatSpline::SlerpUnclamped(const K_Quaternion& a, const K_Quaternion& b, float t) {
    return K_Quaternion::SlerpUnclamped(a, b, t);
}

int K_QuatSpline::Read(K_File& file) {
    Reset();
    kspline::SplineReader reader(file);
    uint32_t version, mode, timeWord, count;
    const int64_t start = reader.Tell();
    if (!reader.U32(version))
        return reader.Refuse("spline header runs past the end of the file", start);
    if (version != kFileVersion) return reader.Refuse("spline version is unknown", start);
    if (!reader.U32(mode) || !reader.U32(timeWord) || !reader.U32(count)) {
        Reset();
        return reader.Refuse("spline header runs past the end of the file", start);
    }
    if (!reader.Fits(count, kKeyRecordSize)) {
        Reset();
        return reader.Refuse("spline keys run past the end of the file", reader.Tell() - 4);
    }
    m_Mode = mode;
    m_TimeWord = timeWord;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[kKeyRecordSize];
        // Evaluation finds key i by its id, so the stored ids must be 0, 1, 2, ... in order.
        const int64_t at = reader.Tell();
        if (!reader.Bytes(bytes, kKeyRecordSize)) {
            Reset();
            return reader.Refuse("spline key cannot be read", at);
        }
        if (kspline::SplineReader::WordAt(bytes) != i) {
            Reset();
            return reader.Refuse("spline key ids are not 0, 1, 2... in order", at);
        }
        K_QuatSplineKey key{};
        key.m_Id = i;
        key.m_Rotation.w = kspline::SplineReader::FloatAt(bytes + 4);
        key.m_Rotation.x = kspline::SplineReader::FloatAt(bytes + 8);
        key.m_Rotation.y = kspline::SplineReader::FloatAt(bytes + 12);
        key.m_Rotation.z = kspline::SplineReader::FloatAt(bytes + 16);
        for (int c = 0; c < 4; ++c) {
            key.m_CatmullRomTangent[c] = kspline::SplineReader::FloatAt(bytes + 20 + 4 * c);
            key.m_OutTangent[c] = kspline::SplineReader::FloatAt(bytes + 36 + 4 * c);
            key.m_InTangent[c] = kspline::SplineReader::FloatAt(bytes + 52 + 4 * c);
            key.m_Vector[c] = kspline::SplineReader::FloatAt(bytes + 68 + 4 * c);
        }
        key.m_Tension = kspline::SplineReader::FloatAt(bytes + 84);
        key.m_Continuity = kspline::SplineReader::FloatAt(bytes + 88);
        key.m_Bias = kspline::SplineReader::FloatAt(bytes + 92);
        m_Keys.AddTail(key);
    }
    return 1;
}

int K_QuatSpline::Write(K_File& file) const {
    kspline::SplineRecord record;
    record.U32(kFileVersion);
    record.U32(m_Mode);
    record.U32(m_TimeWord);
    record.U32(m_Keys.GetCount());
    if (!record.WriteTo(file)) return 0;
    for (auto* pNode = m_Keys.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const K_QuatSplineKey& key = pNode->m_Data;
        record.U32(key.m_Id);
        record.Float(key.m_Rotation.w);
        record.Float(key.m_Rotation.x);
        record.Float(key.m_Rotation.y);
        record.Float(key.m_Rotation.z);
        record.Floats(key.m_CatmullRomTangent, 4);
        record.Floats(key.m_OutTangent, 4);
        record.Floats(key.m_InTangent, 4);
        record.Floats(key.m_Vector, 4);
        record.Float(key.m_Tension);
        record.Float(key.m_Continuity);
        record.Float(key.m_Bias);
        if (!record.WriteTo(file)) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// K_VectorSpline

K_VectorSpline::K_VectorSpline()
    : m_ArcLengthFlag(0), m_Mode(0), m_TimeWord(1000), m_pArcLengthTables(nullptr), m_TableCount(0),
      m_TotalLength(0.0f) {
    Reset();
}

K_VectorSpline::~K_VectorSpline() {
    Reset();
    m_Keys.Release();
}

K_VectorSpline& K_VectorSpline::operator=(const K_VectorSpline& other) {
    if (this == &other) return *this;
    FreeTables();
    m_Keys.Init(1, 1);
    m_ArcLengthFlag = other.m_ArcLengthFlag;
    m_Mode = other.m_Mode;
    m_TimeWord = other.m_TimeWord;
    m_TotalLength = other.m_TotalLength;
    for (auto* pNode = other.m_Keys.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        m_Keys.AddTail(pNode->m_Data);
    if (other.m_pArcLengthTables && other.m_TableCount) {
        const size_t floats = size_t(other.m_TableCount) * kTableSamples;
        m_pArcLengthTables = static_cast<float*>(K_Alloc(floats * sizeof(float)));
        std::memcpy(m_pArcLengthTables, other.m_pArcLengthTables, floats * sizeof(float));
        m_TableCount = other.m_TableCount;
    }
    return *this;
}

void K_VectorSpline::Reset() {
    FreeTables();
    m_Keys.Init(1, 1);
    m_ArcLengthFlag = 0;
    m_Mode = 0;
    m_TimeWord = 1000;
    m_TotalLength = 0.0f;
}

void K_VectorSpline::FreeTables() {
    K_Free(m_pArcLengthTables);
    m_pArcLengthTables = nullptr;
    m_TableCount = 0;
}

uint32_t K_VectorSpline::AddKey(const K_Vector3& position) {
    FreeTables();
    K_VectorSplineKey key{};
    key.m_Id = m_Keys.GetCount();
    key.m_Position = position;
    m_Keys.AddTail(key);
    return key.m_Id;
}

K_VectorSplineKey* K_VectorSpline::GetKey(uint32_t id) {
    return const_cast<K_VectorSplineKey*>(kspline::FindSplineKey(m_Keys, id));
}

const K_VectorSplineKey* K_VectorSpline::GetKey(uint32_t id) const {
    return kspline::FindSplineKey(m_Keys, id);
}

int K_VectorSpline::HasArcLengthTables() const {
    const uint32_t count = m_Keys.GetCount();
    return m_pArcLengthTables && count >= 2 && m_TableCount == count - 1;
}

const float* K_VectorSpline::GetArcLengthTable(uint32_t segment) const {
    if (!HasArcLengthTables() || segment >= m_TableCount) return nullptr;
    return m_pArcLengthTables + size_t(segment) * kTableSamples;
}

void K_VectorSpline::ComputeTangents(int buildTables) {
    const uint32_t count = m_Keys.GetCount();
    if (count < 2) return;

    for (auto* pNode = m_Keys.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        K_VectorSplineKey& key = pNode->m_Data;
        float p[3], prev[3] = {}, next[3] = {};
        kspline::ToFloats(key.m_Position, p);
        if (pNode->m_pPrev) kspline::ToFloats(pNode->m_pPrev->m_Data.m_Position, prev);
        if (pNode->m_pNext) kspline::ToFloats(pNode->m_pNext->m_Data.m_Position, next);
        // Phantom neighbours mirror the one real neighbour through the end key.
        if (!pNode->m_pPrev)
            for (int i = 0; i < 3; ++i) prev[i] = 2.0f * p[i] - next[i];
        if (!pNode->m_pNext)
            for (int i = 0; i < 3; ++i) next[i] = 2.0f * p[i] - prev[i];
        float catmullRom[3], out[3], in[3];
        kspline::KeyTangents(prev, p, next, 3, key.m_Tension, key.m_Continuity, key.m_Bias,
                             catmullRom, out, in);
        key.m_CatmullRomTangent = kspline::FromFloats(catmullRom);
        key.m_OutTangent = kspline::FromFloats(out);
        key.m_InTangent = kspline::FromFloats(in);
    }
    if (!buildTables) return;

    // Each segment is walked in 10000 steps; the running length after every 100 is one table
    // entry. The short piece from the last sample of a segment to the next key is not counted.
    FreeTables();
    m_TableCount = count - 1;
    m_pArcLengthTables =
        static_cast<float*>(K_Alloc(size_t(m_TableCount) * kTableSamples * sizeof(float)));
    float running = 0.0f;
    auto* pNode = m_Keys.GetHeadNode();
    for (uint32_t segment = 0; segment + 1 < count; ++segment, pNode = pNode->m_pNext) {
        K_VectorSplineKey& a = pNode->m_Data;
        const K_VectorSplineKey& b = pNode->m_pNext->m_Data;
        float* table = m_pArcLengthTables + size_t(segment) * kTableSamples;
        a.m_ArcLength = running;
        K_Vector3 previous = a.m_Position;
        for (uint32_t j = 0; j < kTableSamples; ++j) {
            for (uint32_t k = 0; k < 100; ++k) {
                const float t = float(segment) + float(j) / 100.0f + float(k) * 0.0001f;
                uint32_t at;
                float u;
                kspline::SplineSegmentAt(t, count, at, u);
                K_Vector3 sample;
                if (at == segment)
                    EvaluateSegment(a, b, u, sample);
                else
                    Evaluate(t, sample);
                running += previous.Distance(sample);
                previous = sample;
            }
            table[j] = running;
        }
    }
    m_Keys.GetTailNode()->m_Data.m_ArcLength = running;
    m_TotalLength = running;
}

void K_VectorSpline::EvaluateSegment(const K_VectorSplineKey& a, const K_VectorSplineKey& b,
                                     float u, K_Vector3& out) const {
    const K_Vector3& tangentA = m_Mode == 2 ? a.m_InTangent : a.m_CatmullRomTangent;
    const K_Vector3& tangentB = m_Mode == 2 ? b.m_OutTangent : b.m_CatmullRomTangent;
    const kspline::HermiteWeights h = kspline::HermiteAt(u);
    out.Set(
        h.h00 * a.m_Position.x + h.h01 * b.m_Position.x + h.h10 * tangentA.x + h.h11 * tangentB.x,
        h.h00 * a.m_Position.y + h.h01 * b.m_Position.y + h.h10 * tangentA.y + h.h11 * tangentB.y,
        h.h00 * a.m_Position.z + h.h01 * b.m_Position.z + h.h10 * tangentA.z + h.h11 * tangentB.z);
}

int K_VectorSpline::Evaluate(float t, K_Vector3& out) const {
    const uint32_t count = m_Keys.GetCount();
    if (count < 2) return 0;
    uint32_t segment;
    float u;
    kspline::SplineSegmentAt(t, count, segment, u);
    const K_VectorSplineKey* pA = GetKey(segment);
    const K_VectorSplineKey* pB = GetKey(segment + 1);
    if (!pA || !pB) return 0; // only when an owner renumbered keys
    EvaluateSegment(*pA, *pB, u, out);
    return 1;
}

int K_VectorSpline::EvaluateNormalized(float x, K_Vector3& out) const {
    const uint32_t count = m_Keys.GetCount();
    if (count < 2) return 0;
    x = kspline::ClampUnit(x);
    // A spline read with the arc-length flag but without tables (or one keyed since) has nothing
    // to walk at constant speed: it is walked key to key instead.
    if (m_ArcLengthFlag && HasArcLengthTables())
        return Evaluate(ParamAtDistance(x * m_TotalLength), out);
    return Evaluate(kspline::UniformSplineParam(x, count), out);
}

float K_VectorSpline::ParamAtFraction(float x) const {
    return ParamAtDistance(x * m_TotalLength);
}

float K_VectorSpline::ParamAtDistance(float distance) const {
    if (!HasArcLengthTables()) return 0.0f;
    float d = distance;
    if (!(d >= 0.0f))
        d = 0.0f;
    else if (d > m_TotalLength)
        d = m_TotalLength;

    uint32_t segment = 0;
    const K_VectorSplineKey* pStart = nullptr;
    for (auto* pNode = m_Keys.GetHeadNode(); pNode && pNode->m_pNext; pNode = pNode->m_pNext) {
        if (pNode->m_Data.m_ArcLength <= d && d <= pNode->m_pNext->m_Data.m_ArcLength) {
            pStart = &pNode->m_Data;
            break;
        }
        ++segment;
    }
    if (!pStart) return 0.0f;
    const float* table = m_pArcLengthTables + size_t(segment) * kTableSamples;

    int lo = 0, hi = 99, mid = 50;
    while (hi != mid) {
        if (d >= table[mid])
            lo = mid;
        else
            hi = mid;
        const int step = (hi - lo) / 2;
        if (step == 0) break;
        mid = lo + step;
    }

    // Within a piece the fraction is kept in 0..1 and a piece of length 0 (coinciding keys or
    // samples) counts from its start: stored tables may be anything, and the result must stay a
    // parameter on this segment, never a NaN or an infinity.
    const float start = float(segment);
    if (lo == 0 && d < table[0]) {
        const float length = table[0] - pStart->m_ArcLength;
        const float fraction =
            length != 0.0f ? kspline::ClampUnit((d - pStart->m_ArcLength) / length) : 0.0f;
        return start + 0.01f * fraction;
    }
    if (hi == 99 && d > table[99]) return start + 1.0f;
    const float from = float(lo + 1) / 100.0f;
    const float to = float(hi + 1) / 100.0f;
    const float length = table[hi] - table[lo];
    const float fraction = length != 0.0f ? kspline::ClampUnit((d - table[lo]) / length) : 0.0f;
    const float t = start + from + (to - from) * fraction;
    return t < start + 1.0f ? t : start + 1.0f; // rounding never carries it past the next key
}

int K_VectorSpline::Read(K_File& file) {
    Reset();
    kspline::SplineReader reader(file);
    uint32_t version, mode, timeWord, arcLengthFlag, tableFlag, count;
    float totalLength;
    const int64_t start = reader.Tell();
    if (!reader.U32(version))
        return reader.Refuse("spline header runs past the end of the file", start);
    if (version != kFileVersion) return reader.Refuse("spline version is unknown", start);
    if (!reader.U32(mode) || !reader.U32(timeWord) || !reader.Float(totalLength) ||
        !reader.U32(arcLengthFlag) || !reader.U32(tableFlag)) {
        Reset();
        return reader.Refuse("spline header runs past the end of the file", start);
    }
    m_Mode = mode;
    m_TimeWord = timeWord;
    m_TotalLength = totalLength;
    m_ArcLengthFlag = arcLengthFlag;

    uint32_t tableCount = 0;
    if (tableFlag) {
        uint32_t samples;
        const int64_t tablesAt = reader.Tell();
        const char* pCheck = nullptr;
        if (!reader.U32(tableCount) || !reader.U32(samples))
            pCheck = "arc length table header runs past the end of the file";
        else if (samples != kTableSamples)
            pCheck = "arc length tables have the wrong number of samples";
        else if (!reader.Fits(tableCount, kspline::kTableBytes))
            pCheck = "arc length tables run past the end of the file";
        if (pCheck) {
            Reset();
            return reader.Refuse(pCheck, tablesAt);
        }
        if (tableCount) {
            m_pArcLengthTables =
                static_cast<float*>(K_Alloc(size_t(tableCount) * kTableSamples * sizeof(float)));
            m_TableCount = tableCount;
            for (uint32_t i = 0; i < tableCount; ++i) {
                uint8_t bytes[kspline::kTableBytes];
                const int64_t at = reader.Tell();
                if (!reader.Bytes(bytes, kspline::kTableBytes)) {
                    Reset();
                    return reader.Refuse("arc length table cannot be read", at);
                }
                float* table = m_pArcLengthTables + size_t(i) * kTableSamples;
                for (uint32_t j = 0; j < kTableSamples; ++j)
                    table[j] = kspline::SplineReader::FloatAt(bytes + 4 * j);
            }
        }
    }

    // With the table flag, one table per segment: key count - 1 of them, and none for a spline
    // without segments.
    const int64_t countAt = reader.Tell();
    const char* pCheck = nullptr;
    if (!reader.U32(count) || !reader.Fits(count, kKeyRecordSize))
        pCheck = "spline keys run past the end of the file";
    else if (tableFlag && tableCount != (count ? count - 1 : 0))
        pCheck = "arc length table count is not one per segment";
    if (pCheck) {
        Reset();
        return reader.Refuse(pCheck, countAt);
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t bytes[kKeyRecordSize];
        // Evaluation finds key i by its id, so the stored ids must be 0, 1, 2, ... in order.
        const int64_t at = reader.Tell();
        if (!reader.Bytes(bytes, kKeyRecordSize)) {
            Reset();
            return reader.Refuse("spline key cannot be read", at);
        }
        if (kspline::SplineReader::WordAt(bytes) != i) {
            Reset();
            return reader.Refuse("spline key ids are not 0, 1, 2... in order", at);
        }
        K_VectorSplineKey key{};
        key.m_Id = i;
        key.m_ArcLength = kspline::SplineReader::FloatAt(bytes + 4);
        key.m_Position.Set(kspline::SplineReader::FloatAt(bytes + 8),
                           kspline::SplineReader::FloatAt(bytes + 12),
                           kspline::SplineReader::FloatAt(bytes + 16));
        key.m_CatmullRomTangent.Set(kspline::SplineReader::FloatAt(bytes + 20),
                                    kspline::SplineReader::FloatAt(bytes + 24),
                                    kspline::SplineReader::FloatAt(bytes + 28));
        key.m_OutTangent.Set(kspline::SplineReader::FloatAt(bytes + 32),
                             kspline::SplineReader::FloatAt(bytes + 36),
                             kspline::SplineReader::FloatAt(bytes + 40));
        key.m_InTangent.Set(kspline::SplineReader::FloatAt(bytes + 44),
                            kspline::SplineReader::FloatAt(bytes + 48),
                            kspline::SplineReader::FloatAt(bytes + 52));
        key.m_Tension = kspline::SplineReader::FloatAt(bytes + 56);
        key.m_Continuity = kspline::SplineReader::FloatAt(bytes + 60);
        key.m_Bias = kspline::SplineReader::FloatAt(bytes + 64);
        m_Keys.AddTail(key);
    }
    return 1;
}

int K_VectorSpline::Write(K_File& file) const {
    const int tables = HasArcLengthTables();
    kspline::SplineRecord record;
    record.U32(kFileVersion);
    record.U32(m_Mode);
    record.U32(m_TimeWord);
    record.Float(m_TotalLength);
    record.U32(m_ArcLengthFlag);
    record.U32(tables ? 1 : 0);
    if (tables) {
        record.U32(m_TableCount);
        record.U32(kTableSamples);
    }
    if (!record.WriteTo(file)) return 0;
    for (uint32_t i = 0; tables && i < m_TableCount; ++i) {
        record.Floats(m_pArcLengthTables + size_t(i) * kTableSamples, kTableSamples);
        if (!record.WriteTo(file)) return 0;
    }
    record.U32(m_Keys.GetCount());
    if (!record.WriteTo(file)) return 0;
    for (auto* pNode = m_Keys.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        const K_VectorSplineKey& key = pNode->m_Data;
        record.U32(key.m_Id);
        record.Float(key.m_ArcLength);
        record.Vector(key.m_Position);
        record.Vector(key.m_CatmullRomTangent);
        record.Vector(key.m_OutTangent);
        record.Vector(key.m_InTangent);
        record.Float(key.m_Tension);
        record.Float(key.m_Continuity);
        record.Float(key.m_Bias);
        if (!record.WriteTo(file)) return 0;
    }
    return 1;
}
