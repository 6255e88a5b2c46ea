#include "frame/WorldRenderWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "frame/GameOptions.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/EffectManager.h"
#include "render/StatusMeters.h"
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

// The local view the effects, decals and meters answer to, refreshed every frame.
void WorldRenderUpdateEffects(uint32_t frameTime) {
    if (!gInGameMarker.IsSet()) return;
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    gDecalManager.SetLocalPlayer(local);
    gDecalManager.SetOptions(gGameOptions.GetMaturity(), gGameOptions.GetGlobalLOD());
    const Player* pLocal = gPlayerManager.GetPlayer(local);
    gStatusMeters.SetLocalClan(pLocal ? pLocal->GetClan() : -1);
    gEffectManager.Update(frameTime);
    gDecalManager.UpdateAll(frameTime);
}

void WorldRenderDecals() {
    if (gInGameMarker.IsSet() && Rasterizer::IsReady()) gDecalManager.DrawAll();
}

void WorldRenderUpdateBeams(uint32_t frameTime) {
    if (gInGameMarker.IsSet()) gBeamManager.Update(frameTime);
}

void WorldRenderBeams() {
    if (gInGameMarker.IsSet() && Rasterizer::IsReady()) gBeamManager.Render();
}

void RemoveWorldRenderWiring() {
    TerrainRender::Shutdown();
}
