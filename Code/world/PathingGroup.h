#pragma once
// Steering and pathing groups. Each unit's movement code keeps a UnitMotion and asks for three
// steering vectors: seek the next waypoint, prefer the formation point, avoid the nearest
// obstacle ahead. Units ordered to move together form pathing groups (a pool of 500 owned by the
// one PathingGroupManager) that share the slowest member's speed and a centroid.
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class K_File;
class PathFinder;
class PathingGroup;
class SectorMap;
class SweepIndex;
class StaticSweepIndex;
class WorldObject;

constexpr uint32_t kPathingGroupPoolSize = 500;
constexpr int32_t kPathingGroupVersion = 100;
constexpr int32_t kMoveOrderType = 2;

// A unit's group reference: its group's node in the manager's active list, null for none.
using PathingGroupRef = K_List<PathingGroup*>::Node*;

class UnitMotion {
public:
    UnitMotion();
    virtual ~UnitMotion() = default;

    float GetMaxSpeed() const { return m_Parameters[2]; }

    K_Vector3 m_Position;
    K_Vector3 m_Vector1;
    K_Vector3 m_Velocity; // world units per game turn
    K_Vector3 m_Vector2;
    float m_Speed; // the length of the velocity
    float m_Parameters[8];
    uint32_t m_Words[2];
};

// The group fields each unit keeps for the steering and the groups.
struct UnitPathingFields {
    PathingGroupRef m_GroupReference = nullptr;
    K_Vector3 m_FormationPoint;
    K_Vector3 m_PositionAtFormation;
    K_Vector3 m_FormationOffset; // from the centroid, z 0
    int32_t m_FormationWord = 0; // cleared when the formation is set
    int32_t m_FollowFormationPoint = 0;
    int32_t m_InAvoidance = 0;
    int32_t m_DoNotGroup = 0;
    int32_t m_GroupSpeed = 0;
};

// The indexes and the walkers' map the steering and the free-position search query. Game set-up
// points them at the level's (SetPathingWorld); tests at their own.
struct PathingWorld {
    SweepIndex* m_pUnits = nullptr;
    SweepIndex* m_pBuildings = nullptr;
    SweepIndex* m_pObjects = nullptr;
    SweepIndex* m_pMoveDestinations = nullptr; // units by their move destination
    StaticSweepIndex* m_pStaticObjects = nullptr;
    PathFinder* m_pWalkerFinder = nullptr; // pathing category 3
    const SectorMap* m_pWalkerMap = nullptr;
    float m_MapWidth = 0.0f; // world units
    float m_MapHeight = 0.0f;
};

// Sets the world and resets the steering and free-position contexts (game set-up and after a
// load).
void SetPathingWorld(const PathingWorld& world);
const PathingWorld& GetPathingWorld();
void ResetSteeringContext();

// The steering context: set just before the matching call, main thread only.
void SetSeekContext(WorldObject* pUnit, const K_Vector3& target);
void SetFormationContext(WorldObject* pUnit);
void SetAvoidContext(WorldObject* pUnit, const K_Vector3& waypoint, const K_Vector3& destination);

void SteeringSeek(K_Vector3& out);
void PreferFormationPoint(K_Vector3& target);
void SteeringAvoid(K_Vector3& out);
const K_Vector3& GetRememberedDetour(); // the last detour SteeringAvoid chose

class PathingGroup {
public:
    PathingGroup();
    PathingGroup(const PathingGroup&) = delete;
    PathingGroup& operator=(const PathingGroup&) = delete;

    void AddMember(WorldObject* pUnit);
    void SetFormationOffsets();
    void ComputeCentroid();
    void UpdateSpeed();
    void DissolveIfArrived(float x, float y);
    void Clear();

    // The group's own saved part; Load keeps no members when it fails.
    int Save(K_File& file, uint32_t& markerCounter);
    int Load(K_File& file, uint32_t& markerCounter);

    K_List<uint32_t> m_Members; // unit handles, newest first
    PathingGroupRef m_GroupReference;
    int32_t m_PoolIndex;
    float m_Speed;
    K_Vector3 m_Centroid;
};

class PathingGroupManager {
public:
    PathingGroupManager();
    ~PathingGroupManager();
    PathingGroupManager(const PathingGroupManager&) = delete;
    PathingGroupManager& operator=(const PathingGroupManager&) = delete;

    void Init();
    void Shutdown();
    void Update();
    void FormGroups(int player, int keepExistingGroups, float x, float y);
    PathingGroup* TakeGroup();                           // none when all 500 are in use
    PathingGroup* TakeGroupByIndex(int index);           // none out of range or not free
    PathingGroupRef FindGroupReference(int index) const; // none out of range or not active

    // The manager's part of a saved game. Loading takes each saved group by its pool index; on
    // any failure it reports why, gives back every group it took and returns 0.
    int Save(K_File& file, uint32_t& markerCounter);
    int Load(K_File& file, uint32_t& markerCounter);

    int IsInitialised() const { return m_Initialised; }
    uint32_t GetFreeCount() const { return m_FreeGroups.GetCount(); }
    uint32_t GetActiveCount() const { return m_ActiveGroups.GetCount(); }
    PathingGroup* GetGroup(int index) const; // by pool index, none out of range
    const K_List<PathingGroup*>& GetActiveGroups() const { return m_ActiveGroups; }

private:
    int IsGroupable(WorldObject* pUnit) const;
    void ReturnGroup(PathingGroup* pGroup); // emptied, to the head of the free list

    K_List<PathingGroup*> m_FreeGroups;
    K_List<PathingGroup*> m_ActiveGroups;
    K_List<WorldObject*> m_Scratch;
    PathingGroup* m_pGroups; // the pool, by index
    int m_Initialised;
};

extern PathingGroupManager gPathingGroupManager;
