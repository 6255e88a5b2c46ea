#include "frame/WorldRenderWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "render/TerrainRender.h"
#include "render/UnitDrawing.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "frame/Startup.h"
#include "models/ModelSystem.h"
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

// The local player's view of the units.
class GameUnitSight : public UnitDrawSight {
public:
    int GetLocalPlayer() override { return gSelectionManager.GetLocalPlayer(); }
    int IsUnitVisible(int player, Unit* pUnit) override {
        return !gFOW.IsEnabled() || gFOW.IsUnitVisible(player, pUnit);
    }
    float GetVisibility(float x, float y) override { return gFOW.GetShade(x, y); }
    int IsAllied(Unit* pUnit, int player) override { return pUnit->IsAlliedWith(player); }
};
GameUnitSight sGameUnitSight;

// Speech goes to the units' drawing; every other presentation call stays as it was.
class UnitSpeechPresentation : public CombatPresentation {
public:
    void PlayHit(Unit* a, int32_t b, const K_Vector3& c) override {
        m_pNext->PlayHit(a, b, c);
    }
    void PlayImpact(Unit* a, WorldObject* b, int32_t c, int32_t d, int32_t e, int f,
                    int32_t g) override {
        m_pNext->PlayImpact(a, b, c, d, e, f, g);
    }
    void PlaySpeech(Unit* pUnit, int32_t kind) override {
        gUnitDrawing.PlayUnitSpeech(kind, pUnit);
    }
    void AlertLocalPlayer(Unit* a, const K_Vector3& b) override {
        m_pNext->AlertLocalPlayer(a, b);
    }
    CombatPresentation* m_pNext = nullptr;
};
UnitSpeechPresentation sUnitSpeech;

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

void WorldRenderUnits(uint32_t frameTime, uint32_t gameTime, uint32_t globalLod) {
    if (!gInGameMarker.IsSet() || !Rasterizer::IsReady() || !gUnitDrawing.IsReady()) return;
    gUnitDrawing.UpdateFrame(frameTime, gameTime);
    if (globalLod >= 1) gUnitDrawing.DrawShadows(int(globalLod));
    gUnitDrawing.DrawUnits();
    gUnitDrawing.DrawDeferredUnits();
}

int InstallUnitDrawing() {
    using namespace worldrender_wiring;
    if (!gUnitDrawing.Init(&gModelSystem, &GetModelArchiveSearchList(), &gDatLoader)) return 0;
    gUnitDrawing.SetSight(&sGameUnitSight);
    if (gCombatSeams.m_pPresentation != &sUnitSpeech) {
        sUnitSpeech.m_pNext = gCombatSeams.m_pPresentation;
        gCombatSeams.m_pPresentation = &sUnitSpeech;
    }
    return 1;
}

void RemoveUnitDrawing() {
    using namespace worldrender_wiring;
    if (gCombatSeams.m_pPresentation == &sUnitSpeech) gCombatSeams.m_pPresentation = sUnitSpeech.m_pNext;
    gUnitDrawing.SetSight(nullptr);
    gUnitDrawing.Shutdown();
}

void RemoveWorldRenderWiring() {
    TerrainRender::Shutdown();
}
