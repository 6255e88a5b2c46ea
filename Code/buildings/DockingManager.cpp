/*
 * Units waiting inside buildings are held as entries of one shared list rather than as live units.
 * Docking copies a unit's values into an entry; undocking spawns a new unit from the building and
 * puts those values back. A building that fills up can instead consume its entries and launch an
 * ability, either at once or, for clan 0, through a launch slot that makes it after a delay.
 * Update drives the launches and UpdateFrame the drawing, and both take the list as docking and
 * loading left it. The saved form is the entry list followed by a marker whose last byte ties it
 * to a running counter.
 */
#include "buildings/DockingManager.h"

#include "buildings/PlayerManager.h"
#include "buildings/SerpentManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "k_standard/K_Constants.h"
#include "k_standard/K_File.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/RecordRefusal.h"
#include "world/WorldSeams.h"

#include <cstring>

namespace docking_internal {
// The default objects behind the two global pointers, so that calls through them have a target
// before anything else is installed.
DockingServices gIdleServices;
DockingPresentation gIdlePresentation;

constexpr uint32_t kListFirstBlock = 20;
constexpr uint32_t kListGrowth = 3;
constexpr uint32_t kLaunchBoneFlag = 1u << 15;
constexpr float kLaunchSpotSize = 4.0f;
constexpr float kLaunchSpotRadius = 35.0f;
constexpr uint8_t kMarkerLetters[4] = {'G', 'O', 'O', 'D'};

const Data_Buildings* BuildingRow(uint32_t building) {
    return gDatLoader.FindBuildingsRecord(gDockingServices->GetBuildingType(building));
}
// A building without a row has a capacity of 0, which IsAtCapacity reads as full (0 >= 0), so
// DockUnit refuses it.
int32_t Capacity(uint32_t building) {
    const Data_Buildings* pRow = BuildingRow(building);
    return pRow ? pRow->m_DockingCapacity : 0;
}
// The -1 for a missing row matches no test for clan 0, so such a building gets none of the look
// handling.
int32_t Clan(uint32_t building) {
    const Data_Buildings* pRow = BuildingRow(building);
    return pRow ? pRow->m_Clan : -1;
}

// The words of an entry as the part stores them, from the building handle to the replicated
// control group.
constexpr uint32_t kSavedWords = 15;
// Parts older than kDockingGroupsSavedVersion end before the two control groups, so their entries
// are 13 words long, not 15.
constexpr uint32_t kSavedWordsBeforeGroups = 13;

// The order of the values is the saved layout, and FromWords reads them back by index: a change
// here needs the same change there. The destination must have room for all kSavedWords words, even
// when the caller then writes only the first 13.
void ToWords(const DockingEntry& e, uint32_t* w) {
    const int32_t values[kSavedWords] = {int32_t(e.m_Building), e.m_UnitType, int32_t(e.m_UnitHandle),
                                         e.m_Health,     e.m_Stamina,   e.m_MaxHealth,
                                         e.m_MaxStamina, e.m_WarParty,  e.m_GearType,
                                         int32_t(e.m_DockTime), e.m_CombineProgress, e.m_Bay,
                                         e.m_Reserved,   e.m_LocalGroup, e.m_ReplicatedGroup};
    std::memcpy(w, values, sizeof values);
}

// Fields that are not among the saved words stay zero from the initialiser; Load makes the
// textures again afterwards.
DockingEntry FromWords(const uint32_t* w) {
    DockingEntry e{};
    e.m_Building = w[0];
    e.m_UnitType = int32_t(w[1]);
    e.m_UnitHandle = w[2];
    e.m_Health = int32_t(w[3]);
    e.m_Stamina = int32_t(w[4]);
    e.m_MaxHealth = int32_t(w[5]);
    e.m_MaxStamina = int32_t(w[6]);
    e.m_WarParty = int32_t(w[7]);
    e.m_GearType = int32_t(w[8]);
    e.m_DockTime = w[9];
    e.m_CombineProgress = int32_t(w[10]);
    e.m_Bay = int32_t(w[11]);
    e.m_Reserved = int32_t(w[12]);
    e.m_LocalGroup = int32_t(w[13]);
    e.m_ReplicatedGroup = int32_t(w[14]);
    return e;
}
} // namespace docking_internal

DockingServices* gDockingServices = &docking_internal::gIdleServices;
DockingPresentation* gDockingPresentation = &docking_internal::gIdlePresentation;
DockingManager gDockingManager;

int DockingServices::HasChargingUnit(int32_t player) {
    return gSerpentManager.GetChargingUnit(player) != nullptr;
}

uint32_t DockingPresentation::GetFrameTime() { return gGameTimer.GetFrameTime(); }

// Only the pointers change: objects installed before are not deleted, so they remain their owner's
// to release.
void ResetDockingServices() {
    gDockingServices = &docking_internal::gIdleServices;
    gDockingPresentation = &docking_internal::gIdlePresentation;
}

DockingManager::DockingManager()
    : m_DockColour(0), m_LoadColour(0),
      m_Entries(docking_internal::kListFirstBlock, docking_internal::kListGrowth), m_Removals(0) {
    for (DockingLaunchSlot& slot : m_Slots) {
        std::memset(&slot.m_Effects, 0, sizeof slot.m_Effects);
        slot.m_InUse = slot.m_Particles = 0;
        slot.m_LaunchTime = 0;
        slot.m_Owner = -1;
        slot.m_Position = K_Vector3();
        slot.m_Orientation.SetIdentity();
    }
}

DockingManager::~DockingManager() { m_Entries.Release(); }

// The effects of a slot need no clearing here: UpdateFrame skips a slot while m_Particles is 0,
// and StartLaunch fills in each effect when it sets that flag.
void DockingManager::Init() {
    m_Entries.Init(docking_internal::kListFirstBlock, docking_internal::kListGrowth);
    // The models only draw the waiting units: one that fails is reported and the game goes on.
    int32_t failed = 0;
    // Starts as an empty string so that the report has a name to print even if LoadModels sets
    // none.
    const char* pName = "";
    if (!gDockingPresentation->LoadModels(failed, pName)) {
        const char* pFormat = failed == 2 ? "Ronin Model Initialization Failed : (%s)"
                                          : "Ronwick Model Initialization Failed : (%s)";
        K_ReportRefusalFormat(K_String("DockingManager"), -1, pFormat, pName ? pName : "");
    }
    for (DockingLaunchSlot& slot : m_Slots) {
        slot.m_InUse = slot.m_Particles = 0;
        slot.m_LaunchTime = 0;
        slot.m_Owner = -1;
        slot.m_Position = K_Vector3();
        slot.m_Orientation.SetIdentity();
    }
}

// Finds the nth entry of one building, counted from 0 in list order. Only a matching entry lowers
// n: in the list A, B, A, asking for n = 1 of A passes the first A (n becomes 0), skips B and
// returns the second A. A negative n finds nothing.
K_List<DockingEntry>::Node* DockingManager::FindEntry(uint32_t building, int32_t n) const {
    if (n < 0) return nullptr;
    for (K_List<DockingEntry>::Node* p = m_Entries.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_Building == building && n-- == 0) return p;
    return nullptr;
}

// m_Removals is how Update learns that nodes it has kept pointers to may be gone, so code that
// takes entries out for good must raise it, as here and in UndockUnit.
void DockingManager::RemoveNode(K_List<DockingEntry>::Node* pNode) {
    gDockingPresentation->ReleaseTextures(pNode->m_Data);
    m_Entries.Remove(pNode);
    ++m_Removals;
}

// An owner without a colour of its own (a negative answer) gets the next of eight in turn. With
// the counter at 7 the caller gets 7 and the counter goes back to 0.
int32_t DockingManager::TakeColour(int32_t owner, int32_t& counter) {
    const int32_t colour = gDockingPresentation->GetOwnerColour(owner);
    if (colour >= 0) return colour;
    const int32_t taken = counter;
    counter = (counter + 1) % 8;
    return taken;
}

int32_t DockingManager::CountDockedAt(uint32_t building) const {
    int32_t count = 0;
    for (K_List<DockingEntry>::Node* p = m_Entries.GetHeadNode(); p; p = p->m_pNext)
        count += p->m_Data.m_Building == building;
    return count;
}

// The player's buildings' entries: every entry whose building the player owns.
// Docked units are the player's units still: the units' population counts them.
int BuildingSeam::CountDockedForPlayer(int player) {
    return gDockingManager.CountDockedForPlayer(player);
}

// Ownership is asked of the building, not stored in the entry, so the units waiting in a building
// that changes hands count for its new owner.
int32_t DockingManager::CountDockedForPlayer(int32_t player) const {
    int32_t count = 0;
    for (K_List<DockingEntry>::Node* p = m_Entries.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_Building && gDockingServices->GetBuildingOwner(p->m_Data.m_Building) == player)
            ++count;
    return count;
}

// When there is no nth entry, out is cleared and its unit type set to -1; callers test that, as
// there is no return value.
void DockingManager::GetDockedEntry(DockingEntry& out, uint32_t building, int32_t n) const {
    const K_List<DockingEntry>::Node* pNode = FindEntry(building, n);
    if (pNode) {
        out = pNode->m_Data;
        return;
    }
    out = DockingEntry{};
    out.m_UnitType = -1;
}

int DockingManager::GetDockingModel(uint32_t building) const {
    const int32_t type = gDockingServices->GetBuildingType(building);
    return type == kBuildingTypeDock ? 1 : (type == kBuildingTypeChargerDock ? 2 : 0);
}

int DockingManager::IsAtCapacity(uint32_t building) {
    return CountDockedAt(building) >= docking_internal::Capacity(building);
}

// Returns 0 without changing anything if the unit or the building cannot take part. Existence is
// tested before the other questions about the building. The entry keeps the values UndockUnit will
// need, since the unit is made anew then.
int DockingManager::DockUnit(uint32_t building, Unit* pUnit) {
    if (!pUnit || pUnit->IsDeadOrDying() || !gDockingServices->BuildingExists(building) ||
        gDockingServices->IsBuildingDestroyed(building) || IsAtCapacity(building) ||
        gDockingServices->IsHoldingDockedUnits(building))
        return 0;
    DockingEntry e{};
    e.m_Building = building;
    e.m_UnitType = pUnit->m_Type;
    e.m_UnitHandle = pUnit->GetHandle();
    e.m_Health = pUnit->m_Health;
    e.m_Stamina = pUnit->m_Stamina;
    e.m_MaxHealth = pUnit->GetMaxHealth();
    e.m_MaxStamina = pUnit->GetMaxStamina();
    e.m_WarParty = pUnit->m_WarParty;
    e.m_GearType = gDockingServices->GetGearType(pUnit);
    e.m_DockTime = gGameTimer.GetGameTime();
    e.m_CombineProgress = 1;
    e.m_Bay = -1;
    // Takes the lowest bay that no entry of this building holds: with bays 0 and 2 taken, the unit
    // gets bay 1. If every bay is taken, m_Bay stays -1 and the unit is docked all the same.
    for (int32_t bay = 0; bay < kDockingBays; ++bay) {
        int taken = 0;
        for (int32_t k = 0; k < kDockingBays && !taken; ++k) {
            DockingEntry other;
            GetDockedEntry(other, building, k);
            taken = other.m_UnitType != -1 && other.m_Bay == bay;
        }
        if (!taken) {
            e.m_Bay = bay;
            break;
        }
    }
    e.m_Reserved = 0;
    gDockingServices->GetControlGroups(pUnit, e.m_LocalGroup, e.m_ReplicatedGroup);
    // The textures are made before AddTail because the list keeps its own copy of the entry:
    // anything set in e afterwards would not reach it.
    gDockingPresentation->MakeTextures(e, pUnit->m_Type, TakeColour(pUnit->m_Player, m_DockColour));
    m_Entries.AddTail(e);
    gDockingServices->DeselectLocal(pUnit);
    gDockingServices->StartGroup2Effects(building);
    // Asked after the entry is in the list, so the unit that fills the last place is counted and
    // brings on the full look.
    if (docking_internal::Clan(building) == 0 && IsAtCapacity(building))
        gDockingPresentation->ShowFullLook(building);
    return 1;
}

// Returns the new unit, or null if there is no nth entry or the building could not make the unit.
// The entry is out of the list while SpawnUnit runs, so CountDockedForPlayer does not count the
// unit as docked at the same time as it is being made.
Unit* DockingManager::UndockUnit(uint32_t building, int32_t n) {
    K_List<DockingEntry>::Node* pNode = FindEntry(building, n);
    if (!pNode) return nullptr;
    // The entry's place, so that an entry whose unit could not be made goes back where it was.
    uint32_t index = 0;
    for (K_List<DockingEntry>::Node* p = m_Entries.GetHeadNode(); p != pNode; p = p->m_pNext) ++index;
    const DockingEntry entry = pNode->m_Data;
    m_Entries.Remove(pNode);
    Unit* pUnit = gDockingServices->SpawnUnit(building, entry.m_UnitType,
                                              gDockingServices->GetBuildingOwner(building));
    if (!pUnit) {
        // The building could not make the unit (no room, no spawn spot): the unit stays docked
        // unless the building is gone, instead of being lost.
        if (!gDockingServices->IsBuildingDestroyed(building)) {
            K_List<DockingEntry>::Node* pAt = m_Entries.GetHeadNode();
            // Walks to the old place again, because the removed node can no longer be used. With
            // index 2 of five entries, four are left and the entry goes in before the one now at
            // index 2; if it was the last, the walk runs off the end and it goes to the tail. The
            // entry keeps its textures on this path.
            for (uint32_t i = 0; pAt && i < index; ++i) pAt = pAt->m_pNext;
            if (pAt)
                m_Entries.InsertBefore(entry, pAt);
            else
                m_Entries.AddTail(entry);
            return nullptr;
        }
        // The building is gone, so the entry is dropped for good and null is returned further
        // down. The saved entry is const, so a copy is handed to ReleaseTextures.
        DockingEntry gone = entry;
        gDockingPresentation->ReleaseTextures(gone);
        ++m_Removals;
    } else {
        DockingEntry gone = entry;
        gDockingPresentation->ReleaseTextures(gone);
        ++m_Removals;
        // These overwrite what the unit was spawned with, so it comes out as hurt or tired as it
        // went in. The stored maximum values are not put back.
        pUnit->m_Health = entry.m_Health;
        pUnit->m_Stamina = entry.m_Stamina;
        pUnit->m_WarParty = entry.m_WarParty;
        NoteUnitStateChange();
        gDockingServices->SetControlGroups(pUnit, entry.m_LocalGroup, entry.m_ReplicatedGroup);
        if (entry.m_GearType != -1) gDockingServices->EquipGear(pUnit, entry.m_GearType);
        const int32_t owner = pUnit->m_Player;
        // The wild player is ruled out first, before the player manager is asked about the owner.
        if (owner != kWildPlayer && gPlayerManager.IsComputerPlayer(owner) &&
            gPlayerManager.IsPlayerActive(owner))
            gDockingServices->OnUnitFromBuilding(owner, building, pUnit);
        if (m_Entries.GetCount() == 0) gDockingServices->StopGroup2Effects(building);
    }
    if (docking_internal::Clan(building) == 0) ResetBuildingLook(building);
    return pUnit;
}

// Drops the entry without making a unit: the docked unit is consumed. Returns 0 if the building
// has no nth entry.
int DockingManager::RemoveDockedEntry(uint32_t building, int32_t n) {
    K_List<DockingEntry>::Node* pNode = FindEntry(building, n);
    if (!pNode) return 0;
    RemoveNode(pNode);
    if (docking_internal::Clan(building) == 0) ResetBuildingLook(building);
    if (m_Entries.GetCount() == 0) gDockingServices->StopGroup2Effects(building);
    return 1;
}

// Takes out up to a full load of entries. It asks for entry 0 each time because each removal moves
// the rest up by one.
void DockingManager::RemoveDockedEntries(uint32_t building) {
    const int32_t capacity = docking_internal::Capacity(building);
    for (int32_t i = 0; i < capacity; ++i) {
        K_List<DockingEntry>::Node* pNode = FindEntry(building, 0);
        if (!pNode) break;
        RemoveNode(pNode);
    }
    if (docking_internal::Clan(building) == 0) ResetBuildingLook(building);
}

void DockingManager::ResetBuildingLook(uint32_t building) { gDockingPresentation->ResetLook(building); }

// Tells whether the building can launch now, which is more than having its places filled. A
// charger dock also needs an owner without a charging unit, and a dock an owner with enough Yang
// for the launch ability. Until then its units stay docked and Update asks again on its next call.
int DockingManager::IsBuildingFull(uint32_t building) {
    const int32_t type = gDockingServices->GetBuildingType(building);
    const int32_t owner = gDockingServices->GetBuildingOwner(building);
    if (type == kBuildingTypeChargerDock && gDockingServices->HasChargingUnit(owner)) return 0;
    if (type == kBuildingTypeDock) {
        const Data_Abilities* pLaunch = gDatLoader.FindAbilitiesRecord(kLaunchAbility);
        const Player* pOwner = gPlayerManager.GetPlayer(owner);
        // Without an ability row the cost is 0, and it is enough that the owner exists.
        const int64_t cost = pLaunch ? pLaunch->m_YangCost : 0;
        if (!pOwner || int64_t(pOwner->GetYang()) < cost) return 0;
    }
    // A building that takes no units is never full: with a capacity of 0 it would otherwise be
    // discharged on every turn without consuming anything.
    const int32_t capacity = docking_internal::Capacity(building);
    return capacity > 0 && CountDockedAt(building) >= capacity;
}

// Spends a full load of docked units on the building's launch. A row with combine seconds hands
// the units to TakeDockedUnits instead and ends there. The return value follows the launch sound
// for clan 0 and is 0 for other clans even though their ability was made, so it does not tell
// whether a launch took place.
int DockingManager::Launch(uint32_t building, const K_Vector3* pTarget) {
    using namespace docking_internal;
    if (!IsBuildingFull(building)) return 0;
    const Data_Buildings* pRow = BuildingRow(building);
    if (!pRow) return 0;
    if (pRow->m_CombineSeconds != 0) return gDockingServices->TakeDockedUnits(building);
    const int32_t clan = pRow->m_Clan;
    // With every launch slot busy the launch waits and the docked units stay.
    if (clan == 0) {
        // Checked before the entries are removed: StartLaunch gives up without a slot, and by then
        // the units would be spent.
        int free = 0;
        for (const DockingLaunchSlot& slot : m_Slots) free |= !slot.m_InUse;
        if (!free) return 0;
    }
    // Raises m_Removals through RemoveNode, which makes Update start over from the head of the
    // list.
    RemoveDockedEntries(building);
    const int32_t ability = pRow->m_LaunchAbility;
    const int32_t owner = gDockingServices->GetBuildingOwner(building);

    // A half turn about the vertical axis. With a target it is used as it is; without one it is
    // combined with the building's own rotation below.
    K_Quaternion orientation(0.0f, 0.0f, 1.0f, K_PI);
    K_Vector3 position;
    if (pTarget) {
        position = *pTarget;
    } else {
        K_Vector3 at;
        K_Quaternion rotation;
        gDockingServices->GetTransform(building, at, rotation);
        // The launch point is the flagged bone if the model has one, otherwise a free position
        // near the building, otherwise the building's own position.
        if (!gDockingServices->GetBonePointWithFlag(building, kLaunchBoneFlag, position)) {
            K_Vector3 free = at;
            position = FindFreePosition(at, kLaunchSpotSize, free, nullptr, kLaunchSpotRadius,
                                        nullptr, 0)
                           ? free
                           : at;
        }
        K_Quaternion combined = rotation;
        combined.Multiply(orientation);
        orientation = combined;
    }
    // Other clans get their ability at once; for clan 0, UpdateLaunchSlots makes it once
    // kLaunchDelay has passed.
    if (clan != 0) gDockingServices->CreateAbility(ability, owner, position, orientation);
    gDockingServices->StopGroup2Effects(building);
    gDockingServices->StopWorkingEffects(building);
    return clan == 0 ? StartLaunch(owner, position, orientation) : 0;
}

// Takes the first free slot and returns what the launch sound returned, or 0 if all slots are
// busy.
int DockingManager::StartLaunch(int32_t owner, const K_Vector3& position,
                                const K_Quaternion& orientation) {
    DockingLaunchSlot* pSlot = nullptr;
    for (DockingLaunchSlot& slot : m_Slots)
        if (!slot.m_InUse) {
            pSlot = &slot;
            break;
        }
    if (!pSlot) return 0;
    // The two flags end separately: UpdateLaunchSlots clears m_InUse when the ability is made, and
    // UpdateFrame clears m_Particles when the effects have all started. A slot may therefore be
    // taken again while effects are pending, and the loop below then replaces them.
    pSlot->m_InUse = 1;
    pSlot->m_Particles = 1;
    pSlot->m_LaunchTime = gGameTimer.GetGameTime();
    pSlot->m_Owner = owner;
    pSlot->m_Position = position;
    pSlot->m_Orientation = orientation;

    // The particles are drawing only: their draws come from the general stream, outside the
    // sync checksum, each its own statement in this order.
    const Data_Abilities* pLaunch = gDatLoader.FindAbilitiesRecord(kLaunchAbility);
    // The 3 taken off keeps the effects inside the ability's radius despite the nudge of up to 1
    // on each axis. For a radius of 20 the distance is at most 17, and with a diagonal nudge of
    // about 1.41 an effect lies at most 18.41 from the centre.
    const float r = float(pLaunch ? pLaunch->m_Radius : 0) - 3.0f;
    TerrainSeam& terrain = GetTerrainSeam();
    // Positions are held just short of the world's far edges, so that GetHeight is asked only
    // about points inside the terrain.
    const float xMax = terrain.GetWorldWidth() - 0.01f;
    const float yMax = terrain.GetWorldHeight() - 0.01f;
    const uint32_t frameTime = gDockingPresentation->GetFrameTime();
    for (DockingLaunchEffect& effect : pSlot->m_Effects) {
        const float distance = gRand.NextFloat(0.0f, r);
        const float direction = gRand.NextFloat(0.0f, K_TWO_PI);
        const float dx = gRand.NextFloat(-1.0f, 1.0f);
        const float dy = gRand.NextFloat(-1.0f, 1.0f);
        float x = position.x + distance * K_CosF(direction) + dx;
        float y = position.y + distance * K_SinF(direction) + dy;
        x = x < 0.0f ? 0.0f : (x > xMax ? xMax : x);
        y = y < 0.0f ? 0.0f : (y > yMax ? yMax : y);
        effect.m_Position = K_Vector3(x, y, terrain.GetHeight(x, y));
        // Start times are on the frame clock, which UpdateFrame compares them with, and not on the
        // game clock used for m_LaunchTime. The random part spreads the effects out over up to
        // 2000 units of that clock.
        effect.m_StartTime = frameTime + uint32_t(gRand.NextInRange(0, 2000));
        effect.m_Started = 0;
    }
    return gDockingPresentation->PlayLaunchSound(position);
}

// Tries a launch for the building of each entry. The next node is read before the launch, which
// may remove it. In the list A, A, B with a capacity of 2 for A, the first launch removes both A
// entries, so the kept pointer is dead; m_Removals has grown by 2 and the walk starts again at B.
void DockingManager::Update(uint32_t time) {
    gDockingPresentation->AdvanceModels(time);
    K_List<DockingEntry>::Node* pNode = m_Entries.GetHeadNode();
    while (pNode) {
        const uint32_t building = pNode->m_Data.m_Building;
        K_List<DockingEntry>::Node* pNext = pNode->m_pNext;
        const uint32_t removals = m_Removals;
        // Buildings of type 3 are not launched from here. The null target lets Launch work out the
        // position from the building.
        if (gDockingServices->GetBuildingType(building) != 3) Launch(building, nullptr);
        // A launch that took entries out may have taken this one and the next: start again.
        pNode = m_Removals != removals ? m_Entries.GetHeadNode() : pNext;
    }
    UpdateLaunchSlots(time);
}

void DockingManager::UpdateLaunchSlots(uint32_t time) {
    for (DockingLaunchSlot& slot : m_Slots) {
        // A launch time of 0 marks a slot with no ability waiting. A launch at 5000 is held until
        // time reaches 5000 + kLaunchDelay.
        if (slot.m_LaunchTime == 0 || time < slot.m_LaunchTime + kLaunchDelay) continue;
        gDockingServices->CreateAbility(kLaunchAbility, slot.m_Owner, slot.m_Position,
                                        slot.m_Orientation);
        // Without this the slot would make its ability again on each later update.
        slot.m_LaunchTime = 0;
        // The slot is free for the next launch once its ability is made; its particles go on
        // in the frames (a game without frames would otherwise never free it).
        slot.m_InUse = 0;
    }
    for (K_List<DockingEntry>::Node* p = m_Entries.GetHeadNode(); p; p = p->m_pNext) {
        const uint32_t building = p->m_Data.m_Building;
        if (docking_internal::Clan(building) != 0) continue;
        // The loop goes by entry, so a building with several docked units is handled once for each
        // of them. The last argument is 0 from this update and 1 from UpdateFrame.
        const int full = gDockingPresentation->IsImageVisible(building) && IsAtCapacity(building);
        gDockingPresentation->UpdateImageLook(building, full, time, 0);
    }
}

void DockingManager::UpdateFrame(uint32_t time) {
    gDockingPresentation->UpdateModelsFrame(time);
    for (DockingLaunchSlot& slot : m_Slots) {
        if (!slot.m_Particles) continue;
        // Cleared by any effect that had not started when this pass reached it, including one
        // started in this pass. The slot's particles are therefore switched off on the call after
        // the last effect appears.
        int allStarted = 1;
        for (int32_t i = 0; i < kDockingLaunchEffects; ++i) {
            DockingLaunchEffect& effect = slot.m_Effects[i];
            if (effect.m_Started) continue;
            allStarted = 0;
            if (effect.m_StartTime > time) continue;
            // The first eight effects of a slot use effect 132 and the rest 356.
            gDockingPresentation->CreateLaunchEffect(i < 8 ? 132 : 356, effect.m_Position);
            effect.m_Started = 1;
        }
        if (allStarted) slot.m_Particles = 0;
    }
    for (K_List<DockingEntry>::Node* p = m_Entries.GetHeadNode(); p; p = p->m_pNext) {
        const uint32_t building = p->m_Data.m_Building;
        if (docking_internal::Clan(building) != 0) continue;
        const int full = gDockingPresentation->IsImageVisible(building) && IsAtCapacity(building);
        gDockingPresentation->UpdateImageLook(building, full, time, 1);
    }
}

// The marker holds the low byte of the counter, so 256 is written as 0. The counter moves on only
// after a successful write, and Load moves its own in the same way, which keeps the two in step.
int DockingManager::Save(K_File& file, uint32_t& markerCounter) const {
    if (!WriteDockingPart(file, kDockingSavedVersion, m_Entries, uint8_t(markerCounter))) return 0;
    ++markerCounter;
    return 1;
}

// Reads into a list of its own and replaces m_Entries only after every check has passed, so a
// refused part leaves the docked units and the counter as they were. A version from before docking
// was saved counts as success: nothing is read and the present entries stay.
int DockingManager::Load(K_File& file, int32_t version, uint32_t& markerCounter) {
    if (version < kDockingFirstSavedVersion) return 1;
    const int64_t start = file.Tell();
    K_List<DockingEntry> read(docking_internal::kListFirstBlock, docking_internal::kListGrowth);
    uint8_t marker = 0;
    if (!ReadDockingPart(file, version, read, marker)) return 0;
    if (marker != uint8_t(markerCounter)) {
        // The marker byte is the last one read, so the fault lies one byte back.
        ReportRecordRefusal(file, "docking part's validation marker out of order", file.Tell() - 1);
        return 0;
    }
    // Every unit type must have a row before the list changes: a docked unit is made from it.
    uint32_t index = 0;
    const uint32_t words = version >= kDockingGroupsSavedVersion
                               ? docking_internal::kSavedWords
                               : docking_internal::kSavedWordsBeforeGroups;
    for (K_List<DockingEntry>::Node* p = read.GetHeadNode(); p; p = p->m_pNext, ++index)
        if (!gDatLoader.FindUnitsRecord(p->m_Data.m_UnitType)) {
            // The position reported is that of the unit type: past the 4-byte count, the earlier
            // entries and this entry's building handle. For index 2 with 15-word entries that is
            // start + 4 + 120 + 4, or start + 128.
            ReportRecordRefusal(file, "docked unit type without a row",
                                start + 4 + int64_t(index) * words * 4 + 4);
            read.Release();
            return 0;
        }
    // From here on nothing is refused, so the counter and the list can change.
    ++markerCounter;
    while (m_Entries.GetCount()) RemoveNode(m_Entries.GetHeadNode());
    for (K_List<DockingEntry>::Node* p = read.GetHeadNode(); p; p = p->m_pNext) {
        DockingEntry e = p->m_Data;
        // An entry whose building is not in the game any more has no place to wait in.
        e.m_Building = e.m_Building ? gDockingServices->ResolveSavedBuilding(e.m_Building) : 0;
        if (!e.m_Building) continue;
        // Textures are not saved, so they are made again, with a colour counter separate from the
        // one DockUnit uses.
        gDockingPresentation->MakeTextures(
            e, e.m_UnitType, TakeColour(gDockingServices->GetBuildingOwner(e.m_Building), m_LoadColour));
        gDockingServices->StartGroup2Effects(e.m_Building);
        m_Entries.AddTail(e);
    }
    read.Release();
    return 1;
}

// Writes the count, the entries and a 5-byte marker: two entries of 15 words take 4 + 120 + 5 =
// 129 bytes. A version before the first saved one writes nothing and succeeds, which matches what
// ReadDockingPart expects.
int WriteDockingPart(K_File& file, int32_t version, const K_List<DockingEntry>& entries,
                     uint8_t markerByte) {
    using namespace docking_internal;
    if (version < kDockingFirstSavedVersion) return 1;
    const uint32_t words = version >= kDockingGroupsSavedVersion ? kSavedWords : kSavedWordsBeforeGroups;
    const uint32_t count = entries.GetCount();
    if (!file.Write(&count, 4, 1)) return 0;
    for (K_List<DockingEntry>::Node* p = entries.GetHeadNode(); p; p = p->m_pNext) {
        uint32_t w[kSavedWords];
        ToWords(p->m_Data, w);
        // ToWords always fills 15 words; for older versions only the first 13 go out.
        if (!file.Write(w, 4, words)) return 0;
    }
    const uint8_t marker[5] = {kMarkerLetters[0], kMarkerLetters[1], kMarkerLetters[2],
                               kMarkerLetters[3], markerByte};
    return file.Write(marker, 1, 5);
}

// Adds entries to the caller's list as they are read, before the marker is checked, so a failure
// can leave some behind. Callers should pass a list they can throw away, as Load does.
int ReadDockingPart(K_File& file, int32_t version, K_List<DockingEntry>& entries,
                    uint8_t& markerByte) {
    using namespace docking_internal;
    if (version < kDockingFirstSavedVersion) return 1;
    const uint32_t words = version >= kDockingGroupsSavedVersion ? kSavedWords : kSavedWordsBeforeGroups;
    const int64_t countAt = file.Tell();
    uint32_t count = 0;
    if (!ReadRecordField(file, &count, 4, "docking entry count")) return 0;
    const int64_t size = file.GetSize();
    // An unknown size (negative) counts as no bytes left. Even a count of 0 is then refused,
    // because the marker alone needs 5. The sum below is done in 64 bits so that a huge count
    // cannot wrap round and pass.
    const int64_t left = size < 0 ? 0 : size - file.Tell();
    // The count is checked against the bytes that are there before any entry is kept.
    if (int64_t(count) * words * 4 + 5 > left) {
        ReportRecordRefusal(file, "docking entry count past the end of the part", countAt);
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Zeroed for each entry, so that the two control groups read as 0 from a part that does
        // not hold them.
        uint32_t w[kSavedWords] = {};
        if (!ReadRecordField(file, w, words * 4, "docking entry")) return 0;
        entries.AddTail(FromWords(w));
    }
    uint8_t marker[5];
    const int64_t markerAt = file.Tell();
    if (!ReadRecordField(file, marker, 5, "docking validation marker")) return 0;
    if (std::memcmp(marker, kMarkerLetters, 4) != 0) {
        ReportRecordRefusal(file, "docking validation marker is not GOOD", markerAt);
        return 0;
    }
    // Handed back unchecked: the caller knows the counter it has to match.
    markerByte = marker[4];
    return 1;
}
