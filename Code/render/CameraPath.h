#pragma once
// A named flight path of the script camera: points with a position, a point to look at and an
// orientation, turned into a position curve and an orientation curve sampled by the fraction of
// the playback time; an optional timing curve reshapes the speed. The script manager owns one
// per path of the level and looks them up by name.
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Spline.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class CameraPathPoint {
public:
    CameraPathPoint() { Reset(); }
    void Reset();

    K_String m_Name;
    K_Vector3 m_Position;
    K_Vector3 m_LookAt;
    K_Quaternion m_Orientation; // forward axis +y
    float m_CurveParameters[3]; // tension, continuity, bias of both curves' keys
};

struct CameraPathTimingEntry {
    float x, y, z; // x the time fraction, y the path fraction
};

class CameraPath {
public:
    CameraPath();
    ~CameraPath();
    CameraPath(const CameraPath&) = delete;
    CameraPath& operator=(const CameraPath& other);

    void Reset();
    void AddPoint(const CameraPathPoint& point) { m_Points.AddTail(point); }
    // The curves from the points and settings, then the timing table.
    void Build();
    // 1 with the position and orientation at time fraction t (clamped to 0..1); 0, outputs
    // untouched, for a path of fewer than two points.
    int Evaluate(float t, K_Vector3& position, K_Quaternion& orientation) const;
    // The path fraction of a time fraction through the timing table (constant speed only).
    float Remap(float f) const;

    K_VectorSpline m_PositionSpline;
    K_QuatSpline m_OrientationSpline;
    K_VectorSpline m_TimingCurve;
    K_List<CameraPathPoint> m_Points;
    K_String m_Name;
    int m_ConstantSpeed;
    int m_LookAlongPath;
    int m_SplineSetting;
    int m_DurationMs;
    uint32_t m_TimingCount;
    CameraPathTimingEntry* m_pTimingTable;

private:
    void BuildTimingTable();
    void FreeTimingTable();
};
