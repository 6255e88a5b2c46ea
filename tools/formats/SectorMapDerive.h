#pragma once
// Derives a pathing sector map from a passability grid, as the level builder stores it for a
// category: rectangular sectors of at most 16 x 16 passable cells, a portal (with its border
// segment) between every two sectors that touch along an edge, areas as the connected sets of
// sectors, and the rows of runs. Also derives a passability grid from a terrain's slopes and
// water.
#include "formats/SectorMapWriter.h"

#include <cstdint>
#include <vector>

class Terrain;

constexpr uint32_t kDerivedSectorSide = 16;

// passable: width x height cells, bit x + y x width. False when the grid holds more sectors than
// a sector map can number, or its sides are outside 1..256.
bool DeriveSectorMap(uint32_t width, uint32_t height, const std::vector<bool>& passable,
                     SectorMapSource& out);

// One cell per terrain cell: passable when both triangles' normals have z at least minNormalZ
// and, for land, no corner is under water (submerged), or, for water, every corner is.
std::vector<bool> DerivePassability(const Terrain& terrain, float minNormalZ, bool water);
