// `kdata tts` and `kdata level info` run as a modder runs them: a texture set's text builds the
// bytes the writer makes and dumps back to the same text, and a level's info shows what the
// source put in it.
#include "formats/DclImplode.h"
#include "formats/LevelWriter.h"
#include "formats/SectorMapDerive.h"
#include "formats/TgaWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Spline.h"
#include "support/RunCommand.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"
#include "world/BitGrid.h"
#include "world/PassabilityGrid.h"
#include "world/Path.h"
#include "world/PathFinder.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>

namespace kdata_level_test {

// Single quotes keep the shell from splitting a path at spaces or expanding anything in it. An
// apostrophe inside the text would end the quoting early, so callers must pass text without one.
std::string Quote(const std::string& text) {
    return "'" + text + "'";
}

// The arguments reach the command line as they stand, which is why callers quote each path
// themselves and can append redirections such as 2>/dev/null or 2>&1. The tests expect 0 for
// success and 1 for input the tool refuses.
int Kdata(const std::string& arguments, std::string* pOutput = nullptr) {
    return testing_support::RunCommand(Quote(KDATA_PATH) + " " + arguments, pOutput);
}

// Checks both directions from one text: the tool's binary must equal what BuildTextureSet makes
// from the same values set in code, and dumping that binary must give the text back character for
// character. A mistake made alike in the tool's build and dump would still show in the first
// comparison.
TEST(KdataTts, TextBuildsTheWritersBytesAndDumpsBackUnchanged) {
    testing_support::TempDir dir;
    // The text is in the exact form the dump prints, spaces included, since it is compared whole
    // below. The second entry has an empty name and description, so two spaces stand before the
    // bar, and the third has a space inside its file name.
    const std::string text = "word 7\n"
                             "climate -1\n"
                             "text Temperate set\n"
                             "entry 12 4 0xFF6A8F3C grass01.tga | Grass\n"
                             "entry 0 9 0x00000000  | \n"
                             "entry 255 0 0x80FFFFFF rock 2.tga | Fels und Stein\n";
    dir.WriteFile("set.txt", text);
    ASSERT_EQ(
        Kdata("tts build " + Quote(dir.Native("set.txt")) + " " + Quote(dir.Native("set.tts"))), 0);

    TextureSetSource expected;
    expected.word = 7;
    expected.climate = -1;
    expected.text = u"Temperate set";
    expected.entries.resize(3);
    // The members are in another order than the text line: "entry 12 4 0xFF6A8F3C grass01.tga |
    // Grass" puts 12 second, 4 fourth and the colour last. Swapping the two numbers here would
    // still compile.
    expected.entries[0] = {u"grass01.tga", 12, u"Grass", 4, 0xFF6A8F3C};
    expected.entries[1] = {u"", 0, u"", 9, 0};
    expected.entries[2] = {u"rock 2.tga", 255, u"Fels und Stein", 0, 0x80FFFFFF};
    const std::vector<uint8_t> bytes = BuildTextureSet(expected);
    EXPECT_EQ(dir.ReadFile("set.tts"), std::string(bytes.begin(), bytes.end()));

    std::string dumped;
    ASSERT_EQ(Kdata("tts dump " + Quote(dir.Native("set.tts")), &dumped), 0);
    EXPECT_EQ(dumped, text);

    // Bad lines and cut files fail with a message.
    dir.WriteFile("bad.txt", "entry 300 1 0x0 a | b\n");
    // The good text above goes up to entry 255; this one asks for 300 and must be refused.
    // Comparing with 1, not merely with nonzero, keeps a crash from passing as a proper refusal.
    EXPECT_EQ(Kdata("tts build " + Quote(dir.Native("bad.txt")) + " " + Quote(dir.Native("x.tts")) +
                    " 2>/dev/null"),
              1);
    // Dropping the last three bytes leaves the start of the file intact, so the reader gets as far
    // as the last entry before it runs out of data.
    dir.WriteFile("cut.tts", std::string(bytes.begin(), bytes.end() - 3));
    EXPECT_EQ(Kdata("tts dump " + Quote(dir.Native("cut.tts")) + " >/dev/null 2>&1"), 1);
}

// Builds a small level in code and looks for single lines in the tool's report. The lines may come
// in any order and others may stand between them, so adding a line to the report does not break
// the test.
TEST(KdataLevel, InfoShowsWhatTheGameSees) {
    testing_support::TempDir dir;
    LevelSource s;
    s.name = u"Info";
    // This header word is the one reported as "players 4" below; the start positions are counted
    // separately, from their own records.
    s.headerWords[2] = 4;
    // Vertices outnumber cells by one in each direction: 5 x 4 vertices make the "4x3 cells"
    // expected below and need 5 * 4 = 20 vertex records.
    s.terrain.verticesX = 5;
    s.terrain.verticesY = 4;
    s.terrain.vertices.resize(20);
    // One height above and one below the other vertices give the range both of its ends, reported
    // as "heights -1 3.5".
    s.terrain.vertices[7].height = 3.5f;
    s.terrain.vertices[8].height = -1.0f;
    s.terrain.hasWaterLevels = true;
    s.terrain.waterLevels = {{2, 0.25f}};
    s.units.present = true;
    s.units.records.resize(3);
    s.startPositions.present = true;
    s.startPositions.records.resize(4);
    const std::vector<uint8_t> bytes = BuildLevelFile(s);
    dir.WriteFile("info.rnw", std::string(bytes.begin(), bytes.end()));
    std::string out;
    ASSERT_EQ(Kdata("level info " + Quote(dir.Native("info.rnw")), &out), 0);
    // Each text ends with its newline so that "units 3" cannot match a line such as "units 30".
    // The category line is expected although the source holds no pathing data: the category is
    // then reported with zero sectors, areas and grid size.
    for (const char* line :
         {"version 0.70\n", "name Info\n", "players 4\n", "units 3\n", "startPositions 4\n",
          "terrain 4x3 cells, 1x1 patches\n", "water 2 0.25\n", "heights -1 3.5\n",
          "category 3 PATHING_CATEGORY_WALKER sectors no 0 areas 0 grid 0x0\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    // The checksum's value is left open, because it changes with the level's bytes; the test asks
    // just for the line to be there.
    EXPECT_NE(out.find("checksum 0x"), std::string::npos);
    dir.WriteFile("bad.rnw", std::string(bytes.begin(), bytes.begin() + 100));
    EXPECT_EQ(Kdata("level info " + Quote(dir.Native("bad.rnw")) + " >/dev/null 2>&1"), 1);
}

// Every record, vertex and word filled from random bytes (NaN and negative floats included),
// every optional block present, for the layout of the version.
LevelSource RandomLevel(float version, uint32_t seed) {
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same level on
    // each run and a failure can be repeated. The values depend on the order of the calls: a call
    // added in the middle changes everything drawn after it.
    std::mt19937 random(seed);
    // Marks an array as present and fills its records through their own Decode, so the random
    // bytes land in the fields as a file's bytes would. Decode is given no length, so the 128
    // bytes must cover the largest record passed here. With a count of 0 the array is present but
    // empty, which differs from being absent.
    auto fill = [&](auto& array, uint32_t count) {
        array.present = true;
        array.records.resize(count);
        for (auto& record : array.records) {
            uint8_t bytes[128];
            for (uint8_t& b : bytes) b = uint8_t(random());
            record.Decode(bytes);
        }
    };
    LevelSource s;
    s.version = version;
    // Holds what a line of text cannot carry plainly: a space at each end, a backslash, a line
    // break, a letter outside ASCII and half of a surrogate pair. The round-trip test below checks
    // how the dump writes this name.
    s.name = std::u16string(u" Twin\\Lakes\n") + char16_t(0xE9) + char16_t(0xD800) + u" ";
    // Here the two surrogates form a proper pair, one character beyond 16 bits, in contrast to the
    // lone half in the name.
    s.text = std::u16string(u"two units ") + char16_t(0xD83D) + char16_t(0xDE00);
    for (uint32_t& w : s.headerWords) w = random();
    s.flagWord = uint16_t(random());
    // Steps of 37 touch 443 of the 16384 pixels in each thumbnail and leave the others zero. The
    // resize sits in the loop but has an effect on the first pass alone; later passes find the
    // size already right.
    for (uint32_t i = 0; i < 128 * 128; i += 37) {
        s.thumbnail.resize(128 * 128), s.thumbnail32.resize(128 * 128);
        s.thumbnail[i] = uint16_t(random()), s.thumbnail32[i] = random();
    }
    TerrainSource& t = s.terrain;
    t.tileNames = {u"grass00.tga", u"", u"rock 1.tga"};
    t.hasTextureSet = true;
    t.textureSetName = u"DemoSet";
    t.detailVariant = 3;
    // Yields sevenths from -100/7 to 99/7, about -14.29 to 14.14. Most of these have no short
    // decimal form, so a dump that prints too few digits would not build back to the same bits.
    for (float& d : t.lightDirections) d = float(int(random() % 200) - 100) / 7.0f;
    t.lightColors[2] = random();
    t.hasWaterLevels = true;
    t.waterLevels = {{4, 1.5f}, {9, -2.25f}};
    t.rainLevel = 12.5f;
    // A NaN with a payload: printed as plain "nan" it would lose the low bits 1234, and the
    // rebuilt file would differ.
    t.weather[2] = std::bit_cast<float>(0x7FC01234u);
    t.precipitation = 2;
    t.words[1] = 0xDEADBEEF;
    // 7 x 4 vertices; the loop below must add exactly 28 to match.
    t.verticesX = 7;
    t.verticesY = 4;
    t.waterPatternIndex = 2;
    // Even seeds compress the vertex block and odd ones store it raw, so a caller that counts the
    // seed up covers both forms in turn.
    t.implode = seed % 2 == 0;
    for (uint32_t i = 0; i < 28; ++i) {
        TerrainVertexSource v;
        // The cast to uint32_t is needed: the generator's result type may be wider than 32 bits,
        // and bit_cast accepts only types of equal size.
        v.height = std::bit_cast<float>(uint32_t(random()));
        // Versions above 0.66 get colours of 24 bits, older ones the full 32. Version 0.66 itself
        // takes the older branch, because the caller passes the same float constant and the
        // comparison is strict.
        v.color = version > 0.66f ? random() & 0xFFFFFF : random();
        v.directShade = uint8_t(random());
        v.ambientShade = uint8_t(random());
        v.groundTextureIndex = uint8_t(random());
        // Gives -1 to 3 while the table above holds names 0 to 2, so values on both sides of the
        // valid range must come through the text form as well.
        v.tileNameIndex = int32_t(random() % 5) - 1;
        v.waterRegion = random() % 3;
        // For versions above 0.66 the mask clears bits 2 to 11 and bits 28 and 29 and leaves the
        // others random.
        v.flags = version > 0.66f ? random() & 0xCFFFF003u : random();
        t.vertices.push_back(v);
    }
    for (uint32_t& c : s.storedColors) c = random();
    for (uint32_t& v : s.storedValues) v = random();
    s.fogColor = random();
    // Negative zero equals zero when compared as a number; the byte comparison of the rebuilt file
    // is what notices a lost sign.
    s.fogShadeBase = -0.0f;
    s.names = {u"", u"gate", u"hero"};
    // The buildings get a count of 0 on purpose: an array that is present without records must not
    // come back as an absent one.
    fill(s.players, 2), fill(s.units, 3), fill(s.buildings, 0), fill(s.objects, 2);
    fill(s.staticObjects, 1), fill(s.magicObjects, 2), fill(s.effects, 1), fill(s.mapSounds, 1);
    fill(s.staticObjects2, 1), fill(s.pairedObjects, 2), fill(s.scriptWaypoints, 1);
    fill(s.markers61, 1), fill(s.spawnPoints, 2), fill(s.startPositions, 4), fill(s.markers70, 1);
    fill(s.spareRecords, 1), fill(s.lights, 2), fill(s.forestAlerts, 1);
    fill(s.cameraWaypoints, 1);
    // Shorter stored spawn points keep only the words they store.
    for (SpawnPointRecord& r : s.spawnPoints.records) {
        // Version 0.62 meets both conditions, so the order matters: all three words are cleared
        // first and word 28 then gets its 7. The other way round the 7 would be wiped.
        if (version < 0.63f) r.m_Word28 = 0, r.m_Word32 = 0, r.m_Word36 = 0;
        if (version == 0.62f) r.m_Word28 = 7;
    }
    // Pathing: one entry whose sector map derives from its grid, one whose map does not.
    std::vector<bool> cells(6 * 3);
    // About three cells in four are passable, enough to give the sector derivation an irregular
    // pattern of blocked cells.
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = random() % 4 != 0;
    SectorMapSource derived, other;
    // EXPECT and not ASSERT, because an ASSERT macro returns without a value and so cannot be used
    // in a function that returns the level.
    EXPECT_TRUE(DeriveSectorMap(6, 3, cells, derived));
    EXPECT_TRUE(DeriveSectorMap(2, 1, {true, true}, other));
    s.hasPathing = true;
    PathingEntrySource walker;
    walker.word = random();
    walker.name = u"PATHING_CATEGORY_WALKER";
    walker.a = 1.5f, walker.b = -2.5f;
    walker.hasBits = true;
    // Five bits do not fill a byte, so the unused bits of the last one are part of what must be
    // reproduced.
    walker.bits = {true, false, true, true, false};
    walker.hasSectorMap = true;
    walker.sectorMapBlock = WriteSectorMapBlock(derived);
    walker.hasGrid = true;
    walker.gridWidth = 6, walker.gridHeight = 3;
    walker.gridCells = cells;
    // The copy keeps the walker's 6 x 3 grid but receives the sector map of a 2 x 1 grid. That map
    // cannot be derived from the grid beside it, which forces the dump to store its bytes in a
    // file of their own.
    PathingEntrySource floater = walker;
    floater.name = u"PATHING_CATEGORY_FLOATER";
    floater.sectorMapBlock = WriteSectorMapBlock(other);
    floater.hasBits = false;
    // An entry with an empty name and no optional part, to check that it keeps its place in the
    // list.
    PathingEntrySource empty;
    empty.name = u"";
    s.pathing = {walker, floater, empty};
    s.hasSectorValues = true;
    s.sectorValues = {0.25f, 1e-30f};
    s.hasCameraPaths = true;
    {
        // The source carries a camera path's splines as raw bytes, so they are made by the
        // engine's own spline writer in a scratch file and read back.
        K_VectorSpline positions, targets;
        K_QuatSpline rotations;
        positions.AddKey(K_Vector3(1, 2, 3));
        positions.AddKey(K_Vector3(4, 5, 6));
        positions.AddKey(K_Vector3(-7, 8.5f, 0));
        positions.ComputeTangents(1); // with arc-length tables
        rotations.AddKey(K_Quaternion());
        rotations.AddKey(K_Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
        rotations.ComputeTangents();
        targets.AddKey(K_Vector3(0, 0, std::bit_cast<float>(0x7FC01234u))); // a NaN payload
        testing_support::ScratchFile scratch("splines.bin");
        K_File file;
        EXPECT_EQ(file.Create(scratch.Path()), 1);
        // The order position, rotation, target is the one a path's splines are read in; the &&
        // chain also stops at the first write that fails.
        EXPECT_TRUE(positions.Write(file) && rotations.Write(file) && targets.Write(file));
        // Closed before the bytes are read back, so that nothing written is still held by the open
        // file.
        file.Close();
        CameraPathSource path;
        path.nameIndex = 1;
        path.pathWords[3] = 44;
        path.splines = scratch.ReadBytes();
        CameraPathEventSource event;
        event.vector2[2] = 3.0f;
        event.words[0] = random();
        path.events = {event, event};
        s.cameraPaths = {path, CameraPathSource()};
        // The second path has default words and no events, but it still needs a full set of three
        // splines, so it borrows those of the first.
        s.cameraPaths[1].splines = path.splines;
    }
    s.oldLightValue = 0.75f;
    s.oldLightColor = random();
    s.oldPairsPresent = true;
    s.oldPairCount = 7; // a reader takes at most 4 or 5 pairs
    const size_t k = version < 0.58f ? 4 : 5;
    // The pairs run (0, -0), (1, -1/3), (2, -2/3) and so on: the first holds a negative zero, the
    // next ones fractions without an exact decimal form.
    for (size_t i = 0; i < k; ++i) s.oldPairs.emplace_back(float(i), -float(i) / 3.0f);
    // The first grid stays as its type creates it, and the second has the 6 x 3 cells used above.
    s.oldGrids.resize(2);
    s.oldGrids[1].width = 6, s.oldGrids[1].height = 3;
    s.oldGrids[1].cells = cells;
    s.oldSectorMapsPresent = true;
    s.oldSectorMaps = {WriteSectorMapBlock(derived), WriteSectorMapBlock(other)};
    s.oldBitArraysPresent = true;
    // 33 bits go one past a 32-bit word, and the second array has no bits at all.
    s.oldBitArrays = {std::vector<bool>(33, true), std::vector<bool>(0)};
    return s;
}

// Maps each file name in the folder to its contents. The directory is read in no set order, but
// the map sorts by name, so two folders compare equal whatever order they were written in.
// Subfolders are not descended into.
std::map<std::string, std::string> FolderFiles(const testing_support::TempDir& dir,
                                               const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Native(folder)))
        files[entry.path().filename().string()] =
            dir.ReadFile(folder + "/" + entry.path().filename().string());
    return files;
}

// For each listed version, a random level is dumped to a folder of text and built again, and the
// result must match byte for byte. The comparison needs no knowledge of the layouts: whatever the
// dump leaves out or rounds shows as a difference.
TEST(KdataLevel, DumpAndBuildRoundTripEveryVersion) {
    testing_support::TempDir dir;
    const float versions[] = {0.49f, 0.50f, 0.51f, 0.52f, 0.53f, 0.54f, 0.56f, 0.57f, 0.58f,
                              0.59f, 0.60f, 0.61f, 0.62f, 0.63f, 0.64f, 0.65f, 0.66f, 0.67f,
                              0.68f, 0.69f, 0.70f, 0.95f};
    uint32_t seed = 1;
    for (float version : versions) {
        SCOPED_TRACE(version);
        // The seed goes up with each version, from 1 to 22, so each level has other contents and
        // raw and compressed vertex blocks take turns.
        const std::vector<uint8_t> bytes = BuildLevelFile(RandomLevel(version, seed++));
        dir.WriteFile("a.rnw", std::string(bytes.begin(), bytes.end()));
        // Files left from the version before could be picked up by the build or show up in the
        // folder comparison, so both folders go first.
        std::filesystem::remove_all(dir.Native("a"));
        std::filesystem::remove_all(dir.Native("b"));
        ASSERT_EQ(Kdata("level dump " + Quote(dir.Native("a.rnw")) + " " + Quote(dir.Native("a"))),
                  0);
        ASSERT_EQ(Kdata("level build " + Quote(dir.Native("a")) + " " + Quote(dir.Native("b.rnw"))),
                  0);
        // Dumping the same bytes again could only repeat the first dump: the rebuilt file is
        // dumped only when it differs, to show where.
        if (dir.ReadFile("b.rnw") == std::string(bytes.begin(), bytes.end())) continue;
        // Records the failure without leaving the test, so that the second dump can still run and
        // show which text file differs.
        ADD_FAILURE() << "the rebuilt file differs";
        ASSERT_EQ(Kdata("level dump " + Quote(dir.Native("b.rnw")) + " " + Quote(dir.Native("b"))),
                  0);
        EXPECT_EQ(FolderFiles(dir, "a"), FolderFiles(dir, "b"));
    }
    // The derived sector map is written as such, the other one as its bytes.
    const std::string text = dir.ReadFile("a/level.txt");
    EXPECT_NE(text.find("\nsectors derive\n"), std::string::npos);
    EXPECT_NE(text.find("\ncameraTable "), std::string::npos);
    EXPECT_NE(text.find("\ncameraSpline rotation "), std::string::npos);
    // The NaN put into the target key is written as # and its bits in hex, which keeps the
    // payload.
    EXPECT_NE(text.find("pos=0,0,#7FC01234 "), std::string::npos);
    // The number is the entry's place in the pathing list: the floater, whose map does not fit its
    // grid, is entry 1.
    EXPECT_NE(text.find("\nsectors pathing-1-sectors.hex\n"), std::string::npos);
    EXPECT_NE(text.find("\nname \\u0020Twin\\\\Lakes\\u000A\xC3\xA9\\uD800\\u0020\n"),
              std::string::npos)
        << text.substr(0, 200);
}

// A source as a person writes it: defaults left out, grids and sector maps derived.
TEST(KdataLevel, HandWrittenSourceWithDerivedGridsLoads) {
    testing_support::TempDir dir;
    // "array buildings" declares an array without records, while the unit needs no such line
    // before it. The floater category has a grid but no "sectors" line, which the last check of
    // this test relies on. The 5 x 4 vertices give 4 x 3 cells, so each side file below has four
    // rows of five values.
    dir.WriteFile("src/level.txt",
                  "version 0.70\n"
                  "name Hand made\n"
                  "vertices 5 4\n"
                  "waterLevels present\n"
                  "waterLevel 1 0.5\n"
                  "objectName gate\n"
                  "array buildings\n"
                  "unit type=3 name=0 pos=1.5,2.5,0\n"
                  "category PATHING_CATEGORY_WALKER\n"
                  "grid derive 0.9 land\n"
                  "sectors derive\n"
                  "category PATHING_CATEGORY_FLOATER\n"
                  "grid derive 0.9 water\n");
    // Flat but for a steep rise to column 3; the left two columns submerged in region 1.
    dir.WriteFile("src/terrain-heights.txt",
                  "0 0 0 9 9\n0 0 0 9 9\n0 0 0 9 9\n0 0 0 9 9\n");
    dir.WriteFile("src/terrain-water.txt", "1 1 0 0 0\n1 1 0 0 0\n1 1 0 0 0\n1 1 0 0 0\n");
    // The submerged vertices differ from the dry ones in the lowest bit alone, and they are the
    // same two columns that have region 1 in the water file.
    const std::string wet = "066FF001 066FF001 066FF000 066FF000 066FF000\n";
    dir.WriteFile("src/terrain-flags.txt", wet + wet + wet + wet);
    ASSERT_EQ(Kdata("level build " + Quote(dir.Native("src")) + " " + Quote(dir.Native("l.rnw"))),
              0);
    LevelMap map;
    K_String path;
    path.SetWide(dir.Engine("l.rnw").c_str());
    ASSERT_EQ(map.Load(path), 1);
    EXPECT_EQ(map.m_Units.m_Count, 1u);
    EXPECT_EQ(map.m_Units.m_pRecords[0].m_Type, 3);
    EXPECT_EQ(map.m_Buildings.m_Count, 0u);
    ASSERT_NE(map.GetTerrain(), nullptr);
    // A cell counts as water as soon as one corner is: cell 1 spans vertex columns 1 and 2, of
    // which column 1 is wet, while cell 2 spans the dry columns 2 and 3.
    EXPECT_TRUE(map.GetTerrain()->IsWaterAtCell(1, 2, 0));
    EXPECT_FALSE(map.GetTerrain()->IsWaterAtCell(2, 2, 0));
    // Land: cells 0 and 1 touch the water, cell 2 is steep; water: cell 0 alone is all wet.
    const char* const land = "...#";
    const char* const water = "#...";
    const PassabilityGrid* pLand = map.GetPassabilityGrid(3);
    const PassabilityGrid* pWater = map.GetPassabilityGrid(2);
    ASSERT_TRUE(pLand && pWater);
    ASSERT_EQ(pLand->m_Width, 4u);
    ASSERT_EQ(pLand->m_Height, 3u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(pLand->IsPassable(x, y), land[x] == '#') << x << "," << y;
            EXPECT_EQ(pWater->IsPassable(x, y), water[x] == '#') << x << "," << y;
        }
    ASSERT_NE(map.GetSectorMap(3), nullptr);
    // The passable cells of column 3 form a strip of 1 x 3, which makes a single sector.
    EXPECT_EQ(map.GetSectorMap(3)->GetSectorCount(), 1u);
    EXPECT_EQ(map.GetPathingCategory(2)->m_HasSectors, 0);
}

// Derived grids blocked under static objects: the cells each footprint overlaps, clipped at the
// map's edges, a footprint that only touches cells' borders, the listed types alone (from both
// static lists), and a walker's path round a tree.
TEST(KdataLevel, DerivedGridsBlockTheCellsUnderStaticObjects) {
    testing_support::TempDir dir;
    // 12 x 6 flat cells (24 x 12 world units). A tree (type 0) in the middle, a type-3 object
    // in the unscaled list at the top right corner, a type-5 object nobody lists.
    dir.WriteFile("src/level.txt",
                  "version 0.70\n"
                  "vertices 13 7\n"
                  "array staticObjects\n"
                  "staticObject type=0 name=0 pos=11,5,0\n"
                  "staticObject type=5 name=0 pos=3,3,0\n"
                  "array staticObjects2\n"
                  "staticObject2 type=3 name=0 pos=23,11,0\n"
                  "category PATHING_CATEGORY_AI\n"
                  "grid derive 0.9 land statics 0 1\n"
                  "category PATHING_CATEGORY_BUILDING_PLACEMENT\n"
                  "grid derive 0.9 land\n"
                  "category PATHING_CATEGORY_FLOATER\n"
                  "grid derive 0.9 land\n"
                  "category PATHING_CATEGORY_WALKER\n"
                  "grid derive 0.9 land statics 0,3 1.5\n"
                  "sectors derive\n");
    // The heights file needs a value for each vertex, so 7 rows of 13 zeros for the 12 x 6 cells.
    std::string heights;
    for (int y = 0; y < 7; ++y) heights += "0 0 0 0 0 0 0 0 0 0 0 0 0\n";
    dir.WriteFile("src/terrain-heights.txt", heights);
    ASSERT_EQ(Kdata("level build " + Quote(dir.Native("src")) + " " + Quote(dir.Native("l.rnw"))),
              0);
    LevelMap map;
    K_String path;
    path.SetWide(dir.Engine("l.rnw").c_str());
    ASSERT_EQ(map.Load(path), 1);
    // Top row first. Walkers (left out of the sectors; their grid keeps the ground's answer):
    // the tree's square [9.5, 12.5] x [3.5, 6.5] overlaps columns 4 to 6 and rows 1 to 3; the
    // corner object's [21.5, 24.5] x [9.5, 12.5] keeps columns 10 and 11, rows 4 and 5 of it.
    // AI (no sectors: blocked in its grid): the tree's [10, 12] x [4, 6] touches the borders of
    // the cells round cell (5, 2) and blocks that one alone.
    const char* const walkers[] = {"..........##", "..........##", "....###.....",
                                   "....###.....", "....###.....", "............"};
    const char* const ai[] = {"............", "............", "............",
                              ".....#......", "............", "............"};
    // The index is that of the category: 3 walker, 0 AI, 1 building placement. The last names no
    // statics in its derive line and so shows the ground alone.
    const PassabilityGrid* pWalkers = map.GetPassabilityGrid(3);
    const PassabilityGrid* pAi = map.GetPassabilityGrid(0);
    const PassabilityGrid* pPlain = map.GetPassabilityGrid(1);
    ASSERT_TRUE(pWalkers && pAi && pPlain);
    ASSERT_EQ(pWalkers->m_Width, 12u);
    ASSERT_EQ(pWalkers->m_Height, 6u);
    SectorMap* pSectors = map.GetSectorMap(3);
    ASSERT_NE(pSectors, nullptr);
    for (uint32_t y = 0; y < 6; ++y)
        for (uint32_t x = 0; x < 12; ++x) {
            SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
            // The pictures have their top row first while y grows upwards, hence 5 - y: row 0 of
            // the map is the last string.
            EXPECT_EQ(pSectors->GetCellSector(x, y) != kNoSector, walkers[5 - y][x] == '.');
            EXPECT_TRUE(pWalkers->IsPassable(x, y));
            EXPECT_EQ(pAi->IsPassable(x, y), ai[5 - y][x] == '.');
            EXPECT_TRUE(pPlain->IsPassable(x, y));
        }
    // One area round the tree, and a path from its west to its east side goes round it, through
    // cells of sectors only.
    BitGrid grid;
    // The path finder takes a BitGrid, so the walker grid's size and bits are copied into one.
    // This grid is open under the tree; the sector map is what keeps paths out of it.
    grid.m_Width = int32_t(pWalkers->m_Width);
    grid.m_Height = int32_t(pWalkers->m_Height);
    grid.m_Bits.CopyFrom(pWalkers->m_Cells);
    // The pool is set up for the map's size in world units, 12 x 6 cells of 2 units each. It must
    // exist before a path is created, and it is shut down after both paths are released and the
    // finder is gone.
    ASSERT_EQ(InitPathPool(24.0f, 12.0f), 1);
    {
        SectorPathFinder finder(pSectors, &grid, 24.0f, 12.0f);
        // Both points lie in cell row 2, in columns 2 and 8, with the tree's columns 4 to 6
        // between them. The straight line is therefore blocked, but the target can still be
        // reached.
        const K_Vector3 west(5.0f, 5.0f, 0.0f), east(17.0f, 5.0f, 0.0f);
        EXPECT_EQ(finder.IsPointPassable(K_Vector3(11.0f, 5.0f, 0.0f)), 0);
        EXPECT_EQ(finder.IsLineClear(west, east), 0);
        EXPECT_EQ(finder.CanReach(west, east), 1);
        Path* pPath = Path::CreateUnchecked(west, east, &finder);
        ASSERT_NE(pPath, nullptr);
        K_Vector3 at = west;
        float length = 0.0f;
        for (PathWaypoint* w = pPath->FirstWaypoint(); w; w = w->GetNext()) {
            const K_Vector3 to = w->m_Position;
            // Walks each leg in 64 steps and looks up the sector under each point; even on a leg
            // of 12 units the steps are under 0.19 apart, against cells of 2. Step 0 is left out
            // because it is the end of the leg before.
            for (int step = 1; step <= 64; ++step) {
                const float t = float(step) / 64.0f;
                const float x = at.x + (to.x - at.x) * t, y = at.y + (to.y - at.y) * t;
                EXPECT_NE(pSectors->GetCellSector(uint32_t(x / 2.0f), uint32_t(y / 2.0f)),
                          kNoSector)
                    << "the path crosses " << x << "," << y;
            }
            length += std::hypot(to.x - at.x, to.y - at.y);
            at = to;
        }
        // Exact comparison is meant: the last waypoint must be the requested target itself, not
        // the middle of its cell.
        EXPECT_EQ(at.x, east.x);
        EXPECT_EQ(at.y, east.y);
        // The blocked cells cover x 8 to 14 and y 2 to 8, so the shortest way round runs over two
        // of their corners: 4.24 + 6 + 4.24, about 14.5. A straight path would be 12 long, and
        // 12.5 separates the two clearly.
        EXPECT_GT(length, 12.5f); // round the tree, not through it
        Path::Release(pPath);

        // The tree felled: its nine cells become sectors of the area round it and the path goes
        // straight through; the corner object, still standing, keeps its cells.
        const uint32_t sectorsBefore = pSectors->GetSectorCount();
        // The objects that still stand are handed in so that cells under them stay shut; the
        // felled tree must not be in this list.
        const K_Vector2 standing[] = {K_Vector2(23.0f, 11.0f)};
        EXPECT_EQ(OpenCellsLeftBy(*pSectors, *pWalkers, 11.0f, 5.0f, standing, 1), 9u);
        // Each opened cell becomes a sector of its own, hence exactly nine more, while the area
        // count of 1 shows that they were joined to the ground round them.
        EXPECT_EQ(pSectors->GetSectorCount(), sectorsBefore + 9);
        EXPECT_EQ(pSectors->GetAreaCount(), 1u);
        // The same finder is asked as before, so it must see the changed sector map without being
        // built again.
        EXPECT_EQ(finder.IsPointPassable(K_Vector3(11.0f, 5.0f, 0.0f)), 1);
        EXPECT_EQ(finder.IsPointPassable(K_Vector3(23.0f, 11.0f, 0.0f)), 0);
        EXPECT_EQ(finder.IsLineClear(west, east), 1);
        pPath = Path::CreateUnchecked(west, east, &finder);
        ASSERT_NE(pPath, nullptr);
        float straight = 0.0f;
        at = west;
        for (PathWaypoint* w = pPath->FirstWaypoint(); w; w = w->GetNext()) {
            straight += std::hypot(w->m_Position.x - at.x, w->m_Position.y - at.y);
            at = w->m_Position;
        }
        // From x 5 to x 17 at the same y: 12 units, whatever number of waypoints the path has.
        EXPECT_FLOAT_EQ(straight, 12.0f);
        Path::Release(pPath);
        // Felled again (a saved game's remains): nothing is left to open.
        EXPECT_EQ(OpenCellsLeftBy(*pSectors, *pWalkers, 11.0f, 5.0f, standing, 1), 0u);
    }
    ShutdownPathPool();

    // Bad footprint arguments name the line and what is wrong.
    struct BadGrid {
        const char* line;
        const char* message;
    };
    // The cases go through the line from left to right: a missing half-size, a wrong keyword, bad
    // types, then bad sizes. The size nan needs a check of its own kind, since NaN compares false
    // with everything and a plain "not above zero" test would let it pass.
    const BadGrid bad[] = {
        {"grid derive 0.9 land statics 0", "grid derive MIN_NORMAL_Z land|water"},
        {"grid derive 0.9 land trees 0 1.5", "after land|water comes statics"},
        {"grid derive 0.9 land statics 0,x 1.5", "bad static type \"x\""},
        {"grid derive 0.9 land statics 0, 1.5", "bad static type list"},
        {"grid derive 0.9 land statics -1 1.5", "bad static type \"-1\""},
        {"grid derive 0.9 land statics 0 0", "bad footprint half-size \"0\""},
        {"grid derive 0.9 land statics 0 nan", "bad footprint half-size \"nan\""},
        {"grid derive 0.9 land statics 0 1e9", "bad footprint half-size"},
    };
    for (const BadGrid& c : bad) {
        SCOPED_TRACE(c.line);
        dir.WriteFile("src/level.txt", std::string("version 0.70\nvertices 13 7\n"
                                                   "category PATHING_CATEGORY_AI\n") +
                                           c.line + "\n");
        std::string out;
        // The redirection 2>&1 brings the error text into the captured output; without it the
        // searches below would have nothing to find.
        EXPECT_EQ(Kdata("level build " + Quote(dir.Native("src")) + " " +
                            Quote(dir.Native("x.rnw")) + " 2>&1",
                        &out),
                  1);
        EXPECT_NE(out.find("level.txt:4:"), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

// A camera path written by hand: the engine's reader finds the keys, tables and words given.
TEST(KdataLevel, HandWrittenCameraPathLoads) {
    testing_support::TempDir dir;
    // Builds one line with the 100 values 1.5, 2.5 and so on up to 100.5. No two are alike, so a
    // table read from the wrong offset shows in its first or last value.
    std::string table = "cameraTable";
    for (int i = 1; i <= 100; ++i) ((table += ' ') += std::to_string(i)) += ".5";
    // Two position keys make one pair and so need one table. The first key gives its three
    // tangents different x values, 1, 2 and 3, so that a mix-up between them is noticed. The
    // target spline has no keys but still sets a time.
    dir.WriteFile("src/level.txt",
                  "version 0.70\n"
                  "terrain no\n"
                  "objectName path\n"
                  "cameraPaths present\n"
                  "cameraPath name=0 words=1,2,3,4\n"
                  "cameraSpline position mode=2 time=500 length=10 arcMode=1 tables=1\n" +
                      table +
                      "\n"
                      "cameraKey pos=0,0,5 cr=1,0,0 out=2,0,0 in=3,0,0 tcb=0.5,0,-0.5\n"
                      "cameraKey pos=10,0,5 arc=10\n"
                      "cameraSpline rotation\n"
                      "cameraKey rot=1,0,0,0 vector=0,0,0,1\n"
                      "cameraSpline target time=7\n"
                      "cameraEvent name=0 v1=1,2,3\n");
    ASSERT_EQ(Kdata("level build " + Quote(dir.Native("src")) + " " + Quote(dir.Native("c.rnw"))),
              0);
    LevelMap map;
    K_String path;
    path.SetWide(dir.Engine("c.rnw").c_str());
    ASSERT_EQ(map.Load(path), 1);
    ASSERT_EQ(map.m_CameraPaths.m_Count, 1u);
    const CameraPathRecord& p = map.m_CameraPaths.m_pRecords[0];
    EXPECT_EQ(p.m_PathWords[3], 4u);
    const K_VectorSpline& positions = *p.m_pPositions;
    // The spline's own words are checked before its keys: mode=2, time=500 and arcMode=1 from the
    // text must each end up in the matching member.
    EXPECT_EQ(positions.GetMode(), 2u);
    EXPECT_EQ(positions.GetMemberValue(), 500u);
    EXPECT_EQ(positions.GetArcLengthMode(), 1u);
    EXPECT_EQ(positions.GetTotalLength(), 10.0f);
    ASSERT_EQ(positions.GetCount(), 2u);
    ASSERT_NE(positions.GetArcLengthTable(0), nullptr);
    EXPECT_EQ(positions.GetArcLengthTable(0)[0], 1.5f);
    EXPECT_EQ(positions.GetArcLengthTable(0)[99], 100.5f);
    const K_VectorSplineKey* pFirst = positions.GetKey(0);
    EXPECT_EQ(pFirst->m_Position.z, 5.0f);
    EXPECT_EQ(pFirst->m_CatmullRomTangent.x, 1.0f);
    EXPECT_EQ(pFirst->m_OutTangent.x, 2.0f);
    EXPECT_EQ(pFirst->m_InTangent.x, 3.0f);
    // The text's tcb triple is tension, continuity, bias: 0.5, 0, -0.5.
    EXPECT_EQ(pFirst->m_Tension, 0.5f);
    EXPECT_EQ(pFirst->m_Bias, -0.5f);
    EXPECT_EQ(positions.GetKey(1)->m_ArcLength, 10.0f);
    ASSERT_EQ(p.m_pRotations->GetCount(), 1u);
    EXPECT_EQ(p.m_pRotations->GetKey(0)->m_Vector[3], 1.0f);
    // A spline without keys is valid and keeps its header: the count is 0, yet the time of 7 is
    // there.
    EXPECT_EQ(p.m_pTargets->GetCount(), 0u);
    EXPECT_EQ(p.m_pTargets->GetMemberValue(), 7u);
    ASSERT_EQ(p.m_EventCount, 1u);
    EXPECT_EQ(p.m_pEvents[0].m_Vector1.y, 2.0f);
}

// Wrong sources must fail with the file and line or the missing piece named, and damaged binaries
// with the file named, so that a modder can find the place.
TEST(KdataLevel, BadSourcesAndFilesFailWithTheirPlace) {
    testing_support::TempDir dir;
    struct BadSource {
        const char* text;
        const char* message;
    };
    // Most sources say "terrain no", which does away with the heights file and leaves the tested
    // line as the error. The one with "vertices 3 3" leaves its heights file out, and the message
    // must name it. Line numbers count from 1, so the third line of a text is level.txt:3.
    const BadSource sources[] = {
        {"version 0.70\nterrain no\nunit type=x\n", "level.txt:3: bad value of type"},
        {"version 0.70\nterrain no\nunit colour=1\n", "level.txt:3: unknown key colour"},
        {"version 0.70\nterrain no\nsectors derive\n", "level.txt:3: no category before it"},
        {"version 0.70\nterrain no\nfrobnicate 1\n", "level.txt:3: unknown key"},
        {"version 0.70\nvertices 3 3\n", "terrain-heights.txt"},
        {"version 0.70\nterrain no\ncategory A\nbits ../level.txt\n", "level.txt:4:"},
        {"version 0.70\nterrain no\ncategory A\nsectors derive\n", "no sector map derives"},
        {"version 0.48\nterrain no\n", "below 0.49"},
        {"version 0.70\nterrain no\ncameraPaths present\ncameraPath name=0\n",
         "camera path 0 needs its position, rotation and target splines"},
        {"version 0.70\nterrain no\ncameraPaths present\ncameraPath name=0\n"
         "cameraSpline rotation\n",
         "level.txt:5: the next camera spline is the position spline"},
        {"version 0.70\nterrain no\ncameraSpline position\n", "level.txt:3: a camera spline"},
        {"version 0.70\nterrain no\ncameraPaths present\ncameraPath name=0\n"
         "cameraSpline position tables=1\ncameraKey pos=1,2,3\ncameraKey pos=4,5,6\n"
         "cameraSpline rotation\ncameraSpline target\n",
         "one table for each pair of keys"},
        {"version 0.70\nterrain no\ncameraPaths present\ncameraPath name=0\n"
         "cameraSpline position tables=1\ncameraTable 1 2 3\n",
         "level.txt:6: an arc-length table holds 100 values"},
        {"version 0.70\nterrain no\ncameraPaths present\ncameraPath name=0\n"
         "cameraSpline position\ncameraSpline rotation\ncameraKey pos=1,2,3\n",
         "level.txt:7: unknown key pos"},
    };
    for (const BadSource& c : sources) {
        SCOPED_TRACE(c.text);
        // Each source starts from an empty folder, so nothing from the case before can take part.
        std::filesystem::remove_all(dir.Native("src"));
        dir.WriteFile("src/level.txt", c.text);
        std::string out;
        EXPECT_EQ(Kdata("level build " + Quote(dir.Native("src")) + " " +
                            Quote(dir.Native("x.rnw")) + " 2>&1",
                        &out),
                  1);
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
    // A cut file names its check and offset; a file the writer would lay out otherwise (a set
    // bit past a bit array's end) reads, but says that it does not build back.
    const std::vector<uint8_t> bytes = BuildLevelFile(RandomLevel(0.70f, 5));
    dir.WriteFile("cut.rnw", std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
    std::string out;
    EXPECT_EQ(Kdata("level dump " + Quote(dir.Native("cut.rnw")) + " " + Quote(dir.Native("c")) +
                        " 2>&1",
                    &out),
              1);
    EXPECT_NE(out.find("cut.rnw"), std::string::npos) << out;
    LevelSource odd;
    odd.version = 0.62f; // no header: the terrain section starts at byte 8
    odd.terrain.implode = false;
    odd.terrain.vertices.resize(9);
    const std::vector<uint8_t> section = BuildTerrainSection(odd.terrain, odd.version);
    // The file is taken apart and changed by hand: its raw vertex block is replaced by a
    // compressed one that unpacks to the same records but is packed in another literal mode than
    // the writer's. The level stays readable, yet its bytes differ from what a rebuild gives.
    std::vector<uint8_t> file = BuildLevelFile(odd);
    // The 9 vertices take 25 bytes each, 225 in all, and end the terrain section after a 12-byte
    // block header. The block therefore starts at 8 + section size - 12 - 225 in the file.
    const size_t records = 9 * 25, blockAt = 8 + section.size() - 12 - records;
    std::vector<uint8_t> block;
    ASSERT_TRUE(DclMakeCompressedBlock(section.data() + section.size() - records, records,
                                       DclLiteralMode::Ascii, 6, block));
    // The old block goes out with its header, 12 + 225 bytes, because the new one brings its own.
    // Both calls use the same offset, so the erase must come first.
    file.erase(file.begin() + blockAt, file.begin() + blockAt + 12 + records);
    file.insert(file.begin() + blockAt, block.begin(), block.end());
    dir.WriteFile("odd.rnw", std::string(file.begin(), file.end()));
    // Info only reads the level and so accepts it. The dump promises a folder that builds back,
    // and it must refuse with 1.
    EXPECT_EQ(Kdata("level info " + Quote(dir.Native("odd.rnw")) + " >/dev/null"), 0);
    EXPECT_EQ(Kdata("level dump " + Quote(dir.Native("odd.rnw")) + " " + Quote(dir.Native("o")) +
                        " 2>&1",
                    &out),
              1);
    EXPECT_NE(out.find("does not build the same bytes"), std::string::npos) << out;
}

// The demo level as the demo build makes it from content/demo: what later issues play on.
TEST(KdataLevel, DemoLevelBuildsAndHoldsWhatGamesNeed) {
    testing_support::TempDir dir;
    // The path starts from the test's source folder, so the test works from any working directory.
    const std::string content = std::string(KAIDOMAR_TEST_SOURCE_DIR) + "/../../content/demo";
    ASSERT_EQ(Kdata("level build " + Quote(content + "/levels/Demo") + " " +
                    Quote(dir.Native("Demo.rnw"))),
              0);
    ASSERT_EQ(Kdata("tts build " + Quote(content + "/terrain/Demo.tts.txt") + " " +
                    Quote(dir.Native("Demo.tts"))),
              0);
    LevelMap map;
    K_String path;
    path.SetWide(dir.Engine("Demo.rnw").c_str());
    ASSERT_EQ(map.Load(path), 1);
    EXPECT_EQ(map.m_PlayerCount, 4u);
    EXPECT_EQ(map.m_StartPositions.m_Count, 4u);
    const Terrain* pTerrain = map.GetTerrain();
    ASSERT_NE(pTerrain, nullptr);
    // Neither side may be a multiple of 32 cells, so that the demo keeps covering a map that does
    // not divide evenly.
    EXPECT_NE(pTerrain->GetCellsX() % 32, 0u);
    EXPECT_NE(pTerrain->GetCellsY() % 32, 0u);
    EXPECT_GT(pTerrain->GetMaxHeight() - pTerrain->GetMinHeight(), 5.0f); // hills and a lake
    uint32_t submerged = 0, shoreline = 0;
    // The bounds are inclusive because vertices are visited, one more than the cells in each
    // direction. A vertex may have both flags and then counts in both sums.
    for (uint32_t y = 0; y <= pTerrain->GetCellsY(); ++y)
        for (uint32_t x = 0; x <= pTerrain->GetCellsX(); ++x) {
            submerged += pTerrain->GetVertex(x, y)->m_Flags & kTerrainSubmerged ? 1 : 0;
            shoreline += pTerrain->GetVertex(x, y)->m_Flags & kTerrainShoreline ? 1 : 0;
        }
    EXPECT_GT(submerged, 0u);
    EXPECT_GT(shoreline, 0u);
    ASSERT_NE(pTerrain->GetWaterLevels().GetHeadNode(), nullptr);
    // Categories 0, 2 and 3 with grids and sector maps; every start position of the walkers
    // reaches every other.
    for (int32_t c : {0, 2, 3}) {
        SCOPED_TRACE(c);
        ASSERT_NE(map.GetPassabilityGrid(c), nullptr);
        EXPECT_EQ(map.GetPassabilityGrid(c)->m_Width, pTerrain->GetCellsX());
        ASSERT_NE(map.GetSectorMap(c), nullptr);
        EXPECT_GT(map.GetSectorMap(c)->GetSectorCount(), 0u);
    }
    // Walkers and the computer players' map plan round the trees: their sectors leave the
    // cells out while every grid keeps the ground under them.
    ASSERT_GT(map.m_StaticObjects.m_Count, 0u);
    for (uint32_t i = 0; i < map.m_StaticObjects.m_Count; ++i) {
        const ScaledPlacementRecord& tree = map.m_StaticObjects.m_pRecords[i];
        if (tree.m_Type != 0) continue;
        // Cells are 2 world units wide and the cast cuts off the fraction, so a tree at x = 11
        // stands in column 5.
        const uint32_t x = uint32_t(tree.m_Position.x / 2.0f), y = uint32_t(tree.m_Position.y / 2.0f);
        SCOPED_TRACE(testing::Message() << "tree at cell " << x << "," << y);
        for (int32_t c : {0, 3}) {
            EXPECT_EQ(map.GetSectorMap(c)->GetCellSector(x, y), kNoSector) << c;
            EXPECT_TRUE(map.GetPassabilityGrid(c)->IsPassable(x, y)) << c;
        }
    }
    for (int32_t c : {0, 3}) {
        const SectorMap* pSectors = map.GetSectorMap(c);
        // Goes through all 16 ordered pairs, each position with itself included, so both
        // directions of every pair are asked. Category 2, the floaters, is left out of this check.
        for (uint32_t a = 0; a < 4; ++a)
            for (uint32_t b = 0; b < 4; ++b)
                EXPECT_TRUE(pSectors->CanReach(map.m_StartPositions.m_pRecords[a].m_Position,
                                               map.m_StartPositions.m_pRecords[b].m_Position))
                    << c << ": " << a << " " << b;
    }
    // The texture set reads and names all seven ground types.
    Terrain terrain;
    K_File set;
    ASSERT_EQ(set.Open(dir.Engine("Demo.tts").c_str()), 1);
    ASSERT_EQ(terrain.ReadTextureSet(set), 1);
    std::string dumped;
    ASSERT_EQ(Kdata("tts dump " + Quote(dir.Native("Demo.tts")), &dumped), 0);
    // In the demo set the first two numbers of an entry are both the ground type. The line break
    // before and the space after stop a longer number from matching, such as 10 for type 1.
    for (int type = 0; type < 7; ++type)
        EXPECT_NE(dumped.find("\nentry " + std::to_string(type) + " " + std::to_string(type) + " "),
                  std::string::npos)
            << type;
}

} // namespace kdata_level_test

namespace kdata_tga_test {

using kdata_level_test::Kdata;
using kdata_level_test::Quote;

// Each image is given twice, as a TgaImage and as text. The tool's file must equal what TgaWriter
// makes of the image, and the dump of that file must equal the text, letter case and line breaks
// included.
TEST(KdataTga, TextBuildsTheWritersBytesAndDumpsBackUnchanged) {
    testing_support::TempDir dir;
    struct ImageCase {
        const char* name;
        TgaImage image;
        std::string text;
    };
    TgaImage bottomUp;
    bottomUp.width = 2;
    bottomUp.height = 2;
    bottomUp.descriptor = 0x08;
    bottomUp.id = "demo";
    // Each value is red, green, blue, alpha from the top byte down. The alphas 80, FF, 00 and 78
    // differ, so a lost or shifted channel cannot go unnoticed.
    bottomUp.rgba = {0xFF000080, 0x00FF00FF, 0x0000FF00, 0x12345678};
    TgaImage topDown = bottomUp;
    topDown.descriptor = 0x18;
    topDown.rowsTopFirst = true;
    topDown.id.clear();
    TgaImage rgb = bottomUp;
    rgb.bitsPerPixel = 24;
    // A 24-bit pixel has no alpha, so the text uses FF for it; any other value could not come back
    // from the dump.
    rgb.rgba = {0xFF0000FF, 0x00FF00FF, 0x0000FFFF, 0x123456FF};
    TgaImage short16 = bottomUp;
    short16.bitsPerPixel = 16;
    // Channels of 5 bits keep multiples of 8, as in 10, 30 and 50 here, and the single alpha bit
    // gives 80 or 00. Other values would be rounded and the dump would differ from the text.
    short16.rgba = {0xF8000080, 0x00000000, 0x00000080, 0x10305000}; // 5 bits a channel
    const ImageCase cases[] = {
        {"32-bit, bottom row first", bottomUp,
         "width 2\nheight 2\nbits 32\ndescriptor 0x08\nid demo\npixels\nFF000080 "
         "00FF00FF\n0000FF00 12345678\n"},
        {"32-bit, top row first", topDown,
         "width 2\nheight 2\nbits 32\ndescriptor 0x18\nid \npixels\nFF000080 00FF00FF\n0000FF00 "
         "12345678\n"},
        {"24-bit", rgb,
         "width 2\nheight 2\nbits 24\ndescriptor 0x08\nid demo\npixels\nFF0000FF "
         "00FF00FF\n0000FFFF 123456FF\n"},
        {"16-bit", short16,
         "width 2\nheight 2\nbits 16\ndescriptor 0x08\nid demo\npixels\nF8000080 "
         "00000000\n00000080 10305000\n"},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        dir.WriteFile("image.txt", c.text);
        ASSERT_EQ(Kdata("tga build " + Quote(dir.Native("image.txt")) + " " +
                        Quote(dir.Native("image.tga"))),
                  0);
        const std::vector<uint8_t> expected = TgaWriter::Build(c.image);
        EXPECT_EQ(dir.ReadFile("image.tga"), std::string(expected.begin(), expected.end()));
        std::string dumped;
        ASSERT_EQ(Kdata("tga dump " + Quote(dir.Native("image.tga")), &dumped), 0);
        EXPECT_EQ(dumped, c.text);
    }
    // The size asks for two pixels but the text gives one, which must be an error and not an image
    // filled up with something else.
    dir.WriteFile("bad.txt", "width 2\nheight 1\nbits 32\npixels\nFF0000FF\n");
    EXPECT_EQ(Kdata("tga build " + Quote(dir.Native("bad.txt")) + " " + Quote(dir.Native("x.tga")) +
                    " 2>/dev/null"),
              1);
    dir.WriteFile("cut.tga", "\x00\x00\x02");
    EXPECT_EQ(Kdata("tga dump " + Quote(dir.Native("cut.tga")) + " >/dev/null 2>&1"), 1);
}

} // namespace kdata_tga_test
