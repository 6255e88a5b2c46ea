/*
 * Keeps a fixed pool of units and the lists that index it. A slot is on the free list or the
 * active list; an active unit is also on its owner's list and, until it is unlinked, on one list
 * by type or, for peasants, by job. Init builds the pool, CreateUnit takes and links a slot,
 * UpdateAll runs the turn and releases units gone inactive, and FreeUnit releases one at once. The
 * queries read the lists and depend on their order, as do the sync value and the handles given
 * out, so peers must make the same changes in the same order.
 */
#include "units/UnitManager.h"

#include "units/ArrivalTests.h"
#include "units/UnitOrderSyncRecord.h"

#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Memory.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/OrderManager.h"
#include "units/PlayerSelections.h"
#include "units/Projectile.h"
#include "units/ProjectileManager.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "units/UnitSyncImage.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

#include <new>

namespace unitmanager_internal {

// Only these four count as peasants for the type queries: a peasant's own type list is never
// filled, so the queries go to its job lists. 36 is a peasant too (Unit::IsPeasant), and without
// it here every count of 36 would read its always-empty type list.
int IsPeasantQueryType(int32_t type) {
    return IsPeasantType(type);
}

int ValidPlayer(int32_t player) {
    return player >= 0 && player < kUnitPlayerCount;
}

int ValidType(int32_t type) {
    return type >= 0 && type < kUnitTypeCount;
}

// The id bits above the kind for a slot whose next generation is the saved handle.
uint32_t SavedHandleId(int32_t handle) {
    // The handle fills the id's upper 16 bits, with the slot kept and the generation stepped back
    // by one. The unsigned subtraction is masked again, so generation 0 wraps to the highest one.
    const uint32_t h = uint32_t(handle) & 0xFFFF;
    const uint32_t previous = ((h & kHandleGenerationMask) - kHandleGenerationStep) & kHandleGenerationMask;
    return (previous | (h & kHandleSlotMask)) << 16;
}

// The unit must be on no type or job list, since its links are overwritten here; LinkToTypeList
// checks that. New members go to the tail, so a list runs in the order its units were linked.
void Append(UnitListHead& head, Unit* pUnit) {
    pUnit->m_pTypeNext = nullptr;
    pUnit->m_pTypePrev = head.m_pLast;
    if (head.m_pLast)
        head.m_pLast->m_pTypeNext = pUnit;
    else
        head.m_pFirst = pUnit;
    head.m_pLast = pUnit;
    ++head.m_Count;
    pUnit->m_pTypeListHead = &head;
}

// `head` must be the list the unit is really on, or another list's ends and count change. A
// missing neighbour marks the unit as first or last, and then the head's own pointer moves; a sole
// member leaves both ends null.
void Unlink(UnitListHead& head, Unit* pUnit) {
    if (pUnit->m_pTypePrev)
        pUnit->m_pTypePrev->m_pTypeNext = pUnit->m_pTypeNext;
    else
        head.m_pFirst = pUnit->m_pTypeNext;
    if (pUnit->m_pTypeNext)
        pUnit->m_pTypeNext->m_pTypePrev = pUnit->m_pTypePrev;
    else
        head.m_pLast = pUnit->m_pTypePrev;
    --head.m_Count;
    pUnit->m_pTypeNext = pUnit->m_pTypePrev = nullptr;
    pUnit->m_pTypeListHead = nullptr;
}

int QualifiesAsIdle(Unit* pUnit, int peasant) {
    // Job 2 rules a unit out even when IsIdle holds.
    if (!pUnit->IsIdle() || pUnit->IsDeadOrDying() || pUnit->m_Job == 2) return 0;
    // Only a peasant is passed over for being garrisoned; a garrisoned unit of another type still
    // counts as idle.
    if (peasant && pUnit->m_Garrisoned) return 0;
    return 1;
}

// The world model's view of the units (the fog of war walks them per player). The cursor of a
// walk is the pool slot of the unit it stands on, -1 at the end.
class UnitWorldSeam : public UnitSeam {
public:
    SightObject* GetFirstPlayerUnit(int player, int& cursor) override {
        K_List<Unit*>::Node* pNode = nullptr;
        return Step(gUnitManager.GetFirstPlayerUnit(player, pNode), cursor);
    }
    SightObject* GetNextPlayerUnit(int player, int& cursor) override {
        // GetUnitByIndex returns free slots too, and the unit may have changed owner since the
        // last call. A unit without a player node or with another owner therefore ends the walk
        // instead of leading into a different list.
        Unit* pCurrent = cursor >= 0 ? gUnitManager.GetUnitByIndex(uint32_t(cursor)) : nullptr;
        if (!pCurrent || pCurrent->m_Player != player || !pCurrent->m_pPlayerNode) {
            cursor = -1;
            return nullptr;
        }
        K_List<Unit*>::Node* pNext = pCurrent->m_pPlayerNode->m_pNext;
        return Step(pNext ? pNext->m_Data : nullptr, cursor);
    }
    // The magic objects' walk: the cursor is the index in the player's list.
    SightObject* GetFirstPlayerMagicObject(int player, int& cursor) override {
        cursor = 0;
        return gMagicObjectManager.GetPlayerMagicObject(player, 0);
    }
    SightObject* GetNextPlayerMagicObject(int player, int& cursor) override {
        if (cursor < 0) return nullptr;
        MagicObject* pNext = gMagicObjectManager.GetPlayerMagicObject(player, uint32_t(++cursor));
        if (!pNext) cursor = -1;
        return pNext;
    }
    // The casts here are unchecked: the object must be a unit, although the magic objects' walk
    // hands out SightObject pointers as well.
    int GetUnitPlayer(SightObject* pUnit) override { return static_cast<Unit*>(pUnit)->m_Player; }
    int IgnoresCover(SightObject* pUnit) override {
        return static_cast<Unit*>(pUnit)->KeepsSightInCover();
    }
    int IsInactive(SightObject* pUnit) override { return static_cast<Unit*>(pUnit)->IsInactive(); }
    SightObject* GetUnitByHandle(uint16_t handle) override { return ::GetUnitByHandle(handle, 0); }
    // The replicated selection, never the local one: a live building, or a unit still active.
    int HasSelection(int player) override {
        PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
        if (selections.GetPlayerSelectedBuilding(player) != kNoHandle) return 1;
        K_List<Unit*>::Node* pCursor = nullptr;
        for (Unit* pUnit = selections.GetFirstSelectedUnit(player, pCursor); pUnit;
             pUnit = selections.GetNextSelectedUnit(player, pCursor))
            if (!pUnit->IsInactive()) return 1;
        return 0;
    }
    // Boulder debris and the fire a burning static object throws are the projectile manager's.
    Projectile* CreateProjectile(int32_t type, int player, uint16_t source, int32_t mode) override {
        return gProjectileManager.CreateProjectile(type, player, source, mode, 0.0f);
    }
    void LaunchProjectile(Projectile* pProjectile, const K_Vector3& start,
                          const K_Vector3& velocity) override {
        if (pProjectile) pProjectile->Launch(start, velocity);
    }

private:
    // Turns a unit into the cursor its walk keeps. A slot number stays meaningful when the unit is
    // released between two calls, where a list node would dangle.
    static SightObject* Step(Unit* pUnit, int& cursor) {
        cursor = pUnit ? int(GetHandleSlot(pUnit->GetHandle())) : -1;
        return pUnit;
    }
};

UnitWorldSeam gWorldSeam;
// What gWorldSeams held before Init; Shutdown puts it back.
UnitSeam* gpPreviousWorldSeam = nullptr;

GlobalSlot<UnitManager> sUnitManager;

} // namespace unitmanager_internal

// The reference is bound to the slot's storage at compile time, so its address is fixed from the
// start, but the manager behind it exists only between BuildUnitManager and DestroyUnitManager.
constinit UnitManager& gUnitManager = unitmanager_internal::sUnitManager.m_Object;

void unit_manager_globals::BuildUnitManager() {
    BuildGlobalSlot<UnitManager, unitmanager_internal::sUnitManager>();
}

void unit_manager_globals::DestroyUnitManager() {
    DestroyGlobalSlot<UnitManager, unitmanager_internal::sUnitManager>();
}

// Sets up empty lists and zeroed tables only. The pool comes with Init; until then GetUnitByIndex
// gives null and CreateUnit refuses.
UnitManager::UnitManager()
    : m_SilhouettesEnabled(1), m_UnreachableTeleportingAllowed(0), m_pUnits(nullptr),
      m_ActiveList(kUnitPoolSize, kUnitPoolSize), m_FreeList(kUnitPoolSize, kUnitPoolSize),
      m_LastAIStepTime(0), m_Releasing(0), m_ActiveSerial(0), m_Initialised(0) {
    for (K_List<Unit*>& list : m_PlayerLists) list.Init(200, 50);
    ResetLists();
    for (float& v : m_MeanDamageValues) v = 0.0f;
    for (auto& table : m_MovementTables)
        for (float& v : table) v = 0.0f;
}

UnitManager::~UnitManager() {
    // Does nothing when Init never ran or Shutdown was already called.
    Shutdown();
}

// Clears the heads but not the links inside the units, so it is called once the units have been
// freed. A unit still linked would keep an m_pTypeListHead whose list no longer knows it.
void UnitManager::ResetLists() {
    NoteUnitStateChange();
    for (auto& row : m_TypeLists)
        for (UnitListHead& head : row) head = UnitListHead{nullptr, nullptr, 0, 0};
    for (auto& row : m_JobLists)
        for (UnitListHead& head : row) head = UnitListHead{nullptr, nullptr, 0, 0};
}

// Returns 1 when already set up, and 0 when the pool cannot be allocated, in which case it can be
// called again. The type rows must be loaded before, because the mean values are read once here
// and a type without a row gets 0.
int UnitManager::Init() {
    if (m_Initialised) return 1;
    void* pMemory = K_Alloc(sizeof(Unit) * kUnitPoolSize);
    if (!pMemory) return 0;
    m_pUnits = static_cast<Unit*>(pMemory);
    // K_Alloc gives raw memory, so each unit is constructed in place; Shutdown calls the
    // destructors by hand to match.
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) new (&m_pUnits[i]) Unit();
    // Set before Reset, which returns at once on a manager that is not initialised.
    m_Initialised = 1;
    unitmanager_internal::gpPreviousWorldSeam = gWorldSeams.m_pUnits;
    gWorldSeams.m_pUnits = &unitmanager_internal::gWorldSeam;
    Reset();
    // The mean of the six per-damage-kind multipliers of each type's row.
    for (int32_t t = 0; t < kUnitTypeCount; ++t) {
        const Data_Units* pRow = gDatLoader.FindUnitsRecord(t);
        // Multipliers of 1.0, 1.0, 0.5, 1.5, 2.0 and 0.0 add up to 6.0 and give a mean of 1.0.
        m_MeanDamageValues[t] =
            pRow ? (pRow->m_DamageMultiplierKind1 + pRow->m_DamageMultiplierKind5 +
                    pRow->m_DamageMultiplierKind0 + pRow->m_DamageMultiplierKind3 +
                    pRow->m_DamageMultiplierKind2 + pRow->m_DamageMultiplierKind4) /
                       6.0f
                 : 0.0f;
    }
    return 1;
}

// Readies the pool for a new game. Live units go through FreeUnit first, so that selections and
// towers let go of them before their slots are wiped.
void UnitManager::Reset() {
    if (!m_Initialised) return;
    RegisterUnitArrivalTests();
    while (m_ActiveList.GetCount()) FreeUnit(m_ActiveList.GetHeadNode()->m_Data);
    // Every slot back to the free list in index order, so that each game hands out the same
    // handles in the same order as a fresh process.
    m_FreeList.RemoveAll();
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) {
        Unit& unit = m_pUnits[i];
        unit.InitId(i, kObjectKindUnit);
        unit.ResetState();
        unit.m_Released = 1;
        unit.m_pTypeNext = unit.m_pTypePrev = nullptr;
        unit.m_pTypeListHead = nullptr;
        // m_pActiveNode is the slot's node in whichever list holds it, free or active, so the slot
        // can be taken out without a search.
        unit.m_pActiveNode = m_FreeList.AddTail(&unit);
        unit.m_pPlayerNode = nullptr;
    }
    for (K_List<Unit*>& list : m_PlayerLists) list.RemoveAll();
    ResetLists();
    // The AI interval starts anew, so the time of the last game's final step does not decide when
    // the first one falls in this game.
    m_LastAIStepTime = gGameTimer.GetGameTime();
    // A script's variant locks hold for its own game: the next one chooses among every variant,
    // as a peer that started afresh does.
    Unit::UnlockIdleVariants();
    Unit::UnlockReadyVariants();
}

// Units are freed while the pool still stands, then destroyed. The lists are emptied because their
// entries point into the block just released. Init can build everything again afterwards.
void UnitManager::Shutdown() {
    if (!m_Initialised) return;
    while (m_ActiveList.GetCount()) FreeUnit(m_ActiveList.GetHeadNode()->m_Data);
    for (uint32_t i = 0; i < kUnitPoolSize; ++i) m_pUnits[i].~Unit();
    K_Free(m_pUnits);
    m_pUnits = nullptr;
    m_ActiveList.RemoveAll();
    m_FreeList.RemoveAll();
    for (K_List<Unit*>& list : m_PlayerLists) list.RemoveAll();
    ResetLists();
    // A seam that someone else installed after Init stays in place.
    if (gWorldSeams.m_pUnits == &unitmanager_internal::gWorldSeam)
        gWorldSeams.m_pUnits = unitmanager_internal::gpPreviousWorldSeam;
    m_Initialised = 0;
}

// Returns null, with no list changed, when the units or the orders have run out, when the player,
// type or type row is not valid, when a given handle does not name a free slot, or when Unit::Init
// fails. With handle -1 it takes the head of the free list; otherwise the unit gets exactly the
// handle asked for.
Unit* UnitManager::CreateUnit(int32_t type, int32_t player, const K_Vector3& position,
                              const K_Quaternion& rotation, int32_t handle) {
    using namespace unitmanager_internal;
    if (!m_Initialised || !m_FreeList.GetCount()) return nullptr;
    if (gOrderManager.GetFreeCount() == 0) return nullptr;
    if (!ValidPlayer(player) || !ValidType(type) || !gDatLoader.FindUnitsRecord(type))
        return nullptr;
    Unit* pUnit;
    const uint32_t freeId = handle == -1 ? 0 : SavedHandleId(handle);
    if (handle == -1) {
        pUnit = m_FreeList.GetHeadNode()->m_Data;
    } else {
        // The handle 0 never names a live unit; a handle is 16 bits.
        if (handle <= 0 || handle > 0xFFFF) return nullptr;
        const uint32_t slot = GetHandleSlot(uint32_t(handle));
        if (slot >= kUnitPoolSize) return nullptr;
        pUnit = &m_pUnits[slot];
        // A slot that holds a unit is refused, since initialising it again would overwrite that
        // unit while lists still point to it.
        if (pUnit->m_Type != -1 || !pUnit->m_Released) return nullptr;
    }
    // A saved unit's slot is set one generation before its handle, so that Unit::Init acquires
    // exactly the saved handle and everything it registers by handle sees that one.
    const uint32_t keptId = pUnit->m_Id;
    if (handle != -1) pUnit->m_Id = freeId | (keptId & 0xFFFF);
    if (!pUnit->Init(type, player, position, rotation)) {
        pUnit->m_Id = keptId;
        return nullptr;
    }
    NoteUnitStateChange();
    // The slot leaves the free list only once Init has succeeded, so the failure path above has no
    // list to repair.
    m_FreeList.Remove(pUnit->m_pActiveNode);
    pUnit->m_pActiveNode = m_ActiveList.AddTail(pUnit);
    // Serials rise while nodes join at the tail, which keeps the active list in rising serial
    // order; FirstActiveAfter depends on that.
    pUnit->m_ActiveSerial = ++m_ActiveSerial;
    LinkToTypeList(pUnit);
    pUnit->m_pPlayerNode = m_PlayerLists[player].AddTail(pUnit);
    // An animal is first linked under the player asked for and then handed over, so its lists and
    // its colour change in the same way as in any other change of owner.
    if (IsAnimalType(type) && player != kAnimalPlayer) SetUnitPlayer(pUnit, kAnimalPlayer);
    ComputeTypeMovement(pUnit);
    return pUnit;
}

// The last step shared by FreeUnit and UpdateAll; both unlink the type list before it. The owner's
// node and the active node go before Release. The slot joins the free list's tail, so it is reused
// only after the slots already waiting there.
void UnitManager::ReleaseSlot(Unit* pUnit) {
    NoteUnitStateChange();
    const int32_t owner = pUnit->m_Player;
    if (pUnit->m_pPlayerNode && unitmanager_internal::ValidPlayer(owner))
        m_PlayerLists[owner].Remove(pUnit->m_pPlayerNode);
    pUnit->m_pPlayerNode = nullptr;
    m_ActiveList.Remove(pUnit->m_pActiveNode);
    pUnit->Release();
    pUnit->m_pActiveNode = m_FreeList.AddTail(pUnit);
}

// Frees a unit at once, without waiting for it to become inactive. A null or already released unit
// is ignored, so a second call does nothing. Selections and the tower are dealt with first, while
// the unit is still whole.
void UnitManager::FreeUnit(Unit* pUnit) {
    if (!pUnit || pUnit->m_Released || !pUnit->m_pActiveNode) return;
    // While this is set SetUnitPlayer refuses, so nothing called from here can link the unit to an
    // owner's lists while it is leaving them.
    m_Releasing = 1;
    gUnitSeams.m_pPlayers->DeselectLocalSilently(pUnit);
    gUnitSeams.m_pPlayers->RemoveFromPlayerSelections(pUnit);
    if (pUnit->m_Garrisoned) {
        gUnitSeams.m_pBuildings->LeaveTower(pUnit);
        pUnit->m_Garrisoned = 0;
    }
    UnlinkFromTypeList(pUnit);
    ReleaseSlot(pUnit);
    m_Releasing = 0;
}

// Goes by the unit's present owner, type and job, so it tells where a unit belongs. Where it is
// linked now is m_pTypeListHead, and the two differ after a change until the unit is linked again.
UnitListHead* UnitManager::HeadFor(const Unit* pUnit) {
    using namespace unitmanager_internal;
    if (!ValidPlayer(pUnit->m_Player)) return nullptr;
    if (pUnit->IsPeasant()) {
        // A job outside the range, such as -1, falls to list 0, so the peasant is still found and
        // counted.
        const int32_t job = pUnit->m_Job >= 0 && pUnit->m_Job < kPeasantJobCount ? pUnit->m_Job : 0;
        return &m_JobLists[pUnit->m_Player][job];
    }
    if (!ValidType(pUnit->m_Type)) return nullptr;
    return &m_TypeLists[pUnit->m_Player][pUnit->m_Type];
}

void UnitManager::UnlinkFromTypeList(Unit* pUnit) {
    NoteUnitStateChange();
    // Membership is the unit's own record of its list: a dying unit already out of its list, or
    // one whose type or job changed since it was linked, unlinks from where it really is.
    if (!pUnit->m_pTypeListHead) return;
    unitmanager_internal::Unlink(*pUnit->m_pTypeListHead, pUnit);
}

// Does nothing for a unit already on a list. A change of type or job therefore moves the unit only
// if it is unlinked and then linked again.
void UnitManager::LinkToTypeList(Unit* pUnit) {
    NoteUnitStateChange();
    if (pUnit->m_pTypeListHead) return;
    UnitListHead* pHead = HeadFor(pUnit);
    if (pHead) unitmanager_internal::Append(*pHead, pUnit);
}

// Handles the owner's list and the colour; the type lists are left to SetUnitPlayer. The old list
// is found through m_Player, so the node must come out before that field changes.
void UnitManager::MovePlayerList(Unit* pUnit, int32_t player) {
    NoteUnitStateChange();
    using namespace unitmanager_internal;
    if (!ValidPlayer(player)) return;
    if (pUnit->m_pPlayerNode && ValidPlayer(pUnit->m_Player))
        m_PlayerLists[pUnit->m_Player].Remove(pUnit->m_pPlayerNode);
    pUnit->m_Player = player;
    pUnit->m_pPlayerNode = m_PlayerLists[player].AddTail(pUnit);
    pUnit->m_ColourIndex = gUnitSeams.m_pPlayers->GetColourIndex(player);
    gUnitSeams.m_pPresentation->ApplySkinAndColour(pUnit, pUnit->m_ColourIndex);
}

// Linking comes after the move because HeadFor reads the new m_Player. Giving a unit to the owner
// it already has still moves it to the tail of its lists, which changes the order of later walks.
void UnitManager::SetUnitPlayer(Unit* pUnit, int32_t player) {
    if (m_Releasing || !pUnit || !unitmanager_internal::ValidPlayer(player)) return;
    const int wasLinked = pUnit->m_pTypeListHead != nullptr;
    UnlinkFromTypeList(pUnit);
    MovePlayerList(pUnit, player);
    // A unit that had left its type list (dying) stays out of the new owner's.
    if (wasLinked || !pUnit->IsDeadOrDying()) LinkToTypeList(pUnit);
}

// Runs one turn: view flags, AI timing, PreUpdate for the active units, then each unit's Update
// and the release of those gone inactive. PreUpdate has its own pass, so it is done for the units
// active at that point before the first Update runs.
void UnitManager::UpdateAll(uint32_t time) {
    for (K_List<Unit*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext) {
        p->m_Data->m_InViewLastTurn = p->m_Data->m_InView;
        p->m_Data->m_InView = 0;
    }
    K_List<WorldObject*>& visible = gObjectGridTree.GetVisibleList(kVisibleUnits);
    // The visible list holds world objects, so the kind is checked before the cast. The flags were
    // cleared above, so a unit not listed here counts as out of view this turn.
    for (K_List<WorldObject*>::Node* p = visible.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->GetKind() == kObjectKindUnit) static_cast<Unit*>(p->m_Data)->m_InView = 1;

    int aiStep = 0;
    // With the last step at 10000, a time of 12000 is still too early and 12001 starts a new one.
    // The next interval then counts from the present time.
    if (gGameTimer.GetTimeSince(m_LastAIStepTime) > 2000) {
        m_LastAIStepTime = gGameTimer.GetGameTime();
        gUnitSeams.m_pPlayers->BeginAIUnitStep();
        aiStep = 1;
    }
    // Cleared before the walk, which sets the flag again for each owner that still has a living
    // unit.
    gUnitSeams.m_pPlayers->ClearLivingUnitFlags();

    for (K_List<Unit*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        p->m_Data->PreUpdate(time);
    // A unit's own update writes its orders in place too (a peasant's trip, a captive's release):
    // every update counts as a change for readers of the units' standing.
    NoteUnitStateChange();

    // A unit may leave the active list during its own update, and may free others (FreeUnit)
    // during it. The walk reads the next node only after the update, so a unit freed by another
    // is passed over; when the running unit itself left, the walk goes on with the first unit
    // created after it. Units created during the pass join at the tail and run this turn.
    K_List<Unit*>::Node* pNode = m_ActiveList.GetHeadNode();
    while (pNode) {
        Unit* pUnit = pNode->m_Data;
        // Copied before Update, because the unit may be released there and its slot given to a new
        // unit at once. m_Released would then look normal; only the different serial shows that
        // this is another unit.
        const uint32_t serial = pUnit->m_ActiveSerial;
        pUnit->Update(time);
        NoteUnitStateChange();
        if (pUnit->m_Released || pUnit->m_ActiveSerial != serial) {
            pNode = FirstActiveAfter(serial);
            continue;
        }
        // Read after Update, so a unit that changed hands during it counts for its new owner.
        const int32_t owner = pUnit->m_Player;
        if (!pUnit->IsDeadOrDying()) {
            gUnitSeams.m_pPlayers->SetLivingUnitFlag(owner);
            if (aiStep) gUnitSeams.m_pPlayers->ObserveUnitForAI(pUnit);
        }
        // Taken before ReleaseSlot, which removes pNode from the active list.
        K_List<Unit*>::Node* pNext = pNode->m_pNext;
        if (pUnit->IsInactive()) {
            gUnitSeams.m_pPlayers->RemoveFromPlayerSelections(pUnit);
            if (pUnit->m_CachedSight) gUnitSeams.m_pSight->InvalidateUnitSight(owner);
            UnlinkFromTypeList(pUnit);
            ReleaseSlot(pUnit);
        }
        pNode = pNext;
    }
}

// Depends on the rising serials: if the unit with serial 7 left and 3, 9 and 12 remain, the node
// of 9 is returned. Null means that nothing newer exists, which ends the walk in UpdateAll.
K_List<Unit*>::Node* UnitManager::FirstActiveAfter(uint32_t serial) {
    for (K_List<Unit*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->m_ActiveSerial > serial) return p;
    return nullptr;
}

// With `write` the images go to the log and the result is 0; without it they are folded into one
// value. Each checksum starts from the one before, so the order of units in a player's list
// matters as much as their contents.
uint32_t UnitManager::ComputeSyncValue(int write) {
    uint32_t value = 0;
    UnitSyncImage image;
    for (int32_t player = 0; player < kUnitPlayerCount; ++player) {
        if (!GetPlayerSeam().IsPlayerActive(player)) continue;
        for (K_List<Unit*>::Node* p = m_PlayerLists[player].GetHeadNode(); p; p = p->m_pNext) {
            p->m_Data->BuildSyncImage(image);
            if (write)
                image.WriteToLog();
            else
                value = image.Checksum(value);
            value = FoldOrderImages(*p->m_Data, write, value);
        }
    }
    return value;
}

// Returns free slots as well, so the caller must check that the slot holds a unit. Null comes only
// from an index outside the pool or while no pool exists.
Unit* UnitManager::GetUnitByIndex(uint32_t index) {
    if (!m_pUnits || index >= kUnitPoolSize) return nullptr;
    return &m_pUnits[index];
}

// The cursor is the node the walk stands on, so it is usable only while that unit stays on this
// player's list.
Unit* UnitManager::GetFirstPlayerUnit(int32_t player, K_List<Unit*>::Node*& cursor) {
    if (!unitmanager_internal::ValidPlayer(player)) {
        cursor = nullptr;
        return nullptr;
    }
    cursor = m_PlayerLists[player].GetHeadNode();
    return cursor ? cursor->m_Data : nullptr;
}

Unit* UnitManager::GetNextPlayerUnit(int32_t player, K_List<Unit*>::Node*& cursor) {
    if (!unitmanager_internal::ValidPlayer(player) || !cursor) {
        cursor = nullptr;
        return nullptr;
    }
    cursor = cursor->m_pNext;
    return cursor ? cursor->m_Data : nullptr;
}

int32_t UnitManager::GetPlayerUnitCount(int32_t player) const {
    return unitmanager_internal::ValidPlayer(player) ? int32_t(m_PlayerLists[player].GetCount()) : 0;
}

UnitListHead* UnitManager::GetTypeListHead(int32_t player, int32_t type) {
    using namespace unitmanager_internal;
    return ValidPlayer(player) && ValidType(type) ? &m_TypeLists[player][type] : nullptr;
}

UnitListHead* UnitManager::GetJobListHead(int32_t player, int32_t job) {
    using namespace unitmanager_internal;
    return ValidPlayer(player) && job >= 0 && job < kPeasantJobCount ? &m_JobLists[player][job]
                                                                     : nullptr;
}

// For peasants the job lists are tried in rising order, so the result is the first unit of the
// lowest filled job, which need not be the peasant linked earliest.
Unit* UnitManager::GetFirstUnitOfType(int32_t player, int32_t type) {
    if (unitmanager_internal::IsPeasantQueryType(type)) {
        for (int32_t job = 0; job < kPeasantJobCount; ++job)
            if (Unit* pUnit = GetFirstUnitOfJob(player, job)) return pUnit;
        return nullptr;
    }
    UnitListHead* pHead = GetTypeListHead(player, type);
    return pHead ? pHead->m_pFirst : nullptr;
}

// Tries the jobs from the highest down, which makes it the unit GetNthUnitOfType gives for the
// count minus one.
Unit* UnitManager::GetLastUnitOfType(int32_t player, int32_t type) {
    if (unitmanager_internal::IsPeasantQueryType(type)) {
        for (int32_t job = kPeasantJobCount - 1; job >= 0; --job)
            if (Unit* pUnit = GetLastUnitOfJob(player, job)) return pUnit;
        return nullptr;
    }
    UnitListHead* pHead = GetTypeListHead(player, type);
    return pHead ? pHead->m_pLast : nullptr;
}

int UnitManager::HasUnitOfType(int32_t player, int32_t type) {
    return CountUnitsOfType(player, type) != 0;
}

int32_t UnitManager::CountUnitsOfType(int32_t player, int32_t type) {
    if (unitmanager_internal::IsPeasantQueryType(type)) {
        int32_t count = 0;
        for (int32_t job = 0; job < kPeasantJobCount; ++job) count += CountUnitsOfJob(player, job);
        return count;
    }
    UnitListHead* pHead = GetTypeListHead(player, type);
    return pHead ? pHead->m_Count : 0;
}

// Treats a peasant's job lists as one long list. With 3, 0 and 4 units in the first three jobs, n
// = 4 becomes 1 after the first list, stays 1 after the empty one and gives the second unit of the
// third. A negative n, or one not below the total, gives null.
Unit* UnitManager::GetNthUnitOfType(int32_t player, int32_t type, int32_t n) {
    if (n < 0) return nullptr;
    if (unitmanager_internal::IsPeasantQueryType(type)) {
        for (int32_t job = 0; job < kPeasantJobCount; ++job) {
            UnitListHead* pHead = GetJobListHead(player, job);
            if (!pHead) return nullptr;
            if (n < pHead->m_Count) {
                Unit* pUnit = pHead->m_pFirst;
                while (n--) pUnit = pUnit->m_pTypeNext;
                return pUnit;
            }
            n -= pHead->m_Count;
        }
        return nullptr;
    }
    UnitListHead* pHead = GetTypeListHead(player, type);
    if (!pHead || n >= pHead->m_Count) return nullptr;
    Unit* pUnit = pHead->m_pFirst;
    while (n--) pUnit = pUnit->m_pTypeNext;
    return pUnit;
}

int32_t UnitManager::CountUnitsOfJob(int32_t player, int32_t job) {
    UnitListHead* pHead = GetJobListHead(player, job);
    return pHead ? pHead->m_Count : 0;
}

Unit* UnitManager::GetFirstUnitOfJob(int32_t player, int32_t job) {
    UnitListHead* pHead = GetJobListHead(player, job);
    return pHead ? pHead->m_pFirst : nullptr;
}

Unit* UnitManager::GetLastUnitOfJob(int32_t player, int32_t job) {
    UnitListHead* pHead = GetJobListHead(player, job);
    return pHead ? pHead->m_pLast : nullptr;
}

// Looks at the type list alone, without turning to the job lists, so a peasant has to be looked up
// with IsInJobList. Only pointers are compared, and the unit itself is not read.
int UnitManager::IsInTypeList(int32_t player, int32_t type, const Unit* pUnit) {
    UnitListHead* pHead = GetTypeListHead(player, type);
    for (Unit* p = pHead ? pHead->m_pFirst : nullptr; p; p = p->m_pTypeNext)
        if (p == pUnit) return 1;
    return 0;
}

int UnitManager::IsInJobList(int32_t player, int32_t job, const Unit* pUnit) {
    UnitListHead* pHead = GetJobListHead(player, job);
    for (Unit* p = pHead ? pHead->m_pFirst : nullptr; p; p = p->m_pTypeNext)
        if (p == pUnit) return 1;
    return 0;
}

// Dying units stay on their owner's list until their slot is released, which is why they can be
// counted here.
int32_t UnitManager::CountDeadOrDying(int32_t player) {
    if (!unitmanager_internal::ValidPlayer(player)) return 0;
    int32_t count = 0;
    for (K_List<Unit*>::Node* p = m_PlayerLists[player].GetHeadNode(); p; p = p->m_pNext)
        count += p->m_Data->IsDeadOrDying() ? 1 : 0;
    return count;
}

// Units docked or inside buildings are added to those on the player's list, and horses and herd
// animals are taken off. With 20 units on the list, 3 of them horses, 2 docked and 1 building
// occupied, the result is 20 + 2 + 1 - 3 = 20. Dying units count until they are released.
int32_t UnitManager::GetPopulation(int32_t player) {
    if (!unitmanager_internal::ValidPlayer(player)) return 0;
    int32_t population = int32_t(m_PlayerLists[player].GetCount());
    population += gUnitSeams.m_pBuildings->CountDockedForPlayer(player);
    population += gUnitSeams.m_pBuildings->CountBuildingsWithUnitInside(player);
    for (K_List<Unit*>::Node* p = m_PlayerLists[player].GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->m_Type == kUnitTypeHorse || p->m_Data->m_Type == kUnitTypeHerdAnimal)
            --population;
    return population;
}

float UnitManager::GetMeanDamageValue(int32_t type) {
    return unitmanager_internal::ValidType(type) ? m_MeanDamageValues[type] : 0.0f;
}

// A type without a row gives 0, which cannot be told from a row whose flag is 0.
int32_t UnitManager::GetTypeWord420(int32_t type) {
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    return pRow ? pRow->m_ActionFlag : 0;
}

// Peasants are searched in job 0 only. The list's round robin is left alone, so this query changes
// nothing for FindNextIdleUnit.
Unit* UnitManager::FindFirstIdleUnit(int32_t player, int32_t type) {
    const int peasant = unitmanager_internal::IsPeasantQueryType(type);
    UnitListHead* pHead = peasant ? GetJobListHead(player, 0) : GetTypeListHead(player, type);
    for (Unit* p = pHead ? pHead->m_pFirst : nullptr; p; p = p->m_pTypeNext)
        if (unitmanager_internal::QualifiesAsIdle(p, peasant)) return p;
    return nullptr;
}

void UnitManager::SelectAllIdlePeasants(SelectionManager& selection) {
    // The old selection goes before the search, so when there is no idle peasant nothing stays
    // selected.
    selection.DeselectBuilding(0);
    selection.DeselectAllUnits();
    const int32_t player = selection.GetLocalPlayer();
    Unit* pFirst = FindFirstIdleUnit(player, 5);
    if (!pFirst) return;
    selection.SelectUnit(pFirst);
    // The key walks from where the list's round robin stands with a cursor of its own: the
    // list's position belongs to the game, which a local key must not move.
    const UnitListHead* pHead = GetJobListHead(player, 0);
    int32_t cursor = pHead ? pHead->m_RoundRobin : 0;
    // The round robin comes back to the first; a bound keeps a list changed meanwhile finite.
    for (uint32_t n = 0; n < kUnitPoolSize; ++n) {
        Unit* p = FindNextIdleUnit(player, 5, cursor);
        if (!p || p == pFirst) return;
        selection.SelectUnit(p);
    }
}

void UnitManager::ResetEffectTimes() {
    for (K_List<Unit*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        p->m_Data->m_FadeInStart = 0;
}

// Passes the list's own position by reference, so each call moves it on and the next call
// continues from there.
Unit* UnitManager::FindNextIdleUnit(int32_t player, int32_t type) {
    const int peasant = unitmanager_internal::IsPeasantQueryType(type);
    UnitListHead* pHead = peasant ? GetJobListHead(player, 0) : GetTypeListHead(player, type);
    return pHead ? FindNextIdleUnit(player, type, pHead->m_RoundRobin) : nullptr;
}

// Finds the next idle unit after position `roundRobin` and stores where it was found. With 5
// units, idle ones at 1 and 4 and the cursor at 2, the search starts at 3 and gives 4; the next
// call starts at 0 and gives 1. A sole idle unit is returned again and again. The cursor is a
// position, so it may mean another unit once the list changes.
Unit* UnitManager::FindNextIdleUnit(int32_t player, int32_t type, int32_t& roundRobin) {
    const int peasant = unitmanager_internal::IsPeasantQueryType(type);
    UnitListHead* pHead = peasant ? GetJobListHead(player, 0) : GetTypeListHead(player, type);
    if (!pHead) return nullptr;
    int32_t start = roundRobin + 1;
    if (start >= pHead->m_Count) start = 0;
    // Positions from the start to the end, then from 0 up to the start.
    int32_t position = 0;
    Unit* pWrapped = nullptr;
    int32_t wrappedPosition = 0;
    for (Unit* p = pHead->m_pFirst; p; p = p->m_pTypeNext, ++position) {
        if (!unitmanager_internal::QualifiesAsIdle(p, peasant)) continue;
        if (position >= start) {
            roundRobin = position;
            return p;
        }
        // The first idle unit before the start is remembered in the same pass, and is used only if
        // none follows from the start on.
        if (!pWrapped) {
            pWrapped = p;
            wrappedPosition = position;
        }
    }
    // With no idle unit the result is null and the cursor goes back to 0.
    roundRobin = pWrapped ? wrappedPosition : 0;
    return pWrapped;
}

void UnitManager::KillPlayerUnits(int32_t player) {
    if (!unitmanager_internal::ValidPlayer(player)) return;
    for (K_List<Unit*>::Node* p = m_PlayerLists[player].GetHeadNode(); p; p = p->m_pNext)
        if (!p->m_Data->IsDeadOrDying()) gUnitSeams.m_pDamage->KillOutright(p->m_Data);
}

// Each order's sync record, from the current order (index 0) down to the base.
uint32_t UnitManager::FoldOrderImages(const Unit& unit, int write, uint32_t value) {
    UnitOrderSyncRecord record;
    for (uint32_t i = 0; i < unit.GetOrderCount(); ++i) {
        const OrderNode* pNode = unit.m_OrderHandler.GetOrderByIndex(i);
        // Stops at the first index that has no order, even if the count promised more.
        if (!pNode) break;
        record.Set(pNode->m_Order);
        if (write)
            record.WriteToLog();
        else
            value = record.Checksum(value);
    }
    return value;
}

int32_t UnitManager::GetRiceCost(int32_t player, int32_t type, int32_t buildingType) {
    return GetCost(player, type, buildingType, 0);
}

int32_t UnitManager::GetWaterCost(int32_t player, int32_t type, int32_t buildingType) {
    return GetCost(player, type, buildingType, 1);
}

// The last effect slot of kind 10 of the last technique that applies sets the factor.
int32_t UnitManager::GetCost(int32_t player, int32_t type, int32_t buildingType, int water) {
    const Data_Units* pRow = gDatLoader.FindUnitsRecord(type);
    // A type without a row costs nothing.
    if (!pRow) return 0;
    PlayerUnitSeam& players = *gUnitSeams.m_pPlayers;
    const int32_t clan = players.GetPlayerClan(player);
    int32_t first = 0, last = 0; // another clan examines technique 0 only
    switch (clan) {
    case 0: first = 0, last = 24; break;
    case 3: first = 25, last = 39; break;
    case 2: first = 40, last = 54; break;
    case 5: first = 55, last = 69; break;
    default: break;
    }
    // The factor is replaced and not multiplied: techniques giving 0.9 and then 0.8 leave 0.8.
    // Without a matching technique the row's cost stands.
    float factor = 1.0f;
    for (int32_t t = first; t <= last; ++t) {
        if (!players.HasTechnique(player, t)) continue;
        const Data_Techniques* pTechnique = gDatLoader.FindTechniquesRecord(t);
        // A technique counts only for units made at its own building. One without a building is
        // passed over, even when buildingType is -1 too.
        if (!pTechnique || pTechnique->m_Building == -1 || pTechnique->m_Building != buildingType)
            continue;
        // Naming the player's clan or naming this unit type is enough. A technique that names the
        // clan therefore applies to whatever type is asked for.
        const int byClan = pTechnique->m_Clan != -1 && pTechnique->m_Clan == clan;
        int byType = 0;
        for (int32_t unitType : pTechnique->m_UnitType) byType |= unitType == type;
        if (!byClan && !byType) continue;
        const int32_t kinds[4] = {pTechnique->m_EffectKind1, pTechnique->m_EffectKind2,
                                  pTechnique->m_EffectKind3, pTechnique->m_EffectKind4};
        const float values[4] = {pTechnique->m_EffectValue1, pTechnique->m_EffectValue2,
                                 pTechnique->m_EffectValue3, pTechnique->m_EffectValue4};
        // Within one technique, too, a later slot of kind 10 overrides an earlier one.
        for (int k = 0; k < 4; ++k)
            if (kinds[k] == 10) factor = values[k];
    }
    const int32_t base = water ? pRow->m_WaterCost : pRow->m_RiceCost;
    // The fraction is cut off and not rounded: 75 at a factor of 0.5 is 37.5 and costs 37.
    return int32_t(float(base) * factor);
}

// Only units with an attack order lose their orders, engage point and hold; the rest carry on with
// what they were doing. Dead and dying units are left alone in both passes.
void UnitManager::DisengageAllUnits() {
    for (K_List<Unit*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext) {
        Unit* pUnit = p->m_Data;
        if (pUnit->IsDeadOrDying() || !pUnit->HasOrderType(UnitOrders_Attack, 1)) continue;
        pUnit->Disengage();
        pUnit->ClearEngagePoint();
        pUnit->m_Hold = 0;
        pUnit->ClearOrders();
    }
    // A unit under attack need not be attacking, so the attacker lists are emptied in a pass over
    // all living units.
    for (K_List<Unit*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        if (!p->m_Data->IsDeadOrDying()) p->m_Data->m_Attackers.RemoveAll();
}

void UnitManager::ClearAllUnitOrders() {
    for (K_List<Unit*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        if (!p->m_Data->IsDeadOrDying()) p->m_Data->ClearOrders();
}

// Despite the name there is no peasant test: the order types decide. Garrisoned units are skipped,
// so they keep their orders whoever owns them.
void UnitManager::ClearAllNonPeasantOrders() {
    static const int32_t kKept[] = {9, 11, 12, 13, 17, 18, 19, 21, 22, 23, 24, 27, 30, 34, 35};
    for (K_List<Unit*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext) {
        Unit* pUnit = p->m_Data;
        if (pUnit->IsDeadOrDying() || pUnit->m_Garrisoned) continue;
        // The list of kept orders helps only player 0, and an attack order outweighs it: a unit
        // holding both an attack and a kept order is cleared.
        if (pUnit->m_Player != 0 || pUnit->HasOrderType(UnitOrders_Attack, 1)) {
            pUnit->ClearOrders();
            continue;
        }
        int keep = 0;
        for (int32_t type : kKept) keep |= pUnit->HasOrderType(type, 1);
        if (!keep) pUnit->ClearOrders();
    }
}

// CreateUnit calls this for each new unit, so a type's values come from the model of the unit
// created last, and they are 0 until the first one exists.
void UnitManager::ComputeTypeMovement(const Unit* pUnit) {
    if (!pUnit || !unitmanager_internal::ValidType(pUnit->m_Type)) return;
    const int32_t t = pUnit->m_Type;
    const UnitModel& model = pUnit->m_Model;
    // Cleared first, so that an animation the model lacks leaves 0 and not a value from an earlier
    // unit.
    for (auto& table : m_MovementTables) table[t] = 0.0f;
    // Averages over the variants, since any one may be played: lengths of 2.0 and 4.0 give 3.0,
    // and the rate made from that is 1/3. A state without variants gives 0, which the tests below
    // keep from being divided by.
    auto meanLength = [&](int32_t state) {
        const uint32_t count = model.GetVariantCount(state);
        float sum = 0.0f;
        for (uint32_t v = 0; v < count; ++v) sum += model.GetAnimationLength(state, v);
        return count ? sum / float(count) : 0.0f;
    };
    const float a = meanLength(0);
    const float b = meanLength(2);
    m_MovementTables[1][t] = a;
    if (a != 0.0f) m_MovementTables[0][t] = 1.0f / a;
    if (b != 0.0f) m_MovementTables[2][t] = 1.0f / b;
    // These fill indexes 3, 4 and 5, which MovementTable numbers 4, 5 and 6. The speed getters
    // depend on this order.
    const int32_t kStates[3] = {20, 28, 29};
    for (int i = 0; i < 3; ++i) {
        int32_t state = kStates[i];
        // A model without the state is measured by the fallback animation that the unit names for
        // it.
        if (!model.HasAnimation(state)) state = pUnit->GetFallbackAnimation(state);
        K_Vector3 root;
        const float length = model.GetAnimationLength(state, 0);
        // Speed is the distance the root covers divided by the length of variant 0: 6.0 over a
        // length of 1.5 gives 4.0. A length of 0 or no displacement leaves the speed at 0.
        if (length != 0.0f && model.GetRootDisplacement(state, 0, root))
            m_MovementTables[3 + i][t] = root.Length() / length;
    }
}

// `table` counts from 1 to 6, one above the array index, and is not checked. A null unit or a type
// out of range gives 0.
float UnitManager::MovementTable(int table, const Unit* pUnit) const {
    if (!pUnit || !unitmanager_internal::ValidType(pUnit->m_Type)) return 0.0f;
    return m_MovementTables[table - 1][pUnit->m_Type];
}

float UnitManager::GetState0Rate(const Unit* pUnit) const {
    return MovementTable(1, pUnit);
}

float UnitManager::GetState2Rate(const Unit* pUnit) const {
    return MovementTable(3, pUnit);
}

// Wounds come before stamina: a wounded unit gets the state 29 speed however rested it is. With no
// stamina left, running drops to the state 28 speed, the same as walking. Null is tested here
// because the unit is read before MovementTable can test it.
float UnitManager::GetRunSpeed(const Unit* pUnit) const {
    if (!pUnit) return 0.0f;
    if (pUnit->IsWounded()) return MovementTable(6, pUnit);
    return pUnit->GetStamina() > 0 ? MovementTable(4, pUnit) : MovementTable(5, pUnit);
}

float UnitManager::GetWalkSpeed(const Unit* pUnit) const {
    if (!pUnit) return 0.0f;
    return pUnit->IsWounded() ? MovementTable(6, pUnit) : MovementTable(5, pUnit);
}

// Ignores wounds and stamina, so it gives the speed GetRunSpeed has for an unhurt unit with
// stamina left.
float UnitManager::GetBaseRunSpeed(const Unit* pUnit) const {
    return MovementTable(4, pUnit);
}
