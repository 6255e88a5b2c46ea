#pragma once
// How many pathing categories a level carries: the level map keeps one passability grid and
// sector map per category, and the path-finder table one finder per category.
#include <cstdint>

constexpr uint32_t kPathingCategoryCount = 4;
