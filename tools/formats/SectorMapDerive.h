#pragma once
// Derives a pathing sector map from a passability grid, as the level builder stores it for a
// category: rectangular sectors of at most 16 x 16 passable cells, a portal (with its border
// segment) between every two sectors that touch along an edge, areas as the connected sets of
// sectors, and the rows of runs. Also derives a passability grid from a terrain's slopes and
// water, and reads one drawn as text.
#include "formats/SectorMapWriter.h"

#include <cstdint>
#include <string>
#include <vector>

class Terrain;

constexpr uint32_t kDerivedSectorSide = 16;

// passable: width x height cells, bit x + y x width. False when the grid holds more sectors than
// a sector map can number, or its sides are outside 1..256.
bool DeriveSectorMap(uint32_t width, uint32_t height, const std::vector<bool>& passable,
                     SectorMapSource& out);

// The same with roadblocks: roadblocks holds each cell's roadblock key, -1 for none (empty: none
// anywhere). A sector never mixes keys and takes its cells' key. An area is a set of sectors of
// one key (or none) joined through portals; an area of a key carries it, and areas are
// neighbours where their sectors share a portal.
bool DeriveSectorMap(uint32_t width, uint32_t height, const std::vector<bool>& passable,
                     const std::vector<int32_t>& roadblocks, SectorMapSource& out);

// A passability grid drawn as text, one character a cell, top row first: '.' passable, '#'
// blocked, a letter a passable cell of a roadblock, 'a' to 'z' keys 1 to 26, drawn in capitals
// where the roadblock starts closed (a key with any capital cell is closed).
struct DrawnPassability {
    uint32_t width = 0, height = 0;
    std::vector<bool> passable;      // bottom row first, as the grid stores it
    std::vector<int32_t> roadblocks; // per cell: its key, -1 for none
    std::vector<int32_t> closedKeys; // ascending
};

// False, with the reason in error, for an empty or ragged drawing, one wider or taller than 256
// cells, or a character that is none of the above.
bool ReadDrawnPassability(const std::vector<std::string>& rows, DrawnPassability& out,
                          std::string& error);

// A point of the map in world units (two per cell), as a level's placements give it.
struct FootprintCentre {
    float x = 0.0f, y = 0.0f;
};

// Blocks every cell of a width x height grid that a square of half-size half (world units) round
// a centre overlaps; a square that only touches a cell's border leaves the cell as it was, and
// the parts of a square past the grid's edges block nothing. Centres that are not finite, and a
// half-size that is not above 0, block nothing.
void BlockFootprints(uint32_t width, uint32_t height, std::vector<bool>& passable,
                     const std::vector<FootprintCentre>& centres, float half);

// One cell per terrain cell: passable when both triangles' normals have z at least minNormalZ
// and, for land, no corner is under water (submerged), or, for water, every corner is.
std::vector<bool> DerivePassability(const Terrain& terrain, float minNormalZ, bool water);
