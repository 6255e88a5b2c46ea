#pragma once
// The ten players of the running game, their post-game statistics and the local player's index:
// who a player is, how two players stand to each other, the statistics the scripts read, the
// players' per-turn update (the last simulation step of a turn) and the hand-off file.
//
// What the players ask of later subsystems goes through gPlayerServices (below), which
// answers as a game without them until their issues install the real services:
//   buildings      completed buildings of a type (the yin-yang multiplier), killing a player's
//   units          killing a player's units
//   magic          removing a player's magic objects
//   turns          the end-of-game check, the game clock
//   computer       a computer player's intelligence bonus
//   fog            every player's cached sight invalidated
//   research       a building's research begun or cancelled
//   presentation   the ally controls and clan sound of a dead local player, the point sound
//                  (hooks a headless game leaves empty)
#include "buildings/Player.h"
#include "buildings/SetupFile.h"

#include <cstdint>

class K_Random;
struct PlayerSetupRecord;
struct StartPositionRecord;

constexpr int kMaxPlayers = 10;
constexpr int kWildPlayer = 9;
constexpr int kPlayerGameStatCount = 39;

struct PlayerGameStats {
    uint32_t m_Values[kPlayerGameStatCount] = {};
};

class PlayerServices {
public:
    virtual ~PlayerServices() {}
    // Answered from the building manager while it is initialised.
    virtual int OwnsCompletedBuildingOfType(int32_t player, int32_t type);
    virtual float GetComputerIntelligence(int32_t) { return 0.0f; }
    virtual uint32_t GetGameTime() { return 0; }
    virtual void KillPlayerUnits(int32_t) {}
    virtual void KillPlayerBuildings(int32_t player); // the building manager's
    // The length of a path planned between two points in pathing category 3 (the sum of its
    // segments over x and y); the largest float when no path exists.
    virtual float GetPathLength(const K_Vector3&, const K_Vector3&);
    // Units that do not count toward the unit limit: kept apart by the ability objects, the
    // keep's monk-ninjas and summoned heroes, those bound to the cryp.
    virtual int32_t CountUnitsOutsideCap(int32_t) { return 0; }
    virtual void RemovePlayerMagicObjects(int32_t) {}
    virtual void CheckForEndGame() {}
    virtual void InvalidateAllSight() {}
    virtual void ApplyLearnedTechniques(int32_t) {} // to every unit of the player
    // A building (by handle) that exists, is not destroyed, has no unit inside, no technique or
    // gear in progress and holds no docked units; its research begun (1) or refused; cancelled.
    virtual int IsBuildingFreeForResearch(uint32_t building);
    virtual int StartResearch(uint32_t building, int32_t technique);
    virtual void CancelResearch(uint32_t building);
};

extern PlayerServices* gPlayerServices;
void ResetPlayerServices();

// What the players' changes show the local player: presentation installs it, a headless game
// leaves it empty, and nothing it does changes a player.
class PlayerPresentation {
public:
    virtual ~PlayerPresentation() {}
    virtual void LocalPlayerDied() {}           // ally controls off, clan sound 23
    virtual void LocalPointsEarned(int32_t) {} // sound event 1 (yin) or 0 (yang)
};

extern PlayerPresentation* gpPlayerPresentation; // never null
void ResetPlayerPresentation();

// What a new game's players are made from: the level's player records and start positions, and
// whether the set-up slots decide instead (a lobby game, or session mode 2).
struct PlayerInitSource {
    const PlayerSetupRecord* m_pRecords = nullptr;
    uint32_t m_RecordCount = 0;
    const StartPositionRecord* m_pStarts = nullptr;
    uint32_t m_StartCount = 0;
    int32_t m_FromSlots = 0;
    // The set-up's fixed-starts option: each team is placed together (AssignTeamStartPositions).
    int32_t m_TeamGrouping = 0;
    int32_t m_SlotVacant[kMaxPlayers] = {};
    // The set-up slots' team numbers (0: no team), by which the grouping places the players.
    int32_t m_SlotTeams[kMaxPlayers] = {};
    // A set-up slot that holds no player (not in use, neither a computer nor a human): its
    // player is made but takes no part in the game and no start position (player 9 excepted).
    int32_t m_SlotEmpty[kMaxPlayers] = {};
};

// One row of the post-game screen as the hand-off file takes it: the player index, name, team
// (0: none) and the fourteen statistics in the file's order.
struct PostGameRow {
    int32_t m_Player = -1;
    K_String m_Name;
    int32_t m_Team = 0;
    uint32_t m_Stats[kSetupFileStats] = {};
};

class PlayerManager {
public:
    PlayerManager() = default;
    ~PlayerManager() { Release(); }
    PlayerManager(const PlayerManager&) = delete;
    PlayerManager& operator=(const PlayerManager&) = delete;

    // The rules of the game data and the set-up's options, given before players are added.
    PlayerClanRules m_ClanRules[6];
    PlayerWorldRules m_WorldRules;
    PlayerTechniqueRule m_Techniques[kTechniqueCount];
    PlayerGameSettings m_Settings;
    int32_t m_SessionMode = 0;

    // A new game's players from the slots or the level's records, each taking the next start
    // position of the shuffled list (draws on initRand outside session modes 0 and 1 unless
    // teams are grouped). Level records with an index outside 0..9, a repeated index, more
    // than ten, or a clan without rules refuse the game (refusal line, 0); a missing player 9
    // is made as the slots make it.
    int Init(const PlayerInitSource& source, K_Random& initRand);
    // With teams grouped: the set-up slots' teams placed on the level's start positions, the
    // largest team first, team mates on the positions nearest by path (draws on initRand).
    // Nothing without grouping or without start positions.
    void AssignTeamStartPositions(const PlayerInitSource& source, K_Random& initRand);
    // Makes the ten records (all free) and clears the statistics; Release ends the game.
    void Begin();
    void Release();
    void AddPlayer(int32_t index, const K_String& name, int32_t clan);
    void DisableExposure();
    int IsInitialised() const { return m_Initialised; }
    int32_t GetPartVersion() const { return m_PartVersion; } // what saved games store

    // Lookups: null or 0 for an index outside 0..9 and for a free record.
    Player* GetPlayer(int32_t i) const;
    int IsPlayerActive(int32_t i) const;
    Player* SetPlayerActive(int32_t i, int flag);
    int32_t GetLocalPlayerId() const { return m_LocalPlayer; }
    void SetLocalPlayerId(int32_t i) { m_LocalPlayer = i; }
    int IsComputerPlayer(int32_t i) const;
    int HadBuilding(int32_t i) const;
    int HasBuilding(int32_t i) const;
    void SetHadBuilding(int32_t i);
    void SetHasBuilding(int32_t i);
    void SetHadPeasantHut(int32_t i);
    void SetHasPeasantHut(int32_t i);
    void SetLivingUnitFlag(int32_t i);
    void ClearHasBuilding();
    void ClearHasPeasantHut();
    void ClearLivingUnitFlags();
    // The players in the order they were added.
    int32_t GetListCount() const { return m_ListCount; }
    Player* GetListed(int32_t k) const;

    // Relations.
    int AreAllies(int32_t a, int32_t b) const;
    int AreLivingAllies(int32_t a, int32_t b) const;
    int AreEnemies(int32_t a, int32_t b) const;
    void RemovePlayer(int32_t i);

    // The damage factor of the player's difficulty word (1.0 for an absent player). In session
    // modes 0 and 1 the local player's word is first refreshed from the game options.
    float GetDamageFactor(int32_t player);

    // The owner holds the type's rice and water (its transform costs) and the type (the
    // transform result) is not disabled; 0 for an absent player or a type without a row.
    int CanAffordBuilding(int32_t player, int32_t type) const;
    int CanAffordTransform(int32_t player, int32_t type) const;

    // Statistics; indexes outside 0..9 change and read nothing.
    void CountUnitKilled(int32_t killer, int32_t victim);
    void CountBuildingDestroyed(int32_t destroyer, int32_t victim);
    void AddStat(int32_t p, int32_t stat, uint32_t n = 1);
    uint32_t GetStat(int32_t p, int32_t stat) const;
    uint32_t GetPlayerNumHerosSummoned(int32_t p) const;
    int32_t GetPlayerFavoriteHero(int32_t p) const;
    float GetPlayerEfficiency(int32_t p) const;
    void ClearStatistics();

    void Update(uint32_t now);

    // The unit limit a level script gives each player (0 until one is given).
    uint32_t m_UnitLimits[kMaxPlayers] = {};

    // The hand-off file at the program directory's "Scripts\Serpent 5E_F.dll"; 1 when written.
    static int WriteDefaultSetupFile();
    // After a network game: the local index, then per index the row whose player matches (an
    // index without a row is absent). The winners: a team (0 none) or a player (-1 none).
    int WriteSetupFile(const PostGameRow* rows, uint32_t rowCount, int32_t winningTeam,
                       int32_t winningPlayer) const;
    // The same into a SetupFile, for the writer and for tests.
    void MakeSetupFile(const PostGameRow* rows, uint32_t rowCount, int32_t winningTeam,
                       int32_t winningPlayer, SetupFile& out) const;

private:
    friend struct PlayerSavedRecord; // the saved game's statistics records
    Player* m_pPlayers = nullptr;
    PlayerGameStats* m_pStats = nullptr;
    Player* m_List[kMaxPlayers] = {};
    int32_t m_ListCount = 0;
    int32_t m_LocalPlayer = -1;
    int32_t m_Initialised = 0;
    [[maybe_unused]] int32_t m_PartVersion = 102; // the saved part's version
};

extern PlayerManager gPlayerManager;

class DatLoader;
// The clan, technique and world values the players read, from the loaded game data; a clan
// without a Data_Clans row is left without rules (levels naming it are refused).
void LoadPlayerRules(const DatLoader& loader, PlayerManager& manager);

// Statistic indexes of PlayerGameStats.
enum PlayerGameStat : int32_t {
    kStatUnitsKilled = 0, kStatUnitsLost = 1, kStatBuildingsDestroyed = 2, kStatBuildingsLost = 3,
    kStatYinYang = 4, kStatRiceCollected = 5, kStatWaterCollected = 6, kStatTechniques = 7,
    kStatGear = 8, kStatPeasants = 9, kStatUnitsTrained = 10, kStatHorses = 11,
    kStatHeroesKilled = 12, kStatHeroesSummoned = 13, kStatRiceWatered = 18,
    kStatUnitsLostTo = 19, kStatBuildingsLostTo = 29,
};
