#pragma once
// The peasant manager: free peasants appear at each player's flagged peasant huts on a timer
// that slows as the population nears the player's peasant cap, and the timing state joins the
// per-turn sync checksum. One global (gPeasantManager); main thread only.
//
// What it asks of the players, the buildings and the game set-up goes through
// gPeasantServices, whose default answers from the player manager, the building manager and
// gGameSetup; tests install their own. The minimap ping and the console's interval display are
// presentation hooks that a headless game leaves empty.
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

struct Data_Clans;
class Building;
class Unit;
class Object;
class StaticObject;
class WorldObject;

constexpr int32_t kPeasantPlayers = 10;
constexpr uint32_t kPeasantSyncRecordSize = 200;
constexpr uint32_t kPeasantSyncLogKind = 8;

class PeasantServices {
public:
    virtual ~PeasantServices() {}
    virtual int IsPlayerInGame(int32_t player);
    virtual int32_t GetPlayerClan(int32_t player); // -1: no such player
    virtual int IsComputerPlayer(int32_t player);
    virtual float GetComputerIntelligence(int32_t player);
    virtual int32_t GetPopulationForCap(int32_t player);
    virtual int32_t CountCompletedBuildings(int32_t player, int32_t type);
    // The first completed hut of the type carrying the first hut flag makes a unit of the type
    // for the player and goes to the end of its list; 1 when the unit was made.
    virtual int SpawnAtFlaggedHut(int32_t player, int32_t hutType, int32_t unitType);
    virtual int32_t CountFlaggedHuts(int32_t player, int32_t hutType);
    virtual uint32_t GetRiceLimit(int32_t player);
    virtual uint32_t GetWaterLimit(int32_t player);
    virtual void CountUnitCreated(int32_t player);
    virtual uint32_t GetPeasantCapOption();
    virtual uint32_t GetGameType();
    virtual int32_t GetLocalPlayer();
    virtual int IsExpansionGame();
    // Presentation.
    virtual void PingHut(int32_t) {}
    virtual void ShowPeasantInterval(uint32_t) {}
};

extern PeasantServices* gPeasantServices;
void ResetPeasantServices();

// The unit and building types of a clan's economy; null for a clan without one.
struct PeasantClanTypes {
    int32_t m_Clan, m_PeasantType, m_HutType, m_WellType, m_YinYangType, m_ExpansionYinYangType;
};
const PeasantClanTypes* FindPeasantClanTypes(int32_t clan);

// The timing state as peers compare it: fifty little-endian words, ten of each in the order
// next peasant time, generation enabled, peasant cap, last population, last peasant time.
class PeasantManagerSyncRecord {
public:
    virtual ~PeasantManagerSyncRecord() {}
    uint32_t m_Words[50] = {};
    void Write(uint8_t* pOut) const; // kPeasantSyncRecordSize bytes
    // Exactly kPeasantSyncRecordSize bytes; a refusal names the source and the offset.
    int Read(const uint8_t* p, uint32_t length, const char* pSource);
};

class PeasantManager {
public:
    PeasantManager();
    ~PeasantManager();

    void Init();
    void Release();
    void Update(uint32_t now);

    void EnablePeasantCreation(int32_t player);  // negative: all ten
    void DisablePeasantCreation(int32_t player); // negative: all ten
    int IsPeasantCreationEnabled(int32_t player) const;
    uint32_t GetNextPeasantTime(int32_t player) const;
    int IsPeasantDue(int32_t player, uint32_t now) const;
    uint32_t GetPeasantCap(int32_t player) const;

    int32_t CountPeasantHuts(int32_t player);
    int32_t CountYinYangBuildings(int32_t player);
    int32_t CountExpansionYinYangBuildings(int32_t player);

    int32_t CountFlaggedPeasantHuts(int32_t player);
    // Whether the storage limit has at least what the player's huts and yin-yang buildings
    // give: base + per hut x (huts - 1) + per yin-yang building x those buildings.
    int IsRiceLimitAtExpected(int32_t player);
    int IsWaterLimitAtExpected(int32_t player);

    int GeneratePeasant(int32_t player);
    uint32_t ScheduleNextPeasant(int32_t player, uint32_t now, int show, int queryOnly);

    // Searches of the object index: the nearest accepted object within maxDistance (0 or less:
    // unlimited) that the pathing category reaches from (x, y); null for none. Loads must be
    // unclaimed; fields not removed, unclaimed and holding more than 5 % (with rice) or at
    // least 33 % (ripe) of their most.
    Object* FindNearestWaterLoad(int32_t owner, float x, float y, float maxDistance, int32_t category);
    Object* FindNearestRiceLoad(int32_t owner, float x, float y, float maxDistance, int32_t category);
    Object* FindRiceFieldWithRiceAnywhere(int32_t owner, float x, float y, int32_t category);
    Object* FindRiceFieldWithRice(int32_t owner, float x, float y, float maxDistance, int32_t category);
    Object* FindRipeRiceField(int32_t owner, float x, float y, float maxDistance, int32_t category);

    // Searches of the building index for the owner's buildings, nearest first, reachable in
    // the category from (x, y): a completed peasant hut of any clan, a completed well of any
    // clan, a building under construction within maxDistance (0 or less: unlimited).
    Building* FindNearestPeasantHut(int32_t owner, float x, float y, int32_t category);
    Building* FindNearestWell(int32_t owner, float x, float y, int32_t category);
    Building* FindBuildingUnderConstruction(int32_t owner, float x, float y, float maxDistance,
                                            int32_t category);
    // A completed stable of the owner with room; a building of the owner that burns.
    Building* FindStableWithRoom(int32_t owner, float x, float y, int32_t category);
    Building* FindNearestBurningBuilding(int32_t owner, float x, float y, int32_t category);
    // The nearest free wild horse (81) or horse (79) in the square (x, y) +/- radius.
    Unit* FindNearestWildHorse(float x, float y, float radius);
    Unit* FindNearestHorse(float x, float y, float radius);

    // Areas: the nearest accepted load inside the rectangle width x height centred on (x, y);
    // the square: the nearest ripe field within halfSize of (x, y) on both axes, clamped to the
    // map. A later candidate replaces the kept one only when strictly nearer.
    Object* FindWaterLoadInArea(int32_t owner, float x, float y, float width, float height,
                                int32_t category);
    Object* FindRiceLoadInArea(int32_t owner, float x, float y, float width, float height,
                               int32_t category);
    Object* FindRipeRiceFieldInSquare(int32_t owner, float x, float y, float halfSize,
                                      int32_t category);
    // The ripe field when it is strictly nearer than the nearest free rice load (or there is
    // none); otherwise that load when its distance, rounded, is at most maxDistance.
    Object* FindHarvestTarget(int32_t owner, float x, float y, float maxDistance, int32_t category);
    // Of the free fields in the square (x, y) +/- halfSize that walkers reach from (x, y), the
    // one holding least rice; on equal amounts the nearer.
    Object* FindRiceFieldToWater(int32_t owner, float x, float y, float halfSize, int32_t category);

    // Natural water sources (static objects), reachable in the category from (x, y): the
    // nearest; the nearest of one water body; of one water body, the one nearest to a second
    // point (dx, dy).
    StaticObject* FindNearestNaturalWaterSource(float x, float y, int32_t category);
    StaticObject* FindNearestSourceOfWaterBody(float x, float y, int32_t body, int32_t category);
    StaticObject* FindSourceOfWaterBodyNear(float x, float y, float dx, float dy, int32_t body,
                                            int32_t category);
    // The owner's nearest completed well, unless a natural source is strictly nearer.
    WorldObject* FindNearestWellOrWaterSource(int32_t owner, float x, float y, int32_t category);
    // The nearest of a free water load, a well (only when the owner has a completed well of
    // its clan's type) and a natural source; on equal distance the load, then the well.
    WorldObject* FindNearestWaterSource(int32_t owner, float x, float y, int32_t category);

    // The terrain's water bodies, each marked when a natural source of it exists anywhere.
    void FindWaterBodiesWithSources();
    int WaterBodyHasSource(int32_t body) const; // 0 for a body not in the table
    int32_t GetWaterBodyCount() const { return m_WaterBodyCount; }

    // The map's rice fields in clusters, for the computer players: each cluster is the first
    // field not yet in one and every other such field within 20 of it on both axes.
    struct RiceField {
        uint16_t m_Handle;
        int32_t m_Cluster;
        K_Vector3 m_Position;
    };
    void BuildRiceFieldClusters();
    const K_List<RiceField>& GetRiceFields() const { return m_RiceFields; }
    const K_List<K_Vector3>& GetClusterCentres() const { return m_ClusterCentres; }

    // After a saved game was loaded: a fresh next-peasant time for every active player 0..8 from
    // the state the part restored; 1.
    int RestartSchedules();

    void BuildSyncRecord(PeasantManagerSyncRecord& record) const;
    // The record's checksum from seed 0; with writeToLog the record goes to the game log too.
    uint32_t SyncChecksum(int writeToLog) const;

private:
    friend struct PeasantManagerSavedPart; // the saved game's part (Peasants_IO.cpp)
    static int IsPlayer(int32_t player) { return player >= 0 && player < kPeasantPlayers; }
    const Data_Clans* ClanRow(int32_t clan) const;
    int IsLimitAtExpected(int32_t player, int water);

    uint32_t* m_pNextPeasantTime = nullptr;
    int32_t m_GenerationEnabled[kPeasantPlayers] = {};
    uint16_t m_ScratchHandle = 0xFFFF;
    const Data_Clans* m_pClanRows[4] = {}; // clans 5, 2, 3, 0
    uint32_t m_PeasantCap[kPeasantPlayers] = {};
    uint32_t m_LastPopulation[kPeasantPlayers] = {};
    uint32_t m_LastPeasantTime[kPeasantPlayers] = {};
    int32_t m_ShownPlayer = -1;
    K_List<RiceField> m_RiceFields;
    K_List<K_Vector3> m_ClusterCentres;
    struct WaterBody {
        int32_t m_Id;
        int32_t m_HasSource;
    };
    WaterBody* m_pWaterBodies = nullptr;
    int32_t m_WaterBodyCount = 0;

    Building* FindNearestBuilding(int32_t kind, int32_t owner, float x, float y,
                                  float maxDistance, int32_t category);
    Object* FindNearestObject(int32_t kind, float x, float y, float maxDistance, int32_t category);
};

extern PeasantManager gPeasantManager;
