/*
 * Keeps each player's cryp and bound units, and lists of gatherers with their spawns, storm units,
 * and raisers with their undead. RegisterWithCrypManager enters units by type; Update then prunes
 * the gatherers and storm units, kills the bound units of players without a cryp, grows spawns,
 * lets storms strike and wastes the undead. Stamina passes from a lost bound unit to its successor
 * through m_StoredStamina. Effects on the game go through gCrypServices and drawing or sound
 * through gpCrypPresentation. Corpse searches share one static buffer, so each result must be used
 * before the next search.
 */
#include "buildings/CrypManager.h"

#include "buildings/PlayerManager.h"
#include "buildings/SerpentManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/SweepIndex.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>

namespace cryp_internal {
// The two global pointers start at these objects and the reset functions return to them, so calls
// through the pointers need no null test.
CrypServices gIdleServices;
CrypPresentation gNoPresentation;

// 50 in 16.16: the stamina a player's bound units get on their first creation, before any loss has
// stored another value.
constexpr int32_t kStartStamina = 50 << 16;
constexpr int32_t kMaxSpawns = 3;
constexpr uint32_t kSpawnInterval = 16000;
constexpr int32_t kSpawnTechniqueKind = 27;
constexpr int32_t kStormAbilityRow = 147;
constexpr int32_t kStrikeAbility = 170;
constexpr uint32_t kStrikeInterval = 10000;
constexpr float kBoltHeight = 20.0f;

int ValidPlayer(int32_t player) { return player >= 0 && player < kCrypPlayers; }
int ValidSlot(int32_t k) { return k >= 0 && k < kCrypSlots; }
int32_t LocalPlayer() { return gPlayerManager.GetLocalPlayerId(); }
int IsExpansion() { return GetObjectSeam().IsExpansionGame(); }
// A negative cost counts as free. Cast directly, -1 would become 4294967295 and could never be
// afforded.
uint32_t Cost(int32_t value) { return value > 0 ? uint32_t(value) : 0u; }

// A registered unit is still there: a released one leaves its manager's lists when its release
// tells the managers, and this catches one that did not.
int IsThere(Unit* pUnit) { return pUnit && !pUnit->m_Released && pUnit->m_Type != -1; }

// The Remove order replaces the dying one. IsRaisableCorpse accepts only the dying orders, so a
// corpse under this order cannot be raised a second time.
void TakeCorpse(Unit* pCorpse) {
    UnitOrder remove{};
    remove.m_Type = UnitOrders_Remove;
    pCorpse->SetOrder(&remove);
    gCrypServices->MarkSilent(pCorpse);
}

// The corpses of a square, in the sweep index's order.
struct CorpseQuery {
    int32_t m_Owner; // -1: any player's
    Unit** m_ppFound;
    uint32_t m_Count;
    uint32_t m_Capacity;
};
int CollectCorpse(uint32_t key, void* pUser) {
    CorpseQuery& q = *static_cast<CorpseQuery*>(pUser);
    Unit* pUnit = gUnitManager.GetUnitByIndex(key);
    if (q.m_Count < q.m_Capacity && pUnit && IsRaisableCorpse(pUnit, q.m_Owner)) q.m_ppFound[q.m_Count++] = pUnit;
    return 1;
}

// Fills ppOut, which must have room for kUnitPoolSize units. The search area is a square with
// sides of twice `half`, so a caller that needs a circle must test the distances itself.
uint32_t CollectCorpses(const K_Vector3& centre, float half, int32_t owner, Unit** ppOut) {
    CorpseQuery q{owner, ppOut, 0, kUnitPoolSize};
    gSweepIndexes[kSweepUnits].QueryRect(CollectCorpse, &q,
                                         SweepRect{centre.x - half, centre.y - half,
                                                   centre.x + half, centre.y + half});
    return q.m_Count;
}

// Shared by HasCorpseInReach, RaiseUndead and RaiseCorpsesInArea; each call overwrites what the
// last one found.
Unit* s_Corpses[kUnitPoolSize];

// Height is left out: reach is measured on the ground plane, and squared to spare the root.
float DistanceSquared(const K_Vector3& a, const K_Vector3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// The storm's targets: enemies of the storm unit's owner in the square, at most `capacity`
// nearest; a candidate past a full list replaces the first kept one farther than it.
struct TargetQuery {
    Unit* m_pStorm;
    K_List<Unit*>* m_pTargets;
    uint32_t m_Capacity;
};
int CollectTarget(uint32_t key, void* pUser) {
    TargetQuery& q = *static_cast<TargetQuery*>(pUser);
    Unit* pUnit = gUnitManager.GetUnitByIndex(key);
    if (!pUnit || pUnit->m_Released || pUnit->m_Type < 0 || pUnit->IsDeadOrDying()) return 1;
    if (!gPlayerManager.AreEnemies(q.m_pStorm->m_Player, pUnit->m_Player)) return 1;
    if (q.m_pTargets->GetCount() < q.m_Capacity) {
        q.m_pTargets->AddTail(pUnit);
        return 1;
    }
    const float d = DistanceSquared(pUnit->m_Position, q.m_pStorm->m_Position);
    // The first farther unit gives way, not the farthest: with distances 5 and 9 kept, a candidate
    // at 4 replaces the 5 and the 9 stays. The list is therefore not sorted by distance.
    for (K_List<Unit*>::Node* p = q.m_pTargets->GetHeadNode(); p; p = p->m_pNext)
        if (DistanceSquared(p->m_Data->m_Position, q.m_pStorm->m_Position) > d) {
            p->m_Data = pUnit;
            break;
        }
    return 1;
}

// The share of maximum health lost a turn, as the serpent manager's wasting units lose it.
int32_t UndeadWasting(Unit* pUndead) {
    const Data_WorldVariables* pVariables = gDatLoader.FindWorldVariablesRecord(0);
    // Without a world variables record the rate passed on is 0.
    return WastingDelta(pUndead->GetMaxHealth(),
                        pVariables ? pVariables->m_UndeadWastingRate : 0.0f);
}
} // namespace cryp_internal

CrypServices* gCrypServices = &cryp_internal::gIdleServices;
CrypManager gCrypManager;

void ResetCrypServices() { gCrypServices = &cryp_internal::gIdleServices; }

CrypPresentation* gpCrypPresentation = &cryp_internal::gNoPresentation;
void ResetCrypPresentation() { gpCrypPresentation = &cryp_internal::gNoPresentation; }

// The units' registrations by their own type (Unit::Init), and the spawns a unit holds.
void SpecialManagerSeam::RegisterWithCrypManager(Unit* pUnit) {
    if (!pUnit) return;
    // The type is looked at only at registration. A gatherer that later changes its type is
    // dropped from the list by Update.
    if (pUnit->m_Type == kUnitTypeGatherer) gCrypManager.RegisterGatheringUnit(pUnit);
    if (pUnit->m_Type == kUnitTypeStormUnit || pUnit->m_Type == kUnitTypeSecondStormUnit)
        gCrypManager.RegisterStormUnit(pUnit);
    if (pUnit->m_Type == kUnitTypeRaiser) gCrypManager.RegisterRaiser(pUnit);
}

int32_t SpecialManagerSeam::GetSpawnCount(Unit* pUnit) { return gCrypManager.GetSpawnCount(pUnit); }

// A corpse is a unit that still holds one of the three dying orders and whose animation has ended;
// one still falling does not count. A negative owner accepts any player's corpses, while a valid
// one accepts those of its allies.
int IsRaisableCorpse(Unit* pUnit, int32_t owner) {
    if (!pUnit || pUnit->m_Released || pUnit->m_Type < 0) return 0;
    const int32_t order = pUnit->GetCurrentOrderType();
    if ((order != UnitOrders_Die && order != UnitOrders_DieInWatchtower &&
         order != UnitOrders_DieMounted) ||
        !pUnit->IsAnimationFinished())
        return 0;
    if (gCrypServices->WasKilledByAbility(pUnit)) return 0;
    if (owner >= 0 && !gPlayerManager.AreAllies(owner, pUnit->m_Player)) return 0;
    const int32_t type = pUnit->m_Type;
    if (type == kUnitTypeFirstBound || type == kUnitTypeSecondBound || type == kUnitTypeLastBound ||
        pUnit->IsHero() || pUnit->IsCreature())
        return 0;
    if (gCrypServices->HasCorpseFlag(pUnit)) return 0;
    if (type == kUnitTypeHorse || type == kUnitTypeWildHorse || type == kUnitTypeHerdAnimal ||
        type == kUnitTypeHuntingAnimal || type == kUnitTypeDoomedFollower ||
        type == kUnitTypeFollowerAnimal)
        return 0;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    // The excluded numbers are compared with the record's id, which may differ from the type; the
    // type stands in only when there is no record.
    const int32_t id = pRow ? pRow->m_Id : type;
    return id != 27 && id != 36 && id != 83 && id != 130;
}

CrypManager::CrypManager() : m_Gathering(3, 3), m_Storms(1, 1), m_Raisers(), m_Targets(3, 3) { Reset(); }

CrypManager::~CrypManager() {
    m_Gathering.Release();
    m_Storms.Release();
    m_Raisers.Release();
    m_Targets.Release();
}

// Bound units are only forgotten here, not killed. Clearing m_FirstCryp lets each player earn the
// point for a first cryp again.
void CrypManager::Reset() {
    m_PartVersion = kCrypPartVersion;
    for (int32_t p = 0; p < kCrypPlayers; ++p) {
        m_Cryp[p] = 0;
        m_FirstCryp[p] = 0;
        for (int32_t k = 0; k < kCrypSlots; ++k) {
            m_pBound[p][k] = nullptr;
            m_StoredStamina[p][k] = cryp_internal::kStartStamina;
        }
    }
    for (int32_t& requested : m_Requested) requested = 0;
    m_Gathering.Init(3, 3);
    m_Storms.Init(1, 1);
    m_Raisers.RemoveAll();
    m_Targets.RemoveAll();
}

int CrypManager::SetCryptBuilding(int32_t player, uint32_t building) {
    using namespace cryp_internal;
    if (!ValidPlayer(player)) return 0;
    // Handle 0 means the player has no cryp any more; Update then kills that player's bound units.
    if (!building) {
        m_Cryp[player] = 0;
        return 1;
    }
    if (gCrypServices->GetBuildingType(building) != kBuildingTypeCryp) return 0;
    // The Yin point is given once per player until the next Reset, so a rebuilt cryp brings none.
    if (!m_FirstCryp[player]) {
        Player* pPlayer = gPlayerManager.GetPlayer(player);
        if (pPlayer) pPlayer->AddToYinPoints(1);
        m_FirstCryp[player] = 1;
    }
    m_Cryp[player] = building;
    return 1;
}

int CrypManager::IsBoundSlotFilled(int32_t player, int32_t k) const {
    return cryp_internal::ValidPlayer(player) && cryp_internal::ValidSlot(k) && m_pBound[player][k];
}

int CrypManager::IsBoundUnitRequested(int32_t k) const {
    return cryp_internal::ValidSlot(k) ? m_Requested[k] : 0;
}

// The unit type is kUnitTypeFirstBound plus the slot number, so the bound types must be numbered
// in slot order without gaps. A bad slot, player or missing record answers no.
int CrypManager::CanAffordBoundUnit(int32_t player, int32_t k) const {
    using namespace cryp_internal;
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    const Data_Units* pRow =
        ValidSlot(k) ? gDatLoader.FindUnitsRecord(kUnitTypeFirstBound + k) : nullptr;
    if (!pPlayer || !pRow) return 0;
    return pPlayer->GetRice() >= Cost(pRow->m_RiceCost) && pPlayer->GetWater() >= Cost(pRow->m_WaterCost) &&
           pPlayer->GetYin() >= Cost(pRow->m_PointCost);
}

void CrypManager::RequestBoundUnit(int32_t k) {
    const int32_t player = cryp_internal::LocalPlayer();
    if (!cryp_internal::ValidPlayer(player) || !cryp_internal::ValidSlot(k)) return;
    if (m_pBound[player][k] || !CanAffordBoundUnit(player, k)) return;
    // This only sends the request; nothing is created or paid for yet. Setting m_Requested at once
    // marks the slot as asked for until CreateBoundUnit settles it.
    gCrypServices->WriteCrypUnit(k);
    m_Requested[k] = 1;
}

void CrypManager::CreateBoundUnit(int32_t player, int32_t k) {
    using namespace cryp_internal;
    if (!ValidPlayer(player) || !ValidSlot(k)) return;
    Unit* pUnit = nullptr;
    const uint32_t cryp = m_Cryp[player];
    // The slot and the price are tested here again, because a request may come twice or the stocks
    // may have been spent since it was made.
    if (cryp && !m_pBound[player][k] && CanAffordBoundUnit(player, k)) {
        const int32_t type = kUnitTypeFirstBound + k;
        // The unit is spawned before anything is paid, so a failed spawn costs the player nothing.
        pUnit = gCrypServices->SpawnUnit(cryp, type, gCrypServices->GetBuildingOwner(cryp));
        if (pUnit) {
            Player* pPlayer = gPlayerManager.GetPlayer(player);
            const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
            // pPlayer needs no test here, since CanAffordBoundUnit has already refused a missing
            // player.
            pPlayer->SpendRice(Cost(gUnitManager.GetRiceCost(player, type, kBuildingTypeCryp)));
            pPlayer->SpendWater(Cost(gUnitManager.GetWaterCost(player, type, kBuildingTypeCryp)));
            pPlayer->RemoveYinPoints(Cost(pRow ? pRow->m_PointCost : 0));
            if (player == LocalPlayer()) gpCrypPresentation->PingMiniMap(cryp);
            K_Vector3 at = pUnit->m_Position;
            gpCrypPresentation->ShowEffect(75, at);
            gpCrypPresentation->PlaySound(57, at);
            // Overwrites the stamina the unit was spawned with by the amount its predecessor in
            // this slot had left, or the starting 50.
            pUnit->m_Stamina = m_StoredStamina[player][k];
            m_pBound[player][k] = pUnit;
        }
    }
    // When nothing was created, the local player's mark falls back to whether the slot is filled.
    // A failed request can then be made again, while a repeated one leaves the mark set.
    if (!pUnit && player == LocalPlayer()) m_Requested[k] = m_pBound[player][k] != nullptr;
}

// The unit must still be readable at this call, as its position and stamina are taken before the
// slot is emptied.
void CrypManager::OnBoundUnitLost(int32_t player, int32_t slot) {
    using namespace cryp_internal;
    if (!ValidPlayer(player) || !ValidSlot(slot) || !m_pBound[player][slot]) return;
    Unit* pUnit = m_pBound[player][slot];
    gpCrypPresentation->ShowEffect(252, pUnit->m_Position);
    m_StoredStamina[player][slot] = pUnit->m_Stamina;
    m_pBound[player][slot] = nullptr;
    if (player == LocalPlayer()) m_Requested[slot] = 0;
    const uint32_t cryp = m_Cryp[player];
    // Losing the unit with no standing cryp wipes the stored stamina, so its successor starts with
    // none.
    if (!cryp || gCrypServices->IsBuildingDestroyed(cryp)) m_StoredStamina[player][slot] = 0;
}

float CrypManager::GetBoundUnitStaminaFraction(int32_t player, int32_t k) const {
    using namespace cryp_internal;
    if (!ValidPlayer(player) || !ValidSlot(k)) return 0.0f;
    // A living unit is measured by its own stamina and an empty slot by the stored one. With 50
    // stored and a maximum of 200 the result is 0.25. The maximum is a whole number and has to be
    // made fixed point before dividing.
    if (const Unit* pUnit = m_pBound[player][k]) {
        const int32_t maximum = pUnit->GetMaxStamina();
        return maximum > 0 ? float(pUnit->m_Stamina) / float(IntToFixed(maximum)) : 0.0f;
    }
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(kUnitTypeFirstBound + k);
    const int32_t maximum = pRow ? pRow->m_MaxStamina : 0;
    return maximum > 0 ? float(m_StoredStamina[player][k]) / float(IntToFixed(maximum)) : 0.0f;
}

int32_t CrypManager::CountBoundUnits(int32_t player) const {
    int32_t count = 0;
    // A player out of range counts 0, because IsBoundSlotFilled refuses it for each slot.
    for (int32_t k = 0; k < kCrypSlots; ++k) count += IsBoundSlotFilled(player, k);
    return count;
}

// The cost is a share of the first bound type's maximum stamina, whichever unit wears the gear:
// with a maximum of 200, type 39 costs 100 and type 30 costs 50. Types not listed cost nothing.
float CrypManager::GetGearCost(int32_t type) {
    float share = 0.0f;
    if (type == 30 || type == 35 || type == 37 || type == 38 || type == 41 || type == 42) share = 0.25f;
    if (type == 39 || type == 43) share = 0.5f;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(kUnitTypeFirstBound);
    return share * float(pRow ? pRow->m_MaxStamina : 0);
}

void CrypManager::RegisterGatheringUnit(Unit* pUnit) {
    if (!pUnit) return;
    // The clock starts at registration with no spawns held, so the first one takes a full interval
    // to appear.
    m_Gathering.AddTail(GatheringEntry{pUnit, 0, gGameTimer.GetGameTime()});
}

void CrypManager::UnregisterGatheringUnit(Unit* pUnit) {
    for (K_List<GatheringEntry>::Node* p = m_Gathering.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_pUnit == pUnit) {
            m_Gathering.Remove(p);
            return;
        }
}

int32_t CrypManager::GetSpawnCount(Unit* pUnit) const {
    for (K_List<GatheringEntry>::Node* p = m_Gathering.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_pUnit == pUnit) return p->m_Data.m_Spawns;
    return 0;
}

void CrypManager::UseSpawns(Unit* pUnit, int32_t n) {
    for (K_List<GatheringEntry>::Node* p = m_Gathering.GetHeadNode(); p; p = p->m_pNext) {
        GatheringEntry& e = p->m_Data;
        if (e.m_pUnit != pUnit) continue;
        // An ability or a script asking for more spawns than the unit holds spends what it has.
        if (n < 0 || n > e.m_Spawns) {
            K_ReportRefusalFormat(K_String("CrypManager"), -1, "INVALID RAVEN COUNT!!! (%d of %d)", n,
                                  e.m_Spawns);
            n = n < 0 ? 0 : e.m_Spawns;
        }
        // While all three spawns are held, m_LastSpawn stays at the time the third one came.
        // Without this restart, a gatherer that had been full for longer than the interval would
        // get a replacement on the very next update. Below three the interval is already running
        // and is left alone.
        if (e.m_Spawns == cryp_internal::kMaxSpawns && n > 0) e.m_LastSpawn = gGameTimer.GetGameTime();
        // Models are hidden from the top down: with three held and two used, 2 and 1 go and 0
        // stays. Update shows the next spawn at index m_Spawns, so the visible models must remain
        // 0 to m_Spawns - 1.
        for (int32_t i = e.m_Spawns - 1; i >= e.m_Spawns - n; --i) gpCrypPresentation->ShowSpawnModel(pUnit, i, 0);
        e.m_Spawns -= n;
        return;
    }
}

void CrypManager::RegisterStormUnit(Unit* pUnit) {
    if (!pUnit) return;
    StormEntry e{pUnit, {}};
    // All strike clocks begin now, so a new storm unit waits a full interval before its first
    // strikes.
    for (uint32_t& t : e.m_StrikeTimes) t = gGameTimer.GetGameTime();
    m_Storms.AddTail(e);
}

void CrypManager::UnregisterStormUnit(Unit* pUnit) {
    for (K_List<StormEntry>::Node* p = m_Storms.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_pUnit == pUnit) {
            m_Storms.Remove(p);
            break;
        }
    // The services are told even when the unit had no entry in the list.
    gCrypServices->OnStormUnitLost(pUnit);
}

// The pointer leads into the list's own node, so it is good only while that entry stays in the
// list.
RaiserEntry* CrypManager::FindRaiserEntry(Unit* pRaiser) {
    for (K_List<RaiserEntry>::Node* p = m_Raisers.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_pRaiser == pRaiser) return &p->m_Data;
    return nullptr;
}

// An entry is kept while either its raiser or its undead remains, so an undead that outlives its
// raiser is still found by Update and goes on wasting.
void CrypManager::DropEmptyRaiserEntries() {
    for (K_List<RaiserEntry>::Node* p = m_Raisers.GetHeadNode(); p;) {
        K_List<RaiserEntry>::Node* pNext = p->m_pNext;
        if (!p->m_Data.m_pRaiser && !p->m_Data.m_pUndead) m_Raisers.Remove(p);
        p = pNext;
    }
}

void CrypManager::RegisterRaiser(Unit* pUnit) {
    if (!cryp_internal::IsExpansion() || !pUnit) return;
    m_Raisers.AddTail(RaiserEntry{pUnit, nullptr});
}

int CrypManager::HasCorpseInReach(Unit* pRaiser, float radius) {
    using namespace cryp_internal;
    if (!IsExpansion() || !pRaiser) return 0;
    const RaiserEntry* pEntry = FindRaiserEntry(pRaiser);
    // A raiser holds one undead at a time, so while it has one the answer is no, whatever lies
    // nearby.
    if (!pEntry || pEntry->m_pUndead) return 0;
    const uint32_t count = CollectCorpses(pRaiser->m_Position, radius, -1, s_Corpses);
    for (uint32_t i = 0; i < count; ++i)
        if (DistanceSquared(s_Corpses[i]->m_Position, pRaiser->m_Position) < radius * radius) return 1;
    return 0;
}

int CrypManager::RaiseUndead(Unit* pRaiser, float radius) {
    using namespace cryp_internal;
    if (!IsExpansion() || !pRaiser) return 0;
    RaiserEntry* pEntry = FindRaiserEntry(pRaiser);
    if (!pEntry || pEntry->m_pUndead) return 0;
    // Collected first: the new unit goes into the index being walked. On equal distances the
    // first in the sweep order stays.
    const uint32_t count = CollectCorpses(pRaiser->m_Position, radius, -1, s_Corpses);
    Unit* pNearest = nullptr;
    // Starting at the squared radius makes one comparison serve both as the reach limit and as the
    // search for the nearest.
    float best = radius * radius;
    for (uint32_t i = 0; i < count; ++i) {
        const float d = DistanceSquared(s_Corpses[i]->m_Position, pRaiser->m_Position);
        if (d < best) {
            best = d;
            pNearest = s_Corpses[i];
        }
    }
    if (!pNearest) return 0;
    Unit* pUndead = gUnitManager.CreateUnit(kUnitTypeUndead, pRaiser->m_Player,
                                            pNearest->m_Position, pNearest->m_Orientation, -1);
    // A failed creation returns before the corpse is taken or the entry changed, so the raiser can
    // try again.
    if (!pUndead) return 0;
    pUndead->m_Health = IntToFixed(pUndead->GetMaxHealth());
    pUndead->m_Stamina = IntToFixed(pUndead->GetMaxStamina());
    // This link bars the raiser from raising another until OnUndeadLost clears it.
    pEntry->m_pUndead = pUndead;
    gpCrypPresentation->AttachEffect(pUndead, 585);
    gpCrypPresentation->AttachEffect(pRaiser, 584);
    TakeCorpse(pNearest);
    return 1;
}

void CrypManager::OnRaiserLost(Unit* pUnit) {
    if (!cryp_internal::IsExpansion() || !pUnit) return;
    // The raiser's undead is not killed; the entry stays for it with an empty raiser.
    for (K_List<RaiserEntry>::Node* p = m_Raisers.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_pRaiser == pUnit) p->m_Data.m_pRaiser = nullptr;
    DropEmptyRaiserEntries();
}

void CrypManager::OnUndeadLost(Unit* pUnit) {
    if (!cryp_internal::IsExpansion() || !pUnit) return;
    // If the raiser still lives, its entry stays with no undead, and it can raise again.
    for (K_List<RaiserEntry>::Node* p = m_Raisers.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_pUndead == pUnit) p->m_Data.m_pUndead = nullptr;
    DropEmptyRaiserEntries();
}

// Raises every corpse found in the square, with no test for a circle. The new units keep the type
// and player of their corpses, so an ally's dead return to that ally and not to `owner`.
int CrypManager::RaiseCorpsesInArea(int32_t owner, const K_Vector3& centre, float halfSize,
                                    int32_t healthPercent, int32_t staminaPercent) {
    using namespace cryp_internal;
    if (!IsExpansion() || !ValidPlayer(owner)) return 0;
    const uint32_t count = CollectCorpses(centre, halfSize, owner, s_Corpses);
    int raised = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Unit* pCorpse = s_Corpses[i];
        Unit* pUnit = gUnitManager.CreateUnit(pCorpse->m_Type, pCorpse->m_Player, pCorpse->m_Position,
                                              pCorpse->m_Orientation, -1);
        // A corpse whose unit could not be created stays where it is and is not counted.
        if (!pUnit) continue;
        // The percentage is multiplied by the maximum and then by 655, about 0.01 in 16.16: 50
        // percent of 200 gives slightly under 100.
        pUnit->m_Health = FixedMul(FixedMul(IntToFixed(healthPercent), IntToFixed(pUnit->GetMaxHealth())), 655);
        pUnit->m_Stamina =
            FixedMul(FixedMul(IntToFixed(staminaPercent), IntToFixed(pUnit->GetMaxStamina())), 655);
        gpCrypPresentation->AttachEffect(pUnit, 2);
        TakeCorpse(pCorpse);
        ++raised;
    }
    return raised;
}

void CrypManager::Update(uint32_t now) {
    using namespace cryp_internal;
    // The record is looked up only when there are storm units. If it is missing, the whole storm
    // pass is skipped, the removal of released units included.
    const Data_Abilities* pStorm = m_Storms.GetCount() ? gDatLoader.FindAbilitiesRecord(kStormAbilityRow) : nullptr;

    const int32_t local = LocalPlayer();
    for (int32_t p = 0; p < kCrypPlayers; ++p) {
        // Keeps the local player's marks in step with the slots, so a filled slot always shows as
        // requested.
        if (p == local)
            for (int32_t k = 0; k < kCrypSlots; ++k)
                if (m_pBound[p][k]) m_Requested[k] = 1;
        // A cryp destroyed in play is forgotten here, so its bound units die below and come
        // back with no stamina.
        if (m_Cryp[p] && gCrypServices->IsBuildingDestroyed(m_Cryp[p])) m_Cryp[p] = 0;
        if (m_Cryp[p]) continue;
        for (int32_t k = 0; k < kCrypSlots; ++k) {
            Unit* pBound = m_pBound[p][k];
            // The kill does not empty the slot; OnBoundUnitLost does. Until then the dying test
            // keeps later turns from killing the unit again.
            if (pBound && !pBound->IsDeadOrDying()) gUnitSeams.m_pDamage->Kill(pBound);
        }
    }

    for (K_List<GatheringEntry>::Node* pNode = m_Gathering.GetHeadNode(); pNode;) {
        // The next node is read first, because the current one may be removed below.
        K_List<GatheringEntry>::Node* pNext = pNode->m_pNext;
        GatheringEntry& e = pNode->m_Data;
        if (!IsThere(e.m_pUnit) || e.m_pUnit->IsDeadOrDying() ||
            e.m_pUnit->m_Type != kUnitTypeGatherer) {
            m_Gathering.Remove(pNode);
            pNode = pNext;
            continue;
        }
        if (e.m_Spawns < kMaxSpawns) {
            uint32_t interval = kSpawnInterval;
            // Each matching effect multiplies the interval, so several add up as a product: one
            // factor of 0.75 makes 16000 into 12000, and a second makes it 9000.
            for (int32_t t = 40; t <= 53; ++t) {
                if (!e.m_pUnit->m_Techniques.Test(uint32_t(t))) continue;
                const Data_Techniques* pTechnique = gDatLoader.FindTechniquesRecord(t);
                if (!pTechnique) continue;
                const int32_t kinds[4] = {pTechnique->m_EffectKind1, pTechnique->m_EffectKind2,
                                          pTechnique->m_EffectKind3, pTechnique->m_EffectKind4};
                const float factors[4] = {pTechnique->m_EffectValue1, pTechnique->m_EffectValue2,
                                          pTechnique->m_EffectValue3, pTechnique->m_EffectValue4};
                for (int32_t s = 0; s < 4; ++s)
                    if (kinds[s] == kSpawnTechniqueKind) interval = uint32_t(float(interval) * factors[s]);
            }
            if (interval + e.m_LastSpawn < now) {
                // The count before the increase is the index of the new model, matching the order
                // in which UseSpawns hides them.
                gpCrypPresentation->ShowSpawnModel(e.m_pUnit, e.m_Spawns, 1);
                ++e.m_Spawns;
                e.m_LastSpawn = now;
            }
        }
        pNode = pNext;
    }

    if (pStorm) {
        int32_t targets = pStorm->m_StackLimit; // the storm strikes this many at once
        // UpdateStorm uses this number as the bound for its index into m_StrikeTimes, so it must
        // not pass kMaxStormStrikes. A negative limit means no strikes.
        targets = targets < 0 ? 0 : (targets > kMaxStormStrikes ? kMaxStormStrikes : targets);
        const float range = float(pStorm->m_Radius);
        for (K_List<StormEntry>::Node* pNode = m_Storms.GetHeadNode(); pNode;) {
            K_List<StormEntry>::Node* pNext = pNode->m_pNext;
            StormEntry& e = pNode->m_Data;
            if (!IsThere(e.m_pUnit)) {
                m_Storms.Remove(pNode);
            } else if (!e.m_pUnit->IsDeadOrDying()) {
                UpdateStorm(e, now, targets, range);
            }
            pNode = pNext;
        }
    }

    if (IsExpansion())
        for (K_List<RaiserEntry>::Node* p = m_Raisers.GetHeadNode(); p;) {
            K_List<RaiserEntry>::Node* pNext = p->m_pNext;
            Unit* pUndead = p->m_Data.m_pUndead;
            // The undead loses health each turn whether or not its raiser still lives.
            if (pUndead && !pUndead->IsDeadOrDying()) pUndead->ChangeHealth(UndeadWasting(pUndead));
            p = pNext;
        }
}

void CrypManager::UpdateStorm(StormEntry& entry, uint32_t now, int32_t targets, float range) {
    using namespace cryp_internal;
    if (int32_t(gCrypServices->GetHumidity()) < gCrypServices->GetLightningThreshold()) {
        // While the air is too dry the clocks are held at the present, so strikes do not pile up
        // and a full interval passes after the humidity returns.
        for (uint32_t& t : entry.m_StrikeTimes) t = now;
        return;
    }
    Unit* pStorm = entry.m_pUnit;
    // Each strike has its own clock, and clock i hits entry i of the target list.
    for (int32_t i = 0; i < targets; ++i) {
        if (!(entry.m_StrikeTimes[i] + kStrikeInterval < now)) continue;
        // The targets are gathered anew for each strike, since an earlier one in this loop may
        // have killed some and dead units are no longer collected.
        m_Targets.RemoveAll();
        TargetQuery query{pStorm, &m_Targets, uint32_t(targets)};
        const K_Vector3 at = pStorm->m_Position;
        gSweepIndexes[kSweepUnits].QueryRect(CollectTarget, &query,
                                             SweepRect{at.x - range, at.y - range, at.x + range, at.y + range});
        Unit** ppTarget = m_Targets.GetAt(uint32_t(i));
        // With fewer enemies than strikes the higher clocks find no target: for two enemies and
        // four strikes, 2 and 3 hit nothing but are still restarted below.
        if (ppTarget) {
            const K_Vector3 spot = (*ppTarget)->m_Position;
            gpCrypPresentation->AddBolt(K_Vector3(spot.x, spot.y, spot.z + kBoltHeight), spot);
            gCrypServices->OnLightningStrike(spot);
            gCrypServices->StrikeAbility(kStrikeAbility, pStorm->m_Player, spot);
            // The decal is drawing only: its pick comes from the general stream.
            if (gCrypServices->IsPointVisible(spot)) gpCrypPresentation->PlaceScorch(3 + gRand.NextInRange(0, 2), spot);
            gpCrypPresentation->FlashLightning(spot);
        }
        // The shift is up to 2000 either way, so the next strike falls due 8000 to 12000 after
        // this one. It is drawn even without a target. A negative shift passes through int32_t and
        // wraps, so the unsigned addition subtracts it.
        const float shift = gMiscRand.NextFloat(-0.2f, 0.2f);
        entry.m_StrikeTimes[i] = now + uint32_t(int32_t(shift * float(kStrikeInterval)));
    }
}
