#pragma once
// The unit's model instance as the units see it: animations by index (the animation-state id)
// with weighted variants, lengths, looping, named events and root displacement; bones with
// flag words; hit boxes (attach points of kind 4) and pick boxes (kind 2, what a mouse click
// hits); the height offset and the box half-size.
// Definitions are read from the model files (GameModelFiles.h) or built in code, and registered
// by model name. Two layers: the logic layer moves only with game time (turns) and is what the
// simulation reads; the display layer follows frame time and never writes the logic layer.
#include "k_standard/K_Vector.h"
#include "units/ModelRecordList.h"
#include "world/WorldSeams.h" // AttachBox

#include <cstdint>
#include <memory>
#include <vector>

class JointAnimData;
class K_Random;
class K_Matrix;

// The animation states the game asks a unit's model for (the rows of the animation-state
// table); a model may hold more animations than these.
constexpr uint32_t kUnitAnimationStates = 72;
constexpr uint32_t kUnitModelEventWords = 12; // argument words of one event (a burst's twelve)
constexpr uint32_t kUnitModelNameSize = 32;
constexpr int32_t kAttachKindHitBox = 4;
constexpr int32_t kAttachKindPickBox = 2;

// Bone flag values the units test.
constexpr uint32_t kBoneFlagRider = 8;
constexpr uint32_t kBoneFlagPelvis = 16;

struct UnitModelEvent {
    int32_t m_Id; // the event's command id; 0 ends the list
    float m_Position; // normalised 0..1
    // The arguments of the melee-hit commands: the blow's strength, the impact kind (command 1;
    // -1 the weapon's) and the effect bone (-1 the target's).
    float m_Factor = 1.0f;
    int32_t m_ImpactKind = -1;
    int32_t m_Bone = -1;
    // Other commands carry up to kUnitModelEventWords argument words: the first two are the
    // factor's bits and the bone, the rest follow in m_MoreWords; one word is the bone's alone.
    uint32_t m_ArgWords = 2;
    uint32_t m_MoreWords[kUnitModelEventWords - 2] = {};
};

struct UnitModelVariant {
    uint32_t m_Weight; // relative chance of the variant when a state starts
    float m_Length;    // seconds
    K_Vector3 m_RootDisplacement; // over one whole cycle, model space
    ModelRecordList<UnitModelEvent> m_Events; // in firing-test order, as many as the model has
    int32_t m_Clip = -1; // the skeleton's clip the variant plays (posed bones); -1 none
};

struct UnitModelAnimation {
    uint32_t m_VariantCount; // 0: the model has no animation of this index
    int32_t m_Looping;
    ModelRecordList<UnitModelVariant> m_Variants; // at least m_VariantCount of them
};

struct UnitModelBone {
    K_Vector3 m_Position; // model space, in the rest pose
    uint32_t m_Flags;
};

// Lists hold every entry of the model; a count names how many of its list are the model's.
struct UnitModelDefinition {
    char m_Name[kUnitModelNameSize] = {};
    float m_HeightOffset = 0.0f; // GetAnimOffset: the root's height above the ground
    K_Vector3 m_HalfSize; // the box of the bounds
    K_Vector3 m_BoxCentre; // that box's centre, model space (the root at the origin)
    ModelRecordList<UnitModelAnimation> m_Animations; // by animation index
    uint32_t m_BoneCount = 0;
    ModelRecordList<UnitModelBone> m_Bones;
    uint32_t m_HitBoxCount = 0;
    ModelRecordList<AttachBox> m_HitBoxes;
    uint32_t m_PickBoxCount = 0;
    ModelRecordList<AttachBox> m_PickBoxes;
    // The skeleton with its clips, for bones posed by the animation playing; null: bones stay
    // in the rest pose.
    std::shared_ptr<const JointAnimData> m_pSkeleton;
};

class UnitModel {
public:
    // The registry of definitions by model name (compared without case). A definition is
    // copied; registering a name again replaces it. 0 when the registry is full.
    static int AddDefinition(const UnitModelDefinition& definition);
    static void ClearDefinitions();

    UnitModel();

    int Init(const char* pName); // 1, or 0 with nothing loaded for an unknown name
    void Release();
    int IsLoaded() const { return m_pDefinition != nullptr; }
    const UnitModelDefinition* GetDefinition() const { return m_pDefinition; }
    const char* GetName() const;

    // Animations.
    int FindFirstAnimation() const; // -1 none
    int HasAnimation(int index) const;
    uint32_t GetVariantCount(int index) const;
    float GetAnimationLength(int index, uint32_t variant) const; // seconds, 0 without one
    int GetRootDisplacement(int index, uint32_t variant, K_Vector3& out) const;
    // The normalised position of an event of an animation, 0 when it has none of that id.
    float GetEventPosition(int index, uint32_t variant, int32_t event) const;
    // The animation and variant the definition holds; null when it has none of them.
    const UnitModelVariant* FindVariant(int index, uint32_t variant) const;

    // Logic layer. PlayAnimation draws the variant by weight from the stream given (one draw,
    // none for a single variant); SetAnimation names it. A start frame n >= 0 starts n frames
    // of 30 per second in (frame 3: 100 ms), -1 at the animation's own start.
    void PlayAnimation(int index, uint32_t time, int32_t startFrame, K_Random& random);
    void SetAnimation(int index, uint32_t variant, uint32_t time, int32_t startFrame);
    void RestartAnimation(uint32_t time);
    // Moves the logic layer to the game time: position, end and loop flags, the events passed
    // (indices into the variant's events, in list order) and the root motion since the last
    // update.
    void UpdateAnimation(uint32_t time);
    void SetAnimationPosition(float position);
    // A loop that stops keeps its place in the current cycle and ends at that cycle's end.
    void SetLooping(int looping);
    void SetSpeedFactor(float factor) { m_SpeedFactor = factor; }

    int GetAnimation() const { return m_Animation; }
    uint32_t GetAnimationVariant() const { return m_Variant; }
    float GetAnimationPosition() const { return m_Position; }
    float GetBlendProgress() const { return 0.0f; } // no joint blending in this model
    int HasReachedAnimationEnd() const { return m_ReachedEnd; }
    int HasAnimationLooped() const { return m_Looped; }
    const std::vector<uint32_t>& GetFiredEvents() const { return m_FiredEvents; }
    const K_Vector3& GetRootMotion() const { return m_RootMotion; }
    // The root motion the logic layer would give if updated to the time now (model space), the
    // layer left as it is; none for a time before its last update.
    K_Vector3 GetRootMotionUntil(uint32_t time) const;
    float GetAnimOffset() const;
    K_Vector3 GetHalfSize() const;
    K_Vector3 GetBoxCentre() const;

    // Display layer: the position drawn for a frame time; reads the logic layer only.
    void UpdateDisplay(uint32_t frameTime);
    float GetDisplayPosition() const { return m_DisplayPosition; }

    // Bones and hit boxes.
    uint32_t GetBoneCount() const;
    uint32_t GetBoneFlags(uint32_t bone) const; // 0 past the count
    int GetBonePosition(uint32_t bone, K_Vector3& out) const; // the rest pose
    // The bone where the logic layer's animation has it now (model space): the variant's clip
    // at the animation's position; the rest position without a skeleton or clip.
    int GetPosedBonePosition(uint32_t bone, K_Vector3& out) const;
    // The same bone's whole transform (rotation and position, model space); at rest, or without
    // a skeleton or clip, the rest position without a rotation.
    int GetPosedBoneMatrix(uint32_t bone, K_Matrix& out) const;
    int FindBoneWithFlag(uint32_t flag) const; // -1 none
    uint32_t GetAttachPointCount(int kind) const;
    int GetAttachPoint(int kind, uint32_t index, AttachBox& out) const;

private:
    friend struct UnitSavedPart; // a saved game's unit puts its animation back (Units_IO.cpp)
    float CyclesAt(uint32_t time) const; // cycles played, unclamped
    const UnitModelVariant* CurrentVariant() const;

    const UnitModelDefinition* m_pDefinition;
    int32_t m_Animation; // -1 none
    uint32_t m_Variant;
    uint32_t m_StartTime;  // game ms at position 0
    uint32_t m_LastUpdate; // game ms of the last logic update
    float m_Position;
    float m_SpeedFactor;
    int32_t m_Looping;
    int32_t m_ReachedEnd;
    int32_t m_Looped;
    std::vector<uint32_t> m_FiredEvents;
    K_Vector3 m_RootMotion;
    float m_DisplayPosition;
};
