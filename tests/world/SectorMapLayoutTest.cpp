// A new-layout sector-map block laid out by hand from the block's field list (not by our
// writer), so that a layout fault shared by writer and reader shows, and the one line each
// refusal of the block reports: the file, the check and the byte offset.
#include "k_standard/K_File.h"
#include "k_standard/K_Refusal.h"
#include "support/TempDir.h"
#include "world/SectorMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sectormap_layout_test {

using Bytes = std::vector<uint8_t>;
using testing_support::ScratchFile;

void U32(Bytes& b, uint32_t value) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(value >> (8 * i)));
}
void U16(Bytes& b, uint16_t value) {
    b.push_back(uint8_t(value));
    b.push_back(uint8_t(value >> 8));
}
void F32(Bytes& b, float value) {
    uint32_t word;
    std::memcpy(&word, &value, 4);
    U32(b, word);
}

// 2 x 1 cells, two sectors (one cell each) joined by one portal each way, two areas, no stored
// matrices. Offsets: header 0 (five words), sector 0 at 20 and sector 1 at 128 (72 bytes of
// fields, a 16-byte portal with two values, a 20-byte rectangle), area 0 at 236 and area 1 at
// 258 (22 bytes each), the matrix flag at 280, the rows at 284 with the row's runs at 296.
Bytes Block() {
    Bytes b;
    U32(b, 500000); // new layout
    U32(b, 2);      // width
    U32(b, 1);      // height
    U32(b, 2);      // sector count
    U32(b, 2);      // area count
    for (uint32_t s = 0; s < 2; ++s) {
        U32(b, 101); // version: roadblock key and portal rectangles
        U32(b, s);   // id
        U32(b, s);   // area id
        U32(b, 1);   // portal count
        F32(b, 1.0f + 2.0f * float(s));
        F32(b, 1.0f);
        F32(b, 0.5f);
        for (uint8_t i = 0; i < 20; ++i) b.push_back(uint8_t(0x40 + 20 * s + i));
        U32(b, 0x11110000 + s);       // stored word
        U32(b, s);                    // first column
        U32(b, s + 1);                // end column
        U32(b, 0);                    // first row
        U32(b, 1);                    // end row
        U32(b, s ? 4u : 0xFFFFFFFFu); // roadblock key: sector 1 in roadblock 4
        U32(b, 1 - s);                // portal: neighbour
        U32(b, 0x22220000 + s);       // word
        U32(b, 2);                    // value count
        U16(b, uint16_t(5 + s));
        U16(b, uint16_t(50 + s));
        U32(b, 0x33330000 + s); // rectangle: word, x0, y0, x1, y1
        F32(b, 2.0f);
        F32(b, 0.0f);
        F32(b, 2.0f);
        F32(b, 2.0f);
    }
    for (uint32_t a = 0; a < 2; ++a) {
        U32(b, 100); // version
        U32(b, a);   // id
        U32(b, 1);   // neighbour count
        U32(b, a ? 4u : 0xFFFFFFFFu);
        U16(b, 1); // flags: open
        U32(b, 1 - a);
    }
    U32(b, 0);                             // no stored matrices
    U32(b, 0xABCD);                        // rows: leading word
    U32(b, 1);                             // row count
    U32(b, 6);                             // row 0 size
    b.insert(b.end(), {0, 0, 0, 1, 0, 0}); // sector 0 for one cell, sector 1 for one cell
    return b;
}

int LoadBytes(const Bytes& bytes, SectorMap& map, std::string* pName = nullptr) {
    ScratchFile scratch("level.sec");
    scratch.WriteBytes(bytes);
    K_String path;
    path.SetWide(scratch.Path());
    if (pName) *pName = testing_support::ShownPath(path.GetNarrow());
    K_File file;
    if (!file.Open(scratch.Path())) return -1;
    return map.Load(file);
}

TEST(SectorMapLayout, BlockLaidOutByHandReadsFieldByField) {
    const Bytes bytes = Block();
    ASSERT_EQ(bytes.size(), 302u);
    SectorMap map;
    ASSERT_EQ(LoadBytes(bytes, map), 1);
    EXPECT_EQ(map.GetWidth(), 2u);
    EXPECT_EQ(map.GetHeight(), 1u);
    ASSERT_EQ(map.GetSectorCount(), 2u);
    ASSERT_EQ(map.GetAreaCount(), 2u);
    for (uint32_t s = 0; s < 2; ++s) {
        const PathSector& sector = *map.GetSector(s);
        EXPECT_EQ(sector.m_Id, s);
        EXPECT_EQ(sector.m_AreaId, s);
        EXPECT_EQ(sector.m_Centre.x, 1.0f + 2.0f * float(s));
        EXPECT_EQ(sector.m_Centre.z, 0.5f);
        EXPECT_EQ(sector.m_Block[0], 0x40 + 20 * s);
        EXPECT_EQ(sector.m_Block[19], 0x40 + 20 * s + 19);
        EXPECT_EQ(sector.m_Word, 0x11110000 + s);
        EXPECT_EQ(sector.m_FirstColumn, s);
        EXPECT_EQ(sector.m_EndColumn, s + 1);
        EXPECT_EQ(sector.m_EndRow, 1u);
        EXPECT_EQ(sector.m_RoadblockKey, s ? 4 : -1);
        ASSERT_EQ(sector.m_PortalCount, 1u);
        EXPECT_EQ(sector.m_pPortals[0].m_Neighbour, 1 - s);
        EXPECT_EQ(sector.m_pPortals[0].m_Word, 0x22220000 + s);
        ASSERT_EQ(sector.m_pPortals[0].m_ValueCount, 2u);
        EXPECT_EQ(sector.m_pPortals[0].m_pValues[1], 50 + s);
        ASSERT_TRUE(sector.HasPortalRects());
        EXPECT_EQ(sector.m_pPortalRects[0].m_Word, 0x33330000 + s);
        EXPECT_EQ(sector.m_pPortalRects[0].m_Y1, 2.0f);
        const PathArea& area = *map.GetAreaRecord(s);
        EXPECT_EQ(area.m_RoadblockKey, s ? 4 : -1);
        EXPECT_EQ(area.m_Flags, 1);
        ASSERT_EQ(area.m_NeighbourCount, 1u);
        EXPECT_EQ(area.m_pNeighbours[0], 1 - s);
    }
    EXPECT_EQ(map.FindSector(1.0f, 1.0f), 0u);
    EXPECT_EQ(map.FindSector(3.0f, 1.0f), 1u);
    EXPECT_EQ(map.AreasConnected(0, 1), 1);
}

TEST(SectorMapLayout, RefusalNamesFileCheckAndOffset) {
    struct Case {
        const char* what;
        size_t at; // a word to overwrite, or the length to cut to when value is kCut
        uint32_t value;
        const char* check;
        int64_t offset;
    };
    constexpr uint32_t kCut = 0xC0C0C0C0;
    const Case cases[] = {
        {"width 0", 4, 0, "map width is 0 or too large", 4},
        {"height 300", 8, 300, "map height is 0 or too large", 8},
        {"sector count 65535", 12, 0xFFFF, "sector count is 65535 or more", 12},
        {"portal to sector 7", 20 + 72, 7, "portal leads to a sector beyond the sector count", 92},
        {"sector 1 ends at column 3", 128 + 56, 3, "sector's columns or rows lie outside the map",
         128 + 52},
        {"sector 1 in area 2", 128 + 8, 2, "sector's area is beyond the area count", 136},
        {"area 1 version 99", 258, 99, "area version is unknown", 258},
        {"area 1 id 0", 262, 0, "area id is not its index", 262},
        {"area 0 neighbour 5", 236 + 18, 5, "area neighbour is beyond the area count", 254},
        {"two rows for height 1", 288, 2, "row count is not the map's height", 288},
        {"row size 5", 292, 5, "row size is not a whole number of runs", 292},
        {"cut in the row count", 290, kCut, "sector map runs past the end of the file", 288},
    };
    for (const Case& c : cases) {
        Bytes bytes = Block();
        if (c.value == kCut) {
            bytes.resize(c.at);
        } else {
            for (int i = 0; i < 4; ++i) bytes[c.at + i] = uint8_t(c.value >> (8 * i));
        }
        K_ClearLastRefusal();
        SectorMap map;
        std::string name;
        EXPECT_EQ(LoadBytes(bytes, map, &name), 0) << c.what;
        EXPECT_EQ(K_GetLastRefusal(),
                  name + ": " + c.check + " (offset " + std::to_string(c.offset) + ")")
            << c.what;
    }
}

} // namespace sectormap_layout_test
