// The console built from the demo's four clan layouts over a small world: handles, grid cells,
// the Lotus buttons and the cursor set of each layout; a missing or mistyped control skipped;
// same layout kept or rebuilt by session mode; reset flags and the technique mask; the card's
// page choice and pages on the real screen; the buttons' commands and clan sounds.
#include "../buildings/ManagerTestWorld.h"

#include "K_Input/K_Input.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingModel.h"
#include "buildings/GameSetup.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Economy.h"
#include "database/Data_Interface.h"
#include "formats/LayoutWriter.h"
#include "formats/UvaWriter.h"
#include "interface/ChatCommands.h"
#include "interface/Console.h"
#include "interface/Cursors.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/KeyCommands.h"
#include "interface/KeyMap.h"
#include "platform/Window.h"
#include "platform/Input.h"
#include "interface/WidgetOrder.h"
#include "k_standard/K_BitArray.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenButton.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenControlSet.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenItemList.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenTooltip.h"
#include "support/QuietAbilityRow.h"
#include "units/MagicAbility.h"
#include "units/MagicAbilityManager.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/PathFinder.h"
#include "world/Terrain.h"
#include "render/MiniMap.h"
#include "render/UnitPortraits.h"
#include "screens/ScreenSprite.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace console_test {

using namespace manager_test_world;

const char* const kLayoutNames[4] = {"ConsoleVovivu", "ConsoleSerpent", "ConsoleLotus", "ConsoleVado"};
const int32_t kLayoutScreens[4] = {4, 90, 30, 114};

// The demo's layout of a Data_Screens id as a file, with the test's change applied first.
class LayoutSource : public ConsoleSeams {
public:
    ScreenHandle LoadLayout(int32_t screenId) override {
        for (int i = 0; i < 4; ++i) {
            if (kLayoutScreens[i] != screenId) continue;
            std::ifstream in(std::string(KAIDOMAR_SOURCE_DIR) + "/content/demo/archives/interface/Interface/" +
                             kLayoutNames[i] + ".ksr.src");
            std::stringstream text;
            text << in.rdbuf();
            LayoutFile file;
            std::string error;
            EXPECT_EQ(LayoutWriter::FromSource(text.str(), file, &error), 1) << error;
            if (m_Change) m_Change(file);
            const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
            const std::string name = std::string(kLayoutNames[i]) + std::to_string(++m_Loads) + ".ksr";
            m_pDir->WriteFile(name, std::string(bytes.begin(), bytes.end()));
            K_String path;
            path.SetWide(m_pDir->Engine(name).c_str());
            return LoadScreen(path);
        }
        return nullptr;
    }
    // The menu slot's stand-in: a panel (348) and one button.
    ScreenHandle CreateSubScreen(int32_t slot, int32_t, int32_t) override {
        if (slot != 1 || !m_bMenu) return nullptr;
        const std::string base = "f 0.3\nf 0.2\nf 0.0001\nf 1\nf 0\nf 0\nf 0\nf 0.4\nf 0.5\n";
        const std::string colours = "u 0\nc 0xFFFFFFFF\nc 0xFF808080\nc 0xFFFFFF00\ni -1\ni -1\nu 1\nL 0\n";
        const std::string text = "version 2\nlist 0\nrecord\ns \"Panel\"\n" + base + "u 348\n" + colours +
                                 "u 0\ns \"\"\n";
        LayoutFile file;
        std::string error;
        EXPECT_EQ(LayoutWriter::FromSource(text, file, &error), 1) << error;
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        m_pDir->WriteFile("Menu.ksr", std::string(bytes.begin(), bytes.end()));
        K_String path;
        path.SetWide(m_pDir->Engine("Menu.ksr").c_str());
        return LoadScreen(path);
    }
    void FillStatus(Console::StatusInputs& in) override {
        if (m_Status) m_Status(in);
    }
    int GetProfileChatSound() override { return m_ChatSound; }
    int m_ChatSound = 0;
    testing_support::TempDir* m_pDir = nullptr;
    std::function<void(LayoutFile&)> m_Change;
    std::function<void(Console::StatusInputs&)> m_Status;
    int m_Loads = 0;
    int m_bMenu = 0;
};

// The clan sounds the console plays, as (player, kind); the camera's edge scrolls as
// up, down, left, right bits; a mouse camera turn while m_bTurning.
class Recorder : public InterfaceSeams {
public:
    void PlayClanSound(int32_t player, int32_t kind) override { m_Sounds.push_back({player, kind}); }
    int IsCameraMouseTurning() override { return m_bTurning; }
    int GetCameraTurnStart(int32_t* pX, int32_t* pY) override {
        *pX = m_TurnStart[0];
        *pY = m_TurnStart[1];
        return m_bTurning;
    }
    void AddEdgeScroll(int up, int down, int left, int right) override {
        m_Scrolls.push_back(up | down << 1 | left << 2 | right << 3);
    }
    int m_bTurning = 0;
    int32_t m_TurnStart[2] = {0, 0};
    std::vector<int> m_Scrolls;
    void GetDisplaySize(int32_t* pWidth, int32_t* pHeight) override {
        *pWidth = 800;
        *pHeight = 600;
    }
    void OpenConsoleMenu() override { ++m_Menus; }
    // The pointer's picks: a portrait unit, and the ground point while m_bGround (the ray looks
    // up from below the world, so it meets no unit).
    Unit* GetPortraitUnitAt(int32_t, int32_t) override { return m_pPortrait; }
    int GetPickRay(int32_t, int32_t, PickRay* pRay) override {
        pRay->m_Origin = K_Vector3(-100.0f, -100.0f, -100.0f);
        pRay->m_Direction = K_Vector3(0.0f, 0.0f, 1.0f);
        return m_bGround;
    }
    int PickGround(const PickRay&, K_Vector3* pPoint) override {
        *pPoint = m_Ground;
        return m_bGround;
    }
    int IsPointVisible(float, float) override { return m_bVisible; }
    std::vector<std::pair<int32_t, int32_t>> m_Sounds;
    int m_Menus = 0;
    Unit* m_pPortrait = nullptr;
    int m_bGround = 0;
    K_Vector3 m_Ground;
    int m_bVisible = 1;
};

class InGame : public GameSessionSeam {
public:
    int IsInGame() override { return 1; }
};

// The layout value of a control record: its layout id is the base record's eleventh value.
uint32_t RecordId(const LayoutRecord& record) {
    return record.m_Values[10].m_Word;
}

class ConsoleWorld : public ManagerWorld {
protected:
    // Vovivu buildings: 5 and 6 free, 12 costs rice the player lacks, 7 unique, 8 needs a 6,
    // 10 needs level 20.
    void AddRows(ManagerRows& rows) override {
        rows.m_Units.push_back(UnitRow(5, 1, 0, 100)); // a peasant
        for (int32_t type : {5, 6, 7, 8, 10, 12}) {
            Data_Buildings b{};
            b.m_Id = type;
            b.m_Clan = 0;
            b.m_MaxHitPoints = 100;
            b.m_Model = 1;
            b.m_RiceCost = type == 12 ? 50 : 0;
            b.m_TransformType = -1;
            b.m_ResearchButton1 = b.m_ResearchButton2 = b.m_ResearchButton3 = -1;
            if (type == 7) b.m_UniqueText.SetNarrow("1");
            if (type == 6) b.m_ResearchButton1 = 775; // researches technique 3
            if (type == 10) b.m_AIRequiredCount = 20;
            rows.m_Buildings.push_back(b);
        }
    }
    void AddTables(DatWriter& writer) override {
        std::vector<Data_Controls> controls;
        for (auto [id, type] : std::vector<std::pair<int32_t, int32_t>>{{768, 5}, {764, 6}, {771, 7}, {762, 8}, {770, 10}, {769, 12}}) {
            Data_Controls c{};
            c.m_Id = id;
            c.m_Building = type;
            c.m_Technique = -1;
            controls.push_back(c);
        }
        Data_Controls research{};
        research.m_Id = 775;
        research.m_Building = -1;
        research.m_Technique = 3;
        controls.push_back(research);
        writer.SetTableRows(kDat_Controls, controls);
        Data_Techniques technique{};
        technique.m_Id = 3;
        std::vector<Data_Techniques> techniques{technique};
        writer.SetTableRows(kDat_Techniques, techniques);
        Data_BuildingTechTree tree{};
        tree.m_Id = 8;
        tree.m_Prerequisite[0] = 6;
        tree.m_Prerequisite[1] = tree.m_Prerequisite[2] = tree.m_Prerequisite[3] = -1;
        std::vector<Data_BuildingTechTree> trees{tree};
        writer.SetTableRows(kDat_BuildingTechTree, trees);
    }
    void SetUp() override {
        ManagerWorld::SetUp();
        BuildingModelDefinition model{};
        std::strncpy(model.m_Name, "soldier", kBuildingModelNameSize - 1);
        model.m_AnimationLengths[0] = 1.0f;
        BuildingModel::ClearDefinitions();
        ASSERT_EQ(BuildingModel::AddDefinition(model), 1);
        building_manager_globals::BuildBuildingManager();
        ASSERT_EQ(gBuildingManager.Init(), 1);
        selection_manager_globals::BuildSelectionManager();
        gSelectionManager.Init();
        gSelectionManager.SetLocalPlayer(0);
        net_globals::BuildNetCommands();
        gNetCommands.SetSession(&m_Session);
        interface2d_globals::BuildInterface2D();
        cursor_globals::BuildCursors();
        interface_mouse_globals::BuildInterfaceMouse();
        input_command_maps_globals::BuildInputCommandMaps();
        m_PreviousTypes = SetScreenControlTypes(&GetScreenControlSet());
        m_Source.m_pDir = &m_Dir;
        SetConsoleSeams(&m_Source);
        SetInterfaceSeams(&m_Recorder);
        gPlayerManager.SetLocalPlayerId(0);
        Console::SetGame(0, 0);
    }
    void TearDown() override {
        Console::Reset();
        SetInterfaceSeams(nullptr);
        SetConsoleSeams(nullptr);
        SetScreenControlTypes(m_PreviousTypes);
        input_command_maps_globals::DestroyInputCommandMaps();
        interface_mouse_globals::DestroyInterfaceMouse();
        cursor_globals::DestroyCursors();
        interface2d_globals::DestroyInterface2D();
        gNetCommands.SetSession(nullptr);
        net_globals::DestroyNetCommands();
        gSelectionManager.Shutdown();
        selection_manager_globals::DestroySelectionManager();
        gBuildingManager.Shutdown();
        building_manager_globals::DestroyBuildingManager();
        BuildingModel::ClearDefinitions();
        ManagerWorld::TearDown();
    }
    // The ids of the console's shown controls, in id order.
    static std::vector<int32_t> ShownIds() {
        std::vector<int32_t> ids;
        for (int32_t id = 0; id < Console::kControlIdCount; ++id) {
            ScreenControl* p = Console::GetControl(id);
            if (p && (p->m_Flags & ScreenControl::kShown)) ids.push_back(id);
        }
        return ids;
    }
    static int IsShown(int32_t id) {
        ScreenControl* p = Console::GetControl(id);
        return p && (p->m_Flags & ScreenControl::kShown) ? 1 : 0;
    }
    // The command ids written since the buffer was last cleared.
    static std::vector<uint8_t> CommandIds() {
        std::vector<uint8_t> ids;
        uint32_t used = 0;
        const uint8_t* p = gNetCommands.GetContents(&used);
        for (uint32_t at = 0; at + 2 <= used;) {
            const uint32_t id = uint32_t(p[at] | (p[at + 1] << 8)) & kNetCommandIdMask;
            ids.push_back(uint8_t(id));
            const uint32_t size = GetNetCommandSize(id);
            if (!size) break;
            at += size;
        }
        return ids;
    }
    Unit* Peasant() {
        return Create(5, 0);
    }
    InGame m_Session;
    LayoutSource m_Source;
    Recorder m_Recorder;
    ScreenControlTypes* m_PreviousTypes = nullptr;
};

TEST_F(ConsoleWorld, EachClanLayoutBuildsItsHandlesCellsAndCursorSet) {
    struct Case {
        int32_t m_Type;
        int32_t m_BuildId;
        float m_X, m_Y; // its cell
        int32_t m_BuildCount;
    };
    const Case cases[] = {
        {1, 768, 0.238f, 0.864f, 13}, // (0, 0)
        {2, 792, 0.392f, 0.938f, 13}, // (1, 3)
        {3, 818, 0.281f, 0.93f, 12},  // (1, 1)
        {4, 856, 0.55f, 0.864f, 12},  // (0, 4)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Type);
        Console::Reset();
        ScreenHandle screen = Console::Build(c.m_Type, 1);
        ASSERT_NE(screen, nullptr);
        const Console::State& s = Console::GetState();
        EXPECT_EQ(s.m_Type, c.m_Type);
        EXPECT_EQ(gCursors.GetSet(), c.m_Type);
        ScreenControl* pButton = Console::GetControl(c.m_BuildId);
        ASSERT_NE(pButton, nullptr);
        EXPECT_FLOAT_EQ(pButton->m_X, c.m_X);
        EXPECT_FLOAT_EQ(pButton->m_Y, c.m_Y);
        EXPECT_EQ(s.m_BuildButtons.GetCount(), uint32_t(c.m_BuildCount));
        EXPECT_EQ(s.m_ResearchButtons.GetCount(), 15u);
        // The card's grid: cancel at (1, 6), portrait 3 at (0, 3), its stamina meter 0.0605 lower.
        ASSERT_NE(Console::GetControl(50), nullptr);
        EXPECT_FLOAT_EQ(Console::GetControl(50)->m_X, Console::ColumnX(6));
        EXPECT_FLOAT_EQ(Console::GetControl(50)->m_Y, Console::RowY(1));
        EXPECT_FLOAT_EQ(Console::GetControl(705)->m_X, Console::ColumnX(3));
        EXPECT_FLOAT_EQ(Console::GetControl(757)->m_Y, Console::RowY(0) + 0.0605f);
        // Only the Lotus layout has its production buttons, at columns 4..6 of row 0.
        for (int32_t i = 0; i < 3; ++i) {
            ScreenControl* pProduct = Console::GetControl(510 + i);
            if (c.m_Type != 3) {
                EXPECT_EQ(pProduct, nullptr);
                continue;
            }
            ASSERT_NE(pProduct, nullptr);
            EXPECT_FLOAT_EQ(pProduct->m_X, Console::ColumnX(4 + i));
            EXPECT_FLOAT_EQ(pProduct->m_Y, Console::RowY(0));
        }
        // Everything hidden but the always-visible six and the minimap; markers over the map.
        EXPECT_EQ(ShownIds(), (std::vector<int32_t>{161, 696, 697, 698, 699, 700, 701}));
        EXPECT_FLOAT_EQ(Console::GetControl(24)->m_Depth, 0.00009f);
        EXPECT_EQ(Console::GetState().m_TechniqueMask.GetBitCount(), 82u);
    }
    // Types outside 1..4 build nothing.
    Console::Reset();
    EXPECT_EQ(Console::Build(5, 1), nullptr);
    EXPECT_EQ(Console::GetScreen(), nullptr);
}

TEST_F(ConsoleWorld, AMissingOrMistypedControlIsSkipped) {
    // Cancel button 50 left out; meter 163 replaced by a button of that id.
    m_Source.m_Change = [](LayoutFile& file) {
        std::vector<LayoutRecord>& buttons = file.m_Lists[1];
        std::vector<LayoutRecord>& meters = file.m_Lists[9];
        LayoutRecord mistyped;
        for (size_t i = 0; i < buttons.size(); ++i)
            if (RecordId(buttons[i]) == 50) {
                mistyped = buttons[i];
                buttons.erase(buttons.begin() + long(i));
                break;
            }
        for (size_t i = 0; i < meters.size(); ++i)
            if (RecordId(meters[i]) == 163) meters.erase(meters.begin() + long(i));
        mistyped.m_Values[10].m_Word = 163;
        buttons.push_back(mistyped);
    };
    ASSERT_NE(Console::Build(1, 1), nullptr);
    EXPECT_EQ(Console::GetHandle(50), nullptr);
    EXPECT_EQ(Console::GetHandle(163), nullptr);
    EXPECT_NE(Console::GetHandle(165), nullptr);
    // The placement card and a building card run over the gaps.
    Console::SetCommandCard(Console::kPagePlacement);
    Building* pHall = gBuildingManager.CreateBuilding(5, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    gSelectionManager.SelectBuilding(pHall->GetHandle());
    Console::Update(0);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
    EXPECT_EQ(IsShown(6), 1);
}

TEST_F(ConsoleWorld, TheSameLayoutIsKeptOnOneMachineAndRebuiltInNetworkGames) {
    ScreenHandle first = Console::Build(1, 1);
    ASSERT_NE(first, nullptr);
    Console::EnableSaveLoad(0);
    EXPECT_EQ(Console::Build(1, 1), first); // no reset either
    EXPECT_EQ(Console::GetState().m_bSaveLoadEnabled, 0);
    // The first-mission console: type 2 then type 1 gives a fresh Vovivu console.
    Console::Build(2, 1);
    ScreenHandle fresh = Console::Build(1, 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(Console::GetState().m_Type, 1);
    EXPECT_EQ(Console::GetState().m_bSaveLoadEnabled, 1);
    const int loads = m_Source.m_Loads;
    Console::SetGame(2, 0);
    Console::EnableDemolish(0);
    ASSERT_NE(Console::Build(1, 1), nullptr);
    EXPECT_EQ(m_Source.m_Loads, loads + 1);
    EXPECT_EQ(Console::GetState().m_bDemolishEnabled, 1);
}

TEST_F(ConsoleWorld, ResetRestoresEveryFlagAndTheMaskKeepsItsBits) {
    ASSERT_NE(Console::Build(3, 1), nullptr);
    Console::EnableSaveLoad(0);
    Console::EnableDemolish(0);
    Console::EnableMinimapInput(0);
    Console::EnableTechnique(81, 0);
    EXPECT_EQ(Console::IsTechniqueAllowed(81), 0);
    EXPECT_EQ(Console::IsTechniqueAllowed(80), 1);
    // Ids outside the mask are ignored.
    for (int32_t bad : {-1, 82, 1000}) Console::EnableTechnique(bad, 0);
    EXPECT_EQ(Console::GetState().m_TechniqueMask.GetBitCount(), 82u);
    // A stored mask of another size: exactly its set bits below 82.
    K_BitArray stored;
    stored.Resize(90);
    for (uint32_t bit : {3u, 81u, 85u}) stored.Set(bit);
    Console::LoadTechniqueMask(stored);
    for (int32_t bit = 0; bit < 82; ++bit)
        EXPECT_EQ(Console::IsTechniqueAllowed(bit), bit == 3 || bit == 81) << bit;
    K_BitArray saved;
    Console::SaveTechniqueMask(saved);
    EXPECT_EQ(saved.GetBitCount(), 82u);
    EXPECT_EQ(saved.GetSetBitCount(), 2u);

    Console::Reset();
    const Console::State& s = Console::GetState();
    EXPECT_EQ(s.m_bSaveLoadEnabled, 1);
    EXPECT_EQ(s.m_bDemolishEnabled, 1);
    EXPECT_EQ(s.m_bMinimapInputEnabled, 1);
    EXPECT_EQ(s.m_Type, 0);
    EXPECT_EQ(s.m_Screen, nullptr);
    EXPECT_EQ(s.m_TechniqueMask.GetBitCount(), 0u);
    EXPECT_EQ(s.m_Shown[0], -1);
    EXPECT_EQ(GetLoadedScreenCount(), 0u); // the console's screens released
    Console::EnableTechnique(5, 1);        // no mask: ignored
    K_BitArray untouched;
    Console::SaveTechniqueMask(untouched);
    EXPECT_EQ(untouched.GetBitCount(), 0u);
}

TEST(ConsolePage, TheSelectionChoosesThePage) {
    struct Case {
        uint32_t m_Units, m_Peasants;
        int m_Placing, m_FirstOwn, m_Building;
        int32_t m_Page;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, Console::kPageNone},      {0, 0, 0, 0, 1, Console::kPageBuilding},
        {3, 3, 0, 1, 0, Console::kPageBuild},     {3, 3, 1, 1, 0, Console::kPagePlacement},
        {3, 3, 0, 0, 0, Console::kPageGroup},     {3, 2, 0, 1, 0, Console::kPageGroup},
        {1, 0, 0, 1, 1, Console::kPageSingleUnit}, {1, 1, 0, 1, 1, Console::kPageBuild},
        {2, 0, 1, 1, 0, Console::kPageGroup},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Console::ChoosePage(c.m_Units, c.m_Peasants, c.m_Placing, c.m_FirstOwn, c.m_Building), c.m_Page)
            << c.m_Units << " " << c.m_Peasants << " " << c.m_Placing << " " << c.m_FirstOwn;
}

// The build card over the selected peasant: which buttons are offered and in which colour, the
// placement card of a pressed button, and the building card leaving none of them shown.
TEST_F(ConsoleWorld, TheBuildCardOffersColoursAndGivesWayToTheNextPage) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Unit* pPeasant = Peasant();
    gSelectionManager.SelectUnit(pPeasant);
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 1u);
    // A unique 7 under construction.
    ASSERT_NE(gBuildingManager.CreateBuilding(7, 0, -1, 0), nullptr);
    Console::Update(0);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageBuild);
    // 770 (level 20) is never offered; buttons without a row neither.
    EXPECT_EQ(IsShown(770), 0);
    EXPECT_EQ(IsShown(763), 0);
    struct Expect {
        int32_t m_Id;
        K_Color m_Colour;
        int m_Highlighted;
    };
    for (const Expect& e : {Expect{768, Console::kAvailable, 0}, Expect{764, Console::kAvailable, 0},
                            Expect{769, Console::kUnaffordable, 1}, Expect{771, Console::kUnavailable, 1},
                            Expect{762, Console::kUnavailable, 1}}) {
        ScreenControl* p = Console::GetControl(e.m_Id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(IsShown(e.m_Id), 1) << e.m_Id;
        EXPECT_FLOAT_EQ(p->m_Color.a, e.m_Colour.a) << e.m_Id;
        EXPECT_FLOAT_EQ(p->m_Color.r, e.m_Colour.r) << e.m_Id;
        EXPECT_EQ((p->m_Flags & ScreenControl::kHighlighted) != 0, e.m_Highlighted != 0) << e.m_Id;
        // The face is drawn in the state's colour, highlighted or not.
        auto* pButton = dynamic_cast<ScreenButton*>(p);
        ASSERT_NE(pButton, nullptr);
        EXPECT_EQ(pButton->m_Picture.m_Color.packed, e.m_Colour.packed) << e.m_Id;
    }
    // A 6 completes the prerequisite of 8.
    ASSERT_NE(gBuildingManager.CreateBuilding(6, 0, -1, 1), nullptr);
    EXPECT_EQ(Console::CanBuild(8), 1);
    EXPECT_EQ(Console::CanBuild(7), 0);
    EXPECT_EQ(Console::CanBuild(111), 0);
    EXPECT_EQ(Console::CanBuild(-3), 0);

    // The placement card: only the cancel button, with id 52.
    gInterfaceMouse.m_bPlacing = 1;
    Console::Update(0);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPagePlacement);
    EXPECT_EQ(Console::GetControl(50)->m_LayoutId, 52u);
    // The shortcuts stand beside it: the player has idle peasants (48) and, with the 6 just
    // made, a peasant hut (78); no building trains units, so no next-building shortcut.
    EXPECT_EQ(ShownIds(), (std::vector<int32_t>{48, 50, 78, 161, 696, 697, 698, 699, 700, 701}));
    gInterfaceMouse.m_bPlacing = 0;

    // The building card: none of the build card stays.
    gSelectionManager.DeselectAllUnits();
    Building* pHall = gBuildingManager.CreateBuilding(5, 0, -1, 1);
    gSelectionManager.SelectBuilding(pHall->GetHandle());
    Console::Update(0);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
    for (int32_t id = 762; id <= 774; ++id) EXPECT_EQ(IsShown(id), 0) << id;
    EXPECT_EQ(IsShown(64), 0);
    EXPECT_EQ(IsShown(163), 1);
    EXPECT_EQ(IsShown(56), 1); // demolish
    EXPECT_EQ(Console::GetControl(50)->m_LayoutId, 50u);
    // A building that is gone returns the card to page 0 (the selection still names it).
    gBuildingManager.DestroyBuilding(pHall);
    Console::UpdateCard();
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageNone);
}

// A research button on the building card, placed at column 4 of row 0, goes at once when a
// script clears its technique and comes back when it is set again.
TEST_F(ConsoleWorld, AClearedTechniqueLeavesTheBuildingCardAtOnce) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Building* pHut = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    gSelectionManager.SelectBuilding(pHut->GetHandle());
    Console::Update(0);
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
    EXPECT_EQ(IsShown(775), 1);
    EXPECT_FLOAT_EQ(Console::GetControl(775)->m_X, Console::ColumnX(4));
    Console::EnableTechnique(3, 0);
    Console::Update(0);
    EXPECT_EQ(IsShown(775), 0);
    Console::EnableTechnique(3, 1);
    Console::Update(0);
    EXPECT_EQ(IsShown(775), 1);
    // Clicked: the research command (16) for the card's building.
    gNetCommands.Clear();
    Console::OnButtonClicked(Console::GetControl(775));
    EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{16}));
}

// The building card's cancel button takes the id of what it cancels: training (54) writes the
// cancel-training command (19), research (53) the cancel-research command (20); on the
// placement card (52) it cancels the placement and writes nothing.
TEST_F(ConsoleWorld, TheCancelButtonCancelsWhatTheBuildingDoes) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    // Not a keep (type 5): a keep's card shows its hero slots instead of the work.
    Building* pHall = gBuildingManager.CreateBuilding(8, 0, -1, 1);
    gSelectionManager.SelectBuilding(pHall->GetHandle());
    struct Case {
        int32_t m_UnitInside, m_Research;
        uint32_t m_CancelId;
        uint8_t m_Command;
    };
    for (const Case& c : {Case{1, -1, 54, 19}, Case{-1, 3, 53, 20}}) {
        pHall->m_UnitTypeInside = c.m_UnitInside;
        pHall->m_ResearchItem = c.m_Research;
        Console::Update(0);
        ScreenControl* pCancel = Console::GetControl(50);
        ASSERT_NE(pCancel, nullptr);
        EXPECT_EQ(pCancel->m_LayoutId, c.m_CancelId);
        EXPECT_EQ(IsShown(50), 1);
        EXPECT_EQ(IsShown(165), 1); // the work's progress
        gNetCommands.Clear();
        Console::OnButtonClicked(pCancel);
        EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{c.m_Command})) << c.m_CancelId;
    }
    // Nothing to cancel: the button goes, keeping its id 50.
    pHall->m_UnitTypeInside = -1;
    pHall->m_ResearchItem = -1;
    Console::SetCommandCard(Console::kPageNone);
    Console::Update(0);
    EXPECT_EQ(IsShown(50), 0);
    EXPECT_EQ(Console::GetControl(50)->m_LayoutId, 50u);
    // The placement card's cancel.
    gSelectionManager.DeselectBuilding(1);
    gSelectionManager.SelectUnit(Peasant());
    gInterfaceMouse.m_bPlacing = 1;
    Console::Update(0);
    gNetCommands.Clear();
    Console::OnButtonClicked(Console::GetControl(50));
    EXPECT_EQ(gInterfaceMouse.m_bPlacing, 0);
    EXPECT_TRUE(CommandIds().empty());
}

// Shift+I (hot key 88) selects every idle peasant of the local player in place of the
// selection; paused, or with the console away, it does nothing; a walking peasant stays out.
TEST_F(ConsoleWorld, TheIdlePeasantKeySelectsEveryIdlePeasant) {
    Unit* pFirst = Peasant();
    Unit* pSecond = Peasant();
    Unit* pWalking = Peasant();
    ASSERT_TRUE(pFirst && pSecond && pWalking);
    for (Unit* p : {pFirst, pSecond, pWalking}) p->m_AnimationState = 10;
    pWalking->m_AnimationState = 28;
    auto selected = [] {
        std::vector<Unit*> units;
        K_List<Unit*>::Node* cursor = nullptr;
        for (Unit* p = gSelectionManager.GetFirstLocalSelected(cursor); p;
             p = gSelectionManager.GetNextLocalSelected(cursor))
            units.push_back(p);
        return units;
    };
    gSelectionManager.SelectUnit(pWalking);
    KeyCommands::Run(88, 0); // the console is not up yet
    EXPECT_EQ(selected(), std::vector<Unit*>{pWalking});
    gInterface2D.m_bConsoleActive = 1;
    gGameTimer.Pause(0);
    KeyCommands::Run(88, 0);
    EXPECT_EQ(selected(), std::vector<Unit*>{pWalking});
    gGameTimer.Resume(0);
    KeyCommands::Run(88, 0);
    EXPECT_EQ(selected(), (std::vector<Unit*>{pFirst, pSecond}));
    gInterface2D.m_bConsoleActive = 0;
}

// Buttons as (page state, id) -> commands and sounds; while paused only 76 and 55 act.
TEST_F(ConsoleWorld, ButtonsWriteTheirCommandsAndPlayTheirSounds) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Building* pHall = gBuildingManager.CreateBuilding(5, 0, -1, 1);
    gSelectionManager.SelectBuilding(pHall->GetHandle());
    Console::Update(0);
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
    gNetCommands.Clear();
    // Demolish, then confirm twice: exactly one destroy command (5), the building deselected
    // without a command.
    Console::OnButtonClicked(Console::GetControl(56));
    EXPECT_EQ(Console::GetState().m_bDemolishPending, 1);
    Console::Update(0);
    EXPECT_EQ(IsShown(58), 1);
    EXPECT_EQ(IsShown(57), 1);
    Console::OnButtonClicked(Console::GetControl(58));
    Console::OnButtonClicked(Console::GetControl(58));
    EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{5}));
    EXPECT_EQ(gSelectionManager.HasSelectedBuilding(), 0);
    EXPECT_EQ(Console::GetState().m_bDemolishPending, 0);
    // The demolish key twice: again exactly one destroy command.
    Building* pHut = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    gSelectionManager.SelectBuilding(pHut->GetHandle());
    Console::Update(0);
    gNetCommands.Clear();
    gInterface2D.m_bConsoleActive = 1;
    KeyCommands::Run(33, 0);
    EXPECT_TRUE(CommandIds().empty());
    KeyCommands::Run(33, 0);
    KeyCommands::Run(33, 0);
    EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{5}));
    gInterface2D.m_bConsoleActive = 0;

    // Press and release play clan sounds 12 and 13 for the local player; the minimap none.
    m_Recorder.m_Sounds.clear();
    Console::OnButtonPressed(Console::GetControl(76));
    Console::OnButtonReleased(Console::GetControl(76));
    Console::OnButtonPressed(Console::GetControl(161));
    EXPECT_EQ(m_Recorder.m_Sounds, (std::vector<std::pair<int32_t, int32_t>>{{0, 12}, {0, 13}}));

    // Paused: the menu and the chat panel act, the others do nothing and play nothing.
    gGameTimer.Pause(0);
    gNetCommands.Clear();
    m_Recorder.m_Sounds.clear();
    Console::OnButtonClicked(Console::GetControl(76));
    Console::OnButtonClicked(Console::GetControl(55));
    Console::OnButtonClicked(Console::GetControl(98));
    Console::OnButtonPressed(Console::GetControl(98));
    Console::OnButtonClicked(Console::GetControl(74));
    EXPECT_EQ(Console::GetState().m_bChatShown, 1);
    EXPECT_EQ(gInterface2D.m_bTargetModeArmed, 0);
    EXPECT_TRUE(CommandIds().empty());
    // Only the menu's open sound (2); this layout has no menu screen to show.
    EXPECT_EQ(m_Recorder.m_Sounds, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
    gGameTimer.Resume(0);

    // The single unit's order buttons for an own unit; the signal button arms and disarms.
    Unit* pPeasant = Peasant();
    gSelectionManager.SelectUnit(pPeasant);
    gNetCommands.Clear();
    Console::OnButtonClicked(Console::GetControl(98));
    Console::OnButtonClicked(Console::GetControl(99));
    Console::OnButtonClicked(Console::GetControl(75));
    EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{13, 14, 45}));
    Console::OnButtonClicked(Console::GetControl(74));
    EXPECT_EQ(gInterface2D.m_bTargetModeArmed, 1);
    EXPECT_EQ(gInterface2D.m_TargetMode, 0);
    Console::OnButtonClicked(Console::GetControl(74));
    EXPECT_EQ(gInterface2D.m_bTargetModeArmed, 0);
    // A label is no button: nothing happens.
    EXPECT_EQ(Console::OnButtonClicked(Console::GetControl(167)), 1);
    EXPECT_EQ(Console::OnButtonClicked(nullptr), 0);
}

// Each portrait button shows its unit's type picture (Interface\uvas\Console\ and the row's
// name), set only when the slot's picture changes; a type without a picture leaves none.
// The local player's defeat hides the signal buttons; its clan sound plays only outside the
// campaign's session modes 0 and 1.
TEST_F(ConsoleWorld, ADefeatHidesTheSignalButtonsAndSoundsOutsideTheCampaign) {
    for (int32_t mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        Console::Reset();
        Console::SetGame(mode, 0);
        ASSERT_NE(Console::Build(1, 1), nullptr);
        Console::ShowSignalButtons(1);
        ASSERT_EQ(IsShown(74) + IsShown(62), 2);
        m_Recorder.m_Sounds.clear();
        Console::OnLocalPlayerDefeated();
        EXPECT_EQ(IsShown(74) + IsShown(62), 0);
        using Sounds = std::vector<std::pair<int32_t, int32_t>>;
        const Sounds expected = mode > 1 ? Sounds{{0, 23}} : Sounds{};
        EXPECT_EQ(m_Recorder.m_Sounds, expected);
    }
}

// Console pictures written as the program folder's console art, the folder made the program's
// and the interface's picture cache a fresh one for the helper's life.
class ConsoleArt {
public:
    ConsoleArt(testing_support::TempDir& dir, std::initializer_list<const char*> names)
        : m_Start(std::filesystem::current_path()), m_pPrevious(GetInterfaceUvAnimCache()) {
        UvaSource source;
        source.version = 1;
        const std::vector<uint8_t> bytes = UvaWriter::Build(source);
        for (const char* name : names)
            dir.WriteFile(std::string("Interface/uvas/Console/") + name, std::string(bytes.begin(), bytes.end()));
        std::filesystem::current_path(dir.Path());
        RefreshProgramDirectory();
        SetInterfaceUvAnimCache(&m_Cache);
    }
    ~ConsoleArt() {
        Console::Reset();
        gUnitPortraits.ClearPortraits();
        SetInterfaceUvAnimCache(m_pPrevious);
        std::filesystem::current_path(m_Start);
        RefreshProgramDirectory();
    }
    // The picture a label, button or image shows now.
    static const void* Shown(int32_t id) {
        ScreenControl* pControl = Console::GetControl(id);
        if (auto* pLabel = dynamic_cast<ScreenLabel*>(pControl)) return pLabel->m_Picture.m_Animation.m_pDesc;
        if (auto* pImage = dynamic_cast<ScreenImage*>(pControl)) return pImage->m_Picture.m_Animation.m_pDesc;
        return nullptr;
    }
    const void* Descriptor(UvAnimHandle picture) { return picture ? m_Cache.GetDescriptor(picture) : nullptr; }

private:
    std::filesystem::path m_Start;
    UvAnimCache m_Cache;
    UvAnimCache* m_pPrevious;
};

TEST_F(ConsoleWorld, PortraitButtonsShowTheirUnitTypesPicture) {
    const_cast<Data_Units*>(gDatLoader.FindUnitsRecord(1))->m_Portrait = K_String("Portrait1.uva");
    ConsoleArt art(m_Dir, {"Portrait1.uva"});
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Unit* pFirst = Create(1, 0, 10.0f, 10.0f);
    Unit* pSecond = Create(79, 0, 12.0f, 10.0f);
    gSelectionManager.SelectUnit(pFirst);
    gSelectionManager.SelectUnit(pSecond);
    Console::Update(0);
    const UvAnimHandle picture = gUnitPortraits.GetUnitPortrait(1);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(Console::GetState().m_PortraitPictures[0], picture);
    EXPECT_EQ(ConsoleArt::Shown(702), art.Descriptor(picture));
    EXPECT_EQ(Console::GetState().m_PortraitPictures[1], nullptr);
    // Set once: a picture put on the button meanwhile stays until the slot's picture changes.
    dynamic_cast<ScreenLabel*>(Console::GetControl(702))->SetAnimation(nullptr);
    Console::Update(0);
    EXPECT_EQ(ConsoleArt::Shown(702), nullptr);
    gSelectionManager.DeselectAllUnits();
    gSelectionManager.SelectUnit(pSecond);
    gSelectionManager.SelectUnit(pFirst);
    Console::Update(0);
    EXPECT_EQ(Console::GetState().m_PortraitPictures[0], nullptr);
    EXPECT_EQ(ConsoleArt::Shown(703), art.Descriptor(picture));
}

TEST_F(ConsoleWorld, PortraitsOfTwelveUnitsPageByEightUpToTheLast) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    std::vector<Unit*> units;
    for (int i = 0; i < 12; ++i) {
        Unit* pUnit = Create(1, 0, 10.0f + float(i), 10.0f);
        gSelectionManager.SelectUnit(pUnit);
        units.push_back(pUnit);
    }
    ASSERT_EQ(gSelectionManager.GetSelectionCount(), 12u);
    Console::Update(0);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageGroup);
    for (int32_t id = 702; id <= 709; ++id) EXPECT_EQ(IsShown(id), 1) << id;
    EXPECT_EQ(IsShown(96), 1);
    EXPECT_EQ(IsShown(97), 0);
    EXPECT_EQ(IsShown(98), 0); // no single-unit card
    Console::NextPortraitPage();
    EXPECT_EQ(Console::GetState().m_PortraitOffset, 4);
    Console::Update(0);
    EXPECT_EQ(IsShown(96), 0);
    EXPECT_EQ(IsShown(97), 1);
    // The pointer over a portrait names its unit (of the page shown); beside them, none.
    auto middleOf = [](int32_t id, int32_t* pX, int32_t* pY) {
        const ScreenControl* p = Console::GetControl(id);
        *pX = int32_t((p->m_X + p->m_Width / 2) * 1024.0f);
        *pY = int32_t((p->m_Y + p->m_Height / 2) * 768.0f);
    };
    int32_t x = 0, y = 0;
    middleOf(703, &x, &y);
    EXPECT_EQ(Console::GetPortraitUnitAtPointer(x, y, 1024, 768), units[5]);
    EXPECT_EQ(Console::GetPortraitUnitAtPointer(x, y, 0, 0), nullptr);
    EXPECT_EQ(Console::GetPortraitUnitAtPointer(512, 10, 1024, 768), nullptr);
    Console::PreviousPortraitPage();
    EXPECT_EQ(Console::GetState().m_PortraitOffset, 0);
    EXPECT_EQ(Console::GetPortraitUnitAtPointer(x, y, 1024, 768), units[1]);
    Console::NextPortraitPage();
    // Shift removes only the clicked unit; a plain click keeps only it.
    Console::SelectPortrait(1, kModShift);
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), 11u);
    EXPECT_EQ(units[5]->m_Selected, 0);
    Console::SelectPortrait(0, 0);
    EXPECT_EQ(gSelectionManager.GetSelectionCount(), 1u);
    EXPECT_EQ(units[4]->m_Selected, 1);
    // One soldier: the single-unit card with its order buttons, one portrait, no page buttons.
    Console::Update(0);
    EXPECT_EQ(Console::GetState().m_Page, Console::kPageSingleUnit);
    EXPECT_EQ(ShownIds(), (std::vector<int32_t>{63, 66, 75, 98, 99, 161, 696, 697, 698, 699, 700, 701, 702, 746, 754}));
}

// Rice and water over their limits, rewritten only when a number changed; the pips of at most
// ten points; the alert shortcut while an alert is up.
TEST_F(ConsoleWorld, TheStatusDisplaysFollowThePlayer) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Player* pPlayer = gPlayerManager.GetPlayer(0);
    auto text = [](int32_t id) {
        auto* pLabel = dynamic_cast<ScreenLabel*>(Console::GetControl(id));
        return pLabel && pLabel->m_Text.GetNarrow() ? std::string(pLabel->m_Text.GetNarrow()) : std::string();
    };
    const std::string limit = std::to_string(pPlayer->GetRiceLimit());
    Console::Update(0);
    EXPECT_EQ(text(170), "0\\" + limit);
    // Only the rice label is written when the rice changes.
    auto* pWater = dynamic_cast<ScreenLabel*>(Console::GetControl(173));
    ASSERT_NE(pWater, nullptr);
    pWater->SetText(K_String("untouched"));
    auto* pRice = dynamic_cast<ScreenLabel*>(Console::GetControl(170));
    pRice->SetText(K_String("stale"));
    Console::GetState().m_Shown[0] = -1; // as if the rice had changed
    Console::Update(0);
    EXPECT_EQ(text(173), "untouched");
    EXPECT_EQ(text(170), "0\\" + limit);
    // Eleven points show ten pips.
    pPlayer->AddToYinPoints(11);
    Console::Update(0);
    for (int32_t id = 710; id <= 729; ++id)
        EXPECT_EQ(IsShown(id), id < 710 + int32_t(pPlayer->GetYin() > 10 ? 10 : pPlayer->GetYin())) << id;
    EXPECT_GE(pPlayer->GetYin(), 10u);
    EXPECT_EQ(IsShown(46), 0);
    Console::AddMinimapAlert(K_Vector3(1.0f, 1.0f, 0.0f)); // off any map: nothing placed
    Console::Update(0);
    EXPECT_EQ(IsShown(46), 0);
}

// The chat panel slides in 200 ms; toggled again within them it goes back from where it is.
TEST_F(ConsoleWorld, TheChatPanelSlideReversesFromWhereItIs) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    ScreenControl* pBackdrop = Console::GetControl(2);
    ASSERT_NE(pBackdrop, nullptr);
    const float open = Console::ChatPanelOpenY(), closed = Console::ChatPanelClosedY();
    Console::Update(1000);
    Console::ToggleChatPanel();
    EXPECT_EQ(IsShown(2), 1);
    Console::Update(1050);
    const float quarter = open + (closed - open) * 0.75f;
    EXPECT_FLOAT_EQ(pBackdrop->m_Y, quarter);
    Console::ToggleChatPanel(); // closing from a quarter open
    Console::Update(1050);
    EXPECT_FLOAT_EQ(pBackdrop->m_Y, quarter);
    Console::Update(1075);
    EXPECT_FLOAT_EQ(pBackdrop->m_Y, open + (closed - open) * 0.875f);
    Console::Update(1100);
    EXPECT_FLOAT_EQ(pBackdrop->m_Y, closed);
    EXPECT_EQ(IsShown(2), 0);
    EXPECT_EQ(Console::GetState().m_bChatSliding, 0);
}

// Where each control of a list stands in the screen's layout (-1 not on the screen).
std::vector<int32_t> LayoutPlaces(const K_Screen& screen, const K_List<ScreenControl*>& list) {
    std::vector<int32_t> places;
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext) {
        int32_t place = 0, found = -1;
        for (auto* all = screen.m_All.GetHeadNode(); all; all = all->m_pNext, ++place)
            if (all->m_Data == node->m_Data) found = place;
        places.push_back(found);
    }
    return places;
}

// A control shown again joins the end of the draw and input lists (over the controls laid on
// it); showing the signal buttons or the chat panel's rows puts every list back in its layout's
// order. A tab index orders first: descending, ascending on request, equal ones as laid out.
TEST_F(ConsoleWorld, ShownAgainControlsGoBackToTheirLayoutsPlace) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    K_Screen* screen = Console::GetScreen();
    ASSERT_GE(screen->m_Draw2D.GetCount(), 3u);
    auto inLayoutOrder = [&](const K_List<ScreenControl*>& list) {
        const std::vector<int32_t> places = LayoutPlaces(*screen, list);
        for (size_t i = 0; i < places.size(); ++i)
            if (places[i] < 0 || (i && places[i] <= places[i - 1])) return false;
        return true;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The first drawn control (a backdrop) hidden and shown again: now drawn last.
        ScreenControl* first = screen->m_Draw2D.GetHeadNode()->m_Data;
        ScreenControlHandle handle = screen->FindControlHandle(first->m_LayoutId);
        screen->HideControl(handle);
        screen->DisableControl(handle);
        screen->ShowControl(handle);
        screen->EnableControl(handle);
        EXPECT_EQ(screen->m_Draw2D.GetTailNode()->m_Data, first);
        if (round == 0) Console::ShowSignalButtons(1);
        else Console::ShowChatPanelRows(0);
        EXPECT_TRUE(inLayoutOrder(screen->m_Draw2D));
        EXPECT_TRUE(inLayoutOrder(screen->m_Input));
        EXPECT_EQ(screen->m_Draw2D.GetHeadNode()->m_Data, first);
    }

    // Tab indices 2, 5, 2 on the third, second and first drawn controls; the rest have none (0).
    ScreenControl* drawn[3];
    auto* node = screen->m_Draw2D.GetHeadNode();
    for (ScreenControl*& p : drawn) {
        p = node->m_Data;
        node = node->m_pNext;
    }
    const int32_t saved[3] = {drawn[0]->m_TabIndex, drawn[1]->m_TabIndex, drawn[2]->m_TabIndex};
    drawn[0]->m_TabIndex = 2;
    drawn[1]->m_TabIndex = 5;
    drawn[2]->m_TabIndex = 2;
    struct Case {
        int ascending;
        ScreenControl* expected[3];
    } cases[] = {{0, {drawn[1], drawn[0], drawn[2]}}, {1, {drawn[0], drawn[2], drawn[1]}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ascending);
        WidgetList::SortByOrder(screen->m_Draw2D, c.ascending, *screen);
        std::vector<ScreenControl*> got;
        for (auto* n = screen->m_Draw2D.GetHeadNode(); n; n = n->m_pNext) got.push_back(n->m_Data);
        ASSERT_EQ(got.size(), screen->m_Draw2D.GetCount());
        // Descending the three lead; ascending the untabbed ones come first and the three end it.
        const auto three = c.ascending ? got.end() - 3 : got.begin();
        EXPECT_EQ(std::vector<ScreenControl*>(three, three + 3), std::vector<ScreenControl*>(c.expected, c.expected + 3));
    }
    for (int i = 0; i < 3; ++i) drawn[i]->m_TabIndex = saved[i];
    SortScreenWidgets(screen);
    EXPECT_TRUE(inLayoutOrder(screen->m_Draw2D));
}

// The direct messages a network game sends, by player.
class DirectRecorder : public LobbySessionSeam {
public:
    int GetLocalPlayer() override { return 0; }
    int GetMaxPlayers() override { return 8; }
    int IsPlayerInSession(int slot) override { return slot >= 0 && slot < 3; }
    int SendDirect(int player, const uint8_t* p, uint32_t n) override {
        m_Sent.push_back({player, std::vector<uint8_t>(p, p + n)});
        return 1;
    }
    std::vector<std::pair<int, std::vector<uint8_t>>> m_Sent;
};

// A click through the console screen at the middle of a control.
void ClickControl(int32_t id) {
    ScreenControl* p = Console::GetControl(id);
    ASSERT_NE(p, nullptr) << id;
    Console::GetScreen()->OnLeftDown(p->m_X + p->m_Width * 0.5f, p->m_Y + p->m_Height * 0.5f, 0);
    Console::GetScreen()->OnLeftUp(p->m_X + p->m_Width * 0.5f, p->m_Y + p->m_Height * 0.5f, 0);
}

std::string LabelText(int32_t id) {
    const auto* p = dynamic_cast<const ScreenLabel*>(Console::GetControl(id));
    if (!p) return "<none>";
    const char* text = p->m_Text.GetNarrow();
    return text ? text : "";
}

// A network game of three (us in slot 0, Rin of team 2 in slot 1, Kai in slot 2): the panel's
// rows show the players, the chat button opens it, the selector and a ticked box choose who gets
// a typed line, and the bytes sent go to exactly those players.
TEST_F(ConsoleWorld, TheChatPanelSendsATypedLineToTheTickedPlayers) {
    gGameSetup.Reset();
    const char* names[3] = {"Aya", "Rin", "Kai"};
    for (int slot = 0; slot < 3; ++slot) {
        gGameSetup.m_Slots[slot].m_InUse = 1;
        gGameSetup.m_Slots[slot].m_Name.SetNarrow(names[slot]);
    }
    gGameSetup.m_Slots[1].m_Team = 2;
    DirectRecorder session;
    gNetCommands.SetLobbySession(&session);
    Console::SetGame(2, 0);
    ASSERT_NE(Console::Build(1, 1), nullptr);

    // Rows from the highest slot; the rows wait hidden behind the chat button.
    EXPECT_EQ(LabelText(153), "Kai");
    EXPECT_EQ(LabelText(154), "Rin");
    EXPECT_EQ(LabelText(155), "Aya");
    EXPECT_EQ(LabelText(101), "");
    EXPECT_EQ(LabelText(102), "2");
    EXPECT_EQ(IsShown(55), 1);
    EXPECT_EQ(IsShown(153), 0);
    Console::Update(1000);
    Console::OnButtonClicked(Console::GetControl(55));
    Console::Update(1300);
    for (int32_t id : {152, 141, 153, 155, 101, 117, 135, 144}) EXPECT_EQ(IsShown(id), 1) << id;
    for (int32_t id : {156, 136, 145}) EXPECT_EQ(IsShown(id), 0) << id;
    EXPECT_FLOAT_EQ(Console::GetControl(2)->m_Y, Console::ChatPanelOpenY());

    // Everyone is ticked at first; the team entry (our team is 0) leaves only our own row.
    auto ticked = [](int32_t id) { return dynamic_cast<ScreenCheckBox*>(Console::GetControl(id))->IsChecked(); };
    EXPECT_TRUE(ticked(142) && ticked(143) && ticked(144));
    auto* pSelector = dynamic_cast<ScreenItemList*>(Console::GetControl(152));
    ASSERT_NE(pSelector, nullptr);
    EXPECT_EQ(pSelector->GetSelection(), 1);
    m_Recorder.m_Sounds.clear();
    pSelector->SetSelection(0);
    Console::OnItemListClicked(pSelector);
    EXPECT_EQ(Console::GetChatScope(), 0);
    EXPECT_FALSE(ticked(142) || ticked(143));
    EXPECT_TRUE(ticked(144));

    // Ticking Rin through the screen: no entry fits, the line goes to the ticked players.
    ClickControl(143);
    EXPECT_TRUE(ticked(143));
    EXPECT_EQ(Console::IsChatRecipient(1), 1);
    EXPECT_EQ(Console::GetChatScope(), 2);
    EXPECT_EQ(pSelector->GetSelection(), -1);
    ClickControl(133); // mute Kai
    EXPECT_EQ(Console::IsPlayerMuted(2), 1);
    ClickControl(133);
    EXPECT_EQ(Console::IsPlayerMuted(2), 0);
    ClickControl(141);
    EXPECT_EQ(Console::GetState().m_bChatSound, 1);
    EXPECT_EQ(m_Recorder.m_Sounds,
              (std::vector<std::pair<int32_t, int32_t>>{{0, 8}, {0, 8}, {0, 8}, {0, 9}, {0, 8}}));

    K_String line;
    line.SetNarrow("hi");
    ChatCommands::SendChatLine(line);
    const std::vector<uint8_t> chat = {2, 0, 'h', 0, 'i', 0, 0, 0};
    std::vector<int> to;
    for (const auto& sent : session.m_Sent) {
        to.push_back(sent.first);
        EXPECT_EQ(sent.second, chat);
    }
    EXPECT_EQ(to, (std::vector<int>{1})); // our own ticked row sends nothing to us

    // Closing hides the rows at once and the frame when the slide ends.
    Console::OnButtonClicked(Console::GetControl(55));
    EXPECT_EQ(IsShown(153), 0);
    EXPECT_EQ(IsShown(2), 1);
    Console::Update(1600);
    EXPECT_EQ(IsShown(2), 0);
    gNetCommands.SetLobbySession(nullptr);
    gGameSetup.Reset();
}

// A defeated player's row is struck through while the open panel shows the rows: across the
// row's controls at the middle of its name label.
TEST_F(ConsoleWorld, TheOpenChatPanelStrikesThroughADefeatedPlayersRow) {
    gGameSetup.Reset();
    for (int slot = 0; slot < 3; ++slot) gGameSetup.m_Slots[slot].m_InUse = 1;
    Console::SetGame(2, 0);
    ASSERT_NE(Console::Build(1, 1), nullptr);
    gPlayerManager.GetPlayer(1)->SetDead(1); // row 1: rows run from the highest slot
    const auto marked = [] {
        std::string rows;
        float line[3];
        for (int32_t row = -1; row < 9; ++row) rows += Console::DefeatedMarkLine(row, line) ? '1' : '0';
        return rows;
    };
    EXPECT_EQ(marked(), "0000000000"); // the panel is closed
    Console::Update(1000);
    Console::OnButtonClicked(Console::GetControl(55));
    Console::Update(1100);
    EXPECT_EQ(marked(), "0000000000"); // still sliding: the rows are not shown yet
    Console::Update(1300);
    EXPECT_EQ(marked(), "0010000000");

    float line[3];
    ASSERT_EQ(Console::DefeatedMarkLine(1, line), 1);
    const ScreenControl* pName = Console::GetControl(154);
    const ScreenControl* pTick = Console::GetControl(143);
    ASSERT_TRUE(pName && pTick);
    EXPECT_FLOAT_EQ(line[1], pName->m_Y + pName->m_Height * 0.5f);
    EXPECT_LE(line[0], pName->m_X);
    EXPECT_LE(line[0], pTick->m_X);
    EXPECT_GE(line[2], pName->m_X + pName->m_Width);
    EXPECT_GE(line[2], pTick->m_X + pTick->m_Width);

    gPlayerManager.GetPlayer(1)->SetDead(0);
    gPlayerManager.GetPlayer(2)->SetDead(1);
    EXPECT_EQ(marked(), "0100000000");
    Console::OnButtonClicked(Console::GetControl(55));
    EXPECT_EQ(marked(), "0000000000");
    gPlayerManager.GetPlayer(2)->SetDead(0);
    gGameSetup.Reset();
}

// The chat-sound box of a network game starts as the local profile's switch says, and so does
// what the chat reader tests.
TEST_F(ConsoleWorld, TheChatSoundBoxStartsFromTheProfile) {
    gGameSetup.Reset();
    for (int slot = 0; slot < 2; ++slot) gGameSetup.m_Slots[slot].m_InUse = 1;
    Console::SetGame(2, 0);
    for (int sound : {1, 0}) {
        m_Source.m_ChatSound = sound;
        Console::Reset();
        ASSERT_NE(Console::Build(1, 1), nullptr);
        auto* pBox = dynamic_cast<ScreenCheckBox*>(Console::GetControl(141));
        ASSERT_NE(pBox, nullptr);
        EXPECT_EQ(pBox->IsChecked(), sound != 0);
        EXPECT_EQ(Console::GetState().m_bChatSound, sound);
    }
    gGameSetup.Reset();
}

// The peasant hut's production box on the building card: ticked from the hut's flag and
// highlighted while it is the player's only producing hut; a click on it through the screen
// writes the hut switch (command 25) and plays the box's sound, and nothing while paused.
TEST_F(ConsoleWorld, TheHutProductionBoxSwitchesTheHutWhenClicked) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Building* pHut = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    Building* pOther = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    ASSERT_TRUE(pHut && pOther && pHut->IsPeasantHut(1));
    pHut->m_HutFlags[0] = 1;
    pOther->m_HutFlags[0] = 0;
    gSelectionManager.SelectBuilding(pHut->GetHandle());
    Console::Update(0);
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
    auto* pBox = dynamic_cast<ScreenCheckBox*>(Console::GetControl(100));
    ASSERT_NE(pBox, nullptr);
    EXPECT_EQ(IsShown(100), 1);
    EXPECT_FLOAT_EQ(pBox->m_X, Console::ColumnX(4));
    EXPECT_FLOAT_EQ(pBox->m_Y, Console::RowY(1));
    EXPECT_TRUE(pBox->IsChecked());
    EXPECT_NE(pBox->m_Flags & ScreenControl::kHighlighted, 0u) << "the only producing hut";
    pOther->m_HutFlags[0] = 1;
    Console::Update(0);
    EXPECT_EQ(pBox->m_Flags & ScreenControl::kHighlighted, 0u);

    gNetCommands.Clear();
    m_Recorder.m_Sounds.clear();
    ClickControl(100);
    EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{25}));
    ASSERT_FALSE(m_Recorder.m_Sounds.empty());
    EXPECT_EQ(m_Recorder.m_Sounds.back(), (std::pair<int32_t, int32_t>{0, 9}));
    // The hut's flag changes only when the command runs: the card shows it as it is.
    Console::Update(0);
    EXPECT_TRUE(pBox->IsChecked());

    gGameTimer.Pause(0);
    gNetCommands.Clear();
    ClickControl(100);
    EXPECT_TRUE(CommandIds().empty());
    gGameTimer.Resume(0);
}

// The info kind a hovered control's hint gives, by its id and the card's page.
TEST_F(ConsoleWorld, HintsGiveTheInfoKindsOfTheirControls) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    struct Case {
        int32_t m_Id, m_Kind;
    };
    const Case cases[] = {{768, 2}, {775, 6}, {6, 12}, {69, 9}, {78, 20}, {100, 18}, {511, 10}, {595, 11},
                          {703, 8}, {715, 15}, {731, 7}, {876, 4}, {99, 1}, {884, 1}};
    for (const Case& c : cases) EXPECT_EQ(Console::HintKind(c.m_Id), c.m_Kind) << c.m_Id;
    Console::GetState().m_Page = Console::kPageBuilding;
    EXPECT_EQ(Console::HintKind(775), 3);
    Console::GetState().m_Page = Console::kPageNone;
    // The layout's title box takes the kind and the hint's end drops it; without the box the
    // kind is not taken.
    ASSERT_NE(Console::GetState().m_pPanelBoxes[0], nullptr);
    Console::OnHintShown(Console::GetControl(768));
    EXPECT_EQ(Console::GetState().m_InfoKind, 2);
    Console::OnHintHidden();
    EXPECT_EQ(Console::GetState().m_InfoKind, 0);
    Console::GetState().m_pPanelBoxes[0] = nullptr;
    Console::OnHintShown(Console::GetControl(768));
    EXPECT_EQ(Console::GetState().m_InfoKind, 0);
}

// The status line is the layout's element 2: a countdown shows and fades in while the console is
// active, and nothing shows once the game is over or the console is inactive.
TEST_F(ConsoleWorld, TheStatusLineShowsTheCountdownWhileTheConsoleIsActive) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    auto* pLine = dynamic_cast<ScreenTooltip*>(Console::GetState().m_pStatusLine);
    ASSERT_NE(pLine, nullptr);
    EXPECT_EQ(pLine, Console::GetScreen()->FindElement(2));
    int gameOver = 0;
    m_Source.m_Status = [&](Console::StatusInputs& in) {
        in.m_bGameOver = gameOver;
        in.m_bCountdown = 1;
        in.m_Countdown = 65000;
        in.m_CountdownText.SetNarrow("Reinforcements");
    };
    const auto text = [&]() -> std::string {
        if (pLine->m_Paragraphs.size() != 1) return "";
        const char* p = pLine->m_Paragraphs[0].m_Text.GetText().GetNarrow();
        return p ? p : "";
    };
    gInterface2D.m_bConsoleActive = 1;
    Console::UpdateTooltips(1000);
    Console::UpdateTooltips(2000);
    EXPECT_EQ(text(), "1:05 Reinforcements");
    EXPECT_TRUE(pLine->IsVisible());
    gInterface2D.m_bConsoleActive = 0;
    Console::UpdateTooltips(2100);
    EXPECT_EQ(pLine->m_State, uint32_t(ScreenTooltip::kHidden));
    EXPECT_EQ(text(), "");
    gInterface2D.m_bConsoleActive = 1;
    gameOver = 1;
    Console::UpdateTooltips(2200);
    EXPECT_EQ(pLine->m_State, uint32_t(ScreenTooltip::kHidden));
    m_Source.m_Status = nullptr;
}

// The edge-scroll cursor by zone on an 800 x 600 display: the edges split at 0.1302 and 0.8697
// of the height and 0.0976 and 0.9023 of the width.
TEST(ConsoleEdge, EachEdgeZoneAndCornerHasItsCursor) {
    struct Case {
        int32_t m_X, m_Y, m_Cursor;
    };
    const Case cases[] = {
        {0, 10, 41},   {0, 300, 38},  {0, 590, 36},  {799, 10, 42}, {799, 300, 39}, {799, 590, 37},
        {30, 0, 41},   {400, 0, 40},  {770, 0, 42},  {30, 599, 36}, {400, 599, 35}, {770, 599, 37},
        {400, 300, 0}, {1, 1, 0},     {0, 78, 38},   {0, 77, 41},
    };
    for (const Case& c : cases) EXPECT_EQ(Console::EdgeScrollCursor(c.m_X, c.m_Y, 800, 600), c.m_Cursor) << c.m_X << " " << c.m_Y;
}

// The cursor of each frame as a table: the console's state, drags, edges and their scroll
// directions, a mouse camera turn with its mark, the targeting modes (dimmed where the mouse has
// nothing to act on), the pending guard and attack, the console under the pointer and the mouse
// interface's own cursor; with the info kind it stands for.
TEST_F(ConsoleWorld, EachFramesCursorFollowsTheConsolesStateAndTheMouse) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    ScreenControl* pMark = Console::GetControl(Console::kTurnMark);
    ASSERT_NE(pMark, nullptr);
    enum : int { kUp = 1, kDown = 2, kLeft = 4, kRight = 8, kNoScroll = -1 };
    struct Case {
        const char* m_Name;
        int32_t m_X, m_Y, m_Hover;
        std::function<void()> m_Set;
        int32_t m_Cursor;
        int m_Available;
        int32_t m_Kind; // -1: not checked
        int m_Scroll;   // the directions handed to the camera; kNoScroll for none
    };
    Interface2D& ui = gInterface2D;
    InterfaceMouse& mouse = gInterfaceMouse;
    const Case cases[] = {
        {"console inactive", 0, 300, 25, [&] { ui.m_bConsoleActive = 0; }, 27, 1, -1, kNoScroll},
        {"left drag", 0, 300, 25, [&] { mouse.m_bLeftDrag = 1; }, 27, 1, 0, kNoScroll},
        {"placing holds the edge", 0, 300, 25, [&] { mouse.m_bPlacing = mouse.m_bPlacementValid = 1, mouse.m_bLeftDown = mouse.m_bRightDown = 1; }, 25, 1, -1, kNoScroll},
        {"minimap drag", 799, 300, 25, [] { Console::GetState().m_bMinimapDrag = 1; }, 25, 1, -1, kNoScroll},
        {"left edge", 0, 300, 25, [] {}, 38, 1, 0, kLeft},
        {"up-left corner", 0, 10, 25, [] {}, 41, 1, 0, kUp | kLeft},
        {"a pointer unmoved since the start", 0, 0, 25, [&] { mouse.m_bPointerMoved = 0; }, 25, 1, -1, kNoScroll},
        {"up-right", 770, 0, 25, [] {}, 42, 1, 0, kUp | kRight},
        {"down", 400, 599, 25, [] {}, 35, 1, 0, kDown},
        {"down-right", 799, 590, 25, [] {}, 37, 1, 0, kDown | kRight},
        {"mouse turn at an edge", 0, 300, 25, [this] { m_Recorder.m_bTurning = 1; }, 27, 1, -1, kNoScroll},
        {"target mode 0", 400, 200, 25, [&] { ui.m_bTargetModeArmed = 1, ui.m_TargetMode = 0; }, 22, 1, 13, kNoScroll},
        {"target mode 1", 400, 200, 25, [&] { ui.m_bTargetModeArmed = 1, ui.m_TargetMode = 1; }, 12, 1, 14, kNoScroll},
        {"repair on a building", 400, 200, 29, [&] { ui.m_bTargetModeArmed = 1, ui.m_TargetMode = 2; }, 29, 1, 50, kNoScroll},
        {"repair on nothing", 400, 200, 27, [&] { ui.m_bTargetModeArmed = 1, ui.m_TargetMode = 2; }, 15, 0, 50, kNoScroll},
        {"rice mode on a field", 400, 200, 53, [&] { ui.m_bTargetModeArmed = 1, ui.m_TargetMode = 3; }, 53, 1, 51, kNoScroll},
        {"rice mode on nothing", 400, 200, 25, [&] { ui.m_bTargetModeArmed = 1, ui.m_TargetMode = 3; }, 16, 0, 51, kNoScroll},
        {"mode not armed", 400, 200, 25, [&] { ui.m_bTargetModeArmed = 0, ui.m_TargetMode = 0; }, 25, 1, -1, kNoScroll},
        {"pending guard", 400, 200, 5, [&] { mouse.m_bGuardPending = 1, mouse.m_bAttackPending = 1; }, 43, 1, -1, kNoScroll},
        {"pending attack on ground", 400, 200, 25, [&] { mouse.m_bAttackPending = 1; }, 13, 1, 54, kNoScroll},
        {"pending attack on a foe", 400, 200, 6, [&] { mouse.m_bAttackPending = 1; }, 6, 1, 25, kNoScroll},
        {"heal", 400, 200, 20, [] {}, 20, 1, 31, kNoScroll},
        {"over the console", 400, 580, 25, [] {}, 27, 1, 0, kNoScroll},
        {"the mouse's cursor", 400, 200, 49, [] {}, 49, 1, -1, kNoScroll},
        {"a gear cursor out of the set", 400, 200, 75, [] {}, 27, 1, -1, kNoScroll},
        {"no hover cursor", 400, 200, -1, [] {}, 27, 1, -1, kNoScroll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        ui.m_bConsoleActive = 1;
        ui.m_bTargetModeArmed = 0;
        ui.m_TargetMode = -1;
        mouse.Reset();
        Console::GetState().m_bMinimapDrag = 0;
        Console::SetInfoKind(0, nullptr);
        m_Recorder.m_bTurning = 0;
        m_Recorder.m_Scrolls.clear();
        ui.SetCursor(27);
        gCursorAvailable = 1;
        mouse.m_PointerX = c.m_X;
        mouse.m_PointerY = c.m_Y;
        mouse.m_bPointerMoved = 1;
        mouse.m_HoverCursor = c.m_Hover;
        c.m_Set();
        Console::UpdateCursor();
        EXPECT_EQ(ui.m_Cursor, c.m_Cursor);
        EXPECT_EQ(gCursorAvailable, c.m_Available);
        if (c.m_Kind >= 0) {
            EXPECT_EQ(Console::GetState().m_InfoKind, c.m_Kind);
        }
        const std::vector<int> scrolls = c.m_Scroll == kNoScroll ? std::vector<int>{} : std::vector<int>{c.m_Scroll};
        EXPECT_EQ(m_Recorder.m_Scrolls, scrolls);
        // The turn mark shows only while the turn runs.
        EXPECT_EQ(IsShown(Console::kTurnMark), m_Recorder.m_bTurning);
    }

    // The mark stands centred over the pixel where the turn began, 0.008 higher.
    mouse.Reset();
    m_Recorder.m_bTurning = 1;
    m_Recorder.m_TurnStart[0] = 200;
    m_Recorder.m_TurnStart[1] = 300;
    Console::UpdateCursor();
    EXPECT_FLOAT_EQ(pMark->m_X + pMark->m_Width * 0.5f, 0.25f);
    EXPECT_FLOAT_EQ(pMark->m_Y + pMark->m_Height * 0.5f, 0.5f - 0.008f);
    m_Recorder.m_bTurning = 0;
    Console::UpdateCursor();
    EXPECT_EQ(IsShown(Console::kTurnMark), 0);
}

// The menu over the console: shown with its slide-in over a paused game, hidden back into the
// game as it was: running when it ran, paused (with the mouse interface off) when it was paused
// before; the chat panel reopened; nothing at all while a script disabled saving and loading.
TEST_F(ConsoleWorld, TheMenuPausesAndItsHideRestoresWhatItsShowChanged) {
    m_Source.m_bMenu = 1;
    ScreenHandle console = Console::Build(1, 1);
    ASSERT_NE(console, nullptr);
    gInterface2D.SetActiveLayer(0);
    gInterface2D.GetLayer(0).PushScreen(console);
    gInterface2D.m_bConsoleActive = 1;
    Console::State& s = Console::GetState();
    K_Screen* pMenu = GetScreen(s.m_SubScreens[1]);
    ASSERT_NE(pMenu, nullptr);
    struct Case {
        int m_PausedBefore, m_ChatOpen;
    };
    for (const Case& c : {Case{0, 0}, Case{1, 1}}) {
        SCOPED_TRACE(c.m_PausedBefore);
        gInterfaceMouse.Enable();
        if (c.m_PausedBefore) gGameTimer.Pause(0);
        if (c.m_ChatOpen) Console::ToggleChatPanel();
        m_Recorder.m_Sounds.clear();
        Console::OnButtonClicked(Console::GetControl(76));
        EXPECT_EQ(m_Recorder.m_Sounds, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
        EXPECT_EQ(gInterface2D.GetLayer(0).GetTop(), pMenu);
        EXPECT_EQ(gInterface2D.m_bMenuOpen, 1);
        EXPECT_EQ(gInterface2D.m_bConsoleActive, 0);
        EXPECT_EQ(gGameTimer.IsPaused() != 0, true);
        EXPECT_EQ(IsShown(76), 0);
        EXPECT_EQ(s.m_bChatShown, 0);
        EXPECT_EQ(pMenu->FindControl(348)->m_TimedMove.active, 1u); // the slide-in
        EXPECT_FLOAT_EQ(pMenu->FindControl(348)->m_TimedMove.start.z, 3.0001f);
        // A second show while it is open does nothing.
        EXPECT_EQ(Console::ShowSubScreen(1), 0);
        // Left by its resume choice.
        s.m_bResumeGame = 1;
        EXPECT_EQ(Console::HideSubScreen(1), 1);
        EXPECT_EQ(gInterface2D.GetLayer(0).GetTop(), GetScreen(console));
        EXPECT_EQ(gInterface2D.m_bMenuOpen, 0);
        EXPECT_EQ(gInterface2D.m_bConsoleActive, 1);
        EXPECT_EQ(IsShown(76), 1);
        EXPECT_EQ(gGameTimer.IsPaused() != 0, c.m_PausedBefore != 0);
        EXPECT_EQ(gInterfaceMouse.m_bEnabled, c.m_PausedBefore ? 0 : 1);
        EXPECT_EQ(s.m_bChatShown, c.m_ChatOpen);
        if (c.m_PausedBefore) gGameTimer.Resume(0);
        if (s.m_bChatShown) Console::ToggleChatPanel();
    }
    // Saving and loading disabled by a script: the button opens nothing.
    Console::EnableSaveLoad(0);
    m_Recorder.m_Sounds.clear();
    Console::OnButtonClicked(Console::GetControl(76));
    EXPECT_EQ(gInterface2D.m_bMenuOpen, 0);
    EXPECT_TRUE(m_Recorder.m_Sounds.empty());
    gInterface2D.GetLayer(0).Clear();
}

// The minimap over a 256 x 256-cell terrain (512 world units a side).
class ConsoleMinimap : public ConsoleWorld {
protected:
    void SetUp() override {
        ConsoleWorld::SetUp();
        ASSERT_EQ(m_Map.Create(256, 256), 1);
        gMiniMap.SetTerrain(&m_Map);
        ASSERT_NE(Console::Build(1, 1), nullptr);
        m_pMap = Console::GetControl(161);
        ASSERT_NE(m_pMap, nullptr);
    }
    void TearDown() override {
        gMiniMap.SetTerrain(nullptr);
        ConsoleWorld::TearDown();
    }
    // The screen point of a minimap fraction.
    float X(float fx) const { return m_pMap->m_X + fx * m_pMap->m_Width; }
    float Y(float fy) const { return m_pMap->m_Y + fy * m_pMap->m_Height; }
    static const uint8_t* Bytes() {
        uint32_t used = 0;
        return gNetCommands.GetContents(&used);
    }
    static float F32(uint32_t at) {
        float f;
        std::memcpy(&f, Bytes() + at, 4);
        return f;
    }
    Terrain m_Map;
    ScreenControl* m_pMap = nullptr;
};

TEST_F(ConsoleMinimap, MarkersMergeFillUpTimeOutAndFeedTheRecentPositions) {
    Console::State& s = Console::GetState();
    // An alert at a world point: marker 16 centred on its minimap point.
    Console::AddMinimapAlert(K_Vector3(64.0f, 128.0f, 0.0f));
    ScreenControl* pFirst = Console::GetControl(16);
    EXPECT_EQ(IsShown(16), 1);
    EXPECT_FLOAT_EQ(pFirst->m_X, X(64.0f / 512.0f) - pFirst->m_Width * 0.5f);
    EXPECT_FLOAT_EQ(pFirst->m_Y, Y(1.0f - 128.0f / 512.0f) - pFirst->m_Height * 0.5f);
    // 400 units away it is only refreshed; 401 places a second.
    Console::AddMinimapAlert(K_Vector3(64.0f, 528.0f - 0.0f, 0.0f));
    EXPECT_EQ(IsShown(17), 0);
    Console::AddMinimapAlert(K_Vector3(64.0f, 529.0f, 0.0f));
    EXPECT_EQ(IsShown(17), 1);
    // A ping in the map's corner stays inside the minimap control.
    Console::AddMinimapPing(0.0f, 0.0f);
    ScreenControl* pPing = Console::GetControl(7);
    EXPECT_FLOAT_EQ(pPing->m_X, m_pMap->m_X);
    EXPECT_FLOAT_EQ(pPing->m_Y, m_pMap->m_Y + m_pMap->m_Height - pPing->m_Height);
    for (int i = 1; i < 8; ++i) Console::AddMinimapPing(float(10 * i), 10.0f);
    for (int32_t id = 7; id <= 14; ++id) EXPECT_EQ(IsShown(id), 1) << id;
    // The recent list keeps the newest five; a ninth ping pushes nothing.
    EXPECT_EQ(s.m_AlertPositions.GetCount(), 5u);
    EXPECT_FLOAT_EQ(s.m_AlertPositions.GetHeadNode()->m_Data.x, 70.0f);
    Console::AddMinimapPing(300.0f, 300.0f);
    EXPECT_FLOAT_EQ(s.m_AlertPositions.GetHeadNode()->m_Data.x, 70.0f);
    // Time-outs: pings after 2000 ms, alerts after 4000 ms from their last refresh.
    Console::UpdateMinimapMarkers(1999);
    EXPECT_EQ(IsShown(7), 1);
    Console::UpdateMinimapMarkers(2000);
    EXPECT_EQ(IsShown(7), 0);
    EXPECT_EQ(IsShown(16), 1);
    Console::AddMinimapAlert(K_Vector3(64.0f, 130.0f, 0.0f)); // refreshed at 2000
    Console::UpdateMinimapMarkers(4500);
    EXPECT_EQ(IsShown(16), 1);
    EXPECT_EQ(IsShown(17), 0);
    Console::UpdateMinimapMarkers(6000);
    EXPECT_EQ(IsShown(16), 0);
    // Building alerts: one marker per place, freed when its last building goes.
    Building* pHut = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    Building* pHall = gBuildingManager.CreateBuilding(5, 0, -1, 1);
    Console::AddBuildingAlert(pHut);
    Console::AddBuildingAlert(pHall); // the same place: the same marker
    EXPECT_EQ(IsShown(24), 1);
    EXPECT_EQ(IsShown(25), 0);
    Console::RemoveMinimapMarker(pHut);
    EXPECT_EQ(IsShown(24), 1);
    gBuildingManager.DestroyBuilding(pHall);
    Console::UpdateMinimapMarkers(6100);
    EXPECT_EQ(IsShown(24), 0);
}

// The camera's frame: 26 world units square around the target, kept inside the minimap control
// at the map's edges; nothing without a map.
TEST_F(ConsoleMinimap, TheCameraFrameCoversItsSquareAndStaysInsideTheMinimap) {
    const float w = 26.0f / 512.0f * m_pMap->m_Width, h = 26.0f / 512.0f * m_pMap->m_Height;
    struct Case {
        float m_WorldX, m_WorldY, m_Left, m_Top;
    };
    const Case cases[] = {
        {256.0f, 256.0f, X(0.5f) - w * 0.5f, Y(0.5f) - h * 0.5f},
        {128.0f, 384.0f, X(0.25f) - w * 0.5f, Y(0.25f) - h * 0.5f},
        {0.0f, 0.0f, X(0.0f), Y(1.0f) - h},  // clamped into the bottom-left corner
        {512.0f, 512.0f, X(1.0f) - w, Y(0.0f)}, // and into the top-right one
    };
    for (const Case& c : cases) {
        float rect[4] = {};
        ASSERT_EQ(Console::CameraFrameRect(c.m_WorldX, c.m_WorldY, rect), 1);
        EXPECT_NEAR(rect[0], c.m_Left, 1e-5f) << c.m_WorldX;
        EXPECT_NEAR(rect[1], c.m_Top, 1e-5f) << c.m_WorldY;
        EXPECT_NEAR(rect[2] - rect[0], w, 1e-5f);
        EXPECT_NEAR(rect[3] - rect[1], h, 1e-5f);
    }
    gMiniMap.SetTerrain(nullptr);
    float rect[4] = {};
    EXPECT_EQ(Console::CameraFrameRect(256.0f, 256.0f, rect), 0);
}

TEST_F(ConsoleMinimap, ClicksOrderAndSignalAndTheScriptSwitchStopsThem) {
    gSelectionManager.SelectUnit(Create(1, 0));
    gNetCommands.Clear();
    // A right click in the middle moves there; one past the edge is the map's border point.
    EXPECT_EQ(Console::OnRightDown(X(0.51f), Y(0.51f), 0x0C), 1);
    ASSERT_EQ(CommandIds(), (std::vector<uint8_t>{37}));
    EXPECT_EQ(Bytes()[2], 0x0C);
    EXPECT_FLOAT_EQ(F32(4), 260.0f); // cell 130 of 256
    EXPECT_FLOAT_EQ(F32(8), 250.0f); // cell 125 from the bottom
    gNetCommands.Clear();
    EXPECT_EQ(Console::OnRightDoubleClick(X(1.0f), Y(1.0f), 0), 1);
    EXPECT_EQ(Bytes()[2], 0x30);
    EXPECT_FLOAT_EQ(F32(4), 512.0f);
    EXPECT_FLOAT_EQ(F32(8), 0.0f);
    // Off the minimap: not the console's.
    gNetCommands.Clear();
    EXPECT_EQ(Console::OnRightDown(0.1f, 0.1f, 0), 0);
    EXPECT_TRUE(CommandIds().empty());

    // The look-here mode armed: the left press signals, shows marker 41, plays sound 14 and
    // disarms the mode.
    m_Recorder.m_Sounds.clear();
    gInterfaceMouse.m_PlacementButton = 0;
    gInterface2D.SetTargetMode(0, 1);
    EXPECT_EQ(Console::OnLeftDown(X(0.25f), Y(0.75f), 0), 1);
    EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{46}));
    EXPECT_FLOAT_EQ(F32(2), 0.25f);
    EXPECT_FLOAT_EQ(F32(6), 0.75f);
    EXPECT_EQ(IsShown(41), 1);
    EXPECT_EQ(gInterface2D.m_bTargetModeArmed, 0);
    EXPECT_EQ(m_Recorder.m_Sounds, (std::vector<std::pair<int32_t, int32_t>>{{0, 14}}));
    // A received fight-here signal places its marker and writes nothing; a fraction that is not
    // a number places nothing.
    gNetCommands.Clear();
    Console::PlaceFightHere(0.5f, 0.5f, 0);
    EXPECT_EQ(IsShown(15), 1);
    EXPECT_TRUE(CommandIds().empty());
    Console::UpdateMinimapMarkers(100); // the display time starts
    Console::UpdateMinimapMarkers(10099);
    EXPECT_EQ(IsShown(15), 1);
    Console::UpdateMinimapMarkers(10100);
    EXPECT_EQ(IsShown(15), 0);
    Console::PlaceFightHere(std::nanf(""), 0.5f, 0);
    EXPECT_EQ(IsShown(15), 0);

    // Disabled by a script: nothing.
    Console::EnableMinimapInput(0);
    EXPECT_EQ(Console::OnRightDown(X(0.5f), Y(0.5f), 0), 0);
    EXPECT_EQ(Console::OnLeftDown(X(0.5f), Y(0.5f), 0), 0);
    EXPECT_TRUE(CommandIds().empty());
    EXPECT_EQ(Console::GetState().m_bMinimapDrag, 0);
}

// Soldiers (type 1) with battle gear: gear 20 aims bolt 60 at a unit within 6 (range kind 1),
// gear 21 blast 61 at a point the local player sees (range kind 4), gear 22 shout 62, which takes
// no target. The bolt and blast show cursor 44 while they are aimed.
class ConsoleGearWorld : public ConsoleWorld {
protected:
    static constexpr int32_t kAimCursor = 44;
    static constexpr int32_t kWalkerType = 126; // walks to the point its gear is aimed at
    void AddRows(ManagerRows& rows) override {
        ConsoleWorld::AddRows(rows);
        rows.m_Units.push_back(UnitRow(kWalkerType, 1, 0, 100));
        Data_Abilities bolt = testing_support::QuietAbilityRow(60);
        bolt.m_Targeting = kAimCursor;
        bolt.m_RangeKind = 1;
        bolt.m_Radius = 6;
        bolt.m_AffectsEnemies = 1;
        bolt.m_UnitAimed = 1;
        Data_Abilities blast = testing_support::QuietAbilityRow(61);
        blast.m_Targeting = kAimCursor;
        blast.m_RangeKind = 4;
        blast.m_OnMapPoint = 1;
        Data_Abilities shout = testing_support::QuietAbilityRow(62);
        rows.m_Abilities = {bolt, blast, shout};
    }
    void AddTables(DatWriter& writer) override {
        ConsoleWorld::AddTables(writer);
        std::vector<Data_RiziruGear> gear;
        for (int32_t id : {20, 21, 22}) {
            Data_RiziruGear g{};
            g.m_Id = id;
            g.m_Ability = id + 40;
            g.m_UnitType = 1;
            gear.push_back(g);
        }
        writer.SetTableRows(kDat_RiziruGear, gear);
    }
    void SetUp() override {
        ConsoleWorld::SetUp();
        magic_ability_globals::BuildMagicAbilityManager();
        ASSERT_EQ(gMagicAbilityManager.Init(), 1);
        riziru_gear_globals::BuildRiziruGearManager();
        ASSERT_EQ(gRiziruGearManager.Init(), 1);
    }
    void TearDown() override {
        gUnitManager.Reset();
        gRiziruGearManager.Shutdown();
        riziru_gear_globals::DestroyRiziruGearManager();
        gMagicAbilityManager.Shutdown();
        magic_ability_globals::DestroyMagicAbilityManager();
        ResetAbilitySeams();
        ConsoleWorld::TearDown();
    }
    Unit* Armed(int32_t gear, int32_t player = 0, float x = 10.0f, float y = 10.0f) {
        Unit* pUnit = Create(1, player, x, y);
        if (pUnit) pUnit->EquipRiziruGear(gear);
        return pUnit;
    }
};

// The cursor while a unit's gear is aimed: the gear's cursor, dimmed where it cannot be used on
// the unit or ground under the pointer (a target beyond the reach, a point for a gear that
// takes units, a point the player does not see); the panel describes the unit with the target.
// A unit that died ends the aiming.
TEST_F(ConsoleGearWorld, AimingAGearShowsItsCursorDimmedWhereTheTargetIsInvalid) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Interface2D& ui = gInterface2D;
    Unit* pBolt = Armed(20);
    Unit* pBlast = Armed(21);
    ASSERT_NE(pBolt, nullptr);
    ASSERT_NE(pBlast, nullptr);
    ASSERT_NE(pBolt->GetRiziruGear(1), nullptr);
    Unit* pNear = Create(1, 1, 13.0f, 14.0f); // 5 away
    Unit* pFar = Create(1, 1, 20.0f, 10.0f);  // 10 away
    struct Case {
        const char* m_Name;
        Unit* m_pAiming;
        Unit* m_pTarget;
        int m_bGround, m_bVisible;
        int m_Available;
        Unit* m_pDescribedTarget;
    };
    const Case cases[] = {
        {"a unit within reach", pBolt, pNear, 1, 1, 1, pNear},
        {"a unit beyond reach", pBolt, pFar, 1, 1, 0, nullptr},
        {"ground for a unit's gear", pBolt, nullptr, 1, 1, 0, nullptr},
        {"nothing under the pointer", pBolt, nullptr, 0, 1, 0, nullptr},
        {"a seen point", pBlast, nullptr, 1, 1, 1, nullptr},
        {"an unseen point", pBlast, nullptr, 1, 0, 0, nullptr},
        {"a unit for a point gear, far but seen", pBlast, pFar, 1, 1, 1, pFar},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        ui.m_bConsoleActive = 1;
        gInterfaceMouse.Reset();
        gInterfaceMouse.m_PointerX = 400;
        gInterfaceMouse.m_PointerY = 200;
        gInterfaceMouse.m_HoverCursor = 25;
        ui.SetCursor(27);
        Console::SetInfoKind(0, nullptr);
        m_Recorder.m_pPortrait = c.m_pTarget;
        m_Recorder.m_bGround = c.m_bGround;
        m_Recorder.m_Ground = K_Vector3(12.0f, 12.0f, 0.0f);
        m_Recorder.m_bVisible = c.m_bVisible;
        ui.SetUnitCommandMode(1, c.m_pAiming->GetHandle());
        EXPECT_EQ(ui.m_TargetMode, kAimCursor);
        EXPECT_EQ(ui.m_Cursor, kAimCursor);
        ui.SetCursor(27);
        Console::UpdateCursor();
        EXPECT_EQ(ui.m_Cursor, kAimCursor);
        EXPECT_EQ(gCursorAvailable, c.m_Available);
        EXPECT_EQ(Console::GetState().m_InfoKind, 5);
        EXPECT_EQ(Console::GetState().m_pInfoObject, c.m_pAiming);
        EXPECT_EQ(Console::GetState().m_InfoUnit, c.m_pDescribedTarget ? c.m_pDescribedTarget->GetHandle() : 0xFFFF);
        EXPECT_EQ(ui.m_bUnitCommandMode, 1);
    }
    // A unit gone ends the mode; the cursor goes back to the mouse's own.
    m_Recorder.m_pPortrait = nullptr;
    ui.SetUnitCommandMode(1, pBolt->GetHandle());
    gUnitManager.FreeUnit(pBolt);
    Console::UpdateCursor();
    EXPECT_EQ(ui.m_bUnitCommandMode, 0);
    EXPECT_EQ(ui.m_UnitCommandHandle, 0xFFFF);
    Console::UpdateCursor();
    EXPECT_EQ(ui.m_Cursor, 25);
}

// The gear buttons and keys F1..F8: a gear that takes no target is switched by a command; one
// that takes a target starts the aiming, and the next right click gives its target by a command
// (a unit, else the ground; a missed pick writes nothing) and ends the aiming. Someone else's
// selection does nothing.
TEST_F(ConsoleGearWorld, AGearButtonSwitchesOrAimsTheGearAndTheClickGivesItsTarget) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Interface2D& ui = gInterface2D;
    ui.m_bConsoleActive = 1;
    gInterfaceMouse.Enable();
    Unit* pShout = Armed(22);
    Unit* pBolt = Armed(20);
    Unit* pFoe = Create(1, 1, 13.0f, 14.0f);
    gSelectionManager.SelectUnit(pShout);
    gSelectionManager.SelectUnit(pBolt);
    Console::Update(0);
    gNetCommands.Clear();
    Console::OnButtonClicked(Console::GetControl(730));
    EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{17}));
    EXPECT_EQ(ui.m_bUnitCommandMode, 0);
    gNetCommands.Clear();
    KeyCommands::Run(139, 0); // F2: the second portrait
    EXPECT_TRUE(CommandIds().empty());
    EXPECT_EQ(ui.m_bUnitCommandMode, 1);
    EXPECT_EQ(ui.m_UnitCommandHandle, pBolt->GetHandle());
    EXPECT_EQ(ui.m_Cursor, kAimCursor);
    // The click on a unit.
    m_Recorder.m_pPortrait = pFoe;
    gInterfaceMouse.IssueCommand(0);
    EXPECT_EQ(CommandIds(), (std::vector<uint8_t>{35}));
    EXPECT_EQ(ui.m_bUnitCommandMode, 0);
    // On the ground, then a missed pick.
    m_Recorder.m_pPortrait = nullptr;
    for (int ground : {1, 0}) {
        gNetCommands.Clear();
        Console::OnButtonClicked(Console::GetControl(731));
        ASSERT_EQ(ui.m_bUnitCommandMode, 1);
        m_Recorder.m_bGround = ground;
        m_Recorder.m_Ground = K_Vector3(0.0f, 12.0f, 0.0f);
        gInterfaceMouse.IssueCommand(0);
        EXPECT_EQ(CommandIds(), ground ? std::vector<uint8_t>{35} : std::vector<uint8_t>{}) << ground;
        EXPECT_EQ(ui.m_bUnitCommandMode, 0);
    }
    // A foe first in the selection: its portraits' gear stays.
    gSelectionManager.DeselectAllUnits();
    gSelectionManager.SelectUnit(pFoe);
    gSelectionManager.SelectUnit(pBolt);
    gNetCommands.Clear();
    Console::ToggleRiziruGear(1);
    EXPECT_EQ(ui.m_bUnitCommandMode, 0);
    EXPECT_TRUE(CommandIds().empty());
}

// Under each own unit's portrait its gear's button: the gear's picture, unhighlighted while the
// gear can be switched, highlighted while it is on or being aimed; the button's value and second
// image follow the request flag, and the label under it the unit's control group. A foe's slot
// and a unit without gear show no gear button.
TEST_F(ConsoleGearWorld, GearButtonsShowTheGearsPictureStateAndGroup) {
    const_cast<Data_RiziruGear*>(gDatLoader.FindRiziruGearRecord(20))->m_Open6 = K_String("Bolt.uva");
    const_cast<Data_RiziruGear*>(gDatLoader.FindRiziruGearRecord(22))->m_Open6 = K_String("Shout.uva");
    ConsoleArt art(m_Dir, {"Bolt.uva", "Shout.uva"});
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Interface2D& ui = gInterface2D;
    Unit* pShout = Armed(22);
    Unit* pBolt = Armed(20);
    Unit* pFoe = Armed(20, 1, 13.0f, 14.0f);
    Unit* pBare = Create(1, 0, 11.0f, 10.0f);
    for (Unit* p : {pShout, pBolt, pFoe, pBare}) gSelectionManager.SelectUnit(p);
    const auto highlighted = [](int32_t id) {
        ScreenControl* p = Console::GetControl(id);
        return p && (p->m_Flags & ScreenControl::kHighlighted) ? 1 : 0;
    };
    const auto value = [](int32_t id) {
        auto* p = dynamic_cast<ScreenButton*>(Console::GetControl(id));
        return p ? int(p->m_Toggled) : -1;
    };
    pShout->m_LocalGroup = 2;
    Console::Update(0);
    EXPECT_EQ(ConsoleArt::Shown(730), art.Descriptor(gUnitPortraits.GetRiziruGearPortrait(22)));
    EXPECT_EQ(ConsoleArt::Shown(731), art.Descriptor(gUnitPortraits.GetRiziruGearPortrait(20)));
    ASSERT_NE(ConsoleArt::Shown(730), nullptr);
    EXPECT_NE(ConsoleArt::Shown(730), ConsoleArt::Shown(731));
    struct Slot {
        int m_Shown, m_Highlighted, m_Value, m_Second, m_Group;
    };
    const auto expect = [&](const char* when, std::initializer_list<Slot> slots) {
        SCOPED_TRACE(when);
        int32_t n = 0;
        for (const Slot& e : slots) {
            EXPECT_EQ(IsShown(730 + n), e.m_Shown) << n;
            if (e.m_Shown) {
                EXPECT_EQ(highlighted(730 + n), e.m_Highlighted) << n;
                EXPECT_EQ(value(730 + n), e.m_Value) << n;
            }
            EXPECT_EQ(IsShown(738 + n), e.m_Second) << n;
            EXPECT_EQ(IsShown(125 + n), e.m_Group) << n;
            ++n;
        }
    };
    expect("at rest", {{1, 0, 0, 0, 1}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    auto* pGroup = dynamic_cast<ScreenLabel*>(Console::GetControl(125));
    ASSERT_NE(pGroup, nullptr);
    EXPECT_STREQ(pGroup->m_Text.GetNarrow(), "3");
    // The bolt aimed, the shout asked for and then on, the group left.
    ui.SetUnitCommandMode(1, pBolt->GetHandle());
    pShout->m_RiziruGearRequest = 1;
    pShout->m_LocalGroup = -1;
    Console::Update(0);
    expect("aiming and asked for", {{1, 0, 1, 1, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    ScreenControl* pSecond = Console::GetControl(738);
    ASSERT_NE(pSecond, nullptr);
    EXPECT_FLOAT_EQ(pSecond->m_X, Console::ColumnX(0));
    EXPECT_FLOAT_EQ(pSecond->m_Y, Console::RowY(1));
    // While the gear button is held the second image sits a step lower right.
    ui.SetUnitCommandMode(0, 0xFFFF);
    Console::GetControl(730)->Press();
    Console::Update(0);
    expect("held", {{1, 0, 1, 1, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    EXPECT_FLOAT_EQ(pSecond->m_X, Console::ColumnX(0) + ScreenButton::kPressShift);
    EXPECT_FLOAT_EQ(pSecond->m_Y, Console::RowY(1) + ScreenButton::kPressShift);
    Console::GetControl(730)->Release();
    pShout->GetRiziruGear(1)->m_Active = 1;
    Console::Update(0);
    expect("on", {{1, 1, 1, 1, 0}, {1, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}});
    EXPECT_FLOAT_EQ(pSecond->m_X, Console::ColumnX(0));
    // The gear released: its button goes; a gear given again shows its picture again.
    pShout->ReleaseRiziruGear();
    Console::Update(0);
    EXPECT_EQ(IsShown(730), 0);
    EXPECT_EQ(IsShown(738), 0);
    pShout->EquipRiziruGear(20);
    Console::Update(0);
    EXPECT_EQ(IsShown(730), 1);
    EXPECT_EQ(ConsoleArt::Shown(730), art.Descriptor(gUnitPortraits.GetRiziruGearPortrait(20)));
}

// The building card's work pictures: the technique being researched (45), the unit being fitted
// (44) with its gear (5).
TEST_F(ConsoleGearWorld, TheBuildingCardShowsTheResearchedTechniqueAndTheFittedGear) {
    const_cast<Data_Techniques*>(gDatLoader.FindTechniquesRecord(3))->m_Open11 = K_String("Lore.uva");
    const_cast<Data_RiziruGear*>(gDatLoader.FindRiziruGearRecord(20))->m_Open6 = K_String("Bolt.uva");
    const_cast<Data_Units*>(gDatLoader.FindUnitsRecord(1))->m_Portrait = K_String("Soldier.uva");
    ConsoleArt art(m_Dir, {"Lore.uva", "Bolt.uva", "Soldier.uva"});
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Building* pHall = gBuildingManager.CreateBuilding(6, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    gSelectionManager.SelectBuilding(pHall->GetHandle());
    pHall->m_ResearchItem = 3;
    Console::Update(0);
    ASSERT_EQ(Console::GetState().m_Page, Console::kPageBuilding);
    EXPECT_EQ(IsShown(45), 1);
    ASSERT_NE(ConsoleArt::Shown(45), nullptr);
    EXPECT_EQ(ConsoleArt::Shown(45), art.Descriptor(gUnitPortraits.GetTechniquePortrait(3)));
    pHall->m_UnitTypeInside = 1;
    pHall->m_ResearchItem = 20; // fitting a soldier with gear 20
    ASSERT_EQ(pHall->IsEquippingUnit(), 1);
    Console::Update(0);
    EXPECT_EQ(IsShown(44), 1);
    EXPECT_EQ(IsShown(5), 1);
    EXPECT_EQ(IsShown(45), 0);
    ASSERT_NE(ConsoleArt::Shown(44), nullptr);
    EXPECT_EQ(ConsoleArt::Shown(44), art.Descriptor(gUnitPortraits.GetUnitPortrait(1)));
    EXPECT_EQ(ConsoleArt::Shown(5), art.Descriptor(gUnitPortraits.GetRiziruGearPortrait(20)));
    pHall->m_UnitTypeInside = -1;
    pHall->m_ResearchItem = -1;
}

// A path finder whose answers the test sets.
class SetFinder : public PathFinder {
public:
    int IsLineClear(const K_Vector3&, const K_Vector3&) override { return 1; }
    int PlanPath(const K_Vector3&, Path*) override { return 0; }
    int CanReach(const K_Vector3&, const K_Vector3&) override { return m_bReach; }
    float GetPathLength(const K_Vector3&, const K_Vector3&) override { return 0.0f; }
    int IsPointPassable(const K_Vector3&) override { return m_bPassable; }
    int FindPassableNeighbour(const K_Vector3&, K_Vector3*) override { return 0; }
    int m_bReach = 1;
    int m_bPassable = 1;
};

// The unit that walks to its gear's point (type 126) aims only at ground it can stand on inside
// its own reachable area with no building under the pointer: elsewhere the cursor is dimmed and
// a click writes nothing and leaves the aiming on. Another unit's point gear is not held to it.
TEST_F(ConsoleGearWorld, AGearCarriedToItsPointAimsOnlyInsideTheUnitsArea) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    Interface2D& ui = gInterface2D;
    ui.m_bConsoleActive = 1;
    gInterfaceMouse.Enable();
    Unit* pWalker = Create(kWalkerType, 0, 10.0f, 10.0f);
    ASSERT_NE(pWalker, nullptr);
    pWalker->EquipRiziruGear(21);
    ASSERT_NE(pWalker->GetRiziruGear(1), nullptr);
    Unit* pOther = Armed(21);
    SetFinder finder;
    pWalker->m_pPathFinder = &finder;
    Building* pHall = nullptr;
    struct Case {
        const char* m_Name;
        Unit* m_pAiming;
        int m_bReach, m_bPassable, m_bBuilding;
        int m_Allowed;
    };
    const Case cases[] = {
        {"ground inside the area", pWalker, 1, 1, 0, 1},
        {"ground it cannot reach", pWalker, 0, 1, 0, 0},
        {"ground it cannot stand on", pWalker, 1, 0, 0, 0},
        {"a building under the pointer", pWalker, 1, 1, 1, 0},
        {"another unit, out of reach", pOther, 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        finder.m_bReach = c.m_bReach;
        finder.m_bPassable = c.m_bPassable;
        if (c.m_bBuilding && !pHall) {
            pHall = gBuildingManager.CreateBuilding(5, 1, -1, 1);
            ASSERT_NE(pHall, nullptr);
            pHall->SetPosition(12.0f, 12.0f, 0.0f);
        }
        m_Recorder.m_bGround = 1;
        m_Recorder.m_Ground = K_Vector3(12.0f, 12.0f, 0.0f);
        ASSERT_EQ(gInterfaceMouse.GetBuildingAtPointer(400, 200) != nullptr, c.m_bBuilding != 0);
        gInterfaceMouse.m_PointerX = 400;
        gInterfaceMouse.m_PointerY = 200;
        ui.SetUnitCommandMode(1, c.m_pAiming->GetHandle());
        ui.SetCursor(27);
        Console::UpdateCursor();
        EXPECT_EQ(ui.m_Cursor, kAimCursor);
        EXPECT_EQ(gCursorAvailable, c.m_Allowed);
        gNetCommands.Clear();
        gInterfaceMouse.IssueCommand(0);
        EXPECT_EQ(CommandIds(), c.m_Allowed ? std::vector<uint8_t>{35} : std::vector<uint8_t>{});
        EXPECT_EQ(ui.m_bUnitCommandMode, c.m_Allowed ? 0 : 1);
    }
    pWalker->m_pPathFinder = nullptr;
}

int64_t SpecialKeyInputProc(PlatformWindow* window, const platform::WindowMessage& message, void*) {
    HandleInputMessage(window, message);
    return 0;
}

// B, synthesised through the input library, the key map and the game context: the own
// selection's gear that takes no target (or is on) is switched by a command, a single gear that
// takes one is aimed; two gears waiting for targets aim none; the walk stops at the first
// foreign unit; a paused game and an own building without a special use do nothing; an own
// storage building in an expansion game starts its transformation.
TEST_F(ConsoleGearWorld, TheSpecialKeySwitchesTheSelectionsGearOrAimsASingleOne) {
    constexpr int kScanB = 5; // the platform's (USB usage) scan code
    ASSERT_NE(Console::Build(1, 1), nullptr);
    PlatformWindow* pWindow = platform::CreatePlatformWindow("special", 0, 0, 320, 240, platform::kWindowBorderless);
    ASSERT_NE(pWindow, nullptr);
    platform::SetWindowProc(pWindow, SpecialKeyInputProc, nullptr);
    platform::PumpPendingMessages(pWindow);
    ASSERT_EQ(InitInput(nullptr, pWindow, 50), 1);
    key_map_globals::BuildKeyMap();
    gKeyMap.SetDefaults();
    Interface2D& ui = gInterface2D;
    ui.m_bConsoleActive = 1;
    gInputCommandMaps.Build();
    gInputCommandMaps.SetContext(kContextGame);
    Unit* pShout = Armed(22);
    Unit* pBolt = Armed(20);
    Unit* pBlast = Armed(21);
    Unit* pFoe = Armed(22, 1, 13.0f, 14.0f);
    Unit* pSecondShout = Armed(22, 0, 11.0f, 10.0f);
    Building* pHall = gBuildingManager.CreateBuilding(5, 0, -1, 1);
    ASSERT_NE(pHall, nullptr);
    struct Case {
        const char* m_Name;
        std::vector<Unit*> m_Selection;
        int m_bBuilding, m_bPaused;
        std::vector<uint8_t> m_Commands;
        Unit* m_pAimed;
    };
    const Case cases[] = {
        {"a switched gear and one to aim", {pShout, pBolt}, 0, 0, {17}, pBolt},
        {"two to aim", {pBolt, pBlast}, 0, 0, {}, nullptr},
        {"two switched", {pShout, pSecondShout}, 0, 0, {17, 17}, nullptr},
        {"after a foreign unit", {pShout, pFoe, pBolt}, 0, 0, {17}, nullptr},
        {"a foreign unit first", {pFoe, pShout}, 0, 0, {}, nullptr},
        {"paused", {pShout, pBolt}, 0, 1, {}, nullptr},
        {"an own hall", {}, 1, 0, {}, nullptr},
    };
    const auto pressB = [&] {
        platform::ScriptKey(kScanB, 1);
        platform::ScriptKey(kScanB, 0);
        platform::PumpPendingMessages(pWindow);
        UpdateInput();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_Name);
        gSelectionManager.DeselectAllUnits();
        gSelectionManager.DeselectBuilding(1);
        for (Unit* p : c.m_Selection) gSelectionManager.SelectUnit(p);
        if (c.m_bBuilding) gSelectionManager.SelectBuilding(pHall->GetHandle());
        if (c.m_bPaused) gGameTimer.Pause(0);
        ui.SetUnitCommandMode(0, 0xFFFF);
        gNetCommands.Clear();
        pressB();
        EXPECT_EQ(CommandIds(), c.m_Commands);
        EXPECT_EQ(ui.m_bUnitCommandMode, c.m_pAimed ? 1 : 0);
        if (c.m_pAimed) {
            EXPECT_EQ(ui.m_UnitCommandHandle, c.m_pAimed->GetHandle());
            EXPECT_EQ(ui.m_Cursor, kAimCursor);
        }
        if (c.m_bPaused) gGameTimer.Resume(0);
    }
    // An own complete storage building, the expansion's content on: its transformation starts.
    const_cast<Data_Buildings*>(gDatLoader.FindBuildingsRecord(12))->m_TransformType = 5;
    Console::SetGame(0, 1);
    Building* pStore = gBuildingManager.CreateBuilding(12, 0, -1, 1);
    ASSERT_NE(pStore, nullptr);
    gSelectionManager.DeselectAllUnits();
    gSelectionManager.SelectBuilding(pStore->GetHandle());
    Console::Update(0); // the card takes the building
    gNetCommands.Clear();
    pressB();
    EXPECT_EQ(CommandIds(), std::vector<uint8_t>{49});
    ShutdownInput();
    key_map_globals::DestroyKeyMap();
    platform::DestroyPlatformWindow(pWindow);
}

// Over a paused game the console shows its paused look (and hides the focus markers) while it
// takes input, also while the in-game layer is faded out; a left drag draws its box between
// the drag's start and the pointer, corners ordered.
TEST_F(ConsoleWorld, ThePausedLookAndTheDragBox) {
    ASSERT_NE(Console::Build(1, 1), nullptr);
    ASSERT_NE(Console::GetControl(Console::kPausedLook), nullptr);
    struct Case {
        int m_bActive, m_bPaused, m_bFaded;
        int m_Shown;
    };
    const Case cases[] = {{1, 1, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 1}, {0, 1, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_bActive * 100 + c.m_bPaused * 10 + c.m_bFaded);
        gInterface2D.m_bConsoleActive = c.m_bActive;
        if (c.m_bPaused) gGameTimer.Pause(0);
        if (c.m_bFaded) {
            gInterface2D.GetLayer(0).FadeOut(0.0f);
            gInterface2D.GetLayer(0).Update(1);
            ASSERT_TRUE(gInterface2D.GetLayer(0).IsHidden());
        }
        Console::Show(73);
        Console::Update(0);
        EXPECT_EQ(IsShown(Console::kPausedLook), c.m_Shown);
        if (c.m_Shown && !c.m_bFaded) {
            EXPECT_EQ(IsShown(73), 0);
        }
        gInterface2D.GetLayer(0).FadeIn(0.0f);
        if (c.m_bPaused) gGameTimer.Resume(0);
    }

    InterfaceMouse& mouse = gInterfaceMouse;
    float rect[4] = {};
    mouse.Reset();
    EXPECT_EQ(Console::SelectionBoxRect(rect), 0);
    mouse.m_bLeftDrag = 1;
    mouse.m_DragStart[0] = 300;
    mouse.m_DragStart[1] = 200;
    mouse.m_PointerX = 100;
    mouse.m_PointerY = 400;
    ASSERT_EQ(Console::SelectionBoxRect(rect), 1);
    EXPECT_EQ(std::vector<float>(rect, rect + 4), (std::vector<float>{100.0f, 200.0f, 300.0f, 400.0f}));
    mouse.m_bPlacing = 1; // a placement's drag turns the building
    EXPECT_EQ(Console::SelectionBoxRect(rect), 0);
    mouse.Reset();
}

} // namespace console_test
