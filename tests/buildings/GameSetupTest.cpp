/*
 * Tests how a GameSetup is reset, queried, checked and carried to and from a fixed-size binary
 * header. SampleSetup gives a filled set-up, and ExpectedBytes gives the header it must become,
 * built through HandHeader without the code under test. WriteHeader takes a set-up through
 * MakeGameSetupHeader and WriteGameSetupHeader to a scratch file; Load goes the other way through
 * ParseGameSetupHeader and ApplyGameSetupHeader. SampleSetup and ExpectedBytes must be changed
 * together, since the layout test compares one with the other and the read-back, refusal and kdata
 * tests start from the bytes.
 */
#include "buildings/GameSetup.h"

#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using testing_support::RunCommand;
using testing_support::ScratchFile;
using testing_support::TempDir;

namespace {

// Laid out by hand at the positions of the header's table, so that a field the writer and the
// reader both put in the wrong place shows.
class HandHeader {
public:
    // The layouts differ by one 4-byte word, hence 8656 or 8652 bytes and a shift of 0 or 4. An
    // empty text is 255 spaces and a zero, not all zeros, so the six header texts and the ten slot
    // names are filled here.
    explicit HandHeader(bool expansionLayout)
        : m_Shift(expansionLayout ? 0 : 4), m_Bytes(expansionLayout ? 8656 : 8652, 0) {
        for (uint32_t at : {0u, 512u, 1024u, 1540u, 2052u, 2568u}) Text(at, u"");
        for (int slot = 0; slot < 10; ++slot) Text(Slot(slot, 4), u"");
    }
    // Positions are those of the expansion layout; past 3088 the older one is 4 bytes earlier.
    uint32_t At(uint32_t position) const { return position < 3088 ? position : position - m_Shift; }
    // Slots lie 548 bytes apart from 3176, so the tenth ends at 3176 + 10 * 548 = 8656, the
    // expansion size. Slot(1, 524) is 3176 + 548 + 524 = 4248, or 4244 in the older layout.
    uint32_t Slot(int slot, uint32_t within) const {
        return At(3176 + uint32_t(slot) * 548 + within);
    }
    // Shifting stores the low byte first whatever the byte order of the machine. There is no range
    // check: at + 3 must lie inside m_Bytes.
    void Word(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_Bytes[at + i] = uint8_t(v >> (8 * i));
    }
    void Half(uint32_t at, uint16_t v) {
        m_Bytes[at] = uint8_t(v);
        m_Bytes[at + 1] = uint8_t(v >> 8);
    }
    // Text sits at the right end of its field behind leading spaces: "Demo" becomes 251 spaces,
    // four letters and a zero, 256 units or 512 bytes. It may have at most 255 units, since 255 -
    // text.size() is unsigned and would wrap round to a huge count.
    void Text(uint32_t at, const std::u16string& text) {
        std::u16string stored = std::u16string(255 - text.size(), u' ') + text + u'\0';
        for (size_t k = 0; k < 256; ++k) Half(at + uint32_t(2 * k), stored[k]);
    }
    // Returned by reference so that a test can put in a whole header and then damage one field
    // with Word or Half.
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    uint32_t m_Shift;
    std::vector<uint8_t> m_Bytes;
};

// Moves fields off their defaults, so that one lost on the way shows. Some values must change in
// writing: the level path is cut to its last part, the 300 letters to 255 and the net turn 99 to
// 0.
GameSetup SampleSetup() {
    GameSetup s;
    s.Reset();
    s.m_LevelFile = u"\\Levels\\Skirmish\\Demo.klv";
    s.m_ScriptLibrary = u"Demo";
    s.m_GameName = K_String(std::u16string(300, u'g').c_str()); // longer than a field holds
    // 255 units fill a text field with no leading space left, the longest value that is kept
    // whole.
    s.m_SavedGameName = K_String(std::u16string(255, u's').c_str());
    s.m_LobbyReturn = 1;
    s.m_bExpansion = 1;
    s.m_bCampaign = 0;
    s.m_Seed = 0x12345678;
    s.m_StartNetTurn = 99; // written as 0
    s.m_GameType = 3;
    s.m_PlayerSlots = 2;
    s.m_TimeLimit = 3;
    s.m_ArmySize = 2;
    s.m_YinYang = 2;   // not in the header
    s.m_GameSpeed = 7; // not in the header
    s.m_Options[0] = 1;
    s.m_Options[1] = 0;
    s.m_PlayerValues[9] = 77;
    // Using slot 1 rather than slot 0 makes a wrong distance between slots show in the bytes.
    GameSetupSlot& a = s.m_Slots[1];
    a.m_InUse = 1;
    a.m_Name = u"Akemi";
    a.m_Clan = 5;
    a.m_Team = 2;
    a.m_KeepWord = 1;
    a.m_Colour = 7;
    a.m_State = kSlotHuman;
    a.m_AIProfile = 4;
    return s;
}

std::vector<uint8_t> ExpectedBytes(bool expansionLayout) {
    HandHeader h(expansionLayout);
    h.Text(0, u"Demo.klv");
    h.Text(512, u"Demo");
    h.Text(1024, std::u16string(255, u'g'));
    h.Text(2052, std::u16string(255, u's'));
    h.Word(2564, 1);
    h.Word(3084, 1);
    // The older layout has no such word. Without the condition it would land on the field that At
    // moves from 3092 to 3088.
    if (expansionLayout) h.Word(3088, 1);
    h.Word(h.At(3096), 0);
    h.Word(h.At(3100), 0x12345678);
    h.Half(h.At(3108), 3);
    h.Half(h.At(3110), 2);
    h.Half(h.At(3112), 3);
    h.Half(h.At(3114), 2);
    h.Half(h.At(3118), 2);
    h.Half(h.At(3120), 2);
    h.Half(h.At(3122), 1);
    h.Half(h.At(3124), 2);
    // Nine values keep the default 10. The 77 at i = 9 lands at 3128 + 36 = 3164, just before the
    // word at 3168, which pins down the order of the array.
    for (int i = 0; i < 10; ++i) h.Word(h.At(3128 + 4 * i), i == 9 ? 77 : 10);
    h.Word(h.At(3168), 1);
    h.Word(h.At(3172), 0);
    for (int slot = 0; slot < 10; ++slot) {
        // The name starts at 4 and takes 512 bytes, so the next word is at 516. Unused slots hold
        // these twos as well, because Reset puts 2 in m_Difficulty and m_SlotWord.
        h.Word(h.Slot(slot, 516), 2);
        h.Word(h.Slot(slot, 520), 2);
    }
    h.Word(h.Slot(1, 0), 1);
    h.Text(h.Slot(1, 4), u"Akemi");
    h.Word(h.Slot(1, 524), 5);
    h.Half(h.Slot(1, 528), 2);
    h.Word(h.Slot(1, 532), 1);
    h.Half(h.Slot(1, 536), 7);
    h.Word(h.Slot(1, 540), 3);
    h.Word(h.Slot(1, 544), 4);
    return h.Bytes();
}

// EXPECT is used because ASSERT returns without a value and would not compile in a function that
// returns a vector. After a failure the helper therefore goes on and returns what the file holds.
std::vector<uint8_t> WriteHeader(const GameSetup& setup, uint32_t version) {
    ScratchFile scratch("header");
    GameSetupHeader header;
    MakeGameSetupHeader(setup, header);
    K_File file;
    EXPECT_EQ(file.Create(scratch.Path()), 1);
    EXPECT_EQ(WriteGameSetupHeader(file, header, version), 1);
    file.Close();
    return scratch.ReadBytes();
}

// Clearing the last refusal first means that a line read afterwards belongs to this load. Apply
// runs only if Parse succeeded, and && turns the pair into 1 or 0. Only Apply is given setup, so a
// header that fails to parse cannot touch it.
int Load(const std::vector<uint8_t>& bytes, uint32_t version, GameSetup& setup) {
    K_ClearLastRefusal();
    GameSetupHeader header;
    return ParseGameSetupHeader(bytes.data(), uint32_t(bytes.size()), version, K_String("save"),
                                header) &&
           ApplyGameSetupHeader(header, version, K_String("save"), setup);
}

} // namespace

TEST(GameSetup, ResetGivesTheDefaults) {
    // Starting from changed values shows that Reset overwrites them: army size goes from 2 to 1,
    // player value 9 from 77 to 10, and both options flip.
    GameSetup s = SampleSetup();
    s.Reset();
    EXPECT_TRUE(s.m_LevelFile.IsEmpty());
    EXPECT_TRUE(s.m_GameName.IsEmpty());
    EXPECT_EQ(s.m_LobbyReturn, 0);
    EXPECT_EQ(s.m_HostWord1, -1);
    EXPECT_EQ(s.m_LevelScriptFlag, 1u);
    EXPECT_EQ(s.m_LoadingPicture, -1);
    EXPECT_EQ(s.m_LoadingPicture2, -1);
    EXPECT_EQ(s.m_bCampaign, 1u);
    EXPECT_EQ(s.m_GameType, 0u);
    const uint16_t options[] = {s.m_ArmySize,   s.m_TownSize,     s.m_Resources, s.m_Horses,
                                s.m_PeasantCap, s.m_RiceRegrowth, s.m_YinYang};
    // Matched by index with the array above, so the two must keep the same order.
    const uint16_t expected[] = {1, 0, 2, 2, 1, 2, 1};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(options[i], expected[i]) << i;
    EXPECT_EQ(s.m_GameSpeed, 4u);
    EXPECT_EQ(s.m_Options[0], 0u);
    EXPECT_EQ(s.m_Options[1], 1u);
    for (uint32_t v : s.m_PlayerValues) EXPECT_EQ(v, 10u);
    for (const GameSetupSlot& slot : s.m_Slots) {
        EXPECT_EQ(slot.m_InUse, 0u);
        EXPECT_TRUE(slot.m_Name.IsEmpty());
        EXPECT_EQ(slot.m_Difficulty, 2u);
        EXPECT_EQ(slot.m_SlotWord, 2u);
        EXPECT_EQ(slot.m_Team, 0u);
        EXPECT_EQ(slot.m_State, 0u);
    }
}

TEST(GameSetup, CountsPlayersAndVacantSlots) {
    GameSetup s;
    s.Reset();
    s.m_Slots[0].m_State = kSlotHuman;
    s.m_Slots[1].m_State = kSlotComputer;
    s.m_Slots[2].m_State = kSlotClosed;
    s.m_Slots[3].m_State = kSlotHuman;
    s.m_Slots[3].m_Team = 5;
    s.m_Slots[8].m_State = kSlotHuman; // observers' slots 8 and 9 are not counted
    EXPECT_EQ(s.CountPlayers(), 3u);
    const struct {
        uint16_t team;
        int vacant;
    } cases[] = {{0, 0}, {4, 0}, {5, 1}, {6, 1}, {7, 0}};
    // Slot 4 keeps the state Reset gave it and only its team changes. Teams 5 and 6 make it
    // vacant, and 5 does so although the human in slot 3 has that team too.
    for (const auto& c : cases) {
        s.m_Slots[4].m_Team = c.team;
        EXPECT_EQ(s.IsSlotVacant(4), c.vacant) << c.team;
    }
    EXPECT_EQ(s.IsSlotVacant(10), 0);
    EXPECT_EQ(s.IsSlotVacant(-1), 0);
}

TEST(GameSetup, BothHeaderLayoutsAreTheHandWrittenBytes) {
    const GameSetup s = SampleSetup();
    // Versions 14 and 10 stand for the two layouts; the sizes below place the change between 11
    // and 12.
    EXPECT_EQ(WriteHeader(s, 14), ExpectedBytes(true));
    EXPECT_EQ(WriteHeader(s, 10), ExpectedBytes(false));
    EXPECT_EQ(GetGameSetupHeaderSize(14), 8656u);
    EXPECT_EQ(GetGameSetupHeaderSize(12), 8656u);
    EXPECT_EQ(GetGameSetupHeaderSize(11), 8652u);
}

TEST(GameSetup, HeaderReadsBackAndFieldsItLacksKeepTheirResetValues) {
    for (uint32_t version : {14u, 10u}) {
        // Not reset here, so the defaults checked below must come from construction or from the
        // load. Game speed, for one, is 7 in SampleSetup but comes back as 4.
        GameSetup back;
        ASSERT_EQ(Load(ExpectedBytes(version == 14), version, back), 1) << K_GetLastRefusal();
        EXPECT_EQ(std::u16string(back.m_LevelFile.GetWide()), u"Demo.klv");
        EXPECT_EQ(back.m_GameName.GetLength(), 255u);
        EXPECT_EQ(back.m_SavedGameName.GetLength(), 255u);
        EXPECT_TRUE(back.m_Password.IsEmpty()); // 255 spaces
        // Version 10 has no expansion word to read, so the 1 in SampleSetup comes back as 0.
        EXPECT_EQ(back.m_bExpansion, version == 14 ? 1u : 0u);
        EXPECT_EQ(back.m_bCampaign, 0u);
        EXPECT_EQ(back.m_Seed, 0x12345678u);
        EXPECT_EQ(back.m_StartNetTurn, 0u);
        EXPECT_EQ(back.m_GameType, 3u);
        EXPECT_EQ(back.m_TimeLimit, 3u);
        EXPECT_EQ(back.m_PlayerValues[9], 77u);
        EXPECT_EQ(back.m_Options[0], 1u);
        EXPECT_EQ(back.m_Options[1], 0u);
        EXPECT_EQ(back.m_YinYang, 1u);
        EXPECT_EQ(back.m_GameSpeed, 4u);
        EXPECT_EQ(back.m_LoadingPicture, -1);
        const GameSetupSlot& a = back.m_Slots[1];
        EXPECT_EQ(std::u16string(a.m_Name.GetWide()), u"Akemi");
        EXPECT_EQ(a.m_Clan, 5u);
        EXPECT_EQ(a.m_Team, 2u);
        EXPECT_EQ(a.m_KeepWord, 1u);
        EXPECT_EQ(a.m_Colour, 7u);
        EXPECT_EQ(a.m_State, kSlotHuman);
        EXPECT_EQ(a.m_AIProfile, 4u);
        EXPECT_TRUE(back.m_Slots[0].m_Name.IsEmpty());
    }
}

TEST(GameSetup, RefusesBadHeadersAndLeavesTheSetUpAsItWas) {
    struct Case {
        const char* name;
        uint32_t version;
        uint32_t position; // in the expansion layout
        uint32_t bytes;    // 2 or 4
        uint32_t value;
        const char* line;
    };
    // Each case damages one field of a good header. Position 510 is the last unit of the first
    // text, 2 * 255. Messages give the offset in the layout that was read, so 3108 becomes 3104
    // for version 10. Slot cases use slot 1, the one in use.
    const Case cases[] = {
        {"text unterminated", 14, 510, 2, u'x',
         "save: text field has no terminating zero (offset 510)"},
        {"zero inside a text", 14, 1024 + 400, 2, 0,
         "save: text field has a zero before its end (offset 1424)"},
        {"victory mode 4", 14, 3108, 2, 4, "save: victory mode is not 0 to 3 (offset 3108)"},
        {"victory mode 4, old layout", 10, 3108, 2, 4,
         "save: victory mode is not 0 to 3 (offset 3104)"},
        {"army size 4", 14, 3114, 2, 4, "save: army size is not 0 to 3 (offset 3114)"},
        {"clan 1", 14, 3176 + 548 + 524, 4, 1,
         "save: clan of a slot in use is not 0, 2, 3 or 5 (offset 4248)"},
        {"state 4", 14, 3176 + 548 + 540, 4, 4,
         "save: state of a slot in use is not 0 to 3 (offset 4264)"},
        {"colour 8", 14, 3176 + 548 + 536, 2, 8,
         "save: colour of a slot in use is not 0 to 7 (offset 4260)"},
        {"team 7", 14, 3176 + 548 + 528, 2, 7,
         "save: team of a slot in use is not 0 to 6 (offset 4252)"},
    };
    for (const Case& c : cases) {
        HandHeader h(c.version == 14);
        std::vector<uint8_t> bytes = ExpectedBytes(c.version == 14);
        // The blank header is replaced by the good one; h is needed for its shift and its writing
        // methods.
        h.Bytes() = bytes;
        const uint32_t at = c.position < 3088 ? c.position : h.At(c.position);
        if (c.bytes == 2)
            h.Half(at, uint16_t(c.value));
        else
            h.Word(at, c.value);
        GameSetup setup;
        setup.Reset();
        // A marker: a load that went through would replace it with 255 letters g.
        setup.m_GameName = u"kept";
        EXPECT_EQ(Load(h.Bytes(), c.version, setup), 0) << c.name;
        EXPECT_EQ(K_GetLastRefusal(), c.line) << c.name;
        EXPECT_EQ(std::u16string(setup.m_GameName.GetWide()), u"kept") << c.name;
    }
    // A slot not in use is not checked.
    HandHeader unused(true);
    unused.Bytes() = ExpectedBytes(true);
    // In slot 1 this clan and the colour below would be refused, but slot 4 has a zero in-use
    // word.
    unused.Word(unused.Slot(4, 524), 1);
    unused.Half(unused.Slot(4, 536), 99);
    GameSetup setup;
    EXPECT_EQ(Load(unused.Bytes(), 14, setup), 1) << K_GetLastRefusal();
    // Too few bytes for the layout.
    std::vector<uint8_t> cut = ExpectedBytes(true);
    cut.resize(8655);
    EXPECT_EQ(Load(cut, 14, setup), 0);
    EXPECT_EQ(K_GetLastRefusal(), "save: header runs past the end of the data (offset 8655)");
    // The older layout has 8652 bytes, 4 fewer than version 14 asks for, so it is refused as well.
    EXPECT_EQ(Load(ExpectedBytes(false), 14, setup), 0);
}

TEST(GameSetup, CheckRefusesWhatGameSetUpCannotUse) {
    GameSetup s;
    s.Reset();
    s.m_Slots[0].m_InUse = 1;
    K_RefusalReason why;
    EXPECT_EQ(s.Check(why), 1);
    s.m_GameSpeed = 11;
    ASSERT_EQ(s.Check(why), 0);
    EXPECT_STREQ(why.m_Check, "game speed is not in the speed table");
    // Check looks at a set-up in memory, which has no position in a file to report.
    EXPECT_EQ(why.m_Offset, -1);
    s.m_GameSpeed = 10;
    // The allowed clans are 0, 2, 3 and 5, not a range, so 4 is refused although 5 would pass.
    s.m_Slots[0].m_Clan = 4;
    ASSERT_EQ(s.Check(why), 0);
    EXPECT_EQ(why.m_Offset, -1);
}

TEST(GameSetup, KdataBuildDumpBuildGivesTheSameBytes) {
    TempDir dir;
    const std::string kdata = KDATA_PATH;
    for (uint32_t version : {14u, 10u}) {
        const std::vector<uint8_t> original = ExpectedBytes(version == 14);
        dir.WriteFile("header", std::string(original.begin(), original.end()));
        std::string text;
        // The command is given no version, so the tool has only the file itself to tell the layout
        // from.
        ASSERT_EQ(
            RunCommand(kdata + " record dump gamesetup '" + dir.Native("header") + "'", &text), 0);
        EXPECT_NE(text.find("Version " + std::to_string(version >= 12 ? 14 : 10) + "\n"),
                  std::string::npos);
        EXPECT_NE(text.find("Slot1Name \"Akemi\"\n"), std::string::npos) << text;
        dir.WriteFile("dump.txt", text);
        ASSERT_EQ(RunCommand(kdata + " record build gamesetup '" + dir.Native("dump.txt") + "' '" +
                             dir.Native("rebuilt") + "'"),
                  0);
        const std::string rebuilt = dir.ReadFile("rebuilt");
        EXPECT_EQ(rebuilt, std::string(original.begin(), original.end())) << version;
    }
    dir.WriteFile("bad", std::string(100, 'x'));
    std::string error;
    // 100 bytes fit neither layout. The 2>&1 folds the error output into the captured text, where
    // the word is then looked for.
    EXPECT_EQ(RunCommand(kdata + " record dump gamesetup '" + dir.Native("bad") + "' 2>&1", &error),
              1);
    EXPECT_NE(error.find("header"), std::string::npos) << error;
}
