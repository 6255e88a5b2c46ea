#pragma once
// The building's model instance as the buildings see it: three animations (construction,
// complete, destroyed), bones with their flag words and rest rotations, and attach-point boxes
// by kind (0 selection, 1 body, 2 pick, 3 cube, 4 hit, 5, 6 footprint). Definitions are read
// from the model files (units/GameModelFiles.h) or built in code, and registered by model name;
// the kind-3 and kind-6 points a building adds at set-up go into the shared definition.
#include "k_standard/K_OrientedBox.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "units/ModelRecordList.h"

#include <cstdint>

constexpr uint32_t kBuildingModelAnimations = 3; // the animations a building plays
constexpr uint32_t kBuildingAttachKinds = 7;
constexpr uint32_t kBuildingModelNameSize = 32;

// Bone flag values of building models.
constexpr uint32_t kBoneFlagWorkPosition = 4;
constexpr uint32_t kBoneFlagHorseSlot = 8;
constexpr uint32_t kBoneFlagExit = 0x8000; // bit number 15

enum BuildingAttachKind : int {
    kAttachSelection = 0,
    kAttachBody = 1,
    kAttachPick = 2,
    kAttachCube = 3,
    kAttachHit = 4,
    kAttachFive = 5,
    kAttachFootprint = 6,
};

struct BuildingModelBone {
    K_Vector3 m_Position; // model space, rest pose
    K_Quaternion m_RestRotation;
    uint32_t m_Flags;
};

// Lists hold every entry of the model; a count names how many of its list are the model's.
struct BuildingModelDefinition {
    char m_Name[kBuildingModelNameSize] = {};
    float m_AnimationLengths[kBuildingModelAnimations] = {}; // seconds; 0: no such animation
    uint32_t m_BoneCount = 0;
    ModelRecordList<BuildingModelBone> m_Bones;
    uint32_t m_AttachCounts[kBuildingAttachKinds] = {};
    ModelRecordList<K_OrientedBox> m_AttachPoints[kBuildingAttachKinds]; // model space
};

class BuildingModel {
public:
    // The registry by model name (compared without case). Registering a name again replaces
    // the definition; 0 when the registry is full.
    static int AddDefinition(const BuildingModelDefinition& definition);
    static void ClearDefinitions();

    BuildingModel();

    int Init(const char* pName); // 1, or 0 with nothing loaded for an unknown name
    void Release();
    int IsLoaded() const { return m_pDefinition != nullptr; }

    // index 0..2; any other index plays the first animation the model has.
    void PlayAnimation(int index, uint32_t time);
    void AdvanceAnimation(uint32_t time);
    // Jumps the animation to a position (clamped to 0..1) at a time: later advances run on from
    // there, so the position holds when advanced to the same time.
    void SetAnimationPosition(float position, uint32_t time);
    float GetAnimationPosition() const { return m_Position; }
    int GetAnimationIndex() const { return m_Animation; }

    uint32_t GetBoneCount() const;
    uint32_t GetBoneFlags(uint32_t bone) const; // 0 past the count
    K_Vector3 GetBonePosition(uint32_t bone) const;
    K_Quaternion GetBoneRestRotation(uint32_t bone) const;
    uint32_t GetAttachPointCount(int kind) const;
    int GetAttachPoint(int kind, uint32_t index, K_OrientedBox& out) const; // 1 with the box
    // Adds a box of a kind to the shared definition; 0 for a kind out of range.
    int AddAttachPoint(int kind, const K_OrientedBox& box);

private:
    BuildingModelDefinition* m_pDefinition;
    int32_t m_Animation; // -1 none
    uint32_t m_StartTime;
    float m_StartPosition; // where the animation stood at m_StartTime
    float m_Position;
};
