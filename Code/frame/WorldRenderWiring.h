#pragma once
// The world's draw passes in the running game's frame (AppStateDispatcher::RenderGameFrame calls
// them in their places): the terrain's cull before the scene, the ground with the water's
// animation frame, and the water after the projectiles. Nothing is drawn before a game is set
// up or while the rasterizer is down; the terrain's vertex buffers are made on the first frame
// that draws.
#include <cstdint>

void WorldRenderCull();
void WorldRenderGround(uint32_t frameTime, uint32_t globalLod);
void WorldRenderWater();
// The units' frame passes: their drawn poses for the frame, then (at global detail 1 or more)
// their shadows, the opaque units and the see-through ones. The local view (the local player
// and its fog) comes from the selection manager and the fog of war.
void WorldRenderUnits(uint32_t frameTime, uint32_t gameTime, uint32_t globalLod);
// The units' drawing made ready at start-up with the game's model system and archives, and
// the speech hook the units call; undone at shutdown.
int InstallUnitDrawing();
void RemoveUnitDrawing();
// Frees the terrain's vertex buffers (before the rasterizer shuts down).
void RemoveWorldRenderWiring();
