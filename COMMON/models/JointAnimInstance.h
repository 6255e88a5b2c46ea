#pragma once
// Poses the skeleton of one model instance: plays a clip of its joint-animation data on a logic
// layer (game time) and a display layer (frame time), cross-fades from the previous clip, builds
// the model-space matrix of every joint and measures the root's motion for the game. Owned by
// its model instance; the data is a counted reference of the joint-animation cache.
//
// The two layers keep their own matrices and their own old pose, so drawing between turns never
// changes the bones or root motion the simulation reads.
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "models/AnimPlayback.h"
#include "models/ModelResourceCache.h"

#include <cstdint>
#include <vector>

struct JointAnimLayer {
    AnimPlayback playback;
    int32_t clip = 0;
    K_Vector3 rootPosition;
    K_Quaternion rootRotation;
    K_Matrix clipMotion;
    K_Matrix clipMotionInverse;
    K_Matrix wrap;
    K_Matrix rootTransform;
    K_Vector3 deltaTranslation;
    K_Quaternion deltaRotation;
    K_Vector3 accumulatedTranslation;
    // Cross-fade from the clip that played before.
    float remaining = 0.0f;
    float weight = 1.0f;
    uint32_t blendStart = 0;
    AnimPlayback old;
    int32_t oldClip = -1;
    int32_t oldLooping = 0;
    std::vector<K_Vector3> oldPositions;
    std::vector<K_Quaternion> oldRotations;
    std::vector<K_Matrix> matrices; // model space, one per joint
};

class JointAnimInstance {
public:
    JointAnimInstance() = default;
    ~JointAnimInstance() { Release(); }
    JointAnimInstance(const JointAnimInstance&) = delete;
    JointAnimInstance& operator=(const JointAnimInstance&) = delete;

    // Gets the data from the cache; 0 (instance empty) when it cannot be got.
    int Bind(const K_String& name, JointAnimCache& cache);
    int BindFromArchive(const K_String& name, K_ArchiveNode* pArchive, JointAnimCache& cache);
    int BindFromArchives(const K_String& name, const K_List<K_ArchiveNode*>* pArchives,
                         JointAnimCache& cache);
    void Release();

    // Starts a clip on the logic layer (and copies it to the display layer); 0 for a clip the
    // data does not have, 1 otherwise (also when it already plays).
    int PlayClip(int clip, uint32_t time, int freezeAtEnd, int carryPosition, int rootOnly);
    int PlayDisplayClip(int clip, uint32_t time, int freezeAtEnd, int carryPosition);
    void Play(uint32_t time, int looping);
    void PlayDisplay(uint32_t time, int looping);
    void AdvanceLogic(uint32_t time, int rootOnly);
    void AdvanceDisplay(uint32_t time);
    // Both layers (HoldDisplay the display layer) stand still up to the time, cross-fade
    // included: the pose stays and the next advance counts from there.
    void HoldLogic(uint32_t time);
    void HoldDisplay(uint32_t time);
    void SetPosition(float position, int evaluate);
    void PlayTo(uint32_t time, float target);
    void Stop();
    void SetSpeed(float speed);
    // Both layers; turning looping on starts them playing again at the time.
    void SetLooping(int looping, uint32_t time);
    void SetBlending(int enabled) { m_Blending = enabled; }
    void SetBlendDuration(float seconds) { m_BlendDuration = seconds; }
    void SetRootLock(int locked) { m_RootLock = locked; }

    const JointAnimData* GetData() const { return m_pData; }
    int GetJointCount() const { return m_pData ? m_pData->GetJointCount() : 0; }
    const JointAnimLayer& GetLogic() const { return m_Logic; }
    const JointAnimLayer& GetDisplay() const { return m_Display; }
    float GetLogicPosition() const { return m_Logic.playback.GetPosition(); }
    float GetDisplayPosition() const { return m_Display.playback.GetPosition(); }
    // Null for a joint out of range.
    const K_Matrix* GetJointMatrix(int joint) const { return Matrix(m_Display, joint); }
    const K_Matrix* GetLogicJointMatrix(int joint) const { return Matrix(m_Logic, joint); }
    // The root's key pose of a clip at a position; 0 for a clip out of range.
    int GetRootPosition(int clip, float position, K_Vector3& out) const;
    float GetClipDuration(int clip) const { return m_pData ? m_pData->GetClipDuration(clip) : 0.0f; }

    // The key pose of a joint without parent at a position of the logic layer's clip (for
    // joint 0 the root's, for another its own times the root's); 0 and identity for a joint
    // with a parent or out of range.
    int GetParentlessJointMatrix(int joint, float position, K_Matrix& out) const;
    // Whether a clip's root track moves and turns the root; 0 for a clip out of range.
    int GetRootMotionFlags(int clip, int& translates, int& rotates) const;

    // A joint's key position and rotation in a clip at a position (default and identity without
    // keys).
    void EvaluateJoint(int clip, float position, int joint, K_Vector3& outPosition,
                       K_Quaternion& outRotation) const;

private:
    int Bound(JointAnimData* pData, JointAnimCache& cache);
    static const K_Matrix* Matrix(const JointAnimLayer& layer, int joint) {
        return joint >= 0 && size_t(joint) < layer.matrices.size() ? &layer.matrices[size_t(joint)]
                                                                  : nullptr;
    }
    int StartClip(JointAnimLayer& layer, JointAnimLayer* pOther, int clip, uint32_t time,
                  int freezeAtEnd, int carryPosition, int rootOnly);
    void Advance(JointAnimLayer& layer, uint32_t time, int rootOnly);
    void Pose(JointAnimLayer& layer, float position, int rootOnly);
    void RootMotion(JointAnimLayer& layer, float oldPosition, const K_Vector3& oldRootPosition,
                    const K_Quaternion& oldRootRotation, int wraps);
    void SetLayerClip(JointAnimLayer& layer, int clip);

    JointAnimCache* m_pCache = nullptr;
    JointAnimData* m_pData = nullptr;
    int32_t m_RootLock = 0;
    int32_t m_Blending = 0;
    float m_BlendDuration = 0.0f;
    int32_t m_KeepOldPlaying = 0;
    JointAnimLayer m_Logic;
    JointAnimLayer m_Display;
};
