#pragma once
// One player's record in the players' part of a saved game, as the file holds it: its version
// word (top bit in expansion games) and six blocks, each opening with a marker: identity,
// creation counters, state, resources, points and the hut centre, techniques and camera
// positions. The record keeps every word it reads, the ones the player holds nothing for too, so
// that writing it back gives the same bytes; the saved game applies it to the player, and the
// data tool dumps and builds it through the same reader and writer.
#include "buildings/Player.h"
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
