// The level map: its state after construction, reset and clear, the pathing-category lookups,
// the flagged-cell count, and the roadblock part of a saved game (bytes and read-back).
#include "formats/SectorMapWriter.h"
#include "k_standard/K_File.h"
#include "support/TempDir.h"
#include "world/LevelMap.h"
#include "world/SectorMap.h"
#include "world/Terrain.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using testing_support::ScratchFile;
// Marks a fixture cell that belongs to no sector.
constexpr uint16_t kNoCell = 0xFFFF;

K_String Narrow(const char* text) {
    K_String s;
    s.SetNarrow(text);
    return s;
}

// 6 x 3 cells: sectors 0-1-2 in a chain through portals, sector 1 the roadblock (key 7), sector 3
// apart.
std::vector<uint8_t> SectorBlock() {
    SectorMapSource src;
    src.width = 6;
    src.height = 3;
    src.rows = SectorRowsFromCells(
        6, 3,
        {0, 0, 1, 1, 2, 2, 0, kNoCell, 1, kNoCell, 2, 3, kNoCell, kNoCell, 3, 3, kNoCell, kNoCell});
    // Each row holds first column, end column, first row and end row, with the ends exclusive:
    // sector 3 spans columns 2 to 5 and rows 1 to 2. Its rectangle overlaps those of sectors 1 and
    // 2, so only the cell rows above tell which sector holds a cell.
    const uint32_t rect[4][4] = {{0, 2, 0, 2}, {2, 4, 0, 2}, {4, 6, 0, 3}, {2, 6, 1, 3}};
    for (uint32_t i = 0; i < 4; ++i) {
        SectorMapSource::Sector s;
        s.id = i;
        s.area = i;
        s.firstColumn = rect[i][0];
        s.endColumn = rect[i][1];
        s.firstRow = rect[i][2];
        s.endRow = rect[i][3];
        src.sectors.push_back(s);
        SectorMapSource::Area a;
        a.id = i;
        src.areas.push_back(a);
    }
    // A portal names only its far side, so each link below is entered from both sectors, and the
    // area neighbours mirror the same chain.
    auto portal = [](uint32_t neighbour) {
        SectorMapSource::Portal p;
        p.neighbour = neighbour;
        return p;
    };
    src.sectors[0].portals = {portal(1)};
    src.sectors[1].portals = {portal(0), portal(2)};
    src.sectors[2].portals = {portal(1)};
    // Sector 1 is the only link between sectors 0 and 2, so closing key 7 cuts them off from each
    // other.
    src.sectors[1].roadblockKey = 7;
    src.areas[1].roadblockKey = 7;
    src.areas[0].neighbours = {1};
    src.areas[1].neighbours = {0, 2};
    src.areas[2].neighbours = {1};
    return WriteSectorMapBlock(src);
}

// Categories 0, 2 and 3 get the fixture as the level loader would give it; category 2 keeps a
// has-sectors flag of 0.
void GiveSectors(LevelMap& map) {
    // This has to come first: a map that is only constructed has no sector maps to load into. The
    // reset gives category 1 none either, which is why the loop skips it.
    map.ResetPathingCategories();
    ScratchFile block("sectors.bin");
    block.WriteBytes(SectorBlock());
    for (int32_t i : {0, 2, 3}) {
        K_File file;
        // A failed ASSERT leaves only this helper, so the calling test would go on with a partly
        // filled map.
        ASSERT_EQ(file.Open(block.Path()), 1);
        ASSERT_EQ(map.GetSectorMap(i)->Load(file), 1);
        map.GetPathingCategory(i)->m_HasSectors = i != 2;
    }
}

// Lays the words out low byte first, whatever the host's byte order: 0x01020304 becomes 04 03 02
// 01.
std::vector<uint8_t> Words(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(4 * words.size());
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = uint8_t(words[i] >> (8 * b));
    return bytes;
}

TEST(LevelMapTest, ConstructionResetAndClear) {
    LevelMap map;
    EXPECT_EQ(map.m_FlagWord, 15);
    EXPECT_EQ(map.m_HeaderWord6, 1u);
    EXPECT_EQ(map.m_StoredColor2.packed, 0xFF26805Fu);
    EXPECT_EQ(map.m_StoredValues[2], 32u);
    EXPECT_EQ(map.m_FogShadeBase, 0.3f);
    ASSERT_NE(map.GetPathingCategory(3), nullptr);
    EXPECT_EQ(map.GetPathingCategory(3)->m_Index, -1);
    EXPECT_EQ(map.GetSectorMap(0), nullptr); // constructed, not reset: no objects
    EXPECT_EQ(map.GetPathingCategory(4), nullptr);
    EXPECT_EQ(map.GetPathingCategory(-1), nullptr);

    map.ResetPathingCategories();
    for (int32_t i = 0; i < 4; ++i) {
        const PathingCategory* c = map.GetPathingCategory(i);
        EXPECT_EQ(c->m_Index, i);
        EXPECT_EQ(c->m_Name, Narrow(kPathingCategoryNames[i]));
        // Category 1 gets a passability grid but no sector map, and only categories 2 and 3 get a
        // bit array.
        EXPECT_EQ(map.GetSectorMap(i) != nullptr, i != 1);
        EXPECT_NE(map.GetPassabilityGrid(i), nullptr);
        EXPECT_EQ(c->m_pBitArray != nullptr, i >= 2);
    }
    EXPECT_EQ(map.GetSectorMap(1), nullptr);
    EXPECT_EQ(map.GetSectorMap(0)->GetSectorCount(), 0u);
    EXPECT_EQ(map.GetObjectName(0), nullptr);

    // These values differ from the constructed state, so the checks after Clear show that it
    // really undoes them.
    map.m_Name = Narrow("Somewhere");
    map.m_FlagWord = 0x8000;
    map.m_Units.Allocate(3);
    map.SetTerrain(K_New<Terrain>());
    map.Clear();
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(map.GetSectorMap(i), nullptr);
        EXPECT_EQ(map.GetPassabilityGrid(i), nullptr);
    }
    // Clear does not lead back to the constructed state, where the lookup still gave a category.
    // With no categories left, even a valid keyword finds nothing.
    EXPECT_EQ(map.GetPathingCategory(0), nullptr);
    EXPECT_EQ(map.FindPathingCategory(Narrow("PATHING_CATEGORY_AI")), -1);
    EXPECT_EQ(map.m_Units.m_Count, 0u);
    EXPECT_EQ(map.GetTerrain(), nullptr);
    EXPECT_TRUE(map.m_Name.IsEmpty());
    EXPECT_EQ(map.m_FlagWord, 15);
    map.Clear(); // twice is harmless
}

TEST(LevelMapTest, FindPathingCategory) {
    LevelMap map;
    map.ResetPathingCategories();
    struct FindCase {
        const char* keyword;
        int32_t index;
    };
    // Matching ignores case but needs the whole keyword: the lower-case walker gives 3, while one
    // trailing space or an empty keyword gives -1.
    const FindCase cases[] = {
        {"PATHING_CATEGORY_AI", 0},       {"PATHING_CATEGORY_BUILDING_PLACEMENT", 1},
        {"pathing_category_walker", 3},   {"PATHING_CATEGORY_FLOATER", 2},
        {"PATHING_CATEGORY_HORSE", -1},   {"PATHING_CATEGORY_CLIMBER", -1},
        {"PATHING_CATEGORY_WALKER ", -1}, {"", -1},
    };
    for (const FindCase& c : cases)
        EXPECT_EQ(map.FindPathingCategory(Narrow(c.keyword)), c.index) << c.keyword;
    // The two old keywords are refused before any name is compared.
    map.GetPathingCategory(1)->m_Name = Narrow("PATHING_CATEGORY_HORSE");
    // Category 1 now bears this name and lookups ignore case, so -1 rather than 1 shows that the
    // refusal ignores case as well.
    EXPECT_EQ(map.FindPathingCategory(Narrow("pathing_category_horse")), -1);
}

TEST(LevelMapTest, FlaggedSectorCellsAreCountedInsideTheVertexGrid) {
    LevelMap map;
    GiveSectors(map);
    EXPECT_EQ(map.CountFlaggedSectorCells(0), 0.0f); // no terrain
    Terrain* pTerrain = K_New<Terrain>();
    ASSERT_EQ(pTerrain->Create(4, 2), 1); // 5 x 3 vertices, smaller than the 6 x 3 sector map
    pTerrain->ResizeVertexBits();
    // The map works on this very object, so bits set through pTerrain afterwards still count.
    map.SetTerrain(pTerrain);
    // Vertex (x, y) is bit x + 5 y. Sector 0 covers x 0-1, y 0-1; sector 1 x 2-3, y 0-1; sector
    // 2 x 4-5, y 0-2, which the vertex grid holds to x 4.
    for (uint32_t bit : {0u, 6u, 11u, 2u, 4u, 14u}) pTerrain->SetVertexBit(bit);
    struct CountCase {
        uint32_t sector;
        float count;
    };
    // Bits 0 and 6 are vertices (0, 0) and (1, 1), giving sector 0 its 2; bit 11 is (1, 2), below
    // its last row. Bits 4 and 14 fall to sector 2 and bit 2 to sector 1. Cell (1, 1) belongs to
    // no sector, so the count goes by the rectangle and not by the cell rows. Ids past the last
    // sector give 0.
    const CountCase cases[] = {{0, 2.0f}, {2, 2.0f}, {1, 1.0f}, {4, 0.0f}, {0xFFFFFFFF, 0.0f}};
    for (const CountCase& c : cases)
        EXPECT_EQ(map.CountFlaggedSectorCells(c.sector), c.count) << c.sector;
}

class RoadblockTest : public ::testing::Test {
protected:
    // The four categories' CanReach answers between the fixture's sectors.
    static std::vector<int> Answers(LevelMap& map) {
        // At two units to a cell these points lie in cells (0, 0), (2, 0), (4, 0) and (2, 2), one
        // in each of sectors 0 to 3.
        const K_Vector3 points[] = {{1, 1, 0}, {5, 1, 0}, {9, 1, 0}, {5, 5, 0}};
        // Ends up with 3 x 4 x 4 = 48 answers in a fixed order, so two maps can be compared whole.
        // Category 1 has no sector map to ask.
        std::vector<int> answers;
        for (int32_t c : {0, 2, 3})
            for (const K_Vector3& p : points)
                for (const K_Vector3& q : points)
                    answers.push_back(map.GetSectorMap(c)->CanReach(p, q));
        return answers;
    }
    // Returns -1 when the file cannot be created, to keep that apart from the 0 or 1 of the call
    // under test. Read does the same for a failed open.
    int Write(const LevelMap& map) {
        K_File file;
        if (!file.Create(m_File.Path())) return -1;
        return map.WriteRoadblockRegions(file);
    }
    int Read(LevelMap& map) {
        K_File file;
        if (!file.Open(m_File.Path())) return -1;
        return map.ReadRoadblockRegions(file);
    }
    ScratchFile m_File{"save.bin"};
};

TEST_F(RoadblockTest, NothingClosedWritesEmptyListsForCategoriesWithSectors) {
    LevelMap map;
    GiveSectors(map);
    // The expected words are the category count 4, then a flag for each category, followed by a
    // list length only where the flag is 1: (1, 0), (0), (0), (1, 0).
    ASSERT_EQ(Write(map), 1);
    // Category 1 has no sector map, category 2 no has-sectors flag.
    EXPECT_EQ(m_File.ReadBytes(), Words({4, 1, 0, 0, 0, 1, 0}));
    // A has-sectors flag without a sector map counts as none.
    map.GetPathingCategory(1)->m_HasSectors = 1;
    // The pointer is cleared right after the delete so that the category does not keep the address
    // of a freed sector map.
    K_Delete(map.GetPathingCategory(3)->m_pSectorMap);
    map.GetPathingCategory(3)->m_pSectorMap = nullptr;
    ASSERT_EQ(Write(map), 1);
    EXPECT_EQ(m_File.ReadBytes(), Words({4, 1, 0, 0, 0, 0}));
}

TEST_F(RoadblockTest, ClosedRoadblocksReadBackIntoAFreshLoad) {
    LevelMap saved;
    GiveSectors(saved);
    // Only category 3 is closed, so the file must show that each category keeps its own roadblock
    // state.
    saved.GetSectorMap(3)->SetRoadblockOpen(7, 0);
    const std::vector<int> closedAnswers = Answers(saved);
    ASSERT_EQ(Write(saved), 1);
    // The last three words are category 3: flag 1, one closed sector, sector index 1. The sector
    // is saved, not its key 7.
    EXPECT_EQ(m_File.ReadBytes(), Words({4, 1, 0, 0, 0, 1, 1, 1}));

    LevelMap loaded;
    GiveSectors(loaded);
    // Without this difference, the match after Read would prove nothing.
    EXPECT_NE(Answers(loaded), closedAnswers);
    ASSERT_EQ(Read(loaded), 1);
    EXPECT_EQ(Answers(loaded), closedAnswers);
    EXPECT_FALSE(loaded.GetSectorMap(3)->GetSector(1)->IsOpen());
    EXPECT_FALSE(loaded.GetSectorMap(3)->CanReach(K_Vector3(1, 1, 0), K_Vector3(9, 1, 0)));
    // Category 0 was saved with an empty list, so its way through sector 1 stays open.
    EXPECT_TRUE(loaded.GetSectorMap(0)->CanReach(K_Vector3(1, 1, 0), K_Vector3(9, 1, 0)));
}

TEST_F(RoadblockTest, SavedPartsThatDoNotFitTheLevel) {
    struct ReadCase {
        const char* name;
        std::vector<uint32_t> words;
        int result;
    };
    // A result of 0 means the part was refused. Sector 4 is past the fixture's 0 to 3; the short
    // list promises two sectors and holds one; the six-category case must consume 99 and 98 to
    // reach the last flag.
    const ReadCase cases[] = {
        {"no categories", {0}, 1},
        {"sector past the count", {4, 1, 1, 4}, 0},
        {"category without a sector map", {2, 0, 1, 1, 0}, 0},
        {"sector without a key: left alone", {4, 1, 1, 0, 0, 0, 0}, 1},
        {"category 4 and up: read, not applied", {6, 0, 0, 0, 0, 1, 2, 99, 98, 0}, 1},
        {"short list", {4, 1, 2, 1}, 0},
        {"short header", {4, 1}, 0},
        {"empty", {}, 0},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new map, so sectors closed by one cannot affect the next.
        LevelMap map;
        GiveSectors(map);
        m_File.WriteBytes(Words(c.words));
        EXPECT_EQ(Read(map), c.result);
        // Sector 0 is the one named by the keyless case, which must succeed without closing it.
        EXPECT_TRUE(map.GetSectorMap(0)->GetSector(0)->IsOpen());
    }
}

} // namespace
