/*
 * Populates the map with wild animals and creatures from the level's spawn points and keeps their
 * numbers up. Setup turns the points into wanted counts and places the first animals, or only
 * counts the living ones after a load. Update then compares alive with wanted for each kind whose
 * time is up, and SpawnOne adds at most one animal, using PickSpawnPoint and PickRandomPoint.
 * Update also runs ReactionPass, which lets idle or wandering animals respond. Nothing happens in
 * Update until Setup has run.
 */
#include "buildings/MapSpawner.h"

#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/UnitTypes.h"
#include "k_standard/K_Constants.h"
#include "k_standard/K_MathFunctions.h"
#include "k_standard/K_Quaternion.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/FreePosition.h"
#include "world/GameGlobals.h"
#include "world/PathFinder.h"
#include "world/PathingGroup.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/WorldSeams.h"

namespace mapspawner_internal {
SpawnerServices gIdleServices;

constexpr uint32_t kReactionInterval = 2000;
constexpr uint32_t kFadeInMilliseconds = 2000;
constexpr float kFreeSpacing = 4.0f;
constexpr float kFreeRadius = 35.0f;

// Creature unit types and their spawn kinds, for the timed spawns.
constexpr int32_t kCreatureKinds[][2] = {
    {55, 12},  {56, 13},  {58, 14},  {59, 15},  {60, 16},  {61, 17},  {62, 18},
    {65, 19},  {69, 20},  {70, 21},  {71, 22},  {72, 23},  {73, 24},  {74, 25},
    {75, 26},  {76, 27},  {77, 28},  {80, 29},  {128, 31}, {132, 42}, {135, 43},
};

// Kind 30 is left out on purpose, as it has its own counters, like kinds 0 and 11. The remaining
// kinds are counted by ambient-life row.
int IsCreatureKind(int32_t kind) { return (kind >= 12 && kind <= 29) || (kind >= 31 && kind <= 43); }

// Wild horses scale with the set-up's horse option; the other kinds do not.
float HorseDensity(int32_t option) {
    // Option 2 and unknown values share the default. Setup truncates the product, so 5 horses
    // become 2 at option 1 and 7 at option 3.
    switch (option) {
    case 0: return 0.0f;
    case 1: return 0.5f;
    case 3: return 1.5f;
    default: return 1.0f;
    }
}

Unit* CreateAnimal(int32_t type, const K_Vector3& point) {
    K_Quaternion rotation;
    rotation.SetIdentity();
    return gUnitManager.CreateUnit(type, kWildPlayer, point, rotation, -1);
}

int32_t CountUnits(int32_t player, int32_t type) { return gUnitManager.CountUnitsOfType(player, type); }
} // namespace mapspawner_internal

SpawnerServices* gSpawnerServices = &mapspawner_internal::gIdleServices;
MapSpawner gMapSpawner;

void ResetSpawnerServices() { gSpawnerServices = &mapspawner_internal::gIdleServices; }

void SpawnerServices::React(Unit* pUnit, int32_t reaction) {
    if (!pUnit) return;
    switch (reaction) {
    case kReactHorse: pUnit->HorseReact(); return;
    case kReactAnimal: pUnit->AnimalReact(); return;
    case kReactHunter: pUnit->HunterAnimalReact(); return;
    case kReactCreature: pUnit->CreatureReact(); return;
    default: return;
    }
}

int SpawnerServices::HasCorpseFlag(Unit* pUnit) { return pUnit && pUnit->IsTemporaryCreature(); }

void SpawnerServices::StartFadeIn(Unit* pUnit, uint32_t length) {
    if (pUnit) pUnit->StartFadeIn(length);
}

// Clears the counters and the point count but leaves the contents of m_Points. Setup depends on
// that, because it copies the points in before calling this.
void MapSpawner::Reset() {
    m_HorsesAlive = m_HorsesWanted = 0;
    m_Kind11Alive = m_Kind11Wanted = 0;
    m_Kind30Alive = m_Kind30Wanted = 0;
    m_SpawnPointCount = m_HorseSpawnPoints = m_Kind11SpawnPoints = m_Kind30SpawnPoints = 0;
    m_LastHorseSpawn = m_LastKind11Spawn = m_LastKind30Spawn = 0;
    m_LastReactionPass = 0;
    for (int32_t r = 0; r < kAmbientRowCount; ++r) {
        m_CreatureAlive[r] = m_CreatureWanted[r] = 0;
        m_CreatureSpawnPoints[r] = 0;
        m_LastCreatureSpawn[r] = 0;
    }
    m_PointCount = 0;
    m_Initialised = 0;
}

MapSpawnPoint MapSpawner::ReadSpawnPoint(const StaticObject& object) {
    // The placement's float at 24 (16.16), the word at 28 and the word at 0, in that order.
    MapSpawnPoint point;
    point.m_Position = object.m_Position;
    point.m_Radius = object.m_TypeValues[0];
    point.m_Count = object.m_TypeValues[1];
    point.m_Kind = object.m_TypeValues[2];
    return point;
}

void MapSpawner::Init(uint32_t now) {
    // The points are copied in the manager's order first, so a caller's list and the level's
    // take the same road.
    ReadLevelPoints();
    InitFromPoints(m_Points, m_PointCount, now);
}

// The animals come back with the loaded units, so nothing is placed and Setup counts the living
// instead. Units and players must therefore be restored before this call.
void MapSpawner::RestoreAfterLoad(uint32_t now) {
    ReadLevelPoints();
    Setup(m_Points, m_PointCount, now, 0);
}

void MapSpawner::ReadLevelPoints() {
    m_PointCount = 0;
    K_List<StaticObject*>::Node* pCursor = nullptr;
    for (StaticObject* pObject = gStaticObjectManager.FirstObject(pCursor); pObject;
         pObject = gStaticObjectManager.NextObject(pCursor)) {
        // Points beyond the capacity are dropped, so in a crowded level the order of the object
        // list decides which ones count.
        if (!pObject->IsSpawnPoint() || m_PointCount >= kMaxSpawnPoints) continue;
        m_Points[m_PointCount++] = ReadSpawnPoint(*pObject);
    }
}

void MapSpawner::InitFromPoints(const MapSpawnPoint* pPoints, int32_t count, uint32_t now) {
    Setup(pPoints, count, now, 1);
}

// With place set it creates the animals; without it, it only rebuilds the wanted counts and
// recounts. The count arrives by value, so it survives Reset even when the caller passed
// m_PointCount.
void MapSpawner::Setup(const MapSpawnPoint* pPoints, int32_t count, uint32_t now, int place) {
    using namespace mapspawner_internal;
    if (!pPoints || count < 0) count = 0;
    if (count > kMaxSpawnPoints) count = kMaxSpawnPoints;
    // The counters start again; the kept list of points is the one given.
    MapSpawnPoint* pKept = m_Points;
    // Init and RestoreAfterLoad pass m_Points itself, which needs no copy.
    if (pPoints != pKept)
        for (int32_t i = 0; i < count; ++i) pKept[i] = pPoints[i];
    Reset();
    m_PointCount = count;
    m_Initialised = 1;

    const float density = HorseDensity(gSpawnerServices->GetHorseOption());
    int poolFull = 0;
    for (int32_t i = 0; i < m_PointCount; ++i) {
        const MapSpawnPoint& point = m_Points[i];
        // A count is a level's word: clamped to what the unit pool could ever hold.
        int32_t count32 = point.m_Count < 0 ? 0 : point.m_Count;
        if (count32 > kMaxSpawnCount) count32 = kMaxSpawnCount;
        int32_t n = 0;
        int32_t type = -1;
        uint32_t* pAlive = nullptr;
        if (point.m_Kind == 0) {
            ++m_SpawnPointCount;
            ++m_HorseSpawnPoints;
            n = int32_t(float(count32) * density);
            m_HorsesWanted += uint32_t(n);
            type = kUnitTypeWildHorse;
            pAlive = &m_HorsesAlive;
        } else if (point.m_Kind == 11) {
            ++m_SpawnPointCount;
            ++m_Kind11SpawnPoints;
            m_Kind11Wanted += uint32_t(count32);
            n = count32;
            type = kUnitTypeHerdAnimal;
            pAlive = &m_Kind11Alive;
        } else if (point.m_Kind == 30) {
            ++m_SpawnPointCount;
            ++m_Kind30SpawnPoints;
            m_Kind30Wanted += uint32_t(count32);
            n = count32;
            type = kUnitTypeHuntingAnimal;
            pAlive = &m_Kind30Alive;
        } else {
            // A kind without a creature row in 0..30 places nothing and counts nowhere.
            const int32_t row = GetAmbientRowOfKind(point.m_Kind);
            type = GetAmbientUnitType(row);
            if (row < 0 || type < 0) continue;
            ++m_SpawnPointCount;
            ++m_CreatureSpawnPoints[row];
            m_CreatureWanted[row] += uint32_t(count32);
            n = count32;
            pAlive = &m_CreatureAlive[row];
        }
        // A point that cannot be used is skipped, not retried: the animal stays missing from the
        // alive count, and Update can make up for it later. Once the pool is full, the outer loop
        // goes on so that the wanted counts of later points are still added.
        for (int32_t k = 0; place && k < n && !poolFull; ++k) {
            K_Vector3 at;
            if (!PickRandomPoint(point, at)) continue;
            // A full pool fails every later creation too: the placement stops here.
            if (!CreateAnimal(type, at)) {
                poolFull = 1;
                break;
            }
            ++*pAlive;
        }
    }
    if (!place) Recount();
    // Starting all clocks at now makes the first timed spawns wait their interval instead of
    // coming at once.
    m_LastHorseSpawn = m_LastKind11Spawn = m_LastKind30Spawn = now;
    for (uint32_t& last : m_LastCreatureSpawn) last = now;
    m_LastReactionPass = now;
}

// The references are the caller's own counter and clock for the kind. A return of 0 means no
// usable place was found, and both are then unchanged.
int MapSpawner::SpawnOne(int32_t kind, int32_t unitType, uint32_t& alive, uint32_t& last,
                         uint32_t now) {
    const MapSpawnPoint* pPoint = PickSpawnPoint(kind);
    if (!pPoint) return 0;
    K_Vector3 at;
    if (!PickRandomPoint(*pPoint, at)) return 0;
    ++alive;
    last = now;
    Unit* pUnit = mapspawner_internal::CreateAnimal(unitType, at);
    if (pUnit) gSpawnerServices->StartFadeIn(pUnit, mapspawner_internal::kFadeInMilliseconds);
    return 1;
}

void MapSpawner::Update(uint32_t now) {
    using namespace mapspawner_internal;
    if (!m_Initialised) return;
    const Data_WorldVariables* pVariables = gDatLoader.FindWorldVariablesRecord(0);
    const uint32_t interval = pVariables ? uint32_t(pVariables->m_SpawnerPeriod) * 1000u : 0u;

    // A kind whose spawn point or point fails waits for the next turn (its time not renewed);
    // the kinds after it and the reaction pass still run.
    struct Timed {
        int32_t m_Kind;
        int32_t m_Type;
        uint32_t* m_pAlive;
        uint32_t* m_pWanted;
        uint32_t* m_pLast;
    };
    const Timed timed[3] = {
        {0, kUnitTypeWildHorse, &m_HorsesAlive, &m_HorsesWanted, &m_LastHorseSpawn},
        {11, kUnitTypeHerdAnimal, &m_Kind11Alive, &m_Kind11Wanted, &m_LastKind11Spawn},
        {30, kUnitTypeHuntingAnimal, &m_Kind30Alive, &m_Kind30Wanted, &m_LastKind30Spawn},
    };
    for (const Timed& t : timed) {
        // The unsigned difference stays right when the clock wraps. Without a world-variables
        // record the interval is 0, so a single millisecond is enough.
        if (now - *t.m_pLast <= interval) continue;
        // Recounts from the living units just before comparing, so losses that were not reported
        // to the spawner are seen. It refreshes the creature rows too.
        Recount();
        if (*t.m_pAlive < *t.m_pWanted)
            SpawnOne(t.m_Kind, t.m_Type, *t.m_pAlive, *t.m_pLast, now);
        else
            *t.m_pLast = now;
    }

    for (int32_t row = 0; row < kAmbientRowCount; ++row) {
        const Data_AmbientLife* pRow = gDatLoader.FindAmbientLifeRecord(row);
        if (!pRow || pRow->m_SpawnInterval == -1) continue;
        const float spread = float(pRow->m_SpawnSpread);
        // One draw is made per active row in each Update, even when nothing is due, so moving or
        // skipping it would change the numbers later users of gHorseRand get.
        const int32_t shift = int32_t(gHorseRand.NextFloat(-spread, spread));
        // With an interval of 60 and a spread of 10 the limit lies between 50000 and 70000 ms. It
        // is signed 64-bit because a spread above the interval can make it negative, which means
        // due at once.
        const int64_t limit = (int64_t(pRow->m_SpawnInterval) + shift) * 1000;
        if (!(limit < int64_t(now - m_LastCreatureSpawn[row]))) continue;
        if (m_CreatureAlive[row] < m_CreatureWanted[row]) {
            // A unit type missing from the table gives -1, which PickSpawnPoint refuses.
            const int32_t kind = GetCreatureKind(pRow->m_UnitType);
            SpawnOne(kind, pRow->m_UnitType, m_CreatureAlive[row], m_LastCreatureSpawn[row], now);
        } else {
            m_LastCreatureSpawn[row] = now;
        }
    }

    if (now - m_LastReactionPass > kReactionInterval) {
        m_LastReactionPass = now;
        ReactionPass();
    }
}

// The reactions are collected first and run afterwards: a reaction may change the active list
// (an animal that flees, fights or dies), and the pass must not walk a list it changes.
void MapSpawner::ReactionPass() {
    struct Pending {
        Unit* m_pUnit;
        ObjectHandle m_Handle;
        int32_t m_Reaction;
    };
    // Static storage keeps a pool-sized array off the stack, but it also means the pass must not
    // be entered again from inside a reaction.
    static Pending s_Pending[kUnitPoolSize];
    uint32_t count = 0;
    for (K_List<Unit*>::Node* n = gUnitManager.GetActiveList().GetHeadNode(); n && count < kUnitPoolSize;
         n = n->m_pNext) {
        Unit* pUnit = n->m_Data;
        const int32_t order = pUnit->GetCurrentOrderType();
        const int32_t type = pUnit->m_Type;
        const int animal = type == kUnitTypeHerdAnimal || type == kUnitTypeDoomedFollower ||
                           type == kUnitTypeFollowerAnimal;
        const int creature = pUnit->IsCreature() || gSpawnerServices->HasCorpseFlag(pUnit);
        int32_t reaction = -1;
        // While idle or moving, a unit reacts by its type, with the general creature test last.
        // Under one of the life orders it reacts only if that order belongs to its own family;
        // under other orders it is left alone.
        if (order == UnitOrders_Idle || order == UnitOrders_Move) {
            if (type == kUnitTypeWildHorse)
                reaction = kReactHorse;
            else if (animal) reaction = kReactAnimal;
            else if (type == kUnitTypeHuntingAnimal)
                reaction = kReactHunter;
            else if (creature) reaction = kReactCreature;
        } else if (order == UnitOrders_HorseLife) {
            if (type == kUnitTypeWildHorse) reaction = kReactHorse;
        } else if (order == UnitOrders_AnimalLife) {
            if (animal) reaction = kReactAnimal;
            else if (type == kUnitTypeHuntingAnimal)
                reaction = kReactHunter;
        } else if (order == UnitOrders_CreatureLife) {
            if (creature) reaction = kReactCreature;
        }
        if (reaction >= 0) s_Pending[count++] = {pUnit, pUnit->GetHandle(), reaction};
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Pending& p = s_Pending[i];
        // An earlier reaction may have released this unit or let its place be taken by another.
        // The handle saved during collection tells the two apart.
        if (p.m_pUnit->m_Released || p.m_pUnit->GetHandle() != p.m_Handle) continue;
        gSpawnerServices->React(p.m_pUnit, p.m_Reaction);
    }
}

void MapSpawner::OnHorseLost() {
    // The counter is unsigned, so a loss reported at zero must be ignored or it would wrap and
    // stop new horses.
    if (m_HorsesAlive) --m_HorsesAlive;
}

void MapSpawner::OnCreatureLost(int32_t kind) {
    if (!mapspawner_internal::IsCreatureKind(kind)) return;
    const int32_t row = GetAmbientRowOfKind(kind);
    if (row >= 0 && row < kAmbientRowCount && m_CreatureAlive[row]) --m_CreatureAlive[row];
}

int32_t MapSpawner::GetCreatureKind(int32_t unitType) {
    for (const auto& pair : mapspawner_internal::kCreatureKinds)
        if (pair[0] == unitType) return pair[1];
    return -1;
}

int32_t MapSpawner::GetAmbientRowOfKind(int32_t kind) {
    // Goes from kind to creature record to ambient-life row. -1 covers a kind out of range, a
    // missing record or a row without counters, so callers need only one test.
    if (!mapspawner_internal::IsCreatureKind(kind)) return -1;
    const Data_Creatures* pCreature = gDatLoader.FindCreaturesRecord(kind);
    if (!pCreature) return -1;
    // The creature row names an ambient-life row; only rows 0..30 have counters.
    const int32_t row = pCreature->m_UnitType;
    return row >= 0 && row < kAmbientRowCount ? row : -1;
}

int32_t MapSpawner::GetAmbientUnitType(int32_t row) {
    if (row < 0 || row >= kAmbientRowCount) return -1;
    const Data_AmbientLife* pRow = gDatLoader.FindAmbientLifeRecord(row);
    return pRow ? pRow->m_UnitType : -1;
}

// Accepts a unit type or a spawn kind, testing the unit types first. The result points into
// m_Points, so it holds only until the points are read again.
const MapSpawnPoint* MapSpawner::PickSpawnPoint(int32_t kindOrType) {
    int32_t kind = kindOrType;
    if (kindOrType == kUnitTypeHorse || kindOrType == kUnitTypeWildHorse)
        kind = 0;
    else if (kindOrType == kUnitTypeHerdAnimal)
        kind = 11;
    else if (kindOrType == kUnitTypeHuntingAnimal)
        kind = 30;
    else if (!(kind == 0 || kind == 11 || (kind >= 12 && kind <= 43))) return nullptr;
    int32_t n = 0;
    for (int32_t i = 0; i < m_PointCount; ++i) n += m_Points[i].m_Kind == kind;
    if (n == 0) return nullptr;
    // Picks among the matches, not among all points: with matches at indexes 1, 4 and 7, a draw of
    // 1 returns index 4. A single match uses no random number.
    const int32_t chosen = n == 1 ? 0 : gHorseRand.NextInRange(0, n - 1);
    for (int32_t i = 0, seen = 0; i < m_PointCount; ++i) {
        if (m_Points[i].m_Kind != kind) continue;
        if (seen++ == chosen) return &m_Points[i];
    }
    return nullptr;
}

int MapSpawner::PickRandomPoint(const StaticObject* pSpawnPoint, K_Vector3& out) {
    if (!pSpawnPoint || !pSpawnPoint->IsSpawnPoint()) return 0;
    return PickRandomPoint(ReadSpawnPoint(*pSpawnPoint), out);
}

int MapSpawner::PickRandomPoint(const MapSpawnPoint& spawnPoint, K_Vector3& out) {
    // The radius is 16.16 fixed point and only its whole part is kept: 5.5 becomes 5, and anything
    // below 1 becomes 1.
    int32_t radius = spawnPoint.m_Radius >> 16;
    if (radius < 1) radius = 1;
    // Each draw is its own statement: the angle, then the distance (then the height below).
    const float angle = gHorseRand.NextFloat(0.0f, 360.0f) * K_DEG_TO_RAD;
    // The distance is drawn evenly, not by area, so animals gather more thickly near the centre.
    const float distance = gHorseRand.NextFloat(0.0f, float(radius));
    K_Vector3 point(spawnPoint.m_Position.x + distance * K_CosF(angle),
                    spawnPoint.m_Position.y + distance * K_SinF(angle), spawnPoint.m_Position.z);

    TerrainSeam& terrain = GetTerrainSeam();
    const float width = terrain.GetWorldWidth();
    const float height = terrain.GetWorldHeight();
    // This must come before WorldToCell, whose results are unsigned and cannot express a place
    // outside the map.
    if (!(point.x > 0.0f && point.x < width && point.y > 0.0f && point.y < height)) return 0;
    uint32_t column = 0, row = 0;
    Terrain::WorldToCell(point.x, point.y, column, row);
    const uint32_t columns = uint32_t(width * 0.5f);
    const uint32_t rows = uint32_t(height * 0.5f);
    // Keeps two cells clear at each edge: a world 256 wide has 128 columns, and 2 to 125 pass.
    // Adding 2 on the left avoids the wrap that columns - 2 would suffer on a tiny map.
    if (column < 2 || row < 2 || column + 2 >= columns || row + 2 >= rows) return 0;

    const Data_AmbientLife* pCreature = nullptr;
    if (mapspawner_internal::IsCreatureKind(spawnPoint.m_Kind)) {
        const int32_t creatureRow = GetAmbientRowOfKind(spawnPoint.m_Kind);
        pCreature = creatureRow >= 0 ? gDatLoader.FindAmbientLifeRecord(creatureRow) : nullptr;
    }
    const int flying = pCreature && pCreature->m_Open11 != 0;
    // Flying creatures skip both the ground test here and the search for a free spot below.
    if (!flying) {
        PathFinder* pWalkers = GetPathingWorld().m_pWalkerFinder;
        if (!pWalkers || !pWalkers->IsPointPassable(point)) return 0;
    }

    point.z = terrain.GetHeight(point.x, point.y);
    if (pCreature && pCreature->m_SpawnHeight != 0.0f) {
        // A zero spread becomes 0.01, so a spawn height of 5 gives a lift between 4.99 and 5.01.
        const float spread = pCreature->m_Open13 == 0.0f ? 0.01f : pCreature->m_Open13;
        const float lift = gHorseRand.NextFloat(-spread, spread);
        point.z += pCreature->m_SpawnHeight + lift;
    }

    if (flying) {
        out = point;
        return 1;
    }
    // If no free spot is found the drawn point is used as it is, so crowding does not make the
    // pick fail.
    K_Vector3 free = point; // the search sets x and y only
    out = FindFreePosition(point, mapspawner_internal::kFreeSpacing, free, nullptr,
                           mapspawner_internal::kFreeRadius, nullptr, 0)
              ? free
              : point;
    return 1;
}

void MapSpawner::Recount() {
    using namespace mapspawner_internal;
    m_HorsesAlive = m_Kind11Alive = m_Kind30Alive = 0;
    for (uint32_t& alive : m_CreatureAlive) alive = 0;
    // The row types are looked up once here, as they are the same for each player in the loop
    // below.
    int32_t creatureTypes[kAmbientRowCount];
    for (int32_t r = 0; r < kAmbientRowCount; ++r) creatureTypes[r] = GetAmbientUnitType(r);
    for (int32_t p = 0; p < kMaxPlayers; ++p) {
        const Player* pPlayer = gPlayerManager.GetPlayer(p);
        if (!pPlayer || !pPlayer->IsInGame()) continue;
        // Horses count for each player in the game, including stabled ones, so taming a horse does
        // not open a place for a new wild one.
        m_HorsesAlive +=
            uint32_t(gSpawnerServices->CountStableAnimals(p, kUnitTypeHorse) +
                     CountUnits(p, kUnitTypeHorse) + CountUnits(p, kUnitTypeWildHorse));
        // Kind 11 is counted only for clan 5 and the wild player, and kind 30 only for the wild
        // player.
        if (pPlayer->GetClan() == 5 || p == kWildPlayer)
            m_Kind11Alive += uint32_t(gSpawnerServices->CountStableAnimals(p, kUnitTypeHerdAnimal) +
                                      CountUnits(p, kUnitTypeHerdAnimal));
        if (p == kWildPlayer) m_Kind30Alive += uint32_t(CountUnits(p, kUnitTypeHuntingAnimal));
        for (int32_t r = 0; r < kAmbientRowCount; ++r)
            if (creatureTypes[r] >= 0) m_CreatureAlive[r] += uint32_t(CountUnits(p, creatureTypes[r]));
    }
}
