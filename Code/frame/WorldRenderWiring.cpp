#include "frame/WorldRenderWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/VideoSettings.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Time.h"
#include "render/Camera.h"
#include "render/GameCamera.h"
#include "render/SkyBox.h"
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

// What the game camera reads of the frame; the interface's input answers join it when the
// mouse interface and key maps land (until then nothing scrolls by keys or mouse).
class FrameCameraSeam : public GameCameraSeam {
public:
    float GetFrameRate() override { return m_Rate; }
    float GetScrollSpeed() override { return gGameOptions.GetScrollSpeed(); }
    void GetScreenSize(uint32_t* pWidth, uint32_t* pHeight) override {
        uint32_t width = 0, height = 0;
        gVideoSettings.GetScreenSize(width, height);
        *pWidth = width;
        *pHeight = height;
    }
    int IsFrontEndState() override { return gGameApp.GetState() == kAppStateFrontEnd; }

    float m_Rate = 0.0f;
};
FrameCameraSeam s_CameraSeam;

} // namespace worldrender_wiring

using namespace worldrender_wiring;

void WorldRenderUpdateCameras(const K_RateMeter& frameRate) {
    if (!DrawableTerrain()) return;
    s_CameraSeam.m_Rate = frameRate.GetRate();
    if (&GetGameCameraSeam() != &s_CameraSeam) SetGameCameraSeam(&s_CameraSeam);
    gGameCamera.Update();
    gScriptCamera.Update();
    if (gGameCamera.ConsumeViewChanged() || gScriptCamera.IsEnabled()) WorldRenderCull();
}

void WorldRenderCull() {
    if (Terrain* pTerrain = DrawableTerrain()) pTerrain->CullPatches();
}

void WorldRenderBeginScene() {
    RasterizerSlots& table = RasterizerFuncTable;
    const K_Color black(0.0f, 0.0f, 0.0f, 1.0f);
    const int game = DrawableTerrain() != nullptr;
    if (game) gGameCamera.SetFullViewport();
    table.Clear(3, &black);
    if (game) gGameCamera.ApplyViewport();
    table.BeginScene();
    if (!game) return;
    gGameCamera.DrawBottomBand();
    if (!gScriptCamera.IsEnabled()) {
        K_Vector3 eye;
        gGameCamera.GetEyePosition(eye);
        gSkyBox.DrawForGameCamera(eye);
    } else {
        K_Vector3 eye, forward, up;
        gScriptCamera.GetEyePosition(eye);
        gScriptCamera.GetGroundAxes(forward, up);
        gSkyBox.DrawForScriptCamera(eye, forward);
    }
}

void WorldRenderGround(uint32_t frameTime, uint32_t globalLod) {
    Terrain* pTerrain = DrawableTerrain();
    if (!pTerrain) return;
    pTerrain->RenderGround();
    pTerrain->AnimateWater(frameTime, globalLod);
}

void WorldRenderWater() {
    if (Terrain* pTerrain = DrawableTerrain()) pTerrain->RenderWater();
}

void WorldRenderLetterbox() {
    if (DrawableTerrain()) gScriptCamera.DrawBars();
}

void WorldRenderEndFrame() {
    if (DrawableTerrain()) gGameCamera.ApplyViewport();
}

void RemoveWorldRenderWiring() {
    TerrainRender::Shutdown();
    if (&GetGameCameraSeam() == &s_CameraSeam) SetGameCameraSeam(nullptr);
}
