#pragma once
// Writes pathing sector-map blocks as SectorMap::Load reads them, in either layout: the new one
// (areas and, optionally, both reachability matrices stored) and the old one (areas derived by
// the loader). Used by tests for their fixtures and by the level writer.
#include <cstdint>
#include <vector>

struct SectorMapSource {
    struct Portal {
        uint32_t neighbour = 0xFFFF;
        uint32_t word = 0;
        std::vector<uint16_t> values;
        uint32_t rectWord = 0;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0; // written only by sector versions with rectangles
    };
    struct Sector {
        int32_t version = 101; // 101, -2, or any other value for the old form
        uint32_t id = 0;
        uint32_t area = 0;
        float centre[3] = {0, 0, 0};
        uint8_t block[20] = {};
        uint32_t word = 0;
        uint32_t firstColumn = 0, endColumn = 0, firstRow = 0, endRow = 0;
        int32_t roadblockKey = -1; // written by version 101 only
        std::vector<Portal> portals;
    };
    struct Area {
        uint32_t version = 100;
        uint32_t id = 0;
        int32_t roadblockKey = -1;
        uint16_t flags = 1;
        std::vector<uint32_t> neighbours;
    };
    struct Run {
        uint16_t sector; // 0xFFFF for no sector
        uint8_t lengthMinusOne;
    };

    // New layout: first word 500000. Old layout: firstWord 0 writes the width alone; any value
    // of 500000 or more other than 500000 is written before the width.
    bool newLayout = true;
    uint32_t firstWord = 0;
    uint32_t width = 0, height = 0;
    std::vector<Sector> sectors;
    std::vector<Area> areas; // new layout only
    // New layout: when set, the two matrices are stored (live first, then static), each as
    // area count squared bits with bit a + s x n set when s reaches a.
    bool storeMatrices = false;
    std::vector<bool> liveMatrix, staticMatrix;
    uint32_t rowsWord = 0;
    std::vector<std::vector<Run>> rows;
};

std::vector<uint8_t> WriteSectorMapBlock(const SectorMapSource& source);

// Rows of runs from a grid of sector indexes (width x height, row after row, 0xFFFF for none):
// equal neighbours merge into runs of at most 256 cells.
std::vector<std::vector<SectorMapSource::Run>>
SectorRowsFromCells(uint32_t width, uint32_t height, const std::vector<uint16_t>& cells);
