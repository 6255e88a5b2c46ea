// What the players ask of the buildings and units: idle buildings, the hut centre, horse
// counts, the population toward the unit limit, what a player can afford, and the research
// services the techniques use.
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "database/UnitTypes.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"

#include <cfloat>

namespace player_buildings_internal {
// Answers are worked out anew on each call by walking the building manager's lists and adding the
// unit manager's counts; only the hut centre is stored in the player. The Player methods pass
// their own m_Id, while the PlayerManager ones take a player index and compare stocks with a cost
// row. The PlayerServices functions that reach buildings first check that the building manager is
// initialised, and give 0 or do nothing when it is not.
int32_t HutTypeOfClan(int32_t clan) {
    switch (clan) {
    case 0: return 6;
    case 2: return 46;
    case 3: return 32;
    case 5: return 59;
    default: return -1;
    }
}

// Each stable goes into one of two totals: herd stables add m_StabledHorseCount when wolves is
// set, the other types add CountHorses() when it is not. No stable is counted in both.
int32_t CountInCompletedStables(int32_t player, int wolves) {
    int32_t n = 0;
    for (int32_t type : {10, 35, 49, 68})
        for (Building* p = gBuildingManager.GetFirstBuildingOfType(player, type); p; p = p->m_pNextOfType) {
            if (type == kBuildingTypeHerdStable)
                n += wolves ? p->m_StabledHorseCount : 0;
            else if (!wolves) n += p->CountHorses();
        }
    return n;
}
} // namespace player_buildings_internal

// The first call sets the cursor and each next call moves it on. The idle test matches
// IsBuildingFreeForResearch apart from the destroyed check there, so a new kind of occupation has
// to be added to both.
Building* Player::FindIdleBuildingOfType(int32_t type) const {
    K_List<Building*>::Node* cursor;
    for (Building* p = gBuildingManager.GetFirstPlayerBuilding(m_Id, cursor); p;
         p = gBuildingManager.GetNextPlayerBuilding(m_Id, cursor))
        if (p->GetType() == type && !p->HasUnitInside() && p->GetResearchItem() == -1 && !p->m_HoldingUnits &&
            !p->m_HeldUnits.GetCount())
            return p;
    return nullptr;
}

void Player::RecomputeHutCentre() {
    const int32_t type = player_buildings_internal::HutTypeOfClan(m_Clan);
    float x = 0.0f, y = 0.0f;
    uint32_t count = 0;
    for (Building* p = gBuildingManager.GetFirstBuildingOfType(m_Id, type); p; p = p->m_pNextOfType) {
        x += p->m_Position.x;
        y += p->m_Position.y;
        ++count;
    }
    // Two huts at (10, 20) and (30, 40) give the centre (20, 30) with count 2. With no huts the
    // division by zero is avoided and just the count is reset.
    if (count) SetHutCentre(x / float(count), y / float(count), count);
    else m_HutCount = 0;
}

int32_t Player::CountHorses() const {
    return player_buildings_internal::CountInCompletedStables(m_Id, 0) +
           gUnitManager.CountUnitsOfType(m_Id, kUnitTypeHorse);
}

int32_t Player::CountAllHorses() const {
    return CountHorses() + gUnitManager.CountUnitsOfType(m_Id, kUnitTypeWildHorse);
}

int32_t Player::CountWolfMounts() const {
    if (m_Clan != 5 && m_Id != kWildPlayer) return 0;
    return player_buildings_internal::CountInCompletedStables(m_Id, 1) +
           gUnitManager.CountUnitsOfType(m_Id, kUnitTypeHerdAnimal);
}

// With 50 units, 4 outside the cap and 3 dead or dying, 43 count toward the limit.
int32_t Player::GetPopulationForCap() const {
    return gUnitManager.GetPopulation(m_Id) - gPlayerServices->CountUnitsOutsideCap(m_Id) -
           gUnitManager.CountDeadOrDying(m_Id);
}

uint32_t Player::GetMaxUnits() const {
    return m_Id >= 0 && m_Id < kMaxPlayers ? gPlayerManager.m_UnitLimits[m_Id] : 0;
}

int32_t Player::CountWildType129() const {
    return m_Id == kWildPlayer ? gUnitManager.CountUnitsOfType(m_Id, kUnitTypeHuntingAnimal) : 0;
}

int32_t Player::CountAmbientUnits(int32_t entry) const {
    const Data_AmbientLife* pRow = entry >= 0 ? gDatLoader.FindAmbientLifeRecord(entry) : nullptr;
    return pRow ? gUnitManager.CountUnitsOfType(m_Id, pRow->m_UnitType) : 0;
}

// Both stocks must cover their cost, and an exact match is enough: a cost of 100 rice and 50 water
// is refused at 100 and 49.
int PlayerManager::CanAffordBuilding(int32_t player, int32_t type) const {
    const Player* p = GetPlayer(player);
    const Data_Buildings* pRow = FindBuildingType(type);
    if (!p || !pRow || gBuildingManager.IsTypeDisabled(type)) return 0;
    return p->GetRice() >= uint32_t(pRow->m_RiceCost) && p->GetWater() >= uint32_t(pRow->m_WaterCost);
}

// The type given is the building's present one: its row holds the transform costs, but the
// disabled test is made on the type it would become.
int PlayerManager::CanAffordTransform(int32_t player, int32_t type) const {
    const Player* p = GetPlayer(player);
    const Data_Buildings* pRow = FindBuildingType(type);
    if (!p || !pRow || gBuildingManager.IsTypeDisabled(pRow->m_TransformType)) return 0;
    return p->GetRice() >= uint32_t(pRow->m_TransformRiceCost) && p->GetWater() >= uint32_t(pRow->m_TransformWaterCost);
}

int PlayerServices::OwnsCompletedBuildingOfType(int32_t player, int32_t type) {
    return gBuildingManager.IsInitialised() && gBuildingManager.HasBuildingOfType(player, type);
}

void PlayerServices::KillPlayerBuildings(int32_t player) {
    if (gBuildingManager.IsInitialised()) gBuildingManager.KillPlayerBuildings(player);
}

int PlayerServices::IsBuildingFreeForResearch(uint32_t building) {
    if (!gBuildingManager.IsInitialised()) return 0;
    const Building* p = gBuildingManager.GetBuildingByHandle(building, 0);
    return p && !p->IsDestroyed() && !p->HasUnitInside() && p->GetResearchItem() == -1 && !p->m_HoldingUnits &&
           !p->m_HeldUnits.GetCount();
}

int PlayerServices::StartResearch(uint32_t building, int32_t technique) {
    Building* p = gBuildingManager.IsInitialised() ? gBuildingManager.GetBuildingByHandle(building, 0) : nullptr;
    return p ? p->StartResearch(technique) : 0;
}

void PlayerServices::CancelResearch(uint32_t building) {
    if (Building* p = gBuildingManager.IsInitialised() ? gBuildingManager.GetBuildingByHandle(building, 0) : nullptr)
        p->ClearResearch();
}

// Until the path finder serves the set-up, no path is known between start positions.
float PlayerServices::GetPathLength(const K_Vector3&, const K_Vector3&) {
    // No finite length is greater than FLT_MAX, so an unknown path never compares as the shorter
    // one.
    return FLT_MAX;
}
