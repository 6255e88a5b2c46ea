#include "frame/WorldRenderWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/K_Material.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "effects/TriangleBatcher.h"
#include "frame/CameraInputWiring.h"
#include "frame/GameApp.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "buildings/Building.h"
#include "buildings/DockingManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "render/BeamManager.h"
#include "render/DecalManager.h"
#include "render/DockingDrawing.h"
#include "render/LightningManager.h"
#include "render/MagicObjectDrawing.h"
#include "render/MiniMap.h"
#include "world/GameTimer.h"
#include "render/EffectManager.h"
#include "render/StatusMeters.h"
#include "render/MaterialManager.h"
#include "render/TerrainDecal.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_OrientedBox.h"
#include "models/ModelSystem.h"
#include "frame/VideoSettings.h"
#include "interface/MessageList.h"
#include "interface/Console.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "k_standard/K_Time.h"
#include "render/Camera.h"
#include "render/GameCamera.h"
#include "render/ProjectileDrawing.h"
#include "render/SkyBox.h"
#include "render/TerrainRender.h"
#include "render/WeatherEffects.h"
#include "audio/SoundEffects.h"
#include "audio/SoundEventTable.h"
#include "K_Rasterizer/ViewFrustum.h"
#include "world/FOW.h"
#include "world/Weather.h"
#include "render/UnitDrawing.h"
#include "render/TowerStrikeDrawing.h"
#include "render/UnitPortraits.h"
#include "render/VisualBuilding.h"
#include "render/VisualObject.h"
#include "world/Object.h"
#include "world/StaticObject.h"
#include "buildings/BuildingSeams.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/CombatPresentationChain.h"
#include "units/UnitSeams.h"
#include "world/GameGlobals.h"
#include "world/LevelMap.h"
#include "world/ObjectGridTree.h"
#include "world/ObjectHandle.h"
#include "world/WorldIndexes.h"
#include "world/WorldObject.h"
#include "world/WorldSeams.h"
#include "world/Terrain.h"

#include <cmath>

namespace worldrender_wiring {

// What the fog asks of the drawing side: the frame rate its shades fade by and the minimap
// redrawn when the fog is switched.
class FrameFogPresentation : public PresentationSeam {
public:
    void RefreshMiniMap(int forced) override { gMiniMap.Refresh(forced); }
    int GetFrameRate() override { return int(m_Rate); }
    float m_Rate = 1.0f;
};
FrameFogPresentation s_FogPresentation;
PresentationSeam* s_pPreviousFogPresentation = nullptr;

// The level's terrain when a game is running and the passes can draw.
Terrain* DrawableTerrain() {
    if (!gInGameMarker.IsSet() || !Rasterizer::IsReady()) return nullptr;
    Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    if (!pTerrain) return nullptr;
    if (!TerrainRender::IsReady() && !TerrainRender::Init()) return nullptr;
    return pTerrain;
}

// What the game camera reads of the frame, beside the interface's input answers.
class FrameCameraSeam : public InterfaceCameraSeam {
public:
    float GetFrameRate() override { return m_Rate; }
    float GetScrollSpeed() override { return gGameOptions.GetScrollSpeed(); }
    void GetScreenSize(uint32_t* pWidth, uint32_t* pHeight) override {
        uint32_t width = 0, height = 0;
        // Without a chosen mode (a rasterizer started on its own) the device's screen.
        if (!gVideoSettings.GetScreenSize(width, height) && RasterizerFuncTable.GetScreenSize)
            RasterizerFuncTable.GetScreenSize(&width, &height);
        *pWidth = width;
        *pHeight = height;
    }
    int IsFrontEndState() override { return gGameApp.GetState() == kAppStateFrontEnd; }

    float m_Rate = 0.0f;
};
FrameCameraSeam s_CameraSeam;

// The objects in the rasterizer's view volume as the cameras left it for the frame: what the
// mouse hovers and box-selects, and the decals drawn.
class CameraGridView : public GridTreeView {
public:
    void BeginVisibilityPass() override {
        gEffectManager.ClearInView();
        gVisualObjectManager.BeginInView();
    }
    int TestSphereInView(const K_Vector3& centre, float radius, int* pWhollyInside) override {
        float inside = 0.0f;
        const int seen = Rasterizer::TestSphere(&centre, radius, &inside);
        *pWhollyInside = inside != 0.0f;
        return seen;
    }
    int IsOnScreen(WorldObject* pObject) override {
        const K_Vector3& h = pObject->m_HalfExtents;
        return Rasterizer::TestSphere(&pObject->m_Position, h.Length(), nullptr);
    }
    void MarkVisible(WorldObject* pObject, uint32_t kind) override {
        if (kind == kObjectKindEffect) gEffectManager.MarkInView(static_cast<Effect*>(pObject));
        // Scenery and objects are in view through their drawn copies.
        if (kind == kObjectKindStaticObject)
            gVisualObjectManager.MarkInView(static_cast<StaticObject*>(pObject)->m_pImage);
        if (kind == kObjectKindObject)
            gVisualObjectManager.MarkInView(static_cast<Object*>(pObject)->m_pImage);
    }
};
CameraGridView sCameraGridView;

void PlayThunder(int32_t event, const K_Vector3& position) {
    const float at[3] = {position.x, position.y, position.z};
    SoundEventTable::PlayEventAt(event, at, 0.0f, 1, -1.0f, 20.0f, 40.0f);
}

// The precipitation's looping sound (group 0, priority 0, no pan, a 3 s fade-in).
uint32_t PlayPrecipitationSound(int32_t event, float volume) {
    uint32_t handle = 0;
    if (!SoundEffects::Play2DEvent(event, &handle, 0, 0, 1, volume, 0.0f, 3.0f)) return 0;
    return handle;
}
void SetPrecipitationVolume(uint32_t handle, float volume) {
    SoundEffects::SetInstanceVolume(handle, volume);
}
int IsPrecipitationSoundPlaying(uint32_t handle) {
    return SoundEffects::IsSoundActive(handle);
}
void StopPrecipitationSound(uint32_t handle, float fade) {
    SoundEffects::Stop(handle, fade);
}
const PrecipitationSoundHooks kPrecipitationSound = {PlayPrecipitationSound, SetPrecipitationVolume,
                                                     IsPrecipitationSoundPlaying, StopPrecipitationSound};

// A strike with a position shows when the local player sees the spot and it is on the screen or
// within 900 units of where the game camera looks.
int IsStrikeVisible() {
    if (!gWeather.m_HasStrikePosition) return 1;
    const K_Vector3& p = gWeather.m_StrikePosition;
    if (!gFOW.IsPointVisible(gPlayerManager.GetLocalPlayerId(), p.x, p.y)) return 0;
    int x = 0, y = 0;
    uint32_t width = 0, height = 0;
    gVideoSettings.GetScreenSize(width, height);
    if (Rasterizer::WorldToScreen(&p, &x, &y) && x >= 0 && y >= 0 && uint32_t(x) < width &&
        uint32_t(y) < height)
        return 1;
    K_Vector3 eye, target;
    gGameCamera.GetEyeAndTarget(eye, target);
    return (p - target).Length() < 900.0f;
}
// A bolt shows when the local player sees either end.
int IsBoltPointVisible(const K_Vector3& p) {
    return !gFOW.IsEnabled() || gFOW.IsPointVisible(gPlayerManager.GetLocalPlayerId(), p.x, p.y);
}

void PlayBoltSound(int32_t event, const K_Vector3& at) {
    const float position[3] = {at.x, at.y, at.z};
    SoundEventTable::PlayEventAt(event, position, 0.0f, 1, -1.0f, 20.0f, 40.0f);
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
    int GetEyePosition(K_Vector3& eye) override {
        gGameCamera.GetEyePosition(eye);
        return 1;
    }
};
GameUnitSight sGameUnitSight;

// The local player's view of the magic objects and the shots: alliances, the fog, the Maturity
// option and the camera's eye.
class GameMagicObjectSight : public MagicObjectDrawSight {
public:
    int GetLocalPlayer() override { return gSelectionManager.GetLocalPlayer(); }
    int AreAllies(int owner, int local) override { return gPlayerManager.AreAllies(owner, local); }
    float GetLitShade(float x, float y) override { return gFOW.IsEnabled() ? gFOW.GetLitShade(x, y) : 1.0f; }
    float GetShade(float x, float y) override { return gFOW.IsEnabled() ? gFOW.GetShade(x, y) : 1.0f; }
};
GameMagicObjectSight sGameMagicObjectSight;

class GameProjectileSight : public ProjectileDrawSight {
public:
    int IsMatureShown() override { return gGameOptions.GetMaturity() != 0; }
    float GetLitShade(float x, float y) override { return gFOW.IsEnabled() ? gFOW.GetLitShade(x, y) : 1.0f; }
    int GetEyePosition(K_Vector3& eye) override {
        gGameCamera.GetEyePosition(eye);
        return 1;
    }
};
GameProjectileSight sGameProjectileSight;

// Speech goes to the units' drawing; every other presentation call stays as it was.
class UnitSpeechPresentation : public CombatPresentationChain {
public:
    void PlaySpeech(Unit* pUnit, int32_t kind) override {
        gUnitDrawing.PlayUnitSpeech(kind, pUnit);
    }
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
    float GetGroundHeight(float x, float y) override {
        const Terrain* pTerrain = GetGameLevelMap().GetTerrain();
        return pTerrain ? pTerrain->GetHeight(x, y) : 0.0f;
    }
    float GetLitShade(float x, float y) override { return gFOW.IsOn() ? gFOW.GetLitShade(x, y) : 1.0f; }
    int GetFogColour(K_Color& colour) override {
        if (!gFOW.IsOn()) return 0;
        gFOW.GetFogColour(colour);
        return 1;
    }
    int IsSphereInView(const K_Vector3& centre, float radius) override {
        return Rasterizer::TestSphere(&centre, radius, nullptr);
    }
};
GameBuildingSight sGameBuildingSight;

// The minimap's fog: what the local player sees now (everything while the fog is off or nobody
// plays here).
int MiniMapCellSeen(uint32_t col, uint32_t row) {
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    return !gFOW.IsOn() || local < 0 || gFOW.IsCellVisible(local, int(col), int(row));
}

// The meter over a unit hangs a unit below the top of its box at its drawn point (two below
// for a horse carrying its rider, whose box reaches over the rider's): enemies show their
// health, own peasants and pack horses three bars, other own units two. A burning unit's health
// bar is orange. A selected unit also gets the corners round its box on the screen and its
// control group's digit in the lower left corner.
constexpr float kUnitMeterHeightWithoutBox = 1.5f;
void DrawUnitMeter(const Unit* pUnit, float health, float stamina, float load, int threeBars,
                   int enemy) {
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    const K_Vector3 drawn = pState && pState->m_Handle == pUnit->GetHandle() ? pState->m_Position
                                                                               : pUnit->m_Position;
    K_OrientedBox box = pUnit->GetBoundingBox();
    box.m_Centre = box.m_Centre + (drawn - pUnit->m_Position);
    const int hasBox = box.m_HalfExtents.z > 0.0f;
    K_Vector3 point = drawn;
    if (hasBox)
        point.z = OrientedBoxTop(box) - (pUnit->m_Type == 79 && pUnit->GetRider() ? 2.0f : 1.0f);
    else
        point.z += kUnitMeterHeightWithoutBox;
    const int burning = pUnit->m_Burning != 0;
    if (enemy)
        gStatusMeters.DrawUnitBar(point, health, burning);
    else if (threeBars)
        gStatusMeters.DrawUnitBars(point, health, stamina, load, burning);
    else
        gStatusMeters.DrawUnitMeters(point, health, stamina, burning);
    MeterRect rect;
    if (!pUnit->m_Selected || !hasBox || !gStatusMeters.ProjectCorners(box, rect)) return;
    gStatusMeters.DrawSelectionCorners(rect.m_Left, rect.m_Top, rect.m_Right, rect.m_Bottom);
    if (pUnit->m_LocalGroup != -1) gStatusMeters.DrawGroupDigit(rect.m_Left, rect.m_Bottom, pUnit->m_LocalGroup);
}

// The ground marks: the decal manager's decals and the meters' corners share one mesh, the
// units' shadows have their own (10 by 10, black at 0.8 of the unit's alpha).
TerrainDecalRenderer sGroundDecals(20.0f);
TerrainDecalRenderer sUnitShadow(10.0f);

// A heading about z as the decals measure it: from the forward (second) axis, positive when it
// points towards -x.
float GroundHeading(const K_Quaternion& rotation) {
    K_Matrix m;
    m.SetRotation(rotation);
    float fx = m.m[1][0], fy = m.m[1][1];
    const float length = std::sqrt(fx * fx + fy * fy);
    if (!(length > 0.0f)) return 0.0f;
    fx /= length, fy /= length;
    const float a = std::acos(fy < -1.0f ? -1.0f : (fy > 1.0f ? 1.0f : fy));
    return fx < 0.0f ? a : -a;
}

void DrawUnitShadow(const Unit* pUnit, int material, float extent, int turned, float alpha) {
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    const int drawn = pState && pState->m_Handle == pUnit->GetHandle();
    const K_Vector3& at = drawn ? pState->m_Position : pUnit->m_Position;
    sUnitShadow.SetTerrain(GetGameLevelMap().GetTerrain());
    sUnitShadow.SetMaterial(gMaterialManager.GetMaterialData(material));
    sUnitShadow.SetColor(K_Color(0.0f, 0.0f, 0.0f, 0.8f * alpha));
    sUnitShadow.SetLift(0.05f);
    sUnitShadow.Build(at.x, at.y, extent, extent,
                      turned && drawn ? GroundHeading(pState->m_Rotation) : 0.0f);
    sUnitShadow.Draw();
}

// A unit standing in a watchtower: a flat disc at its own place on the tower (not on the
// terrain), a little above its feet.
void DrawTowerShadow(const Unit* pUnit, int material, float extent, float alpha) {
    const UnitDrawState* pState = gUnitDrawing.GetState(GetHandleSlot(pUnit->GetHandle()));
    const int drawn = pState && pState->m_Handle == pUnit->GetHandle();
    const K_Vector3& at = drawn ? pState->m_Position : pUnit->m_Position;
    RasterizerSlots& table = RasterizerFuncTable;
    if (!table.DrawIndexedTriangleList || extent <= 0.0f) return;
    if (K_Material* pMaterial = gMaterialManager.GetMaterialData(material); pMaterial && table.ApplyMaterial)
        table.ApplyMaterial(pMaterial);
    const K_Matrix identity;
    Rasterizer::SetWorldMatrix(&identity);
    const float half = 0.5f * extent, z = at.z + 0.02f;
    const uint32_t colour = K_Color(0.0f, 0.0f, 0.0f, 0.8f * alpha).packed; // alpha clamped to 0..1
    BatchNormalVertex v[4] = {};
    const float corners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {1.0f, 1.0f}, {-1.0f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        v[i].x = at.x + corners[i][0] * half;
        v[i].y = at.y + corners[i][1] * half;
        v[i].z = z;
        v[i].nz = 1.0f;
        v[i].diffuse = colour;
        v[i].u = 0.5f + 0.5f * corners[i][0];
        v[i].v = 0.5f + 0.5f * corners[i][1];
    }
    static const uint16_t kIndices[6] = {0, 1, 2, 0, 2, 3};
    table.DrawIndexedTriangleList(v, 4, TriangleBatcher::kNormalFvf, kIndices, 6);
}

// The ground shadows under units and buildings: lighting and depth writes off, vertex colour
// on meanwhile.
void DrawGroundShadows(uint32_t globalLod) {
    RasterizerSlots& table = RasterizerFuncTable;
    const int lighting = table.SetLighting(0, 0);
    const int zWrite = table.SetZWrite(0);
    const int colourVertex = table.SetColorVertex(1);
    if (globalLod >= 1) gUnitDrawing.DrawShadows(int(globalLod));
    gVisualBuildingManager.DrawShadows();
    table.SetColorVertex(colourVertex);
    table.SetZWrite(zWrite);
    table.SetLighting(lighting, 0);
}

// The shadows on the watchtowers: depth writes off, vertex colour on meanwhile.
void DrawTowerShadows() {
    RasterizerSlots& table = RasterizerFuncTable;
    const int zWrite = table.SetZWrite(0);
    const int colourVertex = table.SetColorVertex(1);
    gUnitDrawing.DrawTowerShadows();
    table.SetColorVertex(colourVertex);
    table.SetZWrite(zWrite);
}

// The units' meters as one overlay batch, in the meters' own states whatever the ground passes
// left (the states come back afterwards). They go before the models, which may cover them.
void DrawUnitMeters() {
    const MeterOverlayStates saved = gStatusMeters.BeginOverlay();
    gStatusMeters.BeginFrame();
    gUnitDrawing.DrawStatusMeters();
    gStatusMeters.Flush();
    gStatusMeters.EndOverlay(saved);
}

// The buildings' drawn copies follow them; every other presentation call goes on as before.
class VisualBuildingPresentation : public BuildingPresentation {
public:
    void CreateVisualBuilding(Building* p) override {
        gVisualBuildingManager.CreateVisualBuilding(p);
    }
    void ShowPlannedBuilding(int32_t type, int32_t player, const K_Vector3& at, const K_Quaternion& q) override {
        gVisualBuildingManager.ShowPlannedBuilding(type, player, at, q);
    }
    void ReleaseVisualBuilding(Building* p) override { gVisualBuildingManager.ForgetBuilding(p); }
    void ReplaceVisualBuilding(Building* p) override { gVisualBuildingManager.MarkOwnerChanged(p); }
    void SetVisualOwnerColour(Building* p) override { gVisualBuildingManager.MarkOwnerChanged(p); }
    void StopSounds(Building* p) override { m_pNext->StopSounds(p); }
    void SetEffectGroup(Building* p, int a, int b) override { m_pNext->SetEffectGroup(p, a, b); }
    void ClearLocalSelection(Building* p) override { m_pNext->ClearLocalSelection(p); }
    void ForgetBuilding(Building* p) override { m_pNext->ForgetBuilding(p); }
    void PlayClanSound(int32_t a, int32_t b) override { m_pNext->PlayClanSound(a, b); }
    // A text of the in-game messages table for the local player, among the game messages.
    void AddIngameMessage(int32_t a) override {
        static K_TextTableHandle sTable = nullptr;
        if (!sTable) {
            K_String path;
            path.SetToProgramDirectory();
            path += u"\\Interface\\Text\\EMFL_Ingame_Messages";
            sTable = K_LoadTextTable(path);
        }
        K_String text;
        K_TextTable* pTable = K_GetTextTable(sTable);
        if (pTable && a >= 0 && pTable->GetText(text, uint32_t(a)))
            gGameMessages.AddColouredMessage(text, K_Color(1.0f, 0.9f, 0.5f));
        m_pNext->AddIngameMessage(a);
    }
    void UpdateSounds(Building* p) override { m_pNext->UpdateSounds(p); }
    void MinimapPing(Building* p) override {
        K_Vector3 at;
        p->GetPosition(at);
        Console::AddMinimapPing(at.x, at.y);
        m_pNext->MinimapPing(p);
    }
    // The console's alerts for the local player's buildings.
    void BuildingAttacked(Building* p) override {
        K_Vector3 at;
        p->GetPosition(at);
        if (p->GetOwner() == gPlayerManager.GetLocalPlayerId()) Console::AddMinimapAlert(at);
        gVisualBuildingManager.Flash(gVisualBuildingManager.FindByBuilding(p), gGameTimer.GetGameTime());
        m_pNext->BuildingAttacked(p);
    }
    void FireStarted(Building* p) override {
        if (p->GetOwner() == gPlayerManager.GetLocalPlayerId()) Console::AddBuildingAlert(p);
        m_pNext->FireStarted(p);
    }
    void RemoveMinimapMarker(Building* p) override {
        Console::RemoveMinimapMarker(p);
        m_pNext->RemoveMinimapMarker(p);
    }
    void TransformFinished(Building* p) override { m_pNext->TransformFinished(p); }
    // A combining building's lightning: a bolt from over the building to the point, and the
    // weather's flash there.
    void LightningBolt(Building* p, const K_Vector3& point, uint32_t duration) override {
        if (gLightningManager.HasModels()) {
            K_Vector3 from = p->m_Position;
            from.z += 2.0f * p->m_HalfExtents.z;
            gLightningManager.AddBolt(from, point, duration, 278, 278, 410);
            gWeather.FlashLightning(0, &from);
        }
        m_pNext->LightningBolt(p, point, duration);
    }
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

using namespace worldrender_wiring;

void WorldRenderUpdateCameras(const K_RateMeter& frameRate) {
    if (!DrawableTerrain()) return;
    s_CameraSeam.m_Rate = frameRate.GetRate();
    s_FogPresentation.m_Rate = frameRate.GetRate();
    if (gWorldSeams.m_pPresentation != &s_FogPresentation) {
        s_pPreviousFogPresentation = gWorldSeams.m_pPresentation;
        gWorldSeams.m_pPresentation = &s_FogPresentation;
    }
    if (&GetGameCameraSeam() != &s_CameraSeam) SetGameCameraSeam(&s_CameraSeam);
    gGameCamera.Update();
    gScriptCamera.Update();
    if (gGameCamera.ConsumeViewChanged() || gScriptCamera.IsEnabled()) WorldRenderCull();
    if (gObjectGridTree.IsBuilt()) {
        if (!gObjectGridTree.GetView()) gObjectGridTree.SetView(&sCameraGridView);
        gObjectGridTree.UpdateBounds();
        gObjectGridTree.FindVisible();
    }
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
    // The fog's shades of the visible vertices, faded from the last frame, go into the ground's
    // vertex fog; the rasterizer blends towards the level's fog colour by them.
    const int fog = gFOW.IsOn();
    RasterizerSlots& table = RasterizerFuncTable;
    if (fog) {
        gFOW.UpdateTerrainShades();
        K_Color colour;
        gFOW.GetFogColour(colour);
        if (table.SetFogColor) table.SetFogColor(&colour);
        if (table.SetFogEnable) table.SetFogEnable(1);
        if (table.SetSpecular) table.SetSpecular(1);
    }
    pTerrain->RenderGround();
    if (fog) {
        if (table.SetFogEnable) table.SetFogEnable(0);
        if (table.SetSpecular) table.SetSpecular(0);
    }
    pTerrain->AnimateWater(frameTime, globalLod);
}

void WorldRenderWater() {
    if (Terrain* pTerrain = DrawableTerrain()) pTerrain->RenderWater();
}

void WorldRenderPrecipitation(uint32_t frameTime) {
    Terrain* pTerrain = DrawableTerrain();
    if (!pTerrain || !gWeather.m_Enabled || !gWeatherEffects.HasPrecipitation()) return;
    // The camera the player looks through: the script camera while it runs.
    PrecipitationView view;
    view.m_Kind = int32_t(pTerrain->m_Precipitation);
    K_Vector3 up;
    if (gScriptCamera.IsEnabled()) {
        gScriptCamera.GetEyeAndTarget(view.m_Eye, view.m_Target);
        gScriptCamera.GetGroundAxes(view.m_Forward, up);
        view.m_ViewSize = gScriptCamera.GetViewSize();
    } else {
        gGameCamera.GetEyeAndTarget(view.m_Eye, view.m_Target);
        gGameCamera.GetGroundAxes(view.m_Forward, up);
        view.m_ViewSize = gGameCamera.GetViewSize();
    }
    view.m_WorldWidth = float(pTerrain->GetWorldWidth());
    view.m_WorldHeight = float(pTerrain->GetWorldHeight());
    const ViewFrustum& volume = Rasterizer::GetViewVolume();
    view.m_ViewTop = volume.m_BoundsCentre.z + 0.5f * volume.m_BoundsSize.z;
    gWeatherEffects.SetPrecipitationSoundHooks(&kPrecipitationSound);
    gWeatherEffects.UpdatePrecipitation(gWeather, frameTime, view);
}

void WorldRenderWeather(uint32_t frameTime) {
    if (!DrawableTerrain() || !gWeather.m_Enabled) return;
    gWeatherEffects.SetThunderHook(PlayThunder);
    gWeatherEffects.UpdateLightningFlash(gWeather, frameTime);
}

void WorldRenderFlash() {
    if (DrawableTerrain()) gWeatherEffects.DrawFlash(gWeather, IsStrikeVisible());
}

void WorldRenderFade(uint32_t frameTime) {
    if (Rasterizer::IsReady()) gWeatherEffects.DrawFade(frameTime);
}

void WorldRenderLetterbox() {
    if (DrawableTerrain()) gScriptCamera.DrawBars();
}

void WorldRenderInterfaceViewport() {
    if (DrawableTerrain()) gGameCamera.SetFullViewport();
}

void WorldRenderEndFrame() {
    if (DrawableTerrain()) gGameCamera.ApplyViewport();
}

void WorldRenderReleaseViewport() {
    gGameCamera.ReleaseViewport();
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
    sGroundDecals.SetTerrain(GetGameLevelMap().GetTerrain());
    gDecalManager.SetRenderer(&sGroundDecals);
    gStatusMeters.SetGroundRenderer(&sGroundDecals);
}

void WorldRenderDecals() {
    if (gInGameMarker.IsSet() && Rasterizer::IsReady()) gDecalManager.DrawAll();
}

void WorldRenderUpdateBeams(uint32_t frameTime) {
    if (gInGameMarker.IsSet()) gBeamManager.Update(frameTime);
}

void WorldRenderBeams() {
    if (gInGameMarker.IsSet() && Rasterizer::IsReady()) gBeamManager.Render();
    if (gInGameMarker.IsSet() && Rasterizer::IsReady()) {
        gLightningManager.StartRequested(); // the level scripts' strikes
        gLightningManager.m_pIsPointVisible = IsBoltPointVisible;
        gLightningManager.Animate(gGameTimer.GetFrameTime());
        gLightningManager.Render();
    }
}

void WorldRenderUnits(uint32_t frameTime, uint32_t gameTime, uint32_t globalLod) {
    if (!gInGameMarker.IsSet() || !Rasterizer::IsReady() || !gUnitDrawing.IsReady()) return;
    gUnitDrawing.UpdateFrame(frameTime, gameTime);
    gVisualBuildingManager.UpdateAll(frameTime);
    // The docking models posed and the launches' bursts started.
    gDockingManager.UpdateFrame(frameTime);
    // The models' effects, placed by the updates above, run before the particles are drawn.
    if (ParticleSystemPool* pPool = gModelSystem.GetEffectPool()) pPool->Update(frameTime);
    DrawGroundShadows(globalLod);
    DrawUnitMeters();
    gVisualBuildingManager.DrawPass1();
    gUnitDrawing.DrawUnits();
    DrawTowerShadows();
    gMagicObjectDrawing.DrawMagicObjects(frameTime);
    gUnitDrawing.DrawDeferredUnits();
    gMagicObjectDrawing.DrawDeferredMagicObjects();
    gVisualBuildingManager.DrawPass2();
    gVisualBuildingManager.DrawStatusBars();
    gProjectileDrawing.DrawProjectiles(frameTime);
}

int InstallUnitDrawing(ModelSystem& models, const K_List<K_ArchiveNode*>* pArchives) {
    using namespace worldrender_wiring;
    gUnitPortraits.ClearPortraits();
    if (!gUnitDrawing.Init(&models, pArchives, &gDatLoader)) return 0;
    gUnitDrawing.SetSight(&sGameUnitSight);
    gUnitDrawing.m_pDrawStatusMeter = DrawUnitMeter;
    gUnitDrawing.m_pDrawShadowDecal = DrawUnitShadow;
    gUnitDrawing.m_pDrawTowerShadow = DrawTowerShadow;
    if (!gVisualBuildingManager.Init(&models, pArchives, &gDatLoader))
        return 0;
    gVisualBuildingManager.SetSight(&sGameBuildingSight);
    // The waiting units in docking buildings are drawn; the sounds go over this later.
    gDockingDrawing.Install();
    if (gMagicObjectDrawing.Init(&models, pArchives, &gDatLoader)) gMagicObjectDrawing.SetSight(&sGameMagicObjectSight);
    if (gProjectileDrawing.Init(&models, pArchives, &gDatLoader)) gProjectileDrawing.SetSight(&sGameProjectileSight);
    gMiniMap.SetCellSightTest(MiniMapCellSeen);
    gLightningManager.SetModels(&models, pArchives, &gDatLoader);
    gLightningManager.m_pPlaySound = PlayBoltSound;
    if (gBuildingSeams.m_pPresentation != &sVisualBuildings) {
        sVisualBuildings.m_pNext = gBuildingSeams.m_pPresentation;
        gBuildingSeams.m_pPresentation = &sVisualBuildings;
    }
    if (gCombatSeams.m_pPresentation != &sUnitSpeech) {
        sUnitSpeech.m_pNext = gCombatSeams.m_pPresentation;
        gCombatSeams.m_pPresentation = &sUnitSpeech;
    }
    InstallTowerStrikeDrawing();
    return 1;
}

void RemoveUnitDrawing() {
    using namespace worldrender_wiring;
    RemoveTowerStrikeDrawing();
    if (gCombatSeams.m_pPresentation == &sUnitSpeech) gCombatSeams.m_pPresentation = sUnitSpeech.m_pNext;
    gUnitDrawing.SetSight(nullptr);
    gUnitDrawing.m_pDrawStatusMeter = nullptr;
    gUnitDrawing.m_pDrawShadowDecal = nullptr;
    gUnitDrawing.m_pDrawTowerShadow = nullptr;
    gUnitDrawing.Shutdown();
    gUnitPortraits.ClearPortraits();
    if (gBuildingSeams.m_pPresentation == &sVisualBuildings)
        gBuildingSeams.m_pPresentation = sVisualBuildings.m_pNext;
    gDockingDrawing.Remove();
    gMagicObjectDrawing.SetSight(nullptr);
    gMagicObjectDrawing.Shutdown();
    gProjectileDrawing.SetSight(nullptr);
    gProjectileDrawing.Shutdown();
    gMiniMap.SetCellSightTest(nullptr);
    gVisualBuildingManager.SetSight(nullptr);
    gVisualBuildingManager.Shutdown();
    gLightningManager.Clear();
    gLightningManager.SetModels(nullptr, nullptr, nullptr);
}

void RemoveWorldRenderWiring() {
    TerrainRender::Shutdown();
    sGroundDecals.SetTerrain(nullptr);
    sGroundDecals.GetDecal().Release();
    sUnitShadow.SetTerrain(nullptr);
    sUnitShadow.GetDecal().Release();
    if (&GetGameCameraSeam() == &s_CameraSeam) SetGameCameraSeam(nullptr);
    if (gWorldSeams.m_pPresentation == &s_FogPresentation)
        gWorldSeams.m_pPresentation = s_pPreviousFogPresentation;
    if (gObjectGridTree.GetView() == &sCameraGridView) gObjectGridTree.SetView(nullptr);
}
