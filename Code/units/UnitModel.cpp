/*
 * Registers model definitions by name in a fixed table and plays one animation of such a
 * definition for each model instance. An instance gets a pointer into the table from Init and then
 * keeps only its own playback state. CyclesAt turns a time into cycles played from the start time,
 * the speed factor and the variant's length. The logic update, the root motion preview and the
 * display position are worked out from that count instead of being summed step by step.
 * SetAnimation sets the start time and the last update together, and UpdateAnimation then covers
 * the stretch from the last update to the new time.
 */
#include "units/UnitModel.h"

#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Random.h"
#include "models/JointAnimData.h"

#include <cmath>
#include <cstring>

namespace unitmodel_internal {

constexpr uint32_t kMaxDefinitions = 32;
constexpr uint32_t kFramesPerSecond = 30;

// A fixed array, so an entry's address never changes and models can hold plain pointers into it.
UnitModelDefinition gDefinitions[kMaxDefinitions];
uint32_t gDefinitionCount = 0;

// Folds only the letters A to Z. The zero test comes after the comparison, so it is reached only
// when both names end at the same place; a name that is a prefix of the other differs there.
int SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z') ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = char(cb - 'A' + 'a');
        if (ca != cb) return 0;
        if (!ca) return 1;
    }
}

const UnitModelDefinition* Find(const char* pName) {
    for (uint32_t i = 0; i < gDefinitionCount; ++i)
        if (SameName(gDefinitions[i].m_Name, pName)) return &gDefinitions[i];
    return nullptr;
}

} // namespace unitmodel_internal

// A known name is overwritten in its own slot, so models already loaded from it see the new
// definition through their old pointer.
int UnitModel::AddDefinition(const UnitModelDefinition& definition) {
    using namespace unitmodel_internal;
    UnitModelDefinition copy = definition;
    // Guarantees an end for SameName to stop at; a name filling the whole array loses its last
    // character.
    copy.m_Name[kUnitModelNameSize - 1] = 0;
    // A count names entries of its list; none past the list's end.
    if (copy.m_BoneCount > copy.m_Bones.Size()) copy.m_BoneCount = copy.m_Bones.Size();
    if (copy.m_HitBoxCount > copy.m_HitBoxes.Size()) copy.m_HitBoxCount = copy.m_HitBoxes.Size();
    if (copy.m_PickBoxCount > copy.m_PickBoxes.Size()) copy.m_PickBoxCount = copy.m_PickBoxes.Size();
    // FindVariant checks a variant against the count alone, so the count must not exceed the list.
    for (UnitModelAnimation& a : copy.m_Animations)
        if (a.m_VariantCount > a.m_Variants.Size()) a.m_VariantCount = a.m_Variants.Size();
    for (uint32_t i = 0; i < gDefinitionCount; ++i) {
        if (SameName(gDefinitions[i].m_Name, copy.m_Name)) {
            gDefinitions[i] = copy;
            return 1;
        }
    }
    // Tested only after the search for the name: a full table still accepts a replacement.
    if (gDefinitionCount == kMaxDefinitions) return 0;
    gDefinitions[gDefinitionCount++] = copy;
    return 1;
}

void UnitModel::ClearDefinitions() {
    // Only the count drops. The slots keep their contents until later registrations overwrite
    // them, and a model still loaded goes on pointing at its slot.
    unitmodel_internal::gDefinitionCount = 0;
}

UnitModel::UnitModel() {
    m_pDefinition = nullptr;
    Release();
}

// The release comes first, so an unknown or null name leaves the model empty, not on its former
// definition.
int UnitModel::Init(const char* pName) {
    Release();
    if (!pName) return 0;
    m_pDefinition = unitmodel_internal::Find(pName);
    return m_pDefinition != nullptr;
}

void UnitModel::Release() {
    m_pDefinition = nullptr;
    m_Animation = -1;
    m_Variant = 0;
    m_StartTime = 0;
    m_LastUpdate = 0;
    m_Position = 0.0f;
    // SetAnimation leaves the speed factor alone; it carries over from one animation to the next
    // until it is set again or the model is released.
    m_SpeedFactor = 1.0f;
    m_Looping = 0;
    m_ReachedEnd = 0;
    m_Looped = 0;
    m_FiredEvents.clear();
    m_RootMotion = K_Vector3(0.0f, 0.0f, 0.0f);
    m_DisplayPosition = 0.0f;
}

const char* UnitModel::GetName() const {
    return m_pDefinition ? m_pDefinition->m_Name : "";
}

int UnitModel::FindFirstAnimation() const {
    if (!m_pDefinition) return -1;
    for (uint32_t i = 0; i < m_pDefinition->m_Animations.Size(); ++i)
        if (m_pDefinition->m_Animations[i].m_VariantCount) return int(i);
    return -1;
}

int UnitModel::HasAnimation(int index) const {
    return GetVariantCount(index) != 0;
}

uint32_t UnitModel::GetVariantCount(int index) const {
    const UnitModelAnimation* pAnimation = m_pDefinition ? m_pDefinition->m_Animations.At(index) : nullptr;
    return pAnimation ? pAnimation->m_VariantCount : 0;
}

const UnitModelVariant* UnitModel::FindVariant(int index, uint32_t variant) const {
    // The count is 0 without a definition or without the animation, so this one test also protects
    // the dereference below.
    if (variant >= GetVariantCount(index)) return nullptr;
    return &m_pDefinition->m_Animations[uint32_t(index)].m_Variants[variant];
}

float UnitModel::GetAnimationLength(int index, uint32_t variant) const {
    const UnitModelVariant* pVariant = FindVariant(index, variant);
    return pVariant ? pVariant->m_Length : 0.0f;
}

int UnitModel::GetRootDisplacement(int index, uint32_t variant, K_Vector3& out) const {
    const UnitModelVariant* pVariant = FindVariant(index, variant);
    if (!pVariant) return 0;
    out = pVariant->m_RootDisplacement;
    return 1;
}

// A result of 0 can also mean an event at the very start, so it does not prove the event absent.
float UnitModel::GetEventPosition(int index, uint32_t variant, int32_t event) const {
    const UnitModelVariant* pVariant = FindVariant(index, variant);
    if (!pVariant) return 0.0f;
    for (const UnitModelEvent& e : pVariant->m_Events) {
        if (!e.m_Id) break;
        if (e.m_Id == event) return e.m_Position;
    }
    return 0.0f;
}

void UnitModel::PlayAnimation(int index, uint32_t time, int32_t startFrame, K_Random& random) {
    const uint32_t count = GetVariantCount(index);
    uint32_t variant = 0;
    if (count > 1) {
        const ModelRecordList<UnitModelVariant>& variants =
            m_pDefinition->m_Animations[uint32_t(index)].m_Variants;
        uint32_t total = 0;
        for (uint32_t i = 0; i < count; ++i) total += variants[i].m_Weight;
        // One draw whenever there is a choice, whatever the weights: the stream's count must not
        // depend on data that only changes the outcome.
        uint32_t pick = random.NextBelow(total);
        // Takes each weight off the pick until it falls inside one. With weights 3 and 1, picks 0
        // to 2 give variant 0; pick 3 becomes 0 and gives variant 1. The last variant is never
        // tested, so it takes whatever is left, also when all weights are 0.
        for (variant = 0; variant + 1 < count; ++variant) {
            if (pick < variants[variant].m_Weight) break;
            pick -= variants[variant].m_Weight;
        }
    }
    SetAnimation(index, variant, time, startFrame);
}

void UnitModel::SetAnimation(int index, uint32_t variant, uint32_t time, int32_t startFrame) {
    // An index or variant the model lacks stops playback: CurrentVariant is then null and updates
    // do nothing but clear their results.
    if (variant >= GetVariantCount(index)) {
        m_Animation = -1;
        m_Variant = 0;
        m_Looping = 0;
    } else {
        m_Animation = index;
        m_Variant = variant;
        m_Looping = m_pDefinition->m_Animations[uint32_t(index)].m_Looping;
    }
    // Multiplied before dividing to keep the rounding small: frame 3 gives 3000 / 30 = 100 ms,
    // where 3 times a rounded 33 would give 99.
    const uint32_t offset =
        startFrame > 0 ? uint32_t(startFrame) * 1000 / unitmodel_internal::kFramesPerSecond : 0;
    m_StartTime = time - offset;
    // The last update is the time now, not the shifted start, so events and root motion before the
    // start frame are skipped and not delivered by the first update.
    m_LastUpdate = time;
    m_Position = 0.0f;
    m_ReachedEnd = 0;
    m_Looped = 0;
    m_FiredEvents.clear();
    m_RootMotion = K_Vector3(0.0f, 0.0f, 0.0f);
    m_Position = m_Animation < 0 ? 0.0f : CyclesAt(time);
    if (!m_Looping && m_Position > 1.0f) m_Position = 1.0f;
    if (m_Looping) m_Position -= float(uint32_t(m_Position));
    m_DisplayPosition = m_Position;
}

void UnitModel::RestartAnimation(uint32_t time) {
    SetAnimation(m_Animation, m_Variant, time, -1);
}

const UnitModelVariant* UnitModel::CurrentVariant() const {
    if (m_Animation < 0 || !m_pDefinition) return nullptr;
    return FindVariant(m_Animation, m_Variant);
}

// Without a variant or a positive length the answer is one full cycle, so a one-shot animation of
// length 0 reaches its end on its first update. The speed factor scales all the time since the
// start: 400 ms into a 1 s animation, going from factor 1 to 2 moves the count from 0.4 to 0.8.
float UnitModel::CyclesAt(uint32_t time) const {
    const UnitModelVariant* pVariant = CurrentVariant();
    if (!pVariant || !(pVariant->m_Length > 0.0f)) return 1.0f;
    // Wrapping difference: a start frame may put the start before game time 0.
    uint32_t elapsed = time - m_StartTime;
    // A top bit set means the time lies before the start, which counts as no time played.
    if (elapsed & 0x80000000u) elapsed = 0;
    return float(elapsed) * m_SpeedFactor / (pVariant->m_Length * 1000.0f);
}

// The events, loop flag and root motion describe this one update and are cleared first, so callers
// must read them before the next call.
void UnitModel::UpdateAnimation(uint32_t time) {
    m_FiredEvents.clear();
    m_Looped = 0;
    m_RootMotion = K_Vector3(0.0f, 0.0f, 0.0f);
    const UnitModelVariant* pVariant = CurrentVariant();
    if (!pVariant) return;
    // Must be read before the last update moves on, or the stretch covered would be empty.
    float before = CyclesAt(m_LastUpdate);
    float after = CyclesAt(time);
    m_LastUpdate = time;
    if (!m_Looping) {
        // Both ends are held at 1, so updates after a one-shot animation's end give no more motion
        // or events. The end flag stays set until SetAnimation or Release clears it.
        if (before > 1.0f) before = 1.0f;
        if (after >= 1.0f) {
            after = 1.0f;
            m_ReachedEnd = 1;
        }
    }
    // An event fires when some cycle's copy of its point lies in (before, after].
    for (uint32_t e = 0; e < pVariant->m_Events.Size() && pVariant->m_Events[e].m_Id; ++e) {
        const float at = pVariant->m_Events[e].m_Position;
        // Event at 0.25, from 0.9 to 1.3: the floors of 0.65 and 1.05 are 0 and 1, so it fires. It
        // fires once per update even if several cycles pass. An event at 0 does not fire at the
        // start but on reaching 1.
        if (std::floor(after - at) > std::floor(before - at)) m_FiredEvents.push_back(e);
    }
    // Whole cycles by floor: a negative playback rate runs the animation backwards (a float
    // below zero has no unsigned form), and a cycle boundary crossed either way is a loop.
    const float firstCycle = std::floor(before);
    const float lastCycle = std::floor(after);
    if (m_Looping && lastCycle != firstCycle) m_Looped = 1;
    // Uses the unwrapped counts, so a step across the loop point keeps its full motion: 0.9 to 1.3
    // gives 0.4 of the displacement and a position of 0.3.
    m_RootMotion = pVariant->m_RootDisplacement * (after - before);
    m_Position = m_Looping ? after - lastCycle : after;
}

K_Vector3 UnitModel::GetRootMotionUntil(uint32_t time) const {
    const UnitModelVariant* pVariant = CurrentVariant();
    // The signed difference keeps the order right when the clock wraps.
    if (!pVariant || int32_t(time - m_LastUpdate) <= 0) return K_Vector3(0.0f, 0.0f, 0.0f);
    float before = CyclesAt(m_LastUpdate);
    float after = CyclesAt(time);
    // The same clamping as in UpdateAnimation; the two must stay alike, or the preview would
    // differ from the motion later delivered.
    if (!m_Looping) {
        if (before > 1.0f) before = 1.0f;
        if (after > 1.0f) after = 1.0f;
    }
    return pVariant->m_RootDisplacement * (after - before);
}

void UnitModel::SetLooping(int looping) {
    // After 7.3 cycles the count would be cut to 1 and the animation would end at once. Moving the
    // start so that the count is 0.3 lets the current cycle play out.
    if (m_Looping && !looping && CurrentVariant()) SetAnimationPosition(m_Position);
    m_Looping = looping;
}

// Moves the start time so that CyclesAt gives this position at the last update: 0.5 of a 2 s
// animation at factor 2 puts the start 500 ms back. The speed factor must be set beforehand.
// Events jumped over do not fire.
void UnitModel::SetAnimationPosition(float position) {
    const UnitModelVariant* pVariant = CurrentVariant();
    if (!pVariant) return;
    if (position < 0.0f) position = 0.0f;
    if (position > 1.0f) position = 1.0f;
    // Backwards (a negative rate) the start lies ahead of the last update.
    const float ms = position * pVariant->m_Length * 1000.0f / m_SpeedFactor;
    const uint32_t back = ms >= 0.0f ? K_FloatToUnsigned(ms) : 0u - K_FloatToUnsigned(-ms);
    m_StartTime = m_LastUpdate - back;
    m_Position = position;
}

float UnitModel::GetAnimOffset() const {
    return m_pDefinition ? m_pDefinition->m_HeightOffset : 0.0f;
}

K_Vector3 UnitModel::GetHalfSize() const {
    return m_pDefinition ? m_pDefinition->m_HalfSize : K_Vector3(0.0f, 0.0f, 0.0f);
}

K_Vector3 UnitModel::GetBoxCentre() const {
    return m_pDefinition ? m_pDefinition->m_BoxCentre : K_Vector3(0.0f, 0.0f, 0.0f);
}

// Computed from the frame time, not from the logic position, so frames between two logic updates
// can show positions in between.
void UnitModel::UpdateDisplay(uint32_t frameTime) {
    if (!CurrentVariant()) {
        m_DisplayPosition = 0.0f;
        return;
    }
    float cycles = CyclesAt(frameTime);
    if (m_Looping)
        cycles -= float(uint32_t(cycles));
    else if (cycles > 1.0f)
        cycles = 1.0f;
    m_DisplayPosition = cycles;
}

uint32_t UnitModel::GetBoneCount() const {
    return m_pDefinition ? m_pDefinition->m_BoneCount : 0;
}

uint32_t UnitModel::GetBoneFlags(uint32_t bone) const {
    return bone < GetBoneCount() ? m_pDefinition->m_Bones[bone].m_Flags : 0;
}

int UnitModel::GetBonePosition(uint32_t bone, K_Vector3& out) const {
    if (bone >= GetBoneCount()) return 0;
    out = m_pDefinition->m_Bones[bone].m_Position;
    return 1;
}

int UnitModel::GetPosedBonePosition(uint32_t bone, K_Vector3& out) const {
    // Puts the rest position in the output first, so the later exits can return 1 with a usable
    // value. Success also proves that a definition is loaded. A bone past the count returns 0 and
    // leaves the output untouched.
    if (!GetBonePosition(bone, out)) return 0;
    const UnitModelVariant* pVariant = CurrentVariant();
    const JointAnimData* pSkeleton = m_pDefinition->m_pSkeleton.get();
    if (!pVariant || !pSkeleton || !pSkeleton->GetClip(pVariant->m_Clip)) return 1;
    K_Matrix pose;
    if (pSkeleton->PoseJoint(pVariant->m_Clip, m_Position, int(bone), pose)) pose.GetTranslation(out);
    return 1;
}

int UnitModel::GetPosedBoneMatrix(uint32_t bone, K_Matrix& out) const {
    K_Vector3 rest;
    if (!GetBonePosition(bone, rest)) return 0;
    out.SetIdentity();
    out.SetTranslation(rest);
    const UnitModelVariant* pVariant = CurrentVariant();
    const JointAnimData* pSkeleton = m_pDefinition->m_pSkeleton.get();
    if (!pVariant || !pSkeleton || !pSkeleton->GetClip(pVariant->m_Clip)) return 1;
    K_Matrix pose;
    // Posed into a local matrix, so the rest transform survives when the joint cannot be posed.
    if (pSkeleton->PoseJoint(pVariant->m_Clip, m_Position, int(bone), pose)) out = pose;
    return 1;
}

// One shared bit is enough, and the lowest bone index wins.
int UnitModel::FindBoneWithFlag(uint32_t flag) const {
    for (uint32_t i = 0; i < GetBoneCount(); ++i)
        if (m_pDefinition->m_Bones[i].m_Flags & flag) return int(i);
    return -1;
}

// Other kinds count 0, so GetAttachPoint refuses them before its two-way choice of list.
uint32_t UnitModel::GetAttachPointCount(int kind) const {
    if (!m_pDefinition) return 0;
    if (kind == kAttachKindHitBox) return m_pDefinition->m_HitBoxCount;
    if (kind == kAttachKindPickBox) return m_pDefinition->m_PickBoxCount;
    return 0;
}

int UnitModel::GetAttachPoint(int kind, uint32_t index, AttachBox& out) const {
    if (index >= GetAttachPointCount(kind)) return 0;
    out = kind == kAttachKindHitBox ? m_pDefinition->m_HitBoxes[index] : m_pDefinition->m_PickBoxes[index];
    return 1;
}
