#pragma once
// The skeleton of a model type with all its joint clips, read from one joint-animation file and
// shared through the joint-animation cache. Joints are stored parents first. Joint animation
// instances evaluate the clips; model instances answer bone queries from it.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/ModelArray.h"

#include <cstdint>
#include <vector>

class K_File;

struct JointRecord {
    K_String name;
    uint32_t flags = 0;   // tested by game code (roles such as mount points or entrances)
    int32_t parent = -1;  // -1: a root; else lower than the joint's own index
    uint32_t marker = 0;  // the debug skeleton marks joints where it is 0
    uint32_t valueE = 0;  // stored
};

// One joint's keys in one clip; times are normalised positions 0..1, ascending.
struct JointTrack {
    uint32_t keyCount = 0;
    uint32_t hasPositions = 0; // as stored (any non-zero value)
    uint32_t hasRotations = 0;
    std::vector<float> times;
    std::vector<K_Vector3> positions;    // keyCount when hasPositions, else empty
    std::vector<K_Quaternion> rotations; // keyCount when hasRotations, else empty
};

struct JointClip {
    K_String name;
    float duration = 0.0f; // seconds
    ModelArray<JointTrack> tracks; // one per joint
    // Derived from the root's track at load.
    int32_t rootTranslation = 0;
    int32_t rootRotation = 0;
    K_Vector3 rootDisplacement;
    K_Quaternion rootRotationChange;
    K_Matrix rootMotion;
    K_Matrix rootMotionInverse;
};

class JointAnimData {
public:
    static constexpr uint32_t kVersion = 101;

    JointAnimData() = default;
    JointAnimData(const JointAnimData&) = delete;
    JointAnimData& operator=(const JointAnimData&) = delete;

    int Load(const K_String& name, void* buffer, uint32_t bufferSize);
    int LoadFromArchive(const K_String& name, K_ArchiveNode* pArchive, void* buffer,
                        uint32_t bufferSize);
    int LoadFromArchives(const K_String& name, const K_List<K_ArchiveNode*>* pArchives,
                         void* buffer, uint32_t bufferSize);
    // From the version word on; 1 ok, 0 at the first failure (reported; the object is empty).
    int Read(K_File& file);
    void Clear();

    int GetJointCount() const { return int(m_Joints.Count()); }
    int GetClipCount() const { return int(m_Clips.Count()); }
    const JointRecord* GetJoint(int joint) const { return m_Joints.At(joint); }
    int GetParent(int joint) const;     // -1 for a root or a joint out of range
    uint32_t GetFlags(int joint) const; // 0 out of range
    const JointClip* GetClip(int clip) const { return m_Clips.At(clip); }
    float GetClipDuration(int clip) const; // 0 out of range
    int FindJoint(const K_String& name) const; // first equal name, ignoring case; -1 none
    // A joint's key position and rotation, relative to its parent, in a clip at a position
    // (held to 0..1): the default position and identity without keys or for a clip out of
    // range. The joint must be below the joint count.
    void EvaluateJoint(int clip, float position, int joint, K_Vector3& outPosition,
                       K_Quaternion& outRotation) const;
    // A joint's model-space matrix in a clip at a position: its key pose followed by its
    // parent's (a joint without parent other than the root follows the root, as a posed
    // skeleton does). 0 and identity for a joint out of range.
    int PoseJoint(int clip, float position, int joint, K_Matrix& out) const;

    uint32_t m_RootIndex = 0;
    std::vector<uint32_t> m_Values; // stored, not interpreted
    std::vector<K_Vector3> m_DefaultPositions;
    std::vector<K_Vector3> m_RestPositions;
    std::vector<K_Quaternion> m_RestRotations;
    ModelArray<JointRecord> m_Joints;
    ModelArray<JointClip> m_Clips;

private:
    int Finish(int ok, K_File& file);
    static void DeriveRootMotion(JointClip& clip);
};
