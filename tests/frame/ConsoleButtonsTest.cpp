// The console's buttons in the started demo skirmish, headless on the null back end with the
// clan's console layout on the in-game layer: what each button writes (the same bytes as the
// command's writer gives), the shortcut buttons that select and move the camera, Ctrl on a
// portrait, the help pages' own keys, and the placement's turn, refusal and end.
#include "SkirmishFixture.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/KeepManager.h"
#include "buildings/SerpentManager.h"
#include "database/Data_Economy.h"
#include "effects/UvAnimCache.h"
#include "frame/InterfaceWiring.h"
#include "interface/Console.h"
#include "interface/HelpPages.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "platform/Input.h"
#include "rasterizer/RasterizerTestReset.h"
#include "render/GameCamera.h"
#include "render/UnitPortraits.h"
#include "render/TerrainRender.h"
#include "screens/K_Font.h"
#include "screens/K_Screen.h"
#include "screens/ScreenButton.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenMeter.h"
#include "screens/ScreenSprite.h"
#include "units/SelectionManager.h"
#include "world/GameTimer.h"

#include <cmath>
#include <functional>
#include <typeinfo>

namespace skirmish_test {

namespace console_buttons {

constexpr int kScanT = 23, kScanRight = 79, kScanLeft = 80, kScanLeftCtrl = 224; // SDL scan codes

std::vector<uint8_t> Buffered() {
    uint32_t used = 0;
    const uint8_t* p = gNetCommands.GetContents(&used);
    return std::vector<uint8_t>(p, p + used);
}

// The bytes one writer gives, the buffer left empty.
std::vector<uint8_t> Expected(const std::function<void()>& write) {
    gNetCommands.Clear();
    write();
    std::vector<uint8_t> bytes = Buffered();
    gNetCommands.Clear();
    return bytes;
}

// The commands in a byte run, split by their sizes: their ids.
std::vector<uint32_t> Ids(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> ids;
    for (size_t at = 0; at + 2 <= bytes.size();) {
        const uint32_t id = uint32_t(bytes[at] | bytes[at + 1] << 8) & 0x7FFF;
        const uint32_t size = GetNetCommandSize(id);
        if (!size) break;
        ids.push_back(id);
        at += size;
    }
    return ids;
}

// The first building type of the clan that passes the test; -1 when none.
int32_t FindBuildingType(int32_t clan, const std::function<bool(const Data_Buildings&)>& test) {
    for (int32_t type = 0; type <= 110; ++type) {
        const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type);
        if (pRow && pRow->m_Clan == clan && test(*pRow)) return type;
    }
    return -1;
}

bool Trains(const Data_Buildings& row) {
    for (const auto& pair : row.m_Training)
        if (pair.m_UnitIn >= 0 && pair.m_UnitOut > 0) return true;
    return false;
}

} // namespace console_buttons
using namespace console_buttons;

class ConsoleButtons : public Skirmish {
protected:
    void SetUp() override {
        Skirmish::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_EQ(InitInput(nullptr, m_pWindow, 50), 1);
        m_bInput = true;
        ResetRasterizerForTest();
        DisplayModeSettings settings; // 800 x 600
        ASSERT_GE(Rasterizer::Init(0, &settings, nullptr), 0);
        m_pInterface = K_ArchiveRegistry::Open(s_pGame->Engine("interface/Interface.V2E").c_str(), 1, 0);
        ASSERT_NE(m_pInterface, nullptr);
        m_pPreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
        // The layouts' pictures go into a picture cache of the test's own (the headless game
        // keeps none), so that what each control shows can be read.
        m_pPreviousCache = GetInterfaceUvAnimCache();
        SetInterfaceUvAnimCache(&m_Pictures);
        m_bCache = true;
        StartSkirmish(0);
        GiveHutAndPeasants(0, 3);
        Play(2, {20});
        ASSERT_NE(Console::GetScreen(), nullptr);
        m_Local = gPlayerManager.GetLocalPlayerId();
        ASSERT_EQ(m_Local, 0);
        m_Clan = gPlayerManager.GetPlayer(0)->GetClan();
        Player* pPlayer = gPlayerManager.GetPlayer(0);
        pPlayer->RaiseRiceLimit(5000);
        pPlayer->RaiseWaterLimit(5000);
        pPlayer->SetRice(5000);
        pPlayer->SetWater(5000);
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor)) {
            if (p->IsDeadOrDying() || p->IsCreature()) continue;
            if (p->IsPeasant()) m_Peasants.push_back(p);
            else m_Soldiers.push_back(p);
        }
        K_List<Building*>::Node* at = nullptr;
        for (Building* b = gBuildingManager.GetFirstPlayerBuilding(0, at); b; b = gBuildingManager.GetNextPlayerBuilding(0, at))
            if (b->IsPeasantHut(1)) m_pHut = b;
        ASSERT_GE(m_Peasants.size(), 3u);
        ASSERT_GE(m_Soldiers.size(), 2u);
        ASSERT_NE(m_pHut, nullptr);
        gInterfaceMouse.Start();
        gInterface2D.m_bConsoleActive = 1;
    }
    void TearDown() override {
        Console::Reset();
        if (m_bCache) SetInterfaceUvAnimCache(m_pPreviousCache);
        if (m_pPreviousTypes) SetScreenControlTypes(m_pPreviousTypes);
        if (m_pInterface) K_ArchiveRegistry::Release(m_pInterface);
        SetInterfaceSeams(nullptr);
        EndGame();
        TerrainRender::Shutdown();
        ResetRasterizerForTest();
        if (m_bInput) ShutdownInput();
        Skirmish::TearDown();
        ClearFontSets();
    }
    void Pass(uint32_t ms = 20) {
        m_Clock.Advance(ms);
        PumpPendingMessages();
        gAppStateDispatcher.Run();
    }
    void Select(std::initializer_list<Unit*> units) {
        gSelectionManager.DeselectAllUnits();
        gSelectionManager.DeselectBuilding(1);
        for (Unit* p : units) gSelectionManager.SelectUnit(p);
    }
    void SelectBuilding(Building* pBuilding) {
        gSelectionManager.DeselectAllUnits();
        gSelectionManager.DeselectBuilding(1);
        gSelectionManager.SelectBuilding(pBuilding->GetHandle());
    }
    static int IsShown(int32_t id) {
        const ScreenControl* p = Console::GetControl(id);
        return p && (p->m_Flags & ScreenControl::kShown) ? 1 : 0;
    }
    // A left click through the window at the control's centre: what it wrote.
    std::vector<uint8_t> ClickControl(int32_t id) {
        const ScreenControl* p = Console::GetControl(id);
        EXPECT_NE(p, nullptr) << id;
        if (!p) return {};
        const int32_t x = int32_t((p->m_X + p->m_Width * 0.5f) * 800.0f);
        const int32_t y = int32_t((p->m_Y + p->m_Height * 0.5f) * 600.0f);
        platform::ScriptMouseMotion(x, y);
        Pass();
        gNetCommands.Clear();
        for (int down : {1, 0}) {
            platform::ScriptMouseButton(0, down, 1, x, y);
            PumpPendingMessages();
            UpdateInput();
        }
        std::vector<uint8_t> bytes = Buffered();
        gNetCommands.Clear();
        Pass(); // the camera takes its new target at its next update
        return bytes;
    }
    // The console's click handler for a control the card does not show.
    static std::vector<uint8_t> PressControl(int32_t id) {
        gNetCommands.Clear();
        Console::OnButtonClicked(Console::GetControl(id));
        std::vector<uint8_t> bytes = Buffered();
        gNetCommands.Clear();
        return bytes;
    }
    void Key(int scancode, int down) {
        platform::ScriptKey(scancode, down);
        PumpPendingMessages();
        UpdateInput();
    }
    void PressKey(int scancode) {
        Key(scancode, 1);
        Key(scancode, 0);
    }
    Unit* SelectedUnit(uint32_t n) const {
        K_List<Unit*>::Node* cursor = nullptr;
        Unit* p = gSelectionManager.GetFirstLocalSelected(cursor);
        for (uint32_t i = 0; p && i < n; ++i) p = gSelectionManager.GetNextLocalSelected(cursor);
        return p;
    }

    bool m_bInput = false;
    bool m_bCache = false;
    UvAnimCache m_Pictures;
    UvAnimCache* m_pPreviousCache = nullptr;
    K_ArchiveNode* m_pInterface = nullptr;
    ScreenControlTypes* m_pPreviousTypes = nullptr;
    int32_t m_Local = -1;
    int32_t m_Clan = -1;
    std::vector<Unit*> m_Peasants;
    std::vector<Unit*> m_Soldiers;
    Building* m_pHut = nullptr;
};

// Each button's command, as its writer gives the bytes: the stop button with several soldiers,
// the building card's let-out button once per docked unit, a keep's hero slot, the hut's
// production box clicked through the window; a paused game and products the demo's data cannot
// pay for write nothing.
TEST_F(ConsoleButtons, EachButtonWritesItsCommandsBytes) {
    int32_t keep = -1;
    for (int32_t type : {5, 29, 45, 58})
        if (const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type); pRow && pRow->m_Clan == m_Clan) keep = type;
    ASSERT_NE(keep, -1);
    Building* pKeep = MakeCompleteBuilding(keep, -16.0f, 14.0f);
    ASSERT_NE(pKeep, nullptr);
    ASSERT_EQ(gKeepManager.SetKeep(0, pKeep->GetHandle()), 1);
    // A hero the player has none of, in slot 2.
    int32_t hero = -1;
    for (int32_t type : {54, 1, 2, 25, 26, 44, 45, 52, 53})
        if (hero == -1 && gDatLoader.FindUnitsRecord(type) && !gUnitManager.HasUnitOfType(0, type)) hero = type;
    ASSERT_NE(hero, -1);
    gKeepManager.m_HeroType[0 * kHeroSlots + 2] = hero;
    // Units docked at a building (the demo's buildings dock none by type: a training building
    // takes them in here).
    const int32_t trainer = FindBuildingType(m_Clan, Trains);
    ASSERT_NE(trainer, -1);
    Building* pDock = MakeCompleteBuilding(trainer, 16.0f, 14.0f);
    ASSERT_NE(pDock, nullptr);
    auto* pDockRow = const_cast<Data_Buildings*>(pDock->GetTypeRecord());
    const int32_t capacity = pDockRow->m_DockingCapacity;
    pDockRow->m_DockingCapacity = 4;
    // A second hut making peasants: the last one making them cannot be switched off.
    Building* pOtherHut = MakeCompleteBuilding(AIHutType(m_Clan), -16.0f, -14.0f);
    ASSERT_NE(pOtherHut, nullptr);

    struct Case {
        const char* m_Name;
        std::function<void()> m_Arrange;
        std::function<std::vector<uint8_t>()> m_Press;
        std::function<void()> m_Write; // the expected commands, by their writers
    };
    const std::vector<Case> cases = {
        {"stop, several soldiers", [&] { Select({m_Soldiers[0], m_Soldiers[1]}); }, [] { return PressControl(99); },
         [] { gNetCommands.WriteStopCommand(); }},
        {"hold, several soldiers", [&] { Select({m_Soldiers[0], m_Soldiers[1]}); }, [] { return PressControl(98); },
         [] { gNetCommands.WriteHoldCommand(); }},
        {"hero slot 2", [&] { SelectBuilding(pKeep); }, [&] { return ClickControl(69); },
         [&] { gNetCommands.WriteKeepProduction(hero, pKeep); }},
        {"empty hero slot 3", [&] { SelectBuilding(pKeep); }, [] { return PressControl(70); }, [] {}},
        {"hut production box", [&] { SelectBuilding(m_pHut); }, [&] { return ClickControl(100); },
         [&] { gNetCommands.WriteTogglePeasantHut(m_pHut); }},
        {"the last producing hut's box", [&] { m_pHut->m_HutFlags[0] = 0; SelectBuilding(pOtherHut); },
         [&] { return ClickControl(100); }, [] {}},
        // The demo has no rows for the Lotus products' units nor the keep's special unit.
        {"Lotus product 1", [&] { SelectBuilding(pKeep); }, [] { return PressControl(511); }, [] {}},
        {"keep button", [&] { SelectBuilding(pKeep); }, [] { return PressControl(595); }, [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        c.m_Arrange();
        Pass();
        Pass();
        const std::vector<uint8_t> expected = Expected(c.m_Write);

        EXPECT_EQ(c.m_Press(), expected);
    }
    // The keep's card offers the filled slot alone, and its own button greyed: the demo cannot
    // pay for the keep's special unit.
    SelectBuilding(pKeep);
    Pass();
    EXPECT_EQ(IsShown(69), 1);
    for (int32_t id : {67, 68, 70, 71, 72}) EXPECT_EQ(IsShown(id), 0) << id;
    ASSERT_EQ(IsShown(595), 1);
    EXPECT_NE(Console::GetControl(595)->m_Flags & ScreenControl::kHighlighted, 0u);

    // Docked units: one let-out request each, with the value 0 (the first in the line).
    SelectBuilding(pDock);
    for (size_t i = 0; i < 2; ++i) ASSERT_EQ(gDockingManager.DockUnit(pDock->GetHandle(), m_Peasants[i]), 1);
    Pass();
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
    const std::vector<uint8_t> expected = Expected([] {
        gNetCommands.WriteDockingRequest(0);
        gNetCommands.WriteDockingRequest(0);
    });
    EXPECT_EQ(PressControl(60), expected);
    gDockingManager.RemoveDockedEntries(pDock->GetHandle());
    pDockRow->m_DockingCapacity = capacity;
    // Paused: the card's buttons do nothing.
    SelectBuilding(pKeep);
    Pass();
    gGameTimer.Pause(m_Clock.ReadMilliseconds());
    EXPECT_TRUE(PressControl(69).empty());
    gGameTimer.Resume(m_Clock.ReadMilliseconds());
}

// The shortcut buttons show while they have something to go to; each click selects the next in
// turn alone and moves the camera there. Ctrl on a portrait selects every unit of its type.
// The alliance controls (the look-here and fight-here buttons) as the game set-up's step leaves
// them in the started skirmish: shown with a computer player, or with an ally; hidden in a game
// of the local player alone with no ally.
TEST_F(ConsoleButtons, TheAllianceControlsShowWithAComputerPlayerOrAnAlly) {
    int32_t computer = -1;
    for (int32_t i = 0; i < kGameSetupSlotCount && computer < 0; ++i)
        if (gGameSetup.m_Slots[i].m_State == kSlotComputer) computer = i;
    ASSERT_GE(computer, 1) << "the demo skirmish has a computer player";
    EXPECT_EQ(IsShown(74), 1);
    EXPECT_EQ(IsShown(62), 1);
    Player* pLocal = gPlayerManager.GetPlayer(0);
    Player* pOther = gPlayerManager.GetPlayer(computer);
    ASSERT_TRUE(pLocal && pOther);
    const GameSetupSlot saved = gGameSetup.m_Slots[computer];
    const struct {
        const char* what;
        uint32_t state;
        int allied;
        int shown;
    } cases[] = {
        {"no computer player and no ally", kSlotOpen, 0, 0},
        {"an ally", kSlotOpen, 1, 1},
        {"a computer enemy", kSlotComputer, 0, 1},
    };
    for (const auto& c : cases) {
        gGameSetup.m_Slots[computer].m_State = c.state;
        if (c.allied) pLocal->SetAlly(computer), pOther->SetAlly(0);
        else pLocal->ClearAlly(computer), pOther->ClearAlly(0);
        m_Seam.Run(GameStep::AllianceControls);
        EXPECT_EQ(IsShown(74), c.shown) << c.what;
        EXPECT_EQ(IsShown(62), c.shown) << c.what;
    }
    gGameSetup.m_Slots[computer] = saved;
}

TEST_F(ConsoleButtons, TheShortcutsSelectInTurnAndCtrlOnAPortraitTakesTheType) {
    const int32_t trainer = FindBuildingType(m_Clan, Trains);
    ASSERT_NE(trainer, -1);
    Select({});
    Pass();
    EXPECT_EQ(IsShown(46), 0) << "no alert yet";
    EXPECT_EQ(IsShown(47), 0) << "no building trains yet";
    ASSERT_EQ(IsShown(48), 1) << "idle peasants stand by the hut";

    // 48: the idle peasants one after the other, each alone, the camera on it.
    std::vector<Unit*> seen;
    for (int i = 0; i < 2; ++i) {
        ClickControl(48);
        ASSERT_EQ(gSelectionManager.GetSelectionCount(), 1u);
        Unit* pUnit = SelectedUnit(0);
        ASSERT_TRUE(pUnit && pUnit->IsPeasant() && pUnit->m_Player == 0);
        EXPECT_EQ(std::find(seen.begin(), seen.end(), pUnit), seen.end()) << "the same peasant twice";
        seen.push_back(pUnit);
        EXPECT_NEAR(gGameCamera.GetTargetX(), pUnit->m_Position.x, 0.01f);
        EXPECT_NEAR(gGameCamera.GetTargetY(), pUnit->m_Position.y, 0.01f);
    }

    // 47: two training buildings in turn, then the first again.
    Building* pFirst = MakeCompleteBuilding(trainer, -14.0f, 14.0f);
    Building* pSecond = MakeCompleteBuilding(trainer, 14.0f, 14.0f);
    ASSERT_TRUE(pFirst && pSecond);
    Pass();
    ASSERT_EQ(IsShown(47), 1);
    std::vector<uint32_t> cycled;
    for (int i = 0; i < 3; ++i) {
        ClickControl(47);
        cycled.push_back(gSelectionManager.GetSelectedBuilding());
        EXPECT_EQ(gSelectionManager.GetSelectionCount(), 0u);
    }
    EXPECT_EQ(cycled, (std::vector<uint32_t>{pFirst->GetHandle(), pSecond->GetHandle(), pFirst->GetHandle()}));
    EXPECT_NEAR(gGameCamera.GetTargetX(), pFirst->m_Position.x, 0.01f);

    // 78: the peasant hut.
    ASSERT_EQ(IsShown(78), 1);
    ClickControl(78);
    EXPECT_EQ(gSelectionManager.GetSelectedBuilding(), m_pHut->GetHandle());
    EXPECT_NEAR(gGameCamera.GetTargetY(), m_pHut->m_Position.y, 0.01f);

    // 46: shown with an under-attack alert; the click goes to it.
    const K_Vector3 alert(m_pHut->m_Position.x + 30.0f, m_pHut->m_Position.y - 20.0f, 0.0f);
    Console::AddMinimapAlert(alert);
    Pass();
    ASSERT_EQ(IsShown(46), 1);
    ClickControl(46);
    EXPECT_NEAR(gGameCamera.GetTargetX(), alert.x, 0.01f);
    EXPECT_NEAR(gGameCamera.GetTargetY(), alert.y, 0.01f);

    // Ctrl on the first portrait: every live unit of the player of that type.
    Select({m_Soldiers[0], m_Soldiers[1]});
    Pass();
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageGroup);
    const int32_t type = SelectedUnit(0)->m_Type;
    uint32_t ofType = 0;
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(0, cursor); p; p = gUnitManager.GetNextPlayerUnit(0, cursor))
        ofType += p->m_Type == type && !p->IsDeadOrDying();
    Key(kScanLeftCtrl, 1);
    ClickControl(702);
    Key(kScanLeftCtrl, 0);
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), ofType);
    for (uint32_t i = 0; i < gSelectionManager.GetSelectionCount(); ++i) EXPECT_EQ(SelectedUnit(i)->m_Type, type);
    // Without Ctrl the portrait's unit alone.
    Select({m_Soldiers[0], m_Soldiers[1]});
    Pass();
    Unit* pSecondPortrait = SelectedUnit(1);
    ClickControl(703);
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), 1u);
    EXPECT_EQ(SelectedUnit(0), pSecondPortrait);
}

// Each build button of the clan shows its building type's own picture, and the hut's production
// box a picture of its own.
TEST_F(ConsoleButtons, EachBuildButtonShowsItsBuildingTypesOwnPicture) {
    // The picture's animation by name: the null back end makes no textures.
    auto pictureName = [](const ScreenSprite& sprite) {
        const UvAnimDesc* pDesc = sprite.m_Animation.m_pDesc;
        const char* pName = pDesc ? pDesc->m_Name.GetNarrow() : nullptr;
        return pName ? std::string(pName) : std::string();
    };
    Select({m_Peasants[0]});
    Pass();
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuild);
    std::vector<std::string> pictures;
    for (auto* node = Console::GetState().m_BuildButtons.GetHeadNode(); node; node = node->m_pNext) {
        auto* pButton = dynamic_cast<ScreenButton*>(Console::GetScreen()->GetControl(node->m_Data));
        if (!pButton || !(pButton->m_Flags & ScreenControl::kShown)) continue;
        const std::string picture = pictureName(pButton->m_Picture);
        EXPECT_FALSE(picture.empty()) << pButton->m_LayoutId;
        EXPECT_EQ(std::find(pictures.begin(), pictures.end(), picture), pictures.end())
            << "build button " << pButton->m_LayoutId << " shares its picture " << picture;
        pictures.push_back(picture);
    }
    EXPECT_GE(pictures.size(), 4u);
    SelectBuilding(m_pHut);
    Pass();
    auto* pBox = dynamic_cast<ScreenCheckBox*>(Console::GetControl(100));
    ASSERT_NE(pBox, nullptr);
    ASSERT_EQ(IsShown(100), 1);
    EXPECT_FALSE(pictureName(pBox->m_Box).empty()) << "the hut's production box is drawn";
    EXPECT_FALSE(pictureName(pBox->m_Mark).empty()) << "and its tick";
}

// The focus marker sits over the focused build button and goes when the focus goes.
TEST_F(ConsoleButtons, TheFocusMarkerFollowsTheFocusedBuildButton) {
    Select({m_Peasants[0]});
    Pass();
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuild);
    ScreenControl* pButton = nullptr;
    for (auto* node = Console::GetState().m_BuildButtons.GetHeadNode(); node && !pButton; node = node->m_pNext) {
        ScreenControl* p = Console::GetScreen()->GetControl(node->m_Data);
        if (p && (p->m_Flags & ScreenControl::kShown)) pButton = p;
    }
    ASSERT_NE(pButton, nullptr);
    EXPECT_EQ(IsShown(73), 0);
    Console::GetScreen()->SetFocus(pButton);
    Pass();
    ASSERT_EQ(IsShown(73), 1);
    EXPECT_FLOAT_EQ(Console::GetControl(73)->m_X, pButton->m_X);
    EXPECT_FLOAT_EQ(Console::GetControl(73)->m_Y, pButton->m_Y);
    // A control that is no build or research button: no marker.
    Console::GetScreen()->SetFocus(Console::GetControl(48));
    Pass();
    EXPECT_EQ(IsShown(73), 0);
    Console::GetScreen()->SetFocus(nullptr);
}

// The portraits' health meters and the building's take their colours by the thresholds of the
// world's row 0: below the low percentage red, below the middle one yellow, else green.
TEST_F(ConsoleButtons, HealthMetersTakeTheirColoursFromTheWorldsThresholds) {
    auto* pRow = const_cast<Data_WorldVariables*>(gDatLoader.FindWorldVariablesRecord(0));
    ASSERT_NE(pRow, nullptr);
    const K_Color low(0.8f, 0.18f, 0.11f), middle(0.85f, 0.82f, 0.08f), high(0.22f, 0.64f, 0.17f);
    struct Case {
        int32_t m_Low, m_Middle;
        float m_Fraction;
        K_Color m_Colour;
    };
    const Case cases[] = {
        {25, 50, 0.20f, low}, {25, 50, 0.30f, middle}, {25, 50, 0.60f, high},
        {40, 80, 0.30f, low}, {40, 80, 0.60f, middle}, {0, 0, 0.05f, high},
    };
    Unit* pSoldier = m_Soldiers[0];
    const int32_t full = pSoldier->GetMaxHealth();
    ASSERT_GT(full, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_Low << "/" << c.m_Middle << " at " << c.m_Fraction);
        pRow->m_MeterLowPercent = c.m_Low;
        pRow->m_MeterMiddlePercent = c.m_Middle;
        pSoldier->m_Health = int32_t(std::lround(c.m_Fraction * float(full) * 65536.0f));
        Select({pSoldier});
        Pass();
        const auto* pMeter = dynamic_cast<const ScreenMeter*>(Console::GetControl(746));
        ASSERT_NE(pMeter, nullptr);
        EXPECT_EQ(pMeter->m_Color.packed, c.m_Colour.packed);
        SelectBuilding(m_pHut);
        m_pHut->m_HitPoints = int32_t(std::lround(c.m_Fraction * float(m_pHut->GetMaxHitPoints()) * 65536.0f));
        Pass();
        const auto* pBuildingMeter = dynamic_cast<const ScreenMeter*>(Console::GetControl(163));
        ASSERT_NE(pBuildingMeter, nullptr);
        EXPECT_EQ(pBuildingMeter->m_Color.packed, c.m_Colour.packed) << "the building's";
    }
    pSoldier->m_Health = full * 65536;
    m_pHut->m_HitPoints = m_pHut->GetMaxHitPoints() * 65536;
}

// While the help pages are up their own keys act: the left arrow turns forward, the right arrow
// back, T closes them and gives the game its keys again.
TEST_F(ConsoleButtons, TheHelpPagesTakeTheirKeys) {
    Pass();
    ASSERT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextGame));
    PressKey(kScanT);
    Pass();
    ASSERT_EQ(HelpPages::GetState().m_bPageUp, 1) << "the help key opens the pages";
    EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextHelpPages));
    const int32_t first = HelpPages::GetState().m_Current;
    struct Turn {
        int m_Scancode;
        int32_t m_Page;
    };
    for (const Turn& t : {Turn{kScanLeft, HelpPages::NextPage(first)}, Turn{kScanLeft, HelpPages::NextPage(HelpPages::NextPage(first))},
                          Turn{kScanRight, HelpPages::NextPage(first)}}) {
        PressKey(t.m_Scancode);
        Pass();
        // A turn hides the old page's buttons until the new page shows.
        EXPECT_EQ(HelpPages::GetState().m_Current, t.m_Page) << "scancode " << t.m_Scancode;
        EXPECT_EQ(HelpPages::GetState().m_bPageUp, 1);
        EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextHelpPages));
    }
    PressKey(kScanT);
    Pass();
    EXPECT_EQ(HelpPages::GetState().m_bPageUp, 0);
    EXPECT_EQ(gInputCommandMaps.GetContext(), uint32_t(kContextGame));
    EXPECT_EQ(gInterface2D.m_bConsoleActive, 1);
}

// The placement in the started game, pointed at through a view straight down: a drag with the
// placement button held turns the ghost by the game view's width (not the wider display's), the
// release places it where the button went down; a unique type the player has or builds is
// refused without a command; a selection without a peasant ends the placement.
class TopDownSeams : public InterfaceSeams {
public:
    K_Vector3 m_Centre;
    int GetPickRay(int32_t x, int32_t y, PickRay* pRay) override {
        pRay->m_Origin = K_Vector3(m_Centre.x + float(x - 400) / 8.0f, m_Centre.y + float(y - 300) / 8.0f, 500.0f);
        pRay->m_Direction = K_Vector3(0.0f, 0.0f, -1.0f);
        return 1;
    }
    void GetDisplaySize(int32_t* pWidth, int32_t* pHeight) override {
        *pWidth = 1600;
        *pHeight = 600;
    }
    int32_t GetGameViewWidth() override { return 640; }
    int GetBuildingFootprint(int32_t type, float* pWidth, float* pDepth) override {
        return GetGameInterfaceSeams().GetBuildingFootprint(type, pWidth, pDepth);
    }
    int TestPlacement(float width, float depth, const K_Vector3& point) override {
        return GetGameInterfaceSeams().TestPlacement(width, depth, point);
    }
    int FindNudgedPlacement(float width, float depth, const K_Vector3& point, K_Vector3* pNudged) override {
        return GetGameInterfaceSeams().FindNudgedPlacement(width, depth, point, pNudged);
    }
    const Terrain* GetTerrain() override { return GetGameInterfaceSeams().GetTerrain(); }
};

TEST_F(ConsoleButtons, PlacementTurnsByTheViewRefusesASecondUniqueAndEndsWithoutPeasants) {
    TopDownSeams view;
    SetInterfaceSeams(&view);
    const int32_t trainer = FindBuildingType(m_Clan, Trains);
    ASSERT_NE(trainer, -1);
    Unit* pPeasant = m_Peasants[0];
    // Open ground beside the start where the trainer fits.
    const K_Vector3 start = gPlayerManager.GetPlayer(0)->GetStartPosition();
    int found = 0;
    for (int i = 0; i < 64 && !found; ++i) {
        view.m_Centre = K_Vector3(start.x - 20.0f + float(i % 8) * 5.0f, start.y - 30.0f + float(i / 8) * 5.0f, 0.0f);
        Select({pPeasant});
        gInterfaceMouse.StartBuildingPlacement(trainer);
        ASSERT_TRUE(gInterfaceMouse.m_bPlacing);
        gInterfaceMouse.m_PointerX = 400;
        gInterfaceMouse.m_PointerY = 300;
        gInterfaceMouse.UpdatePlacement();
        found = gInterfaceMouse.m_bPlacementValid;
        if (!found) gInterfaceMouse.CancelAction();
    }
    ASSERT_TRUE(found) << "no open ground for the building";

    // The drag: a quarter of the game view's 640 pixels turns three quarters of a full turn
    // three times over (the display is 1600 wide: its width would turn 0.6 of that).
    gInterfaceMouse.OnRightDown(400, 300, 0);
    gInterfaceMouse.m_PointerX = 560;
    gInterfaceMouse.UpdatePlacement();
    const float angle = 160.0f / 640.0f * 3.0f * 6.2831853f;
    EXPECT_NEAR(gInterfaceMouse.m_PlacementAngle, angle, 1e-4f);
    const K_Vector3 site = gInterfaceMouse.m_PlacementPoint;
    const float half[2] = {gInterfaceMouse.m_Footprint[0] * 0.5f, gInterfaceMouse.m_Footprint[1] * 0.5f};
    const std::vector<uint8_t> expected = Expected([&] {
        gNetCommands.WritePlaceBuilding(uint16_t(trainer), site, half[0], half[1], K_Quaternion(0.0f, 0.0f, 1.0f, angle), 0, 0);
    });
    gNetCommands.Clear();
    gInterfaceMouse.OnRightUp(560, 300, 0);
    EXPECT_EQ(Buffered(), expected) << "placed where the button went down, turned by the drag";
    EXPECT_FALSE(gInterfaceMouse.m_bPlacing);

    // A unique type (the keep) the player already has, complete or under construction: refused.
    int32_t keep = -1;
    for (int32_t type : {5, 29, 45, 58})
        if (const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type); pRow && pRow->m_Clan == m_Clan) keep = type;
    ASSERT_NE(keep, -1);
    ASSERT_TRUE(IsUniqueBuildingType(keep));
    struct Unique {
        const char* m_Name;
        int m_Complete;
    };
    for (const Unique& u : {Unique{"under construction", 0}, Unique{"complete", 1}}) {
        SCOPED_TRACE(u.m_Name);
        Building* pOwned = gBuildingManager.CreateBuilding(keep, 0, -1, kBuildingUnderConstruction);
        ASSERT_NE(pOwned, nullptr);
        pOwned->SetPosition(start.x + 40.0f, start.y + 40.0f, GetGameLevelMap().GetTerrain()->GetHeight(start.x + 40.0f, start.y + 40.0f));
        if (u.m_Complete) pOwned->AddConstructionWork(IntToFixed(pOwned->GetMaxHitPoints()));
        Select({pPeasant});
        gInterfaceMouse.StartBuildingPlacement(keep);
        ASSERT_TRUE(gInterfaceMouse.m_bPlacing);
        gInterfaceMouse.m_bPlacementValid = 1;
        gNetCommands.Clear();
        gInterfaceMouse.PlaceBuilding(0);
        EXPECT_TRUE(Buffered().empty());
        EXPECT_FALSE(gInterfaceMouse.m_bPlacing);
        gBuildingManager.DestroyBuilding(pOwned);
    }

    // No peasant of the player's left in the selection: the next frame ends the placement.
    Select({pPeasant});
    gInterfaceMouse.StartBuildingPlacement(trainer);
    ASSERT_TRUE(gInterfaceMouse.m_bPlacing);
    Select({m_Soldiers[0]});
    gNetCommands.Clear();
    gInterfaceMouse.UpdatePlacement();
    EXPECT_FALSE(gInterfaceMouse.m_bPlacing);
    EXPECT_TRUE(Buffered().empty());
    SetInterfaceSeams(&GetGameInterfaceSeams());
}

// The picture a control's sprite shows, by its animation's name: the null back end makes no
// textures.
std::string PictureName(const ScreenSprite& sprite) {
    const UvAnimDesc* pDesc = sprite.m_Animation.m_pDesc;
    const char* pName = pDesc ? pDesc->m_Name.GetNarrow() : nullptr;
    return pName ? std::string(pName) : std::string();
}

// The building card by kind: a building that takes units in shows each docked unit's portrait
// from slot 4 on and lets them all out; a stable counts its horses; a watchtower shows its
// power, its occupant in slot 3 and its clan action; a training building's research button
// goes grey while the player cannot pay its points or the building is busy; the card's picture
// is the building type's own build-button face, or the layout's for a type the clan does not
// build.
TEST_F(ConsoleButtons, TheBuildingCardShowsWhatEachKindOfBuildingHolds) {
    const auto isType = [](std::initializer_list<int32_t> types) {
        return [types](const Data_Buildings& row) { return std::find(types.begin(), types.end(), row.m_Id) != types.end(); };
    };
    const int32_t trainer = FindBuildingType(m_Clan, Trains);
    const int32_t stable = FindBuildingType(m_Clan, isType({10, 35, 49, 68}));
    const int32_t tower = FindBuildingType(m_Clan, isType({13, 39, 53, 66}));
    const int32_t foreign = FindBuildingType(m_Clan == 0 ? 3 : 0, Trains);
    ASSERT_TRUE(trainer != -1 && stable != -1 && tower != -1 && foreign != -1);
    Building* pTrainer = MakeCompleteBuilding(trainer, 16.0f, 14.0f);
    Building* pStable = MakeCompleteBuilding(stable, -16.0f, 14.0f);
    Building* pTower = MakeCompleteBuilding(tower, 16.0f, -14.0f);
    Building* pForeign = MakeCompleteBuilding(foreign, -16.0f, -14.0f);
    ASSERT_TRUE(pTrainer && pStable && pTower && pForeign);
    pForeign->SetOwner(1);
    // The trainer takes units in: its row's capacity for the test.
    auto* pTrainerRow = const_cast<Data_Buildings*>(pTrainer->GetTypeRecord());
    const int32_t capacity = pTrainerRow->m_DockingCapacity;
    pTrainerRow->m_DockingCapacity = 4;
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    const int32_t peasantType = m_Peasants[0]->m_Type;

    struct Case {
        const char* m_Name;
        Building* m_pBuilding;
        std::function<void()> m_Arrange;
        std::vector<int32_t> m_Shown, m_Hidden;
        std::function<void()> m_Check;
    };
    auto labelText = [](int32_t id) {
        const auto* pLabel = dynamic_cast<const ScreenLabel*>(Console::GetControl(id));
        return pLabel && pLabel->m_Text.GetNarrow() ? std::string(pLabel->m_Text.GetNarrow()) : std::string();
    };
    auto meterFraction = [](int32_t id) {
        const auto* pMeter = dynamic_cast<const ScreenMeter*>(Console::GetControl(id));
        return pMeter ? pMeter->m_Fraction : -1.0f;
    };
    auto highlighted = [](int32_t id) {
        const ScreenControl* p = Console::GetControl(id);
        return p && (p->m_Flags & ScreenControl::kHighlighted) ? 1 : 0;
    };
    const int32_t action = Console::GetState().m_pLayout->m_ActionButton;
    const std::vector<Case> cases = {
        {"two docked units", pTrainer,
         [&] {
             ASSERT_EQ(gDockingManager.DockUnit(pTrainer->GetHandle(), m_Peasants[0]), 1);
             ASSERT_EQ(gDockingManager.DockUnit(pTrainer->GetHandle(), m_Peasants[1]), 1);
         },
         {706, 707, 750, 751, 758, 759, 60}, {702, 703, 704, 705, 708, 709, 734, 182, 61, 174},
         [&] {
             EXPECT_EQ(Console::GetState().m_PortraitPictures[4], gUnitPortraits.GetUnitPortrait(peasantType));
             EXPECT_EQ(ClickControl(60), Expected([] {
                           gNetCommands.WriteDockingRequest(0);
                           gNetCommands.WriteDockingRequest(0);
                       }));
             EXPECT_EQ(ClickControl(707), Expected([] { gNetCommands.WriteDockingRequest(1); }));
         }},
        {"no docked unit left", pTrainer, [&] { gDockingManager.RemoveDockedEntries(pTrainer->GetHandle()); }, {},
         {706, 707, 750, 758, 60}, [] {}},
        {"a stable with two horses", pStable,
         [&] {
             pStable->m_HorseSlots[0].m_InUse = 1;
             pStable->m_HorseSlots[1].m_InUse = 1;
             pStable->m_StabledHorseCount = 2;
         },
         {40, 174}, {60, 61, 164}, [&] { EXPECT_EQ(labelText(174), "x 2"); }},
        {"a watchtower with an occupant", pTower,
         [&] {
             pTower->SetOccupant(m_Soldiers[0]->GetHandle());
             pTower->SetTowerPower(IntToFixed(1) / 2);
         },
         {164, 166, action, 705, 749, 757}, {61, 56, 702, 706},
         [&] {
             EXPECT_NEAR(meterFraction(164), 0.5f, 1e-4f);
             K_String watchtower; // the tower's name: no text table is open here
             Console::GetTooltipText(26, watchtower);
             EXPECT_EQ(labelText(166), watchtower.GetNarrow() ? watchtower.GetNarrow() : "");
             EXPECT_FLOAT_EQ(Console::GetControl(166)->m_X, Console::ColumnX(1));
             EXPECT_FLOAT_EQ(Console::GetControl(166)->m_Y, Console::RowY(1));
             EXPECT_EQ(highlighted(action), 1) << "the occupant does not fight";
         }},
        {"an empty watchtower", pTower, [&] { pTower->SetOccupant(kBuildingNoHandle); }, {164, action, 56},
         {705, 749}, [] {}},
        {"another clan's building", pForeign, [] {}, {6, 163, 167}, {56, 60, action},
         [&] {
             const auto* pPicture = dynamic_cast<const ScreenImage*>(Console::GetControl(6));
             ASSERT_NE(pPicture, nullptr);
             EXPECT_EQ(PictureName(pPicture->m_Picture), "CardPicture.uva");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        c.m_Arrange();
        SelectBuilding(c.m_pBuilding);
        Pass();
        Pass();
        ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
        for (int32_t id : c.m_Shown) EXPECT_EQ(IsShown(id), 1) << id;
        for (int32_t id : c.m_Hidden) EXPECT_EQ(IsShown(id), 0) << id;
        c.m_Check();
        // The card's picture: the building type's build-button face.
        if (c.m_pBuilding != pForeign) {
            const auto* pPicture = dynamic_cast<const ScreenImage*>(Console::GetControl(6));
            const ScreenSprite* pFace = Console::GetBuildingPicture(c.m_pBuilding->GetType());
            ASSERT_TRUE(pPicture && pFace);
            EXPECT_EQ(PictureName(pPicture->m_Picture), PictureName(*pFace));
            EXPECT_NE(PictureName(*pFace), "CardPicture.uva");
        }
    }
    pTrainerRow->m_DockingCapacity = capacity;

    // The research button of the clan's training building (the demo's Vovivu researches).
    const Data_Buildings* pRow = pTrainer->GetTypeRecord();
    if (m_Clan != 0) return;
    const int32_t research = pRow->m_ResearchButton1;
    ASSERT_NE(Console::GetControl(research), nullptr);
    const int32_t technique = Console::GetButtonTechnique(research);
    const Data_Techniques* pTechnique = gDatLoader.FindTechniquesRecord(technique);
    ASSERT_NE(pTechnique, nullptr);
    const uint32_t cost = uint32_t(pTechnique->m_PointCost);
    auto setPoints = [&](uint32_t n) {
        if (pTechnique->m_PaidInYang) {
            pPlayer->RemoveYangPoints(pPlayer->GetYang());
            pPlayer->AddToYangPoints(n);
        } else {
            pPlayer->RemoveYinPoints(pPlayer->GetYin());
            pPlayer->AddToYinPoints(n);
        }
    };
    struct Research {
        const char* m_Name;
        uint32_t m_Points;
        int m_bBusy;
        int m_Highlighted;
    };
    SelectBuilding(pTrainer);
    for (const Research& r : {Research{"too few points", cost - 1, 0, 1}, Research{"enough points", cost, 0, 0},
                              Research{"busy training", cost, 1, 1}}) {
        SCOPED_TRACE(r.m_Name);
        setPoints(r.m_Points);
        pTrainer->m_UnitTypeInside = r.m_bBusy ? m_Peasants[2]->m_Type : -1;
        Pass();
        ASSERT_EQ(IsShown(research), 1);
        EXPECT_FLOAT_EQ(Console::GetControl(research)->m_X, Console::ColumnX(4));
        EXPECT_EQ(highlighted(research), r.m_Highlighted);
    }
    pTrainer->m_UnitTypeInside = -1;
    Pass();
}

// The group card: a burning unit's health meter takes the lasting-damage colour; a single unit
// of the player shows the techniques it has learned as its clan's research buttons in the
// icon cells; the pressed portrait carries marker 95.
TEST_F(ConsoleButtons, TheUnitCardShowsLastingDamageLearnedTechniquesAndThePressedPortrait) {
    Unit* pSoldier = m_Soldiers[0];
    Select({pSoldier});
    pSoldier->m_Burning = 1;
    Pass();
    const auto* pMeter = dynamic_cast<const ScreenMeter*>(Console::GetControl(746));
    ASSERT_NE(pMeter, nullptr);
    EXPECT_EQ(pMeter->m_Color.packed, K_Color(1.0f, 0.5f, 0.0f).packed);
    pSoldier->m_Burning = 0;
    Pass();
    EXPECT_NE(pMeter->m_Color.packed, K_Color(1.0f, 0.5f, 0.0f).packed);

    // Marker 95 while the portrait is held down.
    const ScreenControl* pPortrait = Console::GetControl(702);
    ASSERT_NE(pPortrait, nullptr);
    const int32_t x = int32_t((pPortrait->m_X + pPortrait->m_Width * 0.5f) * 800.0f);
    const int32_t y = int32_t((pPortrait->m_Y + pPortrait->m_Height * 0.5f) * 600.0f);
    platform::ScriptMouseMotion(x, y);
    Pass();
    EXPECT_EQ(IsShown(95), 0);
    auto button = [&](int down) {
        platform::ScriptMouseButton(0, down, 1, x, y);
        PumpPendingMessages();
        UpdateInput();
        Pass();
    };
    button(1);
    ASSERT_EQ(IsShown(95), 1);
    EXPECT_FLOAT_EQ(Console::GetControl(95)->m_X, pPortrait->m_X + 0.001f);
    button(0);
    EXPECT_EQ(IsShown(95), 0);

    // Learned techniques (the demo's Vovivu research buttons name theirs).
    if (m_Clan != 0) return;
    struct Learned {
        std::vector<uint32_t> m_Bits;
        std::vector<int32_t> m_Icons; // research buttons shown, in icon order
    };
    const Data_Buildings* pFirst = gDatLoader.FindBuildingsRecord(gDatLoader.FindTechniquesRecord(0)->m_Open10);
    const Data_Buildings* pSecond = gDatLoader.FindBuildingsRecord(gDatLoader.FindTechniquesRecord(1)->m_Open10);
    ASSERT_TRUE(pFirst && pSecond);
    const int32_t first = pFirst->m_ResearchButton1, second = pSecond->m_ResearchButton1;
    ASSERT_TRUE(Console::GetControl(first) && Console::GetControl(second));
    for (const Learned& l : {Learned{{}, {}}, Learned{{0}, {first}}, Learned{{1}, {second}}, Learned{{0, 1}, {first, second}}}) {
        SCOPED_TRACE(testing::Message() << l.m_Bits.size() << " learned");
        pSoldier->m_Techniques.ClearAll();
        for (uint32_t bit : l.m_Bits) pSoldier->m_Techniques.Set(bit);
        Pass();
        for (int32_t id : {first, second}) {
            const auto at = std::find(l.m_Icons.begin(), l.m_Icons.end(), id);
            ASSERT_EQ(IsShown(id), at != l.m_Icons.end() ? 1 : 0) << id;
            if (at == l.m_Icons.end()) continue;
            const int32_t slot = int32_t(at - l.m_Icons.begin());
            EXPECT_FLOAT_EQ(Console::GetControl(id)->m_X, Console::ColumnX(1 + slot));
            EXPECT_FLOAT_EQ(Console::GetControl(id)->m_Y, Console::RowY(0));
            EXPECT_NE(Console::GetControl(id)->m_Flags & ScreenControl::kHighlighted, 0u);
        }
    }
    // Two units: no single-unit card, no icons.
    Select({pSoldier, m_Soldiers[1]});
    Pass();
    EXPECT_EQ(IsShown(first), 0);
    pSoldier->m_Techniques.ClearAll();
}

// A building training a unit shows the picture of the type it makes, its own for each type.
TEST_F(ConsoleButtons, TheTrainingCardShowsEachTrainedTypesOwnPicture) {
    std::vector<std::string> pictures;
    float dx = -16.0f;
    for (int32_t type = 0; type <= 110; ++type) {
        const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type);
        if (!pRow || pRow->m_Clan != m_Clan || !Trains(*pRow)) continue;
        SCOPED_TRACE(testing::Message() << "building type " << type);
        Building* pBuilding = MakeCompleteBuilding(type, dx, 14.0f);
        dx += 16.0f;
        ASSERT_NE(pBuilding, nullptr);
        const int32_t entering = pRow->m_Training[0].m_UnitIn;
        pBuilding->m_UnitTypeInside = entering;
        SelectBuilding(pBuilding);
        Pass();
        ASSERT_EQ(IsShown(44), 1);
        const auto* pPicture = dynamic_cast<const ScreenImage*>(Console::GetControl(44));
        ASSERT_NE(pPicture, nullptr);
        const std::string name = PictureName(pPicture->m_Picture);
        EXPECT_EQ(pPicture->m_Picture.m_Animation.m_pDesc,
                  GetInterfaceUvAnimCache()->GetDescriptor(gUnitPortraits.GetUnitPortrait(pBuilding->GetTrainingResult(entering))));
        EXPECT_NE(name, "CardPicture.uva");
        EXPECT_EQ(std::find(pictures.begin(), pictures.end(), name), pictures.end()) << name;
        pictures.push_back(name);
        pBuilding->m_UnitTypeInside = -1;
    }
    EXPECT_GE(pictures.size(), 2u);
}

// The single-unit card's marker sits over the button of what the unit does: guard while it
// guards, hold while it holds; a unit told to stop has none.
TEST_F(ConsoleButtons, TheOrderMarkerSitsOverWhatTheUnitDoes) {
    Unit* pSoldier = m_Soldiers[0];
    struct Case {
        const char* m_Name;
        std::function<void()> m_Write;
        int32_t m_Button; // -1: no marker
    };
    const Case cases[] = {
        {"guarding", [&] { gNetCommands.WriteGuardTargetCommand(0, m_Soldiers[1]); }, 66},
        {"holding", [] { gNetCommands.WriteHoldCommand(); }, 98},
        {"stopped", [] { gNetCommands.WriteStopCommand(); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        Select({pSoldier});
        gNetCommands.Clear();
        gNetCommands.WriteClearUnitSelection();
        gNetCommands.WriteSelectUnit(pSoldier->GetHandle());
        c.m_Write();
        for (int i = 0; i < 20; ++i) Pass(50);
        ASSERT_EQ(Console::GetState().m_Page, Console::kPageSingleUnit);
        if (c.m_Button < 0) {
            EXPECT_EQ(IsShown(73), 0);
            continue;
        }
        ASSERT_EQ(IsShown(73), 1);
        EXPECT_FLOAT_EQ(Console::GetControl(73)->m_X, Console::GetControl(c.m_Button)->m_X);
        EXPECT_FLOAT_EQ(Console::GetControl(73)->m_Y, Console::GetControl(c.m_Button)->m_Y);
    }
}

// The drawn game shows what the keeps and the serpent charges tell it: a hero summoned for the
// local player pings the minimap at its keep, the keep button shows as soon as the keep manager
// offers it (before the next frame), and the charges' effects have the drawn game's hook.
TEST_F(ConsoleButtons, AKeepsSummonPingsItAndAChargesEffectShows) {
    int32_t keep = -1;
    for (int32_t type : {5, 29, 45, 58})
        if (const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type);
            pRow && pRow->m_Clan == m_Clan)
            keep = type;
    ASSERT_NE(keep, -1);
    Building* pKeep = MakeCompleteBuilding(keep, -16.0f, 14.0f);
    ASSERT_NE(pKeep, nullptr);
    ASSERT_EQ(gKeepManager.SetKeep(0, pKeep->GetHandle()), 1);
    int32_t hero = -1;
    for (int32_t type : {54, 1, 2, 25, 26, 44, 45, 52, 53})
        if (hero == -1 && gDatLoader.FindUnitsRecord(type) && !gUnitManager.HasUnitOfType(0, type))
            hero = type;
    ASSERT_NE(hero, -1);
    auto pings = [] {
        std::vector<K_Vector3> at;
        for (const Console::Marker& ping : Console::GetState().m_Pings)
            if (ping.m_bInUse) at.push_back(ping.m_Position);
        return at;
    };
    ASSERT_TRUE(pings().empty());
    ASSERT_EQ(gKeepManager.SummonHero(0, hero, pKeep->GetHandle()), 1);
    const std::vector<K_Vector3> pinged = pings();
    ASSERT_EQ(pinged.size(), 1u);
    EXPECT_EQ(pinged[0].x, pKeep->m_Position.x);
    EXPECT_EQ(pinged[0].y, pKeep->m_Position.y);

    SelectBuilding(pKeep);
    Pass();
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
    gKeepManager.SetMonkNinjaActive(0, 0);
    EXPECT_EQ(IsShown(595), 0);
    gKeepManager.SetMonkNinjaActive(0, 1);
    EXPECT_EQ(IsShown(595), 1);

    // The serpent charges' effects go to the drawn game's effects (the demo has no effect rows
    // the null back end makes, so only the hook is seen).
    EXPECT_NE(typeid(*gpSerpentPresentation), typeid(SerpentPresentation));
}

// The drawn game shows what the cryp tells it: a bound unit made for the local player pings the
// minimap at its cryp (the demo has no cryp: the hook is asked as the cryp asks it), and its
// effects, strikes and scorches have the drawn game's hooks.
TEST_F(ConsoleButtons, ACrypsPingShowsOnTheMinimap) {
    EXPECT_NE(typeid(*gpCrypPresentation), typeid(CrypPresentation));
    Building* pBuilding = MakeCompleteBuilding(10, -16.0f, 14.0f);
    ASSERT_NE(pBuilding, nullptr);
    auto pings = [] {
        std::vector<K_Vector3> at;
        for (const Console::Marker& ping : Console::GetState().m_Pings)
            if (ping.m_bInUse) at.push_back(ping.m_Position);
        return at;
    };
    ASSERT_TRUE(pings().empty());
    gpCrypPresentation->PingMiniMap(uint32_t(pBuilding->GetHandle()));
    const std::vector<K_Vector3> pinged = pings();
    ASSERT_EQ(pinged.size(), 1u);
    EXPECT_EQ(pinged[0].x, pBuilding->m_Position.x);
    EXPECT_EQ(pinged[0].y, pBuilding->m_Position.y);
    gpCrypPresentation->PingMiniMap(0xFFFFu); // no building: nothing
    EXPECT_EQ(pings().size(), 1u);
}

} // namespace skirmish_test
