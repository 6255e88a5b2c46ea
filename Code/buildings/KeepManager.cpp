/*
 * Holds each player's keep, hero slots and monk-ninja count, and turns requests into paid-for
 * units. The Request methods act for the local player: they check, then write a command through
 * gKeepServices. SummonHero and TrainMonkNinja check again, charge the player, spawn at the keep
 * and refund if no unit appears. Hero state sits in flat arrays indexed by player * kHeroSlots +
 * slot, so player 2, slot 3 is entry 15. InitHeroSlots needs the players and the building records
 * to be there first.
 */
#include "buildings/KeepManager.h"

#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldSeams.h"

namespace keep_internal {
KeepServices gIdleServices;
KeepPresentation gNoPresentation;

int ValidPlayer(int32_t player) { return player >= 0 && player < kKeepPlayers; }
int ValidSlot(int32_t slot) { return slot >= 0 && slot < kHeroSlots; }

int32_t KeepTypeOfClan(int32_t clan) {
    switch (clan) {
    case 0: return 5;
    case 2: return 45;
    case 3: return 29;
    case 5: return 58;
    default: return -1;
    }
}

// Lotus and Serpent pay in yin, Vovivu and Vado in yang.
int PaysInYin(int32_t clan) { return clan == 2 || clan == 3; }

// Points, SpendPoints and AddPoints pick the pool by the same clan test, so a refund goes back to
// the pool that was charged.
uint32_t Points(const Player& player) {
    return PaysInYin(player.GetClan()) ? player.GetYin() : player.GetYang();
}

void SpendPoints(Player& player, uint32_t n) {
    if (PaysInYin(player.GetClan()))
        player.RemoveYinPoints(n);
    else
        player.RemoveYangPoints(n);
}

void AddPoints(Player& player, uint32_t n) {
    if (PaysInYin(player.GetClan()))
        player.AddToYinPoints(n);
    else
        player.AddToYangPoints(n);
}

// Record costs are signed but stocks are unsigned: without the clamp a cost of -1 would become
// 4294967295 and nobody could pay it.
uint32_t Cost(int32_t value) { return value > 0 ? uint32_t(value) : 0u; }

int IsHeroOfGame(int32_t type) {
    return (type >= kUnitTypeFirstHero && type <= kUnitTypeLastHero) ||
           (GetObjectSeam().IsExpansionGame() && type >= kUnitTypeFirstExpansionHero &&
            type <= kUnitTypeLastExpansionHero);
}

int32_t LocalPlayer() { return gPlayerManager.GetLocalPlayerId(); }
} // namespace keep_internal

KeepServices* gKeepServices = &keep_internal::gIdleServices;
KeepManager gKeepManager;

void ResetKeepServices() { gKeepServices = &keep_internal::gIdleServices; }

KeepPresentation* gpKeepPresentation = &keep_internal::gNoPresentation;
void ResetKeepPresentation() {
    gpKeepPresentation = &keep_internal::gNoPresentation;
}

int IsKeepType(int32_t type) {
    return type == kBuildingTypeKeep || type == kBuildingTypeClan3Keep ||
           type == kBuildingTypeClan2Keep || type == kBuildingTypeClan5Keep;
}

// The global manager's constructor runs this during static initialisation, so it touches only its
// own fields and no other manager.
void KeepManager::Reset() {
    m_PartVersion = kKeepPartVersion;
    for (int32_t p = 0; p < kKeepPlayers; ++p) {
        m_Keep[p] = 0;
        m_MonkNinjaChoice[p] = 1;
        m_MonkNinjaActive[p] = 1;
        m_MonkNinjaLimit[p] = 0;
        m_MonkNinjaCount[p] = 0;
    }
    for (int32_t s = 0; s < kKeepPlayers * kHeroSlots; ++s) {
        m_HeroType[s] = -1;
        m_HeroSummoned[s] = 0;
        m_HeroRequested[s] = 0;
        m_HeroDeathTime[s] = 0;
        // Ready slots skip the cooldown test. RequestHeroSummon clears the flag, and from then on
        // the time of death decides.
        m_HeroReady[s] = 1;
    }
}

// Reads the keep record of each player's clan, not a built keep, so the heroes are known before
// SetKeep is called.
void KeepManager::InitHeroSlots() {
    using namespace keep_internal;
    const int expansion = GetObjectSeam().IsExpansionGame();
    for (int32_t p = 0; p < kKeepPlayers; ++p) {
        const Player* pPlayer = gPlayerManager.GetPlayer(p);
        if (!pPlayer) continue;
        const int32_t clan = pPlayer->GetClan();
        const Data_Buildings* pKeep = gDatLoader.FindBuildingsRecord(KeepTypeOfClan(clan));
        if (!pKeep) continue;
        // Clan 0 gets 5 slots, or 6 with the expansion; the others get 4, or 5 with it. Slots
        // above that are not written, so after Reset they stay -1 and ActivateHero can fill them.
        int32_t slots = 4;
        if (clan == 0 || expansion) slots = 5;
        if (clan == 0 && expansion) slots = 6;
        for (int32_t k = 0; k < slots; ++k) m_HeroType[p * kHeroSlots + k] = pKeep->m_Training[k].m_UnitOut;
        m_MonkNinjaChoice[p] = clan == 0 || clan == 5 ? 1 : 0;
    }
}

// A building that is no keep is refused and the former keep stays. Clearing leaves the monk-ninja
// count alone, as it follows units, not the building.
int KeepManager::SetKeep(int32_t player, uint32_t building) {
    if (!keep_internal::ValidPlayer(player)) return 0;
    if (!building) {
        m_Keep[player] = 0;
        m_MonkNinjaLimit[player] = 0;
        return 1;
    }
    if (!IsKeepType(gKeepServices->GetBuildingType(building))) return 0;
    m_Keep[player] = building;
    // The limit comes from the clan of the building's owner, not of the player argument. Without
    // an owner or clan record it is 0, which HasReachedClanMonkNinjaLimit reports as reached.
    const Player* pOwner = gPlayerManager.GetPlayer(gKeepServices->GetBuildingOwner(building));
    const Data_Clans* pClan = pOwner ? gDatLoader.FindClansRecord(pOwner->GetClan()) : nullptr;
    m_MonkNinjaLimit[player] = pClan ? pClan->m_MonkNinjaLimit : 0;
    return 1;
}

// Returns the first match. Searching for -1 finds the first empty slot: ActivateHero relies on
// this, and other callers must guard against it.
int32_t KeepManager::FindSlot(int32_t player, int32_t heroType) const {
    if (!keep_internal::ValidPlayer(player)) return -1;
    for (int32_t k = 0; k < kHeroSlots; ++k)
        if (m_HeroType[player * kHeroSlots + k] == heroType) return k;
    return -1;
}

// Prices the hero by the player's registered keep. SummonHero uses the keep named in the command,
// so it works out the costs itself.
int KeepManager::CanPayHero(int32_t player, int32_t heroType) const {
    using namespace keep_internal;
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(heroType);
    if (!pPlayer || !pRow || !ValidPlayer(player)) return 0;
    const int32_t keepType = gKeepServices->GetBuildingType(m_Keep[player]);
    return pPlayer->GetRice() >= Cost(gUnitManager.GetRiceCost(player, heroType, keepType)) &&
           pPlayer->GetWater() >= Cost(gUnitManager.GetWaterCost(player, heroType, keepType)) &&
           Points(*pPlayer) >= Cost(pRow->m_PointCost);
}

// Returns 1 only when a hero was made. The costs are held in locals before spending, so a refund
// gives back exactly what was taken.
int KeepManager::SummonHero(int32_t player, int32_t heroType, uint32_t keep) {
    using namespace keep_internal;
    // The player and the type come from a game command: both are checked before use.
    Player* pPlayer = gPlayerManager.GetPlayer(player);
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(heroType);
    if (!keep || !pPlayer || !pRow || !ValidPlayer(player)) return 0;
    const int32_t keepType = gKeepServices->GetBuildingType(keep);
    if (gKeepServices->IsBuildingDestroyed(keep) || !IsKeepType(keepType) ||
        !gKeepServices->IsBuildingComplete(keep))
        return 0;
    const uint32_t rice = Cost(gUnitManager.GetRiceCost(player, heroType, keepType));
    const uint32_t water = Cost(gUnitManager.GetWaterCost(player, heroType, keepType));
    const uint32_t points = Cost(pRow->m_PointCost);
    // This may be -1. The summon then still goes ahead, and only the slot flags and the per-slot
    // statistic are skipped.
    const int32_t slot = FindSlot(player, heroType);
    if (pPlayer->GetRice() < rice || pPlayer->GetWater() < water || Points(*pPlayer) < points) {
        // The slot was marked when the command was written, and the stocks may have shrunk since;
        // unmarking it drops the failed request.
        if (slot >= 0) m_HeroRequested[player * kHeroSlots + slot] = 0;
        return 0;
    }
    if (gUnitManager.HasUnitOfType(player, heroType)) return 0;
    pPlayer->SpendRice(rice);
    pPlayer->SpendWater(water);
    SpendPoints(*pPlayer, points);
    Unit* pHero = gKeepServices->SpawnUnit(keep, heroType, player);
    if (!pHero) {
        // The keep made no hero (no room, no spot): the costs come back and the slot stays as it
        // was, free for another request, rather than charged and marked for a hero that is not.
        pPlayer->AddRice(rice, 0);
        pPlayer->AddWater(water, 0);
        AddPoints(*pPlayer, points);
        if (slot >= 0) m_HeroRequested[player * kHeroSlots + slot] = 0;
        return 0;
    }
    gPlayerManager.AddStat(player, kStatUnitsTrained);
    if (player == LocalPlayer()) gpKeepPresentation->PingMiniMap(keep);
    if (slot >= 0) {
        m_HeroSummoned[player * kHeroSlots + slot] = 1;
        // The statistics keep five slots' counters.
        if (slot < 5) gPlayerManager.AddStat(player, kStatHeroesSummoned + slot);
    }
    return 1;
}

// Charges nothing: SummonHero pays when the command is carried out. Clearing the ready flag here
// puts the slot under the cooldown test.
void KeepManager::RequestHeroSummon(int32_t slot) {
    using namespace keep_internal;
    const int32_t player = LocalPlayer();
    if (!ValidPlayer(player) || !ValidSlot(slot)) return;
    const int32_t type = m_HeroType[player * kHeroSlots + slot];
    if (type == -1 || !CanPayHero(player, type) || gUnitManager.HasUnitOfType(player, type)) return;
    gKeepServices->WriteSummonHero(m_Keep[player], type);
    m_HeroRequested[player * kHeroSlots + slot] = 1;
    m_HeroReady[player * kHeroSlots + slot] = 0;
}

int KeepManager::CanSummonHeroNow(int32_t slot) {
    using namespace keep_internal;
    const int32_t player = LocalPlayer();
    if (!ValidPlayer(player) || !ValidSlot(slot)) return 0;
    const int32_t type = m_HeroType[player * kHeroSlots + slot];
    return type != -1 && CanPayHero(player, type) && !IsSlotCoolingDown(slot);
}

// The ready flag is tested first, so a slot that was not requested is free whatever its stored
// death time says.
int KeepManager::IsSlotCoolingDown(int32_t slot) {
    using namespace keep_internal;
    const int32_t player = LocalPlayer();
    if (!ValidPlayer(player) || !ValidSlot(slot)) return 0;
    if (m_HeroReady[player * kHeroSlots + slot]) return 0;
    return GetCooldownProgress(slot) < 1.0f;
}

// The result is in seconds, 0 when no training entry matches. m_Keep is indexed without a range
// check, so the caller must validate the player.
int32_t KeepManager::GetCooldown(int32_t player, int32_t heroType) const {
    const Data_Buildings* pKeep = gDatLoader.FindBuildingsRecord(gKeepServices->GetBuildingType(m_Keep[player]));
    if (!pKeep) return 0;
    for (const auto& entry : pKeep->m_Training)
        if (entry.m_UnitOut == heroType) return entry.m_Time;
    return 0;
}

// Gives the share of the cooldown that has passed since the death: with a cooldown of 60 and 15000
// ms gone it is 0.25. It is not capped at 1, and invalid input counts as finished.
float KeepManager::GetCooldownProgress(int32_t slot) {
    using namespace keep_internal;
    const int32_t player = LocalPlayer();
    if (!ValidPlayer(player) || !ValidSlot(slot)) return 1.0f;
    const int32_t index = player * kHeroSlots + slot;
    const int32_t cooldown = GetCooldown(player, m_HeroType[index]);
    if (cooldown <= 0) return 1.0f;
    // Unsigned subtraction stays right when the clock wraps. Below, the cooldown is widened to 64
    // bits so that the factor 1000 cannot overflow.
    const uint32_t since = gGameTimer.GetGameTime() - m_HeroDeathTime[index];
    return float(since) / float(int64_t(cooldown) * 1000);
}

void KeepManager::RequestMonkNinja() {
    const int32_t player = keep_internal::LocalPlayer();
    if (!keep_internal::ValidPlayer(player)) return;
    if (IsUnderMonkNinjaLimit(player) && CanAffordMonkNinja(player))
        gKeepServices->WriteTrainMonkNinja(m_Keep[player]);
}

// Being at the limit or short of resources also returns 1, with nothing made or paid, so a 1 does
// not prove that a unit exists. The other early exits return 0.
int KeepManager::TrainMonkNinja(int32_t player) {
    using namespace keep_internal;
    Player* pPlayer = gPlayerManager.GetPlayer(player);
    if (!ValidPlayer(player) || !pPlayer || !m_Keep[player]) return 0;
    const int32_t type = m_MonkNinjaChoice[player] ? 66 : 68;
    if (!IsUnderMonkNinjaLimit(player) || !CanAffordMonkNinja(player)) return 1;
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    if (!pRow) return 0;
    const uint32_t rice = Cost(pRow->m_RiceCost), water = Cost(pRow->m_WaterCost);
    const uint32_t points = Cost(pRow->m_PointCost);
    pPlayer->SpendRice(rice);
    pPlayer->SpendWater(water);
    SpendPoints(*pPlayer, points);
    const uint32_t keep = m_Keep[player];
    if (!gKeepServices->SpawnUnit(keep, type, gKeepServices->GetBuildingOwner(keep))) {
        // Nothing made: nothing paid.
        pPlayer->AddRice(rice, 0);
        pPlayer->AddWater(water, 0);
        AddPoints(*pPlayer, points);
        return 0;
    }
    ++m_MonkNinjaCount[player];
    if (player == LocalPlayer()) gpKeepPresentation->PingMiniMap(keep);
    return 1;
}

int KeepManager::CanAffordMonkNinja(int32_t player) {
    using namespace keep_internal;
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    if (!pPlayer) return 0;
    const int32_t clan = pPlayer->GetClan();
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(
        clan == 0 || clan == 5 ? kUnitTypeMonkNinja : kUnitTypeOtherMonkNinja);
    if (!pRow) return 0;
    return pPlayer->GetRice() >= Cost(pRow->m_RiceCost) &&
           pPlayer->GetWater() >= Cost(pRow->m_WaterCost) && Points(*pPlayer) >= Cost(pRow->m_PointCost);
}

// The cap is 4, or 6 for clan 0 while it has a unit of type 110. With 4 alive and no such unit, a
// fifth is refused. m_MonkNinjaLimit plays no part here.
int KeepManager::IsUnderMonkNinjaLimit(int32_t player) {
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    if (!pPlayer || !keep_internal::ValidPlayer(player)) return 0;
    const uint32_t limit = pPlayer->GetClan() == 0 && gUnitManager.HasUnitOfType(player, 110) ? 6 : 4;
    return m_MonkNinjaCount[player] < limit;
}

// Both sides are widened because the count is unsigned and the limit signed: compared directly, a
// limit of -1 would turn into the largest unsigned value and could hardly be reached.
int KeepManager::HasReachedClanMonkNinjaLimit(int32_t player) {
    if (!keep_internal::ValidPlayer(player)) return 1;
    return int64_t(m_MonkNinjaCount[player]) >= int64_t(m_MonkNinjaLimit[player]);
}

void KeepManager::SetMonkNinja(int32_t player, int32_t flag) {
    if (!keep_internal::ValidPlayer(player)) return;
    m_MonkNinjaChoice[player] = flag;
    if (player == keep_internal::LocalPlayer()) gpKeepPresentation->UpdateKeepButtons();
}

int32_t KeepManager::GetMonkNinjaChoice(int32_t player) const {
    return keep_internal::ValidPlayer(player) ? m_MonkNinjaChoice[player] : 0;
}

int KeepManager::IsMonkNinjaChoiceOff(int32_t player) const { return GetMonkNinjaChoice(player) == 0; }

void KeepManager::SetMonkNinjaActive(int32_t player, int32_t flag) {
    if (!keep_internal::ValidPlayer(player)) return;
    m_MonkNinjaActive[player] = flag;
    if (player == keep_internal::LocalPlayer()) gpKeepPresentation->UpdateKeepButtons();
}

int KeepManager::IsMonkNinjaActive(int32_t player) const {
    return keep_internal::ValidPlayer(player) ? m_MonkNinjaActive[player] : 0;
}

// The count is unsigned, so going below zero would wrap to 4294967295 and IsUnderMonkNinjaLimit
// would refuse further training.
void KeepManager::OnMonkNinjaLost(int32_t player) {
    if (keep_internal::ValidPlayer(player) && m_MonkNinjaCount[player] > 0) --m_MonkNinjaCount[player];
}

// Frees the slot's flags and stores the time from which GetCooldownProgress measures. FindSlot has
// already rejected invalid players.
void KeepManager::OnHeroDied(int32_t player, int32_t heroType) {
    const int32_t slot = FindSlot(player, heroType);
    if (slot < 0) return;
    const int32_t index = player * kHeroSlots + slot;
    m_HeroSummoned[index] = 0;
    m_HeroRequested[index] = 0;
    m_HeroDeathTime[index] = gGameTimer.GetGameTime();
}

// Takes the first empty slot; with all six filled, nothing changes.
void KeepManager::ActivateHero(int32_t player, int32_t heroType) {
    if (!keep_internal::ValidPlayer(player) || !keep_internal::IsHeroOfGame(heroType)) return;
    const int32_t slot = FindSlot(player, -1);
    if (slot < 0) return;
    m_HeroType[player * kHeroSlots + slot] = heroType;
    if (player == keep_internal::LocalPlayer()) gpKeepPresentation->RefreshHeroSlot(slot);
}

void KeepManager::DeactivateHero(int32_t player, int32_t heroType) {
    const int32_t slot = FindSlot(player, heroType);
    if (slot >= 0 && heroType != -1) m_HeroType[player * kHeroSlots + slot] = -1;
}

// Sets the flags without cost, spawn or statistics. The -1 test is needed because FindSlot would
// return an empty slot, which would then be marked.
void KeepManager::SetHeroAsAlreadyActive(int32_t player, int32_t heroType) {
    const int32_t slot = FindSlot(player, heroType);
    if (slot < 0 || heroType == -1) return;
    m_HeroSummoned[player * kHeroSlots + slot] = 1;
    m_HeroRequested[player * kHeroSlots + slot] = 1;
}

int KeepManager::IsSlotFilled(int32_t player, int32_t slot) const { return GetHeroType(player, slot) != -1; }

int32_t KeepManager::GetHeroType(int32_t player, int32_t slot) const {
    if (!keep_internal::ValidPlayer(player) || !keep_internal::ValidSlot(slot)) return -1;
    return m_HeroType[player * kHeroSlots + slot];
}

int KeepManager::IsHeroSummoned(int32_t player, int32_t slot) const {
    if (!keep_internal::ValidPlayer(player) || !keep_internal::ValidSlot(slot)) return 0;
    return m_HeroSummoned[player * kHeroSlots + slot];
}

int KeepManager::IsHeroRequested(int32_t player, int32_t slot) const {
    if (!keep_internal::ValidPlayer(player) || !keep_internal::ValidSlot(slot)) return 0;
    return m_HeroRequested[player * kHeroSlots + slot];
}

uint32_t KeepManager::GetMonkNinjaCount(int32_t player) const {
    return keep_internal::ValidPlayer(player) ? m_MonkNinjaCount[player] : 0;
}

int32_t KeepManager::CountSummonedHeroes(int32_t player) const {
    if (!keep_internal::ValidPlayer(player)) return 0;
    int32_t count = 0;
    for (int32_t k = 0; k < kHeroSlots; ++k) count += m_HeroSummoned[player * kHeroSlots + k] != 0;
    return count;
}

uint32_t KeepManager::GetKeep(int32_t player) const {
    return keep_internal::ValidPlayer(player) ? m_Keep[player] : 0;
}
