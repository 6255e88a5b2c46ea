#include "frame/WorldRenderWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "render/TerrainRender.h"
#include "render/UnitDrawing.h"
#include "render/VisualBuilding.h"
#include "buildings/BuildingSeams.h"
#include "world/Weather.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitSeams.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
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

// The local player's view of the buildings' spots.
class GameBuildingSight : public VisualBuildingSight {
public:
    int GetLocalPlayer() override { return gSelectionManager.GetLocalPlayer(); }
    int IsSpotVisible(float x, float y, int owner) override {
        const int local = gSelectionManager.GetLocalPlayer();
        return !gFOW.IsEnabled() || local < 0 || owner == local ||
               gFOW.IsPointVisible(local, x, y);
    }
    float GetHumidity() override { return gWeather.m_Humidity; }
};
GameBuildingSight sGameBuildingSight;

// The buildings' drawn copies follow them; every other presentation call goes on as before.
class VisualBuildingPresentation : public BuildingPresentation {
public:
    void CreateVisualBuilding(Building* p) override {
        gVisualBuildingManager.CreateVisualBuilding(p);
    }
    void ReleaseVisualBuilding(Building* p) override { gVisualBuildingManager.ForgetBuilding(p); }
    void ReplaceVisualBuilding(Building* p) override { gVisualBuildingManager.MarkOwnerChanged(p); }
    void SetVisualOwnerColour(Building* p) override { gVisualBuildingManager.MarkOwnerChanged(p); }
    void StopSounds(Building* p) override { m_pNext->StopSounds(p); }
    void SetEffectGroup(Building* p, int a, int b) override { m_pNext->SetEffectGroup(p, a, b); }
    void ClearLocalSelection(Building* p) override { m_pNext->ClearLocalSelection(p); }
    void ForgetBuilding(Building* p) override { m_pNext->ForgetBuilding(p); }
    void PlayClanSound(int32_t a, int32_t b) override { m_pNext->PlayClanSound(a, b); }
    void AddIngameMessage(int32_t a) override { m_pNext->AddIngameMessage(a); }
    void InvalidateBuildingSight(int32_t a) override { m_pNext->InvalidateBuildingSight(a); }
    void UpdateSounds(Building* p) override { m_pNext->UpdateSounds(p); }
    void MinimapPing(Building* p) override { m_pNext->MinimapPing(p); }
    void TransformFinished(Building* p) override { m_pNext->TransformFinished(p); }
    void CannotAfford(Building* p, Unit* u, int a, int b) override {
        m_pNext->CannotAfford(p, u, a, b);
    }
    void UnitWentIn(Building* p, Unit* u) override { m_pNext->UnitWentIn(p, u); }
    void UnitCameOut(Building* p, Unit* u) override { m_pNext->UnitCameOut(p, u); }
    void SpawnEffect(Building* p, Unit* u) override { m_pNext->SpawnEffect(p, u); }
    int IsApplicationActive() override { return m_pNext->IsApplicationActive(); }
    void RunFramePasses(uint32_t t) override { m_pNext->RunFramePasses(t); }
    BuildingPresentation* m_pNext = nullptr;
};
VisualBuildingPresentation sVisualBuildings;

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
    gVisualBuildingManager.UpdateAll(frameTime);
    if (globalLod >= 1) gUnitDrawing.DrawShadows(int(globalLod));
    gVisualBuildingManager.DrawShadows();
    gVisualBuildingManager.DrawPass1();
    gUnitDrawing.DrawUnits();
    gUnitDrawing.DrawDeferredUnits();
    gVisualBuildingManager.DrawPass2();
}

int InstallUnitDrawing(ModelSystem& models, const K_List<K_ArchiveNode*>* pArchives) {
    using namespace worldrender_wiring;
    if (!gUnitDrawing.Init(&models, pArchives, &gDatLoader)) return 0;
    gUnitDrawing.SetSight(&sGameUnitSight);
    if (!gVisualBuildingManager.Init(&models, pArchives, &gDatLoader))
        return 0;
    gVisualBuildingManager.SetSight(&sGameBuildingSight);
    if (gBuildingSeams.m_pPresentation != &sVisualBuildings) {
        sVisualBuildings.m_pNext = gBuildingSeams.m_pPresentation;
        gBuildingSeams.m_pPresentation = &sVisualBuildings;
    }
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
    if (gBuildingSeams.m_pPresentation == &sVisualBuildings)
        gBuildingSeams.m_pPresentation = sVisualBuildings.m_pNext;
    gVisualBuildingManager.SetSight(nullptr);
    gVisualBuildingManager.Shutdown();
}

void RemoveWorldRenderWiring() {
    TerrainRender::Shutdown();
}
