// What the world model's steering and free-position searches learn about units, the path
// finders and sector maps of the pathing categories that units plan with, and the level's
// terrain as moving units ask it.
#include "database/Data_Combat.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSeams.h"
#include "world/PathFinder.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"
#include "world/WorldSeams.h"

namespace unitmovepathing_internal {

// Unit::GetCategoryFinder looks finders up here by pathing category. GetUnitPathFinders hands the
// table out by reference, so a change made through it takes effect for units at their next lookup.
PathFinderTable gFinders;
// One entry per pathing category, null until SetUnitSectorMap stores a map. The table holds plain
// pointers and frees nothing, so a map must outlive its entry or be replaced with null before it
// goes.
const SectorMap* gSectorMaps[kPathingCategoryCount] = {};

// The kind check is what makes the static_cast valid. Null and objects of another kind both come
// back as null, so the seam methods below need a single test.
Unit* AsUnit(WorldObject* pObject) {
    return pObject && pObject->GetKind() == kObjectKindUnit ? static_cast<Unit*>(pObject)
                                                             : nullptr;
}

// Answers the world model's questions about an object by reading the unit behind it. An object
// that is not a unit gets a neutral answer rather than an error: null, zero speed or radius, order
// type -1, but also "dead" and "sight clear".
class UnitPathingSeam : public PathingSeam {
public:
    WorldObject* GetUnitByHandle(uint32_t handle) override { return ::GetUnitByHandle(handle, 0); }
    // The key is an index into the unit pool, not a handle. Inactive units are reported as if
    // their slot were empty.
    WorldObject* GetIndexedObject(int index, uint32_t key) override {
        if (index != kSweepUnits || key >= kUnitPoolSize) return nullptr;
        Unit* pUnit = gUnitManager.GetUnitByIndex(key);
        return pUnit && !pUnit->IsInactive() ? pUnit : nullptr;
    }
    // The pointer leads into the unit itself, so writes through it change the unit, and it is good
    // only as long as the unit is.
    UnitMotion* GetMotion(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? &pUnit->m_MotionRecord : nullptr;
    }
    UnitPathingFields* GetPathingFields(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? &pUnit->m_PathingFields : nullptr;
    }
    Path* GetPath(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->m_pPath : nullptr;
    }
    // A unit that has not walked yet is measured with its category's finder.
    PathFinder* GetFinder(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        if (!pUnit) return nullptr;
        return pUnit->m_pPathFinder ? pUnit->m_pPathFinder : pUnit->GetCategoryFinder();
    }
    PathRejectList* GetRejectList(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? &pUnit->m_PathRejects : nullptr;
    }
    float GetRadius(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->GetRadius() : 0.0f;
    }
    WorldObject* GetMount(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->GetMount() : nullptr;
    }
    WorldObject* GetRider(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->GetRider() : nullptr;
    }
    WorldObject* GetClaimedHorse(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->GetClaimedHorse() : nullptr;
    }
    int MovesAsPair(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        // A link to a mount or rider is not enough: m_Riding must be set as well.
        return pUnit && pUnit->m_Riding && (pUnit->GetMount() || pUnit->GetRider());
    }
    // What is not a unit counts as dead, so a caller that skips the dead skips it too.
    int IsDeadOrDying(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return !pUnit || pUnit->IsDeadOrDying();
    }
    int GetCurrentOrderType(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->GetCurrentOrderType() : -1;
    }
    int HasMoveOrderSpeed(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        const UnitOrder* pOrder = pUnit ? pUnit->GetCurrentOrder() : nullptr;
        // Looks at the current order alone; a move lying further down the queue does not count.
        return pOrder && pOrder->m_Type == UnitOrders_Move && pOrder->m_CommandValue != 0;
    }
    // The destination counts only while its marker is in the sweep index. Otherwise out is left as
    // it was, and the caller has to go by the returned 0.
    int GetMoveDestination(WorldObject* p, K_Vector3& out) override {
        Unit* pUnit = AsUnit(p);
        if (!pUnit || !pUnit->m_Destination.IsInSweepIndex()) return 0;
        out = pUnit->m_Destination.m_Position;
        return 1;
    }
    // This is the run speed; GetTypeSpeed below gives the walk speed.
    float GetMoveSpeed(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? gUnitManager.GetRunSpeed(pUnit) : 0.0f;
    }
    float GetTypeSpeed(WorldObject* p) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? gUnitManager.GetWalkSpeed(pUnit) : 0.0f;
    }
    int HasLineOfSight(WorldObject* p, const K_Vector3& from, const K_Vector3& to) override {
        Unit* pUnit = AsUnit(p);
        return pUnit ? pUnit->IsLineOfSightClear(from, to, 1) : 1;
    }
};

UnitPathingSeam gUnitPathingSeam;

} // namespace unitmovepathing_internal

PathFinderTable& GetUnitPathFinders() {
    return unitmovepathing_internal::gFinders;
}

// A category outside the table is ignored, so it cannot write past the array. Passing null empties
// the entry.
void SetUnitSectorMap(int32_t category, const SectorMap* pMap) {
    if (category >= 0 && category < int32_t(kPathingCategoryCount))
        unitmovepathing_internal::gSectorMaps[category] = pMap;
}

// Null means either a category out of range or one for which no map has been set.
const SectorMap* GetUnitSectorMap(int32_t category) {
    if (category < 0 || category >= int32_t(kPathingCategoryCount)) return nullptr;
    return unitmovepathing_internal::gSectorMaps[category];
}

void InstallUnitPathingSeam() {
    gpPathingSeam = &unitmovepathing_internal::gUnitPathingSeam;
}

int32_t Unit::GetPathingCategory() const {
    // A rider plans with its mount's category, since the mount's type decides where the pair can
    // go. A type without a record falls back to category 0.
    const Unit* pType = m_pMount ? m_pMount : this;
    const Data_Units* pRow = pType->GetTypeRecord();
    return pRow ? pRow->m_PathingCategory : 0;
}

PathFinder* Unit::GetCategoryFinder() const {
    const int32_t category = GetPathingCategory();
    // The sign test has to come before the cast: -1 would turn into a huge unsigned index. A
    // negative category or an empty table entry leads to the walker finder, which may itself be
    // null, so callers test the result.
    PathFinder* pFinder = category >= 0 ? GetUnitPathFinders().Get(uint32_t(category)) : nullptr;
    return pFinder ? pFinder : GetPathingWorld().m_pWalkerFinder;
}

int LevelMoveTerrainSeam::CutsSegment(const K_Vector3& from, const K_Vector3& to) {
    return m_pTerrain && m_pTerrain->IntersectSegment(from, to, nullptr, nullptr);
}

float LevelMoveTerrainSeam::GetWaterDepth(float x, float y) {
    float depth = 0.0f;
    // A missing terrain and a failed lookup both read as depth 0, the same as dry ground.
    if (!m_pTerrain || !m_pTerrain->GetWaterDepthAt(x, y, &depth)) return 0.0f;
    return depth;
}

int32_t LevelMoveTerrainSeam::GetGroundType(float x, float y) {
    return m_pTerrain ? m_pTerrain->GetGroundType(x, y) : -1;
}
