// The key map and the key file: the built-in defaults against the demo's default file, the
// block's bytes against hand-written ones, and what reading does with counts, short files, torn
// records, bad values and a profile's fields after the block.
#include "database/DatLoader.h"
#include "formats/DatWriter.h"
#include "formats/TextTableWriter.h"
#include "k_standard/K_TextTable.h"
#include "interface/KeyFile.h"
#include "interface/KeyMap.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>
#include <sstream>
#include <string>
#include <vector>

namespace key_map_test {

using testing_support::TempDir;

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> Block(uint32_t count, const std::vector<KeyFileRecord>& records,
                           const std::vector<uint8_t>& after = {}) {
    std::vector<uint8_t> out;
    PutU32(out, count);
    for (const KeyFileRecord& r : records) {
        PutU32(out, uint32_t(r.m_Key));
        PutU32(out, uint32_t(r.m_Modifiers));
        PutU32(out, uint32_t(r.m_OnPress));
    }
    out.insert(out.end(), after.begin(), after.end());
    return out;
}

class KeyMapTest : public testing::Test {
protected:
    void SetUp() override {
        game_globals::BuildDatLoader();
        LoadHotKeys(false);
    }
    void TearDown() override {
        gDatLoader.Clear();
        game_globals::DestroyDatLoader();
    }
    // The demo's hot-key rows (the four clan blocks in groups 1..4); reversed puts hot key i in
    // slot 157 - i.
    void LoadHotKeys(bool reversed) {
        gDatLoader.Clear();
        std::vector<Data_HotKeys> rows(kHotKeyCount);
        for (int32_t i = 0; i < kHotKeyCount; ++i) {
            int32_t group = 0;
            if (i >= 35 && i <= 47) group = 1;
            if (i >= 64 && i <= 75) group = 2;
            if (i >= 108 && i <= 120) group = 3;
            if (i >= 146 && i <= 157) group = 4;
            rows[size_t(i)] = {i, 0, group, 1, reversed ? kHotKeyCount - 1 - i : i};
        }
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_HotKeys, rows);
        ASSERT_TRUE(writer.WriteFile(m_Dir.Native("Kaidomar.Dat")));
        ASSERT_EQ(gDatLoader.Load(K_String(m_Dir.Engine("Kaidomar.Dat").c_str())), 1);
    }
    // Reads bytes as a key file into the map; the read's result, and the file position after it.
    int ReadBytes(KeyMap& map, const std::vector<uint8_t>& bytes, int64_t* pEnd = nullptr) {
        m_Dir.WriteFile("in.key", std::string(bytes.begin(), bytes.end()));
        K_File file;
        EXPECT_EQ(file.Open(m_Dir.Engine("in.key").c_str()), 1);
        const int result = map.Read(file);
        if (pEnd) *pEnd = file.Tell();
        return result;
    }
    std::vector<uint8_t> WriteBytes(const KeyMap& map) {
        K_File file;
        EXPECT_EQ(file.Create(m_Dir.Engine("out.key").c_str()), 1);
        EXPECT_EQ(map.Write(file), 1);
        file.Close();
        const std::string bytes = m_Dir.ReadFile("out.key");
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    TempDir m_Dir;
};

// The demo's "Korvath Keys.key" holds exactly the built-in defaults, and the map writes the
// block byte for byte as the hand-written form: count 158, then each slot's three words.
TEST_F(KeyMapTest, DefaultsMatchTheDemoFileAndTheHandWrittenBytes) {
    KeyMap map;
    map.SetDefaults();
    const std::vector<uint8_t> written = WriteBytes(map);
    ASSERT_EQ(written.size(), 4u + 12u * 158u);
    const std::vector<uint8_t> head = {158, 0, 0, 0, 2, 0, 0, 0, 12, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.begin() + 16), head); // Shift+1
    std::ifstream in(std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/keys/Korvath Keys.key.txt");
    std::stringstream text;
    text << in.rdbuf();
    KeyFile demo;
    std::string error;
    ASSERT_TRUE(demo.FromSource(text.str(), &error)) << error;
    EXPECT_EQ(demo.Write(), written);
    // Every hot key has a default, and the defaults hold no duplicate to remove.
    KeyMap copy = map;
    copy.RemoveDuplicates();
    for (int32_t h = 0; h < kHotKeyCount; ++h) {
        EXPECT_NE(map.GetKey(h), -1) << h;
        EXPECT_EQ(copy.GetKey(h), map.GetKey(h)) << h;
    }
    EXPECT_EQ(map.GetKey(87), 0x2E);
    EXPECT_EQ(map.GetModifiers(87), 3); // Ctrl+C
    EXPECT_EQ(map.GetKey(146), 0x30);   // Vado's Ctrl+Shift+B
    EXPECT_EQ(map.GetKey(37), 0x30);    // Vovivu's Ctrl+Shift+B, kept beside it
}

// Slots are the rows' slot fields: with the rows reversed, hot key 0's binding is the file's last.
TEST_F(KeyMapTest, HotKeysFindTheirSlotsThroughTheirRows) {
    LoadHotKeys(true);
    std::vector<KeyFileRecord> records(158, KeyFileRecord{-1, 0, 0});
    records[157] = {0x10, 0, 1};
    KeyMap map;
    EXPECT_EQ(ReadBytes(map, Block(158, records)), 1);
    EXPECT_EQ(map.GetKey(0), 0x10);
    EXPECT_EQ(map.GetKey(157), -1);
}

struct ReadCase {
    const char* m_pName;
    std::vector<uint8_t> m_Bytes;
    int m_Result;
    int64_t m_End; // file position after a whole read (-1: not checked)
    std::vector<std::pair<int32_t, KeyBinding>> m_Expect; // hot key: binding
};

TEST_F(KeyMapTest, ReadingKeepsWhatIsSoundAndLeavesTheRest) {
    KeyMap defaults;
    defaults.SetDefaults();
    const KeyBinding shift1 = *defaults.GetBinding(0);
    std::vector<KeyFileRecord> many(160, KeyFileRecord{-1, 0, 0});
    many[1] = {0x20, 48, 0};
    many[159] = {0x11, 0, 1}; // past the 158 slots: consumed, not read
    const std::vector<ReadCase> cases = {
        {"count 0 gives the defaults", Block(0, {}), 1, 4, {{0, shift1}, {131, {0x1C, 0, 1}}}},
        {"the higher of two Ctrl+1 ends unbound",
         Block(2, {{0x02, 3, 1}, {0x02, 3, 1}}), 1, 28, {{0, {0x02, 3, 1}}, {1, {-1, 0, 0}}}},
        {"a count above 158 reads 158 and leaves the profile's next field in place",
         Block(160, many, {0xAA, 0xBB}), 1, 4 + 160 * 12, {{1, {0x20, 48, 0}}, {2, {-1, 0, 0}}}},
        {"a short file keeps the whole records over the defaults",
         Block(3, {{0x13, 0, 1}}), 0, -1, {{0, {0x13, 0, 1}}, {1, defaults.GetBinding(1)[0]}}},
        {"a torn record is dropped",
         [] {
             std::vector<uint8_t> b = Block(2, {{0x13, 0, 1}, {0x14, 0, 1}});
             b.resize(b.size() - 5);
             return b;
         }(),
         0, -1, {{0, {0x13, 0, 1}}, {1, defaults.GetBinding(1)[0]}}},
        {"no count at all", {1, 0}, 0, -1, {{0, shift1}}},
        {"bad values leave their slots unbound",
         Block(4, {{256, 0, 1}, {-2, 0, 1}, {0x10, 64, 1}, {0x11, 0, 2}}), 1, 52,
         {{0, {-1, 0, 0}}, {1, {-1, 0, 0}}, {2, {-1, 0, 0}}, {3, {-1, 0, 0}}, {4, *defaults.GetBinding(4)}}},
    };
    for (const ReadCase& c : cases) {
        KeyMap map;
        int64_t end = -1;
        EXPECT_EQ(ReadBytes(map, c.m_Bytes, &end), c.m_Result) << c.m_pName;
        if (c.m_End >= 0) {
            EXPECT_EQ(end, c.m_End) << c.m_pName;
        }
        for (const auto& [hotKey, b] : c.m_Expect) {
            EXPECT_EQ(map.GetKey(hotKey), b.m_Key) << c.m_pName << ", hot key " << hotKey;
            EXPECT_EQ(map.GetModifiers(hotKey), b.m_Modifiers) << c.m_pName << ", hot key " << hotKey;
            EXPECT_EQ(map.GetPressFlag(hotKey), b.m_OnPress) << c.m_pName << ", hot key " << hotKey;
        }
    }
}

// Clan hot keys of different groups share a binding; within one group (or without one) the
// lower hot key keeps it.
TEST_F(KeyMapTest, DuplicatesAreRemovedOnlyWithinAGroup) {
    KeyMap map;
    map.SetDefaults();
    map.SetBinding(36, 0x1E, 1, 15); // Vovivu: the same Ctrl+Shift+A as hot key 35
    map.SetBinding(64, 0x1E, 1, 15); // Lotus's own Ctrl+Shift+A
    map.RemoveDuplicates();
    EXPECT_EQ(map.GetKey(35), 0x1E);
    EXPECT_EQ(map.GetKey(36), -1);
    EXPECT_EQ(map.GetKey(64), 0x1E);
    EXPECT_EQ(map.GetKey(108), 0x1E);
}

TEST_F(KeyMapTest, HotKeysOutsideTheTableAnswerUnbound) {
    KeyMap map;
    map.SetDefaults();
    for (int32_t h : {-1, 158, 100000}) {
        EXPECT_EQ(map.GetBinding(h), nullptr);
        EXPECT_EQ(map.GetKey(h), -1);
        EXPECT_EQ(map.GetModifiers(h), 0);
        EXPECT_EQ(map.GetPressFlag(h), 0);
        EXPECT_EQ(map.SetBinding(h, 1, 1, 0), 0);
    }
}

// The key text: the modifier prefix by which groups are held, a space, and the key's name; an
// unbound key with no modifiers gives " " and text 0.
TEST_F(KeyMapTest, KeyTextsTakeTheirPrefixAndName) {
    TextTableWriter table;
    table.AddEntryUtf8(0, "None");
    table.AddEntryUtf8(0x2E, "C");
    const char* kPrefixes[7] = {"Ctrl+Alt+Shift", "Ctrl+Alt", "Ctrl+Shift", "Alt+Shift", "Ctrl", "Alt", "Shift"};
    for (uint32_t i = 0; i < 7; ++i) table.AddEntryUtf8(300 + i, kPrefixes[i]);
    m_Dir.WriteFile("Interface/Text/.folder", "");
    std::string error;
    ASSERT_TRUE(table.WriteFile(m_Dir.Native("Interface/Text/EMFL_DIK_Keys.kt"), &error)) << error;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(m_Dir.Path().c_str()), 0);
    RefreshProgramDirectory();
    K_SetTextTableLanguage(0);
    struct Case {
        int32_t m_Key, m_Modifiers;
        const char* m_pText;
    };
    const Case cases[] = {
        {-1, 0, " None"}, {0x2E, 3, "Ctrl C"}, {0x2E, 2, "Ctrl C"}, {0x2E, 12, "Shift C"},
        {0x2E, 48, "Alt C"}, {0x2E, 15, "Ctrl+Shift C"}, {0x2E, 63, "Ctrl+Alt+Shift C"},
        {0x2E, 51, "Ctrl+Alt C"}, {0x2E, 60, "Alt+Shift C"},
    };
    for (const Case& c : cases) {
        K_String text;
        KeyMap::GetKeyText(text, c.m_Key, c.m_Modifiers);
        EXPECT_STREQ(text.GetNarrow(), c.m_pText) << c.m_Key << " " << c.m_Modifiers;
    }
    K_ReleaseAllTextTables();
    EXPECT_EQ(chdir(cwd), 0);
    RefreshProgramDirectory();
}

// The data tool's form: bytes read back to themselves through the text, and a refusal names the
// first failed check and its offset.
TEST(KeyFile, TextRoundTripsAndRefusalsNameTheirOffset) {
    const std::vector<uint8_t> bytes =
        Block(3, {{0x00, 0, 1}, {-1, 0, 0}, {0x54, 63, 1}}, {0x01, 0x02});
    KeyFile file;
    K_RefusalReason why;
    ASSERT_EQ(file.Read(bytes.data(), bytes.size(), &why), 1);
    KeyFile again;
    std::string error;
    ASSERT_TRUE(again.FromSource(file.ToSource(), &error)) << error << "\n" << file.ToSource();
    EXPECT_EQ(again.Write(), bytes);

    struct Refusal {
        std::vector<uint8_t> m_Bytes;
        int64_t m_Offset;
    };
    const std::vector<Refusal> refusals = {
        {{1, 0}, 2},
        {Block(2, {{1, 0, 1}}), 0},
        {Block(2, {{1, 0, 1}, {1, 0, 7}}), 16},
        {Block(1, {{300, 0, 1}}), 4},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(file.Read(r.m_Bytes.data(), r.m_Bytes.size(), &why), 0);
        EXPECT_NE(why.m_Check, nullptr);
        EXPECT_EQ(why.m_Offset, r.m_Offset);
    }
}

} // namespace key_map_test
