/*
 * Turns a browsed server's keys or a local-network advertisement into one row of the games list,
 * and orders such rows. Both readers store the raw values first and then call FinishCounts, which
 * derives the level name, colour and players text from them. Ordering depends on one program-wide
 * key: IsLess and IsGreater read it at each comparison, and GameListSort::Sort swaps it in for the
 * length of a sort. Ping has its own comparison, because it may be unmeasured.
 */
#include "GameListEntry.h"

#include "K_Matchmaking/K_Matchmaking.h"
#include "SetupText.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// Keys run from 0 to 10. Key 6, the ping, is handled in IsGreater and IsLess and never reaches
// CompareKey.
int gSortKey = 0;

// Texts from peers and servers may hold '%': never a format.
K_String Text(const char* text) {
    K_String out;
    out.SetNarrow(text);
    return out;
}
K_String Text(const std::string& text) {
    return Text(text.c_str());
}

// Unsigned, signed and string keys compare the usual way; the ping key orders unmeasured pings
// (NaN) after every measured one, so both comparisons stay strict weak orderings.
int CompareKey(const GameListEntry& a, const GameListEntry& b, int key) {
    // Compares instead of subtracting: the place counts are unsigned, and 2 - 3 would wrap to a
    // huge positive number.
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (key) {
    case 0: return a.m_HostName.Compare(b.m_HostName);
    case 1: return a.m_Address.Compare(b.m_Address);
    case 2: return cmp(a.m_UsedPlaces, b.m_UsedPlaces);
    case 3: return cmp(a.m_UnclosedPlaces, b.m_UnclosedPlaces);
    case 4: return a.m_LevelDisplayName.Compare(b.m_LevelDisplayName);
    case 5: return cmp(a.m_GameType, b.m_GameType);
    case 7: return a.m_Version.Compare(b.m_Version);
    case 8: return cmp(a.m_PasswordFlag, b.m_PasswordFlag);
    // Keys 9 and 10 use the same two counts in opposite order. Under 9, 5 / 6 comes before 3 / 8
    // because 6 < 8; under 10, 3 / 8 comes first because 3 < 5.
    case 9: {
        int first = cmp(a.m_UnclosedPlaces, b.m_UnclosedPlaces);
        return first ? first : cmp(a.m_UsedPlaces, b.m_UsedPlaces);
    }
    case 10: {
        int first = cmp(a.m_UsedPlaces, b.m_UsedPlaces);
        return first ? first : cmp(a.m_UnclosedPlaces, b.m_UnclosedPlaces);
    }
    default: return 0;
    }
}

bool PingOrder(float a, float b, bool greater) {
    // Two unmeasured pings give false both ways and so count as equal; the sort then keeps their
    // order.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return greater ? a > b : a < b;
}

// The leading integer of a field, or the default when it has none.
int32_t FieldInt(const std::string& field, int32_t fallback) {
    // Text after the number is ignored, so "12abc" gives 12, while "abc" and an empty field give
    // the fallback. Values too large for 32 bits are clamped before the cast.
    char* end = nullptr;
    long value = std::strtol(field.c_str(), &end, 10);
    if (end == field.c_str()) return fallback;
    return int32_t(std::max(-2147483647L, std::min(2147483647L, value)));
}

} // namespace

GameListEntry::GameListEntry() {
    Reset();
}

void GameListEntry::Reset() {
    m_Address = K_String();
    m_HostName = K_String();
    m_PlayersText = K_String();
    m_LevelFile = K_String();
    m_Version = K_String();
    m_QueryPort = 0;
    m_SequenceNumber = 0;
    m_PasswordFlag = 0;
    // -1 stands for an option not given, and the game speed falls back to 4; both readers use the
    // same fallbacks.
    m_GameType = m_ArmySize = m_TownSize = m_Resources = m_Horses = m_PeasantCap = -1;
    m_RiceRegrowth = m_TimeLimit = m_YinYang = -1;
    m_GameSpeed = 4;
    m_Colour = K_Color(1.0f, 1.0f, 1.0f);
    m_Ping = 0.0f;
    m_InternalVersion = 0.0f;
    m_UsedPlaces = m_UnclosedPlaces = m_FreeObserverPlaces = 0;
}

// Has to run after the level file and all three counts are set, since everything here is derived
// from them.
void GameListEntry::FinishCounts() {
    K_String name;
    SetupText::GetLevelDisplayName(m_LevelFile, name);
    // A level without a display name is listed under its file name.
    m_LevelDisplayName = name.IsEmpty() ? m_LevelFile : name;
    // White means at least two places are left, yellow exactly one, red none: 3 of 8 is white, 7
    // of 8 yellow, 8 of 8 red. An entry with 0 of 0 is red too.
    if (m_UsedPlaces + 1 < m_UnclosedPlaces)
        m_Colour = K_Color(1.0f, 1.0f, 1.0f);
    else if (m_UsedPlaces >= m_UnclosedPlaces)
        m_Colour = K_Color(1.0f, 0.0f, 0.0f);
    else
        m_Colour = K_Color(0.8f, 0.8f, 0.0f, 1.0f);
    // Free observer places are added in brackets only when there are some: "3 / 8 (2)", else "3 /
    // 8".
    if (m_FreeObserverPlaces > 0)
        m_PlayersText.Format("%u / %u (%u)", m_UsedPlaces, m_UnclosedPlaces, m_FreeObserverPlaces);
    else
        m_PlayersText.Format("%u / %u", m_UsedPlaces, m_UnclosedPlaces);
}

void GameListEntry::ReadServer(BrowsedServer* server, uint32_t sequence) {
    // These two are only fallbacks for the slot counts further down, for servers that do not send
    // those keys.
    int players = ServerInt(server, "numplayers", 0);
    int maximum = ServerInt(server, "maxplayers", 0);
    m_HostName = Text(ServerString(server, "hostname", "(NONE)"));
    m_Address = Text(ServerAddress(server));
    m_LevelFile = Text(ServerString(server, "mapfile", "UNKNOWN"));
    m_QueryPort = ServerQueryPort(server);
    m_ArmySize = ServerInt(server, "sarmysize", -1);
    m_Resources = ServerInt(server, "sresources", -1);
    m_Horses = ServerInt(server, "shorses", -1);
    m_PeasantCap = ServerInt(server, "speasantcap", -1);
    m_RiceRegrowth = ServerInt(server, "sriceregrow", -1);
    m_YinYang = ServerInt(server, "syinyang", -1);
    m_TimeLimit = ServerInt(server, "stimelimit", -1);
    m_GameType = ServerInt(server, "enumgametype", -1);
    m_GameSpeed = ServerInt(server, "sgamespeed", 4);
    m_Version = Text(ServerString(server, "version", ""));
    m_PasswordFlag = uint32_t(ServerInt(server, "passwordProtected", 0));
    m_InternalVersion = ServerFloat(server, "internalVersion", 0.0f);
    m_UsedPlaces = uint32_t(ServerInt(server, "usedPlayerSlotCount", players));
    m_UnclosedPlaces = uint32_t(ServerInt(server, "unclosedPlayerSlotCount", maximum));
    m_FreeObserverPlaces = uint32_t(ServerInt(server, "freeObserverSlotCount", 0));
    // The record's number is part of the key, from player_0 to player_9. Each record is
    // overwritten, so none keeps a player from an earlier read.
    for (int i = 0; i < kPlayerRecords; ++i) {
        std::string digit = std::to_string(i);
        m_Players[i].m_Name = Text(ServerString(server, ("player_" + digit).c_str(), "<EMPTY>"));
        m_Players[i].m_Ping = ServerInt(server, ("ping_" + digit).c_str(), 0);
        m_Players[i].m_Clan = Text(ServerString(server, ("clan_" + digit).c_str(), "<EMPTY>"));
        m_Players[i].m_Team = ServerInt(server, ("team_" + digit).c_str(), 0);
    }
    m_SequenceNumber = int32_t(sequence);
    FinishCounts();
}

int GameListEntry::ReadAdvertisement(const K_String& address, uint16_t port, uint32_t sequence,
                                     const K_String& text) {
    const char* narrow = text.GetNarrow();
    std::string all = narrow ? narrow : "";
    std::vector<std::string> fields;
    size_t at = 0;
    // Empty fields are kept, so positions stay fixed: two separators in a row give an empty field
    // between them. An empty text gives one empty field and fails the count below.
    for (;;) {
        size_t next = all.find('\x1e', at);
        fields.push_back(all.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 1;
    }
    // Fields are counted before any is read: a short or garbled text is not listed.
    if (fields.size() < 17) return 0;
    // Read ahead of the rest because it decides how many fields are needed. The limit is a float
    // like the parsed value, so the text "1.024" itself passes.
    float version = std::strtof(fields[16].c_str(), nullptr);
    bool counted = version >= 1.024f;
    if (counted && fields.size() < 20) return 0;
    // A first field that is zero or no number means not joinable. Every refusal comes before
    // Reset, so a refused text leaves the entry as it was.
    if (FieldInt(fields[0], 0) == 0) return 0;
    Reset();
    m_Address = address;
    m_QueryPort = port;
    m_SequenceNumber = int32_t(sequence);
    m_Version = Text(fields[1]);
    m_HostName = Text(fields[2]);
    m_LevelFile = Text(fields[4]);
    m_GameType = FieldInt(fields[5], -1);
    // The order here is the order of fields 6 to 14 in the text and must not change alone. The
    // last one, the game speed, falls back to 4 and the others to -1.
    int32_t* options[] = {&m_ArmySize,    &m_TownSize,     &m_Resources, &m_Horses, &m_PeasantCap,
                          &m_RiceRegrowth, &m_TimeLimit, &m_YinYang,   &m_GameSpeed};
    for (int i = 0; i < 9; ++i) *options[i] = FieldInt(fields[size_t(6 + i)], i == 8 ? 4 : -1);
    m_PasswordFlag = uint32_t(FieldInt(fields[15], 0));
    m_InternalVersion = version;
    if (counted) {
        m_UsedPlaces = uint32_t(FieldInt(fields[17], 0));
        m_UnclosedPlaces = uint32_t(FieldInt(fields[18], 0));
        m_FreeObserverPlaces = uint32_t(FieldInt(fields[19], 0));
    } else {
        // Without count fields, the first and last characters of field 3 are taken as one digit
        // each: "3/8" gives 3 used and 8 unclosed. A character that is no digit counts as 0.
        const std::string& players = fields[3];
        auto digit = [](char c) { return c >= '0' && c <= '9' ? uint32_t(c - '0') : 0u; };
        m_UsedPlaces = players.empty() ? 0 : digit(players.front());
        m_UnclosedPlaces = players.empty() ? 0 : digit(players.back());
        m_FreeObserverPlaces = 0;
    }
    FinishCounts();
    return 1;
}

bool GameListEntry::IsGreater(const GameListEntry& other) const {
    if (gSortKey == 6) return PingOrder(m_Ping, other.m_Ping, true);
    return CompareKey(*this, other, gSortKey) > 0;
}

bool GameListEntry::IsLess(const GameListEntry& other) const {
    if (gSortKey == 6) return PingOrder(m_Ping, other.m_Ping, false);
    return CompareKey(*this, other, gSortKey) < 0;
}

namespace GameListSort {

int SetKey(int key) {
    if (key == gSortKey) return key;
    if (key < 0 || key >= kKeyCount) key = 0;
    gSortKey = key;
    // The returned key is the one now in force, which may differ from the one asked for.
    return key;
}

int GetKey() {
    return gSortKey;
}

void Sort(std::vector<GameListEntry*>& entries, int key, int ascending) {
    // The comparisons read the global key, so it has to be set before the sort and put back
    // afterwards.
    int saved = GetKey();
    SetKey(key);
    std::stable_sort(entries.begin(), entries.end(),
                     [ascending](const GameListEntry* a, const GameListEntry* b) {
                         // Descending uses IsGreater instead of reversing an ascending result,
                         // which would put unmeasured pings first and turn equal entries round.
                         return ascending ? a->IsLess(*b) : a->IsGreater(*b);
                     });
    SetKey(saved);
}

} // namespace GameListSort
