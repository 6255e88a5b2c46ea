#pragma once
// The game being prepared or played (one global object, gGameSetup): the level, the options of
// the front end or lobby and ten player slots. Filled by the front end, the lobby messages, the
// command line and the saved game's header; read by game set-up and throughout a game. Values
// from outside (lobby, saved games) pass GameSetup::Check before game set-up uses any of them.
//
// The saved game's header is the stored form: GameSetupHeader holds it field by field, in two
// layouts (8656 bytes from version 12 on, with the expansion word; 8652 bytes before).
#include "K_Network/NetAddress.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"

#include <cstdint>

class K_File;

constexpr int kGameSetupSlotCount = 10;
constexpr int kGameSetupPlayingSlots = 8; // slots 0..7 count as players
constexpr uint32_t kGameSetupSpeedCount = 11;
constexpr uint32_t kGameSetupColourCount = 8;
constexpr uint16_t kGameSetupMaxTeam = 6;

// Slot states.
constexpr uint32_t kSlotOpen = 0;
constexpr uint32_t kSlotComputer = 1;
constexpr uint32_t kSlotClosed = 2;
constexpr uint32_t kSlotHuman = 3;

struct GameSetupSlot {
    uint32_t m_InUse = 0;
    uint32_t m_Word0 = 0;
    K_String m_Name; // empty: unnamed
    uint32_t m_Difficulty = 2;
    uint32_t m_SlotWord = 2;
    uint32_t m_Clan = 0; // 0, 2, 3 or 5
    uint32_t m_Word1 = 0;
    uint16_t m_Team = 0;     // equal non-zero teams are allies; 5 and 6 mark a vacant slot
    uint32_t m_KeepWord = 0; // 0: the keep manager's per-player flag is set
    uint16_t m_Colour = 0;   // player colour index 0..7
    uint32_t m_State = 0;    // kSlotOpen .. kSlotHuman
    uint32_t m_AIProfile = 0;
    uint32_t m_Word2 = 0;

    void Reset();
};

class GameSetup {
public:
    K_String m_LevelFile;     // the level path; its file-name part is loaded
    K_String m_ScriptLibrary; // the level script's name
    K_String m_GameName;      // the hosting game's name
    uint32_t m_PasswordFlag = 0;
    K_String m_Password;
    K_String m_SavedGameName;  // non-empty while a saved game is being loaded
    int32_t m_LobbyReturn = 0; // network-game word: 0 none, 1 hosting, 2 direct, -1 lobby
    NetAddress m_HostAddress;
    uint32_t m_HostWord0 = 0;
    int32_t m_HostWord1 = -1;
    uint32_t m_LevelScriptFlag = 1;
    uint32_t m_bExpansion = 0;
    uint32_t m_SetupWord = 0;
    int32_t m_LoadingPicture = -1; // -1 shows the logo screen
    int32_t m_LoadingPicture2 = -1;
    uint32_t m_Word0 = 0;
    uint32_t m_PlayerCount = 0;       // slots 0..7 in state 1 or 3, counted at game start
    uint32_t m_ActivePlayerCount = 0; // the same without vacant human slots
    uint32_t m_bCampaign = 1;         // level placements: 1 the level's own, 0 starting towns
    int32_t m_TutorialNumber = 0;     // 0..3 while a tutorial is chosen
    uint32_t m_Seed = 0;
    uint32_t m_StartNetTurn = 0;
    uint32_t m_GameType = 0; // victory mode 0..3
    uint16_t m_PlayerSlots = 0;
    uint16_t m_TimeLimit = 0; // units of 600000 game ms; 0 none
    uint16_t m_ArmySize = 1;
    uint16_t m_TownSize = 0;
    uint16_t m_Resources = 2;
    uint16_t m_Horses = 2;
    uint16_t m_PeasantCap = 1;
    uint16_t m_RiceRegrowth = 2;
    uint16_t m_YinYang = 1;
    uint32_t m_GameSpeed = 4;
    uint32_t m_Options[4] = {0, 1, 0, 0}; // [0] handicaps, [1] fixed starts
    uint32_t m_Word1 = 0;
    uint32_t m_PlayerValues[kGameSetupSlotCount] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    GameSetupSlot m_Slots[kGameSetupSlotCount];

    // Texts empty, the options and slots at their defaults, the seed the system tick count.
    void Reset();
    void ResetOptions();
    uint32_t CountPlayers() const; // slots 0..7 in state 1 or 3
    int IsSlotVacant(int slot) const;
    int IsNetworkGame() const { return m_LobbyReturn != 0; }

    // The values game set-up relies on: victory mode 0..3, army size 0..3, a speed of the table,
    // and per slot in use a clan 0, 2, 3 or 5, a state 0..3, a colour 0..7 and a team 0..6.
    // 1, or 0 with why: the check and the field's offset in a header of `headerVersion` (-1
    // when headerVersion is 0, a set-up that came from no file).
    int Check(K_RefusalReason& why, uint32_t headerVersion = 0) const;
};

extern GameSetup gGameSetup;

// The header's stored form. Texts are 256 UTF-16 units: spaces in front up to 255 characters,
// the text's (first) 255 characters, a terminating zero.
constexpr uint32_t kGameSetupTextUnits = 256;
constexpr uint32_t kGameSetupSlotSize = 548;
constexpr uint32_t kGameSetupHeaderSize = 8656;    // version 12 and later
constexpr uint32_t kGameSetupOldHeaderSize = 8652; // before version 12
constexpr uint32_t kGameSetupExpansionVersion = 12;

struct GameSetupHeaderSlot {
    int32_t m_InUse = 0;
    K_String m_Name;
    int32_t m_Difficulty = 2;
    int32_t m_SlotWord = 2;
    int32_t m_Clan = 0;
    uint16_t m_Team = 0;
    uint16_t m_Reserved0 = 0;
    int32_t m_KeepWord = 0;
    uint16_t m_Colour = 0;
    uint16_t m_Reserved1 = 0;
    int32_t m_Kind = 0; // the slot state
    int32_t m_AIProfile = 0;
};

struct GameSetupHeader {
    K_String m_LevelFile; // file name only, with extension
    K_String m_ScriptLibrary;
    K_String m_GameName;
    int32_t m_PasswordFlag = 0;
    K_String m_Password;
    K_String m_SavedGameName;
    int32_t m_LobbyReturn = 0;
    K_String m_JoinAddress; // written, never read back
    int32_t m_Reserved0 = 0;
    int32_t m_LevelScriptFlag = 1;
    int32_t m_Expansion = 0; // stored from version 12 on
    int32_t m_SetupWord = 0; // written, read as 0
    int32_t m_Campaign = 1;
    int32_t m_StartTick = 0;
    int32_t m_StartNetTurn = 0; // written as 0
    uint16_t m_GameType = 0;
    uint16_t m_PlayerCount = 0;
    uint16_t m_TimeLimit = 0;
    uint16_t m_ArmySize = 1;
    uint16_t m_TownSize = 0;
    uint16_t m_Resources = 2;
    uint16_t m_Horses = 2;
    uint16_t m_PeasantCap = 1;
    uint16_t m_RiceRegrowth = 2;
    uint16_t m_Reserved16 = 0;
    int32_t m_PlayerValues[kGameSetupSlotCount] = {10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
    int32_t m_Handicaps = 0;
    int32_t m_FixedStarts = 1;
    GameSetupHeaderSlot m_Slots[kGameSetupSlotCount];
};

uint32_t GetGameSetupHeaderSize(uint32_t version);

// The header's bytes in the layout of `version`; 1 when every write succeeded.
int WriteGameSetupHeader(K_File& file, const GameSetupHeader& header, uint32_t version);
// Exactly one header of `version`'s layout from the bytes (more bytes may follow). 1, or 0 with
// a refusal line (source, check, offset): too few bytes, a text field whose zero is missing or
// comes before its 256th unit.
int ParseGameSetupHeader(const uint8_t* data, uint32_t size, uint32_t version,
                         const K_String& source, GameSetupHeader& out);
// The same from the file's current position; the file is left after the header.
int ReadGameSetupHeader(K_File& file, uint32_t version, GameSetupHeader& out);

// The header a save writes for the set-up.
void MakeGameSetupHeader(const GameSetup& setup, GameSetupHeader& out);
// A loaded header into the set-up: reset values for what the header lacks, then GameSetup::Check.
// On refusal (refusal line with the field's offset) `setup` is unchanged.
int ApplyGameSetupHeader(const GameSetupHeader& header, uint32_t version, const K_String& source,
                         GameSetup& setup);
