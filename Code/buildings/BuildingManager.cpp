/*
 * Owns the fixed pool of building records and decides which are in use, for whom and under which
 * handle. A record leaves the free list in CreateBuilding and joins the active list and its
 * owner's list; DestroyBuilding or an expiry seen by Update brings it back. Finished buildings are
 * also chained through their own links, per player and type, and the counts, build limits, hut
 * searches and sync checksum read those chains. Init must succeed before buildings can be created,
 * and Shutdown takes everything down again. Sight, presentation and keep handling are reached
 * through gBuildingSeams, which Init installs and Shutdown removes.
 */
#include "buildings/BuildingManager.h"

#include "buildings/Building.h"
#include "buildings/BuildingSeams.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingSyncRecord.h"
#include "buildings/PlayerManager.h"
#include "database/BuildingTypes.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "database/Data_Graphics.h"
#include "database/Data_World.h"
#include "k_standard/K_Fatal.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "world/GameGlobals.h"
#include "world/GameLog.h"
#include "world/GlobalSlot.h"
#include "world/ObjectGridTree.h"
#include "world/SyncChecksum.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstdio>
#include <new>

namespace buildingmanager_internal {
constinit GlobalSlot<BuildingManager> sBuildingManager;

// Guards the indexes into m_pPlayerLists, m_Completed and m_TypeLimits, so a player number from
// outside has to pass here before it is used as one.
int IsPlayer(int32_t player) {
    return player >= 0 && player < kBuildingPlayerCount;
}
int IsType(int32_t type) {
    return type >= 0 && type < kBuildingTypeCount;
}

// The clan's range of building types for the build limits (the expansion type comes on top).
int ClanRange(int32_t clan, int32_t& first, int32_t& last, int32_t& expansionType) {
    // The ranges leave gaps: types 26, 40 and 54 belong to no clan here. An unknown clan returns 0
    // and leaves the three outputs unset, so callers must test the result before reading them.
    switch (clan) {
    case 0: first = 0, last = 25, expansionType = 84; return 1;
    case 3: first = 27, last = 39, expansionType = 85; return 1;
    case 2: first = 41, last = 53, expansionType = 86; return 1;
    case 5: first = 55, last = 67, expansionType = 87; return 1;
    default: return 0;
    }
}

// A player without a record gives -1, which matches no clan case in ClanRange or GetNextPeasantHut
// and so ends in their default branch.
int32_t PlayerClan(int32_t player) {
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    return pPlayer ? pPlayer->GetClan() : -1;
}
} // namespace buildingmanager_internal

// constinit makes the compiler reject this binding unless it is done at constant initialization,
// so the reference is bound before dynamic initializers run.
constinit BuildingManager& gBuildingManager = buildingmanager_internal::sBuildingManager.m_Object;

void building_manager_globals::BuildBuildingManager() {
    BuildGlobalSlot<BuildingManager, buildingmanager_internal::sBuildingManager>();
}

void building_manager_globals::DestroyBuildingManager() {
    DestroyGlobalSlot<BuildingManager, buildingmanager_internal::sBuildingManager>();
}

// Allocates no pool. m_pPool stays null until Init, and that null is what CreateBuilding, Update,
// Reset and the lookups test before touching a record.
BuildingManager::BuildingManager()
    : m_Version(kBuildingManagerVersion), m_pPool(nullptr), m_ActiveList(500, 0), m_FreeList(500, 0),
      m_pPlayerLists(nullptr), m_BurningCursor(0) {
    ClearTables();
}

BuildingManager::~BuildingManager() {
    Shutdown();
}

// Empties the chain heads without touching the buildings on them, so it suits a fresh pool. It
// also zeroes the type limits, which is why Init calls ResetTypeLimits afterwards.
void BuildingManager::ClearTables() {
    for (auto& row : m_Completed)
        for (CompletedListEntry& e : row) e = CompletedListEntry{nullptr, nullptr, 0, 0};
    for (int32_t& d : m_TypeDisabled) d = 0;
    for (auto& row : m_TypeLimits)
        for (int32_t& l : row) l = 0;
}

// Maps clans 0, 3, 2, 5 to 0, 1, 2, 3. An unknown clan, -1 included, shares index 0 with clan 0.
int32_t BuildingManager::RallyFlagModelIndex(int32_t clan) {
    switch (clan) {
    case 3: return 1;
    case 2: return 2;
    case 5: return 3;
    default: return 0;
    }
}

// Gives the second block, 4 to 7, in the same clan order. Clan 3, for instance, gets 1 from
// RallyFlagModelIndex and 5 here.
int32_t BuildingManager::SecondModelIndex(int32_t clan) {
    return 4 + RallyFlagModelIndex(clan);
}

// Returns 0 when an allocation fails, with nothing left half built, and 1 when the manager is
// ready.
int BuildingManager::Init() {
    // A second Init starts from nothing; without this the old pool and player lists would leak.
    if (m_pPool) Shutdown();
    m_pPool = new (std::nothrow) Building[kBuildingPoolSize];
    if (!m_pPool) return 0;
    m_ActiveList.Init(500, 0);
    m_FreeList.Init(500, 0);
    // Each record's id starts from its pool index, and the free list is filled in that order, so
    // the first building created takes slot 0, the next slot 1.
    for (uint32_t i = 0; i < kBuildingPoolSize; ++i) {
        m_pPool[i].InitId(i, kObjectKindBuilding);
        m_FreeList.AddTail(&m_pPool[i]);
    }
    m_pPlayerLists = new (std::nothrow) K_List<Building*>[kBuildingPlayerCount];
    if (!m_pPlayerLists) {
        // Frees the pool again, so m_pPool is null and the other methods treat the manager as not
        // initialized.
        Shutdown();
        return 0;
    }
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p) m_pPlayerLists[p].Init(50, 32);
    ClearTables();
    // Has to follow ClearTables, which has just set the limits to 0.
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p) ResetTypeLimits(p);
    LoadSharedModels();
    m_DrawnMarks.Resize(kBuildingPoolSize);
    // The marks start set, so IsDrawn answers yes for a building until ClearDrawnMarks or Reset
    // has run.
    m_DrawnMarks.SetAll();
    m_TypeAllowed.Resize(kBuildingTypeCount);
    m_TypeAllowed.SetAll();
    m_BurningCursor = 0;
    InstallBuildingSeams();
    return 1;
}

// Loads the models shared between buildings. Each source names its model either directly or
// through an object row that holds the model id.
void BuildingManager::LoadSharedModels() {
    struct Source {
        int objectRow; // Data_Objects row, or -1 for a Data_Models row
        int modelRow;
    };
    static const Source kSources[kSharedModelCount] = {{9, -1},  {24, -1},  {10, -1},  {37, -1}, {-1, 261},
                                                       {-1, 263}, {-1, 262}, {-1, 264}, {-1, 92}};
    int missing = 0, firstMissing = 0;
    for (int i = 0; i < kSharedModelCount; ++i) {
        int32_t modelId = kSources[i].modelRow;
        if (kSources[i].objectRow >= 0) {
            const Data_Objects* pObject = gDatLoader.FindObjectsRecord(kSources[i].objectRow);
            // An object row that is not found turns into model id -1, and the lookup below then
            // decides whether the model is left out.
            modelId = pObject ? pObject->m_Model : -1;
        }
        const Data_Models* pModel = gDatLoader.FindModelsRecord(modelId);
        // Game data without the row leaves the model out (its buildings show without it); a
        // model that is named but cannot be loaded stops the game.
        if (!pModel) {
            // Drops whatever model the entry still held, so a left-out entry is empty and not
            // stale.
            m_SharedModels[i].Release();
            // The count is tested before it goes up, so firstMissing keeps the index of the first
            // gap and later ones only add to the count.
            if (missing++ == 0) firstMissing = i;
            continue;
        }
        // A row without a usable name takes the same path as a model that fails to load; the
        // message then shows an empty name.
        const char* pName = pModel->m_Name.GetNarrow();
        if (pName && m_SharedModels[i].Init(pName)) {
            m_SharedModels[i].PlayAnimation(-1, 0);
            m_SharedModels[i].SetAnimationPosition(0.0f, 0);
            continue;
        }
        char text[160];
        std::snprintf(text, sizeof(text),
                      i == kSharedHorseModel ? "Horse Model Initialization Failed : (%s)"
                                             : "Model Initialization Failed : (%s)",
                      pName ? pName : "");
        K_String message;
        message.SetNarrow(text);
        K_FatalSequence(message.GetWide(), "BuildingManager", __LINE__);
    }
    // One report covers the whole load. If entries 1 and 5 are missing, it counts 2 and names
    // model 1 with Data_Objects row 24.
    if (missing)
        K_ReportRefusalFormat(K_String("game data"), -1,
                              "%d of %d shared building models left out: no data row for model %d (%s row %d)",
                              missing, kSharedModelCount, firstMissing,
                              kSources[firstMissing].objectRow >= 0 ? "Data_Objects" : "Data_Models",
                              kSources[firstMissing].objectRow >= 0 ? kSources[firstMissing].objectRow
                                                                     : kSources[firstMissing].modelRow);
}

// Every record goes back to the free list in slot order with its first generation, so the next
// game hands out the handles of a fresh process.
void BuildingManager::Reset() {
    // Without a pool there are no lists to walk, so a Reset before Init or after Shutdown does
    // nothing.
    if (!m_pPool) return;
    while (m_ActiveList.GetCount()) DestroyBuilding(m_ActiveList.GetHeadNode()->m_Data);
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p) m_pPlayerLists[p].RemoveAll();
    for (auto& row : m_Completed)
        for (CompletedListEntry& e : row) e = CompletedListEntry{nullptr, nullptr, 0, 0};
    // DestroyBuilding has appended the records in the order they were destroyed. The list is
    // emptied and refilled so that the next building gets slot 0 again.
    m_FreeList.RemoveAll();
    for (uint32_t i = 0; i < kBuildingPoolSize; ++i) {
        m_pPool[i].InitId(i, kObjectKindBuilding);
        m_FreeList.AddTail(&m_pPool[i]);
    }
    m_DrawnMarks.ClearAll();
    // Allowed bits return to their starting state, while the disabled flags and the type limits
    // keep their values through a Reset.
    m_TypeAllowed.SetAll();
    m_BurningCursor = 0;
}

// Can run more than once and on a manager that was never initialized: deleting a null array does
// nothing, and the pointers are nulled after the delete. Init relies on this for its failure path
// and for a repeated Init, and the destructor calls it too.
void BuildingManager::Shutdown() {
    RemoveBuildingSeams();
    delete[] m_pPool;
    m_pPool = nullptr;
    delete[] m_pPlayerLists;
    m_pPlayerLists = nullptr;
    m_ActiveList.Reset();
    m_FreeList.Reset();
    for (BuildingModel& m : m_SharedModels) m.Release();
    m_DrawnMarks.Free();
    m_TypeAllowed.Free();
}

// Keeps two kinds of flag per owner. Update clears the "has" flags and rebuilds them through here
// on each pass, whereas this code does not clear the "had" flags, so those keep recording that the
// player once owned a building or hut.
void BuildingManager::SetPlayerFlags(const Building* pBuilding) {
    const int32_t owner = pBuilding->GetOwner();
    gPlayerManager.SetHadBuilding(owner);
    gPlayerManager.SetHasBuilding(owner);
    if (pBuilding->IsPeasantHut()) {
        gPlayerManager.SetHadPeasantHut(owner);
        gPlayerManager.SetHasPeasantHut(owner);
    }
}

// Handle -1 takes the next free record; another value asks for that exact handle, as
// ReplaceBuilding does. Returns null for a bad player or type, an unusable handle, a slot already
// in use, an exhausted pool or a failed Init, and in those cases no list has gained the building.
Building* BuildingManager::CreateBuilding(int32_t type, int32_t player, int32_t handle, int32_t initialState) {
    using namespace buildingmanager_internal;
    if (!m_pPool || !IsPlayer(player) || !FindBuildingType(type)) return nullptr;
    Building* pBuilding = nullptr;
    uint32_t keptId = 0;
    if (handle == -1) {
        K_List<Building*>::Node* pNode = m_FreeList.GetHeadNode();
        if (!pNode) return nullptr;
        pBuilding = pNode->m_Data;
        m_FreeList.Remove(pNode);
    } else {
        // The handle 0 never names a live building; a handle is 16 bits.
        if (handle <= 0 || handle > 0xFFFF) return nullptr;
        const uint32_t slot = GetHandleSlot(uint32_t(handle));
        if (slot >= kBuildingPoolSize) return nullptr;
        // Searching the free list doubles as the test that the slot is unused: a record in use is
        // not found here, and the request fails instead of overwriting a live building.
        for (K_List<Building*>::Node* pNode = m_FreeList.GetHeadNode(); pNode; pNode = pNode->m_pNext)
            if (pNode->m_Data == &m_pPool[slot]) {
                pBuilding = pNode->m_Data;
                m_FreeList.Remove(pNode);
                break;
            }
        if (!pBuilding) return nullptr;
        // The slot is set one generation before the asked handle, so that Init acquires exactly
        // it (a saved building comes back under its saved handle, and whatever Init registers
        // by handle sees that one).
        keptId = pBuilding->m_Id;
        const uint32_t h = uint32_t(handle);
        // Masking after the subtraction keeps the result inside the generation bits. A handle
        // whose generation field is 0 therefore wraps round to the highest generation, and the
        // step forward in Init wraps back to 0.
        const uint32_t previous = ((h & kHandleGenerationMask) - kHandleGenerationStep) & kHandleGenerationMask;
        // The 16-bit handle sits in the upper half of the id; the free flag and the object kind
        // share the lower half.
        pBuilding->m_Id = ((previous | slot) << 16) | kObjectIdFreeFlag | kObjectKindBuilding;
    }
    // A failed Init gives the record back. Release runs first so that the free list does not
    // receive a half-initialized building.
    if (!pBuilding->Init(type, player, initialState)) {
        pBuilding->Release();
        // Undoes the generation set above. Otherwise a failed request for a handle would leave the
        // slot with a generation it had not reached.
        if (handle != -1) pBuilding->m_Id = keptId;
        m_FreeList.AddTail(pBuilding);
        return nullptr;
    }
    // The building enters the lists after Init has succeeded, so walks over the active or player
    // list do not meet one that failed to start.
    m_ActiveList.AddTail(pBuilding);
    m_pPlayerLists[player].AddTail(pBuilding);
    if (Player* pPlayer = gPlayerManager.GetPlayer(player)) ++pPlayer->m_Stats.m_BuildingsCreated;
    SetPlayerFlags(pBuilding);
    gBuildingSeams.m_pSight->InvalidateBuildingSight(player);
    return pBuilding;
}

// Despite the name, this takes the building off the active list and its owner's list and does not
// add it to the free list. DestroyBuilding does that itself, once Release has run.
void BuildingManager::ReturnToFreeList(Building* pBuilding) {
    for (K_List<Building*>::Node* pNode = m_ActiveList.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data == pBuilding) {
            m_ActiveList.Remove(pNode);
            break;
        }
    RemoveFromPlayerList(pBuilding);
}

void BuildingManager::DestroyBuilding(Building* pBuilding) {
    // A record that is already free is refused; adding it to the free list a second time would let
    // two buildings share one slot.
    if (!pBuilding || !m_pPool || pBuilding->IsFree()) return;
    // Read before Release, because the sight update at the end still needs to know whose building
    // it was.
    const int32_t owner = pBuilding->GetOwner();
    ReturnToFreeList(pBuilding);
    // UnlinkCompleted finds the chain through the building's owner, type and completeness, so it
    // must run while the record still holds them.
    UnlinkCompleted(pBuilding);
    pBuilding->Release();
    m_FreeList.AddTail(pBuilding);
    if (buildingmanager_internal::IsPlayer(owner)) gBuildingSeams.m_pSight->InvalidateBuildingSight(owner);
}

// Swaps a building for another type or owner while keeping its handle, so that handles stored
// elsewhere lead to the new one. The new building uses the same pool record, which means pBuilding
// and the result are the same address and the old contents are gone after the call. Returns null
// if the old building is missing or destroyed, or the type or player is not valid.
Building* BuildingManager::ReplaceBuilding(Building* pBuilding, int32_t type, int32_t player) {
    if (!pBuilding || pBuilding->IsDestroyed() || !FindBuildingType(type) ||
        !buildingmanager_internal::IsPlayer(player))
        return nullptr;
    const int32_t max = pBuilding->GetMaxHitPoints();
    // A type without hit points keeps the whole share rather than dividing by zero.
    const float fraction = max > 0 ? float(pBuilding->m_HitPoints) / 65536.0f / float(max) : 1.0f;
    // What must survive is copied out here, since DestroyBuilding releases the record that
    // CreateBuilding then fills again.
    const float fire = pBuilding->m_FireAmount;
    const K_Vector3 position = pBuilding->m_Position;
    const K_Quaternion rotation = pBuilding->m_Orientation;
    const int32_t mark = pBuilding->m_AIMarks[0];
    const uint32_t id = pBuilding->m_Id;
    const int32_t state = pBuilding->GetState();
    const int32_t oldOwner = pBuilding->GetOwner();
    // A unit inside comes out first, as a cancel lets it out: the record is about to be reset.
    pBuilding->LetOutUnits();
    // Clears the work positions while the building still exists, so none of them refers to a unit
    // when the record is released.
    for (uint32_t i = 0; i < pBuilding->GetWorkPositionCount(); ++i) pBuilding->SetWorkPositionUnit(i, kBuildingNoHandle);
    // Must come before CreateBuilding: asking for a particular handle works only while its slot is
    // on the free list.
    DestroyBuilding(pBuilding);
    Building* pNew = CreateBuilding(type, player, int32_t(id >> 16), state);
    // The old building is already destroyed at this point, so a null result means that neither
    // building exists.
    if (!pNew) return nullptr;
    // Restores the whole id, lower half included, and not just the handle that CreateBuilding was
    // given.
    pNew->m_Id = id;
    // Hit points carry over as a share of the maximum, in percent with 16 fraction bits, rounded
    // to nearest. With 250 of 1000 left the fraction is 0.25, giving 25 * 65536 = 1638400, which
    // the new type applies to its own maximum.
    pNew->SetHitPointsPercent(int32_t(std::floor(fraction * 100.0f * 65536.0f + 0.5f)));
    pNew->SetFireAmount(fire);
    pNew->SetPosition(position.x, position.y, position.z);
    pNew->SetOrientation(rotation);
    pNew->m_AIMarks[0] = mark;
    // Both players are refreshed because the replacement may belong to someone else.
    gBuildingSeams.m_pSight->InvalidateBuildingSight(oldOwner);
    gBuildingSeams.m_pSight->InvalidateBuildingSight(player);
    return pNew;
}

// Hands a building over without recreating it, so its handle, position and hit points stay. The
// lists are found through the current owner, which fixes the order: leave the old owner's lists,
// change m_Owner, then join the new owner's.
void BuildingManager::ChangeOwner(Building* pBuilding, int32_t player) {
    if (!pBuilding || pBuilding->IsDestroyed() || !buildingmanager_internal::IsPlayer(player)) return;
    const int32_t old = pBuilding->GetOwner();
    // For huts and storage this also lowers the old owner's rice and water limits; LinkCompleted
    // below raises the new owner's.
    if (pBuilding->IsComplete()) UnlinkCompleted(pBuilding);
    RemoveFromPlayerList(pBuilding);
    pBuilding->m_Owner = player;
    // The 0 suppresses the on-screen message for the local player; the clan sound is still played.
    if (pBuilding->IsComplete()) LinkCompleted(pBuilding, 0);
    if (pBuilding->IsKeep()) gBuildingSeams.m_pManagers->MoveKeep(pBuilding, old, player);
    gBuildingSeams.m_pPresentation->SetVisualOwnerColour(pBuilding);
    AddToPlayerList(pBuilding);
    gBuildingSeams.m_pSight->InvalidateBuildingSight(old);
    gBuildingSeams.m_pSight->InvalidateBuildingSight(player);
}

// Returns 1 when no used entry was refused. A bad entry is reported with its index and skipped,
// and the rest are still placed, so a 0 does not mean that the level is empty.
int BuildingManager::PlaceLevelBuildings(const LevelBuildingEntry* pEntries, uint32_t count) {
    int all = 1;
    for (uint32_t i = 0; i < count; ++i) {
        const LevelBuildingEntry& e = pEntries[i];
        // Type -1 marks an unused entry. It is passed over without a report and does not turn the
        // result to 0.
        if (e.m_Type == -1) continue;
        const int64_t offset = int64_t(i);
        if (!FindBuildingType(e.m_Type)) {
            K_ReportRefusal("level buildings", "building type without a row", offset);
            all = 0;
            continue;
        }
        if (!buildingmanager_internal::IsPlayer(e.m_Owner)) {
            K_ReportRefusal("level buildings", "owner outside 0..9", offset);
            all = 0;
            continue;
        }
        // Gathers the seven floats so that one loop can test them. A NaN or infinity stops the
        // entry before it reaches the building's geometry.
        const float* pValues[] = {&e.m_Position.x, &e.m_Position.y, &e.m_Position.z, &e.m_Rotation.w,
                                  &e.m_Rotation.x, &e.m_Rotation.y, &e.m_Rotation.z};
        int finite = 1;
        for (const float* p : pValues) finite &= std::isfinite(*p) ? 1 : 0;
        if (!finite) {
            K_ReportRefusal("level buildings", "position or rotation not finite", offset);
            all = 0;
            continue;
        }
        K_String name;
        if (e.m_NameIndex >= 0) GetLevelSeam().GetObjectName(e.m_NameIndex, name);
        // The entry's handle is not fixed: -1 takes the next free record, and the building starts
        // out finished.
        Building* pBuilding = CreateBuilding(e.m_Type, e.m_Owner, -1, kBuildingComplete);
        if (!pBuilding) {
            K_ReportRefusal("level buildings", "no free building record", offset);
            all = 0;
            continue;
        }
        pBuilding->SetPosition(e.m_Position.x, e.m_Position.y, e.m_Position.z);
        K_Quaternion rotation = e.m_Rotation;
        rotation.Normalize(); // a zero quaternion becomes the identity
        pBuilding->SetOrientation(rotation);
        pBuilding->RefreshGeometry();
        // Percentages above 100 count as 100. A fire value of 40 becomes 0.4, and 250 becomes 1.0.
        pBuilding->SetFireAmount(float(e.m_FirePercent < 100 ? e.m_FirePercent : 100) * 0.01f);
        pBuilding->SetHitPointsPercent(IntToFixed(int32_t(e.m_HitPointPercent < 100 ? e.m_HitPointPercent : 100)));
        // The name is registered at the end, once the building exists, so an entry refused earlier
        // leaves no name behind.
        if (!name.IsEmpty()) GetLevelSeam().AddNamedObject(name, pBuilding);
    }
    return all;
}

// Runs each active building once, rebuilds the owners' "has" flags and takes expired buildings out
// of play.
void BuildingManager::Update(uint32_t gameTime) {
    if (!m_pPool) return;
    // Cleared before the loop and set again building by building, so a player who lost the last
    // one ends the pass without the flag. During the loop the flags are incomplete.
    gPlayerManager.ClearHasBuilding();
    gPlayerManager.ClearHasPeasantHut();
    K_List<Building*>::Node* pNode = m_ActiveList.GetHeadNode();
    while (pNode) {
        // Fetched first because both branches below can remove the current node. A replacement
        // appended by FinishTransform is still reached in this pass unless the transformed
        // building was the last node.
        K_List<Building*>::Node* pNext = pNode->m_pNext;
        Building* pBuilding = pNode->m_Data;
        pBuilding->Update(gameTime);
        // A destroyed building stays on the active list until it expires, but no longer counts as
        // something the player has.
        if (!pBuilding->IsDestroyed()) SetPlayerFlags(pBuilding);
        if (pBuilding->IsExpired()) {
            const int32_t owner = pBuilding->GetOwner();
            // Runs the same steps as DestroyBuilding, but removes the node it already holds
            // instead of searching for it. Owner and chains are dealt with before Release here
            // too.
            gBuildingSeams.m_pSight->InvalidateBuildingSight(owner);
            UnlinkCompleted(pBuilding);
            RemoveFromPlayerList(pBuilding);
            m_ActiveList.Remove(pNode);
            pBuilding->Release();
            m_FreeList.AddTail(pBuilding);
        } else if (pBuilding->IsTransformDone()) {
            // The replacement takes the same slot and goes to the end of the active list.
            pBuilding->FinishTransform();
        }
        pNode = pNext;
    }
    BuildingPresentation& presentation = *gBuildingSeams.m_pPresentation;
    if (!presentation.IsApplicationActive()) presentation.RunFramePasses(gameTime);
}

// Returns the first hit in active-list order, which need not be the building nearest to the ray's
// origin.
Building* BuildingManager::FindBuildingOnRay(const K_Vector3& origin, const K_Vector3& direction, int wholeBody) {
    for (K_List<Building*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->IntersectRay(origin, direction, wholeBody)) return p->m_Data;
    return nullptr;
}

// Differs from FindBuildingOnRay in passing over dead buildings and in not asking for the whole
// body.
Building* BuildingManager::HoverByRay(const K_Vector3& origin, const K_Vector3& direction) {
    for (K_List<Building*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        if (!p->m_Data->IsDead() && p->m_Data->IntersectRay(origin, direction, 0)) return p->m_Data;
    return nullptr;
}

void BuildingManager::FadeSceneryInFront(const K_Vector3& eye, uint32_t frameTime) {
    K_List<WorldObject*>& visible = gObjectGridTree.GetVisibleList(kVisibleBuildings);
    // The visible list holds general world objects, so the kind is checked before the cast to
    // Building.
    for (K_List<WorldObject*>::Node* p = visible.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data && p->m_Data->GetKind() == kObjectKindBuilding)
            static_cast<const Building*>(p->m_Data)->FadeSceneryInFront(eye, frameTime);
}

void BuildingManager::SetSkin(int skin) {
    for (K_List<Building*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        gBuildingSeams.m_pPresentation->SetSkin(p->m_Data, skin);
}

Building* BuildingManager::GetBuildingByHandle(uint32_t handle, int anyGeneration) {
    if (!m_pPool) return nullptr;
    // The last function tells ResolveHandle which records do not count as alive: free or expired
    // ones. A building that is destroyed but not yet expired is not ruled out by it.
    return ResolveHandle<Building>(
        handle, anyGeneration, kBuildingPoolSize, [this](uint32_t slot) { return &m_pPool[slot]; },
        [](Building* p) { return p->IsFree() || p->IsExpired(); });
}

namespace buildingmanager_internal {
// Carries the query's inputs and its best result through the void pointer of the index callback.
// m_Best is a squared distance and means nothing while m_pBest is null.
struct ExitSearch {
    BuildingManager* m_pManager;
    int32_t m_Player;
    K_Vector3 m_Point;
    Building* m_pBest;
    float m_Best;
    int m_ByExit;
};

// Returns 0 whatever it finds, because a building visited later may be nearer. The key is a pool
// slot, not a handle, so the record may be free and has to be checked.
int VisitForExit(uint32_t key, void* pUser) {
    ExitSearch& s = *static_cast<ExitSearch*>(pUser);
    Building* p = s.m_pManager->GetBuildingAt(key);
    if (!p || p->IsFree() || p->GetOwner() != s.m_Player) return 0;
    K_Vector3 at = p->m_Position;
    // In exit-point mode the bone point replaces the position, and a building without such a point
    // is no candidate.
    if (s.m_ByExit && !p->GetBonePointWithFlag(15, at)) return 0;
    const float d = s.m_Point.DistanceSquaredXY(at);
    // The null test is needed because m_Best starts at 0, and no squared distance is smaller than
    // that.
    if (!s.m_pBest || d < s.m_Best) s.m_pBest = p, s.m_Best = d;
    return 0;
}
} // namespace buildingmanager_internal

// The buildings whose index boxes meet the square, in the index's order; the nearest position
// (or exit point) wins and the first found keeps a tie.
Building* BuildingManager::FindBuildingAt(int32_t player, const K_Vector3& point, float radius) {
    return FindNear(player, point, radius, 0);
}

Building* BuildingManager::FindBuildingByExitPoint(int32_t player, const K_Vector3& point, float radius) {
    return FindNear(player, point, radius, 1);
}

// Collects candidates by their index boxes and ranks them by squared XY distance. The radius
// shapes the query square alone: a large building whose box reaches into the square can win even
// if its position lies farther away than the radius.
Building* BuildingManager::FindNear(int32_t player, const K_Vector3& point, float radius, int byExit) {
    using namespace buildingmanager_internal;
    if (!m_pPool || !IsPlayer(player)) return nullptr;
    const float w = GetTerrainSeam().GetWorldWidth() - 1.0f, h = GetTerrainSeam().GetWorldHeight() - 1.0f;
    auto clamp = [](float v, float hi) { return v < 0.0f ? 0.0f : (v > hi ? hi : v); };
    // Keeps the square within the world. In a world 256 wide, x = 5 with radius 10 gives -5 to 15,
    // which becomes 0 to 15; the upper bound would be 255.
    const SweepRect rect{clamp(point.x - radius, w), clamp(point.y - radius, h), clamp(point.x + radius, w),
                         clamp(point.y + radius, h)};
    ExitSearch search{this, player, point, nullptr, 0.0f, byExit};
    gSweepIndexes[kSweepBuildings].QueryRect(VisitForExit, &search, rect);
    return search.m_pBest;
}

// The next node is read after Kill returns, so Kill must leave the building on the player's list.
// Removal follows later, when Update sees it expire.
void BuildingManager::KillPlayerBuildings(int32_t player) {
    K_List<Building*>::Node* cursor;
    for (Building* p = GetFirstPlayerBuilding(player, cursor); p; p = GetNextPlayerBuilding(player, cursor))
        p->Kill();
}

// Steps through the huts of the player's clan, starting after the selected one. With huts A, B, C,
// selecting B gives C and selecting C wraps to A; with none selected the answer is A. Returns null
// for an unknown clan or a player without finished huts.
Building* BuildingManager::GetNextPeasantHut(int32_t player) {
    int32_t type = -1;
    switch (buildingmanager_internal::PlayerClan(player)) {
    case 0:
        type = kBuildingTypePeasantHut;
        break;
    case 2:
        type = kBuildingTypeClan2PeasantHut;
        break;
    case 3:
        type = kBuildingTypeClan3PeasantHut;
        break;
    case 5:
        type = kBuildingTypeClan5PeasantHut;
        break;
    default: return nullptr;
    }
    Building* pFirst = GetFirstBuildingOfType(player, type);
    for (Building* p = pFirst; p; p = p->m_pNextOfType)
        if (p->m_LocallySelected) return p->m_pNextOfType ? p->m_pNextOfType : pFirst;
    return pFirst;
}

// Moves a building behind the others of its type, so A, B, C becomes B, C, A when A is moved. The
// count and the storage limits do not change, since the building stays in the same chain.
void BuildingManager::MoveToEndOfTypeList(Building* pBuilding) {
    CompletedListEntry* pEntry = pBuilding ? GetCompletedListEntry(pBuilding->GetOwner(), pBuilding->GetType()) : nullptr;
    if (!pEntry || pEntry->m_pLast == pBuilding) return;
    int member = 0;
    // An unfinished building has an owner and a type but is not in the chain. Relinking it from
    // its null links would damage the chain, so membership is proved by walking.
    for (Building* p = pEntry->m_pFirst; p && !member; p = p->m_pNextOfType) member = p == pBuilding;
    if (!member) return;
    if (pBuilding->m_pPreviousOfType) pBuilding->m_pPreviousOfType->m_pNextOfType = pBuilding->m_pNextOfType;
    else pEntry->m_pFirst = pBuilding->m_pNextOfType;
    // Needs no null test: the building is in the chain and is not the last, so it has a successor.
    pBuilding->m_pNextOfType->m_pPreviousOfType = pBuilding->m_pPreviousOfType;
    pBuilding->m_pPreviousOfType = pEntry->m_pLast;
    pBuilding->m_pNextOfType = nullptr;
    pEntry->m_pLast->m_pNextOfType = pBuilding;
    pEntry->m_pLast = pBuilding;
}

namespace buildingmanager_internal {
struct PointSearch {
    BuildingManager* m_pManager;
    Building* m_pFound;
};

// Keeps the first building that is not destroyed and ignores the visits after it, so the index's
// order decides when boxes overlap.
int VisitForPoint(uint32_t key, void* pUser) {
    PointSearch& s = *static_cast<PointSearch*>(pUser);
    Building* p = s.m_pManager->GetBuildingAt(key);
    if (!s.m_pFound && p && !p->IsDestroyed()) s.m_pFound = p;
    return 0;
}
} // namespace buildingmanager_internal

Building* BuildingManager::FindBuildingContainingPoint(float x, float y) {
    // Writing the lower bounds as negated comparisons also turns away NaN, which would pass a
    // plain x < 0 test.
    if (!m_pPool || !(x >= 0.0f) || !(y >= 0.0f) || x > GetTerrainSeam().GetWorldWidth() - 1.0f ||
        y > GetTerrainSeam().GetWorldHeight() - 1.0f)
        return nullptr;
    buildingmanager_internal::PointSearch search{this, nullptr};
    gSweepIndexes[kSweepBuildings].QueryPoint(buildingmanager_internal::VisitForPoint, &search, x, y);
    return search.m_pFound;
}

// Looks up by pool slot with no generation or liveness check, so the result can be a free record.
// Use GetBuildingByHandle for a stored handle.
Building* BuildingManager::GetBuildingAt(uint32_t slot) {
    return m_pPool && slot < kBuildingPoolSize ? &m_pPool[slot] : nullptr;
}

// Starts a walk whose cursor is the current list node. A bad player or missing lists give a null
// cursor and so an empty walk.
Building* BuildingManager::GetFirstPlayerBuilding(int32_t player, K_List<Building*>::Node*& cursor) {
    cursor = buildingmanager_internal::IsPlayer(player) && m_pPlayerLists ? m_pPlayerLists[player].GetHeadNode() : nullptr;
    return cursor ? cursor->m_Data : nullptr;
}

// The player is not needed, since the cursor already sits in the right list. That node must still
// be linked when this is called, so do not remove the current building in the loop body.
Building* BuildingManager::GetNextPlayerBuilding(int32_t, K_List<Building*>::Node*& cursor) {
    cursor = cursor ? cursor->m_pNext : nullptr;
    return cursor ? cursor->m_Data : nullptr;
}

int32_t BuildingManager::GetPlayerBuildingCount(int32_t player) const {
    return buildingmanager_internal::IsPlayer(player) && m_pPlayerLists ? int32_t(m_pPlayerLists[player].GetCount()) : 0;
}

void BuildingManager::AddToPlayerList(Building* pBuilding) {
    if (pBuilding && m_pPlayerLists && buildingmanager_internal::IsPlayer(pBuilding->GetOwner()))
        m_pPlayerLists[pBuilding->GetOwner()].AddTail(pBuilding);
}

// Looks in the list of the present owner, so it has to run before m_Owner changes. A building that
// is not listed is left alone.
void BuildingManager::RemoveFromPlayerList(Building* pBuilding) {
    if (!pBuilding || !m_pPlayerLists || !buildingmanager_internal::IsPlayer(pBuilding->GetOwner())) return;
    K_List<Building*>& list = m_pPlayerLists[pBuilding->GetOwner()];
    for (K_List<Building*>::Node* pNode = list.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data == pBuilding) {
            list.Remove(pNode);
            return;
        }
}

CompletedListEntry* BuildingManager::GetCompletedListEntry(int32_t player, int32_t type) {
    using namespace buildingmanager_internal;
    return IsPlayer(player) && IsType(type) ? &m_Completed[player][type] : nullptr;
}

// Appends a finished building to its owner's chain for the type and grants the storage that comes
// with it. UnlinkCompleted is the counterpart and must take back the same amounts.
void BuildingManager::LinkCompleted(Building* pBuilding, int showMessage) {
    CompletedListEntry* pEntry = GetCompletedListEntry(pBuilding->GetOwner(), pBuilding->GetType());
    if (!pEntry) return;
    // A building already in the chain returns here, which keeps a repeated call from raising the
    // limits, the count or the sound twice.
    for (Building* p = pEntry->m_pFirst; p; p = p->m_pNextOfType)
        if (p == pBuilding) return;
    const int32_t owner = pBuilding->GetOwner();
    gBuildingSeams.m_pPresentation->PlayClanSound(owner, 11);
    if (showMessage && owner == gPlayerManager.GetLocalPlayerId())
        gBuildingSeams.m_pPresentation->AddIngameMessage(33);
    // Appending keeps the chain in order of completion, unless MoveToEndOfTypeList changes it;
    // GetFirstBuildingOfType therefore gives the oldest link.
    pBuilding->m_pPreviousOfType = pEntry->m_pLast;
    pBuilding->m_pNextOfType = nullptr;
    if (pEntry->m_pLast) pEntry->m_pLast->m_pNextOfType = pBuilding;
    else pEntry->m_pFirst = pBuilding;
    pEntry->m_pLast = pBuilding;
    ++pEntry->m_Count;
    Player* pPlayer = gPlayerManager.GetPlayer(owner);
    const Data_Clans* pClan = pPlayer ? gDatLoader.FindClansRecord(pPlayer->GetClan()) : nullptr;
    // Huts use the clan's per-building share, the other storage kinds use the "other building"
    // share. Without a clan row the building is still linked and counted, but the limits stay as
    // they were.
    if (pBuilding->IsPeasantHut(1)) {
        pEntry->m_Spare = 1;
        if (pClan) {
            pPlayer->RaiseRiceLimit(uint32_t(pClan->m_RiceStoragePerBuilding));
            pPlayer->RaiseWaterLimit(uint32_t(pClan->m_WaterStoragePerBuilding));
        }
    } else if ((pBuilding->IsStorageKind(1) || pBuilding->IsExpansionStorage(1)) && pClan) {
        pPlayer->RaiseRiceLimit(uint32_t(pClan->m_RiceStoragePerOtherBuilding));
        pPlayer->RaiseWaterLimit(uint32_t(pClan->m_WaterStoragePerOtherBuilding));
    }
}

void BuildingManager::UnlinkCompleted(Building* pBuilding) {
    if (!pBuilding || !pBuilding->IsComplete()) return;
    CompletedListEntry* pEntry = GetCompletedListEntry(pBuilding->GetOwner(), pBuilding->GetType());
    if (!pEntry) return;
    int member = 0;
    for (Building* p = pEntry->m_pFirst; p && !member; p = p->m_pNextOfType) member = p == pBuilding;
    // A finished building that is no longer in the chain stops here, so a second call cannot lower
    // the count or the limits again.
    if (!member) return;
    if (pBuilding->m_pPreviousOfType) pBuilding->m_pPreviousOfType->m_pNextOfType = pBuilding->m_pNextOfType;
    else pEntry->m_pFirst = pBuilding->m_pNextOfType;
    if (pBuilding->m_pNextOfType) pBuilding->m_pNextOfType->m_pPreviousOfType = pBuilding->m_pPreviousOfType;
    else pEntry->m_pLast = pBuilding->m_pPreviousOfType;
    // With the links cleared, a later LinkCompleted starts clean and nothing can walk from this
    // building into its old chain.
    pBuilding->m_pNextOfType = pBuilding->m_pPreviousOfType = nullptr;
    --pEntry->m_Count;
    const int32_t owner = pBuilding->GetOwner();
    Player* pPlayer = gPlayerManager.GetPlayer(owner);
    const Data_Clans* pClan = pPlayer ? gDatLoader.FindClansRecord(pPlayer->GetClan()) : nullptr;
    if (!pClan) return;
    BuildingManagersSeam& managers = *gBuildingSeams.m_pManagers;
    int32_t rice = 0, water = 0;
    if (pBuilding->IsPeasantHut()) {
        rice = pClan->m_RiceStoragePerBuilding;
        water = pClan->m_WaterStoragePerBuilding;
    } else if (pBuilding->IsStorageKind() || pBuilding->IsExpansionStorage()) {
        rice = pClan->m_RiceStoragePerOtherBuilding;
        water = pClan->m_WaterStoragePerOtherBuilding;
    } else {
        return;
    }
    // Each limit is lowered only if the managers seam confirms that it holds this share; 0 asks
    // about rice and 1 about water.
    if (managers.LimitHoldsShare(owner, 0, rice)) pPlayer->LowerRiceLimit(uint32_t(rice));
    if (managers.LimitHoldsShare(owner, 1, water)) pPlayer->LowerWaterLimit(uint32_t(water));
}

Building* BuildingManager::GetFirstBuildingOfType(int32_t player, int32_t type) {
    CompletedListEntry* pEntry = GetCompletedListEntry(player, type);
    return pEntry ? pEntry->m_pFirst : nullptr;
}

int BuildingManager::HasBuildingOfType(int32_t player, int32_t type) {
    return GetFirstBuildingOfType(player, type) != nullptr;
}

// Counts finished buildings. Those still being built are found by CountUnderConstruction, and the
// build-limit checks add the two.
int32_t BuildingManager::GetBuildingCount(int32_t player, int32_t type) {
    CompletedListEntry* pEntry = GetCompletedListEntry(player, type);
    return pEntry ? pEntry->m_Count : 0;
}

// Buildings that have turned into the row's transform type still count for the original. Two
// finished of the type and one transformed give 3.
int32_t BuildingManager::GetBuildingCountWithTransform(int32_t player, int32_t type) {
    int32_t count = GetBuildingCount(player, type);
    const Data_Buildings* pRow = FindBuildingType(type);
    if (pRow && pRow->m_TransformType >= 0) count += GetBuildingCount(player, pRow->m_TransformType);
    return count;
}

Building* BuildingManager::FindBuildingOfTypeOrTransform(int32_t player, int32_t type) {
    if (type > kBuildingTypeLast) return nullptr;
    Building* pFound = GetFirstBuildingOfType(player, type);
    // The transform type is tried in the expansion game alone, and only when the player has no
    // finished building of the type itself.
    if (pFound || !IsExpansionGame()) return pFound;
    const Data_Buildings* pRow = FindBuildingType(type);
    if (pRow && pRow->m_TransformType >= 0 && pRow->m_TransformType < kBuildingTypeCount)
        return GetFirstBuildingOfType(player, pRow->m_TransformType);
    return nullptr;
}

int BuildingManager::HasBuildingOfTypeOrTransform(int32_t player, int32_t type) {
    return FindBuildingOfTypeOrTransform(player, type) != nullptr;
}

// n counts from 0. A negative n, or one past the end of the chain, gives null.
Building* BuildingManager::GetNthBuildingOfType(int32_t player, int32_t type, int32_t n) {
    Building* p = GetFirstBuildingOfType(player, type);
    for (int32_t i = 0; p && i < n; ++i) p = p->m_pNextOfType;
    return n < 0 ? nullptr : p;
}

int32_t BuildingManager::CountUnderConstruction(int32_t player, int32_t type) {
    int32_t n = 0;
    K_List<Building*>::Node* cursor;
    // Walks the player's whole list, because the per-type chains hold finished buildings. Each
    // comparison adds 0 or 1.
    for (Building* p = GetFirstPlayerBuilding(player, cursor); p; p = GetNextPlayerBuilding(player, cursor))
        n += p->GetType() == type && p->IsUnderConstruction();
    return n;
}

int BuildingManager::HasBuildingUnderConstruction(int32_t player, int32_t type) {
    return CountUnderConstruction(player, type) > 0;
}

int32_t BuildingManager::CountBuildingsWithUnitInside(int32_t player) {
    int32_t n = 0;
    K_List<Building*>::Node* cursor;
    for (Building* p = GetFirstPlayerBuilding(player, cursor); p; p = GetNextPlayerBuilding(player, cursor))
        n += p->m_UnitTypeInside != -1;
    return n;
}

// Works in two ways. Without pCount it returns the first hut that is not destroyed and has the
// flag; with pCount it counts such huts and returns null. The flag is an index into m_HutFlags, 0
// or 1 as used here.
Building* BuildingManager::HutWalk(int32_t player, int32_t type, int flag, int32_t* pCount) {
    if (pCount) *pCount = 0;
    for (Building* p = GetFirstBuildingOfType(player, type); p; p = p->m_pNextOfType) {
        if (p->IsDestroyed() || !p->m_HutFlags[flag]) continue;
        if (!pCount) return p;
        ++*pCount;
    }
    return nullptr;
}

Building* BuildingManager::FindHutWithFirstFlag(int32_t player, int32_t type) {
    return HutWalk(player, type, 0, nullptr);
}

int32_t BuildingManager::CountHutsWithFirstFlag(int32_t player, int32_t type) {
    // Needs no initial value, because HutWalk writes 0 through the pointer before it starts.
    int32_t n;
    HutWalk(player, type, 0, &n);
    return n;
}

int32_t BuildingManager::CountHutsWithSecondFlag(int32_t player, int32_t type) {
    int32_t n;
    HutWalk(player, type, 1, &n);
    return n;
}

// If no remaining hut of the type carries the first flag, the last one in the chain gets both.
// HutWalk passes over destroyed huts, so flags held by a destroyed hut do not prevent the
// handover.
void BuildingManager::PassHutFlags(int32_t player, int32_t type) {
    CompletedListEntry* pEntry = GetCompletedListEntry(player, type);
    if (!pEntry || !pEntry->m_pLast || FindHutWithFirstFlag(player, type)) return;
    pEntry->m_pLast->m_HutFlags[0] = pEntry->m_pLast->m_HutFlags[1] = 1;
}

// Searches from the head of the player's list on each call and leaves m_BurningCursor alone,
// unlike GetNextBurningBuilding.
Building* BuildingManager::GetFirstBurningBuilding(int32_t player) {
    K_List<Building*>::Node* cursor;
    for (Building* p = GetFirstPlayerBuilding(player, cursor); p; p = GetNextPlayerBuilding(player, cursor))
        if (p->m_FireAmount > 0.0f) return p;
    return nullptr;
}

// The cursor is shared by every player; after the last burning building the search starts over
// from the head.
Building* BuildingManager::GetNextBurningBuilding(int32_t player) {
    if (!buildingmanager_internal::IsPlayer(player) || !m_pPlayerLists) return nullptr;
    K_List<Building*>& list = m_pPlayerLists[player];
    const uint32_t old = m_BurningCursor;
    uint32_t cursor = old + 1;
    int mayWrap = 1;
    // A cursor past the end, perhaps left by a player with more buildings, restarts at 0. That
    // pass already covers the whole list, so no second one is needed.
    if (cursor >= list.GetCount()) cursor = 0, mayWrap = 0;
    uint32_t index = 0;
    for (K_List<Building*>::Node* pNode = list.GetHeadNode(); pNode; pNode = pNode->m_pNext, ++index)
        if (index >= cursor && pNode->m_Data->m_FireAmount > 0.0f) {
            m_BurningCursor = index;
            return pNode->m_Data;
        }
    if (mayWrap) {
        index = 0;
        // Covers the part that the first pass skipped, up to and including the old position. With
        // 5 buildings and an old cursor of 2, the order is 3, 4, 0, 1, 2, so a sole burning
        // building is returned again. If nothing burns, the cursor keeps its value.
        for (K_List<Building*>::Node* pNode = list.GetHeadNode(); pNode && index <= old; pNode = pNode->m_pNext, ++index)
            if (pNode->m_Data->m_FireAmount > 0.0f) {
                m_BurningCursor = index;
                return pNode->m_Data;
            }
    }
    return nullptr;
}

// A type out of range counts as disabled, and IsTypeAllowed says no to it too. The two settings
// are stored apart, and neither method consults the other.
int BuildingManager::IsTypeDisabled(int32_t type) const {
    return buildingmanager_internal::IsType(type) ? m_TypeDisabled[type] : 1;
}
void BuildingManager::EnableType(int32_t type) {
    if (buildingmanager_internal::IsType(type)) m_TypeDisabled[type] = 0;
}
void BuildingManager::DisableType(int32_t type) {
    if (buildingmanager_internal::IsType(type)) m_TypeDisabled[type] = 1;
}
// The bit count is 0 before Init and after Shutdown; testing it first avoids reading a bit set
// with no storage.
int BuildingManager::IsTypeAllowed(int32_t type) const {
    return buildingmanager_internal::IsType(type) && m_TypeAllowed.GetBitCount() && m_TypeAllowed.Test(uint32_t(type));
}
void BuildingManager::SetTypeAllowed(int32_t type, int on) {
    if (!buildingmanager_internal::IsType(type) || !m_TypeAllowed.GetBitCount()) return;
    if (on) m_TypeAllowed.Set(uint32_t(type));
    else m_TypeAllowed.Clear(uint32_t(type));
}
// Reloads one player's limits from the type rows, which discards values given through
// SetTypeLimit. A type without a row gets 0.
void BuildingManager::ResetTypeLimits(int32_t player) {
    if (!buildingmanager_internal::IsPlayer(player)) return;
    for (int32_t t = 0; t < kBuildingTypeCount; ++t) {
        const Data_Buildings* pRow = FindBuildingType(t);
        m_TypeLimits[player][t] = pRow ? pRow->m_TypeLimit : 0;
    }
}
void BuildingManager::SetTypeLimit(int32_t player, int32_t type, int32_t value) {
    if (buildingmanager_internal::IsPlayer(player) && buildingmanager_internal::IsType(type))
        m_TypeLimits[player][type] = value;
}
int32_t BuildingManager::GetTypeLimit(int32_t player, int32_t type) const {
    using namespace buildingmanager_internal;
    return IsPlayer(player) && IsType(type) ? m_TypeLimits[player][type] : 0;
}

int BuildingManager::IsLimitedType(int32_t type) {
    return type == kBuildingTypeWatchtower || type == kBuildingTypeClan3Watchtower ||
           type == kBuildingTypeStrikeTower || type == kBuildingTypeClan5Watchtower;
}

// Adds up what the player's finished buildings allow for a limited type. Returns -1, meaning no
// limit, for other types or an unknown clan. These limits are separate from m_TypeLimits, which
// this method does not read.
int32_t BuildingManager::GetBuildLimit(int32_t player, int32_t type) {
    using namespace buildingmanager_internal;
    int32_t first, last, expansionType;
    if (!IsLimitedType(type) || !ClanRange(PlayerClan(player), first, last, expansionType)) return -1;
    int32_t limit = 0;
    auto add = [&](int32_t t) {
        const Data_Buildings* pRow = FindBuildingType(t);
        // A raising type counts once however many the player owns. With three buildings of a type
        // that raises by 2 and one of a type that raises by 1, the limit is 3, not 7.
        if (pRow && pRow->m_LimitRaisedType == type && GetBuildingCountWithTransform(player, t) > 0) limit += pRow->m_LimitRaise;
    };
    for (int32_t t = first; t <= last; ++t) add(t);
    if (IsExpansionGame()) add(expansionType);
    return limit;
}

int BuildingManager::CanBuildAnother(int32_t player, int32_t type) {
    // Compared as unsigned so that the limit -1 becomes 4294967295 and the answer for an unlimited
    // type is yes.
    const uint32_t count = uint32_t(GetBuildingCount(player, type) + CountUnderConstruction(player, type));
    return count < uint32_t(GetBuildLimit(player, type));
}

int32_t BuildingManager::GetRemainingBuildable(int32_t player, int32_t type) {
    const int32_t limit = GetBuildLimit(player, type);
    const int32_t count = GetBuildingCount(player, type) + CountUnderConstruction(player, type);
    // Also unsigned, so -1 passes as a huge limit and is returned as -1 below. A limit of 3 with 1
    // building gives 2, and with 5 buildings gives 0 instead of a negative number.
    if (uint32_t(count) >= uint32_t(limit)) return 0;
    if (limit == -1) return -1;
    return limit - count;
}

// Fills the list with the clan's types that would raise this limit and that the player does not
// yet have, sorted by rising m_AIRequiredCount. The list is emptied first, so it is empty whenever
// the result is 0.
int BuildingManager::ListLimitRaisingTypes(int32_t player, int32_t type, K_List<int32_t>& list) {
    using namespace buildingmanager_internal;
    list.RemoveAll();
    int32_t first, last, expansionType;
    if (!IsLimitedType(type) || !ClanRange(PlayerClan(player), first, last, expansionType)) return 0;
    auto consider = [&](int32_t t) {
        const Data_Buildings* pRow = FindBuildingType(t);
        if (!pRow || pRow->m_LimitRaisedType != type ||
            GetBuildingCountWithTransform(player, t) > 0)
            return;
        // Inserts before the first listed type whose count is as high or higher, so on a tie the
        // later type goes in front. Types 10, 12 and 14 with counts 2, 5 and 2 end up as 14, 10,
        // 12.
        for (K_List<int32_t>::Node* pNode = list.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
            const Data_Buildings* pListed = FindBuildingType(pNode->m_Data);
            if (pListed && pListed->m_AIRequiredCount >= pRow->m_AIRequiredCount) {
                list.InsertBefore(t, pNode);
                return;
            }
        }
        list.AddTail(t);
    };
    for (int32_t t = first; t <= last; ++t) consider(t);
    if (IsExpansionGame()) consider(expansionType);
    return list.GetCount() != 0;
}

// The bit-count test lets the three drawn-mark methods be called before Init and after Shutdown
// without effect.
void BuildingManager::ClearDrawnMarks() {
    if (m_DrawnMarks.GetBitCount()) m_DrawnMarks.ClearAll();
}
void BuildingManager::MarkDrawn(const Building* pBuilding) {
    // Marks are kept by slot and ignore the generation, so a new building in a reused slot
    // inherits the old mark until the marks are cleared.
    if (pBuilding && m_DrawnMarks.GetBitCount()) m_DrawnMarks.Set(GetHandleSlot(pBuilding->GetHandle()));
}
int BuildingManager::IsDrawn(const Building* pBuilding) const {
    return pBuilding && m_DrawnMarks.GetBitCount() && m_DrawnMarks.Test(GetHandleSlot(pBuilding->GetHandle()));
}

// Chains a checksum over the first finished building of each player and type. Since the value
// feeds into the next step, the loop order is part of the result, and so is the chain order:
// MoveToEndOfTypeList can change which building is read.
uint32_t BuildingManager::ComputeSyncChecksum(int writeToLog) {
    uint32_t value = 0;
    uint8_t bytes[kBuildingSyncRecordSize];
    for (int32_t p = 0; p < kBuildingPlayerCount; ++p)
        for (int32_t t = 0; t < kBuildingTypeCount; ++t) {
            const Building* pFirst = m_Completed[p][t].m_pFirst;
            if (!pFirst) continue;
            BuildingSyncRecord record;
            record.Fill(*pFirst);
            record.Write(bytes);
            // Logging replaces the calculation, so a logging call writes the same records and
            // returns 0. The leading :: on the other branch picks the global function, which this
            // method's own name would otherwise hide.
            if (writeToLog) Log::WriteDataRecord(kBuildingLogRecordKind, bytes, kBuildingSyncRecordSize);
            else value = ::ComputeSyncChecksum(bytes, kBuildingSyncRecordSize, value);
        }
    return writeToLog ? 0 : value;
}
