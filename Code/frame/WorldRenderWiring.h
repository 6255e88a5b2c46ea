#pragma once
// The world's draw passes in the running game's frame (AppStateDispatcher::RenderGameFrame calls
// them in their places): the cameras' updates and the terrain's cull before the scene, the
// viewports, clear, bottom band and sky box that open it, the ground with the water's animation
// frame, the water after the projectiles, the script camera's bars near the end. Nothing is drawn
// before a game is set up or while the rasterizer is down; the terrain's vertex buffers are made
// on the first frame that draws. The cameras read the frame's rate, options and screen through
// the seam installed here.
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_List.h"

#include <cstdint>

class K_RateMeter;
class ModelSystem;

// The game and script cameras' updates; the terrain is culled again when either changed the
// view (and on the first frame).
void WorldRenderUpdateCameras(const K_RateMeter& frameRate);
void WorldRenderCull();
// Full viewport, clear to black, the game viewport, begin scene, the bottom band and the sky.
void WorldRenderBeginScene();
void WorldRenderGround(uint32_t frameTime, uint32_t globalLod);
void WorldRenderWater();
// The per-frame updates of the effects and decals (before the scene), the decals after the
// ground, the beams' frame update after the projectiles and their drawing after the particles.
void WorldRenderUpdateEffects(uint32_t frameTime);
void WorldRenderDecals();
void WorldRenderUpdateBeams(uint32_t frameTime);
void WorldRenderBeams();
// The weather's rain or snow in front of the camera, before the particles are drawn (its sound
// through the game's sound effects); the weather's lightning timing after the particles, its flash after the world, the script
// fade over everything (frame time).
void WorldRenderPrecipitation(uint32_t frameTime);
void WorldRenderWeather(uint32_t frameTime);
void WorldRenderFlash();
void WorldRenderFade(uint32_t frameTime);
void WorldRenderLetterbox();
// The interface (the console below the world's view, screens, texts, the pointer) draws over the
// whole screen: the full viewport until the frame ends.
void WorldRenderInterfaceViewport();
// After the present: the game viewport again.
void WorldRenderEndFrame();
// Frames drawn without the world (the front end, the in-game menus' own frames) use the whole
// screen: the game's last frame may have left its reduced viewport in place.
void WorldRenderReleaseViewport();
// The units' and the buildings' frame passes: the drawn poses for the frame, then (at global
// detail 1 or more) the units' shadows, the meters over the selected and hovered units, the
// opaque building copies and units, the see-through units and building copies. The local view (the local player
// and its fog) comes from the selection manager and the fog of war.
void WorldRenderUnits(uint32_t frameTime, uint32_t gameTime, uint32_t globalLod);
// The units' drawing and the buildings' drawn copies made ready at start-up with the game's
// model system and archives, with the speech and building hooks the simulation calls; undone
// at shutdown.
int InstallUnitDrawing(ModelSystem& models, const K_List<K_ArchiveNode*>* pArchives);
void RemoveUnitDrawing();
// Frees the terrain's vertex buffers (before the rasterizer shuts down).
void RemoveWorldRenderWiring();
