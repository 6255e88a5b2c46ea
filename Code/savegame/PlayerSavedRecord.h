#pragma once
// One player's record in the players' part of a saved game, as the file holds it: its version
// word (top bit in expansion games) and six blocks, each opening with a marker: identity,
// creation counters, state, resources, points and the hut centre, techniques and camera
// positions. The record keeps every word it reads, the ones the player holds nothing for too, so
// that writing it back gives the same bytes; the saved game applies it to the player, and the
// data tool dumps and builds it through the same reader and writer.
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_BitArray.h"
#include "k_standard/K_String.h"

#include <cstdint>

class K_File;

struct PlayerSavedRecord {
    static constexpr int32_t kCreationWords = 27; // 108 bytes
    static constexpr int32_t kRingWords = kIncomeRingSize * 2;
    static constexpr int32_t kCameraWords = kCameraPositionCount * 3;

    uint32_t m_Version = 102;
    int m_Expansion = 0;         // the version word's top bit
    int m_HasExpansionWords = 1; // the two words read in version 102 or an expansion game
    int32_t m_Index = -1, m_FirstClan = -1, m_Clan = -1;
    K_String m_FirstName, m_Name; // the second copies of the name and clan are the ones that stay
    uint32_t m_Creation[kCreationWords] = {};
    int32_t m_CeaseFire = 0, m_Alliance = 0, m_Team = 0, m_InGame = 0, m_Computer = 0, m_Dead = 0;
    float m_Start[3] = {};
    int32_t m_Exposure = 0;
    uint32_t m_Countdown = 0;
    int32_t m_ExpansionWords[2] = {};
    int32_t m_Presence = 0, m_Colour = 0;
    int32_t m_NewWords[2] = {}; // version 102 only
    uint32_t m_Rice = 0, m_Water = 0, m_RiceLimit = 0, m_WaterLimit = 0;
    uint32_t m_RiceRing[kRingWords] = {}, m_WaterRing[kRingWords] = {};
    uint32_t m_RingState[8] = {};
    uint32_t m_Yin = 0, m_Yang = 0, m_Invested = 0;
    float m_PointProgress = 0.0f, m_PointCost = 0.0f;
    int32_t m_ClanMultiplier = 0;
    float m_HutCentre[3] = {};
    uint32_t m_HutCount = 0, m_CentreSpare = 0;
    K_BitArray m_Learned, m_InProgress;
    float m_Cameras[kCameraWords] = {};

    // The player as this build saves it (version 102).
    void Capture(const Player& p, int expansion);
    int Write(K_File& file, uint32_t& counter) const;
    // 1 read and every value fits; 0 refused (a refusal line names the check and offset).
    // expansion comes in as the game's flag and is set by the record's top bit.
    int Read(K_File& file, uint32_t& counter, int& expansion);
    void Apply(Player& p) const;

    // A player's statistics record of the part (the player manager lets this record reach them).
    static void GetStats(int32_t player, uint32_t out[]);
    static void SetStats(int32_t player, const uint32_t in[]);
};

// The statistics block that closes the players' part from its version 101: a marker, the count of
// records (at most ten), each record's thirteen counters, its summon counters with their count
// (at most five) and the rice watered, in version 102 the losses to each of the counted players
// (buildings, then units), and a marker. The load merges each record into the game's statistics:
// what a record leaves out keeps its value.
struct PlayerStatisticsSaved {
    static constexpr int32_t kCounters = 13;
    static constexpr int32_t kSummons = 5;
    struct Entry {
        uint32_t m_Counters[kCounters] = {};
        int32_t m_SummonCount = kSummons;
        uint32_t m_Summons[kSummons] = {};
        uint32_t m_RiceWatered = 0;
        uint32_t m_BuildingsLostTo[kMaxPlayers] = {}, m_UnitsLostTo[kMaxPlayers] = {};
    };
    uint32_t m_Version = 102; // the part's version
    int32_t m_Count = kMaxPlayers;
    Entry m_Entries[kMaxPlayers];

    // The game's statistics as this build saves them (version 102, ten records).
    void Capture();
    int Write(K_File& file, uint32_t& counter) const;
    // 1 read; 0 refused with the refusal line (versions 101 and 102).
    int Read(K_File& file, uint32_t& counter);
    // Record i over a player's values.
    void MergeInto(int32_t i, uint32_t values[kPlayerGameStatCount]) const;
};
