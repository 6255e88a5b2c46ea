#pragma once
// Building type ids (rows of the building table) that the game's rules single out by id. The
// clan buildings come one type per clan (clans 0, 2, 3, 5); everything else about a building type
// comes from its row. Ids are the data file's: never renumber.
#include <cstdint>

constexpr int32_t kBuildingTypeLast = 110; // the highest id of the table

constexpr int32_t kBuildingTypeKeep = 5; // clan 0's
constexpr int32_t kBuildingTypeClan2Keep = 45;
constexpr int32_t kBuildingTypeClan3Keep = 29;
constexpr int32_t kBuildingTypeClan5Keep = 58;

constexpr int32_t kBuildingTypePeasantHut = 6; // clan 0's
constexpr int32_t kBuildingTypeClan2PeasantHut = 46;
constexpr int32_t kBuildingTypeClan3PeasantHut = 32;
constexpr int32_t kBuildingTypeClan5PeasantHut = 59;

// Stables keep horses in slots; clan 5's herd stable keeps a count of herd animals instead.
constexpr int32_t kBuildingTypeStable = 10; // clan 0's
constexpr int32_t kBuildingTypeClan2Stable = 49;
constexpr int32_t kBuildingTypeClan3Stable = 35;
constexpr int32_t kBuildingTypeHerdStable = 68;

// Watchtowers hold one occupant; clan 2's charges a lightning strike and is never damaged into
// a lower stage.
constexpr int32_t kBuildingTypeWatchtower = 13; // clan 0's
constexpr int32_t kBuildingTypeStrikeTower = 53;
constexpr int32_t kBuildingTypeClan3Watchtower = 39;
constexpr int32_t kBuildingTypeClan5Watchtower = 66;

// The docks, where units wait to be launched: the second is not ready while its owner has a
// charging unit.
constexpr int32_t kBuildingTypeDock = 3;
constexpr int32_t kBuildingTypeChargerDock = 31;

// Wells, where peasants draw water.
constexpr int32_t kBuildingTypeWell = 14; // clan 0's
constexpr int32_t kBuildingTypeClan2Well = 54;
constexpr int32_t kBuildingTypeClan3Well = 40;
constexpr int32_t kBuildingTypeClan5Well = 67;

constexpr int32_t kBuildingTypeCryp = 43; // binds three units, one per player

// The expansion's storage buildings.
constexpr int32_t kBuildingTypeFirstExpansionStorage = 84;
constexpr int32_t kBuildingTypeLastExpansionStorage = 87;
