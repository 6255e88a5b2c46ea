#pragma once
// The world's draw passes in the running game's frame (AppStateDispatcher::RenderGameFrame calls
// them in their places): the terrain's cull before the scene, the ground with the water's
// animation frame, and the water after the projectiles. Nothing is drawn before a game is set
// up or while the rasterizer is down; the terrain's vertex buffers are made on the first frame
// that draws.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"

#include <cstdint>

class ModelSystem;

void WorldRenderCull();
void WorldRenderGround(uint32_t frameTime, uint32_t globalLod);
void WorldRenderWater();
// The units' and the buildings' frame passes: the drawn poses for the frame, then (at global
// detail 1 or more) the units' shadows, the opaque building copies and units, the see-through
// units and building copies. The local view (the local player
// and its fog) comes from the selection manager and the fog of war.
void WorldRenderUnits(uint32_t frameTime, uint32_t gameTime, uint32_t globalLod);
// The units' drawing and the buildings' drawn copies made ready at start-up with the game's
// model system and archives, with the speech and building hooks the simulation calls; undone
// at shutdown.
int InstallUnitDrawing(ModelSystem& models, const K_List<K_ArchiveNode*>* pArchives);
void RemoveUnitDrawing();
// Frees the terrain's vertex buffers (before the rasterizer shuts down).
void RemoveWorldRenderWiring();
