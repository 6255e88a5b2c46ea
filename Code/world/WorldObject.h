#pragma once
// The root of everything placed in the world. Instances live in fixed pools owned by their
// managers; the id word carries the object's kind, free flag and handle, and others keep only
// that handle (never a pointer) across game turns. The index links are the grid tree's and the
// sweep index's; the root only resets them.
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"
#include "world/ObjectHandle.h"
#include "world/SweepIndex.h" // kNoSweepSlot

#include <cstdint>

class K_File;

enum ObjectKind : int32_t {
    kObjectKindUnit = 0,
    kObjectKindBuilding = 1,
    kObjectKindObject = 2,
    kObjectKindStaticObject = 3,
    kObjectKindEffect = 4,
    kObjectKindProjectile = 5,
    kObjectKindDecal = 6,
    kObjectKindVisualBuilding = 8,
    kObjectKindVisualObject = 9,
    kObjectKindAbilityObject = 10,
    kObjectKindMagicObject = 11,
};

// Id word: bits 0-14 the kind, bit 15 the free flag, bits 16-31 the handle.
constexpr uint32_t kObjectIdKindMask = 0x7FFF;
constexpr uint32_t kObjectIdFreeFlag = 0x8000;
constexpr int32_t kWorldObjectVersion = 100;
constexpr int32_t kNoGridTreeCell = -1;

// Global object ids: one fixed range per kind that has one (units, buildings, objects, effects,
// projectiles, decals), laid end to end from 0 in that order by the kinds' pool sizes. Saved
// games store projectile owners and targets in this form.
constexpr uint32_t kNoGlobalObjectId = 0xFFFF;
uint32_t GetGlobalObjectId(uint32_t kind, uint32_t index); // kNoGlobalObjectId for no range
// The way back: 1 with the kind and pool index of an id inside the ranges, else 0 (nothing set).
int GetObjectOfGlobalId(uint32_t globalId, uint32_t* pKind, uint32_t* pIndex);
uint32_t GetHighestGlobalObjectId(); // 8199

class WorldObject {
public:
    WorldObject();
    virtual ~WorldObject();
    WorldObject(const WorldObject&) = delete;
    WorldObject& operator=(const WorldObject&) = delete;

    // The six operations through which the game handles any world object, in slot order.
    virtual int IsDead();
    virtual int IsHiddenFrom(int player);
    virtual void GetPosition(K_Vector3& out);
    virtual int IsAlliedWith(int player);
    virtual int Load(K_File& file); // the root part; 1 ok, 0 at the first failed read
    virtual int Save(K_File& file); // 1 ok, 0 at the first failed write

    // Pool life cycle. InitId gives the slot generation 0 and marks it free; AcquireHandle
    // makes it live under the next generation (never the handle 0); Release and MarkFree set
    // the free flag again, keeping kind and handle so that the count goes on.
    void InitId(uint32_t slot, uint32_t kind);
    ObjectHandle AcquireHandle();
    void Release();
    void MarkFree();

    int IsFree() const { return (m_Id & kObjectIdFreeFlag) != 0; }
    ObjectHandle GetHandle() const { return ObjectHandle(m_Id >> 16); }
    uint32_t GetKind() const { return m_Id & kObjectIdKindMask; }
    int IsInGridTree() const { return m_GridTreeCell != kNoGridTreeCell; }
    // Either index's mark of none: the moving indexes write 0xFFFF, the static one all ones.
    int IsInSweepIndex() const {
        return m_SweepSlot != kNoSweepSlot && m_SweepSlot != kNoStaticSweepSlot;
    }
    // kNoGlobalObjectId for kinds without a range and for every free object.
    uint32_t GetGlobalId() const;
    // The shared object frustum's test (the grid tree's view, which takes the game view's size
    // at the start of each visibility pass); 0 in a game that draws nothing.
    int IsOnScreen();

    uint32_t m_Id;
    int32_t m_Version;
    int32_t m_GridTreeCell;
    WorldObject* m_pGridTreeNext; // next object of the same grid-tree cell
    int32_t m_SweepSlot;
    K_Quaternion m_Orientation;
    K_Vector3 m_Position;
    K_Vector3 m_Motion; // the subclasses' velocity of the last game turn
    K_Vector3 m_HalfExtents;
    K_Vector3 m_BaseHalfExtents; // the sweep indexes' box and the steering radius

private:
    void ResetFields();
};
