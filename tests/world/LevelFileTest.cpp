// Level files of version 0.67 and later, made by the level writer, loaded into the level map:
// every block against the values put in the source, the version dispatch, optional blocks,
// the vertex block's two forms, the header read, texture sets, and files that must fail.
#include "formats/LevelWriter.h"
#include "formats/SectorMapWriter.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Spline.h"
#include "support/TempDir.h"
#include "k_standard/K_BitArray.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using testing_support::ScratchFile;

// Wraps a narrow literal so that the tests can compare it directly with the map's K_String
// members, although the writer's sources hold their text as UTF-16 literals.
K_String LevelText(const char* text) {
    K_String s;
    s.SetNarrow(text);
    return s;
}

// A 2 x 2-cell sector map: sector 0 on the left column, sector 1 on the right, joined.
std::vector<uint8_t> TwoSectorBlock() {
    SectorMapSource src;
    src.width = 2;
    src.height = 2;
    // The cells are listed row by row, so {0, 1, 0, 1} puts sector 0 in column 0 of both rows and
    // sector 1 in column 1. The firstColumn, endColumn and endRow values set below must describe
    // the same split; the end values are exclusive, so sector 1 covers column 1 up to but not
    // including 2.
    src.rows = SectorRowsFromCells(2, 2, {0, 1, 0, 1});
    for (uint32_t i = 0; i < 2; ++i) {
        SectorMapSource::Sector s;
        s.id = i;
        s.area = i;
        s.firstColumn = i;
        s.endColumn = i + 1;
        s.endRow = 2;
        SectorMapSource::Portal p;
        // With only ids 0 and 1, 1 - i names the other sector: 1 for sector 0 and 0 for sector 1.
        // The portal and the area neighbour list both use it, so the link is stored from each
        // side.
        p.neighbour = 1 - i;
        s.portals = {p};
        src.sectors.push_back(s);
        SectorMapSource::Area a;
        a.id = i;
        a.neighbours = {1 - i};
        src.areas.push_back(a);
    }
    return WriteSectorMapBlock(src);
}

// The stored forms of three small splines, as a camera path holds them.
std::vector<uint8_t> SplineBytes() {
    // The splines go through a real K_File and are read back as raw bytes, because a camera path
    // source takes them already encoded. The order positions, rotations, targets is part of that
    // stored form. The differing key counts (2, 1 and 1) make a reader that mixes up the splines
    // lose its place in the file.
    K_VectorSpline positions, targets;
    K_QuatSpline rotations;
    positions.AddKey(K_Vector3(1, 2, 3));
    positions.AddKey(K_Vector3(4, 5, 6));
    rotations.AddKey(K_Quaternion());
    targets.AddKey(K_Vector3(7, 8, 9));
    ScratchFile scratch("splines.bin");
    K_File file;
    EXPECT_EQ(file.Create(scratch.Path()), 1);
    EXPECT_EQ(positions.Write(file) && rotations.Write(file) && targets.Write(file), 1);
    // The file is closed before the bytes are read back through the scratch file, so that
    // everything written is on disk by then.
    file.Close();
    return scratch.ReadBytes();
}

// A 5 x 3-cell terrain with a lake in region 4 and every field set to something recognisable.
TerrainSource SmallTerrain() {
    // Each vertex value is derived from its index i = y * 6 + x, so a test can work out the
    // expected value of a vertex by hand. For vertex (5, 0), i is 5, which gives height 4, colour
    // 0x102035, direct shade 205 and ambient shade 5.
    TerrainSource t;
    t.tileNames = {u"grass00.tga", u"rock00.tga"};
    t.hasTextureSet = true;
    t.textureSetName = u"DemoSet";
    t.detailVariant = 2;
    t.lightColors[0] = 0xFF808080;
    t.lightColors[1] = 0xFF202020;
    t.hasWaterLevels = true;
    // Region 4 is the one that vertices refer to. Region 9 has a level but no vertex, so the list
    // holds an entry that only the count check can see.
    t.waterLevels = {{4, 1.5f}, {9, -2.0f}};
    t.rainLevel = 250.0f; // clamped to 100
    t.weather[1] = 33.0f;
    // The direction is given with length 5, so that the loaded value shows it was brought to unit
    // length: (3, 4) becomes (0.6, 0.8).
    t.cloudDirection[0] = 3.0f;
    t.cloudDirection[1] = 4.0f;
    t.precipitation = 2;
    // These counts are vertices, one more than the cells in each direction: 6 x 4 vertices for 5 x
    // 3 cells. Their product must match the 24 vertices pushed by the loop below.
    t.verticesX = 6;
    t.verticesY = 4;
    for (uint32_t i = 0; i < 24; ++i) {
        TerrainVertexSource v;
        // The height depends on the column alone and runs from -1 in column 0 to 4 in column 5.
        // That makes a plain slope along x, on which interpolated heights are easy to predict.
        v.height = float(i % 6) - 1.0f;
        v.color = 0x102030 + i;
        v.directShade = uint8_t(200 + i);
        v.ambientShade = uint8_t(i);
        v.groundTextureIndex = uint8_t(i % 3);
        v.tileNameIndex = i % 4 == 3 ? 7 : int32_t(i % 2); // 7: outside the name table
        // Columns 0 and 1 belong to water region 4 in every row, and the flags below set bit 0 in
        // column 0 and bit 1 in column 1. Vertex 5 alone carries 0x40000000, so a flag word read
        // from the wrong vertex shows up.
        v.waterRegion = i % 6 < 2 ? 4 : 0;
        v.flags = (i % 6 == 0 ? 1u : 0u) | (i % 6 == 1 ? 2u : 0u) | 0x066FF000u |
                  (i == 5 ? 0x40000000u : 0u);
        t.vertices.push_back(v);
    }
    return t;
}

// The common source for the tests: blocks are filled with values that differ from the defaults,
// mostly in the last record or a late field, so that a wrong record size or offset is noticed. The
// version is only stored here; the writer picks the layout from it. Tests copy the result and
// change single fields, so a new value here can alter expectations in several of them.
LevelSource FullLevel(float version) {
    LevelSource s;
    s.version = version;
    s.name = u"Twin Lakes";
    s.text = u"A description";
    // The loaded map shows where these words end up: index 0 in m_DisplayNameTextId, index 2 in
    // m_PlayerCount and index 5 in m_HeaderWord6.
    s.headerWords[0] = 17;
    s.headerWords[2] = 4;
    s.headerWords[5] = 9;
    s.flagWord = 0x0123;
    // The thumbnail holds 128 * 128 pixels of 16 bits, 32768 bytes in all. Only the first and last
    // pixels are set, which is enough to catch a block that is shifted or cut short.
    s.thumbnail.assign(128 * 128, 0);
    s.thumbnail[0] = 0xF800;
    s.thumbnail[128 * 128 - 1] = 0x07E0;
    s.terrain = SmallTerrain();
    s.storedColors[0] = 0xFF112233;
    s.storedValues[1] = 77;
    s.fogColor = 0x80102030;
    s.fogShadeBase = 0.45f;
    s.names = {u"", u"gate", u"hero"};
    s.players.present = true;
    s.players.records.resize(2);
    s.players.records[1].m_ClanId = 3;
    s.players.records[1].m_Relations[9] = 2;
    s.units.present = true;
    s.units.records.resize(3);
    s.units.records[2].m_Type = 12;
    s.units.records[2].m_Position = K_Vector3(5, 6, 7);
    s.units.records[2].m_NameIndex = 2;
    s.buildings.present = true; // present with no records
    s.objects.present = true;
    s.objects.records.resize(1);
    s.objects.records[0].m_Scale = K_Vector3(2, 2, 3);
    s.magicObjects.present = true;
    s.magicObjects.records.resize(1);
    s.magicObjects.records[0].m_Player = 5;
    s.spawnPoints.present = true;
    s.spawnPoints.records.resize(1);
    s.spawnPoints.records[0].m_Word36 = -1;
    s.hasPathing = true;
    PathingEntrySource walker;
    // This name is in lower case while the two copies below use upper case, so the walker's values
    // reach their category only if names are matched without regard to case.
    walker.name = u"pathing_category_walker";
    // The two values are stored in the opposite order to the member names: a is loaded as
    // m_SecondValue and b as m_FirstValue.
    walker.a = 1.5f;
    walker.b = 2.5f;
    walker.hasBits = true;
    walker.bits = {true, false, true};
    walker.hasSectorMap = true;
    walker.sectorMapBlock = TwoSectorBlock();
    walker.hasGrid = true;
    walker.gridWidth = 2;
    walker.gridHeight = 2;
    walker.gridCells = {true, false, true, true};
    PathingEntrySource horse = walker; // read through and dropped
    horse.name = u"PATHING_CATEGORY_HORSE";
    horse.gridWidth = 1;
    PathingEntrySource ai = walker;
    ai.name = u"PATHING_CATEGORY_AI";
    ai.hasGrid = false;
    // The horse entry comes first on purpose. Its bits, sector map and grid have to be consumed
    // completely although nothing is kept, or the ai and walker entries behind it would be read
    // from the wrong place.
    s.pathing = {horse, ai, walker};
    s.hasSectorValues = true;
    s.sectorValues = {0.25f}; // fewer than category 0's two sectors
    s.startPositions.present = true;
    s.startPositions.records.resize(4);
    s.startPositions.records[3].m_Position = K_Vector3(9, 8, 0);
    s.spareRecords.present = true;
    s.spareRecords.records.resize(1);
    s.spareRecords.records[0].m_Words[1] = 0xDEADBEEF;
    s.lights.present = true;
    s.lights.records.resize(1);
    s.lights.records[0].m_Type = 3;
    s.lights.records[0].m_NameIndex = 0xFFFFFFFF;
    s.cameraWaypoints.present = true;
    s.cameraWaypoints.records.resize(1);
    s.cameraWaypoints.records[0].m_Values[5] = 6.5f;
    s.hasCameraPaths = true;
    CameraPathSource path;
    path.nameIndex = 1;
    path.pathWords[3] = 44;
    // The path takes the spline bytes as they are, so they must be in exactly the form the spline
    // classes write.
    path.splines = SplineBytes();
    CameraPathEventSource event;
    event.vector2[2] = 3.0f;
    event.words[0] = 8;
    // Both events are identical, and the tests look at the second one: its values are right only
    // if the first was read at its full size.
    path.events = {event, event};
    s.cameraPaths = {path};
    return s;
}

// Gives each test one scratch file, which every load overwrites. Going through a real file
// exercises the path handling too, including the key name that is taken from the file name.
class LevelFileTest : public ::testing::Test {
protected:
    int Load(LevelMap& map, const std::vector<uint8_t>& bytes) {
        m_File.WriteBytes(bytes);
        K_String path;
        path.SetWide(m_File.Path());
        return map.Load(path);
    }
    int ReadHeader(LevelMap& map, const std::vector<uint8_t>& bytes) {
        m_File.WriteBytes(bytes);
        K_String path;
        path.SetWide(m_File.Path());
        return map.ReadHeader(path);
    }
    // The stem of this name matters: files without a header get the key name "level" from it, and
    // a test below expects exactly that.
    ScratchFile m_File{"level.rnw"};
};

TEST_F(LevelFileTest, EveryBlockOfTheNewestLayoutLoads) {
    LevelMap map;
    // A failed load leaves nothing worth comparing, so the test stops here and prints the refusal
    // text as the reason.
    ASSERT_EQ(Load(map, BuildLevelFile(FullLevel(0.70f))), 1) << K_GetLastRefusal();
    EXPECT_EQ(map.m_Name, LevelText("Twin Lakes"));
    EXPECT_EQ(map.m_KeyName, LevelText("Twin Lakes")); // the stored name replaces the file name
    EXPECT_EQ(map.m_Text, LevelText("A description"));
    EXPECT_EQ(map.m_DisplayNameTextId, 17u);
    EXPECT_EQ(map.m_PlayerCount, 4u);
    EXPECT_EQ(map.m_HeaderWord6, 9u);
    EXPECT_EQ(map.m_FlagWord, 0x0123);
    EXPECT_EQ(map.m_Thumbnail[0], 0xF800);
    EXPECT_EQ(map.m_Thumbnail[128 * 128 - 1], 0x07E0);
    EXPECT_EQ(map.m_StoredColor1.packed, 0xFF112233u);
    EXPECT_EQ(map.m_StoredValues[1], 77u);
    EXPECT_EQ(map.m_FogColor.packed, 0x80102030u);
    EXPECT_EQ(map.m_FogShadeBase, 0.45f);
    // Three names are stored, so 2 is the last valid index. Index 3 must give null instead of
    // reading past the table.
    ASSERT_NE(map.GetObjectName(2), nullptr);
    EXPECT_EQ(*map.GetObjectName(2), LevelText("hero"));
    EXPECT_EQ(map.GetObjectName(3), nullptr);

    EXPECT_EQ(map.m_Players.m_Count, 2u);
    EXPECT_EQ(map.m_Players.m_pRecords[1].m_Relations[9], 2u);
    ASSERT_EQ(map.m_Units.m_Count, 3u);
    EXPECT_EQ(map.m_Units.m_pRecords[2].m_Type, 12);
    EXPECT_EQ(map.m_Units.m_pRecords[2].m_Position, K_Vector3(5, 6, 7));
    // The source leaves this unit's rotation alone, so the 1 comes from the record's own default,
    // carried through the writer and the reader.
    EXPECT_EQ(map.m_Units.m_pRecords[0].m_Rotation.w, 1.0f);
    EXPECT_EQ(map.m_Buildings.m_Count, 0u);
    EXPECT_EQ(map.m_Objects.m_pRecords[0].m_Scale, K_Vector3(2, 2, 3));
    EXPECT_EQ(map.m_MagicObjects.m_pRecords[0].m_Player, 5u);
    EXPECT_EQ(map.m_SpawnPoints.m_pRecords[0].m_Word36, -1);
    EXPECT_EQ(map.m_StartPositions.m_Count, 4u);
    EXPECT_EQ(map.m_StartPositions.m_pRecords[3].m_Position, K_Vector3(9, 8, 0));
    EXPECT_EQ(map.m_SpareRecords.m_pRecords[0].m_Words[1], 0xDEADBEEFu);
    EXPECT_EQ(map.m_Lights.m_pRecords[0].m_NameIndex, 0xFFFFFFFFu);
    EXPECT_EQ(map.m_CameraWaypoints.m_pRecords[0].m_Values[5], 6.5f);
    ASSERT_EQ(map.m_CameraPaths.m_Count, 1u);
    const CameraPathRecord& path = map.m_CameraPaths.m_pRecords[0];
    EXPECT_EQ(path.m_PathWords[3], 44u);
    EXPECT_EQ(path.m_EventCount, 2u);
    EXPECT_EQ(path.m_pEvents[1].m_Vector2.z, 3.0f);
    EXPECT_EQ(path.m_pEvents[1].m_Words[0], 8u);

    // Pathing: the horse entry left no trace; category 1 was not named and keeps no map.
    const PathingCategory* walker = map.GetPathingCategory(3);
    // The walker is category 3 and gets the source's a = 1.5 as its second value and b = 2.5 as
    // its first.
    EXPECT_EQ(walker->m_SecondValue, 1.5f);
    EXPECT_EQ(walker->m_FirstValue, 2.5f);
    EXPECT_EQ(walker->m_pBitArray->GetBitCount(), 3u);
    EXPECT_EQ(walker->m_HasSectors, 1u);
    EXPECT_EQ(map.GetSectorMap(3)->GetSectorCount(), 2u);
    EXPECT_TRUE(map.GetSectorMap(3)->CanReach(K_Vector3(1, 1, 0), K_Vector3(3, 3, 0)));
    EXPECT_EQ(map.GetPassabilityGrid(3)->m_Width, 2u);
    // The grid cells {1, 0, 1, 1} are stored row by row, so (1, 0) is cell 1 and blocked. Were x
    // and y swapped, it would be cell 2 and passable. (1, 1) is cell 3, passable either way.
    EXPECT_EQ(map.GetPassabilityGrid(3)->IsPassable(1, 0), 0);
    EXPECT_EQ(map.GetPassabilityGrid(3)->IsPassable(1, 1), 1);
    EXPECT_EQ(map.GetPassabilityGrid(0)->m_Width, 0u); // no grid in the file: the reset one
    // A category that no entry can name has a null sector map, while category 2, which an entry
    // could name but none did, has an empty one. Callers must tell null from a count of 0.
    EXPECT_EQ(map.GetSectorMap(1), nullptr);
    EXPECT_EQ(map.GetSectorMap(2)->GetSectorCount(), 0u);
    EXPECT_EQ(map.GetPathingCategory(2)->m_SecondValue, 0.0f);
    // One value stored for two sectors: the second has none.
    EXPECT_EQ(map.GetSectorValue(0), 0.25f);
    // A missing value and an index past the last sector both read as 0, so the caller can't tell
    // them apart from the result.
    EXPECT_EQ(map.GetSectorValue(1), 0.0f);
    EXPECT_EQ(map.GetSectorValue(2), 0.0f);

    // The terrain section.
    const Terrain* t = map.GetTerrain();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->GetCellsX(), 5u);
    EXPECT_EQ(t->GetCellsY(), 3u);
    EXPECT_EQ(t->m_TextureSetName, LevelText("DemoSet"));
    EXPECT_EQ(t->m_DetailVariant, 2u);
    EXPECT_EQ(t->m_LightColor1.packed, 0xFF808080u);
    EXPECT_EQ(t->m_LightColor2.packed, 0xFF202020u);
    EXPECT_EQ(t->m_RainLevel, 100.0f);
    EXPECT_EQ(t->m_WeatherValue2, 33.0f);
    EXPECT_FLOAT_EQ(t->m_CloudDirection.x, 0.6f);
    EXPECT_FLOAT_EQ(t->m_CloudDirection.y, 0.8f);
    EXPECT_EQ(t->m_Precipitation, 2u);
    ASSERT_EQ(t->GetWaterLevels().GetCount(), 2u);
    EXPECT_EQ(t->GetWaterLevels().GetHeadNode()->m_Data.m_Height, 1.5f);
    // Vertex (5, 0) is i = 5 in the source, the one with the extra flag: 0x066FF000 | 0x40000000 =
    // 0x466FF000.
    const TerrainVertex* v = t->GetVertex(5, 0);
    EXPECT_EQ(v->m_Height, 4.0f);
    EXPECT_EQ(v->m_Color, 0x102035u);
    EXPECT_EQ(v->m_DirectShade, 205);
    EXPECT_EQ(v->m_AmbientShade, 5);
    EXPECT_EQ(v->m_Flags, 0x466FF000u);
    // Vertex (0, 1) is i = 6, in column 0, so it carries bit 0 and region 4. The water edge bit is
    // masked out because it is set while loading and isn't part of the source value.
    EXPECT_EQ(t->GetVertex(0, 1)->m_Flags & ~kTerrainWaterEdge,
              0x066FF001u); // bit 31: rebuild's mark
    EXPECT_EQ(t->GetVertex(0, 1)->m_WaterRegion, 4u);
    EXPECT_EQ(t->GetVertex(1, 0)->m_Flags & 3u, 2u);
    // The planes were built: the ground rises by 1 per column.
    EXPECT_FLOAT_EQ(t->GetHeight(3.0f, 2.5f), 0.5f);
    EXPECT_EQ(t->IsWaterAt(0.0f, 2.0f, 0), 1);
    float level;
    // At x = 0.5 the point lies between columns 0 and 1, both in region 4, whose stored level is
    // 1.5.
    EXPECT_EQ(t->GetWaterLevelAt(0.5f, 2.0f, &level), 1);
    EXPECT_EQ(level, 1.5f);
    EXPECT_EQ(t->GetGroundType(2.0f, 2.0f), -1); // no texture set file next to the program
}

// Checks which reader each version number reaches. The values between the known versions, such as
// 0.565 and 0.655, must be refused and not rounded to a neighbour, while 0.95 stands for later
// numbers that still go to the newest reader.
TEST_F(LevelFileTest, VersionDispatch) {
    struct VersionCase {
        float version;
        int loads;
    };
    // Exact single-precision bounds; everything from 0.67 up is the newest layout.
    const VersionCase cases[] = {
        {0.48f, 0}, {0.565f, 0}, {0.575f, 0}, {0.645f, 0}, {0.655f, 0}, {0.665f, 0}, {0.49f, 1},
        {0.56f, 1}, {0.57f, 1},  {0.58f, 1},  {0.61f, 1},  {0.62f, 1},  {0.64f, 1},  {0.65f, 1},
        {0.66f, 1}, {0.67f, 1},  {0.68f, 1},  {0.69f, 1},  {0.70f, 1},  {0.95f, 1},  {0.0f, 0}};
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.version);
        LevelSource source = FullLevel(0.70f);
        // Versions that must be refused get a well-formed 0.70 file with just the first four bytes
        // changed, so the version is the only possible cause of the failure. Versions that load
        // are built again in their own layout, as the 0.70 bytes would not fit an older reader.
        std::vector<uint8_t> bytes = BuildLevelFile(source);
        if (c.loads) bytes = BuildLevelFile(FullLevel(c.version)); // in its own layout
        std::memcpy(bytes.data(), &c.version, 4);
        LevelMap map;
        // The last refusal is kept outside the map, so it is cleared first. Otherwise the text of
        // an earlier case could satisfy the search for "no reader".
        K_ClearLastRefusal();
        EXPECT_EQ(Load(map, bytes), c.loads);
        if (!c.loads) {
            EXPECT_NE(K_GetLastRefusal().find("no reader"), std::string::npos);
        } else {
            EXPECT_EQ(map.GetVersion(), c.version);
            // Rows that a version leaves out keep the defaults.
            EXPECT_EQ(map.m_FogShadeBase, c.version >= 0.70f ? 0.45f : 0.3f);
            EXPECT_EQ(map.m_FogColor.packed,
                      c.version >= 0.68f ? 0x80102030u : K_Color(0.25f, 0.5f, 0.5f, 0.3f).packed);
            EXPECT_EQ(map.m_MagicObjects.m_Count, c.version >= 0.70f ? 1u : 0u);
            EXPECT_EQ(map.m_CameraPaths.m_Count, c.version >= 0.69f ? 1u : 0u);
            EXPECT_EQ(map.GetTerrain()->m_Precipitation, c.version >= 0.7f ? 2u : 0u);
        }
    }
}

TEST_F(LevelFileTest, OptionalBlocksAbsentEmptyOrPresent) {
    struct OptionalCase {
        bool present;
        size_t count;
    };
    // The three states of an optional block: absent, present with a count of 0, and present with
    // records. The first two give the same unit count but differ in the file, so the reader must
    // step over each correctly.
    const OptionalCase cases[] = {{false, 0}, {true, 0}, {true, 2}};
    for (const OptionalCase& c : cases) {
        LevelSource s = FullLevel(0.70f);
        s.units.present = c.present;
        s.units.records.resize(c.count);
        s.hasPathing = c.present;
        s.hasCameraPaths = c.present;
        // With a count of 0 the camera path block can be present but empty. Pathing and terrain
        // have no such middle state here and follow the present flag alone.
        if (!c.count) s.cameraPaths.clear();
        s.hasTerrain = c.present;
        LevelMap map;
        ASSERT_EQ(Load(map, BuildLevelFile(s)), 1) << K_GetLastRefusal();
        EXPECT_EQ(map.m_Units.m_Count, c.count);
        // The block after the units is read at once.
        EXPECT_EQ(map.m_Objects.m_pRecords[0].m_Scale, K_Vector3(2, 2, 3));
        // The start positions are stored after the pathing data, so the right count shows that the
        // reader kept its place whether or not pathing was there.
        EXPECT_EQ(map.m_StartPositions.m_Count, 4u);
        EXPECT_EQ(map.GetSectorMap(3)->GetSectorCount(), c.present ? 2u : 0u);
        EXPECT_EQ(map.m_CameraPaths.m_Count, c.count ? 1u : 0u);
        EXPECT_EQ(map.GetTerrain() != nullptr, c.present);
    }
}

// The same level is written once with the vertex block stored plainly and once imploded. Equal
// checksums mean that the packing leaves no mark on the loaded terrain.
TEST_F(LevelFileTest, StoredAndImplodedVertexBlocksGiveTheSameTerrain) {
    uint32_t checksums[2];
    for (int implode = 0; implode < 2; ++implode) {
        LevelSource s = FullLevel(0.70f);
        s.terrain.implode = implode;
        LevelMap map;
        ASSERT_EQ(Load(map, BuildLevelFile(s)), 1) << K_GetLastRefusal();
        checksums[implode] = map.GetTerrain()->ComputeChecksum();
    }
    EXPECT_EQ(checksums[0], checksums[1]);
}

TEST_F(LevelFileTest, BadVertexBlocksFailTheLoad) {
    // Locate the vertex block: the terrain section ends with it.
    LevelSource s = FullLevel(0.70f);
    // The plain form has a fixed size, which lets the offsets below be counted back from the end
    // of the section. An imploded block would vary in length.
    s.terrain.implode = false;
    const std::vector<uint8_t> section = BuildTerrainSection(s.terrain, 0.70f);
    const std::vector<uint8_t> file = BuildLevelFile(s);
    // A lower bound only: version, thumbnail and flag word take 4 + 32768 + 2 = 32774 bytes, and
    // the name, text and header words add more. As at stays 0 when the search finds nothing, the
    // check after the loop covers that case as well.
    const size_t sectionAt = 4 + 32768 + 2; // never mind the exact place: search for it
    size_t at = 0;
    for (size_t i = 0; i + section.size() <= file.size(); ++i)
        if (std::memcmp(file.data() + i, section.data(), section.size()) == 0) {
            at = i;
            break;
        }
    ASSERT_GT(at, sectionAt);
    // The block is a 12-byte head followed by 24 vertices of 21 bytes, 12 + 504 = 516 bytes. The
    // head holds the packed size at 0, the unpacked size at 4 and the CRC at 8; the number of
    // vertex columns lies 12 bytes before the head.
    const size_t block = at + section.size() - (12 + 24 * 21);
    struct BlockCase {
        const char* name;
        size_t offset;
        uint32_t value;
    };
    // Each case damages one 32-bit field. The short unpacked size is 23 * 21 = 483 in place of
    // 504. A packed size of 505 no longer equals the unpacked 504, so the data is taken for an
    // imploded stream, which it isn't. The column counts 300 and 1 lie on either side of the
    // accepted range.
    const BlockCase cases[] = {
        {"unpacked size one record short", block + 4, 23 * 21},
        {"packed size far past the end", block, 0x7FFFFFFF},
        {"packed size one more: not an imploded stream", block, 24 * 21 + 1},
        {"CRC mismatch", block + 8, 0x12345678},
        {"vertex columns above 257", at + section.size() - (12 + 24 * 21) - 12, 300},
        {"one vertex column", at + section.size() - (12 + 24 * 21) - 12, 1},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new copy of the good file, so damage from one case doesn't carry
        // over to the next.
        std::vector<uint8_t> bytes = file;
        std::memcpy(bytes.data() + c.offset, &c.value, 4);
        LevelMap map;
        K_ClearLastRefusal();
        EXPECT_EQ(Load(map, bytes), 0);
        EXPECT_FALSE(K_GetLastRefusal().empty());
    }
}

TEST_F(LevelFileTest, CutFilesAndHugeCountsFailCleanly) {
    const std::vector<uint8_t> file = BuildLevelFile(FullLevel(0.70f));
    // Starts with an empty file and stops short of the full length, since the complete file would
    // load. The long step passes quickly over the thumbnail, where one cut is much like another;
    // the step of 7 then lands at many different places inside the records and counts.
    for (size_t cut = 0; cut < file.size(); cut += cut < 32800 ? 4099 : 7) {
        LevelMap map;
        EXPECT_EQ(Load(map, std::vector<uint8_t>(file.begin(), file.begin() + cut)), 0) << cut;
    }
    // A count far past the bytes is refused before anything is allocated for it.
    LevelSource s = FullLevel(0.70f);
    s.units.records.resize(1);
    // Two files are built that agree up to the units block, one with the block and one without.
    // Their first different byte is therefore the block's present flag, which gives its position
    // without any knowledge of the layout before it.
    std::vector<uint8_t> bytes = BuildLevelFile(s);
    s.units.records.clear();
    s.units.present = false;
    std::vector<uint8_t> without = BuildLevelFile(s);
    // The units block is the first difference between the two files.
    size_t at = 0;
    while (bytes[at] == without[at]) ++at;
    const uint32_t huge = 0x40000000;
    // The count follows the four-byte present flag, hence at + 4. The refusal must name the unit
    // placements, which shows that the load stopped at this count and not at some later block.
    std::memcpy(bytes.data() + at + 4, &huge, 4);
    LevelMap map;
    K_ClearLastRefusal();
    EXPECT_EQ(Load(map, bytes), 0);
    EXPECT_NE(K_GetLastRefusal().find("unit placements"), std::string::npos);
}

// Covers reading the header without the rest of the level. Versions are patched into a 0.70 file,
// so the bytes behind the version are the same in every case.
TEST_F(LevelFileTest, ReadHeader) {
    struct HeaderCase {
        float version;
        uint16_t flag;
        int result;
    };
    // The flag word is accepted up to 0x7FFF and refused at 0x8000, the first value with the top
    // bit set. Version 0.64 can be loaded in full, but its files have no header, so this call
    // returns 0 for it.
    const HeaderCase cases[] = {{0.70f, 0x7FFF, 1}, {0.70f, 0x8000, 0}, {0.67f, 0, 1},
                                {0.655f, 0, 0},     {0.665f, 0, 0},     {0.64f, 0, 0}};
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.version);
        LevelSource s = FullLevel(0.70f);
        s.flagWord = c.flag;
        std::vector<uint8_t> bytes = BuildLevelFile(s);
        std::memcpy(bytes.data(), &c.version, 4);
        LevelMap map;
        // The map is given units and categories beforehand, so the checks after the call can tell
        // what the header read releases from what it leaves alone.
        map.m_Units.Allocate(2);
        map.ResetPathingCategories();
        EXPECT_EQ(ReadHeader(map, bytes), c.result);
        EXPECT_EQ(map.m_Units.m_Count, 0u);      // placements released
        EXPECT_NE(map.GetSectorMap(0), nullptr); // categories left alone
        // This also runs for the refused flag 0x8000. The fields are filled even though the call
        // returns 0, so a caller has to look at the result and not at the members.
        if (c.version >= 0.67f) {
            EXPECT_EQ(map.m_FlagWord, c.flag);
            EXPECT_EQ(map.m_Thumbnail[0], 0xF800);
            EXPECT_EQ(map.m_KeyName, LevelText("Twin Lakes"));
        }
        // The header alone: a file cut after the thumbnail still reads.
        bytes.resize(4 + (1 + 4 + 2 * 11) + (1 + 4 + 2 * 14) + 24 + 2 + 32768);
        EXPECT_EQ(ReadHeader(map, bytes), c.result);
        // One byte less cuts into the last thumbnail pixel, and even the cases that read before
        // must now fail.
        bytes.pop_back();
        EXPECT_EQ(ReadHeader(map, bytes), 0);
    }
}

TEST(TextureSetTest, EntriesGroundTypesAndBadCounts) {
    TextureSetSource set;
    set.climate = 3;
    set.text = u"set";
    // Types 0 and 6 are the lowest and highest accepted here; 7 and -1 lie just outside. Entry i
    // starts with texture index 10 + i, so index 12 gets type 7 and index 13 gets type -1.
    const int32_t types[] = {0, 6, 7, -1, 2};
    for (uint32_t i = 0; i < 5; ++i) {
        TextureSetEntrySource e;
        e.name1 = u"tile";
        e.textureIndex = uint8_t(10 + i);
        e.groundType = types[i];
        e.minimapColor = 0xFF000000 | i;
        set.entries.push_back(e);
    }
    // Entries 0 and 4 now share index 10 with different types (0 and 2) and colours (0xFF000000
    // and 0xFF000004), so the checks can tell which of them each lookup uses.
    set.entries[4].textureIndex = 10; // a second entry for index 10
    ScratchFile scratch("set.tts");
    scratch.WriteBytes(BuildTextureSet(set));
    Terrain terrain;
    ASSERT_EQ(terrain.Create(8, 8), 1);
    // Ground-type queries snap to every second vertex: 0, 2 and 4 of row 0.
    terrain.GetGroundTextureIndices()[0] = 10;
    terrain.GetGroundTextureIndices()[2] = 11;
    terrain.GetGroundTextureIndices()[4] = 12;
    K_File file;
    ASSERT_EQ(file.Open(scratch.Path()), 1);
    ASSERT_EQ(terrain.ReadTextureSet(file), 1);
    EXPECT_EQ(terrain.m_Climate, 3);
    EXPECT_EQ(terrain.GetGroundType(0.0f, 0.0f), 0);  // the first entry of index 10
    // Every second vertex is 4 units away, as vertices are 2 apart. 2.5 is nearer to 4 than to 0,
    // so vertex 2 is used, with index 11 and type 6.
    EXPECT_EQ(terrain.GetGroundType(2.5f, 0.0f), 6);  // snaps to x 4: vertex 2
    EXPECT_EQ(terrain.GetGroundType(8.0f, 0.0f), -1); // type 7 is no ground type: dropped
    K_Color colour;
    // For the doubled index 10 the colour comes from the last entry, while the ground type above
    // comes from the first. Indices 12 and 13 have no colour at all, because their entries were
    // dropped for their types.
    EXPECT_EQ(terrain.GetGroundColor(10, colour), 1);
    EXPECT_EQ(colour.packed, 0xFF000004u); // the table slot keeps the last entry
    EXPECT_EQ(terrain.GetGroundColor(12, colour), 0);
    EXPECT_EQ(terrain.GetGroundColor(13, colour), 0);
    EXPECT_EQ(terrain.GetGroundColor(11, colour), 1);

    // A count the file cannot hold.
    std::vector<uint8_t> bytes = BuildTextureSet(set);
    // The count starts at byte 21: two 4-byte words, then the text "set" as 1 + 4 + 8 bytes with
    // its terminator. Setting its lowest and highest bytes turns 5 into 0x7F0000FF.
    bytes[4 + 4 + 1 + 4 + 8] = 0xFF;
    bytes[4 + 4 + 1 + 4 + 8 + 3] = 0x7F;
    scratch.WriteBytes(bytes);
    ASSERT_EQ(file.Open(scratch.Path()), 1);
    EXPECT_EQ(terrain.ReadTextureSet(file), 0);
    // The failed read doesn't fall back on the set loaded before: index 10 had type 0 a moment ago
    // and now has none.
    EXPECT_EQ(terrain.GetGroundType(0.0f, 0.0f), -1);
}

// Loads a smaller terrain with other water and weather into a map and then the plain level over
// it. Anything left from the first level, such as water levels or planes, would make the reused
// map differ from one that loaded the plain level alone.
TEST_F(LevelFileTest, TheTerrainStateDoesNotDependOnTheLevelBefore) {
    LevelSource other = FullLevel(0.70f);
    other.terrain.verticesX = 3;
    other.terrain.verticesY = 3;
    // The vertex list must match 3 x 3, so it is cut to the first 9 of the 24 vertices.
    other.terrain.vertices.resize(9);
    other.terrain.waterLevels = {{4, 9.0f}};
    other.terrain.weather[1] = 1.0f;
    LevelSource plain = FullLevel(0.67f);
    LevelMap fresh, reused;
    ASSERT_EQ(Load(fresh, BuildLevelFile(plain)), 1);
    ASSERT_EQ(Load(reused, BuildLevelFile(other)), 1);
    ASSERT_EQ(Load(reused, BuildLevelFile(plain)), 1);
    EXPECT_EQ(fresh.GetTerrain()->ComputeChecksum(), reused.GetTerrain()->ComputeChecksum());
    EXPECT_EQ(reused.GetTerrain()->m_WeatherValue2, 33.0f);
    for (float x : {0.5f, 3.3f, 9.9f})
        EXPECT_EQ(fresh.GetTerrain()->GetHeight(x, 2.2f), reused.GetTerrain()->GetHeight(x, 2.2f));
}

// What the game takes from a level, whatever the file's version: every record's bytes, the
// categories, the name table and the terrain's state.
std::string Digest(LevelMap& map, bool withHeader) {
    std::string d;
    auto add = [&d](const void* p, size_t n) { d.append(static_cast<const char*>(p), n); };
    auto word = [&add](uint32_t w) { add(&w, 4); };
    if (withHeader) {
        // A string can't be built from a null pointer, so an empty text replaces a null one.
        const std::string name(map.m_Name.GetNarrow() ? map.m_Name.GetNarrow() : "");
        d += name + "|";
        word(map.m_DisplayNameTextId), word(map.m_PlayerCount), word(map.m_HeaderWord6);
        word(map.m_FlagWord);
        add(map.m_Thumbnail, sizeof map.m_Thumbnail);
    }
    word(map.m_StoredColor1.packed), word(map.m_StoredColor2.packed);
    add(map.m_StoredValues, 12);
    word(map.m_FogColor.packed);
    add(&map.m_FogShadeBase, 4);
    word(map.m_NameTable.GetCount());
    auto records = [&](const auto& array) {
        word(array.m_Count);
        for (uint32_t i = 0; i < array.m_Count; ++i) {
            // The buffer is cleared for each record, so bytes that Encode doesn't write are 0 in
            // both digests. A record type whose encoded form is longer than 128 bytes would need a
            // larger buffer.
            uint8_t bytes[128] = {};
            array.m_pRecords[i].Encode(bytes);
            add(bytes, sizeof bytes);
        }
    };
    records(map.m_Players), records(map.m_Units), records(map.m_Buildings);
    records(map.m_Objects), records(map.m_StaticObjects), records(map.m_MagicObjects);
    records(map.m_Effects), records(map.m_MapSounds), records(map.m_StaticObjects2);
    records(map.m_PairedObjects), records(map.m_ScriptWaypoints), records(map.m_Markers61);
    records(map.m_SpawnPoints), records(map.m_StartPositions), records(map.m_Markers70);
    records(map.m_SpareRecords), records(map.m_Lights), records(map.m_ForestAlerts);
    records(map.m_CameraWaypoints);
    word(map.m_CameraPaths.m_Count);
    for (int32_t i = 0; i < 4; ++i) {
        const PathingCategory* c = map.GetPathingCategory(i);
        add(&c->m_FirstValue, 4), add(&c->m_SecondValue, 4), word(c->m_HasSectors);
        // 99 stands for a null pointer, which keeps a missing bit array or sector map apart from
        // an empty one with count 0. It works as long as the test data has no real count of 99.
        word(c->m_pBitArray ? c->m_pBitArray->GetBitCount() : 99);
        word(map.GetSectorMap(i) ? map.GetSectorMap(i)->GetSectorCount() : 99);
        word(map.GetPassabilityGrid(i)->m_Width);
    }
    word(map.GetSectorValueCount());
    const float value = map.GetSectorValue(0);
    add(&value, 4);
    const Terrain* t = map.GetTerrain();
    word(t ? t->ComputeChecksum() : 0);
    if (t) {
        add(&t->m_RainLevel, 4), add(&t->m_WeatherValue2, 4), word(t->m_Precipitation);
        word(t->m_LightColor1.packed), add(&t->m_CloudDirection, 12);
    }
    return d;
}

// Writes the same content once in an old layout and once as a 0.70 file in which everything the
// old version can't store is replaced by its default. Both must load into the same state. A
// default changed in a reader has to be changed here as well.
TEST_F(LevelFileTest, OlderFilesLoadIntoTheStateOfTheirConvertedContent) {
    const float versions[] = {0.59f, 0.60f, 0.61f, 0.62f, 0.63f, 0.64f, 0.65f, 0.66f};
    for (float v : versions) {
        SCOPED_TRACE(v);
        LevelSource old = FullLevel(v);
        old.spawnPoints.records[0].m_Word28 = 77;
        old.spawnPoints.records[0].m_Word32 = 3;
        old.forestAlerts.present = true;
        old.forestAlerts.records.resize(2);
        old.thumbnail32.assign(128 * 128, 0);
        // The old thumbnail has 32 bits per pixel with red in the top byte, then green and blue.
        // Red 0xFF becomes 31 in the upper five bits, 0xF800; green 0xFF becomes 63 in the middle
        // six, 0x07E0. The 0x80 in the lowest byte of the second pixel leaves no trace.
        old.thumbnail32[0] = 0xFF000000;             // red: 0xF800
        old.thumbnail32[128 * 128 - 1] = 0x00FF0080; // green: 0x07E0
        for (TerrainVertexSource& vertex : old.terrain.vertices) vertex.flags &= 0xCFFFF003u;

        // The same content as a 0.70 file holds it after conversion.
        LevelSource converted = old;
        converted.version = 0.70f;
        converted.fogColor = K_Color(0.25f, 0.5f, 0.5f, 0.3f).packed;
        converted.fogShadeBase = 0.3f;
        converted.magicObjects.present = false;
        converted.hasCameraPaths = false;
        converted.terrain.precipitation = 0;
        // Each condition names the first version that stores the value. At 0.65 the four weather
        // values still come from these defaults; at 0.66 they are read from the file.
        if (v < 0.66f) {
            const float defaults[4] = {100.0f, 10.0f, 0.0f, 100.0f};
            std::memcpy(converted.terrain.weather, defaults, sizeof defaults);
        }
        SpawnPointRecord& spawn = converted.spawnPoints.records[0];
        if (v < 0.62f) spawn.m_Word28 = 5;
        // The bound includes 0.62, unlike the line above. A 0.62 file therefore keeps its m_Word28
        // of 77 but gets -1 for the other two words, and from 0.63 on all three are read.
        if (v <= 0.62f) spawn.m_Word32 = spawn.m_Word36 = -1;
        if (v < 0.64f) converted.hasSectorValues = false;
        if (v < 0.60f) converted.forestAlerts.present = false;
        if (v < 0.61f) converted.cameraWaypoints.present = false;

        LevelMap oldMap, newMap;
        ASSERT_EQ(Load(oldMap, BuildLevelFile(old)), 1) << K_GetLastRefusal();
        ASSERT_EQ(Load(newMap, BuildLevelFile(converted)), 1) << K_GetLastRefusal();
        // Files below 0.65 have no header, so the name, header words and thumbnail are left out of
        // the comparison for them.
        EXPECT_EQ(Digest(oldMap, v >= 0.65f), Digest(newMap, v >= 0.65f));
        EXPECT_EQ(oldMap.m_SpawnPoints.m_pRecords[0].m_Word28, v < 0.62f ? 5u : 77u);
        if (v >= 0.65f) {
            EXPECT_EQ(oldMap.m_Thumbnail[0], 0xF800);
            EXPECT_EQ(oldMap.m_Thumbnail[128 * 128 - 1], 0x07E0);
        } else {
            // No header: the key name is the file's name.
            EXPECT_EQ(oldMap.m_KeyName, LevelText("level"));
            EXPECT_TRUE(oldMap.m_Name.IsEmpty());
        }
    }
}

// Tile textures handed out by a stand-in for the drawing side; the pointers are never used.
K_Texture* FakeTexture(const K_String& name) {
    static char s_Textures[4];
    return reinterpret_cast<K_Texture*>(&s_Textures[name.GetLength() % 4]);
}
// Counts for the whole process and isn't set back, so another test that installs CountAfterLoad
// would add to the same number.
int g_AfterLoadCalls = 0;
void CountAfterLoad(Terrain&, const K_SortedStringTable&) {
    ++g_AfterLoadCalls;
}

TEST_F(LevelFileTest, SimulationStateDoesNotDependOnTheDrawingSide) {
    const std::vector<uint8_t> bytes = BuildLevelFile(FullLevel(0.70f));
    LevelMap headless;
    // The first map is loaded before the hooks are installed, so it shows what a program without a
    // drawing side gets.
    ASSERT_EQ(Load(headless, bytes), 1);
    const TerrainPresentationHooks hooks = {FakeTexture, CountAfterLoad, nullptr};
    Terrain::SetPresentationHooks(&hooks);
    LevelMap drawn;
    const int loaded = Load(drawn, bytes);
    // The hooks are taken out before the result is asserted. They are shared by all terrains and
    // point to a local object, and a failing ASSERT leaves the function at once, so the order
    // below would otherwise leave a dangling pointer for later tests.
    Terrain::SetPresentationHooks(nullptr);
    ASSERT_EQ(loaded, 1);
    EXPECT_EQ(g_AfterLoadCalls, 1);
    const Terrain& a = *headless.GetTerrain();
    const Terrain& b = *drawn.GetTerrain();
    // Vertex (1, 0) has tile name index 1, which is in the table, so the hook supplies a texture
    // for it. Without hooks the same vertex has none.
    EXPECT_EQ(a.GetVertex(1, 0)->m_pTileTexture, nullptr);
    EXPECT_NE(b.GetVertex(1, 0)->m_pTileTexture, nullptr);
    EXPECT_EQ(b.GetVertex(3, 0)->m_pTileTexture, nullptr); // name index outside the table
    EXPECT_EQ(a.ComputeChecksum(), b.ComputeChecksum());
    // The segment runs down from above one corner of the 10 x 6 unit terrain to below the opposite
    // one, so it passes through the ground between them.
    const K_Vector3 from(-1.0f, -1.0f, 20.0f), to(11.0f, 7.0f, -20.0f);
    K_Vector3 hitA, hitB;
    EXPECT_EQ(a.IntersectSegment(from, to, &hitA, nullptr),
              b.IntersectSegment(from, to, &hitB, nullptr));
    EXPECT_EQ(hitA, hitB);
    // The samples include the edges at 0 and points just inside the far edges at 10 and 6, where a
    // cell lookup is most likely to go wrong.
    for (float x : {0.0f, 1.3f, 4.9f, 9.99f})
        for (float y : {0.0f, 2.5f, 5.9f}) {
            EXPECT_EQ(a.GetHeight(x, y), b.GetHeight(x, y));
            EXPECT_EQ(a.IsWaterAt(x, y, 1), b.IsWaterAt(x, y, 1));
            EXPECT_EQ(a.GetGroundType(x, y), b.GetGroundType(x, y));
        }
}

// A file of the old layout with every old block filled.
LevelSource OldLevel(float version) {
    LevelSource s = FullLevel(version);
    s.spawnPoints.records[0].m_Word28 = 77;
    s.markers70.present = true;
    s.markers70.records.resize(1);
    s.oldLightValue = 0.75f;
    s.oldLightColor = 0xFF112233;
    // The nine numbers are three directions of three components, so indices 0, 3 and 6 are the x
    // components of the first, second and third light.
    s.terrain.lightDirections[0] = 0.5f;
    s.terrain.lightDirections[3] = -1.0f;
    s.terrain.lightDirections[6] = 2.0f;
    s.terrain.lightColors[2] = 0xFF00FF00;
    s.oldPairsPresent = true;
    s.oldPairCount = 5;
    s.oldPairs = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}};
    s.oldGrids.resize(2);
    s.oldGrids[1].width = 2;
    s.oldGrids[1].height = 1;
    s.oldGrids[1].cells = {true, false};
    s.oldSectorMapsPresent = true;
    s.oldSectorMaps = {TwoSectorBlock()};
    s.oldBitArraysPresent = true;
    s.oldBitArrays = {std::vector<bool>(10), std::vector<bool>(11), std::vector<bool>(12),
                      std::vector<bool>(13), std::vector<bool>(14)};
    // Four entries for the readers before 0.58.
    if (version < 0.58f) {
        s.oldPairCount = 4;
        s.oldPairs.resize(4);
        s.oldBitArrays.resize(4);
    }
    return s;
}

// The oldest files stop at different points, and each version adds a block: start positions at
// 0.51, the markers at 0.52, the spare records at 0.53. From 0.54 the old pathing values are also
// used.
TEST_F(LevelFileTest, TheOldestFilesEndByVersion) {
    struct EndCase {
        float version;
        uint32_t startPositions, markers70, spare;
        bool mapped; // the old pathing values reach the categories
    };
    const EndCase cases[] = {{0.49f, 0, 0, 0, false}, {0.50f, 0, 0, 0, false},
                             {0.51f, 4, 0, 0, false}, {0.52f, 4, 1, 0, false},
                             {0.53f, 4, 1, 1, false}, {0.54f, 4, 1, 1, true},
                             {0.56f, 4, 1, 1, true}};
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.version);
        LevelSource s = OldLevel(c.version);
        s.oldPairCount = 4;
        s.oldPairs.resize(4);
        s.oldBitArrays.resize(4);
        LevelMap map;
        ASSERT_EQ(Load(map, BuildLevelFile(s)), 1) << K_GetLastRefusal();
        EXPECT_EQ(map.m_StartPositions.m_Count, c.startPositions);
        EXPECT_EQ(map.m_Markers70.m_Count, c.markers70);
        EXPECT_EQ(map.m_SpareRecords.m_Count, c.spare);
        EXPECT_EQ(map.m_SpawnPoints.m_pRecords[0].m_Word28, 5u);
        EXPECT_EQ(map.m_Objects.m_pRecords[0].m_Scale, K_Vector3(2, 2, 3)); // 64-byte records
        // With four entries the walker is the last one, pair {7, 8} with a bit array of 13 bits.
        // Before 0.54 the category keeps its reset values, 0 and an empty array.
        EXPECT_EQ(map.GetPathingCategory(3)->m_FirstValue, c.mapped ? 7.0f : 0.0f);
        EXPECT_EQ(map.GetPathingCategory(3)->m_pBitArray->GetBitCount(), c.mapped ? 13u : 0u);
        // Old sector maps are read and dropped.
        EXPECT_EQ(map.GetSectorMap(3)->GetSectorCount(), 0u);
        EXPECT_EQ(map.m_Lights.m_Count, 4u); // built, not read
        // A file cut before its version's end point fails.
        std::vector<uint8_t> bytes = BuildLevelFile(s);
        // The file ends exactly where its version's reader stops, so dropping a single byte is
        // enough to make the load fail. This would go unnoticed if the reader stopped earlier than
        // expected.
        bytes.pop_back();
        EXPECT_EQ(Load(map, bytes), 0);
    }
}

TEST_F(LevelFileTest, OldPathingEntriesGoToTheirCategoriesByName) {
    struct PathingCase {
        float version;
        uint32_t pairCount;        // written; the 0.57 reader takes 4, the 0.58 reader 5
        float ai, floater, walker; // first values
        uint32_t floaterBits;
    };
    // K = 4: climber, floater, horse, walker. K = 5: ai, climber, floater, horse, walker.
    const PathingCase cases[] = {{0.57f, 4, 0.0f, 3.0f, 7.0f, 11},
                                 {0.58f, 5, 1.0f, 5.0f, 9.0f, 12},
                                 {0.58f, 7, 1.0f, 5.0f, 9.0f, 12}};
    for (const PathingCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.version << " count " << c.pairCount);
        LevelSource s = OldLevel(c.version);
        s.oldPairCount = c.pairCount;
        s.oldPairs.resize(c.version == 0.57f ? 4 : 5);
        s.oldBitArrays.resize(c.version == 0.57f ? 4 : 5);
        // A group of 9 sets the stored light apart from the built default lights, whose groups are
        // 1 and 2.
        s.lights.records[0].m_Group = 9;
        LevelMap map;
        ASSERT_EQ(Load(map, BuildLevelFile(s)), 1) << K_GetLastRefusal();
        EXPECT_EQ(map.GetPathingCategory(0)->m_FirstValue, c.ai);
        EXPECT_EQ(map.GetPathingCategory(2)->m_FirstValue, c.floater);
        EXPECT_EQ(map.GetPathingCategory(2)->m_SecondValue, c.floater + 1.0f);
        EXPECT_EQ(map.GetPathingCategory(3)->m_FirstValue, c.walker);
        EXPECT_EQ(map.GetPathingCategory(2)->m_pBitArray->GetBitCount(), c.floaterBits);
        // The climber and horse entries leave nothing; category 1 is never named.
        EXPECT_EQ(map.GetPathingCategory(1)->m_FirstValue, 0.0f);
        EXPECT_EQ(map.GetPathingCategory(1)->m_pBitArray, nullptr);
        // The lights follow the old bit arrays.
        ASSERT_EQ(map.m_Lights.m_Count, 1u);
        EXPECT_EQ(map.m_Lights.m_pRecords[0].m_Group, 9u);
        EXPECT_EQ(map.m_StartPositions.m_Count, 4u);
    }
}

// Files of this age have no light records, so four lights are built from the old light value and
// colour and from the terrain's light data. The three blocks cover the terrain with one direction,
// with three, and no terrain at all.
TEST_F(LevelFileTest, DefaultLightsOfTheOldestFiles) {
    {
        // Below 0.56 the terrain keeps one direction for all three lights and no colours.
        LevelMap map;
        ASSERT_EQ(Load(map, BuildLevelFile(OldLevel(0.55f))), 1) << K_GetLastRefusal();
        ASSERT_EQ(map.m_Lights.m_Count, 4u);
        const LightRecord* l = map.m_Lights.m_pRecords;
        EXPECT_EQ(l[0].m_Type, 4u);
        EXPECT_EQ(l[0].m_Group, 1u);
        EXPECT_EQ(l[0].m_Colors[2], 0xFF112233u);
        // The parameter holds the bits of a float as an integer: 0.75 is 1.5 * 2^-1, which is
        // 0x3F400000 in single precision.
        EXPECT_EQ(l[0].m_Parameters[0], 0x3F400000u); // 0.75f
        const uint32_t groups[] = {1, 1, 2, 2};
        for (uint32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(l[i].m_NameIndex, 0xFFFFFFFFu);
            EXPECT_EQ(l[i].m_Group, groups[i]);
            if (i == 0) continue;
            EXPECT_EQ(l[i].m_Type, 3u);
            // Only the first direction, x = 0.5, is in the file at this version, so lights 1 to 3
            // share it and the other two source directions don't appear.
            EXPECT_EQ(l[i].m_Direction, K_Vector3(0.5f, 0.0f, 0.0f));
            EXPECT_EQ(l[i].m_Colors[0], 0u);
        }
        // The default light colours stay.
        EXPECT_EQ(map.GetTerrain()->m_LightColor1.packed, K_Color(0.75f, 0.75f, 0.75f).packed);
    }
    {
        // 0.56: light 1 from the terrain's third light, 2 from its first, 3 from its second.
        LevelMap map;
        ASSERT_EQ(Load(map, BuildLevelFile(OldLevel(0.56f))), 1) << K_GetLastRefusal();
        const LightRecord* l = map.m_Lights.m_pRecords;
        // The x values 2.0, 0.5 and -1.0 differ for each source light, so the changed order is
        // visible: terrain lights 3, 1, 2 become records 1, 2, 3. The colours must move with their
        // directions.
        EXPECT_EQ(l[1].m_Direction, K_Vector3(2.0f, 0.0f, 0.0f));
        EXPECT_EQ(l[1].m_Colors[0], 0xFF00FF00u);
        EXPECT_EQ(l[2].m_Direction, K_Vector3(0.5f, 0.0f, 0.0f));
        EXPECT_EQ(l[2].m_Colors[0], 0xFF808080u);
        EXPECT_EQ(l[3].m_Direction, K_Vector3(-1.0f, 0.0f, 0.0f));
        EXPECT_EQ(l[3].m_Colors[0], 0xFF202020u);
    }
    {
        LevelSource s = OldLevel(0.56f);
        s.hasTerrain = false;
        LevelMap map;
        ASSERT_EQ(Load(map, BuildLevelFile(s)), 1) << K_GetLastRefusal();
        // Without a terrain even the first light, which takes its values from the level and not
        // from the terrain, isn't built.
        EXPECT_EQ(map.m_Lights.m_Count, 0u);
    }
}

} // namespace
