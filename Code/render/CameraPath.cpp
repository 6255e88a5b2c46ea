/*
 * Turns a list of camera points into a position curve and an orientation curve and samples both by
 * a fraction of the playback time. Points, settings and the timing curve are filled in first, then
 * Build creates both curves and bakes the timing curve into a table, and Evaluate only reads these
 * results. Points added after Build stay without effect until the next Build, while
 * m_ConstantSpeed is also read directly by Evaluate. The object owns the timing table, whose
 * pointer and count change together.
 */
#include "render/CameraPath.h"

#include "k_standard/K_Memory.h"

#include <cstring>

namespace camerapath_internal {

// Goes with the 0.01 step in BuildTimingTable: 100 samples advance the curve parameter by 1, so
// three timing keys give 200 entries with parameters 0 to 1.99.
constexpr uint32_t kTableStep = 100;

float Clamp01(float f) {
    // The negated test also sends NaN to 0.
    if (!(f >= 0.0f)) return 0.0f;
    return f > 1.0f ? 1.0f : f;
}

} // namespace camerapath_internal

using namespace camerapath_internal;

void CameraPathPoint::Reset() {
    m_Name = K_String();
    m_Position = K_Vector3();
    m_LookAt = K_Vector3();
    m_Orientation.SetIdentity();
    for (float& p : m_CurveParameters) p = 0.0f;
}

// The table pointer has to be null before Reset runs, because Reset hands it to K_Free.
CameraPath::CameraPath() : m_Points(1, 1), m_TimingCount(0), m_pTimingTable(nullptr) {
    Reset();
}

CameraPath::~CameraPath() {
    FreeTimingTable();
}

void CameraPath::FreeTimingTable() {
    K_Free(m_pTimingTable);
    m_pTimingTable = nullptr;
    m_TimingCount = 0;
}

void CameraPath::Reset() {
    m_PositionSpline.Reset();
    m_OrientationSpline.Reset();
    m_TimingCurve.Reset();
    m_Points.RemoveAll();
    m_Name = K_String();
    m_ConstantSpeed = 0;
    m_LookAlongPath = 1;
    m_SplineSetting = 1;
    m_DurationMs = 10000;
    FreeTimingTable();
}

CameraPath& CameraPath::operator=(const CameraPath& other) {
    // Without this test, RemoveAll below would empty the very list that is about to be copied.
    if (this == &other) return *this;
    m_Name = other.m_Name;
    m_PositionSpline = other.m_PositionSpline;
    m_OrientationSpline = other.m_OrientationSpline;
    m_TimingCurve = other.m_TimingCurve;
    m_Points.RemoveAll();
    for (K_List<CameraPathPoint>::Node* pNode = other.m_Points.GetHeadNode(); pNode;
         pNode = pNode->m_pNext)
        m_Points.AddTail(pNode->m_Data);
    m_ConstantSpeed = other.m_ConstantSpeed;
    m_LookAlongPath = other.m_LookAlongPath;
    m_SplineSetting = other.m_SplineSetting;
    m_DurationMs = other.m_DurationMs;
    FreeTimingTable();
    // The table gets its own allocation, since both objects free theirs on destruction.
    if (other.m_pTimingTable && other.m_TimingCount) {
        m_pTimingTable = static_cast<CameraPathTimingEntry*>(
            K_Alloc(sizeof(CameraPathTimingEntry) * other.m_TimingCount));
        std::memcpy(m_pTimingTable, other.m_pTimingTable,
                    sizeof(CameraPathTimingEntry) * other.m_TimingCount);
        m_TimingCount = other.m_TimingCount;
    }
    return *this;
}

void CameraPath::Build() {
    m_PositionSpline.Reset();
    m_OrientationSpline.Reset();
    // Constant speed walks the position curve by arc length; the setting picks the tangent rule.
    m_PositionSpline.SetArcLengthMode(uint32_t(m_ConstantSpeed));
    m_PositionSpline.SetMode(uint32_t(m_SplineSetting));
    m_PositionSpline.SetMemberValue(uint32_t(m_DurationMs));
    m_OrientationSpline.SetMode(uint32_t(m_SplineSetting));
    m_OrientationSpline.SetTimeWord(uint32_t(m_DurationMs));
    for (K_List<CameraPathPoint>::Node* pNode = m_Points.GetHeadNode(); pNode;
         pNode = pNode->m_pNext) {
        const CameraPathPoint& point = pNode->m_Data;
        // Both curves receive their keys in the same loop, so a key index, and with it a curve
        // parameter, means the same camera point in both.
        K_VectorSplineKey* pPosition = m_PositionSpline.GetKey(m_PositionSpline.AddKey(point.m_Position));
        K_QuatSplineKey* pRotation =
            m_OrientationSpline.GetKey(m_OrientationSpline.AddKey(point.m_Orientation));
        pPosition->m_Tension = pRotation->m_Tension = point.m_CurveParameters[0];
        pPosition->m_Continuity = pRotation->m_Continuity = point.m_CurveParameters[1];
        pPosition->m_Bias = pRotation->m_Bias = point.m_CurveParameters[2];
    }
    // Tangents depend on neighbouring keys, so they wait until the last key is in.
    m_PositionSpline.ComputeTangents(1);
    m_OrientationSpline.ComputeTangents();
    BuildTimingTable();
}

void CameraPath::BuildTimingTable() {
    FreeTimingTable();
    const uint32_t n = m_TimingCurve.GetCount();
    // With fewer than two keys there is no segment to sample; the table stays empty and Remap
    // returns 0.
    if (n < 2) return;
    const uint32_t m = (n - 1) * kTableStep;
    m_pTimingTable = static_cast<CameraPathTimingEntry*>(K_Alloc(sizeof(CameraPathTimingEntry) * m));
    m_TimingCount = m;
    for (uint32_t i = 0; i < m; ++i) {
        K_Vector3 v;
        m_TimingCurve.Evaluate(float(i) * 0.01f, v);
        m_pTimingTable[i] = CameraPathTimingEntry{v.x, v.y, v.z};
    }
}

// Binary search and linear interpolation, which need x to rise along the table. Between entries
// (0.2, 0.1) and (0.4, 0.5), f = 0.25 gives 0.1 + 0.4 * 0.05 / 0.2 = 0.2.
float CameraPath::Remap(float f) const {
    if (m_TimingCurve.GetCount() < 2 || !m_pTimingTable || m_TimingCount < 2) return 0.0f;
    f = Clamp01(f);
    // lo: the last entry whose x lies below f (0 when none); hi the one after it.
    uint32_t first = 0, last = m_TimingCount;
    while (first < last) {
        const uint32_t mid = (first + last) / 2;
        if (m_pTimingTable[mid].x < f)
            first = mid + 1;
        else
            last = mid;
    }
    uint32_t lo = first ? first - 1 : 0;
    // An f beyond the last x would leave no entry after lo; the last pair is extended instead and
    // the result clamped.
    if (lo > m_TimingCount - 2) lo = m_TimingCount - 2;
    const CameraPathTimingEntry& a = m_pTimingTable[lo];
    const CameraPathTimingEntry& b = m_pTimingTable[lo + 1];
    float denominator = b.x - a.x;
    // Two entries with equal x would otherwise divide by zero.
    if (denominator < 1e-12f) denominator = 1e-12f;
    return Clamp01(a.y + (b.y - a.y) * (f - a.x) / denominator);
}

int CameraPath::Evaluate(float t, K_Vector3& position, K_Quaternion& orientation) const {
    if (m_PositionSpline.GetCount() < 2 || m_OrientationSpline.GetCount() < 2) return 0;
    t = Clamp01(t);
    if (m_ConstantSpeed) {
        // Time fraction to path fraction, then to a curve parameter by arc length. Constant speed
        // needs a timing curve of at least two keys, as Remap otherwise gives 0 for any t. The
        // orientation uses the position's parameter to stay in step with it.
        const float a = Clamp01(Remap(t));
        const float parameter = m_PositionSpline.ParamAtFraction(a);
        m_PositionSpline.Evaluate(parameter, position);
        m_OrientationSpline.Evaluate(parameter, orientation);
        return 1;
    }
    m_PositionSpline.EvaluateNormalized(t, position);
    m_OrientationSpline.EvaluateNormalized(t, orientation);
    return 1;
}
