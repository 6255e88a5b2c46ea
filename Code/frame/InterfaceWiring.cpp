// The interface's steps of game set-up and of the in-game pass.
#include "frame/InterfaceWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/Building.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/GameSetup.h"
#include "frame/ConsoleWiring.h"
#include "frontend/PlayerProfileList.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/FontTable.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/KeyMap.h"
#include "interface/MessageList.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "models/ModelInstance.h"
#include "render/Camera.h"
#include "render/GameCamera.h"
#include "render/GamePlacementWorld.h"
#include "render/MiniMap.h"
#include "render/VisualBuilding.h"
#include "savegame/LocalPlayerName.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptThreadPool.h"
#include "units/SelectionManager.h"
#include "world/PlacementGrid.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <memory>

namespace interface_wiring {

// The interface's view of the running game: the game camera's pick ray through the display's
// pixels, the rasterizer's screen size and the local player's placement grid; the rest as the default seam has it.
class GameViewSeams : public InterfaceSeams {
public:
    int GetPickRay(int32_t x, int32_t y, PickRay* pRay) override {
        if (!Rasterizer::IsReady() || !gGameCamera.GetTerrain()) return 0;
        gGameCamera.GetPickRay(int(x), int(y), pRay->m_Origin, pRay->m_Direction);
        return 1;
    }
    void GetDisplaySize(int32_t* pWidth, int32_t* pHeight) override {
        uint32_t width = 0, height = 0;
        if (Rasterizer::IsReady() && RasterizerFuncTable.GetScreenSize)
            RasterizerFuncTable.GetScreenSize(&width, &height);
        if (!width || !height) {
            InterfaceSeams::GetDisplaySize(pWidth, pHeight);
            return;
        }
        *pWidth = int32_t(width);
        *pHeight = int32_t(height);
    }
    Unit* GetPortraitUnitAt(int32_t x, int32_t y) override {
        int32_t width = 0, height = 0;
        GetDisplaySize(&width, &height);
        return Console::GetPortraitUnitAtPointer(x, y, width, height);
    }
    // The wheel's zoom reads and sets the game camera's tilt and view size; its lock and its
    // mouse drag hold the mouse interface back.
    float GetCameraElevation() override { return gGameCamera.GetTilt(); }
    void SetCameraZoom(float elevation, float viewSize) override { gGameCamera.SetZoom(elevation, viewSize); }
    int IsCameraLocked() override { return gGameCamera.IsLocked(); }
    int IsCameraMouseTurning() override { return gGameCamera.IsDragActive(); }
    int GetCameraTurnStart(int32_t* pX, int32_t* pY) override {
        if (!gGameCamera.IsDragActive()) return 0;
        int x = 0, y = 0;
        gGameCamera.GetDragStart(&x, &y);
        *pX = int32_t(x);
        *pY = int32_t(y);
        return 1;
    }
    // The console's edge scrolling: the camera takes the directions at its next update.
    void AddEdgeScroll(int up, int down, int left, int right) override {
        gGameCamera.AddEdgeScroll(up, down, left, right);
    }
    void OpenChatBox() override { Console::OpenChatBox(); }
    int GetBuildingFootprint(int32_t type, float* pWidth, float* pDepth) override {
        return Building::GetPlacementFootprint(type, *pWidth, *pDepth);
    }
    // The ghost as the finished building looks, posed at time 0 and not looping; without the
    // drawn buildings (a headless game) there is none to show.
    int MakeBuildingGhost(int32_t type, std::unique_ptr<ModelInstance>* pGhost, K_String* pName) override {
        if (!gVisualBuildingManager.IsReady()) return 1;
        *pGhost = gVisualBuildingManager.MakeTypeModel(type, 1, 0, pName);
        if (!*pGhost) return 0;
        (*pGhost)->SetLooping(0, 0);
        return 1;
    }
    // The placement cursor tests the footprint on the local player's grid.
    // The test marks the blocked cells that the footprint grid shows.
    int TestPlacement(float width, float depth, const K_Vector3& point) override {
        TakePlacementImages();
        return m_Grid.MarkBlockedCells(point.x, point.y, point.z, width, depth,
                                       gPlayerManager.GetLocalPlayerId());
    }
    int FindNudgedPlacement(float width, float depth, const K_Vector3& point,
                            K_Vector3* pNudged) override {
        float result[6];
        TakePlacementImages();
        if (!m_Grid.FindNudgedPlacement(point.x, point.y, point.z, width, depth,
                                        gPlayerManager.GetLocalPlayerId(), result))
            return 0;
        *pNudged = K_Vector3(result[3], result[4], result[5]);
        return 1;
    }
    const PlacementGrid* GetPlacementGrid() override { return &m_Grid; }
    const Terrain* GetTerrain() override { return gGameCamera.GetTerrain(); }
    int IsPointVisible(float x, float y) override {
        return gFOW.IsPointVisible(gPlayerManager.GetLocalPlayerId(), x, y);
    }
    // The mouse's kinds (a unit pointed at a building, a hovered building) for the console's panel.
    void SetInfoKind(int32_t kind, Unit* pUnit, uint32_t building) override {
        Console::GetState().m_InfoBuilding = building;
        Console::SetInfoKind(kind, pUnit);
    }
    // The skip key asks the level script: a scene is an event call parked in a wait, and the
    // script switches the player's skipping on and off.
    int IsScriptCallRunning() override { return gScriptThreadPool.IsEventScriptWaiting(); }
    int IsSkipAllowed() override { return gRiziruScriptManager.IsUserSkipAllowed(); }
    // With skipping on every wait of the parked call ends at once, so the call runs to its end
    // within these passes; its end switches skipping off and runs the script's Skip. A call
    // that never ends, or one unloaded on the way, leaves no skipping behind.
    void RequestScriptSkip() override {
        int skipping = 0;
        for (int pass = 0; pass < kSkipPasses && gScriptThreadPool.IsEventScriptWaiting(); ++pass) {
            gRiziruScriptManager.SetSkipState(1);
            skipping = 1;
            gScriptThreadPool.ResumeWaitingScripts();
            if (!gRiziruScriptManager.GetSkipState()) return;
        }
        if (skipping) gRiziruScriptManager.SetSkipState(0);
    }

    static constexpr int kSkipPasses = 100000;
    PlacementGrid m_Grid;
};
GameViewSeams sGameViewSeams;

} // namespace interface_wiring

InterfaceSeams& GetGameInterfaceSeams() {
    return interface_wiring::sGameViewSeams;
}

void InterfaceStartMouse() {
    gInterfaceMouse.Start();
}

// The console of the local player's clan (types 1..4 for clans 0, 3, 2, 5), the local
// selection picking through the interface and the interface looking through the game camera.
void InterfaceInitGame(int32_t sessionMode) {
    int32_t type = 1;
    if (const Player* pPlayer = gPlayerManager.GetPlayer(gPlayerManager.GetLocalPlayerId())) {
        switch (pPlayer->GetClan()) {
        case 3: type = 2; break;
        case 2: type = 3; break;
        case 5: type = 4; break;
        default: type = 1; break;
        }
    }
    gInterface2D.ResetAfterGame();
    ResetMessageLists();
    gInterface2D.SetActiveLayer(0);
    Console::SetGame(sessionMode, int(gGameSetup.m_bExpansion));
    InstallConsoleSeams();
    gInterface2D.SetConsole(type, nullptr);
    InstallConsoleHooks();
    gSelectionManager.SetLocalPlayer(gPlayerManager.GetLocalPlayerId());
    gSelectionManager.SetSeam(&GetInterfaceSelectionSeam());
    SetInterfaceSeams(&interface_wiring::sGameViewSeams);
}

// The console's two alliance controls, the look-here and fight-here signal buttons, once the
// set-up's teams have made the alliances: the signals go to allies and to computer players. A
// network game shows them with another human or an ally among players 0..7; a skirmish with an
// ally; any game with a computer player (whose war parties answer the signals).
void InterfaceShowAllianceControls(int32_t sessionMode) {
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    int32_t humans = 0, computers = 0, allies = 0;
    for (int32_t i = 0; i < kGameSetupSlotCount; ++i) {
        const GameSetupSlot& slot = gGameSetup.m_Slots[i];
        humans += i < 8 && slot.m_State == kSlotHuman;
        computers += slot.m_State == kSlotComputer;
    }
    for (int32_t i = 0; i < 8; ++i)
        allies += i != local && gPlayerManager.GetPlayer(i) && gPlayerManager.AreAllies(local, i);
    int show = computers > 0;
    if (gGameSetup.IsNetworkGame()) show |= humans > 1 || allies > 0;
    else if (sessionMode == 2) show |= allies > 0;
    Console::ShowSignalButtons(show);
}

void InterfaceSelectFont() {
    gFontTable.Select(0);
}

// Campaign and tutorial games read the key file; other games the local profile's map, which
// comes with the profiles: until then the default file.
void InterfaceLoadKeyMap(int32_t sessionMode) {
    if (sessionMode == 0 || sessionMode == 1) {
        K_String path;
        K_File file;
        if (KeyMap::FindKeyFile(path, 0) && file.Open(path.GetWide())) gKeyMap.Read(file);
    } else {
        // Skirmish and network games play with the keys of the local player's profile; a name
        // without a profile plays with the default keys.
        K_String name;
        GetLocalPlayerName(name);
        PlayerProfile profile;
        if (!name.IsEmpty() && PlayerProfileList::FindByName(&profile, name))
            gKeyMap = profile.m_KeyMap;
        else
            gKeyMap.LoadDefaultFile();
    }
    gInputCommandMaps.m_bInGame = 1;
    gInputCommandMaps.Build();
    gInputCommandMaps.SetContext(kContextGame);
}

void InterfaceResetAfterGame() {
    gInterfaceMouse.Reset();
    gInterfaceMouse.Disable();
    gInterface2D.ResetAfterGame();
    ResetMessageLists();
    RemoveConsoleHooks();
    RemoveConsoleSeams();
    gSelectionManager.SetSeam(nullptr);
    if (&GetInterfaceSeams() == &interface_wiring::sGameViewSeams) SetInterfaceSeams(nullptr);
}

void InterfaceUpdate(uint32_t now) {
    gInterfaceMouse.Update(now);
    gInterface2D.Update(gGameTimer.GetGameTime(), now);
}

void InterfaceDrawWorld() {
    gInterfaceMouse.Draw();
}

void InterfaceRender(uint32_t now) {
    gInterface2D.Render(now);
}

void InterfaceSetUpMessageLists() {
    SetUpMessageLists(gFontTable.GetAt(0));
}

void InterfaceDrawMessageLists() {
    if (gInterface2D.m_bMenuOpen) return;
    DrawMessageLists(gScriptCamera.IsEnabled());
}

void InterfaceRemakeMinimap() {
    Console::CreateMinimap();
    if (gMiniMap.IsReady()) gMiniMap.Refresh(1);
}

void InterfaceFrontEndContext() {
    gInputCommandMaps.SetContext(kContextFrontEnd);
}
