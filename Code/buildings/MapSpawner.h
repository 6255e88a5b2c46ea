#pragma once
// The map spawner: places the level's wild horses, animals and ambient creatures at its spawn
// points, replaces lost ones on timers and lets them react to what is around them every 2000 ms.
// Every animal belongs to player 9 and every choice draws from gHorseRand, so all peers place
// the same animals. One global (gMapSpawner); main thread only.
//
// What it asks of subsystems that are not built yet goes through gSpawnerServices, which
// answers as a game without them:
//   game set-up    the horse option (density of wild horses)
//   buildings      the animals kept in a player's completed stables
//   the units      a new animal's fade-in (the unit's own, by default)
#include "k_standard/K_Vector.h"

#include <cstdint>

class StaticObject;
class Unit;

constexpr int32_t kAmbientRowCount = 31;
constexpr int32_t kMaxSpawnPoints = 5000; // the static-object pool's size
constexpr int32_t kMaxSpawnCount = 2000;  // the unit pool's size: no point asks for more

enum SpawnerReaction : int32_t {
    kReactHorse = 0,
    kReactAnimal = 1,
    kReactHunter = 2,
    kReactCreature = 3,
};

class SpawnerServices {
public:
    virtual ~SpawnerServices() {}
    virtual int32_t GetHorseOption() { return 2; } // GameSetup's horse option, 0..3
    // The animals of a unit type (79 horses, 82 kind-11 animals) kept in the player's
    // completed stables.
    virtual int32_t CountStableAnimals(int32_t, int32_t) { return 0; }
    virtual void React(Unit*, int32_t); // SpawnerReaction: the unit's own reaction
    virtual int HasCorpseFlag(Unit*);   // the unit's temporary-creature flag
    virtual void StartFadeIn(Unit*, uint32_t); // the unit's own StartFadeIn, milliseconds
};

extern SpawnerServices* gSpawnerServices;
void ResetSpawnerServices();

// A spawn point as the spawner reads it from its static object: the position, the radius (its
// whole part, at least 1), the kind and the count.
struct MapSpawnPoint {
    K_Vector3 m_Position;
    int32_t m_Radius; // 16.16
    int32_t m_Kind;
    int32_t m_Count;
};

class MapSpawner {
public:
    MapSpawner() { Reset(); }
    void Reset(); // all fields 0

    // Game set-up: the spawn points of the static-object manager, in its order.
    void Init(uint32_t now);
    // The same from a list of points (the static objects' values, or a test's).
    void InitFromPoints(const MapSpawnPoint* pPoints, int32_t count, uint32_t now);
    // A loaded game: its animals came back with the units part, and the saved game holds
    // nothing of the spawner's. The points and targets are taken from the level again, the
    // living animals counted and the timers started at the load; nothing is placed or drawn.
    void RestoreAfterLoad(uint32_t now);
    void Update(uint32_t now);

    void OnHorseLost();
    void OnCreatureLost(int32_t kind);
    static int32_t GetCreatureKind(int32_t unitType); // -1 for none
    static int32_t GetAmbientRowOfKind(int32_t kind); // -1 for none
    static int32_t GetAmbientUnitType(int32_t row);   // -1 for none
    const MapSpawnPoint* PickSpawnPoint(int32_t kindOrType);
    int PickRandomPoint(const MapSpawnPoint& point, K_Vector3& out);
    int PickRandomPoint(const StaticObject* pSpawnPoint, K_Vector3& out);
    void Recount();

    static MapSpawnPoint ReadSpawnPoint(const StaticObject& object);

    // Fields, in their stored order.
    uint32_t m_HorsesAlive, m_HorsesWanted;
    uint32_t m_Kind11Alive, m_Kind11Wanted;
    uint32_t m_Kind30Alive, m_Kind30Wanted;
    uint32_t m_CreatureAlive[kAmbientRowCount];
    uint32_t m_CreatureWanted[kAmbientRowCount];
    uint32_t m_SpawnPointCount, m_HorseSpawnPoints, m_Kind11SpawnPoints, m_Kind30SpawnPoints;
    uint32_t m_CreatureSpawnPoints[kAmbientRowCount];
    uint32_t m_LastHorseSpawn, m_LastKind11Spawn, m_LastKind30Spawn;
    uint32_t m_LastCreatureSpawn[kAmbientRowCount];
    uint32_t m_LastReactionPass;

    // The spawn points taken at set-up, in the static-object manager's order.
    int32_t m_PointCount;
    MapSpawnPoint m_Points[kMaxSpawnPoints];
    int32_t m_Initialised; // Update does nothing before a set-up

private:
    // One timed replacement of a kind: 0 when no spawn point or point could be had.
    int SpawnOne(int32_t kind, int32_t unitType, uint32_t& alive, uint32_t& last, uint32_t now);
    void ReactionPass();
    void ReadLevelPoints();
    void Setup(const MapSpawnPoint* pPoints, int32_t count, uint32_t now, int place);
};

extern MapSpawner gMapSpawner;
