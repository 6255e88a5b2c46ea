#pragma once
// Turning the game set-up into players, alliances and, for a new skirmish-style game, starting
// towns: keeps, starting buildings, armies and peasants near each player's start position.
//
// What this asks of the subsystems around it goes through GameSetupServices. Units, free spots,
// terrain heights, the data rows and the keep manager's per-player flag and per-game start are
// answered by the landed subsystems; the rest answers as a game without them until their issues
// install the real services:
//   buildings     create, footprint, place, complete, destroy (BuildingManager)
//   presentation  the clans in the game and the player colours; the post-game statistics rows
//   scripts       the starting-peasant count a level script set for a player
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class GameSetup;
class K_Random;
struct Data_StartingArmies;
struct Data_StartingTowns;
struct PlayerInitSource;

class GameSetupServices {
public:
    virtual ~GameSetupServices();
    // Buildings: a new building of the type for the player (-1: none made), its footprint
    // width and depth, placing it, completing it with its type's full construction work, and
    // destroying one that found no place.
    virtual int32_t CreateBuilding(int32_t type, int32_t player);
    virtual void GetFootprint(int32_t building, float& width, float& depth);
    virtual void PlaceBuilding(int32_t building, const K_Vector3& position,
                               const K_Quaternion& orientation);
    virtual void CompleteBuilding(int32_t building);
    virtual void DestroyBuilding(int32_t building);
    // KeepManager::SetMonkNinja and KeepManager::InitHeroSlots.
    virtual void SetMonkNinja(int32_t player, int flag);
    virtual void InitHeroSlots();
    // DetectClansInGame, the player-colour set-up, PostGameStats::BuildPlayerRows.
    virtual void DetectClansInGame();
    virtual void SetUpPlayerColours();
    virtual void BuildPlayerRows();
    virtual uint32_t GetStartingPeasantCount(int32_t player); // 0 when no script set one

    // Landed: the data rows (null for a row that does not exist), free spots, units.
    virtual const Data_StartingTowns* FindStartingTownsRecord(int32_t row);
    virtual const Data_StartingArmies* FindStartingArmiesRecord(int32_t row);
    virtual float GetTerrainHeight(float x, float y);
    // FindBuildingPlace over the world's indexes, the buildings already standing (the one being
    // placed apart) and ground passability.
    virtual int FindBuildingPlace(int32_t building, const K_Vector3& start, float clearance,
                                  float width, float depth, K_Vector3& out);
    // The ring search of FindFreePosition (spacing, no mover, radius 35): a spot free of units,
    // objects and the buildings standing.
    virtual int FindUnitSpot(const K_Vector3& start, float spacing, K_Vector3& out);
    // UnitManager::CreateUnit with identity rotation and no handle: 1 when a unit was made.
    virtual int CreateUnit(int32_t type, int32_t player, const K_Vector3& position);
    virtual int32_t GetPopulation(int32_t player);
};

// Every unit of a starting army or of the peasants stands at least this far from the start.
constexpr float kStartingArmySpacing = 4.0f;
constexpr float kStartingPeasantSpacing = 2.0f;
constexpr float kStartingSpotRadius = 35.0f;
constexpr float kBuildingPlaceRadius = 600.0f;

// The ring search of free positions around the start (radius 0, then rings `clearance` apart
// up to `maxRadius`, angles 0, +step, -step, +2 step, ...), asking `isFree` of each candidate:
// the first free one. 0 when none is, or for a clearance that is not positive.
using BuildingPlaceTest = int (*)(const K_Vector3& candidate, void* user);
int FindBuildingPlace(const K_Vector3& start, float clearance, float maxRadius,
                      BuildingPlaceTest isFree, void* user, K_Vector3& out);

// Part of game set-up: the ten players (their start positions from `level`), and when the slots
// decide (a network game, session mode 2, or a recorded game played back) each used slot's
// colour, clan and computer flag. 0, before anything changes, when more slots play than the
// level has starts; 0 when the player manager refuses the level's players.
int SetUpPlayers(GameSetup& setup, PlayerInitSource level, int32_t sessionMode, int playback,
                 K_Random& initRand, GameSetupServices& services);
// Alliance and non-aggression, both ways, between players 0..8 in the game whose slots share a
// team other than 0; cleared between all other pairs.
void ApplyTeams(const GameSetup& setup);
// Victory mode 2: the player's keep, completed, near its start. A keep that finds no place is
// destroyed again. 1 when one was placed.
int PlaceStartingKeep(int32_t player, GameSetupServices& services);
// A new game without the level's own placements: every slot in use gets its starting town by
// the victory mode, its starting army by the army size and, in victory mode 3, its peasants; a
// vacant slot's player is eliminated.
void PlaceStartingTowns(GameSetup& setup, GameSetupServices& services);

// The rows of the starting-town and starting-army tables for a clan; -1 for no row.
int32_t GetStartingTownRow(int32_t clan, uint32_t townSize);
int32_t GetStartingArmyRow(int32_t clan, uint32_t armySize);
