// Unit animation control: state resolution, playing, the idle choice, playback rate and height
// fitting. The turn's animation is the same whether the unit is in view or not; only the
// display layer of the model follows frames.
#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "k_standard/K_Fixed.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldSeams.h"

#include <initializer_list>

namespace unit_animation_internal {

// These three settings are shared by the units and not kept per unit. A request for a state passes
// through ResolveAnimation, which adapts it to mount, load, wounds and stamina, and PlayAnimation
// then starts the result on the model and records it in m_AnimationState. That recorded state
// feeds back into the next idle choice, the running and walking tests and the height fitting. The
// playback rate is the product of three factors, of which starting an animation resets only the
// first.
int gIdleVariantsLocked = 0;
int gReadyVariantsLocked = 0;
// At 0 no unit counts as wounded, because IsWounded asks for a fraction strictly below this share.
int32_t gWoundedPercent = 0;

// Bounds the valid states to 0 to 71 and also limits the length of a fallback chain.
constexpr int32_t kStateCount = 72;

// The three Data_UnitAnimStates columns the units read: field 5 the looping flag, field 6 the
// riding variant, field 7 the fallback state.
const Data_UnitAnimStates* Row(int32_t state) {
    return gDatLoader.FindUnitAnimStatesRecord(state);
}
// A missing row gives -1, which ResolveAnimation takes as having no riding variant and keeps the
// state.
int32_t RidingVariant(int32_t state) {
    const Data_UnitAnimStates* pRow = Row(state);
    return pRow ? pRow->m_Open6 : -1;
}
// A missing row gives -1, which ends the fallback search.
int32_t Fallback(int32_t state) {
    const Data_UnitAnimStates* pRow = Row(state);
    return pRow ? pRow->m_Open7 : -1;
}
int IsLoopingState(int32_t state) {
    const Data_UnitAnimStates* pRow = Row(state);
    return pRow && pRow->m_Open5 != 0;
}

int OneOf(int32_t v, std::initializer_list<int32_t> values) {
    for (int32_t x : values)
        if (v == x) return 1;
    return 0;
}

// The technique ids of a clan (clan 0: 0..24, 3: 25..39, 2: 40..54, 5: 55..69).
void ClanTechniqueRange(int32_t clan, int32_t& first, int32_t& last) {
    // An unlisted clan gets 0 to -1, an empty range over which the loop in UpdateSpeedFactors does
    // not run.
    switch (clan) {
    case 0: first = 0, last = 24; break;
    case 3: first = 25, last = 39; break;
    case 2: first = 40, last = 54; break;
    case 5: first = 55, last = 69; break;
    default: first = 0, last = -1; break;
    }
}

} // namespace unit_animation_internal

// The lock is a flag and not a count, so one unlock ends it however often it was set. It acts on
// animations started from then on; one already playing keeps its variant.
void Unit::LockIdleVariants() {
    unit_animation_internal::gIdleVariantsLocked = 1;
}
void Unit::UnlockIdleVariants() {
    unit_animation_internal::gIdleVariantsLocked = 0;
}
void Unit::LockReadyVariants() {
    unit_animation_internal::gReadyVariantsLocked = 1;
}
void Unit::UnlockReadyVariants() {
    unit_animation_internal::gReadyVariantsLocked = 0;
}
void Unit::SetWoundedPercentage(int32_t percent) {
    unit_animation_internal::gWoundedPercent = percent;
}

int32_t Unit::GetFallbackAnimation(int32_t state) const {
    return unit_animation_internal::Fallback(state);
}

// Turns a requested state into one the model can play, or -1. The order of the steps matters,
// since each works on the result of the one before: the riding variant comes first because the
// later steps test for riding states too, such as 39, 48 and 53.
int32_t Unit::ResolveAnimation(int32_t state) const {
    using namespace unit_animation_internal;
    if (state < 0 || state >= kStateCount) return -1;
    int32_t s = state;
    // Riding variants outside the rows are data faults: only 0..71 replace the state.
    if (m_pMount) {
        const int32_t riding = RidingVariant(s);
        if (riding >= 0 && riding < kStateCount) s = riding;
    }
    if (IsPeasant()) {
        // Rice is tested before water. The loaded states 61, 64, 65 and 70 do not appear in the
        // steps below, so a wounded carrier keeps its loaded pose.
        if (m_CarriedRice) {
            if (s == 28 || s == 20) s = 64;
            else if (s == 10) s = 61;
        } else if (m_CarriedWater) {
            if (s == 28 || s == 20) s = 70;
            else if (s == 10) s = 65;
        }
    }
    // Both 20 and 28 become 29, so a wounded unit on foot loses its run.
    if (IsWounded()) {
        if (s == 10) s = 11;
        else if (s == 39) s = 40;
        else if (s == 28 || s == 20) s = 29;
        else if (s == 53) s = 54;
    }
    // Without stamina a run becomes a walk, 20 to 28 and 48 to 53. A wounded rider asking for 48
    // ends at 53 and not 54, because the wound step has already passed.
    if (m_Stamina == 0) {
        if (s == 20) s = 28;
        else if (s == 48) s = 53;
    }
    // A unit in 36 or 38 stays there whatever is requested, since this overrides the results of
    // the steps above.
    if (m_AnimationState == 36 || m_AnimationState == 38) s = m_AnimationState;
    // Fallbacks: a chain that leaves the rows or runs longer than the rows are many (a cycle in
    // the data) ends as -1 instead of overrunning or hanging.
    for (int32_t steps = 0; m_Model.GetVariantCount(s) == 0; ++steps) {
        // As many steps as there are states without a playable one can only mean a cycle.
        if (steps == kStateCount) return -1;
        s = Fallback(s);
        if (s < 0 || s >= kStateCount) return -1;
    }
    return s;
}

// Starts the resolved form of a state. A variant of -1, or one the model does not have, leaves the
// choice to the model's random stream. A state that cannot be resolved leaves the current
// animation running.
void Unit::PlayAnimation(int32_t state, int32_t variant, int force) {
    using namespace unit_animation_internal;
    if (state < 0 || state >= int32_t(kUnitAnimationStates)) return;
    const int32_t resolved = ResolveAnimation(state);
    if (resolved < 0) return;
    // A swing that is being finished is not interrupted unless the caller forces it.
    if (GetCurrentOrderType() == UnitOrders_FinishSwing && !force) return;
    m_Looping = IsLoopingState(resolved);
    // The locks look at the resolved state, so they also hold for wounded, riding and loaded
    // forms.
    if (gIdleVariantsLocked && IsIdlePose(resolved)) variant = 0;
    if (gReadyVariantsLocked && ((resolved >= 14 && resolved <= 19) || resolved == 41 || resolved == 44))
        variant = 0;
    const uint32_t now = gGameTimer.GetGameTime();
    if (variant >= 0 && uint32_t(variant) < m_Model.GetVariantCount(resolved))
        m_Model.SetAnimation(resolved, uint32_t(variant), now, -1);
    else
        m_Model.PlayAnimation(resolved, now, -1, gModelRand);
    m_Model.SetLooping(m_Looping);
    // Has to be stored before RefitHeight, which reads it to decide whether the height may change.
    m_AnimationState = resolved;
    const int32_t order = GetCurrentOrderType();
    if (order != UnitOrders_DieMounted && order != UnitOrders_ForcedDismount) RefitHeight();
    m_AnimationStarted = 1;
    // Resets only the base factor; the ability and technique factors go on applying.
    SetAnimationSpeed(1.0f);
    // Copied after the height was refitted, so the drawn position starts from the corrected
    // height.
    m_DrawnPosition = m_Position;
    m_DrawnRotation = m_Orientation;
}

// Covers the plain idle state together with its wounded, riding and loaded forms.
int Unit::IsIdlePose(int32_t state) {
    return unit_animation_internal::OneOf(state, {10, 11, 39, 40, 61, 65});
}

// Picks the pose but does not start it. The result is still a request: PlayIdleAnimation passes it
// through ResolveAnimation, where a loaded peasant's 10 becomes 61 or 65.
int32_t Unit::ChooseIdleAnimation() {
    using unit_animation_internal::OneOf;
    if (IsHorseType(m_Type)) return 39;
    if (IsPeasant() && (m_CarriedWater || m_CarriedRice)) return 10;
    // The mounted stances lie 27 above those on foot, so 14 becomes 41 and 16 becomes 43.
    const int32_t r = m_pMount ? 27 : 0;
    const int32_t c = m_AnimationState;
    const int melee = IsMeleeAttacker();
    // The replicated selection: the local one differs between peers and would change the turn.
    if (m_InPlayerSelection) {
        // A selected melee unit standing in 10 first gets 15, keeps it until that has finished,
        // and then gets 14. Coming from a walk or a run it goes straight to 14.
        if (OneOf(c, {14, 15, 17, 18, 20, 28, 29, 41, 42, 44, 45, 48, 53, 54})) {
            if (!OneOf(c, {20, 28, 29, 48, 53, 54}) && !IsAnimationFinished()) return c;
            return (melee ? 14 : 17) + r;
        }
        return (melee ? 15 : 18) + r;
    }
    // The way back after deselection: 14 leads to 16, which is kept until it finishes, and then to
    // 10 on foot or 39 mounted.
    if (OneOf(c, {14, 17, 20, 28, 29, 41, 44, 48, 53, 54})) return (melee ? 16 : 19) + r;
    if (IsAnimationFinished()) return r ? 39 : 10;
    if (OneOf(c, {16, 19, 43, 46})) return c;
    return r ? 39 : 10;
}

void Unit::PlayIdleAnimation(uint32_t) {
    int32_t choice = ChooseIdleAnimation();
    // A model without the chosen pose (a peasant has no ready stances) stands in its plain idle
    // instead of keeping the walk, and its root motion, going.
    if (ResolveAnimation(choice) < 0) choice = 10;
    // Only a change starts anything; without this test each call would restart the pose from its
    // beginning.
    if (ResolveAnimation(choice) != m_AnimationState) {
        PlayAnimation(choice, -1, 0);
        // Clears the motion left by the previous animation, so the unit does not slide on while it
        // stands.
        m_Motion = K_Vector3();
    }
    if (m_pMount && m_pMount->m_AnimationState != 39) {
        // While the rider stands in a plain idle the horse may vary its own; under a rider in a
        // ready stance it is held to variant 0.
        if (choice == 10 || choice == 11 || choice == 39 || choice == 40)
            m_pMount->PlayAnimation(m_pMount->ChooseIdleAnimation(), -1, 0);
        else
            m_pMount->PlayAnimation(39, 0, 0);
        m_pMount->m_Motion = K_Vector3();
    }
}

int Unit::IsWounded() const {
    const int32_t maxHealth = GetMaxHealth();
    // Answers before the division, which a maximum of 0 would break.
    if (maxHealth <= 0) return 0;
    // The health is already in fixed point while the maximum is a whole number, so only the latter
    // is converted.
    const int32_t fraction = FixedDiv(m_Health, IntToFixed(maxHealth));
    return fraction < FixedMul(IntToFixed(unit_animation_internal::gWoundedPercent), 655);
}

int Unit::IsInAttackPose() {
    const int32_t c = m_AnimationState;
    // States 0 to 2 count as attack poses for any unit; the others depend on the unit's gear and
    // are asked for below.
    if (c >= 0 && c < 3) return 1;
    return c == gUnitSeams.m_pGear->GetAttackState(this, 2) ||
           c == gUnitSeams.m_pGear->GetAttackState(this, 0);
}

// A horse is judged by the unit on its back, so the chain is followed to the last rider and that
// one's state decides.
int Unit::IsRunning() const {
    const Unit* pLast = this;
    // The rider chain is short (a unit on a horse); the bound keeps a broken link from looping.
    for (int i = 0; i < 8 && pLast->m_pRider; ++i) pLast = pLast->m_pRider;
    return pLast->m_AnimationState == 20 || pLast->m_AnimationState == 48;
}

int Unit::IsWalking() const {
    if (IsHorseType(m_Type) && m_pRider) return m_pRider->IsRunning();
    // Includes the wounded walks 29 and 54 and the loaded ones 64 and 70 that ResolveAnimation
    // puts in place of 28 and 53.
    return unit_animation_internal::OneOf(m_AnimationState, {28, 29, 53, 54, 64, 70});
}

void Unit::SetAnimationSpeed(float base) {
    m_PlaybackFactors[0] = base;
    ApplyAnimationSpeed();
}

// The product is held within -10 and 10: factors of 4, 2 and 2 give 16, which is played at 10.
void Unit::ApplyAnimationSpeed() {
    float speed = m_PlaybackFactors[0] * m_PlaybackFactors[1] * m_PlaybackFactors[2];
    if (speed > 10.0f) speed = 10.0f;
    if (speed < -10.0f) speed = -10.0f;
    m_Model.SetSpeedFactor(speed);
}

void Unit::UpdateSpeedFactors() {
    using namespace unit_animation_internal;
    // Abilities and techniques no longer change the rate once a unit is dying; the base factor
    // still does.
    if (IsDeadOrDying()) {
        m_PlaybackFactors[1] = 1.0f;
        m_PlaybackFactors[2] = 1.0f;
    } else {
        m_PlaybackFactors[1] = gUnitSeams.m_pAbilities->GetPlaybackFactor(this);
        float techniques = 1.0f;
        const Data_Units* pRow = GetTypeRecord();
        // Techniques speed up only running and walking. An empty technique set is passed over
        // before its bits are tested.
        if (pRow && (IsRunning() || IsWalking()) && m_Techniques.GetBitCount()) {
            int32_t first, last;
            ClanTechniqueRange(pRow->m_Clan, first, last);
            for (int32_t t = first; t <= last; ++t) {
                if (!m_Techniques.Test(uint32_t(t))) continue;
                const Data_Techniques* pTechnique = gDatLoader.FindTechniquesRecord(t);
                if (!pTechnique) continue;
                const int32_t kinds[4] = {pTechnique->m_EffectKind1, pTechnique->m_EffectKind2,
                                          pTechnique->m_EffectKind3, pTechnique->m_EffectKind4};
                const float values[4] = {pTechnique->m_EffectValue1, pTechnique->m_EffectValue2,
                                         pTechnique->m_EffectValue3, pTechnique->m_EffectValue4};
                // A technique can carry four effects, and those of kind 15 multiply: 1.1 and 1.2
                // together give 1.32.
                for (int k = 0; k < 4; ++k)
                    if (kinds[k] == 15) techniques *= values[k];
            }
        }
        m_PlaybackFactors[2] = techniques;
    }
    ApplyAnimationSpeed();
    // Takes back the mark that PlayAnimation set.
    m_AnimationStarted = 0;
}

void Unit::RefitHeight() {
    using unit_animation_internal::OneOf;
    // Under these orders, and in the states of the next line, the height stays as it is and is not
    // fitted to the ground.
    if (OneOf(GetCurrentOrderType(), {8, 34, 35, 37, 47})) return;
    if (OneOf(m_AnimationState, {6, 7, 8, 12})) return;
    if (m_Garrisoned) return; // the tower keeps the height
    if (m_pMount && m_Riding) {
        // Seated on the horse: the seat that every motion step puts the rider on.
        AttachRider(*m_pMount, *this);
        return;
    }
    m_Position.z = GetFittedHeight();
}

// Returns the height without setting it. The animation's offset is included in each case, and
// creatures are further adjusted for flight or water.
float Unit::GetFittedHeight() {
    const float ground = GetTerrainSeam().GetHeight(m_Position.x, m_Position.y);
    const float offset = m_Model.GetAnimOffset();
    if (!IsCreature()) return ground + offset;
    SpecialManagerSeam& spawner = *gUnitSeams.m_pSpecialManagers;
    const float flying = gMoveSeams.m_pCreatures->GetFlyingHeight(this);
    if (flying != 0.0f) {
        // The flying height is an absolute one, so it must not sink into hills: ground at 20 with
        // water 3 deep asks for at least 31, which replaces a flying height of 25 but not one of
        // 40.
        const float above = ground + spawner.GetWaterDepthAt(m_Position.x, m_Position.y) + 8.0f;
        return (above > flying ? above : flying) + offset;
    }
    float z = ground + offset;
    int32_t waterFlag = 0;
    // A negative factor means that none was given, and then the water flag decides.
    float depthFactor = -1.0f;
    if (spawner.GetSpawnerPlacement(this, waterFlag, depthFactor)) {
        const float depth = spawner.GetWaterDepthAt(m_Position.x, m_Position.y);
        // The factor tells how deep the creature sits: in water 4 deep, 0 puts it at the surface,
        // 0.25 raises it by 3 and 1 leaves it on the ground. A factor that is given takes
        // precedence over the flag.
        if (depthFactor >= 0.0f)
            z += (1.0f - depthFactor) * depth;
        else if (waterFlag)
            z += depth;
    }
    return z;
}

float Unit::GetAnimationLength() const {
    return m_Model.GetAnimationLength(m_Model.GetAnimation(), m_Model.GetAnimationVariant());
}

float Unit::GetEventPosition(int32_t event) const {
    const int32_t index = m_Model.GetAnimation();
    const uint32_t variant = m_Model.GetAnimationVariant();
    return m_Model.GetEventPosition(index, variant, event);
}

K_Vector3 Unit::GetAnimationMotion(int32_t state, uint32_t variant) const {
    K_Vector3 root;
    if (!m_Model.GetRootDisplacement(state, variant, root)) return K_Vector3();
    // The root displacement spread evenly over the animation's length; the small addend keeps a
    // length of zero from dividing by zero.
    return root / (m_Model.GetAnimationLength(state, variant) + 0.0001f);
}
