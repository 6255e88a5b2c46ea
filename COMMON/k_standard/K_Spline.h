#pragma once
// Keyed curves for camera paths: K_VectorSpline interpolates positions and K_QuatSpline
// rotations, as cubic Hermite segments between consecutive keys with Kochanek-Bartels tangents
// (mode 2) or tension-scaled Catmull-Rom tangents (any other mode). Owned by the level and the
// camera and script code that build them; key i sits at parameter t = i.
//
// Building: AddKey per key, write tension, continuity and bias into the keys (GetKey), then one
// ComputeTangents. Read and Write move the stored form; Read never computes tangents, 4-vectors
// or tables again, and refuses a file instead of ending the program.
#include "k_standard/K_List.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_File;

struct K_QuatSplineKey {
    uint32_t m_Id;
    K_Quaternion m_Rotation;
    float m_Vector[4]; // the rotation mapped to a unit 4-vector, the space interpolated in
    float m_OutTangent[4];
    float m_InTangent[4];
    float m_CatmullRomTangent[4];
    float m_Tension;
    float m_Continuity;
    float m_Bias;
};

struct K_VectorSplineKey {
    uint32_t m_Id;
    K_Vector3 m_Position;
    float m_ArcLength; // from the first key to this one
    K_Vector3 m_OutTangent;
    K_Vector3 m_InTangent;
    K_Vector3 m_CatmullRomTangent;
    float m_Tension;
    float m_Continuity;
    float m_Bias;
};

class K_QuatSpline {
public:
    static constexpr uint32_t kFileVersion = 101;
    static constexpr uint32_t kKeyRecordSize = 96;

    K_QuatSpline();
    ~K_QuatSpline();
    K_QuatSpline(const K_QuatSpline&) = delete;
    K_QuatSpline& operator=(const K_QuatSpline& other); // words and every key

    void Reset();                                  // no keys, mode 0, time word 1000
    uint32_t AddKey(const K_Quaternion& rotation); // returns the new key's id (the old count)
    uint32_t GetCount() const { return m_Keys.GetCount(); }
    K_QuatSplineKey* GetKey(uint32_t id); // the first key with this id, null when none
    const K_QuatSplineKey* GetKey(uint32_t id) const;

    void SetMode(uint32_t mode) { m_Mode = mode; }
    uint32_t GetMode() const { return m_Mode; }
    void SetTimeWord(uint32_t value) { m_TimeWord = value; } // kept for the owner only
    uint32_t GetTimeWord() const { return m_TimeWord; }

    // Puts neighbouring rotations in one hemisphere (negating keys), then stores every key's
    // 4-vector and tangents. Nothing with fewer than two keys.
    void ComputeTangents();
    // The rotation at key parameter t (t below 0 as 0, beyond the last key as the last key).
    // 1, or 0 with out untouched when there are fewer than two keys.
    int Evaluate(float t, K_Quaternion& out) const;
    // x from 0 to 1 over the whole spline, clamped; 0 with fewer than two keys.
    int EvaluateNormalized(float x, K_Quaternion& out) const;

    // Spherical interpolation as K_Quaternion::Slerp, but t is not clamped (extrapolates).
    static K_Quaternion SlerpUnclamped(const K_Quaternion& a, const K_Quaternion& b, float t);

    // 1 when the whole spline was read. 0 for a version other than 101, a key count the bytes
    // left cannot hold, a key whose id is not its position (0, 1, 2, ...) or a short read; the
    // spline is then empty (Reset).
    int Read(K_File& file);
    int Write(K_File& file) const; // the same format; 1 when every write succeeded

private:
    K_List<K_QuatSplineKey> m_Keys;
    uint32_t m_Mode;
    uint32_t m_TimeWord;
};

class K_VectorSpline {
public:
    static constexpr uint32_t kFileVersion = 101;
    static constexpr uint32_t kKeyRecordSize = 68;
    static constexpr uint32_t kTableSamples = 100; // floats per arc-length table

    K_VectorSpline();
    ~K_VectorSpline();
    K_VectorSpline(const K_VectorSpline&) = delete;
    K_VectorSpline& operator=(const K_VectorSpline& other); // words, keys and tables

    void Reset(); // no tables, no keys, arc-length flag 0, mode 0, time word 1000, length 0
    // Frees the arc-length tables (they come back with ComputeTangents (1)); returns the new
    // key's id (the old count).
    uint32_t AddKey(const K_Vector3& position);
    uint32_t GetCount() const { return m_Keys.GetCount(); }
    K_VectorSplineKey* GetKey(uint32_t id); // the first key with this id, null when none
    const K_VectorSplineKey* GetKey(uint32_t id) const;

    void SetMemberValue(uint32_t value) { m_TimeWord = value; } // the time word, for the owner
    uint32_t GetMemberValue() const { return m_TimeWord; }
    void SetArcLengthMode(uint32_t flag) { m_ArcLengthFlag = flag; }
    uint32_t GetArcLengthMode() const { return m_ArcLengthFlag; }
    void SetMode(uint32_t mode) { m_Mode = mode; }
    uint32_t GetMode() const { return m_Mode; }
    float GetTotalLength() const { return m_TotalLength; }
    int HasArcLengthTables() const; // one table per segment is present
    // Table of segment i: 100 running lengths from the first key; null when absent.
    const float* GetArcLengthTable(uint32_t segment) const;

    // Tangents of every key; with buildTables also the arc-length tables, the keys' arc lengths
    // and the total length. Nothing with fewer than two keys.
    void ComputeTangents(int buildTables);
    // As K_QuatSpline's.
    int Evaluate(float t, K_Vector3& out) const;
    // With the arc-length flag set and tables present the spline is walked at constant speed;
    // otherwise each segment takes an equal share of x.
    int EvaluateNormalized(float x, K_Vector3& out) const;
    float ParamAtFraction(float x) const; // ParamAtDistance (x times the total length)
    // The key parameter at which the arc length reaches the distance (clamped to 0 .. total
    // length); 0 when no segment spans it or when there are no tables.
    float ParamAtDistance(float distance) const;

    // 1 when the whole spline was read. 0 for a version other than 101, samples per table other
    // than 100, a table count other than key count - 1 (or 0 for fewer than two keys), counts the
    // bytes left cannot hold, a key whose id is not its position or a short read; the spline is
    // then empty (Reset). Tables are read only when the file's table flag is set, whatever its
    // arc-length flag says.
    int Read(K_File& file);
    int Write(K_File& file) const; // the same format; 1 when every write succeeded

private:
    void FreeTables();
    void EvaluateSegment(const K_VectorSplineKey& a, const K_VectorSplineKey& b, float u,
                         K_Vector3& out) const;

    K_List<K_VectorSplineKey> m_Keys;
    uint32_t m_ArcLengthFlag;
    uint32_t m_Mode;
    uint32_t m_TimeWord;
    float* m_pArcLengthTables; // m_TableCount tables of kTableSamples floats, one block
    uint32_t m_TableCount;
    float m_TotalLength;
};
