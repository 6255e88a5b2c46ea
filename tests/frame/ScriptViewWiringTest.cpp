// The frame's answer to the script commands that steer the interface and the world view: the
// mouse, cursor, console and saved-game switches, the screen tint, the minimap's refusal of a
// point it cannot place, the building and boulder images forgotten under the fog, and the sky
// texture found in the program's textures folder.
#include "K_Rasterizer/DisplayModes.h"
#include "K_Rasterizer/K_TextureMgr.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "effects/ParticleModule.h"
#include "formats/TgaWriter.h"
#include "frame/SoundWiring.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "k_standard/K_Color.h"
#include "models/ModelSystem.h"
#include "render/EffectManager.h"
#include "render/SkyBox.h"
#include "render/VisualBuilding.h"
#include "render/VisualObject.h"
#include "render/WeatherEffects.h"
#include "savegame/SavedGame.h"
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptPresentation.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Each switch set off and on through the list, read back where the interface keeps it.
TEST(ScriptViewWiring, TheSwitchesReachTheInterface) {
    interface2d_globals::BuildInterface2D();
    interface_mouse_globals::BuildInterfaceMouse();
    cursor_globals::BuildCursors();
    InstallScriptSoundWiring();
    ScriptPresentation& view = GetScriptPresentation();
    struct Case {
        const char* m_pName;
        std::function<void(int)> m_Set;
        std::function<int()> m_Get;
    };
    const Case cases[] = {
        {"mouse", [&](int on) { view.SetMouseEnabled(on); }, [] { return int(gInterfaceMouse.m_bEnabled); }},
        {"interface", [&](int on) { view.SetInterfaceShown(on); }, [] { return int(gInterface2D.m_bEnabled); }},
        {"cursor hidden", [&](int on) { view.SetCursorHidden(on); }, [] { return int(gCursors.m_bHidden); }},
        {"demolish", [&](int on) { view.SetDemolishAllowed(on); },
         [] { return int(Console::GetState().m_bDemolishEnabled); }},
        {"console save/load", [&](int on) { view.EnableConsoleSaveLoad(on); },
         [] { return int(Console::GetState().m_bSaveLoadEnabled); }},
        {"minimap input", [&](int on) { view.EnableMiniMapInput(on); },
         [] { return int(Console::GetState().m_bMinimapInputEnabled); }},
        {"saved games", [&](int on) { view.SetSaveLoadAllowed(on); }, [] { return IsSaveLoadAllowed(); }},
    };
    for (const Case& c : cases) {
        c.m_Set(0);
        EXPECT_EQ(c.m_Get(), 0) << c.m_pName;
        c.m_Set(1);
        EXPECT_EQ(c.m_Get(), 1) << c.m_pName;
    }
    view.SetCursorImage(5);
    EXPECT_EQ(view.GetCursorImage(), 5);
    // Without a level the minimap places no point.
    int32_t x = -1, y = -1;
    EXPECT_EQ(view.MiniMapWorldToScreen(10.0f, 10.0f, x, y), 0);
    RemoveScriptSoundWiring();
    cursor_globals::DestroyCursors();
    interface_mouse_globals::DestroyInterfaceMouse();
    interface2d_globals::DestroyInterface2D();
}

// The screen tint moves to the script's colour over its time; asking for the goals stops it.
TEST(ScriptViewWiring, TheScreenTintFadesAndTheGoalsStopIt) {
    game_globals::BuildRealTimeClock();
    game_globals::BuildGameTimer();
    interface_mouse_globals::BuildInterfaceMouse();
    InstallScriptSoundWiring();
    ScriptPresentation& view = GetScriptPresentation();
    const uint32_t now = gGameTimer.GetFrameTime();
    view.FadeScreen(K_Color(1.0f, 0.0f, 0.0f, 0.5f), 1000);
    const K_Color end = gWeatherEffects.GetFadeColor(now + 1000);
    EXPECT_FLOAT_EQ(end.r, 1.0f);
    EXPECT_FLOAT_EQ(end.a, 0.5f);
    const K_Color half = gWeatherEffects.GetFadeColor(now + 500);
    EXPECT_GT(half.r, 0.0f);
    EXPECT_LT(half.r, 1.0f);
    view.RequestGoals();
    // No longer moving: the tint is its target at any time.
    EXPECT_FLOAT_EQ(gWeatherEffects.GetFadeColor(now + 500).r, 1.0f);
    RemoveScriptSoundWiring();
    interface_mouse_globals::DestroyInterfaceMouse();
    game_globals::DestroyGameTimer();
    game_globals::DestroyRealTimeClock();
}

namespace {

// The local player sees the west of the map (x below 50), or everything.
class WestOnly : public VisualBuildingSight {
public:
    int IsSpotVisible(float x, float, int) override { return m_bAll || x < 50.0f; }
    int m_bAll = 1;
};

} // namespace

// Forgetting: a seen copy under the fog becomes unseen with its sight lost; a copy whose building
// is gone becomes unseen though its spot is seen; a copy in sight stays as it was.
TEST(ScriptViewWiring, ForgettingUnseenBuildingsHidesTheirImages) {
    ModelSystem models;
    ASSERT_EQ(gVisualBuildingManager.Init(&models, nullptr, nullptr), 1);
    WestOnly sight;
    gVisualBuildingManager.SetSight(&sight);
    Building west, east, gone;
    west.m_Type = east.m_Type = gone.m_Type = 5;
    west.m_Position = K_Vector3(10.0f, 10.0f, 0.0f);
    east.m_Position = K_Vector3(100.0f, 10.0f, 0.0f);
    gone.m_Position = K_Vector3(20.0f, 10.0f, 0.0f);
    VisualBuilding* pWest = gVisualBuildingManager.CreateVisualBuilding(&west);
    VisualBuilding* pEast = gVisualBuildingManager.CreateVisualBuilding(&east);
    VisualBuilding* pGone = gVisualBuildingManager.CreateVisualBuilding(&gone);
    ASSERT_TRUE(pWest && pEast && pGone);
    gVisualBuildingManager.UpdateAll(1000);
    ASSERT_TRUE(pWest->m_Seen && pEast->m_Seen && pGone->m_Seen);
    sight.m_bAll = 0;
    gVisualBuildingManager.ForgetBuilding(&gone);
    InstallScriptSoundWiring();
    GetScriptPresentation().ForgetUnseenBuildings();
    RemoveScriptSoundWiring();
    EXPECT_EQ(pWest->m_Seen, 1);
    EXPECT_EQ(pWest->m_SightLost, 0);
    EXPECT_EQ(pEast->m_Seen, 0);
    EXPECT_EQ(pEast->m_SightLost, 1);
    EXPECT_EQ(pEast->GetShadowDecal(), nullptr);
    EXPECT_EQ(pGone->m_Seen, 0);
    EXPECT_EQ(pGone->m_SightLost, 0);
    // Seen again, the image follows its building once more.
    sight.m_bAll = 1;
    gVisualBuildingManager.UpdateAll(1100);
    EXPECT_EQ(pEast->m_Seen, 1);
    EXPECT_EQ(pEast->m_SightLost, 0);
    EXPECT_EQ(gVisualBuildingManager.GetActiveCount(), 2u); // the gone building's image went
    gVisualBuildingManager.SetSight(nullptr);
    gVisualBuildingManager.Reset();
    gVisualBuildingManager.Shutdown();
}

// An effect handle names a running effect only: a type the game lacks makes none (0xFFFF), and a
// handle of a free slot moves or stops nothing.
TEST(ScriptViewWiring, EffectHandlesNameRunningEffectsOnly) {
    ParticleModule::Init();
    effect_manager_globals::BuildEffectManager();
    ASSERT_EQ(gEffectManager.Init(), 1);
    InstallScriptSoundWiring();
    ScriptPresentation& view = GetScriptPresentation();
    EXPECT_EQ(view.EffectCreate(uint32_t(EffectManager::kEffectTypeCount)), 0xFFFFu);
    EXPECT_EQ(view.EffectCreate(0xFFFFFFFFu), 0xFFFFu);
    Effect* pFree = gEffectManager.GetEffectBySlot(3);
    ASSERT_NE(pFree, nullptr);
    const K_Vector3 before = pFree->m_Position;
    const float from[3] = {1.0f, 2.0f, 3.0f}, to[3] = {4.0f, 5.0f, 6.0f};
    for (uint32_t handle : {3u, uint32_t(pFree->GetHandle()), 0xFFFFu, 0x10003u}) {
        view.EffectSetPosition(handle, 50.0f, 60.0f, 70.0f);
        view.EffectSetRotation(handle, 90.0f);
        view.EffectMoveBetween(handle, from, to, 100);
        view.EffectStopEmitting(handle);
    }
    EXPECT_EQ(pFree->m_Position.x, before.x);
    EXPECT_EQ(pFree->m_MoveDuration, 0u);
    RemoveScriptSoundWiring();
    effect_manager_globals::DestroyEffectManager();
    ParticleModule::Shutdown();
}

// A level's HideBoulders forgets the boulders' images and no other; its sky texture is looked
// for in the program's textures folder, which stays the folder for later bare names.
TEST(ScriptViewWiring, TheLevelsBoulderAndSkyCommandsReachTheWorldView) {
    DisplayModeSettings settings;
    settings.resolutionIndex = 14;
    settings.colorDepth = 32;
    settings.fullScreen = 0;
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    ASSERT_EQ(gVisualObjectManager.Init(), 1);
    InstallScriptSoundWiring();
    RiziruScriptCommands commands(nullptr);

    Object boulder, load;
    boulder.m_Type = kObjectTypeBoulder42;
    load.m_Type = kObjectTypeWaterLoad;
    VisualObject* pBoulder = gVisualObjectManager.CreateFromObject(&boulder);
    VisualObject* pLoad = gVisualObjectManager.CreateFromObject(&load);
    ASSERT_TRUE(pBoulder && pLoad);
    gVisualObjectManager.MarkAllSeen(1);
    commands.HideBoulders();
    EXPECT_EQ(pBoulder->m_Seen, 0);
    EXPECT_EQ(pLoad->m_Seen, 1);

    testing_support::TempDir program;
    TgaImage image;
    image.width = image.height = 1;
    image.bitsPerPixel = 32;
    image.rgba = {0x204080FFu};
    const std::vector<uint8_t> bytes = TgaWriter::Build(image);
    program.WriteFile("Textures/Dusk.tga", std::string(bytes.begin(), bytes.end()));
    gRiziruScriptManager.SetProgramFolder(program.Path() + "/");
    const K_String folder = K_TextureMgr::Folder;
    ASSERT_EQ(gSkyBox.GetCurrentTexture(), nullptr);
    commands.SetSkyTexture(K_String("Dusk"));
    EXPECT_EQ(std::string(K_TextureMgr::Folder.GetNarrow()), program.Path() + "/Textures");
    EXPECT_NE(gSkyBox.GetCurrentTexture(), nullptr);

    gSkyBox.Release();
    K_TextureMgr::Folder = folder;
    gRiziruScriptManager.SetProgramFolder(std::string());
    RemoveScriptSoundWiring();
    gVisualObjectManager.Shutdown();
    Rasterizer::Shutdown();
}
