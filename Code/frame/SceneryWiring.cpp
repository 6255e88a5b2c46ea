#include "frame/SceneryWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/BuildingManager.h"
#include "frame/GlobalObjects.h"
#include "k_standard/K_Color.h"
#include "render/GameCamera.h"
#include "render/ObjectPresentation.h"
#include "render/VisualObject.h"
#include "units/SelectionManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/Weather.h"
#include "world/WorldSeams.h"

namespace scenery_wiring {

ModelSystemSeam sModels;
ModelSeam* spPreviousModels = nullptr;

// The local player's view of the objects' spots.
class GameObjectSight : public VisualObjectSight {
public:
    int IsSpotVisible(float x, float y) override {
        const int local = gSelectionManager.GetLocalPlayer();
        return !gFOW.IsEnabled() || local < 0 || gFOW.IsPointVisible(local, x, y);
    }
    float GetHumidity() override { return gWeather.m_Humidity; }
    int GetClimate() override { return GetTerrainSeam().GetClimate(); }
    ModelInstance* GetRiceModel(int look) override { return gObjectManager.GetRiceModel(look); }
};
GameObjectSight sObjectSight;

int Drawing() {
    return gInGameMarker.IsSet() && Rasterizer::IsReady() && gVisualObjectManager.IsReady();
}

} // namespace scenery_wiring

using namespace scenery_wiring;

int InstallSceneryDrawing(ModelSystem& models, const K_List<K_ArchiveNode*>* pArchives) {
    sModels.SetModelSystem(&models, pArchives);
    if (gWorldSeams.m_pModels != &sModels) {
        spPreviousModels = gWorldSeams.m_pModels;
        gWorldSeams.m_pModels = &sModels;
    }
    if (!gVisualObjectManager.Init()) return 0;
    gVisualObjectManager.SetSight(&sObjectSight);
    return 1;
}

void RemoveSceneryDrawing() {
    if (AreGlobalObjectsConstructed()) gStaticObjectManager.FreeTypeModels();
    gVisualObjectManager.SetSight(nullptr);
    gVisualObjectManager.Shutdown();
    ReleaseRicePassArt();
    if (gWorldSeams.m_pModels == &sModels) gWorldSeams.m_pModels = spPreviousModels;
    sModels.SetModelSystem(nullptr, nullptr);
}

void SceneryUpdateFrame(uint32_t frameTime) {
    if (!Drawing()) return;
    gStaticObjectManager.UpdateFrame(frameTime);
    // Trees between the camera and the local player's buildings turn see-through this frame.
    if (gBuildingManager.IsInitialised()) {
        K_Vector3 eye;
        gGameCamera.GetEyePosition(eye);
        gBuildingManager.FadeSceneryInFront(eye, frameTime);
    }
    gVisualObjectManager.UpdateAll(frameTime);
}

// Scenery and objects that need no blending, with the alpha test at 0.9 and blending off.
void SceneryDrawSolid() {
    if (!Drawing()) return;
    RasterizerSlots& table = RasterizerFuncTable;
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    const int test = table.GetAlphaTest ? table.GetAlphaTest() : 0;
    if (table.SetAlphaBlend) table.SetAlphaBlend(0, 5, 6);
    if (table.SetAlphaTest) table.SetAlphaTest(1, 0.9f);
    gStaticObjectManager.DrawOpaque();
    gVisualObjectManager.DrawPass1();
    if (table.SetAlphaTest) table.SetAlphaTest(test, 0.01f);
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, 5, 6);
}

// The rice fields (their quads carry the fog's shade in the specular alpha, so the fog is on
// around them), then the blended objects and scenery.
void SceneryDrawSeeThrough() {
    if (!Drawing()) return;
    RasterizerSlots& table = RasterizerFuncTable;
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, 5, 6);
    const int fog = gFOW.IsOn();
    if (fog) {
        K_Color colour;
        gFOW.GetFogColour(colour);
        if (table.SetFogColor) table.SetFogColor(&colour);
        if (table.SetFogEnable) table.SetFogEnable(1);
        if (table.SetSpecular) table.SetSpecular(1);
    }
    gObjectManager.DrawRice();
    if (fog) {
        if (table.SetFogEnable) table.SetFogEnable(0);
        if (table.SetSpecular) table.SetSpecular(0);
    }
    gVisualObjectManager.DrawPass2();
    gStaticObjectManager.DrawSeeThrough();
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, 5, 6);
}

void SceneryDrawLate() {
    if (Drawing()) gStaticObjectManager.DrawLate();
}
