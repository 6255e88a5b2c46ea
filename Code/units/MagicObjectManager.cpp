/*
 * Owns the pool of magic objects and moves each slot between the free list and the lists of live
 * objects. CreateMagicObject and TakeFreeSlot take a slot off the free list and add it to the
 * active list and its player's list; RemoveMagicObject reverses this and releases the object.
 * Reset, Shutdown, UpdateAll and the per-player removals all go through RemoveMagicObject, so the
 * lists stay in agreement. Init must succeed before slots are read by index, since
 * GetMagicObjectByIndex does not check the pool.
 */
#include "units/MagicObjectManager.h"

#include "database/DatLoader.h"
#include "k_standard/K_Refusal.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"
#include "world/LevelMap.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <new>

namespace magic_object_manager_internal {
GlobalSlot<MagicObjectManager> sMagicObjectManager;
constexpr uint32_t kMaxObjectsPerPlayer = 99; // a player holding 99 may make one more

// Walks the list from its head and gives null when the object is absent, so callers also use it to
// ask whether a slot is free or active.
K_List<MagicObject*>::Node* FindNode(K_List<MagicObject*>& list, const MagicObject* pObject) {
    for (K_List<MagicObject*>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pObject) return p;
    return nullptr;
}

// Guards each index into m_PlayerLists; the -1 of an unowned object fails it too.
int IsPlayer(int player) { return player >= 0 && player < kMagicObjectPlayers; }
} // namespace magic_object_manager_internal

// With constinit the reference is bound before any dynamic initialisation, so its use does not
// depend on the start-up order of other files.
constinit MagicObjectManager& gMagicObjectManager =
    magic_object_manager_internal::sMagicObjectManager.m_Object;

void magic_object_globals::BuildMagicObjectManager() {
    BuildGlobalSlot<MagicObjectManager, magic_object_manager_internal::sMagicObjectManager>();
}

void magic_object_globals::DestroyMagicObjectManager() {
    DestroyGlobalSlot<MagicObjectManager, magic_object_manager_internal::sMagicObjectManager>();
}

MagicObject* GetLiveMagicObject(uint32_t handle, int anyGeneration) {
    // Without a pool the slot lookup below would index a null pointer.
    if (!gMagicObjectManager.IsInitialised()) return nullptr;
    return ResolveHandle<MagicObject>(
        handle, anyGeneration, kMagicObjectPoolSize,
        [](uint32_t slot) { return gMagicObjectManager.GetMagicObjectByIndex(slot); },
        [](MagicObject* p) { return p->IsFree() || p->IsDestroyed(); });
}

MagicObjectManager::MagicObjectManager()
    : m_pPool(nullptr), m_ActiveList(kMagicObjectPoolSize, kMagicObjectPoolSize),
      m_FreeList(kMagicObjectPoolSize, kMagicObjectPoolSize), m_Version(0), m_Initialised(0) {
    for (K_List<MagicObject*>& list : m_PlayerLists) list.Init(kMagicObjectsPerPlayer, kMagicObjectsPerPlayer);
}

MagicObjectManager::~MagicObjectManager() { Shutdown(); }

int MagicObjectManager::Init() {
    // A repeated Init first removes the live objects and deletes the old pool, which would
    // otherwise leak.
    Shutdown();
    m_pPool = new (std::nothrow) MagicObject[kMagicObjectPoolSize];
    if (!m_pPool) return 0;
    RebuildFreeList();
    m_Version = kMagicObjectVersion;
    m_Initialised = 1;
    return 1;
}

// Needs a pool and an empty active list: ResetFields drops pointers without releasing them. Slots
// go in by rising index, so the next objects take 0, 1, 2 and so on, whatever order earlier
// removals left.
void MagicObjectManager::RebuildFreeList() {
    m_FreeList.RemoveAll();
    for (uint32_t i = 0; i < kMagicObjectPoolSize; ++i) {
        m_pPool[i].InitId(i, kObjectKindMagicObject);
        m_pPool[i].ResetFields();
        m_FreeList.AddTail(&m_pPool[i]);
    }
}

// Keeps the pool, unlike Shutdown. The loop takes the head afresh each time because
// RemoveMagicObject unlinks that very node.
void MagicObjectManager::Reset() {
    if (!m_pPool) return;
    while (K_List<MagicObject*>::Node* pNode = m_ActiveList.GetHeadNode()) RemoveMagicObject(pNode->m_Data);
    RebuildFreeList();
}

void MagicObjectManager::Shutdown() {
    if (m_pPool) {
        // Live objects go first, while the pool still exists, so that Release can take them out of
        // the grid tree and the sweep index before their memory is deleted.
        while (K_List<MagicObject*>::Node* pNode = m_ActiveList.GetHeadNode())
            RemoveMagicObject(pNode->m_Data);
    }
    m_Initialised = 0;
    m_ActiveList.RemoveAll();
    m_FreeList.RemoveAll();
    for (K_List<MagicObject*>& list : m_PlayerLists) list.RemoveAll();
    delete[] m_pPool;
    m_pPool = nullptr;
}

uint32_t MagicObjectManager::GetPlayerCount(int player) const {
    return magic_object_manager_internal::IsPlayer(player) ? m_PlayerLists[player].GetCount() : 0;
}

// Walks from the head on every call, and a removal shifts the later indexes down by one, so a
// caller that removes while counting upwards would skip objects.
MagicObject* MagicObjectManager::GetPlayerMagicObject(int player, uint32_t index) const {
    if (!magic_object_manager_internal::IsPlayer(player)) return nullptr;
    K_List<MagicObject*>::Node* pNode = m_PlayerLists[player].GetHeadNode();
    for (; pNode && index; --index) pNode = pNode->m_pNext;
    return pNode ? pNode->m_Data : nullptr;
}

int MagicObjectManager::CanCreate(int player, int32_t type) {
    using namespace magic_object_manager_internal;
    if (!IsPlayer(player) || m_PlayerLists[player].GetCount() > kMaxObjectsPerPlayer) return 0;
    const Data_MagicObjects* pRow = gDatLoader.FindMagicObjectsRecord(type);
    if (!pRow) return 0;
    const int32_t limit = pRow->m_PlayerLimit;
    // A limit of 0 or less means no limit for the type; only the player's total counts then. With
    // a limit of 3, two objects of the type allow another and three refuse it.
    if (limit <= 0) return 1;
    int32_t same = 0;
    for (K_List<MagicObject*>::Node* p = m_PlayerLists[player].GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data->GetType() == type) ++same;
    return same < limit;
}

// Returns null with the lists still consistent when the limits, the slot or Setup refuse. Of a
// given handle only the slot part is used; Setup acquires the object's handle itself.
MagicObject* MagicObjectManager::CreateMagicObject(int32_t type, int player, const K_Quaternion& rotation,
                                                   const K_Vector3& position, int32_t handle) {
    using namespace magic_object_manager_internal;
    if (!m_pPool || !CanCreate(player, type)) return nullptr;
    K_List<MagicObject*>::Node* pNode = nullptr;
    if (handle == -1) {
        pNode = m_FreeList.GetHeadNode();
    } else {
        // A loading handle: its slot must lie in the pool and be free.
        const uint32_t slot = GetHandleSlot(uint32_t(handle));
        if (slot >= kMagicObjectPoolSize) return nullptr;
        pNode = FindNode(m_FreeList, &m_pPool[slot]);
    }
    if (!pNode) return nullptr;
    MagicObject* pObject = pNode->m_Data;
    m_FreeList.Remove(pNode);
    if (!pObject->Setup(type, player, rotation, position)) {
        // A refused slot goes to the back, so the free order changes even though nothing was
        // created.
        m_FreeList.AddTail(pObject);
        return nullptr;
    }
    m_ActiveList.AddTail(pObject);
    m_PlayerLists[player].AddTail(pObject);
    return pObject;
}

// Setup is not run, so the object still reads as destroyed and UpdateAll would remove it until the
// caller has filled it. The caller must store the same player in it, because RemoveMagicObject
// picks the player list by the object's own m_Player.
MagicObject* MagicObjectManager::TakeFreeSlot(uint32_t slot, int player) {
    using namespace magic_object_manager_internal;
    if (!m_pPool || slot >= kMagicObjectPoolSize || !IsPlayer(player)) return nullptr;
    K_List<MagicObject*>::Node* pNode = FindNode(m_FreeList, &m_pPool[slot]);
    if (!pNode) return nullptr;
    m_FreeList.Remove(pNode);
    m_ActiveList.AddTail(&m_pPool[slot]);
    m_PlayerLists[player].AddTail(&m_pPool[slot]);
    return &m_pPool[slot];
}

void MagicObjectManager::RemoveMagicObject(MagicObject* pObject) {
    using namespace magic_object_manager_internal;
    if (!pObject || !m_pPool) return;
    K_List<MagicObject*>::Node* pNode = FindNode(m_ActiveList, pObject);
    // An object that is not active is left alone, so a second removal cannot put its slot on the
    // free list twice.
    if (!pNode) return;
    m_ActiveList.Remove(pNode);
    // Freed slots join at the back, so those already free are reused before this one.
    m_FreeList.AddTail(pObject);
    const int player = pObject->GetPlayer();
    if (IsPlayer(player))
        if (K_List<MagicObject*>::Node* pOwn = FindNode(m_PlayerLists[player], pObject))
            m_PlayerLists[player].Remove(pOwn);
    // Last, because Release sets m_Player to -1 and the player list could no longer be found.
    pObject->Release();
}

// Each object leaves the active list too: a slot is never active and free at once.
void MagicObjectManager::RemovePlayerMagicObjects(int player) {
    if (!magic_object_manager_internal::IsPlayer(player)) return;
    // Ends because each removal takes the head off this list, which relies on every object in it
    // carrying this player number.
    while (K_List<MagicObject*>::Node* pNode = m_PlayerLists[player].GetHeadNode())
        RemoveMagicObject(pNode->m_Data);
}

void MagicObjectManager::RemoveAllPlayerMagicObjects() {
    for (int p = 0; p < kMagicObjectPlayers; ++p) RemovePlayerMagicObjects(p);
}

void MagicObjectManager::UpdateAll(uint32_t) {
    K_List<MagicObject*>::Node* pNode = m_ActiveList.GetHeadNode();
    while (pNode) {
        // Read before the removal, which takes the current node out of the list.
        K_List<MagicObject*>::Node* pNext = pNode->m_pNext;
        if (pNode->m_Data->IsDestroyed()) RemoveMagicObject(pNode->m_Data);
        pNode = pNext;
    }
}

void MagicObjectManager::CreateLevelMagicObjects(LevelMap& level) {
    using namespace magic_object_manager_internal;
    const LevelArray<MagicPlacementRecord>& list = level.m_MagicObjects;
    const float width = GetTerrainSeam().GetWorldWidth();
    const float depth = GetTerrainSeam().GetWorldHeight();
    for (uint32_t i = 0; i < list.m_Count; ++i) {
        const MagicPlacementRecord& r = list.m_pRecords[i];
        // Byte offset of the record within the placement list, passed along with each refusal.
        const int64_t offset = int64_t(i) * MagicPlacementRecord::kSize;
        // An entry of type -1 is passed over without a report.
        if (r.m_Type == -1) continue;
        if (!gDatLoader.FindMagicObjectsRecord(r.m_Type)) {
            K_ReportRefusal("level magic objects", "type without a row", offset);
            continue;
        }
        if (r.m_Player >= uint32_t(kMagicObjectPlayers)) {
            K_ReportRefusal("level magic objects", "player outside 0..9", offset);
            continue;
        }
        const float values[] = {r.m_Position.x, r.m_Position.y, r.m_Position.z, r.m_Rotation.w,
                                r.m_Rotation.x, r.m_Rotation.y, r.m_Rotation.z};
        int finite = 1;
        // Checked before the clamp below, because a NaN fails both comparisons there and would
        // pass through unchanged.
        for (float v : values) finite &= std::isfinite(v) ? 1 : 0;
        if (!finite) {
            K_ReportRefusal("level magic objects", "position or rotation not finite", offset);
            continue;
        }
        K_Vector3 position = r.m_Position;
        // Kept 0.01 inside the map.
        position.x = position.x < 0.01f ? 0.01f : (position.x > width - 0.01f ? width - 0.01f : position.x);
        // In a world 512 deep, y = 600 becomes 511.99 and y = -3 becomes 0.01.
        position.y = position.y < 0.01f ? 0.01f : (position.y > depth - 0.01f ? depth - 0.01f : position.y);
        MagicObject* pObject = CreateMagicObject(r.m_Type, int(r.m_Player), r.m_Rotation, position, -1);
        if (!pObject) {
            K_ReportRefusal("level magic objects", "not created (limit, pool or no free spot)", offset);
            continue;
        }
        // The name is looked up only after creation, since it is registered with the new object's
        // handle; a missing or empty name registers nothing.
        const K_String* pName = level.GetObjectName(r.m_NameIndex);
        if (pName && !pName->IsEmpty())
            gpMagicObjectSeam->AddNamedObject(*pName, pObject->GetHandle());
    }
    // The local list refers into the level, so it must not be read after this call.
    level.ReleaseMagicObjects();
}
