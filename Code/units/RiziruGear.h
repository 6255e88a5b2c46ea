#pragma once
// Battle gear: one item ties a unit to a row of Data_RiziruGear and to the ability object that
// the gear gives it. Items live in the pool of 2000 of the global RiziruGearManager; a unit
// holds at most one (Unit::m_pRiziruGear) and the manager gives it back when the unit loses it.
//
// The ability objects are the abilities' manager's. Until it lands they come through one seam:
//   GearAbilitySeam  an ability made on a unit for its owner, released, switched on and off,
//                    its active flag (by default no ability object: gear then never switches on)
#include "k_standard/K_List.h"

#include <cstdint>

class MagicAbility;
struct Data_Abilities;
class Unit;
struct Data_RiziruGear;

constexpr uint32_t kRiziruGearPoolSize = 2000;
constexpr int32_t kRiziruGearVersion = 101;
constexpr int32_t kRiziruGearManagerVersion = 100;

class GearAbilitySeam {
public:
    virtual ~GearAbilitySeam() {}
    // MagicAbilityManager::CreateOnUnit (ability id, owner player, unit, slot -1): the new
    // ability object, switched off; null for none.
    virtual MagicAbility* CreateOnUnit(int32_t, int, Unit*, int32_t) { return nullptr; }
    virtual void Release(MagicAbility*) {}        // MagicAbilityManager::Release
    virtual void SetActive(MagicAbility*, int) {} // MagicAbility::SetActive (may refuse)
    virtual int IsActive(MagicAbility*) { return 0; }
    // The ability's row when the ability is one of the ability manager's objects; null for
    // none (the unit then reads nothing from it).
    virtual const Data_Abilities* GetRow(MagicAbility*) { return nullptr; }
};

extern GearAbilitySeam* gpGearAbilitySeam; // never null
void ResetGearAbilitySeam();

class RiziruGear {
public:
    void Setup(int32_t gearType, Unit* pUnit);
    void ReleaseAbility();
    void Activate();
    void Deactivate();
    void CheckTurn(uint32_t time);
    void ClearUse();

    int32_t m_GearType = -1;
    Unit* m_pUnit = nullptr; // borrowed
    uint32_t m_UnitHandle = 0;
    int32_t m_Active = 0;
    MagicAbility* m_pAbility = nullptr; // owned: released with the item
    const Data_RiziruGear* m_pRow = nullptr;
    int32_t m_Version = 0;
};

class RiziruGearManager {
public:
    RiziruGearManager();
    ~RiziruGearManager();
    RiziruGearManager(const RiziruGearManager&) = delete;
    RiziruGearManager& operator=(const RiziruGearManager&) = delete;

    int Init(); // 1, or 0 when the pool cannot be allocated
    void Shutdown();
    // End of a game: every item of the active list released, front first. The free list is not
    // rebuilt in slot order: the released items follow those that were free.
    void Reset();
    // Slot handle -1: the front of the free list; otherwise the record at the handle's slot,
    // when it is free. Null for none (no free record, a slot of 2000 or more, a busy slot).
    RiziruGear* Allocate(int32_t slotHandle);
    // Null when no record is free: the unit then stays without gear.
    RiziruGear* CreateRiziruGear(int32_t gearType, Unit* pUnit, int32_t slotHandle);
    // Null and records not in the active list are ignored, but the ability is released.
    void ReleaseRiziruGear(RiziruGear* pGear);
    void UpdateTurn(uint32_t time);

    RiziruGear* GetSlot(uint32_t slot) { return slot < kRiziruGearPoolSize && m_pPool ? &m_pPool[slot] : nullptr; }
    uint32_t GetSlotIndex(const RiziruGear* pGear) const { return uint32_t(pGear - m_pPool); }
    K_List<RiziruGear*>& GetActiveList() { return m_ActiveList; }
    K_List<RiziruGear*>& GetFreeList() { return m_FreeList; }
    int IsInitialised() const { return m_Initialised; }

    int32_t m_Version;

private:
    RiziruGear* m_pPool;
    K_List<RiziruGear*> m_ActiveList;
    K_List<RiziruGear*> m_FreeList;
    int32_t m_Initialised;
};

extern RiziruGearManager& gRiziruGearManager;

namespace riziru_gear_globals {
void BuildRiziruGearManager();
void DestroyRiziruGearManager();
} // namespace riziru_gear_globals
