// `kdata level dump|build` on levels another writer could make and the game loads: presence
// words other than 1 (the game takes any word but 0 as present), the player record's last word,
// old pathing counts above the category count, narrow and oddly sized texts, set-bit counts that
// are not the bits set and bits past a bit array's end, empty and malformed name tables and
// vertex bits the game does not read, in the layouts from 0.49 to 0.70. Each loads in the game's
// reader, dumps, and builds back to the same bytes.
#include "formats/LevelWriter.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace kdata_level_variant_test {

std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

int Kdata(const std::string& arguments, std::string* pOutput = nullptr) {
    return testing_support::RunCommand(Quote(KDATA_PATH) + " " + arguments + " 2>&1", pOutput);
}

// A small level of the version with every optional block present under the given word.
LevelSource VariantLevel(float version, uint32_t word) {
    LevelSource s;
    s.version = version;
    s.name = u"Variant";
    s.terrain.verticesX = 3, s.terrain.verticesY = 3;
    s.terrain.vertices.resize(9);
    s.terrain.hasTextureSet = word;
    s.terrain.textureSetName = u"DemoSet";
    s.terrain.hasWaterLevels = word;
    s.terrain.waterLevels = {{1, 2.5f}};
    s.hasTerrain = word;
    s.names = {u"gate"};
    auto fill = [&](auto& array, uint32_t count) {
        array.present = word;
        array.records.resize(count);
    };
    fill(s.players, 2), fill(s.units, 1), fill(s.buildings, 0), fill(s.objects, 1);
    fill(s.staticObjects, 0), fill(s.magicObjects, 1), fill(s.effects, 0), fill(s.mapSounds, 0);
    fill(s.staticObjects2, 0), fill(s.pairedObjects, 0), fill(s.scriptWaypoints, 1);
    fill(s.markers61, 0), fill(s.spawnPoints, 1), fill(s.startPositions, 4), fill(s.markers70, 0);
    fill(s.spareRecords, 0), fill(s.lights, 1), fill(s.forestAlerts, 0), fill(s.cameraWaypoints, 0);
    s.players.records[0].m_Word68 = 0xDEADBEEF; // stored, not read by the game
    s.players.records[1].m_Word68 = 7;
    for (SpawnPointRecord& r : s.spawnPoints.records)
        r.m_Word28 = version < 0.62f ? 0 : 5, r.m_Word32 = r.m_Word36 = version < 0.63f ? 0 : -1;
    s.hasPathing = word;
    PathingEntrySource entry;
    entry.name = u"PATHING_CATEGORY_WALKER";
    entry.hasBits = word;
    entry.bits = {true, false, true};
    entry.hasGrid = word;
    entry.gridWidth = 2, entry.gridHeight = 1;
    entry.gridCells = {true, false};
    s.pathing = {entry};
    s.hasSectorValues = word;
    s.sectorValues = {0.5f};
    s.hasCameraPaths = word; // with no paths
    s.oldPairsPresent = word;
    s.oldPairCount = 9;
    const uint32_t k = version < 0.58f ? 4 : 5;
    s.oldPairs.assign(k, {1.0f, 2.0f});
    s.oldGrids.resize(1);
    s.oldGridCount = 6; // the game reads k grids: one given, the others would follow
    s.oldGrids.resize(k);
    s.oldSectorMapsPresent = word;
    s.oldBitArraysPresent = word;
    s.oldBitArrayCount = 8;
    s.oldBitArrays.assign(k, std::vector<bool>(3, true));

    // Stored forms the writer does not make. Texts: narrow (any form byte but 0, the text up to
    // its first zero), and wide with only its terminator.
    auto narrow = [](uint8_t form, const std::string& bytes) {
        return StoredText{true, form, std::vector<uint8_t>(bytes.begin(), bytes.end())};
    };
    s.nameStored = narrow(1, std::string("Variant\0", 8));
    s.textStored = StoredText{true, 0, {0, 0}};
    s.terrain.textureSetNameStored = narrow(0x80, std::string("DemoSet\0x\0", 10));
    s.pathing[0].nameStored = narrow(1, std::string("PATHING_CATEGORY_WALKER\0", 24));
    // Bit arrays: a set-bit count below the bits set, bits set past the last one.
    s.pathing[0].bitsStored = StoredBits{true, 1, 0x80000000u};
    s.pathing[0].gridStored = StoredBits{false, 0, 0x4u};
    s.oldBitArraysStored = {StoredBits{true, 2, 0x10u}};
    // Name tables: the game reads an empty block, and a malformed one, as no names.
    s.namesKept = true;
    if (word == 2) {
        s.names.clear();
    } else {
        s.names = {u"gate"};
        s.namesBlock = BuildNameTableBlock(s.names);
        s.namesBlock.push_back(0); // a byte after the names
    }
    s.terrain.tileNamesKept = true;
    s.terrain.tileNamesBlock = {1, 0, 0, 0, 0, 0, 0, 0}; // one name in no bytes
    // Vertex bits the game does not read.
    s.terrain.vertices[0].spareBits = version > 0.66f ? 0xAu : 0xBEEFu;
    s.terrain.vertices[8].spareBits = 0x1u;
    return s;
}

TEST(KdataLevelVariants, LevelsTheGameLoadsDumpAndBuildBackByteForByte) {
    testing_support::TempDir dir;
    const float versions[] = {0.49f, 0.52f, 0.56f, 0.57f, 0.58f, 0.59f,
                              0.62f, 0.64f, 0.66f, 0.67f, 0.69f, 0.70f};
    // The writer's 1 is covered by the writer's own round trip; two others here, by turns.
    const uint32_t words[] = {2, 0xFFFFFFFF};
    int cases = 0;
    for (float version : versions) {
        const uint32_t word = words[cases++ % 2];
        SCOPED_TRACE(testing::Message() << "version " << version << " word " << word);
        const std::vector<uint8_t> bytes = BuildLevelFile(VariantLevel(version, word));
        const std::string given(bytes.begin(), bytes.end());
        dir.WriteFile("v.rnw", given);
        LevelMap map;
        K_String path;
        path.SetWide(dir.Engine("v.rnw").c_str());
        ASSERT_EQ(map.Load(path), 1)
            << "the game does not load the fixture: " << K_GetLastRefusal();
        EXPECT_EQ(map.m_StartPositions.m_Count, version >= 0.51f ? 4u : 0u);
        std::string out;
        std::filesystem::remove_all(dir.Native("src"));
        ASSERT_EQ(Kdata("level dump " + Quote(dir.Native("v.rnw")) + " " + Quote(dir.Native("src")),
                        &out),
                  0)
            << out;
        ASSERT_EQ(
            Kdata("level build " + Quote(dir.Native("src")) + " " + Quote(dir.Native("back.rnw")),
                  &out),
            0)
            << out;
        const std::string built = dir.ReadFile("back.rnw");
        size_t at = 0;
        while (at < built.size() && at < given.size() && built[at] == given[at]) ++at;
        EXPECT_TRUE(built == given) << "the rebuilt level differs from offset " << at;
    }
    EXPECT_EQ(cases, 12);
    // The text names the kept words.
    const std::string text = dir.ReadFile("src/level.txt");
    EXPECT_NE(text.find("w68=0xDEADBEEF"), std::string::npos) << text;
    EXPECT_NE(text.find("\narray startPositions 4294967295\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\npathing present 4294967295\n"), std::string::npos) << text;
    for (const char* line : {"\nstoredText name 1 56617269616E7400\n", "\nstoredText text 0 0000\n",
                             "\nstoredText category 1 ", "\nstoredBits 1 0x80000000\n",
                             "\nstoredBits - 0x00000004\n", "\nobjectNameBlock object-names.hex\n",
                             "\ntileNameBlock tile-names.hex\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(dir.ReadFile("src/terrain-spare.txt"), "A 0 0\n0 0 0\n0 0 1\n");
}

} // namespace kdata_level_variant_test
