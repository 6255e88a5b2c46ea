// The building's game turn: construction and the staged look, watchtower power and occupant,
// stables and their horse slots, the expansion's transforms, effect groups and sounds.
#include "buildings/Building.h"

#include "buildings/BuildingManager.h"
#include "buildings/BuildingSeams.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Random.h"
#include "net/Turns.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace building_update_internal {
// The turn length in 16.16 fixed point, where 65536 is one second.
constexpr int32_t kTurnSeconds = int32_t(Turns::kTurnSecondsFixed);
// A transform counts its progress as a percentage in 16.16, so it is done at 100 times 65536.
constexpr int32_t kHundred = 100 << 16;

uint32_t Now() {
    return gGameTimer.GetGameTime();
}

Unit* UnitOf(uint32_t handle) {
    return handle == kBuildingNoHandle ? nullptr : GetUnitByHandle(handle, 0);
}
} // namespace building_update_internal

// A destroyed building still gets its sounds and fire updated, since both come before the
// destroyed test. It then drops the local selection and takes no further part in the turn.
void Building::Update(uint32_t gameTime) {
    if (IsFree()) return;
    gBuildingSeams.m_pPresentation->UpdateSounds(this);
    UpdateAmbientSound();
    UpdateFire(gameTime);
    if (IsDestroyed()) {
        if (m_LocallySelected || m_Highlighted) gBuildingSeams.m_pPresentation->ClearLocalSelection(this);
        m_LocallySelected = m_Highlighted = 0;
        return;
    }
    ExpireEntranceReservation();
    if (!IsPeasantHut(1)) {
        // Equipping a unit shuts out training and research for that turn; held units are updated
        // either way.
        if (IsEquippingUnit()) {
            UpdateEquipping(gameTime);
        } else if (m_pTypeRecord && m_pTypeRecord->m_TrainsUnits) {
            UpdateTraining(gameTime);
            UpdateResearch(gameTime);
        }
        UpdateHeldUnits(gameTime);
    }
    if (IsWatchtower(1)) {
        UpdateStrike(gameTime);
        // 655 is about 0.01 in 16.16, so an empty tower needs roughly 100 seconds of turns to
        // reach full power at 65536.
        AddTowerPower(FixedMul(655, building_update_internal::kTurnSeconds));
    }
    if (IsStable(1)) UpdateHorseSlots(gameTime);
    // This only raises m_TransformDone in the end. The building is not replaced in the middle of
    // its own update but when FinishTransform is called.
    if (m_Transforming) AdvanceTransform();
    StopDamageSmoke();
}

// Hit points follow the work while the building goes up; build points follow the hit points,
// so a building started at 10 percent is complete after work equal to its maximum.
int Building::AddConstructionWork(int32_t work) {
    // The result is nonzero only when the building is destroyed and the work was refused.
    if (IsDestroyed()) return IsDestroyed();
    const int32_t owner = m_Owner;
    if (owner != kWildPlayer && gPlayerManager.IsComputerPlayer(owner) && gPlayerManager.IsPlayerActive(owner)) {
        const float intelligence = gPlayerServices->GetComputerIntelligence(owner);
        // A computer player's intelligence is a percentage bonus on the work: with 50, work of
        // 65536 becomes 98304. Adding 0.5 before the floor rounds to the nearest unit.
        work = int32_t(std::floor(float(work) / 65536.0f * (1.0f + intelligence / 100.0f) * 65536.0f + 0.5f));
    }
    const int32_t max = IntToFixed(GetMaxHitPoints());
    // The sum is taken in 64 bits so that it cannot overflow before it is clamped. The clamp to
    // the maximum also matters to CheckCompletion, which tests for exact equality and would miss
    // points that ran past it.
    int64_t points = int64_t(m_BuildPoints) + work;
    if (points < 0) points = 0;
    if (points > max) points = max;
    m_BuildPoints = int32_t(points);
    // A type without hit points gains none rather than dividing by zero.
    if (max > 0) ChangeHitPoints(FixedMul(FixedDiv(work, max), FixedMul(max, 58982)));
    CheckCompletion();
    return 0;
}

void Building::CheckCompletion() {
    if (IsComplete() || IsDestroyed()) return;
    const int32_t max = IntToFixed(GetMaxHitPoints());
    // With a maximum of 0 the clamped build points are 0 too, so the building completes here and
    // the division below is not reached. Setting the hit points to the maximum makes up for what
    // the rounded 90 percent shares left short.
    if (m_BuildPoints == max) {
        SetState(kBuildingComplete);
        gBuildingSeams.m_pPresentation->MinimapPing(this);
        gBuildingSeams.m_pSight->InvalidateBuildingSight(m_Owner);
        m_HitPoints = max;
        return;
    }
    // A strike tower can complete, but it skips the staged look.
    if (m_Type == kBuildingTypeStrikeTower) return;
    const int32_t b = FixedDiv(m_BuildPoints, max);
    // The limits are about two thirds and one third of 65536. A half-built building has b at 32768
    // and so shows look 0.5.
    const float look = b > 43647 ? 1.0f : (b >= 21823 ? 0.5f : 0.0f);
    // The position and the fire points are set together and only when the stage changes, so work
    // that stays within a stage costs neither.
    if (look != m_Model.GetAnimationPosition()) {
        SetAnimationPosition(look);
        BuildFirePoints();
    }
}

void Building::AddTowerPower(int32_t delta) {
    // The 64-bit sum is capped before it is narrowed, so a huge delta cannot wrap to a negative
    // power. SetTowerPower then brings it into its range.
    if (!IsDestroyed()) SetTowerPower(int32_t(int64_t(m_TowerPower) + delta > INT32_MAX ? INT32_MAX : m_TowerPower + int64_t(delta)));
}

void Building::SetTowerPower(int32_t value) {
    if (IsDestroyed()) return;
    // Power is a 16.16 fraction from 0 to 65536, which is full.
    m_TowerPower = value < 0 ? 0 : (value > 65536 ? 65536 : value);
}

// A missing occupant counts as not fighting. A unit that merely holds the InWatchtower order
// counts as fighting, and GetSightRange relies on that to give a manned tower its full range.
int Building::IsOccupantFighting() const {
    const Unit* pUnit = building_update_internal::UnitOf(m_Occupant);
    if (!pUnit) return 0;
    const int32_t order = pUnit->GetCurrentOrderType();
    return order == UnitOrders_Attack || order == UnitOrders_CastSpell ||
           order == UnitOrders_InWatchtower || pUnit->m_Engaged;
}

void Building::SendOccupantDown() {
    if (!IsWatchtower(1)) return;
    Unit* pUnit = building_update_internal::UnitOf(m_Occupant);
    if (!pUnit) return;
    UnitOrder order{};
    order.m_Type = UnitOrders_LeaveWatchtower;
    order.m_Mode = kOrderModeNormal;
    // The tower names itself in the order. m_Occupant is not cleared here, so the unit remains the
    // occupant after this call.
    order.m_Params[0] = int32_t(GetHandle());
    order.m_Params[1] = 0;
    pUnit->SetOrder(&order);
}

float Building::GetSightRange() const {
    if (!m_pTypeRecord) return 0.0f;
    int32_t range = m_pTypeRecord->m_SightRange;
    // The halving is done on integers: a range of 15 becomes 7.
    if (IsWatchtower(1) && !IsOccupantFighting()) range /= 2;
    return float(range);
}

// Stables.
int Building::IsStableFull() const {
    // A building that is no stable answers both full here and empty in IsStableEmpty, so AddHorse
    // and ReleaseStabledUnit both refuse it without a test of their own.
    if (!IsStable(1)) return 1;
    // A herd stable keeps only a count, at most 8; other stables use the horse slots.
    if (m_Type == kBuildingTypeHerdStable) return m_StabledHorseCount >= 8;
    return FindFreeHorseSlot() < 0;
}

int Building::IsStableEmpty() const {
    if (!IsStable(1)) return 1;
    if (m_Type == kBuildingTypeHerdStable) return m_StabledHorseCount <= 0;
    return FindLastHorseSlot() < 0;
}

int32_t Building::FindFreeHorseSlot() const {
    for (uint32_t i = 0; i < kHorseSlotCount; ++i)
        if (!m_HorseSlots[i].m_InUse) return int32_t(i);
    return -1;
}

// Searching from the top makes ReleaseStabledUnit empty the highest used slot first, while
// AddHorse fills the lowest free one.
int32_t Building::FindLastHorseSlot() const {
    for (int32_t i = int32_t(kHorseSlotCount) - 1; i >= 0; --i)
        if (m_HorseSlots[i].m_InUse) return i;
    return -1;
}

// This counts used slots only; a herd stable's number comes from GetStabledHorseCount.
int32_t Building::CountHorses() const {
    if (!IsStable(1)) return -1;
    int32_t n = 0;
    for (const HorseSlot& h : m_HorseSlots) n += h.m_InUse != 0;
    return n;
}

int32_t Building::GetStabledHorseCount() const {
    return IsStable(1) ? m_StabledHorseCount : -1;
}

int Building::AddHorse(const Unit* pUnit) {
    if (!pUnit || IsFree() || IsStableFull()) return 0;
    if (m_Type == kBuildingTypeHerdStable) {
        // Each delivery counts as two animals, and at 7 the sum of 9 is cut to 8.
        m_StabledHorseCount = m_StabledHorseCount + 2 > 8 ? 8 : m_StabledHorseCount + 2;
        return 1;
    }
    // The slot is valid because IsStableFull has just found one. Slot and bone are chosen
    // separately: the horse takes the first flagged bone that no used slot holds, and without such
    // a bone nothing is changed.
    const int32_t slot = FindFreeHorseSlot();
    for (uint32_t bone = 0; bone < m_Model.GetBoneCount(); ++bone) {
        if (!(m_Model.GetBoneFlags(bone) & kBoneFlagHorseSlot)) continue;
        int held = 0;
        for (const HorseSlot& h : m_HorseSlots) held |= h.m_InUse && h.m_Bone == int32_t(bone);
        if (held) continue;
        HorseSlot& h = m_HorseSlots[slot];
        h.m_InUse = 1;
        h.m_Bone = int32_t(bone);
        h.m_Skin = GetClan() == 2 ? 10 : pUnit->m_Skin;
        h.m_StartTime = int32_t(building_update_internal::Now());
        // Direction 1 makes UpdateHorseSlots raise m_Fraction from 0 to 1 over the duration.
        h.m_Direction = 1;
        h.m_Duration = 2000;
        return 1;
    }
    return 0;
}

// The slot or count changes only once the horse exists: a failed creation loses no horse.
Unit* Building::ReleaseStabledUnit() {
    if (IsStableEmpty()) return nullptr;
    K_Vector3 exit;
    if (!GetBonePointWithFlag(15, exit)) return nullptr;
    exit.z = 0.0f;
    K_Vector3 spot;
    // If no free position is found, the animal appears at the exit itself rather than not at all.
    if (!FindFreePosition(exit, 2.0f, spot, nullptr, 35.0f, nullptr, 0)) spot = exit;
    spot.z = GetTerrainSeam().GetHeight(spot.x, spot.y);
    K_Quaternion rotation;
    rotation.SetIdentity();
    if (m_Type == kBuildingTypeHerdStable) {
        Unit* pHorse = gUnitManager.CreateUnit(kUnitTypeHerdAnimal, m_Owner, spot, rotation, -1);
        if (!pHorse) return nullptr;
        --m_StabledHorseCount;
        if (OrderNode* pNode = pHorse->m_OrderHandler.GetCurrentOrder()) pNode->m_Order.m_Params[1] = 25;
        return pHorse;
    }
    K_Vector3 away(spot.x - m_Position.x, spot.y - m_Position.y, 0.0f);
    float angle = 0.0f;
    // The number is drawn before the length test, so the building random stream advances equally
    // whether or not the spot lies exactly on the building's position.
    const float spread = gBuildingRand.NextFloat(-30.0f, 30.0f);
    if (away.LengthSquared() > 0.0f) {
        away.Normalize();
        // Rounding can leave a normalized component slightly beyond 1, which is outside the range
        // of the arc cosine.
        float c = away.y > 1.0f ? 1.0f : (away.y < -1.0f ? -1.0f : away.y);
        // The arc cosine of y gives 0 to 180 degrees measured from the y axis, and the sign of x
        // picks the side: (1, 0) gives 90 degrees and (-1, 0) gives -90. The spread is then
        // converted to radians and added.
        angle = K_AcosF(c);
        if (away.x < 0.0f) angle = -angle;
        angle += spread * 0.0174533f;
        rotation.SetAxisAngle(0.0f, 0.0f, 1.0f, angle);
    }
    Unit* pHorse = gUnitManager.CreateUnit(kUnitTypeHorse, m_Owner, spot, rotation, -1);
    if (!pHorse) return nullptr;
    // The index cannot be -1, as IsStableEmpty was tested above. The slot and its bone count as
    // free at once, although the slot still runs its fraction back to 0.
    HorseSlot& h = m_HorseSlots[FindLastHorseSlot()];
    h.m_InUse = 0;
    h.m_Duration = 2000;
    h.m_Fraction = 1.0f;
    h.m_Direction = -1;
    h.m_StartTime = int32_t(building_update_internal::Now());
    // Skins 0 to 4 move up by five, so 3 becomes 8; higher ones, such as the 10 AddHorse gives
    // clan 2, stay.
    pHorse->m_Skin = h.m_Skin > 4 ? h.m_Skin : h.m_Skin + 5;
    if (OrderNode* pNode = pHorse->m_OrderHandler.GetCurrentOrder()) {
        pNode->m_Order.m_Params[0] = int32_t(GetHandle());
        pNode->m_Order.m_Params[1] = 22;
    }
    return pHorse;
}

// Runs over unused slots too, because a released horse's slot still has to count down. Direction 0
// marks a slot at rest.
void Building::UpdateHorseSlots(uint32_t gameTime) {
    for (HorseSlot& h : m_HorseSlots) {
        if (h.m_Direction == 0) continue;
        // The unsigned difference stays right when the game time wraps. A duration of 0 counts as
        // finished; otherwise 500 into 2000 gives 0.25, or a fraction of 0.75 for a released
        // horse.
        const float t = h.m_Duration > 0 ? float(int32_t(gameTime - uint32_t(h.m_StartTime))) / float(h.m_Duration) : 1.0f;
        h.m_Fraction = h.m_Direction == -1 ? 1.0f - t : t;
        if (h.m_Direction == -1 && h.m_Fraction <= 0.0f) {
            h.m_Fraction = 0.0f;
            h.m_Duration = h.m_StartTime = h.m_Direction = 0;
        } else if (h.m_Direction == 1 && t >= 1.0f) {
            h.m_Fraction = 1.0f;
            h.m_Duration = h.m_StartTime = h.m_Direction = 0;
        }
    }
}

// Transforms (expansion games).
int Building::StartTransform() {
    if (!IsExpansionGame() || IsDestroyed() || !CanTransform()) return 0;
    Player* pPlayer = gPlayerManager.GetPlayer(m_Owner);
    const int32_t target = GetTransformType();
    // Everything is tested before anything is spent, so a refused transform costs nothing.
    if (!pPlayer || gBuildingManager.IsTypeDisabled(target) ||
        pPlayer->GetRice() < uint32_t(m_pTypeRecord->m_TransformRiceCost) ||
        pPlayer->GetWater() < uint32_t(m_pTypeRecord->m_TransformWaterCost))
        return 0;
    pPlayer->SpendRice(uint32_t(m_pTypeRecord->m_TransformRiceCost));
    pPlayer->SpendWater(uint32_t(m_pTypeRecord->m_TransformWaterCost));
    // The transform keeps its progress and target type in the research fields.
    m_ResearchProgress = 0;
    m_ResearchItem = target;
    m_Transforming = 1;
    SetTransformEffects(1);
    return 1;
}

void Building::AdvanceTransform() {
    if (!IsExpansionGame() || !m_Transforming) return;
    const float seconds = float(building_update_internal::kTurnSeconds) / 65536.0f;
    // The speed is in percent per second: at 2.0 a transform takes 50 seconds. Progress goes on
    // growing past 100 until the building is replaced, which is why GetTransformProgress clamps
    // it.
    m_ResearchProgress += int32_t(std::floor(65536.0f * seconds * GetTransformSpeed() + 0.5f));
    if (m_ResearchProgress >= building_update_internal::kHundred) m_TransformDone = 1;
}

void Building::CancelTransform() {
    if (!IsExpansionGame() || !m_Transforming) return;
    m_ResearchItem = -1;
    m_ResearchProgress = 0;
    m_Transforming = 0;
    if (Player* pPlayer = gPlayerManager.GetPlayer(m_Owner)) {
        // The refund has its own amounts in the type record, separate from the cost.
        pPlayer->AddRice(uint32_t(m_pTypeRecord->m_TransformRiceRefund), 0);
        pPlayer->AddWater(uint32_t(m_pTypeRecord->m_TransformWaterRefund), 0);
    }
    SetTransformEffects(0);
}

int Building::FinishTransform() {
    if (!IsExpansionGame() || !m_TransformDone) return 0;
    gBuildingSeams.m_pPresentation->TransformFinished(this);
    Player* pPlayer = gPlayerManager.GetPlayer(m_Owner);
    // The transform was paid for in StartTransform, so the stocks are noted here and written back,
    // whatever the replacement does to them. After ReplaceBuilding the code uses only locals and
    // the new building, not this one.
    const uint32_t rice = pPlayer ? pPlayer->GetRice() : 0, water = pPlayer ? pPlayer->GetWater() : 0;
    Building* pNew = gBuildingManager.ReplaceBuilding(this, GetTransformType(), m_Owner);
    if (pPlayer) {
        pPlayer->SetRice(rice);
        pPlayer->SetWater(water);
    }
    if (!pNew) return 0;
    gBuildingSeams.m_pPresentation->MinimapPing(pNew);
    return 1;
}

float Building::GetTransformProgress() const {
    if (!IsTransforming()) return 0.0f;
    // 655 is about 0.01 in 16.16 and turns percent into a fraction: 50 percent gives 0.4997.
    const float f = float(FixedMul(m_ResearchProgress, 655)) / 65536.0f;
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Effect groups: drawing only; the flags record what was asked.
void Building::StartWorkingEffects() {
    if (m_WorkingEffectsOn) return;
    m_WorkingEffectsOn = 1;
    gBuildingSeams.m_pPresentation->SetEffectGroup(this, 1, 1);
}
// Unlike the start, the stop has no early return: it passes the switch-off on even when the flag
// is already clear.
void Building::StopWorkingEffects() {
    m_WorkingEffectsOn = 0;
    gBuildingSeams.m_pPresentation->SetEffectGroup(this, 1, 0);
}
void Building::StartGroup2Effects() {
    if (m_EffectGroup2On) return;
    m_EffectGroup2On = 1;
    gBuildingSeams.m_pPresentation->SetEffectGroup(this, 2, 1);
}
void Building::StopGroup2Effects() {
    m_EffectGroup2On = 0;
    gBuildingSeams.m_pPresentation->SetEffectGroup(this, 2, 0);
}
void Building::SetTransformEffects(int on) {
    m_TransformEffectsOn = on ? 1 : 0;
    gBuildingSeams.m_pPresentation->SetEffectGroup(this, 5, m_TransformEffectsOn);
}
void Building::StopDamageSmoke() {
    if (!IsExpansionGame() || !m_DamageSmokeOn) return;
    // The smoke stays through exactly 6000 and goes on the first turn past it.
    if (int32_t(building_update_internal::Now() - uint32_t(m_DamageSmokeTime)) <= 6000) return;
    m_DamageSmokeOn = 0;
    gBuildingSeams.m_pPresentation->SetEffectGroup(this, 3, 0);
}
