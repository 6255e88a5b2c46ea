/*
 * Hands out gear items from a fixed pool and ties each to a unit, a data row and an ability made
 * through gpGearAbilitySeam. CreateRiziruGear moves a record from the free list to the active list
 * and sets it up; ReleaseRiziruGear gives up the ability and moves the record back. Each turn
 * UpdateTurn checks the items that are switched on: one whose ability has stopped is switched off,
 * and one its unit may not carry is taken away through the unit. The manager must be built and
 * Init must succeed before items can be had.
 */
#include "units/RiziruGear.h"

#include "database/DatLoader.h"
#include "database/Data_Combat.h"
#include "database/UnitTypes.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"

#include <new>

namespace riziru_gear_internal {
GearAbilitySeam sNoAbilities;
GlobalSlot<RiziruGearManager> sRiziruGearManager;

// The gear keeper keeps gear 129 although its type row does not list it.
constexpr int32_t kKeptGear = 129;

// Walks the list from its head, so the cost grows with its length; null means the item is not in
// this list.
K_List<RiziruGear*>::Node* FindNode(K_List<RiziruGear*>& list, const RiziruGear* pGear) {
    for (K_List<RiziruGear*>::Node* p = list.GetHeadNode(); p; p = p->m_pNext)
        if (p->m_Data == pGear) return p;
    return nullptr;
}
} // namespace riziru_gear_internal

GearAbilitySeam* gpGearAbilitySeam = &riziru_gear_internal::sNoAbilities;

void ResetGearAbilitySeam() { gpGearAbilitySeam = &riziru_gear_internal::sNoAbilities; }

// constinit binds the reference before any run-time initialiser runs, but the manager behind it
// exists only between BuildRiziruGearManager and DestroyRiziruGearManager.
constinit RiziruGearManager& gRiziruGearManager = riziru_gear_internal::sRiziruGearManager.m_Object;

void riziru_gear_globals::BuildRiziruGearManager() {
    BuildGlobalSlot<RiziruGearManager, riziru_gear_internal::sRiziruGearManager>();
}

void riziru_gear_globals::DestroyRiziruGearManager() {
    DestroyGlobalSlot<RiziruGearManager, riziru_gear_internal::sRiziruGearManager>();
}

// Overwrites the ability pointer without releasing it, so the record must hold no ability when it
// comes here. Making the unit point at the item is left to the caller.
void RiziruGear::Setup(int32_t gearType, Unit* pUnit) {
    m_GearType = gearType;
    m_pUnit = pUnit;
    m_UnitHandle = pUnit ? pUnit->GetHandle() : 0;
    m_Active = 0;
    m_pRow = gearType < 0 ? nullptr : gDatLoader.FindRiziruGearRecord(gearType);
    m_pAbility = nullptr;
    // Without a row or a unit the item still exists but has no ability, and Activate then does
    // nothing.
    if (m_pRow && pUnit)
        m_pAbility = gpGearAbilitySeam->CreateOnUnit(m_pRow->m_Ability, pUnit->m_Player, pUnit, -1);
    m_Version = kRiziruGearVersion;
}

void RiziruGear::ReleaseAbility() {
    if (!m_pAbility) return;
    gpGearAbilitySeam->Release(m_pAbility);
    // Clearing the pointer makes a second call harmless.
    m_pAbility = nullptr;
}

void RiziruGear::Activate() {
    if (!m_pAbility) return;
    gpGearAbilitySeam->SetActive(m_pAbility, 1);
    // The ability may refuse, or may be gone by now.
    m_Active = m_pAbility && gpGearAbilitySeam->IsActive(m_pAbility) ? 1 : 0;
}

// Unlike ClearUse, this switches the ability itself off and leaves the unit's own gear flags
// alone.
void RiziruGear::Deactivate() {
    if (!m_pAbility) return;
    gpGearAbilitySeam->SetActive(m_pAbility, 0);
    m_Active = 0;
}

void RiziruGear::CheckTurn(uint32_t) {
    using namespace riziru_gear_internal;
    // The ability stopped by itself (its time or charges ran out): the unit keeps the gear.
    if (!m_pAbility || !gpGearAbilitySeam->IsActive(m_pAbility)) ClearUse();
    // The switch-off above does not end the check: whether the unit may keep the gear is still
    // tested in the same call.
    if (!m_pUnit) return;
    const Data_Units* pType = m_pUnit->GetTypeRecord();
    if (pType)
        for (int32_t id : pType->m_RiziruGear)
            if (id == m_GearType) return;
    if (m_GearType == m_pUnit->GetDefaultRiziruGear()) return;
    if (m_pUnit->m_Type == kUnitTypeGearKeeper && m_GearType == kKeptGear) return;
    // Reached only when the gear is neither listed for the unit's type, nor its default, nor the
    // keeper's exception. It stays the last step because the item may be back in the pool
    // afterwards.
    m_pUnit->ReleaseRiziruGear();
}

void RiziruGear::ClearUse() {
    m_Active = 0;
    if (!m_pUnit) return;
    m_pUnit->m_RiziruGearOn = 0;
    m_pUnit->m_RiziruGearRequest = 0;
}

RiziruGearManager::RiziruGearManager()
    : m_Version(0), m_pPool(nullptr), m_ActiveList(kRiziruGearPoolSize, kRiziruGearPoolSize),
      m_FreeList(kRiziruGearPoolSize, kRiziruGearPoolSize), m_Initialised(0) {}

RiziruGearManager::~RiziruGearManager() { Shutdown(); }

int RiziruGearManager::Init() {
    // Starting from a shutdown makes a repeated Init begin with a new pool, and leaves the lists
    // empty if the allocation fails. Pointers to earlier items are no longer valid.
    Shutdown();
    m_pPool = new (std::nothrow) RiziruGear[kRiziruGearPoolSize];
    if (!m_pPool) return 0;
    m_ActiveList.Init(kRiziruGearPoolSize, kRiziruGearPoolSize);
    m_FreeList.Init(kRiziruGearPoolSize, kRiziruGearPoolSize);
    for (uint32_t i = 0; i < kRiziruGearPoolSize; ++i) m_FreeList.AddTail(&m_pPool[i]);
    m_Version = kRiziruGearManagerVersion;
    m_Initialised = 1;
    return 1;
}

void RiziruGearManager::Shutdown() {
    m_Initialised = 0;
    // The lists hold bare pointers into the pool, so they are emptied before it is deleted.
    m_ActiveList.RemoveAll();
    m_FreeList.RemoveAll();
    delete[] m_pPool;
    m_pPool = nullptr;
}

void RiziruGearManager::Reset() {
    // The head is fetched anew each time because the release below removes that node; the loop
    // ends when the active list is empty.
    while (K_List<RiziruGear*>::Node* pNode = m_ActiveList.GetHeadNode()) {
        RiziruGear* pGear = pNode->m_Data;
        // The unit is not left pointing at a free record that a later unit takes.
        if (pGear->m_pUnit && pGear->m_pUnit->m_pRiziruGear == pGear)
            pGear->m_pUnit->m_pRiziruGear = nullptr;
        ReleaseRiziruGear(pGear);
    }
    // The free list back in slot order, as Init leaves it: the next game takes the same slots
    // as in a program that has played nothing before.
    if (!m_pPool) return;
    m_FreeList.RemoveAll();
    for (uint32_t i = 0; i < kRiziruGearPoolSize; ++i) m_FreeList.AddTail(&m_pPool[i]);
}

RiziruGear* RiziruGearManager::Allocate(int32_t slotHandle) {
    if (!m_pPool) return nullptr;
    RiziruGear* pGear = nullptr;
    // -1 is tested first, since its low 14 bits would otherwise read as slot 16383.
    if (slotHandle == -1) {
        K_List<RiziruGear*>::Node* pNode = m_FreeList.GetHeadNode();
        if (!pNode) return nullptr;
        pGear = pNode->m_Data;
        m_FreeList.Remove(pNode);
    } else {
        // The low 14 bits of a handle are its slot, so 0x4005 means slot 5. They can reach 16383,
        // hence the range test.
        const uint32_t slot = uint32_t(slotHandle) & 0x3FFF;
        if (slot >= kRiziruGearPoolSize) return nullptr;
        K_List<RiziruGear*>::Node* pNode = riziru_gear_internal::FindNode(m_FreeList, &m_pPool[slot]);
        if (!pNode) return nullptr;
        pGear = pNode->m_Data;
        m_FreeList.Remove(pNode);
    }
    // The record joins the active list still holding its old fields; CreateRiziruGear fills them
    // right after.
    m_ActiveList.AddTail(pGear);
    return pGear;
}

RiziruGear* RiziruGearManager::CreateRiziruGear(int32_t gearType, Unit* pUnit, int32_t slotHandle) {
    RiziruGear* pGear = Allocate(slotHandle);
    if (pGear) pGear->Setup(gearType, pUnit);
    return pGear;
}

void RiziruGearManager::ReleaseRiziruGear(RiziruGear* pGear) {
    if (!pGear) return;
    pGear->ReleaseAbility();
    K_List<RiziruGear*>::Node* pNode = riziru_gear_internal::FindNode(m_ActiveList, pGear);
    // A record already given back stops here. Adding it to the free list twice would let two units
    // receive the same item.
    if (!pNode) return;
    m_ActiveList.Remove(pNode);
    m_FreeList.AddTail(pGear);
}

void RiziruGearManager::UpdateTurn(uint32_t time) {
    // The next node is taken first: the check may release the current item.
    K_List<RiziruGear*>::Node* pNode = m_ActiveList.GetHeadNode();
    while (pNode) {
        K_List<RiziruGear*>::Node* pNext = pNode->m_pNext;
        // Items that are switched off are passed over, so gear a unit may not carry stays with it,
        // as far as this walk goes, until it is switched on.
        if (pNode->m_Data->m_Active) pNode->m_Data->CheckTurn(time);
        pNode = pNext;
    }
}
