#pragma once
// The console's information panel: a title, a block of costs coloured by what the local player
// can pay, and a description, explaining what the pointer is over. The texts are composed from
// what an InfoSource reports of the game and the database (the game's own source reads the
// tables and the local player; tests give their own), then written into the console's four
// text boxes and stacked from the panel's bottom edge. Main thread only; no state of its own.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

namespace ConsoleInfoPanel {

extern const K_Color kRed;
extern const K_Color kGold;
extern const K_Color kBlue;
extern const K_Color kGreen;
extern const K_Color kPlain; // the box's own colour

enum Box : int32_t { kTitle = 0, kCostLabels = 1, kCostValues = 2, kDescription = 3 };

// One text item of a box: it starts a new line, or continues the line before (joined with one
// space by the box).
struct Item {
    K_String m_Text;
    K_Color m_Color;
    int m_bNewLine = 1;
};

struct Panel {
    std::vector<Item> m_Boxes[4];
    int m_bCostsShown = 1;
    int m_bDescriptionShown = 1;
    int m_bClearKind = 0; // the kind no longer describes anything (a disabled training slot)
};

struct Stocks {
    int32_t m_Rice = 0, m_Water = 0, m_Yin = 0, m_Yang = 0;
};

// The facts of a row, as the panel reads them; -1 for a tooltip the row lacks.
struct ControlFacts {
    int32_t m_Title = -1, m_Description = -1, m_Building = -1, m_Technique = -1;
};
struct CostFacts {
    int32_t m_Rice = 0, m_Water = 0, m_Points = 0;
    int32_t m_Name = -1, m_Description = -1;
};
struct BuildingFacts {
    CostFacts m_Build;
    int32_t m_SecondRice = 0, m_SecondWater = 0;
    int32_t m_Requirements[4] = {-1, -1, -1, -1};
};

// What a building would do for a unit the pointer takes to it (kind 21), in the order the panel
// tries: train it into another type, give it battle gear, or take it in as the type its row names.
struct EntryFacts {
    int32_t m_BuildingType = -1;
    int32_t m_BuildingName = -1;
    int32_t m_TrainedType = -1; // -1: the building trains the unit into nothing
    int32_t m_TrainingRice = 0, m_TrainingWater = 0;
    int m_bGear = 0;
    CostFacts m_Gear; // a battle gear's costs and tooltips
    int m_bEntry = 0;
};

// What the panel reads of the running game. Every answer is for the local player.
class InfoSource {
public:
    virtual ~InfoSource();
    virtual int Tooltip(int32_t id, K_String& out) = 0;       // Data_ConsoleToolTips row text
    virtual int TooltipTableText(int32_t id, K_String& out) = 0; // a text id of the table itself
    virtual Stocks GetStocks() = 0;
    virtual int32_t GetClan() = 0;
    virtual int ClanUsesFirstMeterText() { return 1; } // the Data_Clans flag of kind 19
    virtual int32_t WorldRiceCost() { return 0; }       // Data_WorldVariables row 0
    virtual int IsGameLayerHidden() { return 0; }
    virtual int IsShiftHeld() { return 0; }
    // The hovered control.
    virtual int32_t GetControlId() = 0;
    virtual int IsControlEnabled() { return 1; }
    virtual int IsControlHighlighted() { return 0; }
    virtual int GetControl(int32_t id, ControlFacts& out) = 0;
    virtual void GetHotKeyText(int32_t /*hotKey*/, K_String& out) { out.Clear(); }
    // Rows; 0 when missing.
    virtual int GetUnit(int32_t type, CostFacts& out) = 0;
    virtual int GetBuilding(int32_t type, BuildingFacts& out) = 0;
    virtual int GetTechnique(int32_t id, int& yang, int32_t& cost) = 0;
    // The local player's buildings.
    virtual int32_t GetBuildingCount() = 0;
    virtual int IsOnlyOnce(int32_t /*type*/) { return 0; }
    virtual int OwnsType(int32_t type) = 0;               // built, its transform included
    virtual int OwnsCompletedType(int32_t type) { return OwnsType(type); }
    virtual int32_t MayStillBuild(int32_t /*type*/) { return 0; } // limited types
    // Types of the clan still waiting for a limited type, in type order.
    virtual void GetWaitingTypes(int32_t /*type*/, std::vector<int32_t>& out) { out.clear(); }
    // The unit type shown in training slot n (1..7), -1 when empty.
    virtual int32_t GetTrainingSlotType(int32_t /*slot*/) { return -1; }
    // Keep hero slot n (0..5): its unit type, whether the hero is already summoned, whether the
    // keep's test for the slot passes.
    virtual int32_t GetHeroSlotType(int32_t /*slot*/) { return -1; }
    virtual int IsHeroSlotSet(int32_t /*slot*/) { return 0; }
    virtual int IsHeroSlotOpen(int32_t /*slot*/) { return 0; }
    virtual int IsProductionSet(int32_t /*index*/) { return 0; }
    // The keep's own unit (kind 11): type 66 or 68 as the keep's choice says, -1 without a
    // choice; whether the player may still have another of them.
    virtual int32_t GetKeepUnitType() { return -1; }
    virtual int IsUnderKeepUnitLimit() { return 1; }
    virtual int IsPointerOverConstruction() { return 0; }
    virtual int32_t GetDescribedBuildingType() { return -1; } // kind 28
    // The first selected unit for kind 41: 0 none, 1 a peasant holding 5 at offset 80, 2 no
    // peasant or one changing type after its queued training, 3 any other peasant.
    virtual int32_t FirstUnitKind41() { return 0; }
    // Battle gear (0: none to show). Kind 5: the console's unit's own gear, else the option its
    // attached units lead to. Kind 7: the gear of the unit in the selection strip's slot n (1..7,
    // after the strip's scroll offset). Kind 26: the first selected unit's gear option of kind 6,
    // with Shift held for the type it will have after its queued training.
    virtual int GetDescribedUnitGear(CostFacts& /*out*/) { return 0; }
    virtual int GetStripUnitGear(int32_t /*slot*/, CostFacts& /*out*/) { return 0; }
    virtual int GetFirstSelectedGearOfKind6(CostFacts& /*out*/) { return 0; }
    // Kind 21: 0 unless the unit is alive and the building stands.
    virtual int GetUnitAtBuilding(EntryFacts& /*out*/) { return 0; }
};

// The clan's point kind: clans 2 and 3 pay in yin, every other in yang.
int IsYangClan(int32_t clan);

// Fills a panel for an info kind (0..56); kinds that describe nothing leave it empty.
void Compose(int32_t kind, InfoSource& source, Panel& out);
void AddCostLines(InfoSource& source, Panel& out, int32_t rice, int32_t water, int32_t points, int yang);
void AddPointCost(InfoSource& source, Panel& out, int yang, int32_t amount);
void AddPointMeter(InfoSource& source, Panel& out, int yang, int32_t amount);

// The info kind a mouse cursor sets, given the current kind.
int32_t KindFromCursor(int32_t currentKind, int32_t cursor);

// The stacking of the boxes from the panel's bottom edge. In: each box's text height (0 when it
// has no lines), margin, x, the label box's width, the cost gap and the line height. Out: each
// box's top and height.
struct LayoutInput {
    float m_TextHeight[4] = {};
    float m_Margin[4] = {};
    float m_X[4] = {};
    float m_LabelWidth = 0.0f, m_CostGap = 0.0f, m_LineHeight = 0.0f, m_Bottom = 0.0f;
};
struct LayoutResult {
    float m_X[4] = {}, m_Top[4] = {}, m_Height[4] = {};
};
void Layout(const LayoutInput& in, LayoutResult& out);

// The console's fill: composes the current info kind from the game and writes the boxes.
void Fill();

} // namespace ConsoleInfoPanel
