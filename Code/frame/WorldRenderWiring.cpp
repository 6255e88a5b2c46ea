#include "frame/WorldRenderWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "render/TerrainRender.h"
#include "world/LevelMap.h"
#include "world/Terrain.h"

namespace worldrender_wiring {

// The level's terrain when a game is running and the passes can draw.
Terrain* DrawableTerrain() {
    if (!gInGameMarker.IsSet() || !Rasterizer::IsReady()) return nullptr;
    Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    if (!pTerrain) return nullptr;
    if (!TerrainRender::IsReady() && !TerrainRender::Init()) return nullptr;
    return pTerrain;
}

} // namespace worldrender_wiring

void WorldRenderCull() {
    if (Terrain* pTerrain = worldrender_wiring::DrawableTerrain()) pTerrain->CullPatches();
}

void WorldRenderGround(uint32_t frameTime, uint32_t globalLod) {
    Terrain* pTerrain = worldrender_wiring::DrawableTerrain();
    if (!pTerrain) return;
    pTerrain->RenderGround();
    pTerrain->AnimateWater(frameTime, globalLod);
}

void WorldRenderWater() {
    if (Terrain* pTerrain = worldrender_wiring::DrawableTerrain()) pTerrain->RenderWater();
}

void RemoveWorldRenderWiring() {
    TerrainRender::Shutdown();
}
