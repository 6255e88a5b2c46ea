#pragma once
// The buildings' answers to the units (work positions, entrances, towers) and to moving units
// (the building index, footprints, owners), from the building manager. Installed while the
// manager is initialised; a game without buildings keeps the seams' defaults.
#include "units/UnitSeams.h"

class BuildingsForUnits : public BuildingSeam {
public:
    int BuildingExists(uint32_t handle) override;
    int32_t FindNearestFreeWorkPosition(uint32_t handle, float x, float y) override;
    void SetWorkPositionUnit(uint32_t handle, int32_t index, Unit* pUnit) override;
    void ReleaseWorkPositions(uint32_t handle, Unit* pUnit) override;
    void UnitLeft(uint32_t handle, Unit* pUnit) override;
    void LeaveTower(Unit* pUnit) override;
    int CountBuildingsWithUnitInside(int player) override;
};

class BuildingsForMovement : public MoveBuildingSeam {
public:
    uint32_t QueryBuildings(float x0, float y0, float x1, float y1, uint32_t* pHandles, uint32_t capacity) override;
    int GetFootprint(uint32_t handle, K_OrientedBox& box) override;
    int GetOwner(uint32_t handle) override;
    int GetWorkPositionPoint(uint32_t handle, Unit* pUnit, K_Vector3& point) override;
    float DistanceToFootprint(uint32_t handle, const K_Vector3& point, K_Vector3& nearest) override;
    int GetWorkPositionPointAt(uint32_t handle, int32_t index, K_Vector3& point) override;
    int AreAllSlotsTaken(uint32_t handle) override;
    float GetDamageFactor(uint32_t handle, int32_t damageKind) override;
    int TakesDamage(uint32_t handle) override;
    int HasOccupant(uint32_t handle) override;
    uint32_t FindTowerOf(Unit* pUnit) override;
};

// Buildings by handle for the units' attacks and moves; other kinds go to the seam it replaced.
class BuildingsAsObjects : public MoveObjectSeam {
public:
    WorldObject* GetObject(int32_t kind, uint32_t handle) override;
    float GetStaticObjectReach(WorldObject* pObject) override;
    int IsHealerType(int32_t type) override;
    MoveObjectSeam* m_pOthers = nullptr;
};

void InstallBuildingSeams();
void RemoveBuildingSeams(); // the seams' defaults again
