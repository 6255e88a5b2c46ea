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
// The per-frame updates of the effects and decals (before the scene), the decals after the
// ground, the beams' frame update after the projectiles and their drawing after the particles.
void WorldRenderUpdateEffects(uint32_t frameTime);
void WorldRenderDecals();
void WorldRenderUpdateBeams(uint32_t frameTime);
void WorldRenderBeams();
// Frees the terrain's vertex buffers (before the rasterizer shuts down).
void RemoveWorldRenderWiring();
