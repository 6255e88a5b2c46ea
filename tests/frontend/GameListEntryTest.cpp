// Game-list entries: the sort keys as one table, the ping order with unmeasured pings, reset,
// and both readers (browsed servers and local-network advertisements).
#include "FrontEndFixture.h"
#include "K_Matchmaking/K_Matchmaking.h"
#include "frontend/GameListEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace frontend_test {
namespace {

// Checks game-list entries by building them from literal tables and comparing what comes back. For
// sorting, rows become owned entries numbered by their position, pointers to them go through
// GameListSort, and the resulting order is read back as those numbers. For the two readers, a
// fresh entry takes key/value answers or separator-joined fields and its members are compared with
// the expected counts, texts and fallbacks. The sort key is state kept behind GameListSort's
// static calls, so the first sort test sets it before sorting and checks it again afterwards.
K_String EntryText(const char* text) {
    K_String out;
    out.SetNarrow(text);
    return out;
}

// One entry in table form. The field order matters because the tests fill rows by position, so a
// new field has to be added to the initialisers as well.
struct Row {
    const char* m_Host;
    const char* m_Address;
    uint32_t m_Used, m_Unclosed;
    const char* m_Level;
    int32_t m_Type;
    float m_Ping;
    const char* m_Version;
    uint32_t m_Password;
};

// The returned vector owns the entries; the heap allocation keeps their addresses fixed, so
// sorting can work on plain pointers to them.
std::vector<std::unique_ptr<GameListEntry>> MakeEntries(const std::vector<Row>& rows) {
    std::vector<std::unique_ptr<GameListEntry>> entries;
    for (const Row& row : rows) {
        auto entry = std::make_unique<GameListEntry>();
        entry->m_HostName = EntryText(row.m_Host);
        entry->m_Address = EntryText(row.m_Address);
        entry->m_UsedPlaces = row.m_Used;
        entry->m_UnclosedPlaces = row.m_Unclosed;
        entry->m_LevelDisplayName = EntryText(row.m_Level);
        entry->m_GameType = row.m_Type;
        entry->m_Ping = row.m_Ping;
        entry->m_Version = EntryText(row.m_Version);
        entry->m_PasswordFlag = row.m_Password;
        // Taken before the push, so the first row gets 0, the second 1 and so on. The number
        // doubles as the row's index in the vector, which the expected orders and the lookups by
        // id rely on.
        entry->m_SequenceNumber = int32_t(entries.size());
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Sorts a fresh list of borrowed pointers and returns the row numbers in their new order. The
// entries vector itself is not reordered, so each call starts from arrival order again, which is
// what makes the tie checks meaningful.
std::vector<int> SortedIds(const std::vector<std::unique_ptr<GameListEntry>>& entries, int key,
                           int ascending) {
    std::vector<GameListEntry*> list;
    for (const auto& entry : entries) list.push_back(entry.get());
    GameListSort::Sort(list, key, ascending);
    std::vector<int> ids;
    for (GameListEntry* entry : list) ids.push_back(entry->m_SequenceNumber);
    return ids;
}

TEST(GameListSortTest, EveryKeyAscendingAndDescending) {
    const float nan = std::nanf("");
    auto entries = MakeEntries({
        {"Bo", "10.0.0.2", 2, 4, "Hills", 0, 80.0f, "1.50q", 1},
        {"Al", "10.0.0.9", 3, 4, "Coast", -1, nan, "1.50q", 0},
        {"Cy", "10.0.0.1", 2, 6, "Hills", 2, 20.0f, "W1.50q", 0},
        {"Al", "10.0.0.3", 1, 4, "Bay", 0, nan, "1.40", 1},
    });
    // Both directions are spelled out because descending is not simply ascending reversed: with
    // key 0 the two "Al" rows stay as 1, 3 in either direction. Keys 9 and 10 order by pairs of
    // counts: 9 gives 1/4, 2/4, 3/4, 2/6, while 10 gives 1/4, 2/4, 2/6, 3/4.
    struct Case {
        int m_Key;
        std::vector<int> m_Ascending, m_Descending;
    };
    // Equal keys stay in arrival order both ways; unmeasured pings are last both ways.
    const Case cases[] = {
        {0, {1, 3, 0, 2}, {2, 0, 1, 3}},  {1, {2, 0, 3, 1}, {1, 3, 0, 2}},
        {2, {3, 0, 2, 1}, {1, 0, 2, 3}},  {3, {0, 1, 3, 2}, {2, 0, 1, 3}},
        {4, {3, 1, 0, 2}, {0, 2, 1, 3}},  {5, {1, 0, 3, 2}, {2, 0, 3, 1}},
        {6, {2, 0, 1, 3}, {0, 2, 1, 3}},  {7, {3, 0, 1, 2}, {2, 0, 1, 3}},
        {8, {1, 2, 0, 3}, {0, 3, 1, 2}},  {9, {3, 0, 1, 2}, {2, 1, 0, 3}},
        {10, {3, 0, 2, 1}, {1, 2, 0, 3}},
    };
    // A key set beforehand lets the loop see whether sorting by another key disturbs the saved
    // one.
    GameListSort::SetKey(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.m_Key);
        EXPECT_EQ(SortedIds(entries, c.m_Key, 1), c.m_Ascending);
        EXPECT_EQ(SortedIds(entries, c.m_Key, 0), c.m_Descending);
        EXPECT_EQ(GameListSort::GetKey(), 4); // the saved key is back
    }
    // A key past the last one, 10, falls back to 0, and the call returns the key actually stored.
    EXPECT_EQ(GameListSort::SetKey(11), 0);
    // Moves the key away from 0 so that the fallback for -1 below shows as a real change.
    EXPECT_EQ(GameListSort::SetKey(7), 7);
    EXPECT_EQ(GameListSort::SetKey(-1), 0);
    EXPECT_EQ(GameListSort::GetKey(), 0);
}

TEST(GameListSortTest, ManyEqualAndUnmeasuredPingsSortSafely) {
    // A comparison that is no strict weak ordering can run a sort off its range: 200 entries,
    // mostly NaN and ties, must come back as a permutation with the NaN ones last.
    std::vector<Row> rows;
    // Rows whose index divides by 3 get a measured ping from 0 to 6, and the rest get NaN. Row 9
    // has ping 2, for instance, while row 10 has none.
    for (int i = 0; i < 200; ++i)
        rows.push_back({"h", "a", 0, 0, "l", 0, i % 3 ? std::nanf("") : float(i % 7), "v", 0});
    auto entries = MakeEntries(rows);
    std::vector<int> ids = SortedIds(entries, 6, 1);
    ASSERT_EQ(ids.size(), 200u);
    // Counts the leading run of measured pings; a NaN placed too early would cut the run short.
    size_t measured = 0;
    while (measured < ids.size() && !std::isnan(entries[size_t(ids[measured])]->m_Ping)) ++measured;
    // The multiples of 3 from 0 to 198 make 67 measured rows, which leaves 133 NaN ones.
    EXPECT_EQ(measured, 67u);
    for (size_t i = measured; i < ids.size(); ++i)
        EXPECT_TRUE(std::isnan(entries[size_t(ids[i])]->m_Ping));
    // Rising row numbers in the tail show that unmeasured entries keep their arrival order among
    // themselves.
    for (size_t i = measured + 1; i < ids.size(); ++i) EXPECT_LT(ids[i - 1], ids[i]);
}

using GameListEntryTest = ProgramFolder;

// Gives fields values that differ from their defaults, so a reset that skips one is noticed. The
// level display name and the player names must survive it, while game speed goes back to 4 rather
// than 0.
TEST_F(GameListEntryTest, ResetKeepsDisplayNameAndPlayers) {
    GameListEntry entry;
    entry.m_LevelDisplayName = K_String("Hills");
    entry.m_Players[3].m_Name = K_String("Ann");
    entry.m_HostName = K_String("game");
    entry.m_GameSpeed = 9;
    entry.m_Ping = 5.0f;
    entry.Reset();
    EXPECT_EQ(Narrow(entry.m_LevelDisplayName), "Hills");
    EXPECT_EQ(Narrow(entry.m_Players[3].m_Name), "Ann");
    EXPECT_TRUE(entry.m_HostName.IsEmpty());
    EXPECT_EQ(entry.m_GameSpeed, 4);
    EXPECT_EQ(entry.m_YinYang, -1);
    EXPECT_EQ(entry.m_Ping, 0.0f);
}

TEST_F(GameListEntryTest, BrowsedServerDefaultsCountsAndColours) {
    struct Case {
        std::string m_Answers;
        uint32_t m_Used, m_Unclosed;
        const char* m_Players;
        float m_Green, m_Blue;
    };
    // The first case has just the general player counts and falls back to them. In the second the
    // slot count 4 wins over numplayers 3, and the full game is red. The third has two places
    // free, so it stays white, and its free observer places appear in brackets.
    const Case cases[] = {
        {"\\numplayers\\3\\maxplayers\\4", 3, 4, "3 / 4", 0.8f, 0.0f}, // one place: yellow
        {"\\numplayers\\3\\usedPlayerSlotCount\\4\\unclosedPlayerSlotCount\\4", 4, 4, "4 / 4",
         0.0f, 0.0f},
        {"\\usedPlayerSlotCount\\2\\unclosedPlayerSlotCount\\4\\freeObserverSlotCount\\2", 2, 4,
         "2 / 4 (2)", 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Answers);
        BrowsedServer server;
        server.m_Address = "10.1.2.3";
        server.m_QueryPort = 4242;
        // Only player 1 is supplied, so player 0 must read as "<EMPTY>", as must the clan missing
        // for player 1.
        ParseAnswerKeys(c.m_Answers + "\\player_1\\Bo\\team_1\\2\\", &server.m_Keys);
        GameListEntry entry;
        entry.ReadServer(&server, 7);
        EXPECT_EQ(entry.m_UsedPlaces, c.m_Used);
        EXPECT_EQ(entry.m_UnclosedPlaces, c.m_Unclosed);
        EXPECT_EQ(Narrow(entry.m_PlayersText), c.m_Players);
        EXPECT_FLOAT_EQ(entry.m_Colour.g, c.m_Green);
        EXPECT_FLOAT_EQ(entry.m_Colour.b, c.m_Blue);
        // Red is derived from the other columns: 1 for a full game, 0.8 for the yellow of one free
        // place, otherwise 1 for white.
        EXPECT_FLOAT_EQ(entry.m_Colour.r, c.m_Used >= c.m_Unclosed ? 1.0f : c.m_Green == 0.8f ? 0.8f : 1.0f);
        EXPECT_EQ(Narrow(entry.m_HostName), "(NONE)");
        EXPECT_EQ(Narrow(entry.m_LevelFile), "UNKNOWN");
        EXPECT_EQ(Narrow(entry.m_LevelDisplayName), "UNKNOWN");
        EXPECT_EQ(Narrow(entry.m_Address), "10.1.2.3");
        EXPECT_EQ(entry.m_QueryPort, 4242);
        EXPECT_EQ(entry.m_SequenceNumber, 7);
        EXPECT_EQ(entry.m_GameType, -1);
        EXPECT_EQ(entry.m_GameSpeed, 4);
        EXPECT_EQ(Narrow(entry.m_Players[0].m_Name), "<EMPTY>");
        EXPECT_EQ(Narrow(entry.m_Players[1].m_Name), "Bo");
        EXPECT_EQ(Narrow(entry.m_Players[1].m_Clan), "<EMPTY>");
        EXPECT_EQ(entry.m_Players[1].m_Team, 2);
    }
}

// Joins fields with the 0x1e separator between them and none at either end. An empty field is kept
// as two neighbouring separators, so the field count stays right.
std::string Fields(const std::vector<std::string>& fields) {
    std::string text;
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? "\x1e" : "") + fields[i];
    return text;
}

TEST_F(GameListEntryTest, AdvertisementsOldNewShortAndGarbled) {
    // The 16 leading fields shared by the old and new forms, without the format number that
    // follows them. The "%s" in the name checks that it is carried as plain text.
    const std::vector<std::string> base = {"1", "1.50q", "Ann's %s game", "2 / 6", "Hills.rnw", "1",
                                           "0", "1", "2", "3", "1", "2", "0", "1", "4", "0"};
    // Appends to a copy, so base stays at 16 fields for the later cases.
    auto with = [&](std::vector<std::string> tail) {
        std::vector<std::string> all = base;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        std::vector<std::string> m_Fields;
        int m_Listed;
        uint32_t m_Used, m_Unclosed, m_Observers;
        const char* m_Players;
    };
    // Has the full 20 fields but unreadable values. The "x" must give 0 used places instead of
    // falling back to the 2 in "2 / 6", and the "?" must give game type -1.
    std::vector<std::string> garbled = with({"1.024", "x", "5", "1"});
    garbled[5] = "?";
    garbled[14] = "";
    std::vector<std::string> closed = with({"1.0"});
    closed[0] = "0";
    // A 1.0 advertisement takes its counts from the "2 / 6" text, while 1.024 takes them from its
    // last three fields, hence 3, 5 and 2.
    const Case cases[] = {
        {with({"1.0"}), 1, 2, 6, 0, "2 / 6"},
        {with({"1.024", "3", "5", "2"}), 1, 3, 5, 2, "3 / 5 (2)"},
        {with({"1.024", "3"}), 0, 0, 0, 0, ""}, // 1.024 needs 20 fields
        {base, 0, 0, 0, 0, ""},                 // 16 fields
        {closed, 0, 0, 0, 0, ""},               // not joinable
        {garbled, 1, 0, 5, 1, "0 / 5 (1)"},
        {{"\x1e\x1e\x1e"}, 0, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Fields(c.m_Fields));
        GameListEntry entry;
        ASSERT_EQ(entry.ReadAdvertisement(K_String("10.0.0.5"), 7175, 3,
                                          EntryText(Fields(c.m_Fields).c_str())),
                  c.m_Listed);
        // For a refused advertisement just the return value is checked; the zero counts in those
        // rows are fillers.
        if (!c.m_Listed) continue;
        EXPECT_EQ(entry.m_UsedPlaces, c.m_Used);
        EXPECT_EQ(entry.m_UnclosedPlaces, c.m_Unclosed);
        EXPECT_EQ(entry.m_FreeObserverPlaces, c.m_Observers);
        EXPECT_EQ(Narrow(entry.m_PlayersText), c.m_Players);
        EXPECT_EQ(Narrow(entry.m_HostName), "Ann's %s game"); // never a format
        EXPECT_EQ(Narrow(entry.m_Address), "10.0.0.5");
        EXPECT_EQ(entry.m_QueryPort, 7175);
        EXPECT_EQ(entry.m_SequenceNumber, 3);
        EXPECT_EQ(entry.m_TownSize, 1);
        EXPECT_EQ(entry.m_TimeLimit, 0);
        if (c.m_Fields == garbled) {
            EXPECT_EQ(entry.m_GameType, -1);
            EXPECT_EQ(entry.m_GameSpeed, 4);
        } else {
            EXPECT_EQ(entry.m_GameType, 1);
            EXPECT_EQ(entry.m_GameSpeed, 4);
        }
    }
}

} // namespace
} // namespace frontend_test
