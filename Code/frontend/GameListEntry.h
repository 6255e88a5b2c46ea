#pragma once
// One joinable game in a lobby's list, filled from a browsed server's answers or from a
// local-network advertisement, and the program-wide sort key with its comparisons. Entries are
// owned by the lobby page's list; main thread only.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

struct BrowsedServer;

struct GameListPlayer {
    K_String m_Name;
    int32_t m_Ping = 0;
    K_String m_Clan;
    int32_t m_Team = 0;
};

class GameListEntry {
public:
    static constexpr int kPlayerRecords = 10;

    GameListEntry(); // strings empty, player records cleared, then Reset
    void Reset();    // keeps the level display name and the player records

    // Steps 3 to 8 of reading a browsed server: the keys with their defaults, the player
    // records, the sequence number, level display name, colour and players text.
    void ReadServer(BrowsedServer* server, uint32_t sequence);
    // The advertisement text (fields split at character 30); 0 when the game is not listed:
    // not joinable, or fewer fields than its version needs (17, or 20 from 1.024).
    int ReadAdvertisement(const K_String& address, uint16_t port, uint32_t sequence,
                          const K_String& text);

    bool IsGreater(const GameListEntry& other) const;
    bool IsLess(const GameListEntry& other) const;

    K_String m_Address;
    int32_t m_QueryPort;
    int32_t m_SequenceNumber;
    uint32_t m_PasswordFlag;
    K_String m_HostName;
    K_String m_PlayersText;
    K_String m_LevelFile;
    K_String m_LevelDisplayName;
    K_String m_Version;
    int32_t m_GameType;
    int32_t m_ArmySize, m_TownSize, m_Resources, m_Horses, m_PeasantCap, m_RiceRegrowth;
    int32_t m_TimeLimit, m_YinYang;
    int32_t m_GameSpeed;
    float m_Ping;
    K_Color m_Colour;
    float m_InternalVersion;
    uint32_t m_UsedPlaces;
    uint32_t m_UnclosedPlaces;
    uint32_t m_FreeObserverPlaces;
    GameListPlayer m_Players[kPlayerRecords];

private:
    void FinishCounts(); // level display name, colour and players text
};

namespace GameListSort {

constexpr int kKeyCount = 11;

int SetKey(int key); // outside 0..10: 0
int GetKey();
// Sorts under the key (ascending with IsLess, descending with IsGreater), keeping the order of
// equal entries, and restores the key that was current. Unmeasured pings (NaN) go last either
// way.
void Sort(std::vector<GameListEntry*>& entries, int key, int ascending);

} // namespace GameListSort
