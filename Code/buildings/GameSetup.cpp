/*
 * Holds the choices a game starts with and carries them in and out of a fixed-size header. Saving
 * goes from GameSetup through MakeGameSetupHeader to WriteGameSetupHeader. Loading goes through
 * ReadGameSetupHeader or ParseGameSetupHeader, which judge only the size and the text fields, and
 * then ApplyGameSetupHeader, where GameSetup::Check judges the values. The writer and the parser
 * must list the same fields in the same order, and the offsets in Check follow that layout. Each
 * loading step fills a local copy first, so a refusal leaves the caller's object as it was.
 */
#include "buildings/GameSetup.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Time.h"

GameSetup gGameSetup;

void GameSetupSlot::Reset() {
    *this = GameSetupSlot();
}

void GameSetup::ResetOptions() {
    m_ArmySize = 1;
    m_TownSize = 0;
    m_Resources = 2;
    m_Horses = 2;
    m_PeasantCap = 1;
    m_RiceRegrowth = 2;
    m_YinYang = 1;
    m_GameSpeed = 4;
    m_Options[0] = 0;
    m_Options[1] = 1;
    // Options 2 and 3 have no place in the header, so a loaded set-up has these zeros.
    m_Options[2] = 0;
    m_Options[3] = 0;
    m_Word1 = 0;
}

void GameSetup::Reset() {
    m_LevelFile.Clear();
    m_ScriptLibrary.Clear();
    m_GameName.Clear();
    m_PasswordFlag = 0;
    m_Password.Clear();
    m_SavedGameName.Clear();
    m_LobbyReturn = 0;
    m_HostAddress.Clear();
    m_HostWord0 = 0;
    m_HostWord1 = -1;
    m_LevelScriptFlag = 1;
    m_bExpansion = 0;
    m_SetupWord = 0;
    m_LoadingPicture = -1;
    m_LoadingPicture2 = -1;
    m_Word0 = 0;
    m_PlayerCount = 0;
    m_ActivePlayerCount = 0;
    m_bCampaign = 1;
    m_TutorialNumber = 0;
    // Changes from one Reset to a later one as the clock moves on; ApplyGameSetupHeader replaces
    // it with the saved start tick.
    m_Seed = K_GetTickCount();
    m_StartNetTurn = 0;
    m_GameType = 0;
    m_PlayerSlots = 0;
    m_TimeLimit = 0;
    ResetOptions();
    for (uint32_t& value : m_PlayerValues) value = 10;
    for (GameSetupSlot& slot : m_Slots) slot.Reset();
}

// Looks at the state alone, not at m_InUse, and only at the playing slots: a human in a later slot
// is not counted.
uint32_t GameSetup::CountPlayers() const {
    uint32_t count = 0;
    for (int i = 0; i < kGameSetupPlayingSlots; ++i)
        if (m_Slots[i].m_State == kSlotHuman || m_Slots[i].m_State == kSlotComputer) ++count;
    return count;
}

// Vacancy is read from the team number, not from the state. A slot number out of range gives 0,
// the same answer as a taken slot.
int GameSetup::IsSlotVacant(int slot) const {
    if (slot < 0 || slot >= kGameSetupSlotCount) return 0;
    return m_Slots[slot].m_Team == 5 || m_Slots[slot].m_Team == 6;
}

namespace gamesetup_internal {

// Offsets of the checked fields in a header of the given version (-1 without a header).
int64_t HeaderOffset(uint32_t version, uint32_t newOffset) {
    if (version == 0) return -1;
    // The word added with the expansion version sits at byte 3088, behind 3088 bytes common to
    // both layouts. Fields after it lie 4 bytes earlier in an old header: army size is at 3114 in
    // a new one and at 3110 in an old one.
    if (version >= kGameSetupExpansionVersion || newOffset < 3088) return newOffset;
    return newOffset - 4;
}

int64_t SlotOffset(uint32_t version, int slot, uint32_t within) {
    // Slots start at byte 3176 in the new layout. The writer puts out 548 bytes for each, so the
    // team of slot 1 is at 3176 + 548 + 528 = 4252, or at 4248 in an old header.
    return HeaderOffset(version, 3176 + uint32_t(slot) * kGameSetupSlotSize + within);
}

int Fail(K_RefusalReason& why, const char* check, int64_t offset) {
    why.m_Check = check;
    why.m_Offset = offset;
    return 0;
}

} // namespace gamesetup_internal

// Stops at the first failure and leaves the rest unexamined. Offsets count from the start of the
// header. A headerVersion of 0 stands for a set-up without a header, and the offsets are then -1.
int GameSetup::Check(K_RefusalReason& why, uint32_t headerVersion) const {
    using namespace gamesetup_internal;
    const uint32_t v = headerVersion;
    if (m_GameType > 3) return Fail(why, "victory mode is not 0 to 3", HeaderOffset(v, 3108));
    if (m_ArmySize > 3) return Fail(why, "army size is not 0 to 3", HeaderOffset(v, 3114));
    // The header holds no speed: it keeps the value of the reset.
    if (m_GameSpeed >= kGameSetupSpeedCount)
        return Fail(why, "game speed is not in the speed table", -1);
    for (int i = 0; i < kGameSetupSlotCount; ++i) {
        const GameSetupSlot& s = m_Slots[i];
        // A slot that is not in use passes whatever its other fields hold, so code that reads one
        // cannot count on the ranges below.
        if (!s.m_InUse) continue;
        if (s.m_Clan != 0 && s.m_Clan != 2 && s.m_Clan != 3 && s.m_Clan != 5)
            return Fail(why, "clan of a slot in use is not 0, 2, 3 or 5", SlotOffset(v, i, 524));
        if (s.m_State > kSlotHuman)
            return Fail(why, "state of a slot in use is not 0 to 3", SlotOffset(v, i, 540));
        if (s.m_Colour >= kGameSetupColourCount)
            return Fail(why, "colour of a slot in use is not 0 to 7", SlotOffset(v, i, 536));
        if (s.m_Team > kGameSetupMaxTeam)
            return Fail(why, "team of a slot in use is not 0 to 6", SlotOffset(v, i, 528));
    }
    return 1;
}

uint32_t GetGameSetupHeaderSize(uint32_t version) {
    return version >= kGameSetupExpansionVersion ? kGameSetupHeaderSize : kGameSetupOldHeaderSize;
}

namespace gamesetup_internal {

// Puts numbers out byte by byte, lowest byte first, so the file does not depend on the machine's
// byte order. The first failed write clears m_Ok and turns later ones into nothing, so a caller
// can write the whole header and ask Ok once.
class HeaderWriter {
public:
    explicit HeaderWriter(K_File& file) : m_File(file) {}
    void Int(int32_t v) { U32(uint32_t(v)); }
    void U32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        Bytes(b, 4);
    }
    void U16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
        Bytes(b, 2);
    }
    // Spaces in front up to 255 characters; a longer text keeps its first 255.
    void Text(const K_String& text) {
        uint8_t b[kGameSetupTextUnits * 2];
        const uint32_t length = text.GetLength() < 255 ? text.GetLength() : 255;
        const char16_t* units = text.GetWide();
        // A 7-character text gets 248 spaces in front, and its characters fill units 248 to 254.
        const uint32_t pad = 255 - length;
        for (uint32_t k = 0; k < 255; ++k) {
            const char16_t c = k < pad ? u' ' : units[k - pad];
            b[2 * k] = uint8_t(c);
            b[2 * k + 1] = uint8_t(c >> 8);
        }
        // Unit 255 is the terminating zero that HeaderReader::Text insists on.
        b[510] = b[511] = 0;
        Bytes(b, sizeof b);
    }
    int Ok() const { return m_Ok; }

private:
    void Bytes(const uint8_t* b, uint32_t n) {
        if (m_Ok && !m_File.Write(b, n, 1)) m_Ok = 0;
    }
    K_File& m_File;
    int m_Ok = 1;
};

// Walks a buffer it does not own; the data and the source string must outlive it. m_Offset counts
// from the start of the header, and Refuse adds m_Base to report a position in the file.
class HeaderReader {
public:
    HeaderReader(const uint8_t* data, const K_String& source, int64_t base)
        : m_pData(data), m_Source(source), m_Base(base) {}
    // The caller checked the whole header's size: reads cannot run past the end.
    int32_t Int() { return int32_t(U32()); }
    uint32_t U32() {
        const uint8_t* p = m_pData + m_Offset;
        m_Offset += 4;
        // Each byte is widened before its shift: 128 or more shifted left by 24 would not fit in a
        // signed int.
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    uint16_t U16() {
        const uint8_t* p = m_pData + m_Offset;
        m_Offset += 2;
        return uint16_t(p[0] | p[1] << 8);
    }
    int Text(K_String& out) {
        const uint8_t* p = m_pData + m_Offset;
        char16_t units[kGameSetupTextUnits];
        for (uint32_t k = 0; k < kGameSetupTextUnits; ++k)
            units[k] = char16_t(p[2 * k] | p[2 * k + 1] << 8);
        if (units[255] != 0) return Refuse("text field has no terminating zero", m_Offset + 510);
        // Undoes the writer's padding, so spaces at the front of the original text go as well. A
        // field of spaces only leaves first at 255, where the zero stands, and gives an empty
        // text.
        uint32_t first = 0;
        while (first < 255 && units[first] == u' ') ++first;
        for (uint32_t k = first; k < 255; ++k)
            if (units[k] == 0)
                return Refuse("text field has a zero before its end", m_Offset + 2 * k);
        out.SetWide(units + first);
        m_Offset += kGameSetupTextUnits * 2;
        return 1;
    }
    uint32_t Offset() const { return m_Offset; }

private:
    int Refuse(const char* check, uint32_t offset) {
        K_ReportRefusal(m_Source, check, m_Base + int64_t(offset));
        return 0;
    }
    const uint8_t* m_pData;
    const K_String& m_Source;
    int64_t m_Base; // the header's position in its file
    uint32_t m_Offset = 0;
};

} // namespace gamesetup_internal

int WriteGameSetupHeader(K_File& file, const GameSetupHeader& h, uint32_t version) {
    gamesetup_internal::HeaderWriter w(file);
    w.Text(h.m_LevelFile);
    w.Text(h.m_ScriptLibrary);
    w.Text(h.m_GameName);
    w.Int(h.m_PasswordFlag);
    w.Text(h.m_Password);
    w.Text(h.m_SavedGameName);
    w.Int(h.m_LobbyReturn);
    w.Text(h.m_JoinAddress);
    w.Int(h.m_Reserved0);
    w.Int(h.m_LevelScriptFlag);
    if (version >= kGameSetupExpansionVersion) w.Int(h.m_Expansion);
    w.Int(h.m_SetupWord);
    w.Int(h.m_Campaign);
    w.Int(h.m_StartTick);
    w.Int(h.m_StartNetTurn);
    // The pairing with the parser's table of pointers is by position, so the two lists must change
    // together.
    const uint16_t words[10] = {h.m_GameType,     h.m_PlayerCount, h.m_TimeLimit, h.m_ArmySize,
                                h.m_TownSize,     h.m_Resources,   h.m_Horses,    h.m_PeasantCap,
                                h.m_RiceRegrowth, h.m_Reserved16};
    for (uint16_t word : words) w.U16(word);
    for (int32_t value : h.m_PlayerValues) w.Int(value);
    w.Int(h.m_Handicaps);
    w.Int(h.m_FixedStarts);
    for (const GameSetupHeaderSlot& s : h.m_Slots) {
        w.Int(s.m_InUse);
        w.Text(s.m_Name);
        w.Int(s.m_Difficulty);
        w.Int(s.m_SlotWord);
        w.Int(s.m_Clan);
        w.U16(s.m_Team);
        w.U16(s.m_Reserved0);
        w.Int(s.m_KeepWord);
        w.U16(s.m_Colour);
        w.U16(s.m_Reserved1);
        w.Int(s.m_Kind);
        w.Int(s.m_AIProfile);
    }
    return w.Ok();
}

namespace gamesetup_internal {

int ParseHeader(const uint8_t* data, uint32_t size, uint32_t version, const K_String& source,
                int64_t base, GameSetupHeader& out) {
    const uint32_t need = GetGameSetupHeaderSize(version);
    // The one size test for the whole header; HeaderReader checks no bounds itself. Null data is
    // refused as if it had size 0.
    if (!data || size < need) {
        K_ReportRefusal(source, "header runs past the end of the data",
                        base + int64_t(data ? size : 0));
        return 0;
    }
    HeaderReader r(data, source, base);
    GameSetupHeader h;
    if (!r.Text(h.m_LevelFile) || !r.Text(h.m_ScriptLibrary) || !r.Text(h.m_GameName)) return 0;
    h.m_PasswordFlag = r.Int();
    if (!r.Text(h.m_Password) || !r.Text(h.m_SavedGameName)) return 0;
    h.m_LobbyReturn = r.Int();
    if (!r.Text(h.m_JoinAddress)) return 0;
    h.m_Reserved0 = r.Int();
    h.m_LevelScriptFlag = r.Int();
    // An old header has no such word: nothing is read and the offset stays put, which keeps the
    // fields behind it aligned.
    h.m_Expansion = version >= kGameSetupExpansionVersion ? r.Int() : 0;
    h.m_SetupWord = r.Int();
    h.m_Campaign = r.Int();
    h.m_StartTick = r.Int();
    h.m_StartNetTurn = r.Int();
    uint16_t* words[10] = {&h.m_GameType,     &h.m_PlayerCount, &h.m_TimeLimit, &h.m_ArmySize,
                           &h.m_TownSize,     &h.m_Resources,   &h.m_Horses,    &h.m_PeasantCap,
                           &h.m_RiceRegrowth, &h.m_Reserved16};
    for (uint16_t* word : words) *word = r.U16();
    for (int32_t& value : h.m_PlayerValues) value = r.Int();
    h.m_Handicaps = r.Int();
    h.m_FixedStarts = r.Int();
    for (GameSetupHeaderSlot& s : h.m_Slots) {
        s.m_InUse = r.Int();
        if (!r.Text(s.m_Name)) return 0;
        s.m_Difficulty = r.Int();
        s.m_SlotWord = r.Int();
        s.m_Clan = r.Int();
        s.m_Team = r.U16();
        s.m_Reserved0 = r.U16();
        s.m_KeepWord = r.Int();
        s.m_Colour = r.U16();
        s.m_Reserved1 = r.U16();
        s.m_Kind = r.Int();
        s.m_AIProfile = r.Int();
    }
    out = h;
    return 1;
}

} // namespace gamesetup_internal

int ParseGameSetupHeader(const uint8_t* data, uint32_t size, uint32_t version,
                         const K_String& source, GameSetupHeader& out) {
    return gamesetup_internal::ParseHeader(data, size, version, source, 0, out);
}

int ReadGameSetupHeader(K_File& file, uint32_t version, GameSetupHeader& out) {
    uint8_t data[kGameSetupHeaderSize];
    const uint32_t need = GetGameSetupHeaderSize(version);
    // Taken before the read, which moves the position. Refusals add it to their offset: with the
    // header at byte 100, a first text field without its zero is reported at 100 + 510 = 610.
    const int64_t at = file.Tell();
    K_String source;
    if (!file.GetPath(source)) source = "game set-up header";
    if (!file.Read(data, need, 1)) {
        K_ReportRefusal(source, "header runs past the end of the file", at);
        return 0;
    }
    return gamesetup_internal::ParseHeader(data, need, version, source, at, out);
}

void MakeGameSetupHeader(const GameSetup& s, GameSetupHeader& h) {
    // Clears leftovers in a reused header; the reserved fields are not set below and keep their
    // defaults.
    h = GameSetupHeader();
    // The level's file name only: no folders.
    h.m_LevelFile = s.m_LevelFile;
    // In maps\a.lvl the backslash is at 4, and the text from 5 on, a.lvl, is kept. Without a
    // backslash the name stays whole; a forward slash is not looked for.
    const int slash = s.m_LevelFile.ReverseFindChar(u'\\');
    if (slash >= 0) h.m_LevelFile.KeepFrom(slash + 1);
    h.m_ScriptLibrary = s.m_ScriptLibrary;
    h.m_GameName = s.m_GameName;
    h.m_PasswordFlag = int32_t(s.m_PasswordFlag);
    h.m_Password = s.m_Password;
    h.m_SavedGameName = s.m_SavedGameName;
    h.m_LobbyReturn = s.m_LobbyReturn;
    // An address that cannot be turned into text is saved as an empty one.
    if (!s.m_HostAddress.ToString(h.m_JoinAddress)) h.m_JoinAddress.Clear();
    h.m_LevelScriptFlag = int32_t(s.m_LevelScriptFlag);
    h.m_Expansion = int32_t(s.m_bExpansion);
    h.m_SetupWord = int32_t(s.m_SetupWord);
    h.m_Campaign = int32_t(s.m_bCampaign);
    h.m_StartTick = int32_t(s.m_Seed);
    // Written as 0 whatever the set-up holds, while ApplyGameSetupHeader takes over the value it
    // finds in the header.
    h.m_StartNetTurn = 0;
    h.m_GameType = uint16_t(s.m_GameType);
    // The header's player count is the set-up's m_PlayerSlots, not its m_PlayerCount;
    // ApplyGameSetupHeader mirrors this and leaves m_PlayerCount at 0.
    h.m_PlayerCount = s.m_PlayerSlots;
    h.m_TimeLimit = s.m_TimeLimit;
    h.m_ArmySize = s.m_ArmySize;
    h.m_TownSize = s.m_TownSize;
    h.m_Resources = s.m_Resources;
    h.m_Horses = s.m_Horses;
    h.m_PeasantCap = s.m_PeasantCap;
    h.m_RiceRegrowth = s.m_RiceRegrowth;
    for (int i = 0; i < kGameSetupSlotCount; ++i)
        h.m_PlayerValues[i] = int32_t(s.m_PlayerValues[i]);
    h.m_Handicaps = int32_t(s.m_Options[0]);
    h.m_FixedStarts = int32_t(s.m_Options[1]);
    for (int i = 0; i < kGameSetupSlotCount; ++i) {
        const GameSetupSlot& from = s.m_Slots[i];
        GameSetupHeaderSlot& to = h.m_Slots[i];
        to.m_InUse = int32_t(from.m_InUse);
        to.m_Name = from.m_Name;
        to.m_Difficulty = int32_t(from.m_Difficulty);
        to.m_SlotWord = int32_t(from.m_SlotWord);
        to.m_Clan = int32_t(from.m_Clan);
        to.m_Team = from.m_Team;
        to.m_KeepWord = int32_t(from.m_KeepWord);
        to.m_Colour = from.m_Colour;
        to.m_Kind = int32_t(from.m_State);
        to.m_AIProfile = int32_t(from.m_AIProfile);
    }
}

int ApplyGameSetupHeader(const GameSetupHeader& h, uint32_t version, const K_String& source,
                         GameSetup& setup) {
    GameSetup s;
    // Whatever is not copied below keeps its reset value: game speed 4, both loading pictures -1
    // and a cleared host address, since the header's join address is not applied.
    s.Reset();
    s.m_Seed = 0;
    s.m_LevelFile = h.m_LevelFile;
    s.m_ScriptLibrary = h.m_ScriptLibrary;
    s.m_GameName = h.m_GameName;
    s.m_PasswordFlag = uint32_t(h.m_PasswordFlag);
    s.m_Password = h.m_Password;
    s.m_SavedGameName = h.m_SavedGameName;
    s.m_LobbyReturn = h.m_LobbyReturn;
    s.m_LevelScriptFlag = uint32_t(h.m_LevelScriptFlag);
    s.m_bExpansion = version >= kGameSetupExpansionVersion ? uint32_t(h.m_Expansion) : 0;
    s.m_SetupWord = 0;
    s.m_bCampaign = uint32_t(h.m_Campaign);
    s.m_Seed = uint32_t(h.m_StartTick);
    s.m_StartNetTurn = uint32_t(h.m_StartNetTurn);
    s.m_GameType = h.m_GameType;
    s.m_PlayerSlots = h.m_PlayerCount;
    s.m_TimeLimit = h.m_TimeLimit;
    s.m_ArmySize = h.m_ArmySize;
    s.m_TownSize = h.m_TownSize;
    s.m_Resources = h.m_Resources;
    s.m_Horses = h.m_Horses;
    s.m_PeasantCap = h.m_PeasantCap;
    s.m_RiceRegrowth = h.m_RiceRegrowth;
    for (int i = 0; i < kGameSetupSlotCount; ++i)
        s.m_PlayerValues[i] = uint32_t(h.m_PlayerValues[i]);
    s.m_Options[0] = uint32_t(h.m_Handicaps);
    s.m_Options[1] = uint32_t(h.m_FixedStarts);
    for (int i = 0; i < kGameSetupSlotCount; ++i) {
        const GameSetupHeaderSlot& from = h.m_Slots[i];
        GameSetupSlot& to = s.m_Slots[i];
        to.m_InUse = uint32_t(from.m_InUse);
        to.m_Name = from.m_Name;
        to.m_Difficulty = uint32_t(from.m_Difficulty);
        to.m_SlotWord = uint32_t(from.m_SlotWord);
        to.m_Clan = uint32_t(from.m_Clan);
        to.m_Team = from.m_Team;
        to.m_KeepWord = uint32_t(from.m_KeepWord);
        to.m_Colour = from.m_Colour;
        to.m_State = uint32_t(from.m_Kind);
        to.m_AIProfile = uint32_t(from.m_AIProfile);
    }
    K_RefusalReason why;
    // HeaderOffset takes version 0 to mean no header, so 0 is passed on as 1; otherwise a refusal
    // here would carry no offset.
    if (!s.Check(why, version == 0 ? 1 : version)) {
        K_ReportRefusal(source, why);
        return 0;
    }
    setup = s;
    return 1;
}
