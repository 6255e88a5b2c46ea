/*
 * Keeps a registry of model definitions by name in a fixed array, and implements the instances
 * that play animations and answer bone and attach-point queries from them. An instance holds a
 * pointer into the array plus its own animation state, so instances of one name share a
 * definition. Definitions have to be registered before Init can find them, and PlayAnimation
 * chooses the animation that AdvanceAnimation then moves on.
 */
#include "buildings/BuildingModel.h"


namespace building_model_internal {
constexpr uint32_t kMaxDefinitions = 96; // the buildings' models and the magic objects'
BuildingModelDefinition sDefinitions[kMaxDefinitions];
uint32_t sDefinitionCount = 0;

// Folds only A to Z, so other bytes must match exactly; both names must end in a zero byte.
int SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
        if (ca != cb) return 0;
        if (!ca) return 1;
    }
}

BuildingModelDefinition* Find(const char* pName) {
    for (uint32_t i = 0; i < sDefinitionCount; ++i)
        if (SameName(sDefinitions[i].m_Name, pName))
            return &sDefinitions[i];
    return nullptr;
}
} // namespace building_model_internal

int BuildingModel::AddDefinition(const BuildingModelDefinition& definition) {
    using namespace building_model_internal;
    // The name is cut to 31 characters in a copy, leaving the caller's definition unchanged and
    // giving SameName its terminator.
    BuildingModelDefinition copy = definition;
    copy.m_Name[kBuildingModelNameSize - 1] = 0;
    BuildingModelDefinition* pSlot = Find(copy.m_Name);
    if (!pSlot) {
        // Only a new name needs a free slot, so a known one can still be replaced when all 96 are
        // taken. Replacing writes in place, and instances already pointing at the slot see the new
        // data.
        if (sDefinitionCount >= kMaxDefinitions) return 0;
        pSlot = &sDefinitions[sDefinitionCount++];
    }
    *pSlot = copy;
    // A count names entries of its list; none past the list's end.
    if (pSlot->m_BoneCount > pSlot->m_Bones.Size()) pSlot->m_BoneCount = pSlot->m_Bones.Size();
    for (uint32_t kind = 0; kind < kBuildingAttachKinds; ++kind)
        if (pSlot->m_AttachCounts[kind] > pSlot->m_AttachPoints[kind].Size())
            pSlot->m_AttachCounts[kind] = pSlot->m_AttachPoints[kind].Size();
    return 1;
}

void BuildingModel::ClearDefinitions() {
    building_model_internal::sDefinitionCount = 0;
}

BuildingModel::BuildingModel() : m_pDefinition(nullptr), m_Animation(-1), m_StartTime(0), m_StartPosition(0.0f), m_Position(0.0f) {}

int BuildingModel::Init(const char* pName) {
    Release();
    if (!pName) return 0;
    m_pDefinition = building_model_internal::Find(pName);
    return m_pDefinition != nullptr;
}

void BuildingModel::Release() {
    m_pDefinition = nullptr;
    m_Animation = -1;
    m_StartTime = 0;
    m_StartPosition = 0.0f;
    m_Position = 0.0f;
}

void BuildingModel::PlayAnimation(int index, uint32_t time) {
    // With no usable animation this stays -1, which makes AdvanceAnimation do nothing.
    m_Animation = -1;
    if (!m_pDefinition) return;
    if (index >= 0 && index < int(kBuildingModelAnimations) && m_pDefinition->m_AnimationLengths[index] > 0.0f) {
        m_Animation = index;
    } else {
        // With lengths 0, 4, 0 a request for index 2 ends up playing index 1.
        for (uint32_t i = 0; i < kBuildingModelAnimations; ++i)
            if (m_pDefinition->m_AnimationLengths[i] > 0.0f) {
                m_Animation = int32_t(i);
                break;
            }
    }
    m_StartTime = time;
    m_StartPosition = 0.0f;
    m_Position = 0.0f;
}

// One-shot animations: the position runs from 0 to 1 over the length and stays there.
void BuildingModel::AdvanceAnimation(uint32_t time) {
    if (!m_pDefinition || m_Animation < 0) return;
    const float length = m_pDefinition->m_AnimationLengths[m_Animation];
    // Times are in milliseconds and lengths in seconds: from 0.5, 1000 ms into a 4 second
    // animation gives 0.75. The division relies on PlayAnimation accepting only lengths above 0,
    // and time must not precede m_StartTime because the difference is unsigned.
    const float position = m_StartPosition + float(time - m_StartTime) / 1000.0f / length;
    if (position > m_Position) m_Position = position > 1.0f ? 1.0f : position;
}

void BuildingModel::SetAnimationPosition(float position, uint32_t time) {
    // The negated test also turns a NaN into 0.
    if (!(position >= 0.0f)) position = 0.0f;
    if (position > 1.0f) position = 1.0f;
    m_Position = m_StartPosition = position;
    m_StartTime = time;
}

// Answers 0 without a definition, so the bone getters' range check also keeps them from following
// a null pointer.
uint32_t BuildingModel::GetBoneCount() const {
    return m_pDefinition ? m_pDefinition->m_BoneCount : 0;
}

uint32_t BuildingModel::GetBoneFlags(uint32_t bone) const {
    return bone < GetBoneCount() ? m_pDefinition->m_Bones[bone].m_Flags : 0;
}

K_Vector3 BuildingModel::GetBonePosition(uint32_t bone) const {
    return bone < GetBoneCount() ? m_pDefinition->m_Bones[bone].m_Position : K_Vector3();
}

K_Quaternion BuildingModel::GetBoneRestRotation(uint32_t bone) const {
    if (bone < GetBoneCount()) return m_pDefinition->m_Bones[bone].m_RestRotation;
    K_Quaternion identity;
    identity.SetIdentity();
    return identity;
}

uint32_t BuildingModel::GetAttachPointCount(int kind) const {
    if (!m_pDefinition || kind < 0 || kind >= int(kBuildingAttachKinds)) return 0;
    return m_pDefinition->m_AttachCounts[kind];
}

int BuildingModel::GetAttachPoint(int kind, uint32_t index, K_OrientedBox& out) const {
    // The count is 0 for a bad kind or no definition, so this one test covers those too; out is
    // then left untouched.
    if (index >= GetAttachPointCount(kind)) return 0;
    out = m_pDefinition->m_AttachPoints[kind][index];
    return 1;
}

int BuildingModel::AddAttachPoint(int kind, const K_OrientedBox& box) {
    if (!m_pDefinition || kind < 0 || kind >= int(kBuildingAttachKinds)) return 0;
    uint32_t& count = m_pDefinition->m_AttachCounts[kind];
    m_pDefinition->m_AttachPoints[kind][count++] = box;
    return 1;
}
