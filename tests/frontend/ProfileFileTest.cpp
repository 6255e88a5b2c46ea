// Player profile files: the version-7 bytes, the older versions a modder builds with kdata, every
// refused field, the setters' ranges, the playlists, the 19-character cut and failed writes.
#include "ProfileFixture.h"
#include "k_standard/K_Refusal.h"
#include "support/RunCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace profile_test;
using frontend_test::Narrow;

// Pins the profile format from both sides: FillProfile puts known choices into a profile through
// its setters, and HandWrittenVersion7 spells out the same choices as bytes without using the
// writer, so a mistake in Save cannot hide behind a matching one in Load. This table feeds both,
// and its index is the position of a value in the file. The tests that touch files call
// PlayerProfileList::Init first and then work in the folder ProfileFolder sets up. Older layouts
// come from the data tool, and damaged files are made by patching or cutting a good one at
// computed offsets.
const int32_t kValues[19] = {3, 2, 1, 4, -7, 2, 1, 3, 1, 0, 3, 2, 0, 2, 3, 2, 8, 1, 0};

// The profile the byte test writes: every value off its default, two playlists, two bindings.
void FillProfile(PlayerProfile& p) {
    p.SetDefaults();
    p.m_Name = u"Ann";
    p.SetDifficulty(kValues[0]);
    p.SetClan(kValues[1]);
    // Must follow SetClan, which clears the random flag: in the other order the 1 set here would
    // be lost and the third value in the file would be 0.
    p.SetRandomClan(kValues[2]);
    p.SetColour(kValues[3]);
    p.SetSide(kValues[4]);
    p.SetTwoWayPreference(kValues[5]);
    p.SetChatSound(kValues[6]);
    p.SetArmySize(kValues[7]);
    p.SetOptionWordA(kValues[8]);
    p.SetResources(kValues[9]);
    p.SetHorses(kValues[10]);
    p.SetPeasantCap(kValues[11]);
    p.SetRiceRegrowth(kValues[12]);
    p.SetYinYang(kValues[13]);
    p.SetGameType(kValues[14]);
    p.SetOptionWordB(kValues[15]);
    p.SetGameSpeed(kValues[16]);
    p.SetDifficultyChoice(kValues[17]);
    p.SetFixedStarts(kValues[18]);
    // Four parts in a row: 4 x 24 track flags at 0, 4 x 24 play-order entries at 96, four counts
    // at 192 and four shuffle switches at 196. Row 3 belongs to clan 5, so its flags start at 72
    // and its order at 168.
    int32_t block[200] = {};
    block[5] = block[2] = 1;           // clan 0 plays tracks 5 then 2
    block[96] = 5;
    block[97] = 2;
    block[3 * 24 + 23] = 1;            // clan 5 plays track 23
    block[96 + 72] = 23;
    // The counts must agree with the flags and order above: two tracks in row 0, one in row 3.
    // They have no place in the file, where the shuffle switches follow directly after the 192
    // table words.
    block[192] = 2;
    block[195] = 1;
    block[196] = block[199] = 1;
    p.SetPlaylists(block);
    KeyMap keys;
    // Unbinds the 158 slots first, so that just the first and last ones differ and a binding
    // written to the wrong slot shows up in the byte comparison.
    for (int32_t i = 0; i < 158; ++i) keys.SetBinding(i, -1, 0, 0);
    keys.SetBinding(0, 0x1E, 1, 3);
    keys.SetBinding(157, 0x58, 0, 48);
    p.SetKeyMap(keys);
    p.SetLevelFile(K_String(u"Demo.rnw"));
}

// Builds the expected file field by field: signature, version, product, 19 values, table length,
// tables, shuffle switches, key count, bindings, level file. The profile's name is not among them;
// it comes from the file name. A change to FillProfile's playlists, keys or level has to be
// repeated here by hand, while the values follow kValues.
std::vector<uint8_t> HandWrittenVersion7() {
    Bytes b;
    b.U32(0xABCDEFFF).U32(7).Text("Kaidomar");
    // The cast keeps the bits of a negative value: side -7 becomes 0xFFFFFFF9, stored as F9 FF FF
    // FF.
    for (int32_t v : kValues) b.U32(uint32_t(v));
    b.U32(24);
    for (int i = 0; i < 192; ++i) {
        uint32_t v = 0;
        // Index 3 * 24 + 23 is 95, the last flag. From 96 on the words are track ids in play
        // order, so unused places hold 0, which is also a valid track id; the flags tell the two
        // apart.
        if (i == 5 || i == 2 || i == 3 * 24 + 23) v = 1;
        if (i == 96) v = 5;
        if (i == 97) v = 2;
        if (i == 96 + 72) v = 23;
        b.U32(v);
    }
    b.U32(1).U32(0).U32(0).U32(1);
    b.U32(158);
    for (int i = 0; i < 158; ++i) {
        // A binding is stored as key, modifiers, then the remaining argument, so the last two
        // stand in the opposite order to the SetBinding call: (0, 0x1E, 1, 3) is written as 0x1E,
        // 3, 1.
        if (i == 0) b.U32(0x1E).U32(3).U32(1);
        else if (i == 157) b.U32(0x58).U32(48).U32(0);
        else b.U32(0xFFFFFFFF).U32(0).U32(0);
    }
    b.Text("Demo.rnw");
    return b.m_Data;
}

class ProfileFileTest : public ProfileFolder {};

TEST_F(ProfileFileTest, Version7IsByteExactAndLoadsBack) {
    PlayerProfileList::Init();
    PlayerProfile p;
    FillProfile(p);
    // Save writes a profile only while m_Modified is set and clears it on success, which is why
    // the second call returns false.
    ASSERT_TRUE(p.Save());
    EXPECT_EQ(p.m_Modified, 0);
    EXPECT_FALSE(p.Save()) << "an unchanged profile is not written";
    const std::vector<uint8_t> expected = HandWrittenVersion7();
    EXPECT_EQ(ReadProfile("Ann"), std::string(expected.begin(), expected.end()));

    PlayerProfile q;
    ASSERT_TRUE(q.Load(EnginePath("Ann")));
    EXPECT_EQ(Narrow(q.m_Name), "Ann");
    EXPECT_EQ(q.m_Modified, 0);
    // The order has to be that of kValues and of the file, since the loop below compares by index
    // alone.
    const int32_t loaded[19] = {q.m_Difficulty, q.m_Clan, q.m_RandomClan, q.m_Colour, q.m_Side,
                                q.m_TwoWayPreference, q.m_ChatSound, q.m_ArmySize, q.m_OptionWordA,
                                q.m_Resources, q.m_Horses, q.m_PeasantCap, q.m_RiceRegrowth,
                                q.m_YinYang, q.m_GameType, q.m_OptionWordB, q.m_GameSpeed,
                                q.m_DifficultyChoice, q.m_FixedStarts};
    for (int i = 0; i < 19; ++i) EXPECT_EQ(loaded[i], kValues[i]) << "value " << i;
    EXPECT_EQ(std::memcmp(q.m_Playlists, p.m_Playlists, sizeof q.m_Playlists), 0);
    EXPECT_EQ(q.m_KeyMap.GetKey(0), 0x1E);
    EXPECT_EQ(q.m_KeyMap.GetModifiers(157), 48);
    EXPECT_EQ(Narrow(q.m_LevelFile), "Demo.rnw");
    // ProfileFiles also lists temporary files, so a count of one shows that Save left none beside
    // the profile.
    EXPECT_EQ(ProfileFiles().size(), 1u);
}

// Each older layout, built by the data tool from its text form, loads with the defaults the
// version lacks, and is written again as version 7 under its stored name: one file remains.
TEST_F(ProfileFileTest, OlderVersionsFromTheDataToolLoadAndUpgrade) {
    PlayerProfileList::Init();
    // Makes one text row whose first column is the flag and whose other columns are 0; table(3, 1)
    // gives "table 1 0 0".
    auto table = [](int n, int flag) {
        std::string line = "table";
        for (int i = 0; i < n; ++i) line += i == 0 ? " " + std::to_string(flag) : " 0";
        return line + "\n";
    };
    // Eight rows: four of flags, four of play order. With n = 21 they are three columns short of
    // the current 24, which lets the test see what becomes of tracks 21 to 23.
    auto tables = [&](int n) {
        std::string t;
        for (int i = 0; i < 4; ++i) t += table(n, 1); // track 0 in every playlist
        for (int i = 0; i < 4; ++i) t += table(n, 0); // at position 0
        return t;
    };
    // A single binding, far fewer than the 158 slots, so these cases also cover a key count below
    // the full number. Its key A is expected as 0x1E in slot 0.
    const std::string keys = "keycount 1\nkey A 3 1\n";
    struct Case {
        int version;
        std::string body; // after version and product
        int32_t difficulty, clan, colour, side, army, resources;
        int track0, track22, shuffle0, keyA;
    };
    const std::string old = "id 9\nname Old One\n";
    // Version 1 has 11 values and starts with the clan, so difficulty falls back to 2. Versions 2
    // to 5 put difficulty 1 in front, making 12. Version 6 has the full 19 and no stored id or
    // name. Versions 1 and 2 have no tables, and their playlists are expected empty, not filled
    // from the music rows.
    const Case cases[] = {
        {1, old + "values 4 6 -2 3 1 0 2 1 3 2 1\n", 2, 4, 6, -2, 3, 0, 0, 0, 0, 0},
        {2, old + "values 1 4 6 -2 3 1 0 2 1 3 2 1\n", 1, 4, 6, -2, 3, 0, 0, 0, 0, 0},
        {3, old + "values 1 4 6 -2 3 1 0 2 1 3 2 1\n" + tables(21), 1, 4, 6, -2, 3, 0, 1, 0, 0, 0},
        {4, old + "values 1 4 6 -2 3 1 0 2 1 3 2 1\n" + tables(21) + "ignored 77\nshuffle 1 0 0 1\n",
         1, 4, 6, -2, 3, 0, 1, 0, 1, 0},
        {5, old + "values 1 4 6 -2 3 1 0 2 1 3 2 1\n" + tables(21) + "ignored 0\nshuffle 1 0 0 1\n" + keys,
         1, 4, 6, -2, 3, 0, 1, 0, 1, 1},
        {6, "values 1 4 0 6 -2 0 0 3 1 0 2 1 3 1 2 1 5 0 1\n" + tables(21) + "shuffle 1 0 0 1\n" + keys +
                "level Demo.rnw\n",
         1, 4, 6, -2, 3, 0, 1, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version));
        const std::string source = m_Dir.Native("v.txt");
        m_Dir.WriteFile("v.txt", "version " + std::to_string(c.version) + "\nproduct Kaidomar\n" + c.body);
        // Version 6 takes its name from the file name, so the file must be called "Old One"
        // already. Older versions store the name inside; the different file name proves that the
        // stored one wins and that the file moves.
        const std::string file = c.version >= 6 ? "Old One" : "old-file";
        std::string output;
        ASSERT_EQ(testing_support::RunCommand(std::string(KDATA_PATH) + " profile build '" + source + "' '" +
                                                  m_Dir.Native("built.kmp") + "' 2>&1",
                                              &output),
                  0)
            << output;
        m_Dir.WriteFile(Relative(file), m_Dir.ReadFile("built.kmp"));
        PlayerProfile p;
        ASSERT_TRUE(p.Load(EnginePath(file)));
        EXPECT_EQ(Narrow(p.m_Name), "Old One");
        EXPECT_EQ(p.m_Modified, 0);
        EXPECT_EQ(p.m_Difficulty, c.difficulty);
        EXPECT_EQ(p.m_Clan, c.clan);
        EXPECT_EQ(p.m_Colour, c.colour);
        EXPECT_EQ(p.m_Side, c.side);
        EXPECT_EQ(p.m_ArmySize, c.army);
        EXPECT_EQ(p.m_Resources, c.resources);
        EXPECT_EQ(p.IsTrackInPlaylist(3, 0), c.track0);
        // The tool's text holds no counts, so the loader has to derive this one. Clan 3 would have
        // track 7 by default; from version 3 on, the file's 21 columns replace that with track 0,
        // and the count stays 1.
        EXPECT_EQ(p.GetPlaylistCount(3), c.track0);
        EXPECT_EQ(p.GetShuffle(0), c.shuffle0);
        EXPECT_EQ(p.GetShuffle(2), 0);
        EXPECT_EQ(p.m_KeyMap.GetKey(0), c.keyA ? 0x1E : 2) << "else the default binding";
        if (c.version < 6) {
            EXPECT_EQ(p.m_RandomClan, 0);
            EXPECT_EQ(p.m_YinYang, 1);
            // MusicSeams answers 6 for the option, while the version-6 case stores 5, so the two
            // sources cannot be mistaken for each other.
            EXPECT_EQ(p.m_GameSpeed, 6) << "the game-speed option";
            EXPECT_EQ(p.m_FixedStarts, 1);
            EXPECT_EQ(p.m_DifficultyChoice, 0);
            EXPECT_TRUE(p.m_LevelFile.IsEmpty());
            EXPECT_EQ(p.IsTrackInPlaylist(0, 22), 0) << "old tables: the rest stays 0";
            // Comparing the whole list shows both that the upgraded file has the stored name and
            // that old-file.kmp is gone.
            EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"Old One.kmp"});
            PlayerProfile again;
            ASSERT_TRUE(again.Load(EnginePath("Old One")));
            EXPECT_EQ(std::memcmp(again.m_Playlists, p.m_Playlists, sizeof p.m_Playlists), 0);
            // Offset 4 is the low byte of the version, right after the four signature bytes.
            EXPECT_EQ(ReadProfile("Old One").substr(4, 1), std::string(1, '\x07'));
        } else {
            EXPECT_EQ(p.m_GameSpeed, 5);
            EXPECT_EQ(p.IsTrackInPlaylist(0, 22), 1) << "entries 21..23 keep the default playlist";
            // Track 0 comes from the file and track 22 from the defaults. Default track 1 lies
            // within the file's 21 columns, whose 0 switches it off.
            EXPECT_EQ(p.GetPlaylistCount(0), 2);
            EXPECT_EQ(ReadProfile("Old One").substr(4, 1), std::string(1, '\x06')) << "not rewritten";
        }
        // Each pass ends with a file of this name, so it has to go before the next one; otherwise
        // that pass would not start from an empty folder and its one-file check would lose its
        // meaning.
        std::remove(m_Dir.Native(Relative("Old One")).c_str());
    }
}

// Each refused field: the load fails with the check named, and the file stays as it was.
TEST_F(ProfileFileTest, RefusedFieldsLeaveTheFile) {
    PlayerProfileList::Init();
    PlayerProfile p;
    FillProfile(p);
    ASSERT_TRUE(p.Save());
    const std::string good = ReadProfile("Ann");
    // Offsets follow the version-7 layout. The product text takes 1 + 4 + 9 * 2 = 23 bytes with
    // its terminator, so the values start at 31, the tables at 111, the shuffle switches at 879
    // and the level name at 2795. A new or resized field shifts those after it.
    const size_t values = 4 + 4 + 23;
    const size_t tables = values + 76 + 4;
    const size_t shuffle = tables + 768;
    const size_t level = shuffle + 16 + 4 + 158 * 12;
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
        int width; // bytes changed
        const char* check;
    };
    // Each row spoils one field and leaves the rest valid, so the refusal can come from that field
    // alone. The check text is a fragment of the message. Rows of width 1 replace the low byte of
    // one UTF-16 unit: offset 23 turns the 'm' of the product into 'o', and level + 5 + 2 makes
    // the level name "D\mo.rnw".
    const Case cases[] = {
        {"signature", 0, 0xABCDEFFE, 4, "signature"},
        {"version 0", 4, 0, 4, "version 0"},
        {"product", 8 + 5 + 2 * 5, 'o', 1, "product name"},
        {"difficulty 5", values, 5, 4, "value 0 out of range"},
        {"clan 6", values + 4, 6, 4, "value 1 out of range"},
        {"colour 8", values + 12, 8, 4, "value 3 out of range"},
        {"yin-yang 3", values + 13 * 4, 3, 4, "value 13 out of range"},
        {"game speed 9", values + 16 * 4, 9, 4, "value 16 out of range"},
        {"fixed starts 2", values + 18 * 4, 2, 4, "value 18 out of range"},
        {"table length 25", tables - 4, 25, 4, "table length above 24"},
        {"table length huge", tables - 4, 0xFFFFFFFF, 4, "table length above 24"},
        {"flag 2", tables + 4 * 3, 2, 4, "playlist flag"},
        {"track 24", tables + 4 * 96, 24, 4, "track id outside"},
        {"track -1", tables + 4 * 191, 0xFFFFFFFF, 4, "track id outside"},
        {"shuffle 2", shuffle, 2, 4, "shuffle switch"},
        {"key count past the end", shuffle + 16, 1000, 4, "key count runs past"},
        {"level name with a path", level + 5 + 2, '\\', 1, "level file"},
        {"level size past the end", level + 1, 1000, 4, "level file name unreadable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        // Low byte first, as the file stores its words; a width of 1 changes just the byte at the
        // offset.
        for (int i = 0; i < c.width; ++i) bytes[c.offset + size_t(i)] = char(c.value >> (8 * i));
        m_Dir.WriteFile(Relative("Ann"), bytes);
        // Without this, a message left by the previous row could satisfy the search below.
        K_ClearLastRefusal();
        PlayerProfile q;
        EXPECT_FALSE(q.Load(EnginePath("Ann")));
        EXPECT_NE(K_GetLastRefusal().find(c.check), std::string::npos) << K_GetLastRefusal();
        EXPECT_EQ(ReadProfile("Ann"), bytes);
    }
    // The cuts fall before the first byte, inside the signature, inside the product name, inside
    // the third value (byte 41), just before the shuffle switches, and one byte before the end.
    for (size_t cut : {size_t(0), size_t(3), size_t(20), values + 10, shuffle, good.size() - 1}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        m_Dir.WriteFile(Relative("Ann"), good.substr(0, cut));
        PlayerProfile q;
        EXPECT_FALSE(q.Load(EnginePath("Ann")));
    }
    // A binding out of range goes through the key map's own reader: that slot is left unbound.
    std::string badKey = good;
    badKey[shuffle + 16 + 4] = char(0x2C);
    badKey[shuffle + 16 + 5] = char(0x01); // key 300
    m_Dir.WriteFile(Relative("Ann"), badKey);
    PlayerProfile keys;
    ASSERT_TRUE(keys.Load(EnginePath("Ann")));
    EXPECT_EQ(keys.m_KeyMap.GetKey(0), -1);
    // The last slot still holds its key, so one bad binding does not cost the others.
    EXPECT_EQ(keys.m_KeyMap.GetKey(157), 0x58);
    // A stored name of an old version becomes a file name: one with a path is refused.
    Bytes v1;
    v1.U32(0xABCDEFFF).U32(1).Text("kaidomar").U32(1).Text("..\\..\\evil");
    // Version 1 carries 11 values; zeros lie within the setters' ranges, which leaves the name as
    // the field under test.
    for (int i = 0; i < 11; ++i) v1.U32(0);
    WriteProfile("x", v1.m_Data);
    PlayerProfile q;
    EXPECT_FALSE(q.Load(EnginePath("x")));
    // Ann.kmp and x.kmp: the refused load neither removed its source nor added an upgraded copy to
    // the folder.
    EXPECT_EQ(ProfileFiles().size(), 2u);
}

// One row of the range test. The setter is a member pointer returning nonzero when it accepts the
// value, and both limits are themselves accepted.
struct SetterCase {
    const char* name;
    int (PlayerProfile::*set)(int32_t);
    int32_t low, high;
};

TEST_F(ProfileFileTest, SettersCheckTheirRanges) {
    const SetterCase cases[] = {
        {"difficulty", &PlayerProfile::SetDifficulty, 0, 4},
        {"clan", &PlayerProfile::SetClan, 0, 5},
        {"random clan", &PlayerProfile::SetRandomClan, 0, 1},
        {"colour", &PlayerProfile::SetColour, 0, 7},
        {"two-way", &PlayerProfile::SetTwoWayPreference, 0, 2},
        {"chat sound", &PlayerProfile::SetChatSound, 0, 1},
        {"army size", &PlayerProfile::SetArmySize, 0, 3},
        {"option A", &PlayerProfile::SetOptionWordA, 0, 3},
        {"resources", &PlayerProfile::SetResources, 0, 3},
        {"horses", &PlayerProfile::SetHorses, 0, 3},
        {"peasant cap", &PlayerProfile::SetPeasantCap, 0, 2},
        {"rice regrowth", &PlayerProfile::SetRiceRegrowth, 0, 3},
        {"yin-yang", &PlayerProfile::SetYinYang, 0, 2},
        {"game type", &PlayerProfile::SetGameType, 0, 3},
        {"option B", &PlayerProfile::SetOptionWordB, 0, 3},
        {"game speed", &PlayerProfile::SetGameSpeed, 0, 8},
        {"difficulty choice", &PlayerProfile::SetDifficultyChoice, 0, 1},
        {"fixed starts", &PlayerProfile::SetFixedStarts, 0, 1},
    };
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerProfile p;
        EXPECT_TRUE((p.*c.set)(c.high));
        EXPECT_EQ(p.m_Modified, 1);
        // Cleared so that a refused value that still marks the profile as changed would be
        // noticed.
        p.m_Modified = 0;
        const PlayerProfile before = p;
        EXPECT_FALSE((p.*c.set)(c.low - 1));
        EXPECT_FALSE((p.*c.set)(c.high + 1));
        EXPECT_EQ(p.m_Modified, 0);
        // Compares the whole stretch from m_Difficulty through m_FixedStarts, so a refused setter
        // that touches a neighbouring field is caught too. This relies on these fields being
        // declared together, with those two at the ends.
        EXPECT_EQ(std::memcmp(&before.m_Difficulty, &p.m_Difficulty,
                              size_t(reinterpret_cast<const char*>(&p.m_FixedStarts + 1) -
                                     reinterpret_cast<const char*>(&p.m_Difficulty))),
                  0);
        EXPECT_TRUE((p.*c.set)(c.low));
    }
    PlayerProfile p;
    p.SetRandomClan(1);
    EXPECT_TRUE(p.SetClan(5));
    EXPECT_EQ(p.m_RandomClan, 0) << "setting the clan clears the random flag";
    // The side has no range, which is why it is absent from the table above.
    EXPECT_TRUE(p.SetSide(-123456));
}

TEST_F(ProfileFileTest, PlaylistsFollowTheMusicRows) {
    PlayerProfile p;
    p.SetDefaults();
    struct Case {
        int32_t clan;
        std::vector<int32_t> tracks;
    };
    // One track may serve two clans, as 3 does for clans 2 and 5. Track 7 names clan 3 twice in
    // its row but is listed once.
    const Case cases[] = {{0, {1, 22}}, {2, {3}}, {3, {7}}, {5, {3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clan);
        ASSERT_EQ(p.GetPlaylistCount(c.clan), int32_t(c.tracks.size()));
        for (size_t i = 0; i < c.tracks.size(); ++i) EXPECT_EQ(p.GetPlaylistEntry(c.clan, int32_t(i)), c.tracks[i]);
        for (int32_t t : c.tracks) EXPECT_EQ(p.IsTrackInPlaylist(c.clan, t), 1);
        EXPECT_EQ(p.GetShuffle(c.clan), 0);
    }
    // Out of range reads answer 0.
    EXPECT_EQ(p.IsTrackInPlaylist(1, 1), 0);
    EXPECT_EQ(p.IsTrackInPlaylist(0, 24), 0);
    EXPECT_EQ(p.GetPlaylistEntry(0, 24), 0);
    EXPECT_EQ(p.GetShuffle(4), 0);
    // Tracks join at the end of the play order; all 24 fit.
    for (int32_t t = 23; t >= 0; --t) p.SetTrackInPlaylist(2, t, 1);
    p.SetTrackInPlaylist(2, 3, 0);
    // Drops the 23 tracks left after the removal and rebuilds the list from the music rows, so
    // just track 3 remains.
    p.SetDefaultPlaylist(2);
    // Adds 23 down to 0. Track 7 is already in the list and keeps its place, giving the order 7,
    // 23, 22 and so on down to 0 at position 23.
    for (int32_t t = 0; t < 24; ++t) p.SetTrackInPlaylist(3, 23 - t, 1);
    EXPECT_EQ(p.GetPlaylistCount(3), 24);
    EXPECT_EQ(p.GetPlaylistEntry(3, 0), 7) << "track 7 was there first";
    EXPECT_EQ(p.GetPlaylistEntry(3, 23), 0);
    EXPECT_EQ(p.GetPlaylistCount(2), 1);
    EXPECT_EQ(p.GetPlaylistEntry(2, 0), 3);
}

// A file name of 25 characters: the profile moves to the file of its first 19, unless a profile
// of that name is there already (both files then stay, and the long one is not loaded).
TEST_F(ProfileFileTest, LongNamesAreCutToOneFile) {
    PlayerProfileList::Init();
    PlayerProfile p;
    FillProfile(p);
    p.m_Name = u"abcdefghijklmnopqrstuvwxy";
    ASSERT_TRUE(p.Save());
    PlayerProfile q;
    ASSERT_TRUE(q.Load(EnginePath("abcdefghijklmnopqrstuvwxy")));
    EXPECT_EQ(Narrow(q.m_Name), "abcdefghijklmnopqrs");
    EXPECT_EQ(ProfileFiles(), std::vector<std::string>{"abcdefghijklmnopqrs.kmp"});

    // Save skips an unchanged profile, so the flag is set by hand. p still has its 25-character
    // name, which brings the long file back next to the short one.
    p.m_Modified = 1;
    ASSERT_TRUE(p.Save());
    const std::string shortBytes = ReadProfile("abcdefghijklmnopqrs");
    EXPECT_FALSE(q.Load(EnginePath("abcdefghijklmnopqrstuvwxy")));
    EXPECT_EQ(ProfileFiles().size(), 2u);
    EXPECT_EQ(ReadProfile("abcdefghijklmnopqrs"), shortBytes);
}

// A write that fails at any byte leaves the old file whole and no temporary file behind.
TEST_F(ProfileFileTest, AFailedWriteKeepsTheOldFile) {
    PlayerProfileList::Init();
    PlayerProfile p;
    FillProfile(p);
    ASSERT_TRUE(p.Save());
    const std::string old = ReadProfile("Ann");
    p.SetColour(7);
    // The colour has a fixed width, so the new file is as long as the old one and the limits reach
    // each byte of it, from 0 up to the last.
    for (int64_t limit = 0; limit < int64_t(old.size()); ++limit) {
        PlayerProfile::SetWriteLimitForTests(limit);
        ASSERT_FALSE(p.Save()) << limit;
        // The profile has to stay marked as changed, or the next Save would return false without
        // trying to write and the loop would test nothing.
        ASSERT_EQ(p.m_Modified, 1);
        ASSERT_EQ(ReadProfile("Ann"), old) << limit;
    }
    EXPECT_EQ(ProfileFiles().size(), 1u);
    // The limit is shared by all profiles, not held by p; -1 lifts it so that the same change can
    // now be written.
    PlayerProfile::SetWriteLimitForTests(-1);
    EXPECT_TRUE(p.Save());
    EXPECT_NE(ReadProfile("Ann"), old);
}

// The data tool: build, dump, build gives the same bytes, and a dump names the failed check.
TEST_F(ProfileFileTest, DataToolRoundTrips) {
    PlayerProfileList::Init();
    PlayerProfile p;
    FillProfile(p);
    ASSERT_TRUE(p.Save());
    const std::string kdata = KDATA_PATH;
    std::string text;
    // Error output is not merged here, because the captured text becomes the input of the build
    // below.
    ASSERT_EQ(testing_support::RunCommand(kdata + " profile dump '" + m_Dir.Native(Relative("Ann")) + "'", &text), 0);
    m_Dir.WriteFile("ann.txt", text);
    ASSERT_EQ(testing_support::RunCommand(kdata + " profile build '" + m_Dir.Native("ann.txt") + "' '" +
                                          m_Dir.Native("ann.kmp") + "'"),
              0);
    EXPECT_EQ(m_Dir.ReadFile("ann.kmp"), ReadProfile("Ann"));
    // The four signature bytes and a single byte of the version, so reading stops in the field at
    // offset 4.
    m_Dir.WriteFile("bad.kmp", "\xff\xef\xcd\xab\x07");
    std::string why;
    EXPECT_EQ(testing_support::RunCommand(kdata + " profile dump '" + m_Dir.Native("bad.kmp") + "' 2>&1", &why), 1);
    EXPECT_NE(why.find("shorter than its version (offset 4)"), std::string::npos) << why;
}

} // namespace
