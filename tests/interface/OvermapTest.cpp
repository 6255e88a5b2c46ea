// The campaign overmap on generated layouts and province rows: entering and leaving its layer,
// clicks by map type and selection state, enabling and the input list, the hover texts and
// highlights, the colours, and the ids, owners and types it refuses.
#include "../screens/ScreenTestControls.h"

#include "database/DatLoader.h"
#include "database/Data_World.h"
#include "formats/DatWriter.h"
#include "formats/LayoutWriter.h"
#include "formats/TextTableWriter.h"
#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "interface/Overmap.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Screen.h"
#include "screens/LayoutFile.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenManager.h"
#include "support/TempDir.h"
#include "world/GameGlobals.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace overmap_test {

using namespace screen_test;

// Type 2 controls are real labels, so that Label() can read back the text the overmap writes; the
// other types stay the shared test controls.
class LabelTypes : public TestTypes {
public:
    ScreenControl* Create(int32_t type) override {
        if (type == 2) return new ScreenLabel();
        return TestTypes::Create(type);
    }
    void FinishLoad(ScreenControl& control, const ScreenLoadContext& context) override {
        // Labels are kept from the base class's finishing step, as the base didn't create them.
        if (control.GetType() != 2) TestTypes::FinishLoad(control, context);
    }
};

// One object serves both interfaces. It counts click sounds and answers layout requests from the
// files the fixture has written, keyed by screen id.
class Seams : public InGameMenuSeams, public ConsoleSeams {
public:
    void PlayClickSound() override { ++m_Clicks; }
    ScreenHandle LoadLayout(int32_t screenId) override {
        auto found = m_Layouts.find(screenId);
        // An unregistered screen id gives null, which is how the tests get a map type whose layout
        // is missing.
        return found == m_Layouts.end() ? nullptr : ::LoadScreen(found->second);
    }
    int m_Clicks = 0;
    std::map<int32_t, K_String> m_Layouts;
};

// Controls 666..683 stand for provinces 0..17 on maps 0..2; the wide maps (3, 4) use 710 and
// 720..729 for provinces 36..46.
int32_t ControlOfProvince(int32_t i) {
    // The wide range isn't in order: 36 and 37 map to 720 and 721, 38 to 710, and 39 to 46
    // continue at 722 to 729. Provinces 18 to 35 get -1, meaning no control.
    if (i < 18) return 666 + i;
    if (i == 36) return 720;
    if (i == 37) return 721;
    if (i == 38) return 710;
    if (i >= 39) return 722 + i - 39;
    return -1;
}

constexpr int32_t kRowless = 20;
// Its row gets owner 7, while the colour tables hold clans 0 to 4.
constexpr int32_t kBadOwner = 19;
// This control is on both layouts but stands for no province, so clicking it must not pick one.
constexpr uint32_t kButton = 400;

class OvermapTest : public ::testing::Test {
protected:
    // The globals come first, since the loader and the overmap live in them. The province rows,
    // both layouts and the text table are then written to the temporary directory and read back
    // through the game's own loaders, so the tests run on real file formats.
    void SetUp() override {
        interface2d_globals::BuildInterface2D();
        overmap_globals::BuildOvermap();
        game_globals::BuildDatLoader();
        m_PreviousTypes = SetScreenControlTypes(&m_Types);
        SetInGameMenuSeams(&m_Seams);
        SetConsoleSeams(&m_Seams);
        std::vector<Data_Provinces> rows;
        for (int32_t i = 0; i < Overmap::kProvinceCount; ++i)
            if (i != kRowless) rows.push_back({i, K_String(), K_String(), i == kBadOwner ? 7 : i % 5, ControlOfProvince(i)});
        DatWriter writer;
        DatAddEmptyTables(writer);
        writer.SetTableRows(kDat_Provinces, rows);
        ASSERT_TRUE(writer.WriteFile(m_Dir.Native("Kaidomar.Dat")));
        ASSERT_EQ(gDatLoader.Load(K_String(m_Dir.Engine("Kaidomar.Dat").c_str())), 1);
        // Screen 84 serves map type 0 and screen 140 map type 3, the two types the tests enter
        // successfully.
        WriteLayout(84, 0);
        WriteLayout(140, 3);
        TextTableWriter texts;
        // Text 1000 is the prompt shown when no province text applies; text 5 is the one the hover
        // test gives to province 5.
        texts.AddEntryUtf8(1000, "Choose a province");
        texts.AddEntryUtf8(5, "Rice plains");
        ASSERT_TRUE(texts.WriteFile(m_Dir.Native("Overmap.ktE")));
        // The table is loaded by a path without extension while the file's extension ends in the
        // language letter, so the language has to be set before the load.
        K_SetTextTableLanguage(u'E');
        K_String path;
        path.SetWide(m_Dir.Engine("Overmap").c_str());
        m_Table = K_LoadTextTable(path);
        ASSERT_NE(m_Table, nullptr);
    }
    // The overmap is left first, while its screen, text table and seams still exist; Exit does
    // nothing if it was never entered. The seams and control types are members of the fixture, so
    // the global pointers to them are put back before they are destroyed. The log is shared
    // between tests and is emptied for the next one.
    void TearDown() override {
        gOvermap.Exit();
        K_ReleaseTextTable(m_Table);
        SetConsoleSeams(nullptr);
        SetInGameMenuSeams(nullptr);
        ShutdownUi();
        SetScreenControlTypes(m_PreviousTypes);
        gDatLoader.Clear();
        game_globals::DestroyDatLoader();
        overmap_globals::DestroyOvermap();
        interface2d_globals::DestroyInterface2D();
        screen_test::Log().clear();
    }
    // Builds one layout file and registers its path under the screen id. Each control's name and
    // first coordinate come from its id, for example "c666" at 0.666, which keeps the controls
    // apart.
    void WriteLayout(int32_t screen, int32_t type) {
        LayoutFile file;
        file.m_Version = 1;
        auto add = [&](int32_t controlType, uint32_t id) {
            const std::string name = "c" + std::to_string(id);
            file.m_Lists[ListOf(controlType)].push_back(
                Record(ListOf(controlType), {name.c_str(), 0.001f * float(id), 0, 0.001f, 0.01f, id}));
        };
        add(2, Overmap::kTooltipLabel);
        add(1, kButton);
        for (int32_t i = 0; i < Overmap::kProvinceCount; ++i) {
            const int32_t id = ControlOfProvince(i);
            // Both sides must agree: type 0 takes provinces 0 to 17 and type 3 takes 36 to 46. The
            // id test drops the provinces without a control, whose -1 would otherwise become a
            // huge unsigned id.
            if (id >= 0 && (type < 3) == (i < 18)) add(11, uint32_t(id));
        }
        const std::vector<uint8_t> bytes = LayoutWriter::Build(file);
        const std::string name = "S" + std::to_string(screen) + ".ksr";
        m_Dir.WriteFile(name, std::string(bytes.begin(), bytes.end()));
        m_Seams.m_Layouts[screen].SetWide(m_Dir.Engine(name).c_str());
    }
    // The text table belongs to the screen, so it is attached again after each entry. Without it
    // the hover texts would have nowhere to come from.
    void Enter(int32_t type) {
        ASSERT_EQ(gOvermap.Enter(type), 1);
        gOvermap.GetScreen()->m_TextTable = m_Table;
    }
    static ScreenControl* Control(uint32_t id) { return gOvermap.GetScreen()->FindControl(id); }
    // A missing label and a null text both read as an empty string, so no std::string is built
    // from null.
    static std::string Label() {
        auto* label = dynamic_cast<ScreenLabel*>(Control(Overmap::kTooltipLabel));
        const char* text = label ? label->m_Text.GetNarrow() : nullptr;
        return text ? text : "";
    }
    // Looks for the control in the screen's input list, which is where the overmap puts the
    // provinces that take clicks.
    static int InInput(uint32_t id) {
        for (auto* node = gOvermap.GetScreen()->m_Input.GetHeadNode(); node; node = node->m_pNext)
            if (node->m_Data->m_LayoutId == id) return 1;
        return 0;
    }
    // Compares exactly, without a tolerance. That works because the colours are stored and read
    // back, not computed.
    static bool Same(const K_Color& a, const K_Color& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

    testing_support::TempDir m_Dir;
    LabelTypes m_Types;
    ScreenControlTypes* m_PreviousTypes = nullptr;
    Seams m_Seams;
    K_TextTableHandle m_Table = nullptr;
};

TEST_F(OvermapTest, EnteringShowsTheMapOnItsLayerAndLeavingGivesTheGameBack) {
    gInterface2D.m_bConsoleActive = 0;
    // Layer 1 and an inactive console are the opposite of what a real exit leaves here, so an Exit
    // that acted without an entry would show.
    gInterface2D.SetActiveLayer(1);
    gOvermap.Exit(); // not entered: nothing
    EXPECT_EQ(gInterface2D.m_ActiveLayer, 1);
    EXPECT_EQ(gInterface2D.m_bConsoleActive, 0);
    gInterface2D.SetActiveLayer(0);
    gInterface2D.m_bConsoleActive = 1;
    // Types outside 0..4 and a type whose layout is missing change nothing.
    for (int32_t type : {-1, 5, 1}) {
        // Types -1 and 5 are out of range, while 1 is in range but has no layout registered. A
        // failed entry must leave the active layer as it was.
        EXPECT_EQ(gOvermap.Enter(type), 0) << type;
        EXPECT_EQ(gOvermap.IsEntered(), 0);
        EXPECT_EQ(gInterface2D.m_ActiveLayer, 0);
    }
    Enter(0);
    EXPECT_EQ(gInterface2D.m_ActiveLayer, 2);
    EXPECT_EQ(gInterface2D.GetLayer(2).GetTop(), gOvermap.GetScreen());
    EXPECT_EQ(gInterface2D.m_bConsoleActive, 0);
    // Owners and controls come from the rows; a province without its row, or whose row names
    // no clan, stays unused.
    EXPECT_EQ(gOvermap.GetProvinceOwner(7), 2);
    // Province 7 has control 666 + 7 = 673, and its row's owner is 7 % 5 = 2.
    EXPECT_EQ(gOvermap.GetProvince(7)->m_ControlId, 673);
    EXPECT_EQ(gOvermap.GetProvinceTooltip(7), -1);
    EXPECT_EQ(gOvermap.IsProvinceEnabled(7), 0);
    EXPECT_EQ(gOvermap.GetProvince(kRowless)->m_ControlId, -1);
    EXPECT_EQ(gOvermap.GetProvince(kBadOwner)->m_ControlId, -1);
    // Painted in the owner's colours, and taking no clicks until enabled.
    K_Color clan, highlight;
    gOvermap.GetClanColor(2, clan);
    gOvermap.GetClanHighlightColor(2, highlight);
    // At rest the first part has the clan's colour and the whole has the clan's highlight colour;
    // hovering replaces both.
    EXPECT_TRUE(Same(gOvermap.GetLook(7)->m_FirstPart, clan));
    EXPECT_TRUE(Same(gOvermap.GetLook(7)->m_Whole, highlight));
    EXPECT_EQ(InInput(673), 0);

    // A selection is started so that Exit has one to end.
    gOvermap.StartSelection();
    gOvermap.Exit();
    EXPECT_EQ(gOvermap.IsEntered(), 0);
    EXPECT_EQ(gOvermap.IsSelectionStarted(), 0);
    EXPECT_EQ(gInterface2D.m_ActiveLayer, 0);
    EXPECT_EQ(gInterface2D.GetLayer(2).GetScreenCount(), 0u);
    EXPECT_EQ(gInterface2D.m_bConsoleActive, 1);
}

TEST_F(OvermapTest, ColoursFollowTheMapType) {
    K_Color c;
    // Type 3 uses low alphas, 0.1 for the clan and 0.25 for the highlights, where type 0 is
    // opaque. Entering type 0 straight after it, without an Exit, must replace the whole colour
    // set.
    Enter(3);
    gOvermap.GetClanColor(1, c);
    EXPECT_TRUE(Same(c, K_Color(0.9f, 0.0f, 0.0f, 0.1f)));
    gOvermap.GetClanHighlightColor(4, c);
    EXPECT_TRUE(Same(c, K_Color(0.9f, 0.9f, 0.9f, 0.25f)));
    gOvermap.GetHighlightColorMain(c);
    EXPECT_TRUE(Same(c, K_Color(0.1f, 0.1f, 0.1f, 0.25f)));
    gOvermap.GetHighlightColorBorder(c);
    EXPECT_TRUE(Same(c, K_Color(1.0f, 0.87f, 0.25f, 0.25f)));
    Enter(0);
    gOvermap.GetClanColor(1, c);
    EXPECT_TRUE(Same(c, K_Color(0.9f, 0.0f, 0.0f, 1.0f)));
    gOvermap.GetHighlightColorMain(c);
    EXPECT_TRUE(Same(c, K_Color(1.0f, 0.97f, 0.85f, 1.0f)));

    // The border colour reads back as set; the main one is left alone.
    const K_Color border(0.2f, 0.4f, 0.6f, 0.8f);
    gOvermap.SetHighlightColorBorder(border);
    gOvermap.GetHighlightColorBorder(c);
    EXPECT_TRUE(Same(c, border));
    gOvermap.GetHighlightColorMain(c);
    EXPECT_TRUE(Same(c, K_Color(1.0f, 0.97f, 0.85f, 1.0f)));
    // Clans outside the tables are refused and leave the out colour alone.
    c = border;
    // Clans run from 0 to 4, so 5 and -1 are the nearest values outside. The out colour still
    // holds the border colour from the line above, which shows that a refused read writes nothing.
    EXPECT_EQ(gOvermap.SetClanColor(5, K_Color(0.0f, 0.0f, 0.0f)), 0);
    EXPECT_EQ(gOvermap.GetClanHighlightColor(-1, c), 0);
    EXPECT_TRUE(Same(c, border));
}

TEST_F(OvermapTest, ClicksSelectByMapTypeOnlyWhileASelectionRuns) {
    struct Case {
        int32_t type;
        uint32_t control;
        bool started;
        int clicks;
        int32_t selection; // -1: none made
    };
    // The expected ids undo ControlOfProvince: 710 gives 38, 729 gives 46 and 683 gives 17. The
    // plain button sounds the click but picks nothing.
    const Case cases[] = {
        {3, 710, true, 1, 38}, {3, 720, true, 1, 36}, {3, 721, true, 1, 37}, {3, 729, true, 1, 46},
        {0, 666, true, 1, 0},  {0, 683, true, 1, 17}, {0, kButton, true, 1, -1},
        {0, 666, false, 0, -1}, // before the selection: no sound, no pick
    };
    for (const Case& c : cases) {
        // Entering again has to end the previous case's selection. The last case depends on it:
        // the case before started one, yet its own click must be silent.
        Enter(c.type);
        m_Seams.m_Clicks = 0;
        if (c.started) gOvermap.StartSelection();
        gOvermap.OnControlClicked(Control(c.control));
        EXPECT_EQ(m_Seams.m_Clicks, c.clicks) << c.type << " " << c.control;
        EXPECT_EQ(gOvermap.IsSelectionMade(), c.selection >= 0) << c.type << " " << c.control;
        // The pick is read only when one was made, because GetSelection keeps returning the last
        // pick.
        if (c.selection >= 0) {
            EXPECT_EQ(gOvermap.GetSelection(), c.selection);
        }
    }
    // A province id of the other map kind means nothing.
    EXPECT_EQ(Overmap::ProvinceOfControl(3, 670), -1);
    EXPECT_EQ(Overmap::ProvinceOfControl(1, 710), -1);
    // A new selection waits for a new click; the last pick stays readable.
    Enter(0);
    gOvermap.StartSelection();
    gOvermap.OnControlClicked(Control(670));
    gOvermap.StartSelection();
    EXPECT_EQ(gOvermap.IsSelectionMade(), 0);
    // Control 670 is province 670 - 666 = 4.
    EXPECT_EQ(gOvermap.GetSelection(), 4);
}

TEST_F(OvermapTest, EnablingDecidesWhatTakesClicks) {
    Enter(0);
    gOvermap.SetAllProvincesEnabled(1);
    EXPECT_EQ(InInput(666), 1);
    EXPECT_EQ(InInput(683), 1);
    // Emptying the input list first gives a known start, so that enabling province 5 must leave a
    // count of exactly one.
    gOvermap.SetAllProvincesEnabled(0);
    EXPECT_EQ(gOvermap.GetScreen()->m_Input.GetCount(), 0u);
    ASSERT_EQ(gOvermap.EnableProvince(5), 1);
    for (int32_t i = 0; i < Overmap::kProvinceCount; ++i) EXPECT_EQ(gOvermap.IsProvinceEnabled(i), i == 5) << i;
    EXPECT_EQ(gOvermap.GetScreen()->m_Input.GetCount(), 1u);
    EXPECT_EQ(InInput(671), 1);
    gOvermap.DisableProvince(5);
    EXPECT_EQ(InInput(671), 0);

    // Ids outside 0..46 and owners outside the colour tables change nothing.
    for (int32_t bad : {-1, 47, 1 << 30}) {
        // Setters answer 0 for a bad id, and the owner getter answers -1, since 0 is a valid clan.
        // The value 1 << 30 would reach far outside the province array if it were used as an
        // index.
        EXPECT_EQ(gOvermap.EnableProvince(bad), 0);
        EXPECT_EQ(gOvermap.SetProvinceOwner(bad, 1), 0);
        EXPECT_EQ(gOvermap.SetProvinceTooltip(bad, 1), 0);
        EXPECT_EQ(gOvermap.HighlightProvince(bad), 0);
        EXPECT_EQ(gOvermap.GetProvinceOwner(bad), -1);
        EXPECT_EQ(gOvermap.IsProvinceEnabled(bad), 0);
    }
    // Province 3 starts with owner 3 % 5 = 3, and both refused owners must leave that in place.
    EXPECT_EQ(gOvermap.SetProvinceOwner(3, 5), 0);
    EXPECT_EQ(gOvermap.SetProvinceOwner(3, -1), 0);
    EXPECT_EQ(gOvermap.GetProvinceOwner(3), 3);
    // A new owner shows only when the provinces are updated.
    ASSERT_EQ(gOvermap.SetProvinceOwner(3, 1), 1);
    K_Color clan1;
    gOvermap.GetClanColor(1, clan1);
    // The look still has clan 3's colour: SetProvinceOwner changes only the owner, and
    // UpdateProvinces repaints from it.
    EXPECT_FALSE(Same(gOvermap.GetLook(3)->m_FirstPart, clan1));
    gOvermap.UpdateProvinces();
    EXPECT_TRUE(Same(gOvermap.GetLook(3)->m_FirstPart, clan1));
}

TEST_F(OvermapTest, HoverShowsTheProvinceTextAndHighlight) {
    Enter(0);
    // Tooltips are text ids, so province 5 gets "Rice plains", while id 99 finds no text and falls
    // back to the prompt.
    gOvermap.SetProvinceTooltip(5, 5);
    gOvermap.SetProvinceTooltip(6, 99); // not in the screen's texts
    K_Screen* screen = gOvermap.GetScreen();
    K_Color main, border;
    gOvermap.GetHighlightColorMain(main);
    gOvermap.GetHighlightColorBorder(border);

    // The hovered control is set by hand in place of pointer movement; OnFrame reads it and
    // updates the label and the looks.
    screen->m_pHovered = Control(671);
    gOvermap.OnFrame();
    EXPECT_EQ(Label(), ""); // tooltips are off until a selection starts
    gOvermap.StartSelection();
    gOvermap.OnFrame();
    EXPECT_EQ(Label(), "Rice plains");
    // Hovering puts the main colour on the whole and the border colour on the first part.
    EXPECT_TRUE(Same(gOvermap.GetLook(5)->m_Whole, main));
    EXPECT_TRUE(Same(gOvermap.GetLook(5)->m_FirstPart, border));

    // Control 672 is province 6, the one with the missing text. Moving to it must also restore
    // province 5.
    screen->m_pHovered = Control(672);
    gOvermap.OnFrame();
    EXPECT_EQ(Label(), "Choose a province");
    K_Color clan;
    // Province 5 belongs to clan 5 % 5 = 0.
    gOvermap.GetClanColor(0, clan);
    EXPECT_TRUE(Same(gOvermap.GetLook(5)->m_FirstPart, clan)); // back in its owner's colours

    // With nothing hovered during a selection, the label keeps showing the prompt instead of going
    // empty.
    screen->m_pHovered = nullptr;
    gOvermap.OnFrame();
    EXPECT_EQ(Label(), "Choose a province");
}

} // namespace overmap_test
