#pragma once
// The drawing side of the level's terrain: tile textures (every numbered variant collapsed to 00
// at low detail), the ground and water materials with the water pattern, the terrain light, the
// terrain archive of the texture set and the view test the terrain culls with. Installed into the
// terrain's presentation hooks by the game; nothing here changes what the simulation reads.
#include <cstdint>

class Terrain;

// Installs the hooks; globalLod is the detail option 0..4 the tile names are chosen by.
void InstallTerrainPresentation(uint32_t globalLod);
// Removes the hooks and frees what the last load took (materials, light, archive).
void RemoveTerrainPresentation();
