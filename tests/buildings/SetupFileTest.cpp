/*
 * Checks that setup files are written, parsed and refused exactly as their byte layout demands.
 * Word and Name build the expected bytes without using the code under test, and SaveToBytes and
 * Parse then run the real writer and reader against them. Failed parses are told apart by the text
 * of the last refusal, which is shared state and must be cleared before an attempt whose message
 * matters. The closing tests take a file through the kdata tool's text form and fill records from
 * post-game rows.
 */
#include "buildings/PlayerManager.h"
#include "buildings/SetupFile.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::RunCommand;
using testing_support::TempDir;

namespace {

// Shifting puts the low byte first whatever the host's byte order: 8 becomes 08 00 00 00.
void Word(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += char(uint8_t(v >> (8 * i)));
}

// The size word counts UTF-16 units including the closing zero, not bytes: "Player 0" gives 9,
// followed by 18 bytes.
void Name(std::string& out, const std::u16string& name) {
    Word(out, uint32_t(name.size() + 1));
    for (char16_t c : name + u'\0') out += char(uint8_t(c)), out += char(uint8_t(c >> 8));
}

// The default file laid out by hand: index 8, then "Player i" with team -1 and zeros.
std::string DefaultBytes() {
    std::string out;
    Word(out, 8);
    // Each record takes 4 (present) + 4 (name size) + 18 (name) + 12 (known, team, won) + 56
    // (statistics) = 94 bytes, so the whole file is 4 + 10 * 94 = 944. The offsets in the refusal
    // test rest on this sum.
    for (int i = 0; i < 10; ++i) {
        Word(out, 1);
        Name(out, u"Player " + std::u16string(1, char16_t(u'0' + i)));
        Word(out, 0);
        Word(out, 0xFFFFFFFFu);
        Word(out, 0);
        for (int s = 0; s < 14; ++s) Word(out, 0);
    }
    return out;
}

// EXPECT is needed here because a gtest ASSERT cannot be used in a function that returns a value;
// after a failed save the read still runs.
std::string SaveToBytes(const TempDir& dir, const SetupFile& setup) {
    EXPECT_EQ(SaveSetupFile(dir.Engine("Scripts/Serpent 5E_F.dll").c_str(), setup), 1);
    return dir.ReadFile("Scripts/Serpent 5E_F.dll");
}

int Parse(const std::string& bytes, SetupFile& out) {
    // Without this a refusal left by an earlier parse could be taken for the message of this one.
    K_ClearLastRefusal();
    return ParseSetupFile(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()),
                          K_String("setup"), out);
}

} // namespace

// The test itself never creates the Scripts folder, so the save has to do it.
TEST(SetupFile, DefaultFileIsTheHandWrittenBytesAndMakesItsFolder) {
    TempDir dir;
    SetupFile setup;
    MakeDefaultSetupFile(setup);
    const std::string bytes = SaveToBytes(dir, setup);
    EXPECT_EQ(bytes.size(), kDefaultSetupFileSize);
    EXPECT_EQ(bytes, DefaultBytes());
}

TEST(SetupFile, WrittenFileHoldsItsRowsAndAbsentPlayers) {
    TempDir dir;
    SetupFile setup;
    setup.m_LocalPlayer = 2;
    SetupFileRecord& r = setup.m_Records[2];
    r.m_Present = 1;
    r.m_Name.SetWide(u"Ak\u00e9mi");
    r.m_ResultKnown = 1;
    r.m_Team = 3;
    r.m_Won = 1;
    for (int s = 0; s < 14; ++s) r.m_Stats[s] = uint32_t(100 + s);
    std::string expected;
    Word(expected, 2);
    // An absent player is a single zero word with no name or statistics after it; records 0 and 1
    // take 4 bytes each.
    Word(expected, 0);
    Word(expected, 0);
    Word(expected, 1);
    Name(expected, u"Ak\u00e9mi");
    Word(expected, 1);
    Word(expected, 3);
    Word(expected, 1);
    for (int s = 0; s < 14; ++s) Word(expected, uint32_t(100 + s));
    for (int i = 3; i < 10; ++i) Word(expected, 0);
    EXPECT_EQ(SaveToBytes(dir, setup), expected);

    SetupFile back;
    // The hand-built bytes are parsed, not the saved ones, so reader and writer are each held to
    // the layout and cannot agree on a shared mistake.
    ASSERT_EQ(Parse(expected, back), 1);
    EXPECT_EQ(back.m_LocalPlayer, 2);
    EXPECT_EQ(back.m_Records[1].m_Present, 0);
    EXPECT_EQ(back.m_Records[2].m_Team, 3);
    EXPECT_EQ(back.m_Records[2].m_Stats[13], 113u);
    EXPECT_EQ(std::u16string(back.m_Records[2].m_Name.GetWide()), u"Ak\u00e9mi");
}

// Each case damages one spot of a good file, and the exact refusal text pins both the reason and
// the byte offset where the reader stopped.
TEST(SetupFile, RefusesWhatIsNotExactlyAHandOffFile) {
    const std::string good = DefaultBytes();
    struct Case {
        const char* name;
        std::string bytes;
        const char* line;
    };
    std::string badPresent = good;
    badPresent[4] = 2;
    std::string zeroSize = good;
    // The size is 9, so its other three bytes are already zero and clearing the low one makes the
    // whole word 0.
    zeroSize[8] = 0;
    std::string earlyZero = good;
    earlyZero[12] = 0; // "Player 0": the 'P' of record 0
    std::string noZero = good;
    // The name starts at 12 and its eight characters take 16 bytes, so the closing zero is at 28.
    noZero[12 + 16] = 'x';
    std::string badWon = good;
    // Past the 18 name bytes at offset 30 come known (30), team (34) and won (38).
    badWon[12 + 18 + 8] = 5;
    std::string huge = good;
    // Size 0x7FFFFFFF means 0xFFFFFFFE bytes; added to offset 12 in 32 bits that wraps to 10, so a
    // bounds check done by plain addition would let it through.
    huge[8] = char(0xFF), huge[9] = char(0xFF), huge[10] = char(0xFF), huge[11] = char(0x7F);
    const Case cases[] = {
        {"empty", "", "setup: local player index missing (offset 0)"},
        {"present 2", badPresent, "setup: present word is neither 0 nor 1 (offset 4)"},
        {"name size 0", zeroSize, "setup: name size 0 leaves no terminating zero (offset 8)"},
        {"zero inside", earlyZero, "setup: name has a zero before its end (offset 12)"},
        {"no zero", noZero, "setup: name has no terminating zero (offset 28)"},
        {"won 5", badWon, "setup: won word is neither 0 nor 1 (offset 38)"},
        {"name past end", huge, "setup: name runs past the end of the file (offset 12)"},
        {"cut short", good.substr(0, good.size() - 1), "setup: statistics missing (offset 940)"},
        {"one byte more", good + "x", "setup: bytes after the tenth player record (offset 944)"},
    };
    for (const Case& c : cases) {
        SetupFile out;
        EXPECT_EQ(Parse(c.bytes, out), 0) << c.name;
        EXPECT_EQ(K_GetLastRefusal(), c.line) << c.name;
    }
}

TEST(SetupFile, LeavesAFileOfTheSameNameThatIsNoHandOffFile) {
    TempDir dir;
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    const std::string library = "\x7f" "ELF level script library";
    dir.WriteFile("Scripts/Serpent 5E_F.dll", library);
    SetupFile setup;
    MakeDefaultSetupFile(setup);
    K_ClearLastRefusal();
    EXPECT_EQ(SaveSetupFile(dir.Engine("Scripts/Serpent 5E_F.dll").c_str(), setup), 0);
    EXPECT_EQ(dir.ReadFile("Scripts/Serpent 5E_F.dll"), library);
    // The first four bytes pass as a player index; the next four, " lev", are what fails as a
    // present word.
    EXPECT_NE(K_GetLastRefusal().find("present word is neither 0 nor 1"), std::string::npos);

    // An earlier hand-off file is replaced.
    SetupFile other;
    other.m_LocalPlayer = 0;
    dir.WriteFile("Scripts/Serpent 5E_F.dll", DefaultBytes());
    const std::string written = SaveToBytes(dir, other);
    // Ten absent players leave 4 + 10 * 4 = 44 bytes, so nothing of the longer 944-byte file may
    // remain at the end.
    EXPECT_EQ(written.size(), 44u);
}

TEST(SetupFile, KdataDumpAndBuildRoundTripByteForByte) {
    TempDir dir;
    SetupFile setup;
    MakeDefaultSetupFile(setup);
    // These values strain the text form: a negative index, an absent record, a tab and non-ASCII
    // letters in names, and a statistic with all bits set.
    setup.m_LocalPlayer = -1;
    setup.m_Records[4].m_Present = 0;
    setup.m_Records[5].m_Name.SetWide(u"Tab\there");
    setup.m_Records[6].m_Name.SetWide(u"R\u00f6nin \u5c71");
    setup.m_Records[6].m_Stats[0] = 0xFFFFFFFFu;
    setup.m_Records[6].m_Team = 7;
    const std::string original = SaveToBytes(dir, setup);
    const std::string kdata = KDATA_PATH;
    const std::string file = dir.Native("Scripts/Serpent 5E_F.dll");
    std::string text;
    // The quotes keep the space in the file name from splitting the argument in the shell.
    ASSERT_EQ(RunCommand(kdata + " setup dump '" + file + "'", &text), 0);
    EXPECT_NE(text.find("Player 4 absent\n"), std::string::npos);
    EXPECT_NE(text.find(" Units 0x0054 0x0061 0x0062 0x0009"), std::string::npos);
    dir.WriteFile("dump.txt", text);
    ASSERT_EQ(RunCommand(kdata + " setup build '" + dir.Native("dump.txt") + "' '" +
                         dir.Native("rebuilt") + "'"),
              0);
    EXPECT_EQ(dir.ReadFile("rebuilt"), original);

    // The fault is on the second line, and the error must name the file and that line; 2>&1 brings
    // the tool's error stream into the captured text.
    dir.WriteFile("bad.txt", "LocalPlayer 1\nPlayer 0 Known 2 Team 0 Won 0 Stats\n");
    std::string error;
    EXPECT_EQ(RunCommand(kdata + " setup build '" + dir.Native("bad.txt") + "' '" +
                         dir.Native("x") + "' 2>&1",
                         &error),
              1);
    EXPECT_NE(error.find("bad.txt:2"), std::string::npos);
}

// Rows are placed by their player index, not their position. The result is known if a winning team
// or a winning player is given: team 2 wins for player 4, player 1 wins alone, and team 3 gives a
// known result with no winner among the rows.
TEST(SetupFile, PostGameRowsGoToTheirPlayersRecords) {
    PostGameRow rows[3];
    rows[0].m_Player = 4;
    rows[0].m_Name.SetNarrow("Kenji");
    rows[0].m_Team = 2;
    rows[0].m_Stats[0] = 5;
    rows[1].m_Player = 1;
    rows[1].m_Name.SetNarrow("Mei");
    rows[2].m_Player = 12; // no such index: left out
    struct Case {
        int32_t team, player;
        int32_t known, won4, won1;
    };
    const Case cases[] = {
        {0, -1, 0, 0, 0},
        {2, -1, 1, 1, 0},
        {0, 1, 1, 0, 1},
        {3, -1, 1, 0, 0},
    };
    PlayerManager manager;
    manager.SetLocalPlayerId(4);
    for (const Case& c : cases) {
        SetupFile setup;
        manager.MakeSetupFile(rows, 3, c.team, c.player, setup);
        EXPECT_EQ(setup.m_LocalPlayer, 4);
        // Only 1 and 4 have rows, and the row for player 12 must not spill into any record.
        for (int i : {0, 2, 3, 5, 6, 7, 8, 9}) EXPECT_EQ(setup.m_Records[i].m_Present, 0) << i;
        const SetupFileRecord& four = setup.m_Records[4];
        const SetupFileRecord& one = setup.m_Records[1];
        EXPECT_EQ(four.m_Present, 1);
        EXPECT_EQ(std::string(four.m_Name.GetNarrow()), "Kenji");
        EXPECT_EQ(four.m_Team, 2);
        EXPECT_EQ(one.m_Team, -1); // team 0: none
        EXPECT_EQ(four.m_Stats[0], 5u);
        EXPECT_EQ(four.m_ResultKnown, c.known) << c.team << " " << c.player;
        EXPECT_EQ(four.m_Won, c.won4) << c.team << " " << c.player;
        EXPECT_EQ(one.m_Won, c.won1) << c.team << " " << c.player;
    }
}
