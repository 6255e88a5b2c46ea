// A person's way through the program, in this process: start-up on the demo game folder as the
// program makes it, drawing offscreen through the OpenGL back end (Mesa, EGL surfaceless), SDL
// events synthesised at points taken from the demo layouts and from where the game camera shows
// the units. The single-player menu leads to the skirmish screen, its start into the game; a
// drag box selects the soldiers and a right click sends them off; a click selects a peasant,
// the console's build card and a right click on the ground place a hut, its ghost made for the
// pointer, and the peasant takes the order to raise it and raises it to the end. Every frame draws without a GL error;
// the console shows its clan's backdrop; the test leaves PlayRun.png (the placement) for people
// to look at.
#include "GlTestSupport.h"
#include "K_Rasterizer/Rasterizer.h"
#include "K_Rasterizer/RasterizerFuncTable.h"
#include "K_Rasterizer/gl/GlRasterDevice.h"
#include "buildings/Building.h"
#include "database/Data_Economy.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "frame/AppStateDispatcher.h"
#include "frame/GameApp.h"
#include "frame/GameStart.h"
#include "frame/GlobalObjects.h"
#include "frame/MainWindow.h"
#include "frame/Startup.h"
#include "frontend/MainMenu.h"
#include "frontend/OnlineLobby.h"
#include "frontend/SinglePlayerMenu.h"
#include "buildings/GameSetup.h"
#include "frontend/SkirmishSetupScreen.h"
#include "screens/ScreenComboBox.h"
#include "screens/ScreenListBox.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "platform/Clock.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/GameCamera.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"
#include "support/DemoGame.h"
#include "support/TempDir.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <unistd.h>
#include <vector>

namespace play_run_test {

using testing_support::TempDir;

class PlayRun : public testing::Test {
protected:
    void SetUp() override {
        std::string out;
        ASSERT_TRUE(testing_support::MakeDemoGame(KAIDOMAR_SOURCE_DIR, KAIDOMAR_BUILD_DIR, m_Game.Path(), &out))
            << out;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_OldDirectory = cwd;
        ASSERT_EQ(chdir(m_Game.Path().c_str()), 0);
        RefreshProgramDirectory();
        m_pPreviousClock = platform::SetClockSource(&m_Clock);
        m_Clock.SetMilliseconds(5000);
        ConstructGlobalObjects();
        gGameApp = GameApp();
        gAppStateDispatcher = AppStateDispatcher();
        m_pWindow = CreateGameWindow(nullptr);
        ASSERT_NE(m_pWindow, nullptr);
        ResetRasterizerForTest();
        m_pDevice = CreateGlRasterDevice();
        SetRasterDevice(m_pDevice);
        // The logos would wait for a clock the test holds still.
        static const char* const kArguments[] = {"kaidomar", "-skipsplash"};
        SetProgramArguments(2, kArguments);
        m_Started = AppStartUp(nullptr, m_pWindow);
        if (!m_Started && !Rasterizer::IsReady()) {
            const std::string reason = GetGlRasterDeviceError(m_pDevice);
            KAIDOMAR_NEED_FIXTURE(false, "no OpenGL 3.3 context: " << reason);
        }
        ASSERT_EQ(m_Started, 1);
        const platform::WindowMessage activate{platform::kWindowActivateApp, 1, 0};
        platform::SendWindowMessage(m_pWindow, activate);
        RasterizerFuncTable.GetScreenSize(&m_Width, &m_Height);
    }
    void TearDown() override {
        if (m_Started) {
            if (gGameApp.GetState() == kAppStateGameRunning) EndGame();
        }
        AppShutdown();
        SetProgramArguments(0, nullptr);
        DestroyGameWindow();
        ResetRasterizerForTest();
        SetRasterDevice(nullptr);
        if (m_pDevice) DestroyGlRasterDevice(m_pDevice);
        gGameApp = GameApp();
        DestroyGlobalObjects();
        platform::SetClockSource(m_pPreviousClock);
        EXPECT_EQ(chdir(m_OldDirectory.c_str()), 0);
        RefreshProgramDirectory();
    }

    // One pass of the main loop after the clock moved on; each drawn frame must leave no GL
    // error behind.
    void Pass(uint32_t ms = 20) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
        std::vector<uint32_t> pixel(1);
        EXPECT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, 1, 1}, pixel.data()), kRasterOk)
            << "a GL error in the frame of state " << gGameApp.GetState();
    }
    void Passes(int count, uint32_t ms = 20) {
        for (int i = 0; i < count; ++i) Pass(ms);
    }
    // A click of a button at a pixel: moved there, pressed, a frame, released, a frame.
    void Click(int button, int32_t x, int32_t y) {
        platform::ScriptMouseMotion(x, y);
        Pass();
        platform::ScriptMouseButton(button, 1, 1, x, y);
        Pass();
        platform::ScriptMouseButton(button, 0, 1, x, y);
        Pass();
    }
    // The centre of a control of a screen, in pixels.
    void ClickControl(K_Screen* pScreen, uint32_t id) {
        ASSERT_NE(pScreen, nullptr);
        ScreenControl* pControl = pScreen->FindControl(id);
        ASSERT_NE(pControl, nullptr) << id;
        Click(0, int32_t((pControl->m_X + pControl->m_Width * 0.5f) * float(m_Width)),
              int32_t((pControl->m_Y + pControl->m_Height * 0.5f) * float(m_Height)));
    }
    // The main menu's intro ended and its single-player entry (a model button) chosen through
    // the screen's own hooks; from there on every step is a synthesised click, into the game.
    // gameType: the game type chosen on the skirmish screen; below 0 the demo's default (a town
    // game) stays.
    // level: the level file chosen in the screen's list; empty, the one it offers.
    void EnterSkirmishFromTheMenus(int32_t gameType = 0, const char* level = "") {
        EnterFrontEnd();
        Passes(30);
        K_Screen* pMenu = GetScreen(MainMenu::GetScreen());
        ASSERT_NE(pMenu, nullptr);
        ASSERT_EQ(gInterface2D.GetTopScreen(), pMenu);
        pMenu->m_Callbacks[kScreenEscape].screen(pMenu);
        ScreenControl* pEntry = pMenu->FindControl(425);
        ASSERT_NE(pEntry, nullptr);
        pMenu->m_Callbacks[kScreenClicked].control(pEntry, pMenu);
        Passes(40);
        ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SinglePlayerMenu::GetScreen()));
        Passes(25); // the screen comes in before its buttons take clicks
        ClickControl(GetScreen(SinglePlayerMenu::GetScreen()), 439);
        Passes(30);
        ASSERT_EQ(gInterface2D.GetTopScreen(), GetScreen(SkirmishSetupScreen::GetScreen()));
        K_Screen* pSetup = GetScreen(SkirmishSetupScreen::GetScreen());
        if (*level) {
            auto* pLevels = dynamic_cast<ScreenListBox*>(pSetup->FindControl(461));
            ASSERT_NE(pLevels, nullptr);
            const int32_t index = OnlineLobby::FindLevelFile(K_String(level));
            ASSERT_GE(index, 0) << level;
            pLevels->SetSelection(index);
            pSetup->m_Callbacks[kScreenSelectionChanged].control(pLevels, pSetup);
            K_String chosen;
            gGameSetup.m_LevelFile.GetFileName(chosen, 1);
            ASSERT_TRUE(chosen == K_String(level));
        }
        if (gameType >= 0) {
            auto* pType = dynamic_cast<ScreenComboBox*>(pSetup->FindControl(448));
            ASSERT_NE(pType, nullptr);
            pType->SetSelection(gameType);
            pSetup->m_Callbacks[kScreenDropDownClosed].control(pType, pSetup);
            ASSERT_EQ(gGameSetup.m_GameType, uint32_t(gameType));
        }
        ClickControl(pSetup, 520);
        for (int i = 0; i < 200 && gGameApp.GetState() != kAppStateGameRunning; ++i) Pass();
        ASSERT_EQ(gGameApp.GetState(), kAppStateGameRunning);
        Passes(20);
    }
    int OnScreen(const K_Vector3& at, int32_t* pX, int32_t* pY) const {
        int x = 0, y = 0;
        if (!Rasterizer::WorldToScreen(&at, &x, &y)) return 0;
        *pX = x, *pY = y;
        return x >= 0 && y >= 0 && x < int(m_Width) && y < int(m_Height);
    }

    TempDir m_Game;
    std::string m_OldDirectory;
    platform::ManualClock m_Clock;
    platform::ClockSource* m_pPreviousClock = nullptr;
    PlatformWindow* m_pWindow = nullptr;
    RasterDevice* m_pDevice = nullptr;
    int m_Started = 0;
    uint32_t m_Width = 0, m_Height = 0;
};

// The same steps in the army-only game (type 0) and in the demo's default, a town game, where
// the side starts with its town round it; on the level the screen offers and on the four-start
// demo level.
struct PlayRunCase {
    const char* name;
    int32_t gameType; // below 0: the screen's default
    const char* level; // empty: the screen's first
};
class PlayRunGameTypes : public PlayRun, public testing::WithParamInterface<PlayRunCase> {};

INSTANTIATE_TEST_SUITE_P(ArmyAndTown, PlayRunGameTypes,
                         testing::Values(PlayRunCase{"ArmyGame", 0, ""}, PlayRunCase{"DefaultTownGame", -1, ""},
                                         PlayRunCase{"TownGameOnTheFourStartLevel", -1, "Demo.rnw"}),
                         [](const testing::TestParamInfo<PlayRunCase>& info) { return std::string(info.param.name); });

TEST_P(PlayRunGameTypes, FromTheFrontEndIntoASkirmishWhereAHutIsPlaced) {
    ASSERT_NO_FATAL_FAILURE(EnterSkirmishFromTheMenus(GetParam().gameType, GetParam().level));

    // The local side: its peasants and soldiers, in view round the first peasant (the camera
    // moved there as a player scrolls).
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    std::vector<Unit*> peasants, soldiers;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(local, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(local, cursor))
        if (!p->IsDeadOrDying() && !p->IsCreature()) (p->IsPeasant() ? peasants : soldiers).push_back(p);
    ASSERT_FALSE(peasants.empty()) << "the army brings peasants";
    ASSERT_FALSE(soldiers.empty());
    Unit* pPeasant = peasants[0];
    int32_t x = 0, y = 0;
    if (!OnScreen(pPeasant->m_Position, &x, &y) || y > int32_t(m_Height) * 2 / 3) {
        gGameCamera.SetTarget(pPeasant->m_Position.x, pPeasant->m_Position.y);
        gGameCamera.ForceViewChanged();
        Passes(5);
    }
    ASSERT_TRUE(OnScreen(pPeasant->m_Position, &x, &y));

    // A box round the soldiers selects them; a right click on the ground sends them there.
    int32_t x0 = int32_t(m_Width), y0 = int32_t(m_Height), x1 = 0, y1 = 0;
    for (Unit* p : soldiers) {
        int32_t ux = 0, uy = 0;
        ASSERT_TRUE(OnScreen(p->m_Position, &ux, &uy));
        x0 = std::min(x0, ux), y0 = std::min(y0, uy), x1 = std::max(x1, ux), y1 = std::max(y1, uy);
    }
    x0 = std::max(0, x0 - 15), y0 = std::max(0, y0 - 15);
    x1 = std::min(int32_t(m_Width) - 1, x1 + 15), y1 = std::min(int32_t(m_Height) - 1, y1 + 15);
    platform::ScriptMouseMotion(x0, y0);
    Pass();
    platform::ScriptMouseButton(0, 1, 1, x0, y0);
    Pass();
    platform::ScriptMouseMotion(x1, y1);
    Passes(2);
    platform::ScriptMouseButton(0, 0, 1, x1, y1);
    Pass();
    uint32_t soldiersSelected = 0;
    K_List<Unit*>::Node* selected = nullptr;
    for (Unit* p = gSelectionManager.GetFirstLocalSelected(selected); p; p = gSelectionManager.GetNextLocalSelected(selected))
        soldiersSelected += !p->IsPeasant();
    EXPECT_EQ(soldiersSelected, uint32_t(soldiers.size()));
    const int32_t tx = std::max(10, x0 - int32_t(m_Width) / 6); // away from where the hut goes
    const int32_t ty = (y0 + y1) / 2;
    const K_Vector3 target = gGameCamera.GetGroundPoint(tx, ty);
    Click(2, tx, ty);
    // The group goes in its formation, round the point: its middle is what reaches it (a town
    // game's soldiers start a few strides from where they are sent, and the formation's spread
    // is as wide as that).
    auto distance = [&target, &soldiers]() {
        float x = 0.0f, y = 0.0f;
        for (const Unit* p : soldiers) x += p->m_Position.x, y += p->m_Position.y;
        const float dx = x / float(soldiers.size()) - target.x, dy = y / float(soldiers.size()) - target.y;
        return dx * dx + dy * dy;
    };
    const float start = distance();
    for (int i = 0; i < 400 && distance() > 3.0f * 3.0f; ++i) Pass(50);
    EXPECT_LT(distance(), start * 0.25f) << "the soldiers did not go";

    // A click on the peasant selects it alone; the console shows its build card.
    Passes(40);
    if (!OnScreen(pPeasant->m_Position, &x, &y) || y > int32_t(m_Height) * 2 / 3) {
        gGameCamera.SetTarget(pPeasant->m_Position.x, pPeasant->m_Position.y);
        gGameCamera.ForceViewChanged();
        Passes(5);
    }
    ASSERT_TRUE(OnScreen(pPeasant->m_Position, &x, &y));
    Click(0, x, y);
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 1u);
    selected = nullptr;
    pPeasant = gSelectionManager.GetFirstLocalSelected(selected);
    ASSERT_NE(pPeasant, nullptr);
    ASSERT_TRUE(pPeasant->IsPeasant());
    Passes(3);
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuild);

    // The build button of the quickest building to raise that the player can use and afford
    // starts the placement.
    K_Screen* pConsole = Console::GetScreen();
    ASSERT_NE(pConsole, nullptr);
    ScreenControl* pButton = nullptr;
    int32_t type = -1, least = 0;
    for (auto* node = Console::GetState().m_BuildButtons.GetHeadNode(); node; node = node->m_pNext) {
        ScreenControl* pControl = pConsole->GetControl(node->m_Data);
        const int32_t t = pControl ? Console::GetButtonBuilding(int32_t(pControl->m_LayoutId)) : -1;
        const Data_Buildings* pRow = FindBuildingType(t);
        if (!pRow || !Console::CanBuildButton(pControl) || !gPlayerManager.CanAffordBuilding(local, t)) continue;
        if (!pButton || pRow->m_MaxHitPoints < least) pButton = pControl, type = t, least = pRow->m_MaxHitPoints;
    }
    ASSERT_NE(pButton, nullptr) << "nothing to build";
    Click(0, int32_t((pButton->m_X + pButton->m_Width * 0.5f) * float(m_Width)),
          int32_t((pButton->m_Y + pButton->m_Height * 0.5f) * float(m_Height)));
    ASSERT_TRUE(gInterfaceMouse.m_bPlacing);
    EXPECT_EQ(gInterfaceMouse.m_PlacementType, type);

    // Over clear ground beside the peasant the placement fits and its ghost is drawn in a frame
    // without a GL error.
    // The display comes back meanwhile (the window was activated again): the console's minimap
    // is made again, and still shows the level below.
    gMinimapRefreshRequest = 1;
    const int32_t sx = x + int32_t(m_Width) / 8, sy = y;
    platform::ScriptMouseMotion(sx, sy);
    Passes(3);
    EXPECT_EQ(gMinimapRefreshRequest, 0);
    ASSERT_TRUE(gInterfaceMouse.m_bPlacementValid);
    ASSERT_NE(gInterfaceMouse.m_pGhost, nullptr);
    EXPECT_EQ(gInterfaceMouse.m_bSmoothedSet, 1);
    std::vector<uint32_t> frame(size_t(m_Width) * m_Height);
    ASSERT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(m_Width), int32_t(m_Height)}, frame.data()), kRasterOk);
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/frame/PlayRun.png", m_Width, m_Height, frame.data());
    // The world over the upper half of the screen is lit and textured ground, not black.
    size_t lit = 0;
    for (size_t i = 0; i < size_t(m_Width) * (m_Height / 2); ++i) {
        const uint32_t p = frame[i];
        lit += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 24;
    }
    EXPECT_GT(lit, size_t(m_Width) * (m_Height / 2) * 8 / 10) << "the ground draws black";
    // The console's minimap shows the level: most of its control is not black.
    ScreenControl* pMap = pConsole->FindControl(161);
    ASSERT_NE(pMap, nullptr);
    size_t mapPixels = 0, mapLit = 0;
    for (uint32_t py = uint32_t(pMap->m_Y * float(m_Height)) + 2; py + 2 < uint32_t((pMap->m_Y + pMap->m_Height) * float(m_Height)); ++py)
        for (uint32_t px = uint32_t(pMap->m_X * float(m_Width)) + 2; px + 2 < uint32_t((pMap->m_X + pMap->m_Width) * float(m_Width)); ++px) {
            const uint32_t p = frame[size_t(py) * m_Width + px];
            ++mapPixels;
            mapLit += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) > 24;
        }
    EXPECT_GT(mapLit * 10, mapPixels * 7) << "the minimap draws black: " << mapLit << " of " << mapPixels;
    // The console's panel below the world's view: its six backdrop pictures show the clan's
    // ground colour wherever no other shown control of the console lies over them.
    const uint32_t kPanelColours[5] = {0, 0x5A3A22, 0x2E4A30, 0x3C345E, 0x5E502A};
    const int32_t layout = Console::GetState().m_Type;
    ASSERT_TRUE(layout >= 1 && layout <= 4);
    std::vector<const ScreenControl*> over;
    for (int32_t id = 0; id < Console::kControlIdCount; ++id) {
        const ScreenControl* pControl = Console::GetControl(id);
        if (pControl && (id < 696 || id > 701) && (pControl->m_Flags & ScreenControl::kShown)) over.push_back(pControl);
    }
    // A control's edge may fall on the pixel beside its rectangle: one pixel around it counts.
    auto covered = [&](uint32_t px, uint32_t py) {
        const float fx = (float(px) + 0.5f) / float(m_Width), fy = (float(py) + 0.5f) / float(m_Height);
        const float ex = 1.0f / float(m_Width), ey = 1.0f / float(m_Height);
        for (const ScreenControl* p : over)
            if (fx >= p->m_X - ex && fx < p->m_X + p->m_Width + ex && fy >= p->m_Y - ey &&
                fy < p->m_Y + p->m_Height + ey)
                return true;
        return false;
    };
    for (uint32_t id = 696; id <= 701; ++id) {
        const ScreenControl* pShown = pConsole->FindControl(id);
        ASSERT_NE(pShown, nullptr);
        // Inside the picture's edge (2 of its 64 texels each side).
        const uint32_t insetX = uint32_t(pShown->m_Width * float(m_Width) * 0.05f) + 1;
        const uint32_t insetY = uint32_t(pShown->m_Height * float(m_Height) * 0.05f) + 1;
        size_t pixels = 0, ground = 0;
        for (uint32_t py = uint32_t(pShown->m_Y * float(m_Height)) + insetY; py + insetY < uint32_t((pShown->m_Y + pShown->m_Height) * float(m_Height)); ++py)
            for (uint32_t px = uint32_t(pShown->m_X * float(m_Width)) + insetX; px + insetX < uint32_t((pShown->m_X + pShown->m_Width) * float(m_Width)); ++px) {
                if (covered(px, py)) continue;
                ++pixels;
                ground += gltest::ColorNear(frame[size_t(py) * m_Width + px] | 0xFF000000u,
                                            0xFF000000u | kPanelColours[layout], 3, false);
            }
        ASSERT_GT(pixels, 0u) << id;
        EXPECT_GT(ground * 10, pixels * 9) << "console backdrop " << id << ": " << ground << " of " << pixels;
    }
    // The footprint under the ghost wears the clan's footprint texture.
    EXPECT_NE(gInterfaceMouse.m_FootprintTexture, nullptr);

    // A right click places the building. A town game's side already has buildings, perhaps one
    // of this type: the new one is the one not standing before.
    std::vector<uint32_t> before;
    {
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(local, at); b;
             b = gBuildingManager.GetNextPlayerBuilding(local, at))
            before.push_back(b->GetHandle());
    }
    Click(2, sx, sy);
    EXPECT_FALSE(gInterfaceMouse.m_bPlacing);

    // The place command reaches the peasant a few turns on: it holds the order to raise the
    // building at the site.
    for (int i = 0; i < 100 && !pPeasant->HasOrderType(UnitOrders_PlaceBuilding, 0); ++i) Pass(50);
    EXPECT_TRUE(pPeasant->HasOrderType(UnitOrders_PlaceBuilding, 0));

    // It walks there, lays the foundation and raises the building to the end, then stands free.
    auto placed = [&]() -> Building* {
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(local, at); b;
             b = gBuildingManager.GetNextPlayerBuilding(local, at))
            if (b->GetType() == type && !b->IsDestroyed() &&
                std::find(before.begin(), before.end(), b->GetHandle()) == before.end())
                return b;
        return nullptr;
    };
    Building* pBuilt = nullptr;
    for (int i = 0; i < 4000 && !(pBuilt && pBuilt->IsComplete()); ++i) {
        Pass(100);
        if (!pBuilt) pBuilt = placed();
    }
    ASSERT_NE(pBuilt, nullptr) << "the foundation was never laid";
    EXPECT_TRUE(pBuilt->IsComplete()) << "the building was never finished";
    EXPECT_EQ(pBuilt->m_HitPoints, pBuilt->GetMaxHitPoints() << 16);
    for (int i = 0; i < 20 && (pPeasant->HasOrderType(UnitOrders_HelpBuild, 0) ||
                               pPeasant->HasOrderType(UnitOrders_PlaceBuilding, 0));
         ++i)
        Pass(100);
    EXPECT_FALSE(pPeasant->HasOrderType(UnitOrders_HelpBuild, 0));
    EXPECT_FALSE(pPeasant->HasOrderType(UnitOrders_PlaceBuilding, 0));
}

// The game hides the system's pointer and draws its own: in the started game every cursor number
// of the demo set has its picture, and with nothing selected the arrow stands with its tip where
// the mouse is, and follows the mouse. The test leaves Pointer.png for people to look at.
TEST_F(PlayRun, ThePointerIsDrawnWhereTheMouseIs) {
    ASSERT_NO_FATAL_FAILURE(EnterSkirmishFromTheMenus());
    const float sx = float(m_Width) / 800.0f, sy = float(m_Height) / 600.0f; // the set is drawn for 800 x 600
    // Points well inside the arrow's white body, in its 32 x 32 picture whose tip is (1, 1).
    const int inside[][2] = {{3, 8}, {4, 14}, {6, 15}};
    auto frameAt = [&](int32_t x, int32_t y) {
        platform::ScriptMouseMotion(x, y);
        Passes(3);
        std::vector<uint32_t> frame(size_t(m_Width) * m_Height);
        EXPECT_EQ(GetRasterDevice()->ReadBackBuffer({0, 0, int32_t(m_Width), int32_t(m_Height)}, frame.data()), kRasterOk);
        return frame;
    };
    auto whiteUnder = [&](const std::vector<uint32_t>& frame, int32_t x, int32_t y) {
        int white = 0;
        for (const auto& at : inside) {
            const int32_t px = x + int32_t((float(at[0]) - 0.5f) * sx), py = y + int32_t((float(at[1]) - 0.5f) * sy);
            const uint32_t p = frame[size_t(py) * m_Width + size_t(px)];
            white += ((p >> 16) & 0xFF) > 0xD0 && ((p >> 8) & 0xFF) > 0xD0 && (p & 0xFF) > 0xD0;
        }
        return white;
    };
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 0u) << "the game starts with nothing selected";
    const int32_t ax = int32_t(m_Width) / 2, ay = int32_t(m_Height) / 4;
    const int32_t bx = int32_t(m_Width) / 4, by = int32_t(m_Height) / 3;
    const std::vector<uint32_t> atA = frameAt(ax, ay);
    gltest::WritePng(std::string(KAIDOMAR_BUILD_DIR) + "/tests/frame/Pointer.png", m_Width, m_Height, atA.data());
    EXPECT_EQ(gCursors.GetCurrent(), kDefaultCursor);
    ASSERT_NE(gCursors.GetShownImage(), nullptr) << "the demo set has no arrow";
    for (int32_t i = 0; i < kCursorCount; ++i) EXPECT_NE(gCursors.GetImage(i), nullptr) << "cursor " << i;
    EXPECT_EQ(whiteUnder(atA, ax, ay), 3) << "no arrow at the pointer";
    const std::vector<uint32_t> atB = frameAt(bx, by);
    EXPECT_EQ(whiteUnder(atB, bx, by), 3) << "the arrow did not follow the pointer";
    EXPECT_LT(whiteUnder(atB, ax, ay), 3) << "the arrow stayed behind";
}

} // namespace play_run_test
