/*
 * Hands out magic abilities from a fixed pool, steps the active ones each turn and takes them
 * back. The Create functions check the row, the player and any owner or holder, then Allocate
 * moves a slot from the free list to the active list; Release moves it back after Free. UpdateTurn
 * also clears out retiring effects and summoned units that are gone. Init must succeed before
 * anything can be created, and it installs the seam objects through which units, gear, magic
 * objects and towers reach the manager; Shutdown undoes both. Link records come from a second
 * fixed pool and are passed around by index.
 */
#include "units/MagicAbilityManager.h"

#include "buildings/AreaDamage.h"
#include "buildings/BuildingManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "k_standard/K_String.h"
#include "script/RiziruScriptManager.h"
#include "units/MagicObject.h"
#include "units/RiziruGear.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/UnitSeams.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"

#include <cmath>
#include <new>

namespace magic_ability_manager_internal {
GlobalSlot<MagicAbilityManager> sMagicAbilityManager;

// Guards the index into m_SummonedUnits and keeps the Create functions from making an ability for
// a player number out of range.
int IsPlayer(int player) {
    return player >= 0 && player < kAbilityPlayers;
}

// Linear search that returns the node rather than a yes or no, so that the caller can pass it
// straight to Remove; null when the ability is not in the list.
K_List<MagicAbility*>::Node* FindNode(K_List<MagicAbility*>& list, const MagicAbility* pAbility) {
    for (K_List<MagicAbility*>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pAbility) return p;
    return nullptr;
}

// An ability's share of a unit's animation playback rate: its plain speed factor (fields 64,
// 65), its pose factor while the unit stands in its attack pose (56, 57: the row's one speed
// pair whose condition is the unit's own state) and its move factor while the unit's order is a
// move (62, 63, a whole number). A value that is not finite counts as 1.
float PlaybackShare(const Data_Abilities& r, Unit& unit) {
    auto factor = [](float value) { return std::isfinite(value) ? value : 1.0f; };
    // The factors multiply. With a plain factor of 1.5 and a moving factor of 2, a unit under a
    // move order gets 1.5 * 2 = 3.0, and any other order leaves it at 1.5.
    float share = 1.0f;
    if (r.m_SpeedFlag) share *= factor(r.m_SpeedFactor);
    if (r.m_TerrainSpeedFlag && unit.IsInAttackPose()) share *= factor(r.m_TerrainSpeedFactor);
    if (r.m_MovingSpeedFlag && unit.GetCurrentOrderType() == UnitOrders_Move)
        share *= float(r.m_MovingSpeedFactor);
    return share;
}

// Lets GetPlaybackFactor skip, in its second loop, an ability that the first loop has already
// counted.
int IsCarriedBy(const Unit& unit, const MagicAbility* pAbility) {
    for (K_List<MagicAbility*>::Node* p = unit.m_CarriedAbilities.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pAbility) return 1;
    return 0;
}

// The units' questions: a type's default ability made and switched on at set-up, every ability
// a unit carries freed and every ability that affects it letting go when it is released.
class UnitAbilities : public AbilitySeam {
public:
    // The product over the switched-on abilities the unit carries and those aimed at it, each
    // counted once.
    float GetPlaybackFactor(Unit* pUnit) override {
        // Stays 1.0, which leaves the playback rate unchanged, when no active ability has a share.
        float product = 1.0f;
        for (K_List<MagicAbility*>::Node* p = pUnit->m_CarriedAbilities.GetHeadNode(); p; p = p->m_pNext)
            if (p->m_Data->IsActive() && p->m_Data->GetRow())
                product *= PlaybackShare(*p->m_Data->GetRow(), *pUnit);
        // An ability that affects its own carrier is in both lists. Without the IsCarriedBy test a
        // factor of 1.5 would count twice and give 2.25.
        for (K_List<MagicAbility*>::Node* p = pUnit->m_TargetingAbilities.GetHeadNode(); p; p = p->m_pNext)
            if (p->m_Data->IsActive() && p->m_Data->GetRow() && !IsCarriedBy(*pUnit, p->m_Data))
                product *= PlaybackShare(*p->m_Data->GetRow(), *pUnit);
        return product;
    }
    // Makes the type's default ability in any free slot (handle -1). A negative id means the type
    // has none, and a failed creation leaves the unit without one. The ability joins the carried
    // list before it is switched on, so the unit already carries it while SetActive runs. Only
    // activation kind 1 starts at once; other kinds wait for a later SetActive.
    void AttachDefaultAbility(Unit* pUnit) override {
        const int32_t id = pUnit->GetDefaultAbility();
        if (id < 0) return;
        MagicAbility* pAbility = gMagicAbilityManager.CreateOnUnit(id, pUnit->m_Player, pUnit, -1);
        if (!pAbility) return;
        pUnit->m_CarriedAbilities.AddTail(pAbility);
        if (pAbility->GetRow()->m_ActivationKind == 1) pAbility->SetActive(1);
    }
    // Cuts both ties between a unit and its abilities: first those that target it, then those it
    // carries. Both loops take the head afresh on each pass instead of keeping a next pointer,
    // because letting go or releasing can change the lists under them.
    void ReleaseAbilities(Unit* pUnit) override {
        while (K_List<MagicAbility*>::Node* p = pUnit->m_TargetingAbilities.GetHeadNode()) {
            MagicAbility* pAbility = p->m_Data;
            pAbility->LetGoOfUnit(pUnit);
            // A list entry the ability did not know of goes anyway.
            if (pUnit->m_TargetingAbilities.GetHeadNode() == p)
                pUnit->m_TargetingAbilities.Remove(p);
        }
        while (K_List<MagicAbility*>::Node* p = pUnit->m_CarriedAbilities.GetHeadNode()) {
            MagicAbility* pAbility = p->m_Data;
            // The entry goes whether or not the ability is released, so the loop moves on even
            // when the owner test fails. An ability owned by another unit is only unlinked here
            // and lives on.
            pUnit->m_CarriedAbilities.Remove(p);
            if (pAbility->m_pOwner == pUnit) gMagicAbilityManager.Release(pAbility);
        }
    }
};

// Forwards the gear code's calls to the manager. Gear may hold a null ability: the switch then
// does nothing and the queries answer 0 or null. Release needs no test here because the manager's
// own Release ignores null.
class GearAbilities : public GearAbilitySeam {
public:
    MagicAbility* CreateOnUnit(int32_t ability, int player, Unit* pUnit, int32_t handle) override {
        return gMagicAbilityManager.CreateOnUnit(ability, player, pUnit, handle);
    }
    void Release(MagicAbility* pAbility) override { gMagicAbilityManager.Release(pAbility); }
    void SetActive(MagicAbility* pAbility, int on) override {
        if (pAbility) pAbility->SetActive(on);
    }
    int IsActive(MagicAbility* pAbility) override { return pAbility ? pAbility->IsActive() : 0; }
    const Data_Abilities* GetRow(MagicAbility* pAbility) override {
        return pAbility ? pAbility->GetRow() : nullptr;
    }
};

// Gives magic objects their abilities, either following a holder or fixed at a transform, along
// with the script name registration and map queries they need. As with gear, a null ability is
// accepted throughout.
class MagicObjectAbilities : public MagicObjectSeam {
public:
    void AddNamedObject(const K_String& name, uint32_t handle) override {
        gRiziruScriptManager.AddNamedObject(name, handle);
    }
    MagicAbility* CreateOnHolder(int32_t ability, int player, WorldObject* pHolder) override {
        return gMagicAbilityManager.CreateOnHolder(ability, player, pHolder, -1);
    }
    MagicAbility* CreateAtTransform(int32_t ability, int player, const K_Vector3& point,
                                    const K_Quaternion& rotation) override {
        return gMagicAbilityManager.CreateAtTransform(ability, player, point, rotation, -1);
    }
    void SetPosition(MagicAbility* pAbility, const K_Vector3& point) override {
        if (pAbility) pAbility->SetPosition(point);
    }
    void SetActive(MagicAbility* pAbility, int on) override {
        if (pAbility) pAbility->SetActive(on);
    }
    void Release(MagicAbility* pAbility) override { gMagicAbilityManager.Release(pAbility); }
    // Answers from the row's m_StaysOn and not from the current switch state, so an ability that
    // is off can still give a nonzero answer.
    int KeepsRunning(MagicAbility* pAbility) override {
        return pAbility && pAbility->GetRow() ? pAbility->GetRow()->m_StaysOn : 0;
    }
    int IsInsideBuilding(float x, float y) override {
        // The initialised test comes first so that the building search is not run on a manager
        // that is not set up; the answer is then 0.
        return gBuildingManager.IsInitialised() && gBuildingManager.FindBuildingContainingPoint(x, y);
    }
    int FindFreeSpot(const K_Vector3& point, float size, float radius, K_Vector3& out) override {
        return FindFreePosition(point, size, out, nullptr, radius, nullptr, 0);
    }
};

// A tower's power and strike: an ability made at the point, switched on and released at once.
class TowerAbilities : public TowerPowerSeam {
public:
    // The whole life of the ability lies inside this call, so the manager's turn walk never steps
    // it, and whatever it does has to come from switching on or from being freed. With an unknown
    // ability, a bad player or a full pool nothing happens.
    void ReleaseAbilityAt(int32_t ability, int player, const K_Vector3& point) override {
        MagicAbility* pAbility = gMagicAbilityManager.CreateAtPosition(ability, player, point, -1);
        if (!pAbility) return;
        pAbility->SetActive(1);
        gMagicAbilityManager.Release(pAbility);
    }
};

// One instance of each seam for the whole program. Shutdown compares the installed pointers with
// these addresses to tell whether a seam is still its own.
UnitAbilities sUnitAbilities;
GearAbilities sGearAbilities;
MagicObjectAbilities sMagicObjectAbilities;
TowerAbilities sTowerAbilities;
// The unit seam that was installed before Init, put back by Shutdown. The other three seams have
// reset functions instead and need no such record.
AbilitySeam* pUnitSeamBefore = nullptr;
} // namespace magic_ability_manager_internal

// constinit makes the compiler bind the reference statically, so code that runs during another
// file's dynamic initialisation cannot find it unbound. It says nothing about whether the manager
// in the slot has been built yet.
constinit MagicAbilityManager& gMagicAbilityManager =
    magic_ability_manager_internal::sMagicAbilityManager.m_Object;

void magic_ability_globals::BuildMagicAbilityManager() {
    BuildGlobalSlot<MagicAbilityManager, magic_ability_manager_internal::sMagicAbilityManager>();
}

void magic_ability_globals::DestroyMagicAbilityManager() {
    DestroyGlobalSlot<MagicAbilityManager, magic_ability_manager_internal::sMagicAbilityManager>();
}

// Turns a handle into an ability, treating a slot that is free or whose ability is already marked
// freed as gone. The initialised test must come first, since the pool does not exist before Init
// or after Shutdown. Callers must expect null.
MagicAbility* GetLiveMagicAbility(uint32_t handle) {
    if (!gMagicAbilityManager.IsInitialised()) return nullptr;
    return ResolveHandle<MagicAbility>(
        handle, 0, kMagicAbilityPoolSize,
        [](uint32_t slot) { return gMagicAbilityManager.GetSlot(slot); },
        [](MagicAbility* p) { return p->IsFree() || p->m_Freed; });
}

// Only sizes the lists; the two pools are not allocated until Init, and until then the Create
// functions return null.
MagicAbilityManager::MagicAbilityManager()
    : m_pPool(nullptr), m_ActiveList(kMagicAbilityPoolSize, kMagicAbilityPoolSize),
      m_FreeList(kMagicAbilityPoolSize, kMagicAbilityPoolSize), m_RetiringEffects(100, 100),
      m_pLinks(nullptr), m_FreeLinks(kAbilityLinkCount, kAbilityLinkCount), m_Scratch(64, 64),
      m_Version(0), m_Initialised(0) {
    for (K_List<int32_t>& list : m_SummonedUnits) list.Init(6, 1);
}

// Also fine for a manager that was never initialised: Shutdown then skips the seams and deletes
// null pointers, which does nothing.
MagicAbilityManager::~MagicAbilityManager() {
    Shutdown();
}

// Returns 1 when ready and 0 when memory runs out. Starting with Shutdown lets it be called again:
// the old pools and seams go first.
int MagicAbilityManager::Init() {
    using namespace magic_ability_manager_internal;
    Shutdown();
    m_pPool = new (std::nothrow) MagicAbility[kMagicAbilityPoolSize];
    m_pLinks = new (std::nothrow) AbilityLink[kAbilityLinkCount];
    // new (std::nothrow) reports failure as null, and either array may have succeeded alone.
    // Shutdown frees whichever exists and, with m_Initialised still 0, leaves the seams untouched.
    if (!m_pPool || !m_pLinks) {
        Shutdown();
        return 0;
    }
    RebuildFreeList();
    // The active list cannot hold more than the pool, so the walk in UpdateTurn does not have to
    // grow its buffer during a turn.
    m_Walk.reserve(kMagicAbilityPoolSize);
    m_Version = kMagicAbilityManagerVersion;
    m_Initialised = 1;
    // Shutdown above has already taken out this manager's own unit seam, so the pointer saved here
    // is not sUnitAbilities itself, even on a second Init.
    pUnitSeamBefore = gUnitSeams.m_pAbilities;
    gUnitSeams.m_pAbilities = &sUnitAbilities;
    gpGearAbilitySeam = &sGearAbilities;
    gpMagicObjectSeam = &sMagicObjectAbilities;
    gpTowerPowerSeam = &sTowerAbilities;
    return 1;
}

// Puts every slot and link record back on its free list in index order, so that a fresh game hands
// out slot 0 first, then 1, and so on. The active list is not touched: it must be empty
// beforehand, or a slot would sit in both lists.
void MagicAbilityManager::RebuildFreeList() {
    m_FreeList.RemoveAll();
    for (uint32_t i = 0; i < kMagicAbilityPoolSize; ++i) {
        // The id equals the pool index. Allocate relies on this when it goes from a handle's slot
        // number to m_pPool[slot].
        m_pPool[i].InitId(i, kObjectKindAbilityObject);
        m_pPool[i].ResetFields();
        m_FreeList.AddTail(&m_pPool[i]);
    }
    m_FreeLinks.RemoveAll();
    for (uint32_t i = 0; i < kAbilityLinkCount; ++i) {
        m_pLinks[i] = AbilityLink{};
        m_FreeLinks.AddTail(int32_t(i));
    }
}

// Empties the manager but keeps its pools and seams. Abilities are released first, so an effect
// that this adds to the retiring list is still stopped by the loop after it. Retiring effects are
// stopped whatever their time or state.
void MagicAbilityManager::Reset() {
    if (!m_pPool) return;
    while (K_List<MagicAbility*>::Node* p = m_ActiveList.GetHeadNode()) Release(p->m_Data);
    for (K_List<RetiringEffect>::Node* p = m_RetiringEffects.GetHeadNode(); p; p = p->m_pNext)
        gpAbilityPresentation->StopEffect(p->m_Data.m_Effect);
    m_RetiringEffects.RemoveAll();
    for (K_List<int32_t>& list : m_SummonedUnits) list.RemoveAll();
    RebuildFreeList();
}

void MagicAbilityManager::Shutdown() {
    using namespace magic_ability_manager_internal;
    // Reset needs the pool, so it runs before the arrays are deleted. Each seam is put back only
    // while it is still this manager's own; one that other code installed later stays in place.
    if (m_Initialised) {
        Reset();
        if (gUnitSeams.m_pAbilities == &sUnitAbilities) gUnitSeams.m_pAbilities = pUnitSeamBefore;
        if (gpGearAbilitySeam == &sGearAbilities) ResetGearAbilitySeam();
        if (gpMagicObjectSeam == &sMagicObjectAbilities) ResetMagicObjectSeam();
        if (gpTowerPowerSeam == &sTowerAbilities) ResetTowerPowerSeam();
    }
    m_Initialised = 0;
    // The active and free lists hold pointers into the pool and are emptied before it is deleted.
    m_ActiveList.RemoveAll();
    m_FreeList.RemoveAll();
    m_FreeLinks.RemoveAll();
    m_RetiringEffects.RemoveAll();
    for (K_List<int32_t>& list : m_SummonedUnits) list.RemoveAll();
    delete[] m_pPool;
    m_pPool = nullptr;
    delete[] m_pLinks;
    m_pLinks = nullptr;
}

// Handle -1 takes the longest-waiting free slot. Any other handle asks for the slot encoded in it
// and fails when that slot is out of range or in use, without falling back to another. On success
// the ability is already in the active list, so the caller must set it up at once.
MagicAbility* MagicAbilityManager::Allocate(int32_t handle) {
    using namespace magic_ability_manager_internal;
    if (!m_pPool) return nullptr;
    K_List<MagicAbility*>::Node* pNode = nullptr;
    if (handle == -1) {
        pNode = m_FreeList.GetHeadNode();
    } else {
        const uint32_t slot = GetHandleSlot(uint32_t(handle));
        // Tested before the index is used, since the handle comes from the caller.
        if (slot >= kMagicAbilityPoolSize) return nullptr;
        pNode = FindNode(m_FreeList, &m_pPool[slot]);
    }
    if (!pNode) return nullptr;
    MagicAbility* pAbility = pNode->m_Data;
    m_FreeList.Remove(pNode);
    m_ActiveList.AddTail(pAbility);
    return pAbility;
}

MagicAbility* MagicAbilityManager::CreateAtPosition(int32_t ability, int player,
                                                    const K_Vector3& position, int32_t handle) {
    return CreateAtTransform(ability, player, position, K_Quaternion(), handle);
}

MagicAbility* MagicAbilityManager::CreateAtTransform(int32_t ability, int player,
                                                     const K_Vector3& position,
                                                     const K_Quaternion& rotation, int32_t handle) {
    // Negative ids are refused without a table search. All checks come before Allocate, so a
    // refused request does not use up a slot.
    const Data_Abilities* pRow = ability >= 0 ? gDatLoader.FindAbilitiesRecord(ability) : nullptr;
    if (!pRow || !magic_ability_manager_internal::IsPlayer(player)) return nullptr;
    MagicAbility* pAbility = Allocate(handle);
    if (!pAbility) return nullptr;
    pAbility->Setup(ability, pRow, player, nullptr, nullptr);
    // The transform is written after Setup, so the values given by the caller are the ones that
    // stand.
    pAbility->m_Position = position;
    pAbility->m_Orientation = rotation;
    return pAbility;
}

// The player is passed separately and is not compared with the owner's. The ability starts at the
// owner's present transform. Entering it in the unit's m_CarriedAbilities is a separate step,
// which AttachDefaultAbility does for itself.
MagicAbility* MagicAbilityManager::CreateOnUnit(int32_t ability, int player, Unit* pOwner,
                                                int32_t handle) {
    const Data_Abilities* pRow = ability >= 0 ? gDatLoader.FindAbilitiesRecord(ability) : nullptr;
    if (!pRow || !pOwner || !magic_ability_manager_internal::IsPlayer(player)) return nullptr;
    MagicAbility* pAbility = Allocate(handle);
    if (!pAbility) return nullptr;
    pAbility->Setup(ability, pRow, player, pOwner, nullptr);
    pAbility->m_Position = pOwner->m_Position;
    pAbility->m_Orientation = pOwner->m_Orientation;
    return pAbility;
}

// Like CreateOnUnit, but the ability has a holder and no owner unit, so code that works on it must
// allow for a null m_pOwner.
MagicAbility* MagicAbilityManager::CreateOnHolder(int32_t ability, int player, WorldObject* pHolder,
                                                  int32_t handle) {
    const Data_Abilities* pRow = ability >= 0 ? gDatLoader.FindAbilitiesRecord(ability) : nullptr;
    if (!pRow || !pHolder || !magic_ability_manager_internal::IsPlayer(player)) return nullptr;
    MagicAbility* pAbility = Allocate(handle);
    if (!pAbility) return nullptr;
    pAbility->Setup(ability, pRow, player, nullptr, pHolder);
    pAbility->m_Position = pHolder->m_Position;
    pAbility->m_Orientation = pHolder->m_Orientation;
    return pAbility;
}

// Null, an ability already marked freed and one not in the active list are all ignored. Repeated
// calls therefore cannot put one slot on the free list twice, which would later give it to two
// users.
void MagicAbilityManager::Release(MagicAbility* pAbility) {
    using namespace magic_ability_manager_internal;
    if (!pAbility || !m_pPool || pAbility->m_Freed) return;
    if (!FindNode(m_ActiveList, pAbility)) return;
    pAbility->Free();
    // Freeing lets go of targets and effects, which may release this ability already: its node
    // is looked up again so that it leaves the list once.
    K_List<MagicAbility*>::Node* pNode = FindNode(m_ActiveList, pAbility);
    if (!pNode) return;
    m_ActiveList.Remove(pNode);
    // Goes to the tail while Allocate takes from the head, so a slot just released is reused only
    // after the others that were already free.
    m_FreeList.AddTail(pAbility);
}

// Runs three steps in order: the abilities, the retiring effects, then the summoned units. An
// ability made during the first step is not in the walk and gets its first update on the next
// call. The time given must be on the same clock as the times passed to AddRetiringEffect.
void MagicAbilityManager::UpdateTurn(uint32_t now) {
    if (!m_pPool) return;
    // An ability may free itself (its last charge) or others during its step, and make new
    // ones: the walk takes the list's abilities and handles first and skips what was freed
    // meanwhile (or freed and made again under another handle).
    m_Walk.clear();
    for (K_List<MagicAbility*>::Node* p = m_ActiveList.GetHeadNode(); p; p = p->m_pNext)
        m_Walk.push_back({p->m_Data, uint32_t(p->m_Data->GetHandle())});
    for (const WalkEntry& e : m_Walk)
        if (!e.m_pAbility->m_Freed && !e.m_pAbility->IsFree() &&
            uint32_t(e.m_pAbility->GetHandle()) == e.m_Handle)
            e.m_pAbility->UpdateTurn(now);
    for (K_List<RetiringEffect>::Node* p = m_RetiringEffects.GetHeadNode(); p;) {
        K_List<RetiringEffect>::Node* pNext = p->m_pNext;
        const RetiringEffect& e = p->m_Data;
        const int plays = gpAbilityPresentation->HasParticles(e.m_Effect);
        // An effect always stays until its time, and after that while it still plays, unless it
        // was marked done. With time 500 it is kept at 400 in any case; at 500 it is kept if it
        // plays unmarked, dropped if its particles have ended, and stopped and dropped if it is
        // marked.
        if ((!e.m_Done && plays) || e.m_Time > now) {
            p = pNext;
            continue;
        }
        if (plays) gpAbilityPresentation->StopEffect(e.m_Effect);
        m_RetiringEffects.Remove(p);
        p = pNext;
    }
    for (K_List<int32_t>& list : m_SummonedUnits)
        for (K_List<int32_t>::Node* p = list.GetHeadNode(); p;) {
            // The next node is read first because Remove takes the current one out of the list.
            K_List<int32_t>::Node* pNext = p->m_pNext;
            Unit* pUnit = GetUnitByHandle(uint32_t(p->m_Data), 0);
            // A handle that no longer resolves counts as dead. Dead units are dropped only here,
            // so the count and IsSummonedBy can include a unit that died since the last turn.
            if (!pUnit || pUnit->IsDeadOrDying()) list.Remove(p);
            p = pNext;
        }
}

// Returns the index of a fresh record with no effect yet, or -1 when the pool is missing or used
// up; callers must check for -1.
int32_t MagicAbilityManager::TakeLink(int32_t target, int32_t kind) {
    int32_t link = -1;
    if (!m_pLinks || !m_FreeLinks.RemoveHead(&link)) return -1;
    m_pLinks[link] = AbilityLink{target, kind, 0};
    return link;
}

// Clears the record and frees its index; a bad index, including the -1 of a failed TakeLink, is
// ignored. Each link must be returned just once, since its index is added to the free list without
// a search for it.
void MagicAbilityManager::ReturnLink(int32_t link) {
    if (!m_pLinks || link < 0 || uint32_t(link) >= kAbilityLinkCount) return;
    m_pLinks[link] = AbilityLink{};
    m_FreeLinks.AddTail(link);
}

// Null for an index out of range. The pointer refers into the link array and is valid only until
// Shutdown or another Init. It does not show whether the link is in use.
AbilityLink* MagicAbilityManager::GetLink(int32_t link) {
    return m_pLinks && link >= 0 && uint32_t(link) < kAbilityLinkCount ? &m_pLinks[link] : nullptr;
}

// Hands an effect over to UpdateTurn, which keeps it at least until the given time. Effect 0 means
// none and is not listed.
void MagicAbilityManager::AddRetiringEffect(uint32_t effect, uint32_t time) {
    if (effect) m_RetiringEffects.AddTail(RetiringEffect{effect, time, 0});
}

// Lets UpdateTurn end the effect although its particles still play, but not before its time.
// Nothing is stopped here.
void MagicAbilityManager::MarkRetiringDone(uint32_t effect) {
    for (K_List<RetiringEffect>::Node* p = m_RetiringEffects.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data.m_Effect == effect) p->m_Data.m_Done = 1;
}

// Stores the handle and not the pointer, so that a unit removed later is noticed when the handle
// is looked up. Duplicates are not checked: adding a unit twice counts it twice.
void MagicAbilityManager::AddSummoned(int player, Unit* pUnit) {
    if (magic_ability_manager_internal::IsPlayer(player) && pUnit)
        m_SummonedUnits[player].AddTail(int32_t(pUnit->GetHandle()));
}

// Answers 0 for a player number out of range.
uint32_t MagicAbilityManager::GetSummonedCount(int player) const {
    return magic_ability_manager_internal::IsPlayer(player) ? m_SummonedUnits[player].GetCount()
                                                            : 0;
}

// Compares whole handles, not just slots. Both sides are cast to unsigned because the list stores
// handles as signed numbers.
int MagicAbilityManager::IsSummonedBy(int player, const Unit* pUnit) const {
    if (!magic_ability_manager_internal::IsPlayer(player) || !pUnit) return 0;
    for (K_List<int32_t>::Node* p = m_SummonedUnits[player].GetHeadNode(); p; p = p->m_pNext)
        if (uint32_t(p->m_Data) == uint32_t(pUnit->GetHandle())) return 1;
    return 0;
}
