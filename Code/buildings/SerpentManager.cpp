/*
 * Runs the serpent rules from lists filled as units appear: RegisterWithSerpentManager sorts a
 * unit by type into its player's charging slot, the bound slots or the wasting list. Each Update
 * first drains the wasting units, then lets each charging unit with enough stamina try for a
 * corpse through Charge. OnChargingUnitLost is the way down, killing the units that depend on the
 * lost one. The manager keeps plain Unit pointers and deletes no unit, so a unit must be taken out
 * of the slots and the list before its memory is reused.
 */
#include "buildings/SerpentManager.h"

#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"

#include <cmath>

namespace serpent_internal {
SerpentServices gIdleServices;
SerpentPresentation gNoPresentation;

constexpr uint32_t kWastingBlock = 5;
constexpr float kSearchHalf = 5.0f;
constexpr int32_t kCorpseAbility = 85;
constexpr uint32_t kTurnMilliseconds = 100;

// Guards each use of a player number as an array index; a unit with a player outside 0..9 is
// ignored rather than refused loudly.
int ValidPlayer(int32_t player) { return player >= 0 && player < kSerpentPlayers; }

// The square's corpses in the sweep index's order; the last one the query visits is taken.
struct CorpseQuery {
    Unit* m_pFound;
};
// Returning 1 also after a match keeps the query going, so a later corpse replaces an earlier one.
int VisitCorpse(uint32_t key, void* pUser) {
    Unit* pUnit = gUnitManager.GetUnitByIndex(key);
    if (pUnit && IsTakeableCorpse(pUnit)) static_cast<CorpseQuery*>(pUser)->m_pFound = pUnit;
    return 1;
}
} // namespace serpent_internal

SerpentServices* gSerpentServices = &serpent_internal::gIdleServices;
SerpentManager gSerpentManager;

void ResetSerpentServices() { gSerpentServices = &serpent_internal::gIdleServices; }

SerpentPresentation* gpSerpentPresentation = &serpent_internal::gNoPresentation;
void ResetSerpentPresentation() {
    gpSerpentPresentation = &serpent_internal::gNoPresentation;
}

void SpecialManagerSeam::RegisterWithSerpentManager(Unit* pUnit) {
    if (!pUnit) return;
    if (pUnit->m_Type == kUnitTypeCharger) gSerpentManager.SetChargingUnit(pUnit);
    if (pUnit->m_Type == kUnitTypeSerpentBound) gSerpentManager.RegisterBoundUnit(pUnit);
    if (pUnit->m_Type == kUnitTypeWasting) gSerpentManager.AddWastingUnit(pUnit);
}

// The order and animation tests come first, so a unit still falling is refused until its death
// animation ends. Charge depends on this test alone to choose what it may remove from the game.
int IsTakeableCorpse(Unit* pUnit) {
    if (!pUnit || pUnit->m_Released || pUnit->m_Type < 0) return 0;
    const int32_t order = pUnit->GetCurrentOrderType();
    if (order != UnitOrders_Die && order != UnitOrders_DieInWatchtower &&
        order != UnitOrders_DieMounted)
        return 0;
    if (!pUnit->IsAnimationFinished()) return 0;
    const int32_t type = pUnit->m_Type;
    if (type == kUnitTypeFirstBound || type == kUnitTypeSecondBound || type == kUnitTypeLastBound ||
        pUnit->IsHero() || pUnit->IsCreature())
        return 0;
    if (gSerpentServices->HasCorpseFlag(pUnit)) return 0;
    if (type == kUnitTypeWildHorse || type == kUnitTypeHorse || type == kUnitTypeHerdAnimal ||
        type == kUnitTypeFollowerAnimal || type == kUnitTypeDoomedFollower ||
        type == kUnitTypeHuntingAnimal)
        return 0;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    // The last test uses the id stored in the row and falls back to the unit's own type when the
    // table has no such row.
    const int32_t id = pRow ? pRow->m_Id : type;
    return id != 36 && id != 27 && id != 83 && id != 67 && id != 63;
}

// Takes whole health points and returns 16.16. For 50 health at 1 % a second, one turn of 100 ms
// takes 0.001 of the maximum: 50 * 0.001 * 65536 = 3276.8, rounded to 3277 and returned as -3277.
int32_t WastingDelta(int32_t maxHealth, float ratePercent) {
    const double perTurn = double(serpent_internal::kTurnMilliseconds) / 1000.0 * (double(ratePercent) / 100.0);
    const double loss = double(maxHealth) * perTurn * 65536.0;
    // Rounded on the magnitude: +0.5 on the negative product would lose 65535/65536 instead.
    return -int32_t(std::trunc(loss + 0.5));
}

SerpentManager::SerpentManager() : m_Wasting(serpent_internal::kWastingBlock, serpent_internal::kWastingBlock) {
    Reset();
}

SerpentManager::~SerpentManager() { m_Wasting.Release(); }

void SerpentManager::Reset() {
    m_PartVersion = kSerpentPartVersion;
    for (int32_t p = 0; p < kSerpentPlayers; ++p) {
        for (Unit*& pSlot : m_pBound[p]) pSlot = nullptr;
        m_pCharging[p] = nullptr;
    }
    m_Wasting.Init(serpent_internal::kWastingBlock, serpent_internal::kWastingBlock);
}

// The newest unit wins the slot. A unit replaced here no longer matches it, so its later loss
// kills nobody in OnChargingUnitLost.
void SerpentManager::SetChargingUnit(Unit* pUnit) {
    if (!pUnit || !serpent_internal::ValidPlayer(pUnit->m_Player)) return;
    m_pCharging[pUnit->m_Player] = pUnit;
}

// Takes the first empty slot of the unit's player; when all three are taken the unit stays
// unregistered, without any report.
void SerpentManager::RegisterBoundUnit(Unit* pUnit) {
    if (!pUnit || pUnit->IsDeadOrDying() || !serpent_internal::ValidPlayer(pUnit->m_Player)) return;
    for (Unit*& pSlot : m_pBound[pUnit->m_Player])
        if (!pSlot) {
            pSlot = pUnit;
            return;
        }
}

void SerpentManager::AddWastingUnit(Unit* pUnit) {
    if (pUnit) m_Wasting.AddTail(pUnit);
}

// Searches the slots of every player, not just those of m_Player, so a unit that changed owner
// after registering is still found.
void SerpentManager::UnregisterBoundUnit(Unit* pUnit) {
    if (!pUnit) return;
    for (auto& slots : m_pBound)
        for (Unit*& pSlot : slots)
            if (pSlot == pUnit) pSlot = nullptr;
}

void SerpentManager::RemoveWastingUnit(Unit* pUnit) {
    for (K_List<Unit*>::Node* p = m_Wasting.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pUnit) {
            // The walk must end here, because p is no longer a list node to step from.
            m_Wasting.Remove(p);
            return;
        }
}

// The units to kill are collected first: each kill tells this manager of the death, which
// changes the slots and the list being walked.
void SerpentManager::OnChargingUnitLost(Unit* pUnit) {
    if (!pUnit || !serpent_internal::ValidPlayer(pUnit->m_Player)) return;
    const int32_t owner = pUnit->m_Player;
    if (m_pCharging[owner] != pUnit) return;
    // Cleared before the kills, so a nested call for the same unit stops at the comparison above
    // and no charge can start from the lost unit.
    m_pCharging[owner] = nullptr;
    static Unit* s_Doomed[kUnitPoolSize + kBoundSlots];
    uint32_t count = 0;
    for (Unit* pBound : m_pBound[owner])
        if (pBound) s_Doomed[count++] = pBound;
    // The bound units took at most three places, and the count test keeps the list from writing
    // past the array. Ownership is read now, so a wasting unit that changed player follows its
    // present one.
    for (K_List<Unit*>::Node* p = m_Wasting.GetHeadNode(); p && count < kUnitPoolSize + kBoundSlots;
         p = p->m_pNext)
        if (p->m_Data->m_Player == owner) s_Doomed[count++] = p->m_Data;
    for (uint32_t i = 0; i < count; ++i) {
        Unit* pDoomed = s_Doomed[i];
        // Tested again just before each kill, since an earlier kill may have ended this unit too,
        // or it may stand in both a slot and the list.
        if (pDoomed->m_Released || pDoomed->IsDeadOrDying()) continue;
        gUnitSeams.m_pDamage->Kill(pDoomed);
    }
}

void SerpentManager::Update() {
    using namespace serpent_internal;
    // The table is consulted only while something is wasting. Without the record the rate is 0 and
    // the health change comes out as 0.
    const Data_WorldVariables* pVariables =
        m_Wasting.GetCount() ? gDatLoader.FindWorldVariablesRecord(0) : nullptr;
    const float rate = pVariables ? pVariables->m_SerpentWastingRate : 0.0f;
    // A unit that wastes away dies inside ChangeHealth and leaves the list: the next entry is
    // taken first.
    for (K_List<Unit*>::Node* p = m_Wasting.GetHeadNode(); p;) {
        K_List<Unit*>::Node* pNext = p->m_pNext;
        Unit* pUnit = p->m_Data;
        if (!pUnit->IsDeadOrDying()) pUnit->ChangeHealth(WastingDelta(pUnit->GetMaxHealth(), rate));
        p = pNext;
    }
    for (int32_t player = 0; player < kSerpentPlayers; ++player) {
        Unit* pCharging = m_pCharging[player];
        // At most one charge per player and turn, even with stamina for several: at 60.0 the
        // second charge waits for the next Update.
        if (pCharging && pCharging->m_Stamina >= kChargeStamina) Charge(player, pCharging);
    }
}

// Stamina is spent only once a corpse is found, so a charging unit with none nearby keeps its
// stamina and searches again next turn. The search area is a square of side 10 around it: at (20,
// 30) it spans x 15..25 and y 25..35.
void SerpentManager::Charge(int32_t, Unit* pCharging) {
    using namespace serpent_internal;
    const K_Vector3 at = pCharging->m_Position;
    CorpseQuery query{nullptr};
    gSweepIndexes[kSweepUnits].QueryRect(VisitCorpse, &query,
                                         SweepRect{at.x - kSearchHalf, at.y - kSearchHalf,
                                                   at.x + kSearchHalf, at.y + kSearchHalf});
    Unit* pCorpse = query.m_pFound;
    if (!pCorpse) return;
    gSerpentServices->CreateAbility(kCorpseAbility, pCharging->m_Player, pCorpse->m_Position,
                                    pCorpse->m_Orientation);
    pCharging->SpendStamina(kChargeStamina);
    UnitOrder remove{};
    remove.m_Type = UnitOrders_Remove;
    // Once Remove is its current order the corpse fails IsTakeableCorpse, so another charge cannot
    // take it. The corpse is still read below, so this order must not free it at once.
    pCorpse->SetOrder(&remove);
    gSerpentServices->MarkSilent(pCorpse);
    gpSerpentPresentation->ShowEffect(542, pCorpse->m_Position, pCorpse->m_Orientation);
    gpSerpentPresentation->ShowEffect(543, pCharging->m_Position, pCorpse->m_Orientation);
}

// Returns 1 for a null or dying unit, as there is nothing left to change. Otherwise the type is
// read back, so 0 means ChangeType did not take effect.
int SerpentManager::TransformToType122(Unit* pUnit) {
    if (!pUnit || pUnit->IsDeadOrDying()) return 1;
    pUnit->ChangeType(kUnitTypeSerpentForm, pUnit->m_Player);
    return pUnit->m_Type == kUnitTypeSerpentForm;
}

int SerpentManager::TransformToType121(Unit* pUnit) {
    if (!pUnit || pUnit->IsDeadOrDying()) return 1;
    // Gear goes while the unit still has its old type, and it stays released even if the type
    // change then fails.
    gUnitSeams.m_pGear->ReleaseGear(pUnit);
    pUnit->ChangeType(kUnitTypeGearlessSerpentForm, pUnit->m_Player);
    return pUnit->m_Type == kUnitTypeGearlessSerpentForm;
}

Unit* SerpentManager::GetChargingUnit(int32_t player) const {
    return serpent_internal::ValidPlayer(player) ? m_pCharging[player] : nullptr;
}

Unit* SerpentManager::GetBoundUnit(int32_t player, int32_t slot) const {
    if (!serpent_internal::ValidPlayer(player) || slot < 0 || slot >= kBoundSlots) return nullptr;
    return m_pBound[player][slot];
}
