// The information panel's texts over generated facts: every kind family, costs coloured by the
// stock with their shortfall, requirement lists, limits, battle gear, units at buildings; the cursor-to-kind map over -1..60; the
// boxes stacked from the bottom edge, worked by hand.
#include "interface/ConsoleInfoPanel.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace console_info_panel_test {

using namespace ConsoleInfoPanel;

// GetNarrow may give a null pointer, and building a std::string from null is undefined, so null
// becomes the empty string here.
std::string Narrow(const K_String& text) {
    const char* p = text.GetNarrow();
    return p ? p : "";
}

// Tooltip n reads "tn"; unit and building types name themselves by tooltip 900 + type.
class FakeSource : public InfoSource {
public:
    Stocks m_Stocks;
    // The loop in EachKindShowsItsTexts replaces the -1 in m_Control with 700 before a case's
    // setup runs. m_ControlBuilding is the building type GetControl reports, so a case that needs
    // that type owned puts 7 in m_Owned.
    int32_t m_Clan = 0, m_Control = -1, m_Buildings = 0, m_ControlBuilding = 7;
    int m_bEnabled = 1, m_bHighlighted = 0, m_bLayerHidden = 0, m_bOnlyOnce = 0, m_bOverConstruction = 0;
    int32_t m_MayStill = 0, m_Unit41 = 0, m_KeepUnit = -1;
    int m_bUnderKeepLimit = 1;
    // m_Owned and m_Completed answer different questions: requirements are checked against
    // m_Owned, the kind 46 cases against m_Completed. Neither implies the other here, so a case
    // fills the one it needs. m_HeroSet holds slot numbers, counted from 0, not unit types.
    std::set<int32_t> m_Owned, m_Completed, m_HeroSet;
    std::vector<int32_t> m_Waiting;
    BuildingFacts m_Building;
    CostFacts m_Unit;
    int m_TechniqueYang = 0;
    int32_t m_TechniqueCost = 0;
    // Battle gear: the units have it when set; a strip slot's gear names itself by 600 + slot.
    int m_bGear = 0;
    // The last two numbers are the tooltips of the name and the description, so this gear reads
    // "t60" in the title and "t61" below.
    CostFacts m_Gear{0, 0, 0, 60, 61};
    int m_bAtBuilding = 0;
    EntryFacts m_Entry;

    // Tooltip 96 alone carries a "<Unit>" mark, so the training case can prove that the unit's
    // name is put in its place: "t96 <Unit>" must come out as "t96 t925".
    int Tooltip(int32_t id, K_String& out) override {
        out.Format(id == 96 ? "t%d <Unit>" : "t%d", int(id));
        return 1;
    }
    // The "x" prefix keeps a text from the tooltip table apart from one fetched through Tooltip,
    // so a lookup by the wrong route with the right number still fails the comparison.
    int TooltipTableText(int32_t id, K_String& out) override {
        out.Format("x%d", int(id));
        return 1;
    }
    Stocks GetStocks() override { return m_Stocks; }
    int32_t GetClan() override { return m_Clan; }
    int IsGameLayerHidden() override { return m_bLayerHidden; }
    int32_t GetControlId() override { return m_Control; }
    int IsControlEnabled() override { return m_bEnabled; }
    int IsControlHighlighted() override { return m_bHighlighted; }
    // The control's number is ignored: whatever the cursor is on is titled "t10" and described by
    // "t11". A "t10" in an expected title therefore means the text came from the control and not
    // from a unit or building.
    int GetControl(int32_t, ControlFacts& out) override {
        out.m_Title = 10;
        out.m_Description = 11;
        out.m_Building = m_ControlBuilding;
        out.m_Technique = 3;
        return 1;
    }
    void GetHotKeyText(int32_t hotKey, K_String& out) override { out.Format("k%d", int(hotKey)); }
    // The costs come from m_Unit, but the name and description are overwritten from the type asked
    // for. A case sets only costs, and the text still shows which type was looked up: type 33
    // reads "t933".
    int GetUnit(int32_t type, CostFacts& out) override {
        out = m_Unit;
        out.m_Name = 900 + type;
        out.m_Description = 950 + type;
        return 1;
    }
    // Works as GetUnit does, with the name and description inside m_Build. The requirements and
    // the second cost pass through unchanged from m_Building.
    int GetBuilding(int32_t type, BuildingFacts& out) override {
        out = m_Building;
        out.m_Build.m_Name = 900 + type;
        out.m_Build.m_Description = 950 + type;
        return 1;
    }
    int GetTechnique(int32_t, int& yang, int32_t& cost) override {
        yang = m_TechniqueYang;
        cost = m_TechniqueCost;
        return 1;
    }
    int32_t GetBuildingCount() override { return m_Buildings; }
    int IsOnlyOnce(int32_t) override { return m_bOnlyOnce; }
    int OwnsType(int32_t type) override { return m_Owned.count(type) != 0; }
    int OwnsCompletedType(int32_t type) override { return m_Completed.count(type) != 0; }
    int32_t MayStillBuild(int32_t) override { return m_MayStill; }
    void GetWaitingTypes(int32_t, std::vector<int32_t>& out) override { out = m_Waiting; }
    // Gives each slot its own type so the expected title proves the slot number: control 705 is
    // slot 3, type 23, and reads "t923".
    int32_t GetTrainingSlotType(int32_t slot) override { return 20 + slot; }
    // Control 67 is slot 0 and control 68 is slot 1, so they name types 40 and 41, read as "t940"
    // and "t941".
    int32_t GetHeroSlotType(int32_t slot) override { return 40 + slot; }
    int IsHeroSlotSet(int32_t slot) override { return m_HeroSet.count(slot) != 0; }
    // Only slot 1 is open, which is why the open hero case uses control 68.
    int IsHeroSlotOpen(int32_t slot) override { return slot == 1; }
    int IsPointerOverConstruction() override { return m_bOverConstruction; }
    int32_t FirstUnitKind41() override { return m_Unit41; }
    int32_t GetKeepUnitType() override { return m_KeepUnit; }
    int IsUnderKeepUnitLimit() override { return m_bUnderKeepLimit; }
    int32_t GetDescribedBuildingType() override { return 3; }
    // The comma expression copies the gear and yields 1. Without gear the && stops first, so out
    // is left untouched and the result is 0.
    int GetDescribedUnitGear(CostFacts& out) override { return m_bGear && (out = m_Gear, 1); }
    // Answers for any slot number, even one outside the strip, so rejecting a control that is no
    // slot is left to the code under test. Unlike the other gear getters it fills out even when it
    // returns 0.
    int GetStripUnitGear(int32_t slot, CostFacts& out) override {
        out = {0, 0, 0, 600 + slot, 650 + slot};
        return m_bGear;
    }
    int GetFirstSelectedGearOfKind6(CostFacts& out) override { return m_bGear && (out = m_Gear, 1); }
    int GetUnitAtBuilding(EntryFacts& out) override { return m_bAtBuilding && (out = m_Entry, 1); }
};

// A box as text: "/" starts a line, " " continues one; a colour follows its item in braces.
std::string Show(const std::vector<Item>& items) {
    // An item of "100" in green, then "50" in red on a new line, then "(-30)" in red on the same
    // line gives "/100{G}/50{R} (-30){R}". Text in another colour, or with zero alpha, gets no
    // mark, which is how labels appear bare.
    std::string out;
    for (const Item& item : items) {
        out += item.m_bNewLine ? "/" : " ";
        out += Narrow(item.m_Text);
        const K_Color& c = item.m_Color;
        if (c.packed == kRed.packed && c.a > 0) out += "{R}";
        else if (c.packed == kGreen.packed && c.a > 0) out += "{G}";
        else if (c.packed == kBlue.packed && c.a > 0) out += "{B}";
        else if (c.packed == kGold.packed && c.a > 0) out += "{Y}";
    }
    return out;
}

// One row of the table: the setup changes a fresh FakeSource, Compose runs for m_Kind, and the
// four strings are the expected boxes in the notation of Show. An empty string means the box holds
// no items.
struct KindCase {
    const char* m_Name;
    int32_t m_Kind;
    // A plain function pointer, so a setup may be Nothing or a lambda without captures; a
    // capturing lambda would not convert.
    void (*m_Setup)(FakeSource&);
    const char* m_Title;
    const char* m_Labels;
    const char* m_Values;
    const char* m_Description;
    // 1 when the panel turns off both the costs and the description. This is separate from empty
    // text: the "nothing" row has empty boxes yet expects 0.
    int m_bHidden;
};

void Nothing(FakeSource&) {}
// The stocks are rice 100, water 50, yin 2 and yang 4. Yin and yang differ so that a shortfall
// tells which was used: a price of 5 is short by 1 in yang but would be short by 3 in yin.
void Rich(FakeSource& s) {
    s.m_Stocks = {100, 50, 2, 4};
}

const KindCase kKindCases[] = {
    {"nothing", 0, Nothing, "", "", "", "", 0},
    {"control with its hot key", 1, [](FakeSource& s) { s.m_Control = 63; }, "/t10/t241 k48", "", "", "", 0},
    {"control without a hot key", 1, [](FakeSource& s) { s.m_Control = 64; }, "/t10", "", "", "", 0},
    {"control while the layer is faded out", 1, [](FakeSource& s) { s.m_bLayerHidden = 1; }, "", "", "", "", 0},
    // A cost equal to the stock is affordable; water short by 30 is red with its shortfall.
    {"build: exact rice, short water, requirements to the first -1", 2,
     [](FakeSource& s) {
         s.m_Stocks = {100, 20, 0, 0};
         s.m_Building.m_Build.m_Rice = 100;
         s.m_Building.m_Build.m_Water = 50;
         s.m_Building.m_Requirements[0] = 1;
         s.m_Building.m_Requirements[1] = 2;
         s.m_Building.m_Requirements[2] = -1;
         // Sits behind the -1 and must not appear. Code that skipped the -1 instead of stopping
         // there would add "t904" to the list.
         s.m_Building.m_Requirements[3] = 4;
         // Type 1 is owned and stays plain; type 2 is not and turns red.
         s.m_Owned = {1};
     },
     "/t10", "/t82/t101", "/100{G}/50{R} (-30){R}", "/t78/t901,/t902{R}", 0},
    {"build: four requirements", 2,
     [](FakeSource& s) {
         Rich(s);
         // Fills all four entries, so no -1 ends the list, and owning all four types leaves them
         // uncoloured.
         for (int32_t i = 0; i < 4; ++i) s.m_Building.m_Requirements[i] = 1 + i;
         s.m_Owned = {1, 2, 3, 4};
     },
     "/t10", "/t82/t101", "/0{G}/0{B}", "/t78/t901,/t902,/t903,/t904", 0},
    {"build at 50 buildings", 2, [](FakeSource& s) { s.m_Buildings = 50; }, "/t10/x651", "", "", "", 1},
    {"build a single building already owned", 2,
     [](FakeSource& s) {
         s.m_bOnlyOnce = 1;
         s.m_Owned = {7};
     },
     "/t10/t7", "", "", "", 1},
    // The limited types read "t67 N", then who waits; in red when none may be built.
    {"limited type, none left", 2,
     [](FakeSource& s) {
         s.m_ControlBuilding = 13;
         // With no rice in stock the whole price is missing, hence "(-5)". The water price of 0
         // against a stock of 0 still counts as affordable and stays blue.
         s.m_Building.m_Build.m_Rice = 5;
         // With two types waiting, "t68" follows the first as the joining word. It takes the red
         // of the names around it.
         s.m_Waiting = {14, 15};
     },
     "/t10", "/t82/t101", "/5{R} (-5){R}/0{B}", "/t67 0/t78{R}/t914{R} t68{R}/t915{R}", 0},
    {"limited type, two left", 2,
     [](FakeSource& s) {
         s.m_ControlBuilding = 66;
         // With building still allowed, the heading before the waiting type changes from "t78" to
         // "t59" and nothing is red.
         s.m_MayStill = 2;
         s.m_Waiting = {14};
     },
     "/t10", "/t82/t101", "/0{G}/0{B}", "/t67 2/t59/t914", 0},
    {"technique in yin, short", 3,
     [](FakeSource& s) {
         s.m_Stocks.m_Yin = 1;
         // One yin against a price of 3 leaves 2 missing. m_TechniqueYang stays 0, which selects
         // yin and the label "t108".
         s.m_TechniqueCost = 3;
     },
     "/t10", "/t108", "/3{R} (-2){R}", "/t11", 0},
    {"technique in yang, paid", 3,
     [](FakeSource& s) {
         s.m_Stocks.m_Yang = 3;
         s.m_TechniqueYang = 1;
         s.m_TechniqueCost = 3;
     },
     "/t10", "/t105", "/3{Y}", "/t11", 0},
    {"upgrade: the second cost", 4,
     [](FakeSource& s) {
         Rich(s);
         // The price in m_Build is left alone, so showing the first cost by mistake would give
         // zeros. Against the stocks, 60 rice is covered and 70 water is short by 20.
         s.m_Building.m_SecondRice = 60;
         s.m_Building.m_SecondWater = 70;
     },
     "/t10", "/t82/t101", "/60{G}/70{R} (-20){R}", "/t11", 0},
    {"training slot", 8, [](FakeSource& s) { s.m_Control = 705; }, "/t923", "", "", "", 0},
    // Heroes pay points of the clan's kind: Vovivu (clan 0) in yang.
    {"hero slot open", 9,
     [](FakeSource& s) {
         Rich(s);
         s.m_Control = 68;
         // Five points against a yang stock of 4 are short by 1. The description ends with the
         // unit's own text, 950 + 41, after an empty line.
         s.m_Unit.m_Points = 5;
     },
     "/t941", "/t82/t101/t104", "/0{G}/0{B}/5{R} (-1){R}", "/t52//t991", 0},
    {"hero slot taken", 9,
     [](FakeSource& s) {
         s.m_Control = 67;
         s.m_HeroSet = {0};
     },
     "/t940/t50", "", "", "", 1},
    // Units 31..33 are shown and compared in yin whatever the clan.
    {"production unit", 10,
     [](FakeSource& s) {
         Rich(s);
         s.m_Control = 512;
         // Exactly the yin in stock, so the price is paid and gold. Clan 0 would otherwise pay in
         // yang, so the label "t107" is what proves the yin.
         s.m_Unit.m_Points = 2;
     },
     "/t933", "/t82/t101/t107", "/0{G}/0{B}/2{Y}", "", 0},
    // The keep's own unit pays points of the clan's kind; its description shows only at the limit.
    {"keep unit 66 under its limit", 11,
     [](FakeSource& s) {
         Rich(s);
         s.m_KeepUnit = 66;
         s.m_Unit.m_Points = 5;
     },
     "/t966", "/t82/t101/t104", "/0{G}/0{B}/5{R} (-1){R}", "", 0},
    {"keep unit 66 at its limit", 11,
     [](FakeSource& s) {
         Rich(s);
         s.m_KeepUnit = 66;
         s.m_Unit.m_Points = 3;
         // At the limit the price is still shown and coloured by the stock; only the description
         // "t58" is added.
         s.m_bUnderKeepLimit = 0;
     },
     "/t966", "/t82/t101/t104", "/0{G}/0{B}/3{Y}", "/t58", 0},
    {"keep unit 68 at its limit, Lotus in yin", 11,
     [](FakeSource& s) {
         Rich(s);
         // Clan 2 moves the price from yang to yin, where a stock of 2 leaves 3 points short by 1.
         // In yang, with 4 in stock, it would have been paid.
         s.m_Clan = 2;
         s.m_KeepUnit = 68;
         s.m_Unit.m_Points = 3;
         s.m_bUnderKeepLimit = 0;
     },
     "/t968", "/t82/t101/t107", "/0{G}/0{B}/3{R} (-1){R}", "/t66", 0},
    {"no keep unit", 11, Nothing, "", "", "", "", 0},
    {"meter with yin", 15, [](FakeSource& s) { s.m_Stocks.m_Yin = 3; }, "/t109 3", "", "", "", 0},
    {"meter with yang only", 15, [](FakeSource& s) { s.m_Stocks.m_Yang = 4; }, "/t106 4", "", "", "", 0},
    {"toggle highlighted", 18, [](FakeSource& s) { s.m_bHighlighted = 1; }, "/t53", "", "", "", 0},
    {"title and description in the title box", 20, Nothing, "/t10/t11", "", "", "", 0},
    {"hovered building", 28, Nothing, "/t903/t953", "", "", "", 0},
    // Battle gear: the described unit's (5), a strip slot's (7, slots 1..7 from control 731), the
    // first selected unit's of kind 6 (26, under its own title).
    {"described unit's gear", 5, [](FakeSource& s) { s.m_bGear = 1; }, "/t60", "", "", "/t61", 0},
    {"described unit without gear", 5, Nothing, "", "", "", "", 0},
    {"strip slot 3's gear", 7,
     [](FakeSource& s) {
         // Gear is switched on here and in the next row, so the empty boxes for control 730 can
         // only come from the control number being refused.
         s.m_bGear = 1;
         s.m_Control = 733;
     },
     "/t603", "", "", "/t653", 0},
    {"strip control 730 is no slot", 7,
     [](FakeSource& s) {
         s.m_bGear = 1;
         s.m_Control = 730;
     },
     "", "", "", "", 0},
    {"first selected unit's gear of kind 6", 26, [](FakeSource& s) { s.m_bGear = 1; }, "/t30/t60", "", "", "/t61", 0},
    {"first selected unit without it", 26, Nothing, "/t30", "", "", "", 0},
    // A unit pointed at a building: trained into another type, given gear, taken in, or nothing.
    {"unit trained into type 25", 21,
     [](FakeSource& s) {
         Rich(s);
         s.m_bAtBuilding = 1;
         s.m_Entry.m_BuildingName = 903;
         s.m_Entry.m_TrainedType = 25;
         s.m_Entry.m_TrainingRice = 40;
         s.m_Entry.m_TrainingWater = 10;
         // Both flags are set to check the order of choice: if gear won, the title would read
         // "t60" and the costs would be those of m_Gear.
         s.m_Entry.m_bGear = 1; // training comes first
     },
     "/t903/t96 t925", "/t82/t101", "/40{G}/10{B}", "", 0},
    {"unit given gear, rice short", 21,
     [](FakeSource& s) {
         Rich(s);
         s.m_bAtBuilding = 1;
         s.m_Entry.m_BuildingName = 903;
         s.m_Entry.m_bGear = 1;
         s.m_Entry.m_Gear = {120, 0, 0, 60, 61};
     },
     "/t903/t60", "/t82/t101", "/120{R} (-20){R}/0{B}", "/t61", 0},
    {"unit taken into type 3", 21,
     [](FakeSource& s) {
         s.m_bAtBuilding = 1;
         // The type picks the second title line and m_BuildingName gives the first. The two are
         // set separately, so a row has to keep them in step itself.
         s.m_Entry.m_BuildingType = 3;
         s.m_Entry.m_BuildingName = 903;
         s.m_Entry.m_bEntry = 1;
     },
     "/t903/t33", "", "", "", 1},
    {"unit taken into type 31", 21,
     [](FakeSource& s) {
         s.m_bAtBuilding = 1;
         s.m_Entry.m_BuildingType = 31;
         s.m_Entry.m_BuildingName = 931;
         s.m_Entry.m_bEntry = 1;
     },
     "/t931/t34", "", "", "", 1},
    {"unit taken into type 52", 21,
     [](FakeSource& s) {
         s.m_bAtBuilding = 1;
         s.m_Entry.m_BuildingType = 52;
         s.m_Entry.m_BuildingName = 952;
         s.m_Entry.m_bEntry = 1;
     },
     "/t952/t35", "", "", "", 1},
    {"unit taken into type 40: the type's own tooltip", 21,
     [](FakeSource& s) {
         s.m_bAtBuilding = 1;
         s.m_Entry.m_BuildingType = 40;
         s.m_Entry.m_BuildingName = 940;
         s.m_Entry.m_bEntry = 1;
     },
     "/t940/t40", "", "", "", 1},
    {"the building does nothing for the unit", 21,
     [](FakeSource& s) {
         // The unit is at a building, but no training, gear or entry is set. The texts are empty
         // as in the row for a dead unit, yet here the costs and description must be turned off as
         // well.
         s.m_bAtBuilding = 1;
         s.m_Entry.m_BuildingType = 40;
         s.m_Entry.m_BuildingName = 940;
     },
     "", "", "", "", 1},
    {"dead unit or fallen building", 21, Nothing, "", "", "", "", 0},
    {"fixed tooltip", 30, Nothing, "/t667", "", "", "", 0},
    {"pointer over a construction", 36, [](FakeSource& s) { s.m_bOverConstruction = 1; }, "/t29", "", "", "", 0},
    {"pointer over nothing to build", 36, Nothing, "/t75", "", "", "", 0},
    {"peasant holding 5", 41, [](FakeSource& s) { s.m_Unit41 = 1; }, "/t39", "", "", "", 0},
    {"no peasant", 41, [](FakeSource& s) { s.m_Unit41 = 2; }, "/t84", "", "", "", 0},
    {"Lotus action", 44, [](FakeSource& s) { s.m_Clan = 2; }, "/t32", "", "", "", 0},
    {"Vado without its building", 46, [](FakeSource& s) { s.m_Clan = 5; }, "/t77", "", "", "", 0},
    {"Vado with its building", 46,
     [](FakeSource& s) {
         s.m_Clan = 5;
         // The completed type that counts depends on the clan: 68 for clan 5, 35 for clan 3. The
         // text also differs by clan, "t39" against "t91".
         s.m_Completed = {68};
     },
     "/t39", "", "", "", 0},
    {"Serpent with its building", 46,
     [](FakeSource& s) {
         s.m_Clan = 3;
         s.m_Completed = {35};
     },
     "/t91", "", "", "", 0},
};

// Checks the four boxes and the visibility flags for each row. The row's name goes into the trace,
// since a failure would otherwise report only the same line for the whole table.
TEST(ConsoleInfoPanel, EachKindShowsItsTexts) {
    for (const KindCase& c : kKindCases) {
        SCOPED_TRACE(c.m_Name);
        // A new source and a new panel for each row keep one row's stocks, flags or texts from
        // reaching the next.
        FakeSource source;
        // Must come before m_Setup, which may replace it with the control number that the row
        // needs.
        source.m_Control = 700;
        c.m_Setup(source);
        Panel panel;
        Compose(c.m_Kind, source, panel);
        EXPECT_EQ(Show(panel.m_Boxes[kTitle]), c.m_Title);
        EXPECT_EQ(Show(panel.m_Boxes[kCostLabels]), c.m_Labels);
        EXPECT_EQ(Show(panel.m_Boxes[kCostValues]), c.m_Values);
        EXPECT_EQ(Show(panel.m_Boxes[kDescription]), c.m_Description);
        EXPECT_EQ(!panel.m_bCostsShown && !panel.m_bDescriptionShown, c.m_bHidden);
    }
}

TEST(ConsoleInfoPanel, ADisabledTrainingSlotClearsTheKind) {
    FakeSource source;
    // An enabled control 703 would be slot 1 and show "t921", so the empty title comes from the
    // control being disabled.
    source.m_Control = 703;
    source.m_bEnabled = 0;
    Panel panel;
    Compose(8, source, panel);
    EXPECT_EQ(panel.m_bClearKind, 1);
    EXPECT_TRUE(panel.m_Boxes[kTitle].empty());
}

TEST(ConsoleInfoPanel, CursorMapOverEveryValue) {
    // From a kind that follows the cursor (0) and from kind 28.
    const std::map<int32_t, int32_t> kMap = {
        {1, 24},  {2, 24},  {3, 24},  {4, 24},  {5, 25},  {6, 25},  {7, 25},  {8, 25},
        {10, 26}, {11, 27}, {13, 54}, {14, 52}, {15, 50}, {16, 51}, {18, 29}, {20, 31},
        {21, 32}, {23, 33}, {28, 35}, {29, 36}, {30, 37}, {31, 39}, {32, 38}, {33, 40},
        {34, 41}, {43, 42}, {45, 43}, {46, 44}, {47, 45}, {48, 46}, {51, 47}, {52, 48},
        {53, 49}, {56, 30}, {57, 55}, {58, 56}};
    // These cursors leave the current kind as it was. They are kept apart from the cursors missing
    // from both tables, which reset the kind to 0.
    const std::set<int32_t> kKeep = {0, 12, 17, 22, 49};
    for (int32_t cursor = -1; cursor <= 60; ++cursor) {
        SCOPED_TRACE(cursor);
        const auto it = kMap.find(cursor);
        const int32_t mapped = it != kMap.end() ? it->second : 0;
        EXPECT_EQ(KindFromCursor(5, cursor), kKeep.count(cursor) ? 5 : mapped);
        // Kind 28 also survives cursors 35 to 42, which reset kind 5 to 0. Outside that range both
        // starting kinds must agree.
        const int32_t from28 = kKeep.count(cursor) || (cursor >= 35 && cursor <= 42) ? 28 : mapped;
        EXPECT_EQ(KindFromCursor(28, cursor), from28);
    }
    // A console control being described holds its kind whatever the cursor.
    for (int32_t kind : {1, 4, 6, 12, 15, 20})
        EXPECT_EQ(KindFromCursor(kind, 25), kind);
    // Cursor 25 is in neither table, so these kinds fall back to 0, where those in the loop above
    // hold.
    for (int32_t kind : {5, 13, 14, 21})
        EXPECT_EQ(KindFromCursor(kind, 25), 0);
}

TEST(ConsoleInfoPanel, BoxesStackFromTheBottom) {
    LayoutInput in;
    in.m_Bottom = 1.0f;
    in.m_LineHeight = 0.02f;
    in.m_TextHeight[kTitle] = 0.02f;
    in.m_TextHeight[kCostLabels] = 0.04f;
    in.m_TextHeight[kCostValues] = 0.04f;
    in.m_TextHeight[kDescription] = 0.06f;
    // The margin counts above and below the text, so a box is its text height plus 0.01.
    for (float& m : in.m_Margin) m = 0.005f;
    in.m_X[kTitle] = 0.1f;
    in.m_X[kCostLabels] = 0.2f;
    in.m_X[kDescription] = 0.3f;
    in.m_LabelWidth = 0.05f;
    in.m_CostGap = 0.01f;
    LayoutResult out;
    Layout(in, out);
    // Description 0.06 + 0.01 = 0.07 at the bottom; costs 0.05 above it; the title spans both
    // below its own 0.03.
    EXPECT_FLOAT_EQ(out.m_Top[kDescription], 0.93f);
    EXPECT_FLOAT_EQ(out.m_Height[kDescription], 0.07f);
    EXPECT_FLOAT_EQ(out.m_Top[kCostLabels], 0.88f);
    EXPECT_FLOAT_EQ(out.m_Top[kCostValues], 0.88f);
    EXPECT_FLOAT_EQ(out.m_Height[kCostValues], 0.05f);
    // The input sets no x for the values; it has to follow from the labels' x, their width and the
    // gap.
    EXPECT_FLOAT_EQ(out.m_X[kCostValues], 0.27f);
    // 0.07 for the description, 0.05 for the costs and 0.03 for the title's own text make 0.15, so
    // its top is 1 - 0.15 = 0.85.
    EXPECT_FLOAT_EQ(out.m_Height[kTitle], 0.15f);
    EXPECT_FLOAT_EQ(out.m_Top[kTitle], 0.85f);

    // A title alone is at least three lines tall.
    LayoutInput alone;
    alone.m_Bottom = 1.0f;
    alone.m_LineHeight = 0.02f;
    alone.m_TextHeight[kTitle] = 0.02f;
    alone.m_Margin[kTitle] = 0.005f;
    // Reuses the result of the first layout on purpose of the last check: the description's height
    // must be written back to 0, not left at 0.07.
    Layout(alone, out);
    // Three lines of 0.02 plus the two margins make 0.07, although the single line of text needs
    // only 0.03.
    EXPECT_FLOAT_EQ(out.m_Height[kTitle], 0.07f);
    EXPECT_FLOAT_EQ(out.m_Height[kDescription], 0.0f);
}

} // namespace console_info_panel_test
