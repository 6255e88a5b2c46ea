#pragma once
// One player's preferences: name, preferred difficulty, clan, colour and game options, the key
// bindings and the four per-clan music playlists. The profile list owns one copy of each;
// screens work on copies of their own. Each is kept in the profile folder of the player's data
// folder as "<name>.kmp". Main thread only.
#include "frontend/PlayerProfileFile.h"
#include "interface/KeyMap.h"
#include "k_standard/K_String.h"

#include <cstdint>

class PlayerProfile {
public:
    PlayerProfile();
    ~PlayerProfile();
    PlayerProfile(const PlayerProfile& other) = default;
    PlayerProfile& operator=(const PlayerProfile& other) = default;

    void SetDefaults();
    int SetName(const K_String& name); // 0 when another profile of the list (other id) has it
    void MakeUniqueName();

    // Range-checked: 1 set (and modified), 0 out of range (nothing changes).
    int SetDifficulty(int32_t value);   // 0..4
    int SetClan(int32_t value);         // 0..5; clears the random-clan flag
    int SetRandomClan(int32_t value);   // 0..1
    int SetColour(int32_t value);       // 0..7
    int SetSide(int32_t value);         // any
    int SetTwoWayPreference(int32_t value); // 0..2
    int SetChatSound(int32_t value);    // 0..1
    int SetArmySize(int32_t value);     // 0..3
    int SetOptionWordA(int32_t value);  // 0..3
    int SetResources(int32_t value);    // 0..3
    int SetHorses(int32_t value);       // 0..3
    int SetPeasantCap(int32_t value);   // 0..2
    int SetRiceRegrowth(int32_t value); // 0..3
    int SetYinYang(int32_t value);      // 0..2
    int SetGameType(int32_t value);     // 0..3
    int SetOptionWordB(int32_t value);  // 0..3
    int SetGameSpeed(int32_t value);    // 0..8
    int SetDifficultyChoice(int32_t value); // 0..1
    int SetFixedStarts(int32_t value);  // 0..1
    void SetKeyMap(const KeyMap& keyMap);
    void SetPlaylists(const int32_t (&block)[kPlaylistBlockSize]);
    void SetLevelFile(const K_String& name);

    // Clans 0, 2, 3 and 5 have playlists; anything else, and tracks or positions of 24 or more,
    // read 0.
    int IsTrackInPlaylist(int32_t clan, int32_t track) const;
    int32_t GetPlaylistEntry(int32_t clan, int32_t position) const;
    int32_t GetPlaylistCount(int32_t clan) const;
    int GetShuffle(int32_t clan) const;
    void SetTrackInPlaylist(int32_t clan, int32_t track, int flag);
    void SetDefaultPlaylist(int32_t clan);

    int Load(const K_String& path);
    int Save();
    int DeleteFile() const;

    // The profile folder (with its trailing backslash) and a profile's file; empty (0) without
    // a data folder or for a name that is no bare file name.
    static void GetProfilesFolder(K_String& out);
    static int GetProfilePath(const K_String& name, K_String& out);
    // Tests: every profile write fails once this many bytes went out (-1: never).
    static void SetWriteLimitForTests(int64_t bytes);

    int32_t m_Id;
    K_String m_Name;
    int32_t m_Modified;
    int32_t m_Difficulty;
    int32_t m_Clan;
    int32_t m_RandomClan;
    int32_t m_Colour;
    int32_t m_Side;
    int32_t m_TwoWayPreference;
    int32_t m_ChatSound;
    int32_t m_ArmySize;
    int32_t m_OptionWordA;
    int32_t m_Resources;
    int32_t m_Horses;
    int32_t m_PeasantCap;
    int32_t m_RiceRegrowth;
    int32_t m_YinYang;
    int32_t m_GameType;
    int32_t m_OptionWordB;
    int32_t m_GameSpeed;
    int32_t m_DifficultyChoice;
    int32_t m_FixedStarts;
    int32_t m_Playlists[kPlaylistBlockSize];
    KeyMap m_KeyMap;
    K_String m_LevelFile;

private:
    int ApplyValues(const PlayerProfileFile& file);
    void RecountPlaylists();
    int WriteFile(const K_String& path);
    int MoveTo(const K_String& oldPath);
};
