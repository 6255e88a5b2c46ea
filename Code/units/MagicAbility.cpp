/*
 * Carries an ability from setup to release: whether it may switch on, which units, objects and
 * buildings it touches, and what happens to it each turn. Setup binds row, owner and holder,
 * SetActive passes control to Activate or Deactivate, and UpdateTurn follows the owner, stops the
 * ability when its conditions fail, prunes dead handles and ends in Upkeep. A unit target is
 * recorded on both sides, as a handle in m_AffectedUnits and as a pointer in the unit's
 * m_TargetingAbilities, so adding and letting go must change both. Effects hang on links borrowed
 * from gMagicAbilityManager and have to be returned before the lists are cleared. Free does the
 * undoing in the needed order.
 */
#include "units/MagicAbility.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/AbilityIds.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "units/MagicAbilityManager.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "units/UnitTechniques.h"
#include "world/GameGlobals.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/WorldIndexes.h"

namespace magic_ability_internal {
AbilityPresentation sNoPresentation;
AbilityWorldSeam sNoWorld;

// How far the owner of a kind 12 ability must get from the last firing place before UpdateTurn
// fires again.
constexpr float kTrailStep = 3.0f;
constexpr int32_t kCostlyAbilityStamina = 25 << 16; // abilities 14..16 need 25.0 stamina
constexpr int32_t kPercent = 655;                   // 0.01 in 16.16

// These ids have two stamina rules of their own: the flat minimum in CanActivate and the need by
// target type in CanAffect.
int IsCostlyAbility(int32_t id) {
    return id >= 14 && id <= 16;
}

// p percent of x, both 16.16.
int32_t Percent(int32_t p, int32_t x) {
    // For 50 percent of 200.0 the first product is 10000.0, and times 655/65536 that gives about
    // 99.95, a little under the exact 100 because kPercent is rounded down. The first product has
    // to fit 16.16 itself, so p times x must stay below 32768.
    return FixedMul(FixedMul(p, x), kPercent);
}

// The unit reports whole points while m_Health and m_Stamina are 16.16, so both maxima are
// converted here before anything is compared with them.
int32_t MaxHealth(const Unit* pUnit) {
    return IntToFixed(pUnit->GetMaxHealth(pUnit));
}
int32_t MaxStamina(const Unit* pUnit) {
    return IntToFixed(pUnit->GetMaxStamina(pUnit));
}

// For these kinds UpdateTurn asks CanActivate(1) again every turn and stops the ability once the
// owner or player no longer meets the costs.
int IsRechecked(int32_t kind) {
    return kind == 5 || kind == 7 || kind == 8 || kind == 9 || kind == 10 || kind == 11;
}

// Takes out the first match only, which is enough because the code that adds handles here lists
// each target once. It returns right after Remove, so the removed node is not read again.
int RemoveValue(K_List<int32_t>& list, int32_t value) {
    for (K_List<int32_t>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == value) {
            list.Remove(p);
            return 1;
        }
    return 0;
}

int HasValue(const K_List<int32_t>& list, int32_t value) {
    for (K_List<int32_t>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == value) return 1;
    return 0;
}

// Compares the pointer and not the ability id, so another ability with the same id keeps its entry
// in the list.
void RemoveAbility(K_List<MagicAbility*>& list, const MagicAbility* pAbility) {
    for (K_List<MagicAbility*>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pAbility) {
            list.Remove(p);
            return;
        }
}

// The area is a square on the ground plane, not a circle, and height plays no part: half 10 around
// (50, 50) spans 40 to 60 on both axes.
SweepRect Square(const K_Vector3& centre, float half) {
    return SweepRect{centre.x - half, centre.y - half, centre.x + half, centre.y + half};
}

// pUser must be a list of int32_t. The 1 keeps the query going, where TakeFirstKey ends it with 0.
int CollectKey(uint32_t key, void* pUser) {
    static_cast<K_List<int32_t>*>(pUser)->AddTail(int32_t(key));
    return 1;
}

// -1 stands for nothing found, so callers test for a key of 0 or more before looking up the slot.
struct FirstKey {
    int32_t m_Key = -1;
};

int TakeFirstKey(uint32_t key, void* pUser) {
    static_cast<FirstKey*>(pUser)->m_Key = int32_t(key);
    return 0;
}

// A missing unit and a unit without a clan record both give -1, so the own-clan test in CanAffect
// treats two such units as the same clan.
int32_t RowClan(const Unit* pUnit) {
    const Data_Clans* pClan = pUnit ? pUnit->GetClanRecord() : nullptr;
    return pClan ? pClan->m_Id : -1;
}

// Tells LetGoOfUnit whether the unit's speed factors have to be worked out again once the ability
// no longer acts on it.
int SpeedChanging(const Data_Abilities& row) {
    return row.m_TerrainSpeedFlag || row.m_PeasantSpeedFlag1 || row.m_PeasantSpeedFlag2 ||
           row.m_MovingSpeedFlag || row.m_SpeedFlag;
}

// The flags that make any unit a target the row can change.
int ChangesAnyUnit(const Data_Abilities& r) {
    // m_GrantsAbility uses -1 for none, which would count as a set flag if it went in unchanged,
    // so it is turned into 0 first.
    const int32_t flags[] = {r.m_TerrainSpeedFlag,
                             r.m_MovingSpeedFlag,
                             r.m_SpeedFlag,
                             r.m_HealRateFlag,
                             r.m_TargetFlag68,
                             r.m_TargetFlag76,
                             r.m_SightFlag,
                             r.m_RangeFlag,
                             r.m_AddedValueFlag,
                             r.m_DamageMultiplierKind0Flag,
                             r.m_DamageMultiplierKind5Flag,
                             r.m_DamageMultiplierKind1Flag,
                             r.m_DamageMultiplierKind3Flag,
                             r.m_DamageMultiplierKind2Flag,
                             r.m_DamageMultiplierKind4Flag,
                             r.m_WeaponDamageFlag,
                             r.m_StrikeDamageKind0Flag,
                             r.m_StrikeDamageKind5Flag,
                             r.m_StrikeDamageKind1Flag,
                             r.m_StrikeDamageKind3Flag,
                             r.m_StrikeDamageKind2Flag,
                             r.m_StrikeDamageKind4Flag,
                             r.m_Exclusive,
                             r.m_HidesCarrier,
                             r.m_TargetFlag142,
                             r.m_BlocksAttacking,
                             r.m_Heals,
                             r.m_StaminaGiftFlag,
                             r.m_TargetFlag155,
                             r.m_GrantsAbility != -1 ? r.m_GrantsAbility : 0,
                             r.m_TargetFlag160,
                             r.m_TargetFlag161,
                             r.m_TargetFlag162,
                             r.m_TargetFlag163,
                             r.m_UnitAimed,
                             r.m_TargetFlag165,
                             r.m_Teleport,
                             r.m_Hold};
    for (int32_t f : flags)
        if (f) return 1;
    return 0;
}

// The two peasant speed flags are absent from ChangesAnyUnit, so a row with nothing but peasant
// flags accepts peasants and refuses other units.
int ChangesPeasants(const Data_Abilities& r) {
    return r.m_PeasantSpeedFlag1 || r.m_PeasantSpeedFlag2 || r.m_PeasantTargetFlag70 ||
           r.m_PeasantTargetFlag72 || r.m_PeasantTargetFlag74 || r.m_PeasantTargetFlag78;
}
} // namespace magic_ability_internal

// Both pointers are called without a null check, so they must refer to an object at all times.
AbilityPresentation* gpAbilityPresentation = &magic_ability_internal::sNoPresentation;
AbilityWorldSeam* gpAbilityWorldSeam = &magic_ability_internal::sNoWorld;

// Puts the default objects back instead of null, since the calls do not check.
void ResetAbilitySeams() {
    gpAbilityPresentation = &magic_ability_internal::sNoPresentation;
    gpAbilityWorldSeam = &magic_ability_internal::sNoWorld;
}

MagicAbility::MagicAbility()
    : m_AffectedUnits(8, 8), m_AffectedObjects(4, 4), m_AffectedStaticObjects(4, 4),
      m_AffectedBuildings(4, 4), m_AreaUnits(8, 8), m_AreaBuildings(4, 4),
      m_CreatedMagicObjects(2, 2), m_SummonedUnits(2, 2), m_Links(8, 8) {
    ResetFields();
}

// Lets go of nothing itself: units that still list this ability are cleared by Free, which
// therefore has to run first.
MagicAbility::~MagicAbility() {}

// Only forgets. No target is told and no link is returned to the manager, so a used ability must
// go through LetGoOfAllTargets and ReleaseEffects before this. m_Position and m_Orientation keep
// their old values.
void MagicAbility::ResetFields() {
    m_AbilityId = -1;
    m_AffectedUnits.RemoveAll();
    m_AffectedObjects.RemoveAll();
    m_AffectedStaticObjects.RemoveAll();
    m_AffectedBuildings.RemoveAll();
    m_AreaUnits.RemoveAll();
    m_AreaBuildings.RemoveAll();
    m_CreatedMagicObjects.RemoveAll();
    m_Active = 0;
    m_pOwner = nullptr;
    m_OwnerDead = 0;
    m_pHolder = nullptr;
    m_Player = -1;
    m_Charges = 0;
    m_Effect = 0;
    m_StartTime = 0;
    m_TrackedProjectile = -1;
    m_Freed = 0;
    m_Started = 0;
    m_SummonedUnits.RemoveAll();
    m_Links.RemoveAll();
    m_pRow = nullptr;
    m_Version = kMagicAbilityVersion;
}

// pRow must not be null. The reset comes first because it would wipe the values set below it.
void MagicAbility::Setup(int32_t abilityId, const Data_Abilities* pRow, int player, Unit* pOwner,
                         WorldObject* pHolder) {
    ResetFields();
    AcquireHandle();
    m_pRow = pRow;
    m_AbilityId = abilityId;
    m_Player = player;
    m_pOwner = pOwner;
    m_pHolder = pHolder;
    // An owner already dead at setup is recorded as such, so UpdateTurn does not treat the death
    // as new and release effects for it.
    m_OwnerDead = pOwner ? pOwner->IsDeadOrDying() : 0;
    m_Charges = pRow->m_Charges;
    // Techniques add to a row that has charges, 3 with 2 added giving 5, but a row with 0 stays at
    // 0.
    if (m_Charges != 0 && pOwner) m_Charges += GetTechniqueCharges();
}

// Multiplies the values of the given effect kind over the techniques the owner has for this
// ability. Two techniques with 0.8 and 0.5 give 0.4; without an owner or a match the result is
// 1.0, which changes nothing.
float MagicAbility::GetTechniqueMultiplier(int32_t effectKind) const {
    if (!m_pOwner) return 1.0f;
    int32_t first[2], last[2];
    const int blocks = unit_techniques::ClanTechniqueBlocks(
        magic_ability_internal::RowClan(m_pOwner), first, last);
    float result = 1.0f;
    for (int b = 0; b < blocks; ++b)
        for (int32_t t = first[b]; t <= last[b]; ++t) {
            // The clan's block can reach past the end of the owner's bit set, so the size is
            // checked before the bit; a technique beyond it counts as not learned.
            if (uint32_t(t) >= m_pOwner->m_Techniques.GetBitCount() ||
                !m_pOwner->m_Techniques.Test(uint32_t(t)))
                continue;
            const Data_Techniques* p = gDatLoader.FindTechniquesRecord(t);
            if (!p || p->m_Ability != m_AbilityId) continue;
            const int32_t kinds[4] = {p->m_EffectKind1, p->m_EffectKind2, p->m_EffectKind3,
                                      p->m_EffectKind4};
            const float values[4] = {p->m_EffectValue1, p->m_EffectValue2, p->m_EffectValue3,
                                     p->m_EffectValue4};
            if (effectKind == 9) {
                // The stamina cost: once per technique, by its last pair of the kind.
                for (int k = 3; k >= 0; --k)
                    if (kinds[k] == 9) {
                        // Searching from the last pair down, a technique with 0.9 in its second
                        // pair and 0.5 in its fourth contributes 0.5 alone.
                        result *= values[k];
                        break;
                    }
                continue;
            }
            // For the other kinds each matching pair counts, so the same 0.9 and 0.5 would
            // contribute 0.45.
            for (int k = 0; k < 4; ++k)
                if (kinds[k] == effectKind) result *= values[k];
        }
    return result;
}

// Sums m_AbilityAmount over the owner's techniques for this ability. Only the first effect slot is
// looked at, so kind 6 in a later slot adds no charges.
int32_t MagicAbility::GetTechniqueCharges() const {
    if (!m_pOwner) return 0;
    int32_t first[2], last[2];
    const int blocks = unit_techniques::ClanTechniqueBlocks(
        magic_ability_internal::RowClan(m_pOwner), first, last);
    int32_t added = 0;
    for (int b = 0; b < blocks; ++b)
        for (int32_t t = first[b]; t <= last[b]; ++t) {
            if (uint32_t(t) >= m_pOwner->m_Techniques.GetBitCount() ||
                !m_pOwner->m_Techniques.Test(uint32_t(t)))
                continue;
            const Data_Techniques* p = gDatLoader.FindTechniquesRecord(t);
            if (p && p->m_Ability == m_AbilityId && p->m_EffectKind1 == 6)
                added += p->m_AbilityAmount;
        }
    return added;
}

// No owner also gives 0, so after a true result m_pOwner may be used without another check.
int MagicAbility::HasOwnerAlive() const {
    return m_pOwner && !m_pOwner->IsDeadOrDying();
}

int MagicAbility::IsAffecting(const Unit* pUnit) const {
    return pUnit && magic_ability_internal::HasValue(m_AffectedUnits, int32_t(pUnit->GetHandle()));
}

// --- Switching.

int MagicAbility::SetActive(int on) {
    // Brought to 0 or 1 so that the comparison with m_Active holds for any nonzero argument.
    on = on ? 1 : 0;
    // 0 means nothing changed, which includes asking for the state the ability is already in.
    if (!m_pRow || m_Freed || on == m_Active) return 0;
    if (on && m_pRow->m_Exclusive && m_pOwner) {
        // The owner's other exclusive abilities that are on, taken before any is switched off
        // (switching off changes the owner's lists).
        MagicAbility* others[64];
        uint32_t count = 0;
        for (K_List<MagicAbility*>* pList :
             {&m_pOwner->m_TargetingAbilities, &m_pOwner->m_CarriedAbilities})
            for (K_List<MagicAbility*>::Node* p = pList->GetHeadNode(); p && count < 64;
                 p = p->m_pNext) {
                MagicAbility* pOther = p->m_Data;
                if (pOther == this || !pOther->m_Active || !pOther->m_pRow ||
                    !pOther->m_pRow->m_Exclusive)
                    continue;
                // An ability the owner both carries and is targeted by stands in both lists, and
                // must be taken once.
                int seen = 0;
                for (uint32_t i = 0; i < count; ++i) seen |= others[i] == pOther;
                if (!seen) others[count++] = pOther;
            }
        for (uint32_t i = 0; i < count; ++i) {
            MagicAbility* pOther = others[i];
            // Switching off an earlier entry may have stopped or freed this one as well, so its
            // state is read again before its row is used.
            if (pOther->m_Freed || !pOther->m_Active) continue;
            // With an own priority of 5, a running ability of 7 refuses the switch, one of 5 stays
            // on beside this one, and one of 3 is switched off.
            if (pOther->m_pRow->m_Priority > m_pRow->m_Priority) return 0;
            if (pOther->m_pRow->m_Priority < m_pRow->m_Priority) pOther->SetActive(0);
        }
    }
    // The state is set before the handler runs, so a nested call asking for the same state returns
    // at once instead of running the handler twice.
    m_Active = on;
    if (on)
        Activate();
    else
        Deactivate();
    return 1;
}

// Only tests and takes nothing. With costsOnly set it ends after stamina, health, yang and yin, so
// that the turn's recheck does not stop a running ability because of a limit its own summons or
// magic objects have filled.
int MagicAbility::CanActivate(int costsOnly) {
    using namespace magic_ability_internal;
    if (!m_pRow) return 0;
    const Data_Abilities& r = *m_pRow;
    if (m_pOwner) {
        Unit& o = *m_pOwner;
        if (IsCostlyAbility(m_AbilityId) && o.m_Stamina < kCostlyAbilityStamina) return 0;
        // Techniques scale this percentage: a row cost of 20 with a multiplier of 0.5 asks for
        // about 10 percent of the owner's maximum. The needed percentages below are not scaled.
        if (r.m_StaminaCostPercent &&
            o.m_Stamina <
                Percent(FloatToFixed(float(r.m_StaminaCostPercent) * GetTechniqueMultiplier(9)),
                        MaxStamina(&o)))
            return 0;
        if (r.m_StaminaNeededPercent &&
            o.m_Stamina < Percent(IntToFixed(r.m_StaminaNeededPercent), MaxStamina(&o)))
            return 0;
        if (r.m_HealthNeededPercent &&
            o.m_Health < Percent(IntToFixed(r.m_HealthNeededPercent), MaxHealth(&o)))
            return 0;
    }
    if (r.m_YangCost > 0 || r.m_YinCost > 0) {
        // A player that is not found counts as having neither yang nor yin, so a positive cost
        // refuses.
        Player* pPlayer = gPlayerManager.GetPlayer(m_Player);
        const int64_t yang = pPlayer ? pPlayer->GetYang() : 0,
                      yin = pPlayer ? pPlayer->GetYin() : 0;
        if (r.m_YangCost > yang || r.m_YinCost > yin) return 0;
    }
    if (costsOnly) return 1;
    // A limit of 0 or less means no limit here. Dead summons keep their place until
    // DropDeadSummons runs in UpdateTurn.
    if (r.m_SummonLimit > 0 && int64_t(m_SummonedUnits.GetCount()) >= r.m_SummonLimit) return 0;
    // Here -1 means no limit, and 0 would allow no object at all.
    if (r.m_MagicObjectLimit != -1 &&
        int64_t(m_CreatedMagicObjects.GetCount()) >= r.m_MagicObjectLimit)
        return 0;
    if (r.m_MagicObjectType != -1 && !gMagicObjectManager.CanCreate(m_Player, r.m_MagicObjectType))
        return 0;
    // Two called peasants still allow a third; with three standing the call is refused.
    if (m_AbilityId == kAbilityCallPeasant &&
        gUnitManager.CountUnitsOfType(m_Player, kUnitTypeCalledPeasant) > 2)
        return 0;
    if (IsExpansionGame()) {
        if (m_AbilityId == kAbilityRaiseUndead &&
            !gpAbilityWorldSeam->CrypAllows(m_pOwner, r.m_Radius))
            return 0;
        if (r.m_BuildingRadius) {
            const K_Vector3 centre = m_pOwner ? m_pOwner->m_Position : m_Position;
            const float half = float(r.m_BuildingRadius);
            // The scratch list is shared with GatherTargets, so it is emptied before use and again
            // afterwards, and neither method may run while the other is walking it.
            K_List<int32_t>& keys = gMagicAbilityManager.GetScratch();
            keys.RemoveAll();
            gSweepIndexes[kSweepBuildings].QueryRect(CollectKey, &keys, Square(centre, half));
            int found = 0;
            for (K_List<int32_t>::Node* p = keys.GetHeadNode(); p && !found; p = p->m_pNext) {
                // One enemy watchtower that still stands inside the square is enough, and the loop
                // ends there. Without one the ability cannot be switched on.
                Building* pBuilding = gBuildingManager.GetBuildingAt(uint32_t(p->m_Data));
                found = pBuilding && !pBuilding->IsDestroyed() && pBuilding->IsWatchtower(1) &&
                        gPlayerManager.AreEnemies(pBuilding->GetOwner(), m_Player);
            }
            keys.RemoveAll();
            if (!found) return 0;
        }
    }
    return 1;
}

// Activation kind 1 can be toggled in either state without asking for costs. The other kinds must
// be off and pass the full CanActivate.
int MagicAbility::CanToggle() {
    if (!m_pRow) return 0;
    if (m_pRow->m_ActivationKind == 1) return 1;
    if (m_Active) return 0;
    return CanActivate(0);
}

// Kind 1 is left out because CanToggle already covers switching it off; the others need a row that
// lets them stay on.
int MagicAbility::CanSwitchOff() {
    return m_pRow && m_Active && m_pRow->m_ActivationKind != 1 && m_pRow->m_StaysOn;
}

// Does nothing when already off, so callers that need the effects gone in any case call
// ReleaseEffects themselves, as Free does.
void MagicAbility::Stop() {
    if (!m_Active) return;
    // The owner's gear flag is cleared only when its gear runs this very ability, so stopping
    // another one leaves the gear on.
    if (HasOwnerAlive() && m_pOwner->m_pRiziruGear && m_pOwner->m_pRiziruGear->m_pAbility == this)
        m_pOwner->m_RiziruGearOn = 0;
    // Deactivate runs in here while targets, links and effect are still in place; they are
    // released only at the end.
    SetActive(0);
    if (m_pHolder && m_pHolder->GetKind() == kObjectKindMagicObject)
        static_cast<MagicObject*>(m_pHolder)->OnAbilityStopped(this);
    m_Started = 0;
    // A stopped ability switched on again counts its duration from then.
    m_StartTime = 0;
    ReleaseEffects();
}

// The order matters: letting go of targets needs the row to restore sight and speed, and leaving
// the owner's carried list needs m_pOwner, both of which ResetFields clears. m_Freed makes a
// second call harmless.
void MagicAbility::Free() {
    if (m_Freed) return;
    Stop();
    LetGoOfAllTargets();
    ReleaseEffects();
    if (m_pOwner) magic_ability_internal::RemoveAbility(m_pOwner->m_CarriedAbilities, this);
    ResetFields();
    // Set after the reset, which would put both back to 0.
    m_Charges = -1;
    m_Freed = 1;
    WorldObject::Release();
}

// --- Effects and targets.

void MagicAbility::LetGoOfLink(int32_t link) {
    // The caller takes the id out of m_Links first, so the list never holds a link already
    // returned. An effect that no longer runs is marked done with the manager here, while one
    // still running only loses its owner.
    AbilityLink* pLink = gMagicAbilityManager.GetLink(link);
    if (pLink && pLink->m_Effect) {
        if (!gpAbilityPresentation->RunsOn(pLink->m_Effect))
            gMagicAbilityManager.MarkRetiringDone(pLink->m_Effect);
        gpAbilityPresentation->ForgetOwner(pLink->m_Effect);
    }
    gMagicAbilityManager.ReturnLink(link);
}

void MagicAbility::ReleaseEffects() {
    while (K_List<int32_t>::Node* p = m_Links.GetHeadNode()) {
        const int32_t link = p->m_Data;
        m_Links.Remove(p);
        LetGoOfLink(link);
    }
    // The ability's own effect is parted with in the same way as the linked ones, and the 0 makes
    // a repeated call skip it.
    if (m_Effect) {
        if (!gpAbilityPresentation->RunsOn(m_Effect))
            gMagicAbilityManager.MarkRetiringDone(m_Effect);
        gpAbilityPresentation->ForgetOwner(m_Effect);
        m_Effect = 0;
    }
    // This runs on every call, even when no effect was left, and needs owner and row, so it has to
    // come before ResetFields.
    if (m_pOwner && m_pRow && m_pRow->m_GroupBit)
        gpAbilityPresentation->SetGroup(m_pOwner, m_pRow->m_GroupBit, m_pRow->m_GroupOff != -1);
}

// The effects the ability placed on one target (kind 0 unit, 1 building).
void MagicAbility::LetGoOfLinksOf(int32_t handle, int32_t kind) {
    // Handle and kind must both match, since links to units and to buildings share one list. The
    // next node is read first because the current one may be removed.
    for (K_List<int32_t>::Node* p = m_Links.GetHeadNode(); p;) {
        K_List<int32_t>::Node* pNext = p->m_pNext;
        const AbilityLink* pLink = gMagicAbilityManager.GetLink(p->m_Data);
        if (pLink && pLink->m_TargetKind == kind && pLink->m_Target == handle) {
            const int32_t link = p->m_Data;
            m_Links.Remove(p);
            LetGoOfLink(link);
        }
        p = pNext;
    }
}

// The ability leaves the unit's list before sight and speed are worked out again, so that the new
// values no longer find it there.
void MagicAbility::LetGoOfUnit(Unit* pUnit) {
    if (!pUnit) return;
    const int32_t handle = int32_t(pUnit->GetHandle());
    LetGoOfLinksOf(handle, 0);
    magic_ability_internal::RemoveValue(m_AffectedUnits, handle);
    magic_ability_internal::RemoveAbility(pUnit->m_TargetingAbilities, this);
    if (!m_pRow) return;
    if (m_pRow->m_SightFlag && pUnit->m_Type != -1) {
        pUnit->SetSightRadius(float(pUnit->GetSightRange(pUnit)));
        gUnitSeams.m_pSight->InvalidateUnitSight(pUnit->m_Player);
    }
    if (magic_ability_internal::SpeedChanging(*m_pRow) && pUnit->m_Type != -1)
        pUnit->UpdateSpeedFactors();
}

// Buildings hold no list of the abilities acting on them here, so only the links and the handle
// go.
void MagicAbility::LetGoOfBuilding(Building* pBuilding) {
    if (!pBuilding) return;
    const int32_t handle = int32_t(pBuilding->GetHandle());
    LetGoOfLinksOf(handle, 1);
    magic_ability_internal::RemoveValue(m_AffectedBuildings, handle);
}

void MagicAbility::LetGoOfAllTargets() {
    // Each pass has to take the head away, either inside LetGoOfUnit or by the check at the end,
    // or the loop would not finish.
    while (K_List<int32_t>::Node* p = m_AffectedUnits.GetHeadNode()) {
        const int32_t handle = p->m_Data;
        Unit* pUnit = GetUnitByHandle(uint32_t(handle), 1);
        if (pUnit) LetGoOfUnit(pUnit);
        // A unit gone without telling the ability leaves only its handle.
        if (m_AffectedUnits.GetHeadNode() == p) m_AffectedUnits.Remove(p);
    }
    while (K_List<int32_t>::Node* p = m_AffectedBuildings.GetHeadNode()) {
        Building* pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(p->m_Data), 1);
        if (pBuilding) LetGoOfBuilding(pBuilding);
        if (m_AffectedBuildings.GetHeadNode() == p) m_AffectedBuildings.Remove(p);
    }
    // Effects of targets that are gone.
    while (K_List<int32_t>::Node* p = m_Links.GetHeadNode()) {
        const int32_t link = p->m_Data;
        m_Links.Remove(p);
        LetGoOfLink(link);
    }
    m_AffectedObjects.RemoveAll();
    m_AffectedStaticObjects.RemoveAll();
    m_AreaUnits.RemoveAll();
    m_AreaBuildings.RemoveAll();
}

// The old targets go even when the new unit is then refused, which leaves the ability without a
// target. Letting go first also keeps this ability from counting against its own stack limit in
// CanAffect.
int MagicAbility::AimAtUnit(Unit* pUnit) {
    LetGoOfAllTargets();
    if (!pUnit || pUnit->IsDeadOrDying() || !CanAffect(pUnit)) return 0;
    m_AffectedUnits.AddTail(int32_t(pUnit->GetHandle()));
    pUnit->m_TargetingAbilities.AddTail(this);
    return 1;
}

// Null when there is no target or its handle no longer leads to a unit, so the result needs
// checking.
Unit* MagicAbility::GetFirstAffectedUnit() const {
    const K_List<int32_t>::Node* p = m_AffectedUnits.GetHeadNode();
    return p ? GetUnitByHandle(uint32_t(p->m_Data), 0) : nullptr;
}

// The refusals come first and hold together; after them a single reason to change the unit is
// enough. Being dead is not tested here, so AimAtUnit and GatherTargets check that themselves.
int MagicAbility::CanAffect(Unit* pUnit) {
    using namespace magic_ability_internal;
    if (!pUnit || !m_pRow || pUnit->m_Type == -1) return 0;
    const Data_Abilities& r = *m_pRow;
    const int32_t type = pUnit->m_Type;
    if (pUnit->IsCreature() || type == 81 || (type == 79 && pUnit->m_Player == 9)) return 0;
    // The owner is accepted here before the ally, stack, clan and type rules, so a self-acting
    // ability needs none of their flags.
    if (pUnit == m_pOwner && r.m_GathersTargets == 0 && r.m_ActivationKind != 2) return 1;
    if (pUnit->IsAlliedWith(m_Player) ? !r.m_AffectsAllies : !r.m_AffectsEnemies) return 0;
    // For an owner with 100 maximum stamina the first group of types needs 25 and types 39 and 43
    // need 50; other types need nothing more. This only compares, no stamina is taken.
    if (IsCostlyAbility(m_AbilityId) && m_pOwner) {
        int32_t cost = 0;
        if (type == 30 || type == 35 || type == 37 || type == 38 || type == 41 || type == 42 ||
            type == 124 || type == 125)
            cost = MaxStamina(m_pOwner) / 4;
        else if (type == 39 || type == 43)
            cost = MaxStamina(m_pOwner) / 2;
        if (m_pOwner->m_Stamina < cost) return 0;
    }
    // Counts abilities of the same id whoever owns them: with a limit of 1, a unit already
    // carrying one refuses the next. 0 means no limit.
    if (r.m_StackLimit > 0) {
        int32_t carried = 0;
        for (K_List<MagicAbility*>::Node* p = pUnit->m_TargetingAbilities.GetHeadNode(); p;
             p = p->m_pNext)
            if (p->m_Data->m_AbilityId == m_AbilityId) ++carried;
        if (carried >= r.m_StackLimit) return 0;
    }
    if (r.m_OwnClanOnly && RowClan(pUnit) != RowClan(m_pOwner)) return 0;
    // The first slot switches the filter on, so with -1 there the other four are not read.
    if (r.m_TypeFilter0 != -1) {
        const int32_t allowed[5] = {r.m_TypeFilter0, r.m_TypeFilter1, r.m_TypeFilter2,
                                    r.m_TypeFilter3, r.m_TypeFilter4};
        int ok = 0;
        for (int32_t a : allowed) ok |= a == type;
        if (!ok) return 0;
    }
    // For rows that give gear, this answer is final and none of the reasons below is considered.
    if (r.m_GivesGearKind != -1)
        return gpAbilityWorldSeam->CanTakeGearOfKind(pUnit, r.m_GivesGearKind);
    if (r.m_KillsNonHeroes && !pUnit->IsHero()) return 1;
    if (r.m_KillsHeroes && pUnit->IsHero()) return 1;
    if (r.m_TakesGear && pUnit->m_pRiziruGear) return 1;
    if (r.m_ThrowsRiders &&
        (IsHorseType(type) || pUnit->m_Riding || pUnit->GetCurrentOrderType() == 6))
        return 1;
    if (ChangesPeasants(r) && pUnit->IsPeasant()) return 1;
    return ChangesAnyUnit(r);
}

// Updates the targets by difference: those that left the area are let go, those still inside stay
// without another CanAffect, and newcomers are tested and added.
void MagicAbility::GatherTargets(float scale) {
    using namespace magic_ability_internal;
    if (!m_pRow || m_pRow->m_GathersTargets == 0) return;
    const Data_Abilities& r = *m_pRow;
    // Kind 10 starts from nothing on each call, so units still inside count as newcomers again and
    // reappear in m_AreaUnits.
    if (r.m_AbilityKind == 10) LetGoOfAllTargets();
    // The area lists hold only what this call added, while the affected lists hold every current
    // target.
    m_AreaUnits.RemoveAll();
    m_AreaBuildings.RemoveAll();
    // A row radius of 20 with scale 0.5 and a technique multiplier of 1.5 reaches 15.
    const float radius = float(r.m_Radius) * scale * GetTechniqueMultiplier(8);
    K_List<int32_t>& keys = gMagicAbilityManager.GetScratch();

    if (r.m_AffectsUnits) {
        keys.RemoveAll();
        gSweepIndexes[kSweepUnits].QueryRect(CollectKey, &keys, Square(m_Position, radius));
        // The collected units as handles: the keys are pool slots.
        for (K_List<int32_t>::Node* p = keys.GetHeadNode(); p; p = p->m_pNext) {
            Unit* pUnit = gUnitManager.GetUnitByIndex(uint32_t(p->m_Data));
            // A slot without a unit in use becomes -1, which the adding loop skips.
            p->m_Data = pUnit && pUnit->m_Type != -1 ? int32_t(pUnit->GetHandle()) : -1;
        }
        // LetGoOfUnit removes the node as well, so the next one is read beforehand.
        for (K_List<int32_t>::Node* p = m_AffectedUnits.GetHeadNode(); p;) {
            K_List<int32_t>::Node* pNext = p->m_pNext;
            if (!HasValue(keys, p->m_Data)) {
                Unit* pUnit = GetUnitByHandle(uint32_t(p->m_Data), 1);
                if (pUnit)
                    LetGoOfUnit(pUnit);
                else
                    m_AffectedUnits.Remove(p);
            }
            p = pNext;
        }
        for (K_List<int32_t>::Node* p = keys.GetHeadNode(); p; p = p->m_pNext) {
            if (p->m_Data == -1 || HasValue(m_AffectedUnits, p->m_Data)) continue;
            Unit* pUnit = GetUnitByHandle(uint32_t(p->m_Data), 0);
            if (!pUnit || pUnit->IsDeadOrDying() || !CanAffect(pUnit)) continue;
            m_AffectedUnits.AddTail(p->m_Data);
            m_AreaUnits.AddTail(p->m_Data);
            pUnit->m_TargetingAbilities.AddTail(this);
        }
        keys.RemoveAll();
    }

    if (r.m_AffectsObjects) {
        // Objects hold no reference back to the ability here, so their lists can simply be rebuilt
        // on each call.
        m_AffectedObjects.RemoveAll();
        m_AffectedStaticObjects.RemoveAll();
        const SweepRect rect = Square(m_Position, radius);
        if (r.m_QueryAllObjects) {
            keys.RemoveAll();
            gSweepIndexes[kSweepObjects].QueryRect(CollectKey, &keys, rect);
            for (K_List<int32_t>::Node* p = keys.GetHeadNode(); p; p = p->m_pNext)
                if (Object* pObject = gObjectManager.GetObjectBySlot(uint32_t(p->m_Data)))
                    m_AffectedObjects.AddTail(int32_t(pObject->GetHandle()));
            keys.RemoveAll();
            if (gStaticSweepIndex.IsBuilt()) {
                gStaticSweepIndex.QueryRect(CollectKey, &keys, rect);
                for (K_List<int32_t>::Node* p = keys.GetHeadNode(); p; p = p->m_pNext)
                    if (StaticObject* pObject = gStaticObjectManager.GetObjectBySlot(p->m_Data))
                        m_AffectedStaticObjects.AddTail(int32_t(pObject->GetHandle()));
                keys.RemoveAll();
            }
        } else {
            // Without m_QueryAllObjects at most one object and one static object are taken,
            // whichever the query meets first and not necessarily the nearest.
            FirstKey first;
            gSweepIndexes[kSweepObjects].QueryRect(TakeFirstKey, &first, rect);
            if (first.m_Key >= 0)
                if (Object* pObject = gObjectManager.GetObjectBySlot(uint32_t(first.m_Key)))
                    m_AffectedObjects.AddTail(int32_t(pObject->GetHandle()));
            if (gStaticSweepIndex.IsBuilt()) {
                FirstKey firstStatic;
                gStaticSweepIndex.QueryRect(TakeFirstKey, &firstStatic, rect);
                if (firstStatic.m_Key >= 0)
                    if (StaticObject* pObject =
                            gStaticObjectManager.GetObjectBySlot(firstStatic.m_Key))
                        m_AffectedStaticObjects.AddTail(int32_t(pObject->GetHandle()));
            }
        }
    }

    // The square uses the row's building radius as it stands; neither scale nor the technique
    // multiplier changes it.
    if (r.m_TowerDrainPercent > 0 && gBuildingManager.IsInitialised()) {
        keys.RemoveAll();
        gSweepIndexes[kSweepBuildings].QueryRect(CollectKey, &keys,
                                                 Square(m_Position, float(r.m_BuildingRadius)));
        for (K_List<int32_t>::Node* p = keys.GetHeadNode(); p; p = p->m_pNext) {
            Building* pBuilding = gBuildingManager.GetBuildingAt(uint32_t(p->m_Data));
            p->m_Data = pBuilding && !pBuilding->IsFree() ? int32_t(pBuilding->GetHandle()) : -1;
        }
        for (K_List<int32_t>::Node* p = m_AffectedBuildings.GetHeadNode(); p;) {
            K_List<int32_t>::Node* pNext = p->m_pNext;
            Building* pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(p->m_Data), 0);
            // Unlike units, a building is also let go when it is destroyed while still inside the
            // square.
            if (!pBuilding || pBuilding->IsDestroyed() || !HasValue(keys, p->m_Data)) {
                if (pBuilding)
                    LetGoOfBuilding(pBuilding);
                else
                    m_AffectedBuildings.Remove(p);
            }
            p = pNext;
        }
        for (K_List<int32_t>::Node* p = keys.GetHeadNode(); p; p = p->m_pNext) {
            if (p->m_Data == -1 || HasValue(m_AffectedBuildings, p->m_Data)) continue;
            Building* pBuilding = gBuildingManager.GetBuildingByHandle(uint32_t(p->m_Data), 0);
            if (!pBuilding || pBuilding->IsDestroyed() || pBuilding->IsUnderConstruction())
                continue;
            // With a building radius set, enemy buildings other than watchtowers are passed over,
            // while buildings of non-enemies are taken whatever they are.
            if (r.m_BuildingRadius > 0 &&
                gPlayerManager.AreEnemies(pBuilding->GetOwner(), m_Player) &&
                !pBuilding->IsWatchtower(1))
                continue;
            m_AffectedBuildings.AddTail(p->m_Data);
            m_AreaBuildings.AddTail(p->m_Data);
        }
        keys.RemoveAll();
    }
}

// For abilities that neither aim nor gather, the owner becomes the one target. An existing target
// ends the call, so repeating it does not list the owner twice.
void MagicAbility::TargetOwner() {
    if (!m_pRow || !m_pOwner || m_pRow->m_ActivationKind == 2 || m_pRow->m_GathersTargets != 0)
        return;
    if (m_AffectedUnits.GetCount()) return;
    m_AffectedUnits.AddTail(int32_t(m_pOwner->GetHandle()));
    m_pOwner->m_TargetingAbilities.AddTail(this);
}

// --- The turn.

void MagicAbility::DropDeadSummons() {
    for (K_List<int32_t>::Node* p = m_SummonedUnits.GetHeadNode(); p;) {
        K_List<int32_t>::Node* pNext = p->m_pNext;
        Unit* pUnit = GetUnitByHandle(uint32_t(p->m_Data), 0);
        if (!pUnit || pUnit->IsDeadOrDying()) m_SummonedUnits.Remove(p);
        p = pNext;
    }
}

// Does the same for m_MagicObjectLimit.
void MagicAbility::DropGoneMagicObjects() {
    for (K_List<int32_t>::Node* p = m_CreatedMagicObjects.GetHeadNode(); p;) {
        K_List<int32_t>::Node* pNext = p->m_pNext;
        if (!GetLiveMagicObject(uint32_t(p->m_Data), 0)) m_CreatedMagicObjects.Remove(p);
        p = pNext;
    }
}

void MagicAbility::UpdateTurn(uint32_t now) {
    using namespace magic_ability_internal;
    if (!m_pRow || m_Freed) return;
    const Data_Abilities& r = *m_pRow;
    if (m_pOwner && m_Active) {
        Unit& o = *m_pOwner;
        if (o.IsDeadOrDying()) {
            // Effects are released once, on the first turn the owner is found dead. While it stays
            // dead the return skips pruning and Upkeep too.
            if (!m_OwnerDead) {
                ReleaseEffects();
                m_OwnerDead = 1;
            }
            return;
        }
        if (r.m_AbilityKind == 12) {
            const K_Vector3 d = o.m_Position - m_Position;
            // m_Position holds the last firing place and the distance is compared squared: a move
            // of 3 and 1 gives 10, above 9, and fires, while exactly 3 does not yet.
            if (d.x * d.x + d.y * d.y + d.z * d.z > kTrailStep * kTrailStep) {
                if (r.m_MagicObjectType != -1 &&
                    !gMagicObjectManager.CanCreate(m_Player, r.m_MagicObjectType)) {
                    Stop();
                } else {
                    // Moved before firing, so the next step is measured from here.
                    m_Position = o.m_Position;
                    Fire();
                }
            }
        } else if (r.m_ActivationKind != 2) {
            m_Position = o.m_Position;
            m_Orientation = o.m_Orientation;
        }
        // Fire or Stop above may already have switched the ability off or freed it, so both are
        // checked before the conditions are. A row's owner animation ends the ability when the
        // owner leaves it, unless the row stays on.
        if (m_Active && !m_Freed &&
            ((IsRechecked(r.m_AbilityKind) && !CanActivate(1)) ||
             (r.m_OwnerAnimation != -1 && o.GetAnimation() != r.m_OwnerAnimation && !r.m_StaysOn)))
            Stop();
    }
    if (m_Freed) return;
    DropDeadSummons();
    // Has to come before DropGoneMagicObjects, which would remove the vanished first object
    // without stopping the ability.
    if (r.m_EndsWithMagicObject && m_CreatedMagicObjects.GetCount()) {
        K_List<int32_t>::Node* pFirst = m_CreatedMagicObjects.GetHeadNode();
        if (!GetLiveMagicObject(uint32_t(pFirst->m_Data), 0)) {
            m_CreatedMagicObjects.Remove(pFirst);
            Stop();
        }
    }
    DropGoneMagicObjects();
    // A holder's position wins over the owner's position taken above.
    if (m_pHolder) m_Position = m_pHolder->m_Position;
    // 0 means not yet started, so the duration counts from the first turn the ability is seen on,
    // not from the switch itself.
    if (m_Active && m_StartTime == 0) m_StartTime = now;
    // Aimed abilities do not gather, so their targets are pruned here: a handle that leads nowhere
    // is dropped, and an inactive unit is let go properly.
    if (r.m_ActivationKind == 2 && m_AffectedUnits.GetCount()) {
        for (K_List<int32_t>::Node* p = m_AffectedUnits.GetHeadNode(); p;) {
            K_List<int32_t>::Node* pNext = p->m_pNext;
            Unit* pUnit = GetUnitByHandle(uint32_t(p->m_Data), 0);
            if (!pUnit)
                m_AffectedUnits.Remove(p);
            else if (pUnit->IsInactive())
                LetGoOfUnit(pUnit);
            p = pNext;
        }
    }
    // Tested last because several steps above can stop the ability within this same turn.
    if (m_Active) Upkeep(now);
}
