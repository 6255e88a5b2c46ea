/*
 * Connects the fog, weather, options and camera to the managers that animate and draw scenery and
 * objects. InstallSceneryDrawing puts the model seam in place, then starts the visual object
 * manager and gives it a sight object that answers its questions about the local player's view;
 * RemoveSceneryDrawing undoes this. In between come one update and three draw calls per frame, and
 * each returns at once unless Drawing() holds. The draw calls share the rasterizer's function
 * table: a slot may be null, so it is tested before use, and each pass resets the switches it
 * changed.
 */
#include "frame/SceneryWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/BuildingManager.h"
#include "database/DatLoader.h"
#include "frame/GameOptions.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/Startup.h"
#include "k_standard/K_Color.h"
#include "render/GameCamera.h"
#include "render/MaterialManager.h"
#include "render/ObjectPresentation.h"
#include "render/VisualObject.h"
#include "units/SelectionManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/Weather.h"
#include "world/WorldSeams.h"

namespace scenery_wiring {

ModelSystemSeam sModels;
// The seam that sModels replaced, put back on removal.
ModelSeam* spPreviousModels = nullptr;

// The local player's view of the objects' spots.
class GameObjectSight : public VisualObjectSight {
public:
    // With the fog disabled or no local player (a negative index) every spot counts as visible;
    // otherwise the fog decides for that player.
    int IsSpotVisible(float x, float y) override {
        const int local = gSelectionManager.GetLocalPlayer();
        return !gFOW.IsEnabled() || local < 0 || gFOW.IsPointVisible(local, x, y);
    }
    float GetHumidity() override { return gWeather.m_Humidity; }
    int GetClimate() override { return GetTerrainSeam().GetClimate(); }
    ModelInstance* GetRiceModel(int look) override { return gObjectManager.GetRiceModel(look); }
    // While the fog is not on, 1.0 stands for full light, here and in GetShade.
    float GetLitShade(float x, float y) override {
        return gFOW.IsOn() ? gFOW.GetLitShade(x, y) : 1.0f;
    }
    float GetShade(float x, float y) override { return gFOW.IsOn() ? gFOW.GetShade(x, y) : 1.0f; }
    // Both options must agree: a global detail of 2 or more and a maturity other than 0.
    int ShowsBoulderPieces() override {
        return gGameOptions.GetGlobalLOD() > 1 && gGameOptions.GetMaturity() != 0;
    }
    // A row that is not in the table counts as opaque.
    int IsModelRowTransparent(int32_t row) override {
        const Data_Models* pRow = gDatLoader.FindModelsRecord(row);
        return pRow && pRow->m_Open6 != 0;
    }
    int IsSphereInView(const K_Vector3& centre, float radius) override {
        return Rasterizer::TestSphere(&centre, radius, nullptr);
    }
    const Terrain* GetTerrain() override { return GetGameLevelMap().GetTerrain(); }
    K_Material* GetMaterial(int32_t id) override { return gMaterialManager.GetMaterialData(id); }
};
GameObjectSight sObjectSight;

int Drawing() {
    return gInGameMarker.IsSet() && Rasterizer::IsReady() && gVisualObjectManager.IsReady();
}

} // namespace scenery_wiring

using namespace scenery_wiring;

int InstallSceneryDrawing(ModelSystem& models, const K_List<K_ArchiveNode*>* pArchives) {
    sModels.SetModelSystem(&models, pArchives);
    // A repeated install must not record sModels as its own predecessor, or removal would put back
    // the very seam it is taking out.
    if (gWorldSeams.m_pModels != &sModels) {
        spPreviousModels = gWorldSeams.m_pModels;
        gWorldSeams.m_pModels = &sModels;
    }
    // The model seam is already in place here and stays so when this returns 0.
    if (!gVisualObjectManager.Init()) return 0;
    gVisualObjectManager.SetSight(&sObjectSight);
    gVisualObjectManager.SetModelArchives(pArchives);
    return 1;
}

void RemoveSceneryDrawing() {
    // Must come before sModels loses its model system below, and only while the global objects
    // exist.
    if (AreGlobalObjectsConstructed()) gStaticObjectManager.FreeTypeModels();
    gVisualObjectManager.SetSight(nullptr);
    gVisualObjectManager.SetModelArchives(nullptr);
    gVisualObjectManager.Shutdown();
    ReleaseRicePassArt();
    // A seam that someone else has installed since is left alone.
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

namespace scenery_wiring {

// The object and scenery copies' models take the fog's tint in their vertices' specular alpha:
// fog and specular on while they draw, when the fog shows.
class ObjectFogPass {
public:
    // The fog state is read once and kept, so the destructor undoes exactly what was switched on
    // even if the fog changes while the pass draws.
    ObjectFogPass() : m_Fog(gFOW.IsOn()) {
        if (!m_Fog) return;
        RasterizerSlots& table = RasterizerFuncTable;
        K_Color colour;
        gFOW.GetFogColour(colour);
        if (table.SetFogColor) table.SetFogColor(&colour);
        if (table.SetFogEnable) table.SetFogEnable(1);
        if (table.SetSpecular) table.SetSpecular(1);
    }
    // Switches both off rather than back to earlier values, so a pass expects to start with fog
    // and specular off.
    ~ObjectFogPass() {
        if (!m_Fog) return;
        RasterizerSlots& table = RasterizerFuncTable;
        if (table.SetFogEnable) table.SetFogEnable(0);
        if (table.SetSpecular) table.SetSpecular(0);
    }
    // A copy would switch the fog off when it died, while the first pass was still drawing.
    ObjectFogPass(const ObjectFogPass&) = delete;
    ObjectFogPass& operator=(const ObjectFogPass&) = delete;

private:
    int m_Fog;
};

// The boulders' shadows with the other ground marks (global detail 1 and up): blended, lighting
// and depth writes off, vertex colour on meanwhile.
void DrawBoulderShadows() {
    if (gGameOptions.GetGlobalLOD() < 1) return;
    RasterizerSlots& table = RasterizerFuncTable;
    // These three are needed together: the setters also return the earlier values that are put
    // back afterwards, so without one of them the shadows are skipped.
    if (!table.SetLighting || !table.SetZWrite || !table.SetColorVertex) return;
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    if (table.SetAlphaBlend) table.SetAlphaBlend(1, 5, 6);
    const int lighting = table.SetLighting(0, 0);
    const int zWrite = table.SetZWrite(0);
    const int colourVertex = table.SetColorVertex(1);
    gVisualObjectManager.DrawBoulderShadows();
    // From here the states go back in the reverse order of their setting.
    table.SetColorVertex(colourVertex);
    table.SetZWrite(zWrite);
    table.SetLighting(lighting, 0);
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, 5, 6);
}

} // namespace scenery_wiring

// Scenery and objects that need no blending, with the alpha test at 0.9 and blending off; the
// boulders' shadows on the ground before them.
void SceneryDrawSolid() {
    if (!Drawing()) return;
    scenery_wiring::DrawBoulderShadows();
    RasterizerSlots& table = RasterizerFuncTable;
    // Without a getter the earlier state is taken as off, and off is what gets restored.
    const int blend = table.GetAlphaBlend ? table.GetAlphaBlend() : 0;
    const int test = table.GetAlphaTest ? table.GetAlphaTest() : 0;
    if (table.SetAlphaBlend) table.SetAlphaBlend(0, 5, 6);
    if (table.SetAlphaTest) table.SetAlphaTest(1, 0.9f);
    {
        // The inner block ends the fog pass before the alpha states are restored.
        scenery_wiring::ObjectFogPass fog;
        gStaticObjectManager.DrawOpaque();
        gVisualObjectManager.DrawPass1();
    }
    // The switch returns to its earlier value, the reference to a fixed 0.01.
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
    // Read once, so that switching on before the rice and off after it always match.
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
    {
        // The rice block has switched fog and specular off again, so the objects open their own
        // pass.
        ObjectFogPass objectFog;
        gVisualObjectManager.DrawPass2();
        gStaticObjectManager.DrawSeeThrough();
    }
    if (table.SetAlphaBlend) table.SetAlphaBlend(blend, 5, 6);
}

// Changes only the fog states; blending and alpha test stay as the caller left them.
void SceneryDrawLate() {
    if (!Drawing()) return;
    scenery_wiring::ObjectFogPass fog;
    gStaticObjectManager.DrawLate();
}
