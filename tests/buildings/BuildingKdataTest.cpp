// `kdata record dump|build building` run as a modder runs it: a sync record built from its lines
// matches bytes laid out by hand, dumps back to the same lines, and a file the engine's reader
// refuses is refused with the reader's line.
#include "support/RunCommand.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace buildingkdata_test {

using testing_support::TempDir;

// The tool's path is wrapped in single quotes so that a space in it does not split the command.
// The arguments go through as they are, which lets callers add their own quotes and shell
// redirections. A null pOut suits callers that need the exit status alone.
int RunKdataRecord(const std::string& arguments, std::string* pOut) {
    return testing_support::RunCommand(std::string("'") + KDATA_PATH + "' record " + arguments, pOut);
}

// A Lotus tower with a strike pending and a rally point; the rally x is not a round float and
// the fire amount a NaN kept as bits.
const char kTower[] = "Handle 16385\n"
                      "Position 60 20 1.5\n"
                      "SecondVector 0 0 0\n"
                      "Rotation 1 0 0 0\n"
                      "Owner 1\n"
                      "Type 53\n"
                      "State 1\n"
                      "StateTime 4200\n"
                      "FireAmount 0x7FC00001\n"
                      "HitPoints 655400\n"
                      "TowerPower 32768\n"
                      "Clan 2\n"
                      "RallyPointSet 1\n"
                      "Rally 70.0999985 12\n"
                      "RallyTargetKind 1\n"
                      "RallyTarget 2003\n"
                      "UnitInside 0\n"
                      "FirstHutFlag 1\n"
                      "SpareSync 0\n"
                      "TowerStrikePending 1\n"
                      "TowerStrikeTime 1500\n"
                      "TowerStrikePoint 61 22.5 3\n"
                      "PathingSector 6\n"
                      "BuildPoints 6553600\n"
                      "Inside -1 65535 0 0 0 -1 -1 65535\n"
                      "Saved -1 -1 0\n"
                      "AnimationPosition 0\n"
                      "AnimationIndex 1\n"
                      "AnimationVariant 0\n"
                      "SecondAIMark -1\n";

// Lays out kTower's building without the tool's help, so an error shared by build and dump still
// shows. The buffer starts at zero, and fields whose text value is 0, such as SecondVector and
// SpareSync, get no line here.
std::string TowerBytes() {
    std::string b(204, '\0');
    // Least significant byte first, whatever the host: 16385 is 0x4001 and becomes 01 40 00 00.
    auto word = [&](uint32_t offset, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[offset + uint32_t(i)] = char(uint8_t(v >> (8 * i)));
    };
    auto flt = [&](uint32_t offset, float f) {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        word(offset, v);
    };
    word(0, 16385);
    flt(4, 60.0f), flt(8, 20.0f), flt(12, 1.5f), flt(28, 1.0f);
    // The fire amount goes in through word, not flt, so that no float copy can alter the NaN's low
    // bit.
    word(44, 1), word(48, 53), word(52, 1), word(56, 4200), word(60, 0x7FC00001);
    word(64, 655400), word(68, 32768);
    b[72] = 2;
    // 70.1f is the float nearest 70.1, and nine significant digits spell it 70.0999985, the text
    // in kTower.
    word(76, 1), flt(80, 70.1f), flt(84, 12.0f), word(88, 1), word(92, 2003);
    word(100, 1), word(108, 1), word(112, 1500), flt(116, 61.0f), flt(120, 22.5f), flt(124, 3.0f);
    word(128, 6), word(132, 6553600);
    word(140, 0xFFFFFFFF), word(144, 0xFFFF), word(160, 0xFFFFFFFF), word(164, 0xFFFFFFFF),
        word(168, 0xFFFF);
    // Three words are -1 but the Saved line shows two of them, for offsets 176 and 180; the word
    // at 172 has no text, so the build has to supply its -1 itself.
    word(172, 0xFFFFFFFF), word(176, 0xFFFFFFFF), word(180, 0xFFFFFFFF);
    word(192, 1), word(200, 0xFFFFFFFF);
    return b;
}

TEST(KdataBuilding, RecordBuildsTheHandLaidBytesAndDumpsBack) {
    TempDir dir;
    dir.WriteFile("t.txt", kTower);
    ASSERT_EQ(RunKdataRecord("build building '" + dir.Native("t.txt") + "' '" + dir.Native("t.bin") + "'", nullptr), 0);
    EXPECT_EQ(dir.ReadFile("t.bin"), TowerBytes());
    std::string out;
    // The dump reads the file just built, so the text must come back in the exact spelling and
    // order of kTower.
    ASSERT_EQ(RunKdataRecord("dump building '" + dir.Native("t.bin") + "'", &out), 0);
    EXPECT_EQ(out, kTower);
}

TEST(KdataBuilding, RefusesWhatTheReaderRefuses) {
    TempDir dir;
    struct Case {
        std::string bytes;
        const char* line;
    };
    std::string padded = TowerBytes();
    // Offset 98 lies between the UnitInside value at 96 and the flag at 100; no text line stands
    // for it, so a dump that let it pass would lose it.
    padded[98] = 1;
    // The offset tells where the size goes wrong: one byte too many reports 204, the first surplus
    // byte, and a record cut to 100 bytes reports 100, the first missing one.
    const Case kCases[] = {{TowerBytes() + "x", "building record is not 204 bytes (offset 204)"},
                           {TowerBytes().substr(0, 100), "building record is not 204 bytes (offset 100)"},
                           {padded, "byte the building record keeps 0 is not 0 (offset 98)"}};
    for (const Case& c : kCases) {
        dir.WriteFile("bad.bin", c.bytes);
        std::string out;
        EXPECT_EQ(RunKdataRecord("dump building '" + dir.Native("bad.bin") + "' 2>&1", &out), 1);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    std::string text = kTower;
    // 70000 needs 17 bits; cut to 16 it would pass as 4464, so the build must fail instead. The
    // message is thrown away and the exit status alone is checked.
    text.replace(text.find("Clan 2"), 6, "Clan 70000");
    dir.WriteFile("clan.txt", text);
    EXPECT_EQ(RunKdataRecord("build building '" + dir.Native("clan.txt") + "' '" + dir.Native("x.bin") + "' 2>/dev/null", nullptr), 1);
}

// The peasant manager's record: player 2 is due at 61000 ms with generation on and a cap of
// 40; the unsigned words take any 32-bit value.
const char kPeasants[] = "NextPeasantTime 0 0 61000 0 0 0 0 0 0 4294967295\n"
                         "GenerationEnabled 1 1 1 0 0 0 0 0 0 0\n"
                         "PeasantCap 0 0 40 0 0 0 0 0 0 0\n"
                         "LastPopulation 0 0 12 0 0 0 0 0 0 0\n"
                         "LastPeasantTime 0 0 31000 0 0 0 0 0 0 0\n";

TEST(KdataBuilding, PeasantRecordRoundTripsAndRefusesOtherSizes) {
    std::string bytes(200, '\0');
    // The index counts words, not bytes: five rows of ten players, so it is 10 * row + player, and
    // player 2 owns words 2, 12, 22, 32 and 42.
    auto word = [&](uint32_t index, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[4 * index + uint32_t(i)] = char(uint8_t(v >> (8 * i)));
    };
    word(2, 61000), word(9, 0xFFFFFFFF), word(10, 1), word(11, 1), word(12, 1), word(22, 40),
        word(32, 12), word(42, 31000);
    TempDir dir;
    dir.WriteFile("p.txt", kPeasants);
    ASSERT_EQ(RunKdataRecord("build peasants '" + dir.Native("p.txt") + "' '" + dir.Native("p.bin") + "'", nullptr), 0);
    EXPECT_EQ(dir.ReadFile("p.bin"), bytes);
    std::string out;
    ASSERT_EQ(RunKdataRecord("dump peasants '" + dir.Native("p.bin") + "'", &out), 0);
    EXPECT_EQ(out, kPeasants);
    dir.WriteFile("bad.bin", bytes + "x");
    EXPECT_EQ(RunKdataRecord("dump peasants '" + dir.Native("bad.bin") + "' 2>&1", &out), 1);
    EXPECT_NE(out.find("peasant manager record is not 200 bytes (offset 200)"), std::string::npos) << out;
    std::string text = kPeasants;
    text.replace(text.find("PeasantCap 0"), 12, "PeasantCap x");
    dir.WriteFile("bad.txt", text);
    EXPECT_EQ(RunKdataRecord("build peasants '" + dir.Native("bad.txt") + "' '" + dir.Native("x.bin") + "' 2>/dev/null", nullptr), 1);
}

} // namespace buildingkdata_test
