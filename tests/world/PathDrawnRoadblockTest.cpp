// Passability grids drawn as text with roadblocks by letter, derived into sector maps and loaded
// as the game loads them: each roadblock's cells lie in sectors of its key only, and with any
// set of roadblocks closed CanReach between open cells equals a flood over the cells left open.
#include "formats/SectorMapDerive.h"
#include "k_standard/K_File.h"
#include "support/TempDir.h"
#include "world/SectorMap.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace path_drawn_roadblock_test {

// 4-connected labels of the cells that are passable and not of a closed key; -1 elsewhere.
std::vector<int> FloodOpenCells(const DrawnPassability& d) {
    // Two open cells can reach each other exactly when their labels are equal, which is what the
    // random test compares with CanReach.
    const uint32_t w = d.width, h = d.height;
    // A closed key blocks its cells although they are passable. Cells without a roadblock hold -1,
    // which matches no letter's key, as those run from 1 for a to 26 for z.
    auto open = [&](uint32_t c) {
        if (!d.passable[c]) return false;
        for (int32_t key : d.closedKeys)
            if (d.roadblocks[c] == key) return false;
        return true;
    };
    // Here -1 means both not open and not yet visited; the scan below tells them apart by asking
    // open first.
    std::vector<int> label(size_t(w) * h, -1);
    int next = 0;
    for (uint32_t start = 0; start < w * h; ++start) {
        if (!open(start) || label[start] >= 0) continue;
        std::vector<uint32_t> stack = {start};
        label[start] = next;
        while (!stack.empty()) {
            const uint32_t c = stack.back();
            stack.pop_back();
            const uint32_t x = c % w, y = c / w;
            // At an edge the neighbour is the cell itself, which is already labelled and so
            // skipped. With width 10, cell 10 starts row 1; plain c - 1 would give 9, the far end
            // of row 0.
            const uint32_t around[4] = {x > 0 ? c - 1 : c, x + 1 < w ? c + 1 : c,
                                        y > 0 ? c - w : c, y + 1 < h ? c + w : c};
            for (uint32_t n : around)
                if (open(n) && label[n] < 0) {
                    // Labelled when pushed, not when popped, so no cell enters the stack twice.
                    label[n] = next;
                    stack.push_back(n);
                }
        }
        ++next;
    }
    return label;
}

// Takes the drawing through derivation, the written block and the loader, so the tests query a map
// read back from a file. Returns false if deriving, opening or loading fails.
bool LoadDrawn(const DrawnPassability& drawn, const testing_support::ScratchFile& scratch,
               SectorMap& map) {
    SectorMapSource source;
    if (!DeriveSectorMap(drawn.width, drawn.height, drawn.passable, drawn.roadblocks, source))
        return false;
    scratch.WriteBytes(WriteSectorMapBlock(source));
    K_File file;
    if (!file.Open(scratch.Path()) || !map.Load(file)) return false;
    // The derived source is not given the closed keys, so they are applied to the loaded map,
    // where roadblocks start open.
    for (int32_t key : drawn.closedKeys) map.SetRoadblockOpen(key, 0);
    return true;
}

// Cells are two units wide, so the centre lies one unit in: cell 14 at width 10 is column 4, row
// 1, giving (9, 3).
K_Vector3 CellCentre(uint32_t cell, uint32_t width) {
    return K_Vector3(2.0f * float(cell % width) + 1.0f, 2.0f * float(cell / width) + 1.0f, 0.0f);
}

TEST(PathDrawnRoadblock, AGateDrawnByLetterOpensAndClosesTheWayThroughIt) {
    // Two rooms joined only through roadblock a, which leads on through roadblock b.
    const std::vector<std::string> rows = {"....##....", "....ab....", "....##...."};
    testing_support::ScratchFile scratch("gate.bin");
    DrawnPassability drawn;
    std::string error;
    ASSERT_TRUE(ReadDrawnPassability(rows, drawn, error)) << error;
    // Cells are indexed as x + y * width, so the letter a in column 4 of the middle row is cell
    // 14.
    EXPECT_EQ(drawn.roadblocks[4 + 1 * 10], 1);
    EXPECT_EQ(drawn.roadblocks[5 + 1 * 10], 2);
    EXPECT_TRUE(drawn.closedKeys.empty());
    SectorMap map;
    ASSERT_TRUE(LoadDrawn(drawn, scratch, map));
    const K_Vector3 left(1.0f, 1.0f, 0.0f), right(19.0f, 1.0f, 0.0f);
    const uint32_t sectorA = map.FindSector(9.0f, 3.0f), sectorB = map.FindSector(11.0f, 3.0f);
    ASSERT_NE(sectorA, kNoSector);
    ASSERT_NE(sectorB, kNoSector);
    EXPECT_EQ(map.GetSector(sectorA)->m_RoadblockKey, 1);
    EXPECT_EQ(map.GetSector(sectorB)->m_RoadblockKey, 2);
    // Neighbouring cells of different keys must not share an area, or one gate could not close
    // without the other.
    EXPECT_NE(map.GetArea(sectorA), map.GetArea(sectorB));
    EXPECT_EQ(map.GetSector(map.FindSector(1.0f, 1.0f))->m_RoadblockKey, -1);
    EXPECT_EQ(map.CanReach(left, right), 1);
    struct Case {
        int32_t key;
        int open;
        int reach;
    };
    // The steps build on each other. After 2 and then 1 are closed, opening 2 alone still gives no
    // way through, since 1 stays closed; only the last step restores it.
    const Case steps[] = {{1, 0, 0}, {1, 1, 1}, {2, 0, 0}, {1, 0, 0}, {2, 1, 0}, {1, 1, 1}};
    for (const Case& c : steps) {
        map.SetRoadblockOpen(c.key, c.open);
        EXPECT_EQ(map.CanReach(left, right), c.reach) << c.key << " " << c.open;
        // The static answer ignores roadblock state, so it must stay 1 through every step, even
        // while CanReach gives 0.
        EXPECT_EQ(map.AreasConnectedStatic(map.GetArea(map.FindSector(1.0f, 1.0f)),
                                           map.GetArea(map.FindSector(19.0f, 1.0f))),
                  1);
    }
}

TEST(PathDrawnRoadblock, ReachWithClosedRoadblocksMatchesAFloodOverOpenCells) {
    testing_support::ScratchFile scratch("random.bin");
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        // Seeding from the loop index lets a failing map be built again from the seed in the
        // trace.
        std::mt19937 random(seed);
        const uint32_t w = 20 + uint32_t(random() % 30), h = 20 + uint32_t(random() % 30);
        std::vector<std::string> rows(h, std::string(w, '.'));
        for (std::string& row : rows)
            for (char& c : row)
                if (random() % 100 < 30) c = '#';
        // Roadblock rectangles a..e, some drawn in capitals (closed); later ones overdraw.
        for (int k = 0; k < 8; ++k) {
            // Five letters over eight patches make keys repeat, in separate places and in both
            // cases; one capital closes the key everywhere. A letter drawn over '#' makes that
            // cell passable.
            const char letter = char((random() % 2 ? 'A' : 'a') + random() % 5);
            const uint32_t x0 = uint32_t(random() % w), y0 = uint32_t(random() % h);
            for (uint32_t y = y0; y < std::min(h, y0 + 1 + uint32_t(random() % 6)); ++y)
                for (uint32_t x = x0; x < std::min(w, x0 + 1 + uint32_t(random() % 6)); ++x)
                    rows[y][x] = letter;
        }
        DrawnPassability drawn;
        std::string error;
        ASSERT_TRUE(ReadDrawnPassability(rows, drawn, error)) << error;
        SectorMap map;
        ASSERT_TRUE(LoadDrawn(drawn, scratch, map));
        for (uint32_t c = 0; c < w * h; ++c) {
            const K_Vector3 p = CellCentre(c, w);
            const uint32_t sector = map.FindSector(p.x, p.y);
            // A passable cell has a sector even when its roadblock is closed: closing changes
            // reach, not the sectors.
            ASSERT_EQ(sector != kNoSector, bool(drawn.passable[c])) << c;
            if (sector != kNoSector) {
                ASSERT_EQ(map.GetSector(sector)->m_RoadblockKey, drawn.roadblocks[c]) << c;
            }
        }
        const std::vector<int> label = FloodOpenCells(drawn);
        for (int i = 0; i < 3000; ++i) {
            const uint32_t a = uint32_t(random() % (w * h)), b = uint32_t(random() % (w * h));
            // Only pairs with both ends open are compared; blocked cells and cells of closed keys
            // have no label. The same cell drawn twice must reach itself.
            if (label[a] < 0 || label[b] < 0) continue;
            ASSERT_EQ(map.CanReach(CellCentre(a, w), CellCentre(b, w)) != 0, label[a] == label[b])
                << a << " to " << b;
        }
    }
}

TEST(PathDrawnRoadblock, DrawingsThatAreNotGridsAreRefused) {
    struct Case {
        std::vector<std::string> rows;
        const char* error;
    };
    // The sizes sit just outside the limits: no rows, 257 wide, 257 high. Width is set by the
    // first row, rows are counted from one in the message, and a digit is refused like any other
    // sign.
    const Case cases[] = {
        {{}, "the map must be 1 to 256 cells a side"},
        {{std::string(257, '.')}, "the map must be 1 to 256 cells a side"},
        {std::vector<std::string>(257, "."), "the map must be 1 to 256 cells a side"},
        {{"...", "..", "..."}, "row 2 is not 3 cells wide"},
        {{"..?."}, "cells are '.' (passable) or '#' (blocked), or a letter (a roadblock)"},
        {{"..1."}, "cells are '.' (passable) or '#' (blocked), or a letter (a roadblock)"},
    };
    for (const Case& c : cases) {
        DrawnPassability drawn;
        std::string error;
        EXPECT_FALSE(ReadDrawnPassability(c.rows, drawn, error));
        EXPECT_EQ(error, c.error);
    }
    // Capitals close their key, whichever cell of it they are drawn in.
    DrawnPassability drawn;
    std::string error;
    ASSERT_TRUE(ReadDrawnPassability({"zZ.b", "c.Bq"}, drawn, error)) << error;
    // Each closed key is listed once and in ascending order, though Z is drawn in the row above B.
    EXPECT_EQ(drawn.closedKeys, (std::vector<int32_t>{2, 26}));
    // Rows are stored from the bottom up: the last string, "c.Bq", fills cells 0 to 3 as 3, -1, 2,
    // 17, and "zZ.b" follows. Small and capital letters give the same key.
    EXPECT_EQ(drawn.roadblocks, (std::vector<int32_t>{3, -1, 2, 17, 26, 26, -1, 2}));
}

} // namespace path_drawn_roadblock_test
