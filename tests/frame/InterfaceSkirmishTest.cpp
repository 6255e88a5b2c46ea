// The interface driving a headless demo skirmish: SDL events synthesised through the scripted
// input source reach the mouse interface through the window, the input library and the game
// input context; a drag box selects the army, a right click writes a move command, and the turns
// give the army that order. In the first test a top-down view stands in for the game camera:
// pixel (x, y) looks straight down on the ground point kScale pixels per unit from the army's
// centre; the second looks through the game camera on the null back end.
#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "frontend/OnlineLobby.h"
#include "frame/AppStateDispatcher.h"
#include "frame/FrontEndWiring.h"
#include "frame/GameOptions.h"
#include "frame/Startup.h"
#include "frontend/FrontEndSeams.h"
#include "game/DemoSetup.h"
#include "game/DemoSkirmish.h"
#include "interface/InGameMenuSeams.h"
#include "interface/InGameOptions.h"
#include "interface/PostGameStats.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenManager.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/InGameMenuWiring.h"
#include "interface/MessageDialog.h"
#include "screens/ScreenEditBox.h"
#include "k_standard/K_TextTable.h"
#include "platform/UserData.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "units/GameModelFiles.h"
#include "frame/SceneryWiring.h"
#include "interface/Console.h"
#include "screens/K_Font.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControlSet.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/KeyCommands.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "k_standard/K_ArchiveRegistry.h"
#include "k_standard/K_File.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Refusal.h"
#include "models/ModelSystem.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/SyncChecksumRing.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "rasterizer/RasterizerTestReset.h"
#include "K_Rasterizer/RasterBackEnd.h"
#include "K_Rasterizer/null/NullRasterDevice.h"
#include "render/GameCamera.h"
#include "render/EffectHooks.h"
#include "render/MiniMap.h"
#include "render/ObjectPresentation.h"
#include "render/VisualObject.h"
#include "render/TerrainRender.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "units/OrderManager.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitOrder.h"
#include "units/UnitManager.h"
#include "units/UnitModel.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/FOW.h"
#include "world/LevelMap.h"
#include "world/WorldSeams.h"
#include "world/ObjectGridTree.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/WorldIndexes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

namespace interface_skirmish_test {

using testing_support::TempDir;

constexpr float kScale = 8.0f;
constexpr int32_t kCentreX = 400, kCentreY = 200;

class TopDownView : public InterfaceSeams {
public:
    K_Vector3 m_Centre;
    int GetPickRay(int32_t x, int32_t y, PickRay* pRay) override {
        pRay->m_Origin = K_Vector3(m_Centre.x + float(x - kCentreX) / kScale,
                                   m_Centre.y + float(y - kCentreY) / kScale, 500.0f);
        pRay->m_Direction = K_Vector3(0.0f, 0.0f, -1.0f);
        return 1;
    }
    int ProjectToScreen(const K_Vector3& p, float* pX, float* pY) override {
        *pX = float(kCentreX) + (p.x - m_Centre.x) * kScale;
        *pY = float(kCentreY) + (p.y - m_Centre.y) * kScale;
        return 1;
    }
    void GetDisplaySize(int32_t* pWidth, int32_t* pHeight) override {
        *pWidth = 800;
        *pHeight = 600;
    }
    int32_t PixelX(float x) const { return int32_t(std::lround(float(kCentreX) + (x - m_Centre.x) * kScale)); }
    int32_t PixelY(float y) const { return int32_t(std::lround(float(kCentreY) + (y - m_Centre.y) * kScale)); }
};

// Every object is in view (the cameras' culling stands aside).
class WholeView : public GridTreeView {
public:
    void BeginVisibilityPass() override {}
    int TestSphereInView(const K_Vector3&, float, int* pWhollyInside) override {
        *pWhollyInside = 1;
        return 1;
    }
    int IsOnScreen(WorldObject*) override { return 1; }
    void MarkVisible(WorldObject*, uint32_t) override {}
};

struct Command {
    uint32_t m_Id;
    std::vector<uint8_t> m_Bytes;
};

// The commands waiting in the buffer, split by their sizes.
std::vector<Command> BufferedCommands() {
    uint32_t used = 0;
    const uint8_t* p = gNetCommands.GetContents(&used);
    std::vector<Command> out;
    for (uint32_t at = 0; at + 2 <= used;) {
        const uint32_t id = uint32_t(p[at] | p[at + 1] << 8) & 0x7FFF;
        const uint32_t size = GetNetCommandSize(id);
        if (!size || at + size > used) break;
        out.push_back({id, std::vector<uint8_t>(p + at, p + at + size)});
        at += size;
    }
    return out;
}

float F32At(const std::vector<uint8_t>& b, size_t at) {
    uint32_t bits = uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

class InterfaceSkirmish : public skirmish_test::DemoGameFolder {
protected:
    void SetUp() override {
        ASSERT_TRUE(s_Built);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(s_pGame->Path().c_str()), 0);
        RefreshProgramDirectory();
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        platform::WindowMessage message{};
        while (platform::PeekWindowMessage(m_pWindow, message)) {
        }
        gGameApp = GameApp();
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
        ASSERT_EQ(InitInput(nullptr, m_pWindow, 50), 1);
        ASSERT_EQ(gDatLoader.Load(K_String("Kaidomar.Dat")), 1);
        LoadPlayerRules(gDatLoader, gPlayerManager); // the clans' starting stocks
        m_pArchive = K_ArchiveRegistry::Open(s_pGame->Engine("models/Models.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pArchive, nullptr);
        m_Archives.Init(1, 1);
        m_Archives.AddTail(m_pArchive);
        ASSERT_EQ(m_Models.Init(&m_First, &m_Second, K_String("Models"), 0), 1);
        ASSERT_EQ(RegisterGameModels(gDatLoader, m_Models.GetModelDirectory(), &m_Archives).m_Failed, 0u);
        ASSERT_EQ(gOrderManager.Init(), 1);
        ASSERT_EQ(gUnitManager.Init(), 1);
        ASSERT_EQ(gObjectManager.Init(), 1);
        ASSERT_EQ(gBuildingManager.Init(), 1);
        SetGameStartSeam(&m_Seam);
    }
    void TearDown() override {
        EndGame();
        SetInterfaceSeams(nullptr);
        gObjectGridTree.SetView(nullptr);
        TerrainRender::Shutdown();
        ResetRasterizerForTest();
        ShutdownInput();
        SetGameStartSeam(nullptr);
        gBuildingManager.Shutdown();
        gObjectManager.Shutdown();
        gUnitManager.Shutdown();
        gOrderManager.Shutdown();
        m_Models.Shutdown();
        m_Archives.Release();
        K_ArchiveRegistry::Release(m_pArchive);
        UnitModel::ClearDefinitions();
        BuildingModel::ClearDefinitions();
        gDatLoader.Clear();
        DestroyGameWindow();
        gGameApp = GameApp();
        OnlineLobby::Release();
        DestroyGlobalObjects();
        ClearFontSets(); // the font sets the loading screen's and the console's layouts loaded
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }

    void StartSkirmish() {
        ASSERT_NO_FATAL_FAILURE(skirmish_test::ApplyDemoSetup(*s_pGame, "Skirmish"));
        ASSERT_EQ(StartGame(), 1);
    }
    // One pass of the frame after the clock moved on: the window's messages, then the state's pass.
    void Pass(uint32_t ms) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
    }
    // The sync value of each game turn up to `turns`, with the passes `step` ms apart (0: as
    // the list `irregular` gives them, in turn).
    std::vector<uint32_t> Play(uint32_t turns, const std::vector<int>& steps) {
        std::vector<uint32_t> values;
        size_t i = 0;
        for (int pass = 0; pass < 20000 && values.size() < turns; ++pass) {
            m_Clock.Advance(uint32_t(steps[i++ % steps.size()]));
            PumpPendingMessages();
            gAppStateDispatcher.Run();
            const uint32_t last = gSyncChecksumRing.GetLastTurn();
            while (values.size() < turns && values.size() + 1 <= last)
                values.push_back(gSyncChecksumRing.Get(uint32_t(values.size() + 1)));
        }
        return values;
    }

    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    K_ArchiveNode* m_pArchive = nullptr;
    K_List<K_ArchiveNode*> m_Archives;
    K_Random m_First, m_Second;
    ModelSystem m_Models;
    GameStartSeam m_Seam; // the game's own: a local session of our own
};

TEST_F(InterfaceSkirmish, ADragSelectsTheArmyAndARightClickMovesIt) {
    StartSkirmish();
    Play(2, {20});
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    // The view over the local army's centre.
    TopDownView view;
    std::vector<Unit*> army;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature()) army.push_back(p);
    ASSERT_FALSE(army.empty());
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (Unit* p : army) {
        minX = std::min(minX, p->m_Position.x);
        maxX = std::max(maxX, p->m_Position.x);
        minY = std::min(minY, p->m_Position.y);
        maxY = std::max(maxY, p->m_Position.y);
    }
    view.m_Centre = K_Vector3(0.5f * (minX + maxX), 0.5f * (minY + maxY), 0.0f);
    SetInterfaceSeams(&view);
    WholeView whole;
    gObjectGridTree.SetView(&whole);
    gObjectGridTree.UpdateBounds();
    gObjectGridTree.FindVisible();
    gInterfaceMouse.Start();

    // Left button down above and left of the army, dragged below and right of it.
    const int32_t x0 = view.PixelX(minX) - 12, y0 = view.PixelY(minY) - 12;
    const int32_t x1 = view.PixelX(maxX) + 12, y1 = view.PixelY(maxY) + 12;
    ASSERT_LT(y1, 440) << "the army must lie above the console";
    platform::ScriptMouseMotion(x0, y0);
    platform::ScriptMouseButton(0, 1, 1, x0, y0);
    Pass(20);
    platform::ScriptMouseMotion(x1, y1);
    Pass(20);
    ASSERT_TRUE(gInterfaceMouse.IsLeftDragging());
    platform::ScriptMouseButton(0, 0, 1, x1, y1);
    PumpPendingMessages();
    UpdateInput();
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), uint32_t(army.size()));
    std::vector<Command> commands = BufferedCommands();
    uint32_t selects = 0;
    for (const Command& c : commands) selects += c.m_Id == 0;
    EXPECT_EQ(selects, uint32_t(army.size()));

    // A right click on open ground ahead writes one move command to that point.
    const float targetX = view.m_Centre.x + 12.0f, targetY = view.m_Centre.y;
    const int32_t tx = view.PixelX(targetX), ty = view.PixelY(targetY);
    platform::ScriptMouseMotion(tx, ty);
    Pass(20);
    platform::ScriptMouseButton(2, 1, 1, tx, ty);
    platform::ScriptMouseButton(2, 0, 1, tx, ty);
    PumpPendingMessages();
    UpdateInput();
    commands = BufferedCommands();
    const Command* pMove = nullptr;
    for (const Command& c : commands)
        if (c.m_Id == 37) pMove = &c;
    ASSERT_NE(pMove, nullptr) << "hover cursor " << gInterfaceMouse.m_HoverCursor;
    EXPECT_NEAR(F32At(pMove->m_Bytes, 4), targetX, 0.2f);
    EXPECT_NEAR(F32At(pMove->m_Bytes, 8), targetY, 0.2f);

    // The turns run the commands: every unit of the army takes a move order to its place in the
    // group's formation around the point.
    K_ClearLastRefusal();
    Play(2 + 20, {20});
    EXPECT_EQ(K_GetLastRefusal(), "");
    float sumX = 0.0f, sumY = 0.0f;
    for (Unit* p : army) {
        const UnitOrder* pOrder = p->GetCurrentOrder();
        ASSERT_NE(pOrder, nullptr);
        EXPECT_EQ(pOrder->m_Type, UnitOrders_Move) << "unit type " << p->m_Type;
        EXPECT_NEAR(pOrder->GetParamFloat(0), targetX, 12.0f);
        EXPECT_NEAR(pOrder->GetParamFloat(1), targetY, 12.0f);
        sumX += pOrder->GetParamFloat(0);
        sumY += pOrder->GetParamFloat(1);
    }
    EXPECT_NEAR(sumX / float(army.size()), targetX, 4.0f);
    EXPECT_NEAR(sumY / float(army.size()), targetY, 4.0f);

    // With the view over an enemy unit, a right click on it writes the attack on that unit.
    Unit* pEnemy = nullptr;
    for (int32_t player = 0; player < 10 && !pEnemy; ++player) {
        if (!gPlayerManager.AreEnemies(player, local)) continue;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
            if (!p->IsDeadOrDying() && !p->IsCreature()) {
                pEnemy = p;
                break;
            }
    }
    ASSERT_NE(pEnemy, nullptr);
    view.m_Centre = pEnemy->m_Position;
    gObjectGridTree.UpdateBounds();
    gObjectGridTree.FindVisible();
    gNetCommands.Clear();
    platform::ScriptMouseMotion(kCentreX, kCentreY);
    Pass(20);
    platform::ScriptMouseButton(2, 1, 1, kCentreX, kCentreY);
    platform::ScriptMouseButton(2, 0, 1, kCentreX, kCentreY);
    PumpPendingMessages();
    UpdateInput();
    EXPECT_GE(gInterfaceMouse.m_HoverCursor, 1);
    EXPECT_LE(gInterfaceMouse.m_HoverCursor, 8);
    commands = BufferedCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].m_Id, 38u);
    EXPECT_EQ(uint32_t(commands[0].m_Bytes[12] | commands[0].m_Bytes[13] << 8), uint32_t(pEnemy->GetHandle()));
}

// The running game's own view on the null back end: the game camera looks at the army, the
// frame's cull lists what it shows, a drag around the army's pixels selects all of it, and a
// right click beside it moves it to the ground point under that pixel; the placement test reads
// the local player's grid.
TEST_F(InterfaceSkirmish, TheGameCameraPicksTheArmyItShowsAndTheGroundUnderTheMouse) {
    ResetRasterizerForTest();
    DisplayModeSettings settings; // 800 x 600
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    StartSkirmish();
    Play(2, {20});
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    std::vector<Unit*> army;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p; p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature()) army.push_back(p);
    ASSERT_FALSE(army.empty());
    K_Vector3 centre;
    for (Unit* p : army) centre = centre + p->m_Position * (1.0f / float(army.size()));
    gGameCamera.SetTarget(centre.x, centre.y);
    gGameCamera.ForceViewChanged();
    for (int i = 0; i < 3; ++i) Pass(20);
    uint32_t width = 0, height = 0;
    RasterizerFuncTable.GetScreenSize(&width, &height);
    int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    for (Unit* p : army) {
        int x = 0, y = 0;
        ASSERT_TRUE(Rasterizer::WorldToScreen(&p->m_Position, &x, &y));
        x0 = std::min(x0, int32_t(x)), x1 = std::max(x1, int32_t(x));
        y0 = std::min(y0, int32_t(y)), y1 = std::max(y1, int32_t(y));
    }
    x0 -= 12, y0 -= 12, x1 += 12, y1 += 12;
    ASSERT_GE(x0, 0);
    ASSERT_GE(y0, 0);
    ASSERT_LT(x1 + 60, int32_t(width));
    ASSERT_LT(y1, int32_t(height) * 11 / 15) << "the army must lie above the console";
    uint32_t listed = 0;
    K_List<WorldObject*>& inView = gObjectGridTree.GetVisibleList(kVisibleUnits);
    for (auto* pNode = inView.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        listed += std::find(army.begin(), army.end(), pNode->m_Data) != army.end();
    EXPECT_EQ(listed, uint32_t(army.size()));
    gInterfaceMouse.Start();

    platform::ScriptMouseMotion(x0, y0);
    platform::ScriptMouseButton(0, 1, 1, x0, y0);
    Pass(20);
    platform::ScriptMouseMotion(x1, y1);
    Pass(20);
    ASSERT_TRUE(gInterfaceMouse.IsLeftDragging());
    platform::ScriptMouseButton(0, 0, 1, x1, y1);
    PumpPendingMessages();
    UpdateInput();
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), uint32_t(army.size()));

    const int32_t tx = x1 + 60, ty = (y0 + y1) / 2;
    gNetCommands.Clear();
    platform::ScriptMouseMotion(tx, ty);
    Pass(20);
    const K_Vector3 ground = gGameCamera.GetGroundPoint(tx, ty);
    platform::ScriptMouseButton(2, 1, 1, tx, ty);
    platform::ScriptMouseButton(2, 0, 1, tx, ty);
    PumpPendingMessages();
    UpdateInput();
    const Command* pMove = nullptr;
    const std::vector<Command> commands = BufferedCommands();
    for (const Command& c : commands)
        if (c.m_Id == 37) pMove = &c;
    ASSERT_NE(pMove, nullptr) << "hover cursor " << gInterfaceMouse.m_HoverCursor;
    EXPECT_NEAR(F32At(pMove->m_Bytes, 4), ground.x, 0.2f);
    EXPECT_NEAR(F32At(pMove->m_Bytes, 8), ground.y, 0.2f);

    // The placement cursor's test is the grid's: the map's outside takes no footprint.
    EXPECT_EQ(GetInterfaceSeams().TestPlacement(4.0f, 4.0f, K_Vector3(-50.0f, -50.0f, 0.0f)), 0);

    // A build button starts the placement with the footprint of the type's model; with a
    // peasant selected, a right click on clear ground writes the place command around the
    // point under the pointer, and the turns hand the peasant the placing order. A hut of the
    // local player's (this set-up starts without a town) makes the peasant at once.
    Building* pHut = gBuildingManager.CreateBuilding(6, local, -1, kBuildingUnderConstruction);
    ASSERT_NE(pHut, nullptr);
    const K_Vector3 start = gPlayerManager.GetPlayer(local)->GetStartPosition();
    pHut->SetPosition(start.x - 12.0f, start.y, GetGameLevelMap().GetTerrain()->GetHeight(start.x - 12.0f, start.y));
    pHut->AddConstructionWork(IntToFixed(pHut->GetMaxHitPoints()));
    ASSERT_TRUE(pHut->IsComplete());
    Unit* pPeasant = pHut->SpawnUnit(5, local);
    ASSERT_NE(pPeasant, nullptr);
    pPeasant->ClearOrders();
    gNetCommands.Clear();
    gSelectionManager.DeselectAllUnits();
    gSelectionManager.SelectUnit(pPeasant);
    constexpr int32_t kHut = 14; // the first clan's smallest building
    float hutWidth = 0.0f, hutDepth = 0.0f;
    EXPECT_EQ(Building::GetPlacementFootprint(-1, hutWidth, hutDepth), 0);
    ASSERT_EQ(Building::GetPlacementFootprint(kHut, hutWidth, hutDepth), 1);
    EXPECT_GT(hutWidth, 1.0f);
    EXPECT_GT(hutDepth, 1.0f);
    gInterfaceMouse.StartBuildingPlacement(kHut);
    ASSERT_TRUE(gInterfaceMouse.m_bPlacing);
    EXPECT_FLOAT_EQ(gInterfaceMouse.m_Footprint[0], hutWidth);
    EXPECT_FLOAT_EQ(gInterfaceMouse.m_Footprint[1], hutDepth);
    const int32_t px = x1 + 40, py = y0 - 30;
    ASSERT_GE(py, 0);
    platform::ScriptMouseMotion(px, py);
    Pass(20);
    ASSERT_TRUE(gInterfaceMouse.m_bPlacementValid);
    const K_Vector3 site = gInterfaceMouse.m_PlacementPoint;
    platform::ScriptMouseButton(2, 1, 1, px, py);
    platform::ScriptMouseButton(2, 0, 1, px, py);
    PumpPendingMessages();
    UpdateInput();
    EXPECT_FALSE(gInterfaceMouse.m_bPlacing);
    const Command* pPlace = nullptr;
    const std::vector<Command> placed = BufferedCommands();
    for (const Command& c : placed)
        if (c.m_Id == 6) pPlace = &c;
    ASSERT_NE(pPlace, nullptr);
    EXPECT_EQ(uint32_t(pPlace->m_Bytes[2] | pPlace->m_Bytes[3] << 8), uint32_t(kHut));
    EXPECT_NEAR(F32At(pPlace->m_Bytes, 4), site.x - hutWidth * 0.5f, 1e-3f);
    EXPECT_NEAR(F32At(pPlace->m_Bytes, 16), site.y + hutDepth * 0.5f, 1e-3f);
    // The command runs a few turns on (the turn delay); the peasant then walks to the site.
    for (int k = 0; k < 60 && !pPeasant->HasOrderType(UnitOrders_PlaceBuilding, 0); ++k) Pass(20);
    EXPECT_TRUE(pPeasant->HasOrderType(UnitOrders_PlaceBuilding, 0)); // under its walk there
}

// The console of the local player's clan on the in-game layer: a soldier selected shows the
// single-unit card, whose stop button clicked through the window writes the stop command, and a
// right click on the minimap moves to the world point the minimap gives.
// The ground wears the local player's fog: the drawn frames leave the vertices around its army
// lit and those that nobody of its side sees at the level's fog minimum.
TEST_F(InterfaceSkirmish, TheGroundWearsTheLocalPlayersFogShades) {
    ResetRasterizerForTest();
    DisplayModeSettings settings; // 800 x 600
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    StartSkirmish();
    Play(6, {20});
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pUnit = gUnitManager.GetFirstPlayerUnit(local, cursor);
    ASSERT_NE(pUnit, nullptr);
    gGameCamera.SetTarget(pUnit->m_Position.x, pUnit->m_Position.y);
    gGameCamera.ForceViewChanged();
    for (int i = 0; i < 40; ++i) Pass(20); // the shades fade in over a few frames
    const Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    const uint32_t w = pTerrain->GetVerticesX();
    const uint32_t under = uint32_t(std::lround(pUnit->m_Position.y / 2.0f)) * w +
                           uint32_t(std::lround(pUnit->m_Position.x / 2.0f));
    const float fogged = GetGameLevelMap().m_FogShadeBase * 255.0f;
    EXPECT_GT(float(pTerrain->GetVertexFogColour(under) >> 24), fogged + 128.0f) << "seen: lit";
    uint32_t visible = 0, unseen = 0, lit = 0;
    uint32_t batch[9];
    for (uint32_t first = 0;;) {
        const uint32_t count = pTerrain->GetVisibleVertices(first, batch);
        if (!count) break;
        first += count;
        for (uint32_t k = 0; k < count; ++k, ++visible) {
            const uint32_t x = batch[k] % w, y = batch[k] / w;
            if (x == 0 || y == 0 || x + 1 == w || y + 1 == pTerrain->GetVerticesY()) continue;
            const uint32_t colour = pTerrain->GetVertexFogColour(batch[k]);
            unseen += std::fabs(float(colour >> 24) - fogged) <= 1.0f;
            lit += float(colour >> 24) > fogged + 128.0f;
        }
    }
    EXPECT_GT(visible, 0u);
    EXPECT_GT(unseen, 0u) << "the view reaches past the army's sight";
    EXPECT_GT(lit, 0u);
}

TEST_F(InterfaceSkirmish, TheConsoleOrdersThroughItsCardAndItsMinimap) {
    ResetRasterizerForTest();
    DisplayModeSettings settings; // 800 x 600
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    // The console's layouts come from the interface archive, its controls from the UI engine.
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface.V2E").c_str(), 1, 0);
    ASSERT_NE(pInterface, nullptr);
    ScreenControlTypes* pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
    StartSkirmish();
    Play(2, {20});
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    ASSERT_NE(Console::GetScreen(), nullptr);
    EXPECT_EQ(gInterface2D.GetLayer(0).GetTop(), Console::GetScreen());
    EXPECT_EQ(Console::GetState().m_Type, Console::LayoutTypeOfClan(gPlayerManager.GetPlayer(local)->GetClan()));
    Unit* pSoldier = nullptr;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p && !pSoldier;
         p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature() && !p->IsPeasant()) pSoldier = p;
    ASSERT_NE(pSoldier, nullptr);
    gInterfaceMouse.Start();
    gSelectionManager.SelectUnit(pSoldier);
    Pass(20);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageSingleUnit);
    // The card's stop button, clicked at its centre.
    ScreenControl* pStop = Console::GetControl(99);
    ASSERT_NE(pStop, nullptr);
    const int32_t sx = int32_t((pStop->m_X + pStop->m_Width * 0.5f) * 800.0f);
    const int32_t sy = int32_t((pStop->m_Y + pStop->m_Height * 0.5f) * 600.0f);
    gNetCommands.Clear();
    platform::ScriptMouseMotion(sx, sy);
    Pass(20);
    platform::ScriptMouseButton(0, 1, 1, sx, sy);
    PumpPendingMessages();
    UpdateInput();
    platform::ScriptMouseButton(0, 0, 1, sx, sy);
    PumpPendingMessages();
    UpdateInput();
    std::vector<uint32_t> ids;
    for (const Command& c : BufferedCommands()) ids.push_back(c.m_Id);
    EXPECT_NE(std::find(ids.begin(), ids.end(), 14u), ids.end()) << "no stop command";
    // Several soldiers: the group card, whose second row holds the portraits' gear buttons; the
    // six order buttons belong to the single-unit card and are hidden, so a click where the
    // stop button stood writes nothing. The stop key orders the whole selection.
    Unit* pSecond = nullptr;
    cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p && !pSecond;
         p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (p != pSoldier && !p->IsDeadOrDying() && !p->IsCreature() && !p->IsPeasant()) pSecond = p;
    ASSERT_NE(pSecond, nullptr);
    gSelectionManager.SelectUnit(pSecond);
    Pass(20);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageGroup);
    EXPECT_EQ(pStop->m_Flags & ScreenControl::kShown, 0u);
    gNetCommands.Clear();
    platform::ScriptMouseButton(0, 1, 1, sx, sy);
    PumpPendingMessages();
    UpdateInput();
    platform::ScriptMouseButton(0, 0, 1, sx, sy);
    PumpPendingMessages();
    UpdateInput();
    EXPECT_TRUE(BufferedCommands().empty());
    KeyCommands::Run(132, 0);
    ids.clear();
    for (const Command& c : BufferedCommands()) ids.push_back(c.m_Id);
    EXPECT_EQ(ids, std::vector<uint32_t>{14u}) << "the stop key";
    // A right click on the minimap: one move command to the minimap's world point.
    ScreenControl* pMap = Console::GetControl(161);
    ASSERT_NE(pMap, nullptr);
    const float fx = 0.3f, fy = 0.6f;
    const int32_t mx = int32_t((pMap->m_X + fx * pMap->m_Width) * 800.0f);
    const int32_t my = int32_t((pMap->m_Y + fy * pMap->m_Height) * 600.0f);
    float wx = 0.0f, wy = 0.0f;
    ASSERT_EQ(gMiniMap.ScreenToWorld((float(mx) / 800.0f - pMap->m_X) / pMap->m_Width,
                                     (float(my) / 600.0f - pMap->m_Y) / pMap->m_Height, wx, wy), 1);
    gNetCommands.Clear();
    platform::ScriptMouseMotion(mx, my);
    Pass(20);
    platform::ScriptMouseButton(2, 1, 1, mx, my);
    PumpPendingMessages();
    UpdateInput();
    platform::ScriptMouseButton(2, 0, 1, mx, my);
    PumpPendingMessages();
    UpdateInput();
    std::vector<Command> moves;
    for (const Command& c : BufferedCommands())
        if (c.m_Id == 37) moves.push_back(c);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_FLOAT_EQ(F32At(moves[0].m_Bytes, 4), wx);
    EXPECT_FLOAT_EQ(F32At(moves[0].m_Bytes, 8), wy);
    Console::Reset();
    SetScreenControlTypes(pPreviousTypes);
    K_ArchiveRegistry::Release(pInterface);
}

TEST_F(InterfaceSkirmish, TheEndOfTheSkirmishCountsItsStatisticsAndContinuesToTheFrontEnd) {
    ResetRasterizerForTest();
    DisplayModeSettings settings; // 800 x 600
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface.V2E").c_str(), 1, 0);
    ASSERT_NE(pInterface, nullptr);
    ScreenControlTypes* pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
    FrontEndStart(nullptr, nullptr, nullptr);
    InstallInGameMenuWiring(); // the frame's seams of the end-of-game screens
    gGameOptions.SetSessionMode(2);
    StartSkirmish();
    Play(3, {20});
    gGameApp.SetState(kAppStateLeaveGameWithEndScreen);
    Pass(20);
    EXPECT_EQ(gGameApp.GetState(), kAppStateFrontEnd);
    const ScreenHandle stats = PostGameStats::GetScreen();
    ASSERT_NE(stats, nullptr);
    EXPECT_EQ(gInterface2D.GetLayer(1).GetTop(), GetScreen(stats));
    const PostGameStats::State& s = PostGameStats::GetState();
    ASSERT_EQ(s.m_Rows.size(), 2u);
    auto label = [&](int32_t id) { return static_cast<ScreenLabel*>(GetScreen(stats)->FindControl(uint32_t(id))); };
    ASSERT_NE(label(PostGameStats::kNameLabelBase), nullptr);
    EXPECT_EQ(label(PostGameStats::kNameLabelBase)->m_Text.IsEqual(s.m_Rows[0].m_Name), true);
    EXPECT_EQ(s.m_bCounting, 1);
    for (int i = 0; i < 60 && s.m_bCounting; ++i) Pass(100);
    EXPECT_EQ(s.m_bCounting, 0);
    K_String rice;
    rice.SetInt(s.m_Rows[0].m_Stats[5]);
    EXPECT_TRUE(label(PostGameStats::kValueLabelBases[5])->m_Text.IsEqual(rice));
    // Continue, clicked at its centre, leads back to the front end.
    ScreenControl* pContinue = GetScreen(stats)->FindControl(PostGameStats::kContinueButton);
    ASSERT_NE(pContinue, nullptr);
    const int32_t cx = int32_t((pContinue->m_X + pContinue->m_Width * 0.5f) * 800.0f);
    const int32_t cy = int32_t((pContinue->m_Y + pContinue->m_Height * 0.5f) * 600.0f);
    platform::ScriptMouseMotion(cx, cy);
    Pass(20);
    platform::ScriptMouseButton(0, 1, 1, cx, cy);
    Pass(20);
    platform::ScriptMouseButton(0, 0, 1, cx, cy);
    Pass(20);
    Pass(20);
    EXPECT_EQ(gGameApp.GetState(), kAppStateFrontEnd);
    EXPECT_NE(gInterface2D.GetLayer(1).GetTop(), GetScreen(stats));
    EXPECT_NE(gInterface2D.GetLayer(1).GetTop(), nullptr);
    // The front end's screens stay loaded in a program; the test lets them go.
    gInterface2D.GetLayer(1).Clear();
    PostGameStats::GetState().m_Screen = nullptr;
    ShutdownUi();
    RemoveInGameMenuWiring();
    SetFrontEndSeams(nullptr);
    SetScreenControlTypes(pPreviousTypes);
    K_ArchiveRegistry::Release(pInterface);
}

// The console menu in the running skirmish: Escape opens it and pauses the game (no turns run),
// Escape resumes; a save that cannot be written says so in the dialog; quit asks and leaves.
TEST_F(InterfaceSkirmish, TheMenuPausesResumesSavesAndQuits) {
    ResetRasterizerForTest();
    DisplayModeSettings settings; // 800 x 600
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface.V2E").c_str(), 1, 0);
    ASSERT_NE(pInterface, nullptr);
    K_ArchiveNode* pTexts = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface_Text.V2E").c_str(), 1, 0);
    ASSERT_NE(pTexts, nullptr);
    const char16_t language = K_GetTextTableLanguage();
    K_SetTextTableLanguage(u'E');
    ScreenControlTypes* pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
    TempDir user;
    const std::string previousUser = platform::SetUserDataFolder(user.Path());
    InstallInGameMenuWiring();
    ASSERT_EQ(MessageDialog::Init(), 1);
    StartSkirmish();
    Play(2, {20});
    ASSERT_NE(Console::GetScreen(), nullptr);
    gInterfaceMouse.Start();
    auto key = [&](int scancode) {
        platform::ScriptKey(scancode, 1);
        Pass(20);
        platform::ScriptKey(scancode, 0);
        Pass(20);
    };
    auto click = [&](int32_t id) {
        K_Screen* pTop = gInterface2D.GetTopScreen();
        ASSERT_NE(pTop, nullptr);
        ScreenControl* p = pTop->FindControl(uint32_t(id));
        ASSERT_NE(p, nullptr) << id;
        const int32_t x = int32_t((p->m_X + p->m_Width * 0.5f) * 800.0f);
        const int32_t y = int32_t((p->m_Y + p->m_Height * 0.5f) * 600.0f);
        platform::ScriptMouseMotion(x, y);
        Pass(20);
        platform::ScriptMouseButton(0, 1, 1, x, y);
        Pass(20);
        platform::ScriptMouseButton(0, 0, 1, x, y);
        Pass(20);
    };
    auto settle = [&]() {
        for (int i = 0; i < 8; ++i) Pass(50);
    };
    const int kEscape = 41, kReturn = 40; // SDL scan codes
    K_Screen* pMenu = GetScreen(Console::GetState().m_SubScreens[1]);
    K_Screen* pSave = GetScreen(Console::GetState().m_SubScreens[4]);
    ASSERT_NE(pMenu, nullptr);
    ASSERT_NE(pSave, nullptr);

    key(kEscape);
    EXPECT_EQ(gInterface2D.GetTopScreen(), pMenu);
    EXPECT_TRUE(gGameTimer.IsPaused());
    settle();
    const uint32_t pausedAt = gSyncChecksumRing.GetLastTurn();
    settle();
    EXPECT_EQ(gSyncChecksumRing.GetLastTurn(), pausedAt);
    key(kEscape);
    settle();
    EXPECT_EQ(gInterface2D.GetTopScreen(), Console::GetScreen());
    EXPECT_FALSE(gGameTimer.IsPaused());
    Play(pausedAt + 3, {20});
    EXPECT_GT(gSyncChecksumRing.GetLastTurn(), pausedAt);

    // Save: the game is written, and the notice says so.
    key(kEscape);
    settle();
    click(344);
    settle();
    ASSERT_EQ(gInterface2D.GetTopScreen(), pSave);
    auto* pName = dynamic_cast<ScreenEditBox*>(pSave->FindControl(346));
    ASSERT_NE(pName, nullptr);
    EXPECT_EQ(pSave->m_pFocused, pName);
    platform::ScriptText("first:game");
    Pass(20);
    EXPECT_STREQ(pName->GetText().GetNarrow(), "firstgame");
    key(kReturn);
    settle();
    EXPECT_EQ(MessageDialog::GetState().m_bOpen, 0) << "the save failed";
    K_Screen* pNotice = GetScreen(Console::GetState().m_SubScreens[8]);
    ASSERT_NE(pNotice, nullptr);
    EXPECT_EQ(gInterface2D.GetTopScreen(), pNotice);
    // The notice goes with a key; the game plays on as the menu left it, and the menu comes back.
    key(kEscape);
    settle();
    EXPECT_EQ(gInterface2D.GetTopScreen(), Console::GetScreen());
    key(kEscape);
    settle();
    EXPECT_EQ(gInterface2D.GetTopScreen(), pMenu);

    // Quit asks, then leaves the game.
    click(342);
    ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(Console::GetState().m_SubScreens[2]));
    // The last click's pass sets state 7; the next pass would leave through the frame's path.
    click(342);
    EXPECT_EQ(gGameApp.GetState(), int(kAppStateLeaveGame));

    MessageDialog::Shutdown();
    RemoveInGameMenuWiring();
    platform::SetUserDataFolder(previousUser);
    Console::Reset();
    SetScreenControlTypes(pPreviousTypes);
    K_SetTextTableLanguage(language);
    K_ArchiveRegistry::Release(pTexts);
    K_ArchiveRegistry::Release(pInterface);
}

// Menus change nothing in the game: the demo skirmish played untouched, then played again with
// the menu road at turns 4 and 20 (the menu pausing the game, the options with the scroll speed,
// game speed, brightness, detail, maturity and volumes changed and applied through the game's own
// option answers, the goals and help pages looked at, resume) gives the same sync value at every
// turn.
TEST_F(InterfaceSkirmish, TheMenusRoadChangesNothingInTheGame) {
    ResetRasterizerForTest();
    DisplayModeSettings settings; // 800 x 600
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    K_ArchiveNode* pInterface = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface.V2E").c_str(), 1, 0);
    ASSERT_NE(pInterface, nullptr);
    K_ArchiveNode* pTexts = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface_Text.V2E").c_str(), 1, 0);
    ASSERT_NE(pTexts, nullptr);
    const char16_t language = K_GetTextTableLanguage();
    K_SetTextTableLanguage(u'E');
    ScreenControlTypes* pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
    TempDir user;
    const std::string previousUser = platform::SetUserDataFolder(user.Path());
    InstallInGameMenuWiring();
    InstallOptionsWiring();
    ASSERT_EQ(MessageDialog::Init(), 1);
    constexpr uint32_t kTurns = 36;
    StartSkirmish();
    const std::vector<uint32_t> untouched = Play(kTurns, {20});
    ASSERT_EQ(untouched.size(), kTurns);
    EndGame();
    Console::Reset();

    StartSkirmish();
    gInterfaceMouse.Start();
    auto key = [&](int scancode) {
        platform::ScriptKey(scancode, 1);
        Pass(20);
        platform::ScriptKey(scancode, 0);
        Pass(20);
    };
    auto settle = [&]() {
        for (int i = 0; i < 8; ++i) Pass(50);
    };
    auto choose = [&](int32_t id) {
        K_Screen* pTop = gInterface2D.GetTopScreen();
        ASSERT_NE(pTop, nullptr);
        ScreenControl* p = pTop->FindControl(uint32_t(id));
        ASSERT_NE(p, nullptr) << id;
        pTop->m_Callbacks[kScreenClicked].control(p, pTop);
        settle(); // a slide out, and the next screen's slide in
        settle();
    };
    // The console's sub-screen slot on top (-1 the console or another screen).
    auto topSlot = [&]() {
        for (int32_t slot = 0; slot < Console::kSubScreenCount; ++slot)
            if (gInterface2D.GetTopScreen() == GetScreen(Console::GetState().m_SubScreens[slot])) return slot;
        return -1;
    };
    const int kEscape = 41;
    std::vector<uint32_t> played = Play(4, {20});
    K_Screen* pMenu = GetScreen(Console::GetState().m_SubScreens[1]);
    ASSERT_NE(pMenu, nullptr);
    for (int road = 0; road < 2; ++road) {
        SCOPED_TRACE(road);
        key(kEscape);
        settle();
        ASSERT_EQ(gInterface2D.GetTopScreen(), pMenu);
        choose(339); // options
        ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(Console::GetState().m_SubScreens[OptionsScreen::kSlot]));
        OptionsScreen::OnSliderReleased(200, road ? 2 : 9, 11); // scroll speed
        OptionsScreen::OnSliderReleased(199, road ? 1 : 6, 9);  // game speed
        OptionsScreen::OnBrightnessDragged(road ? 30 : 80);
        OptionsScreen::OnToggle(197, road);                     // maturity
        OptionsScreen::OnSliderReleased(662, road ? 20 : 70, 101); // master volume
        OptionsScreen::Apply(-1, road ? 0 : 2);
        choose(OptionsScreen::kOk);
        ASSERT_EQ(topSlot(), 1);
        choose(335); // goals, and back
        ASSERT_EQ(topSlot(), 7);
        key(kEscape);
        settle();
        settle();
        ASSERT_EQ(topSlot(), 1);
        choose(336); // help, and closed back into the menu
        ASSERT_EQ(topSlot(), 6);
        key(kEscape);
        settle();
        settle();
        ASSERT_EQ(topSlot(), 1);
        choose(343); // resume
        ASSERT_EQ(gInterface2D.GetTopScreen(), Console::GetScreen());
        ASSERT_FALSE(gGameTimer.IsPaused());
        const std::vector<uint32_t> more = Play(road ? kTurns : 20, {20});
        played = more;
    }
    ASSERT_EQ(played.size(), kTurns);
    for (uint32_t turn = 0; turn < kTurns; ++turn) EXPECT_EQ(played[turn], untouched[turn]) << "turn " << turn + 1;

    MessageDialog::Shutdown();
    RemoveInGameMenuWiring();
    OptionsScreen::SetOptionsSeams(nullptr);
    platform::SetUserDataFolder(previousUser);
    Console::Reset();
    SetScreenControlTypes(pPreviousTypes);
    K_SetTextTableLanguage(language);
    K_ArchiveRegistry::Release(pTexts);
    K_ArchiveRegistry::Release(pInterface);
}

// The level's woods and rice fields in the drawn game: every tree of the level stands with the
// tree model's boxes and is drawn each frame at its place; the four rice fields are drawn as rice
// quads in one batch, and a field's quad shows the frame of its growth.
TEST_F(InterfaceSkirmish, TheLevelsTreesAndRiceFieldsAreDrawnWhereTheyStand) {
    ResetRasterizerForTest();
    DisplayModeSettings settings; // 800 x 600
    ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
    // The scenery's copies answer through the effects' world-render hooks, as at start-up.
    InstallEffectHooks();
    ASSERT_EQ(InstallSceneryDrawing(m_Models, &m_Archives), 1);
    struct Scenery {
        ~Scenery() {
            EndGame(); // the static objects let go of their copies and models
            RemoveSceneryDrawing();
            RemoveEffectHooks();
        }
    } scenery;
    StartSkirmish();
    Play(6, {20});
    for (int i = 0; i < 40; ++i) Pass(20); // the local army's sight reaches its fields
    std::vector<StaticObject*> trees;
    K_List<StaticObject*>::Node* cursor = nullptr;
    for (StaticObject* p = gStaticObjectManager.FirstObject(cursor); p; p = gStaticObjectManager.NextObject(cursor))
        if (p->m_Type == 0) trees.push_back(p);
    ASSERT_EQ(trees.size(), 20u) << "the demo level's four woods";
    for (StaticObject* p : trees) {
        ASSERT_NE(p->m_pModel, nullptr);
        ASSERT_NE(p->m_pImage, nullptr);
        EXPECT_EQ(p->m_pImage->m_pModel, p->m_pModel);
        EXPECT_FLOAT_EQ(p->m_HalfExtents.x, 1.2f) << "the model's box";
        EXPECT_FLOAT_EQ(p->m_HalfExtents.z, 2.75f);
    }
    // Two fields of the west start brought low and to half.
    std::vector<Object*> fields;
    K_List<Object*>::Node* objectCursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(objectCursor); p; p = gObjectManager.NextObject(objectCursor))
        if (p->IsRiceField()) fields.push_back(p);
    ASSERT_EQ(fields.size(), 4u);
    std::sort(fields.begin(), fields.end(), [](Object* a, Object* b) {
        return a->m_Position.x + a->m_Position.y * 0.001f < b->m_Position.x + b->m_Position.y * 0.001f;
    });
    const int32_t full = fields[0]->m_pTypeRecord->m_MaxAmount << 16;
    fields[0]->SetAmount(full / 10);
    fields[1]->SetAmount(full / 2);
    // The first field lies in the local army's sight, the second beyond it: that one keeps the
    // look it was last seen with.
    const int32_t local = gSelectionManager.GetLocalPlayer();
    ASSERT_TRUE(gFOW.IsPointVisible(local, fields[0]->m_Position.x, fields[0]->m_Position.y));
    ASSERT_FALSE(gFOW.IsPointVisible(local, fields[1]->m_Position.x, fields[1]->m_Position.y));
    NullRasterDevice& device = *GetNullRasterDevice();
    device.ClearLog();
    device.keepDrawData = 1;
    gVisualObjectManager.ClearCounts();
    Pass(20);
    device.keepDrawData = 0;
    EXPECT_EQ(gVisualObjectManager.GetCounts().m_Statics, 20u);
    // Each tree's model drawn with its world transform: the tree's place.
    std::vector<int> drawn(trees.size(), 0);
    std::vector<float> riceU;
    uint32_t riceDraws = 0;
    for (const NullDeviceCall& call : device.log) {
        if (call.kind == NullCall::SetTransform)
            for (size_t i = 0; i < trees.size(); ++i)
                if (std::fabs(call.matrix[12] - trees[i]->m_Position.x) < 1e-3f &&
                    std::fabs(call.matrix[13] - trees[i]->m_Position.y) < 1e-3f &&
                    std::fabs(std::fabs(call.matrix[14]) - trees[i]->m_Position.z) < 1e-3f) // z mirrored
                    drawn[i] = 1;
        // The rice quads (models may share the vertex format): corners 0, 1, 2 and 1, 3, 2.
        const std::vector<uint16_t> quad = {0, 1, 2, 1, 3, 2};
        if (call.kind == NullCall::DrawIndexed && call.b == kRiceFvf && call.indices.size() >= 6 &&
            std::equal(quad.begin(), quad.end(), call.indices.begin())) {
            ++riceDraws;
            EXPECT_EQ(call.c, 16u) << "four fields, four corners each";
            EXPECT_EQ(call.d, 24u);
            ASSERT_EQ(call.vertexBytes.size(), 16u * sizeof(RiceVertex));
            for (uint32_t q = 0; q < 4; ++q) {
                RiceVertex corner;
                std::memcpy(&corner, call.vertexBytes.data() + 4 * q * sizeof(RiceVertex), sizeof corner);
                riceU.push_back(corner.u);
            }
        }
    }
    for (size_t i = 0; i < trees.size(); ++i)
        EXPECT_EQ(drawn[i], 1) << "tree at " << trees[i]->m_Position.x << ", " << trees[i]->m_Position.y;
    EXPECT_EQ(riceDraws, 1u);
    // The fields in the object manager's order; the frames lie side by side, ripe first: the low
    // field in sight shows its young shoots, the others (one changed out of sight) stay ripe.
    std::vector<float> expected;
    objectCursor = nullptr;
    for (Object* p = gObjectManager.FirstObject(objectCursor); p; p = gObjectManager.NextObject(objectCursor))
        if (p->IsRiceField()) expected.push_back(p == fields[0] ? 2.0f / 3.0f : 0.0f);
    ASSERT_EQ(riceU.size(), expected.size());
    for (size_t i = 0; i < riceU.size(); ++i) EXPECT_NEAR(riceU[i], expected[i], 1e-4f) << "field " << i;
}

} // namespace interface_skirmish_test
