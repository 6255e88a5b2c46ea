// The information panel on the running game: the facts read from the tables and the local
// player, the console's seam that fills the panel, and the boxes written and stacked.
#include "interface/ConsoleInfoPanel.h"

#include "K_Input/K_Input.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/KeepManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "world/GameGlobals.h"
#include "database/Data_Combat.h"
#include "database/Data_Economy.h"
#include "database/Data_Interface.h"
#include "interface/Console.h"
#include "interface/KeyMap.h"
#include "k_standard/K_TextTable.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenTooltip.h"
#include "screens/UiText.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

#include <cstdint>

// Gathers what the pointer is over from the running game, has Compose turn it into text items, and
// writes those into the console's four boxes. The info kind, info object, building handle and
// strip offset are all read from the console's shared state, so that state must be set before the
// call and the arguments here are not used. GameSource answers Compose's questions from database
// rows and the local player's managers. Fill then measures the written boxes and lets Layout stack
// them.
void ConsoleSeams::FillInfoPanel(int32_t /*kind*/, Unit* /*pUnit*/, uint32_t /*building*/) {
    ConsoleInfoPanel::Fill();
}

namespace ConsoleInfoPanel {

namespace {

int32_t LocalPlayer() {
    return gPlayerManager.GetLocalPlayerId();
}

const ScreenControl* InfoControl() {
    // Control kinds keep their hovered control as the info object; kind 5 keeps a unit.
    const int32_t kind = Console::GetState().m_InfoKind;
    // The info object is an untyped pointer, so this test on the kind is what makes the cast below
    // valid. Kind 5 lies inside the range but keeps a unit, and kinds above 20 have no control to
    // read.
    if (kind < 1 || kind > 20 || kind == 5) return nullptr;
    return static_cast<const ScreenControl*>(Console::GetState().m_pInfoObject);
}

// The unit the console keeps as its info object, while it is still one of the game's live units
// (the pointer is kept across turns: a unit released since is never read through it).
Unit* InfoUnit() {
    const void* pObject = Console::GetState().m_pInfoObject;
    if (!pObject) return nullptr;
    // Only addresses are compared until a live unit matches, so a stale pointer is not followed. A
    // match that is dead or dying still counts as no unit.
    for (auto* node = gUnitManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data == pObject) return node->m_Data->IsDeadOrDying() ? nullptr : node->m_Data;
    return nullptr;
}

// A battle gear row as the panel shows it: its costs and its two console tooltips.
int GearFacts(int32_t id, CostFacts& out) {
    // A negative id means no gear and is turned away before the lookup. On failure the caller's
    // facts are left as they were.
    const Data_RiziruGear* pRow = id >= 0 ? gDatLoader.FindRiziruGearRecord(id) : nullptr;
    if (!pRow) return 0;
    out.m_Rice = pRow->m_RiceCost;
    out.m_Water = pRow->m_WaterCost;
    out.m_Points = 0;
    out.m_Name = pRow->m_Open8;
    out.m_Description = pRow->m_Open9;
    return 1;
}

// Accepts a null unit, so callers can pass the result of a lookup straight in. A unit without gear
// at index 0 gives 0 as well.
int OwnGearFacts(const Unit* pUnit, CostFacts& out) {
    const RiziruGear* pGear = pUnit ? pUnit->GetRiziruGear(0) : nullptr;
    return pGear && GearFacts(pGear->m_GearType, out);
}

// Holds no state: each answer is read when Compose asks for it. Fill makes a new one on the stack
// for each composition.
class GameSource : public InfoSource {
public:
    int Tooltip(int32_t id, K_String& out) override { return Console::GetTooltipText(id, out); }
    int TooltipTableText(int32_t id, K_String& out) override {
        K_String path;
        path.SetToProgramDirectory();
        path += u"\\Interface\\Text\\EMFL_Console_ToolTips";
        K_TextTableHandle handle = K_LoadTextTable(path);
        K_TextTable* pTable = handle ? K_GetTextTable(handle) : nullptr;
        // The sign is tested before the cast, because -1, the mark for no tooltip, would become
        // 4294967295 as an unsigned id.
        const int found = pTable && id >= 0 && pTable->GetText(out, uint32_t(id));
        if (!found) out.Clear();
        return found;
    }
    Stocks GetStocks() override {
        // Starts from zero stocks, so with no local player nothing but a free item looks
        // affordable.
        Stocks stocks;
        if (const Player* p = gPlayerManager.GetPlayer(LocalPlayer())) {
            stocks.m_Rice = int32_t(p->GetRice());
            stocks.m_Water = int32_t(p->GetWater());
            stocks.m_Yin = int32_t(p->GetYin());
            stocks.m_Yang = int32_t(p->GetYang());
        }
        return stocks;
    }
    int32_t GetClan() override {
        const Player* p = gPlayerManager.GetPlayer(LocalPlayer());
        return p ? p->GetClan() : -1;
    }
    int IsShiftHeld() override { return (GetKeyModifiers() & kModShift) != 0; }
    int32_t GetControlId() override {
        const ScreenControl* p = InfoControl();
        return p ? int32_t(p->m_LayoutId) : -1;
    }
    int IsControlEnabled() override {
        const ScreenControl* p = InfoControl();
        // With no hovered control this answers 0, so the control counts as disabled, not enabled
        // as in the base class.
        return p && (p->m_Flags & ScreenControl::kEnabled);
    }
    int IsControlHighlighted() override {
        const ScreenControl* p = InfoControl();
        return p && (p->m_Flags & ScreenControl::kHighlighted);
    }
    int GetControl(int32_t id, ControlFacts& out) override {
        const Data_Controls* pRow = id >= 0 ? gDatLoader.FindControlsRecord(id) : nullptr;
        if (!pRow) return 0;
        // The row's two tooltip columns: title, then description.
        out.m_Title = pRow->m_Open4;
        out.m_Description = pRow->m_Open5;
        out.m_Building = pRow->m_Building;
        out.m_Technique = pRow->m_Technique;
        return 1;
    }
    void GetHotKeyText(int32_t hotKey, K_String& out) override { gKeyMap.GetBindingText(out, hotKey); }
    int GetUnit(int32_t type, CostFacts& out) override {
        const Data_Units* pRow = type >= 0 ? gDatLoader.FindUnitsRecord(type) : nullptr;
        if (!pRow) return 0;
        out.m_Rice = pRow->m_RiceCost;
        out.m_Water = pRow->m_WaterCost;
        // Units are the rows here that carry a point cost; gear sets it to 0 and buildings leave
        // it at its default of 0.
        out.m_Points = pRow->m_PointCost;
        out.m_Name = pRow->m_ToolTip;
        out.m_Description = pRow->m_Open63; // the description follows the name tooltip
        return 1;
    }
    int GetBuilding(int32_t type, BuildingFacts& out) override {
        const Data_Buildings* pRow = type >= 0 ? gDatLoader.FindBuildingsRecord(type) : nullptr;
        if (!pRow) return 0;
        out.m_Build.m_Rice = pRow->m_RiceCost;
        out.m_Build.m_Water = pRow->m_WaterCost;
        out.m_Build.m_Name = pRow->m_ToolTip;
        out.m_Build.m_Description = pRow->m_DescriptionToolTip;
        out.m_SecondRice = pRow->m_TransformRiceCost;
        out.m_SecondWater = pRow->m_TransformWaterCost;
        // The tech tree row is optional. Without it the four requirements keep their default of -1
        // and the building is still reported as found.
        if (const Data_BuildingTechTree* pTree = gDatLoader.FindBuildingTechTreeRecord(type))
            for (int32_t i = 0; i < 4; ++i) out.m_Requirements[i] = pTree->m_Prerequisite[i];
        return 1;
    }
    int GetTechnique(int32_t id, int& yang, int32_t& cost) override {
        const Data_Techniques* pRow = id >= 0 ? gDatLoader.FindTechniquesRecord(id) : nullptr;
        if (!pRow) return 0;
        // Reduces the column to 0 or 1, the form in which yang is passed on as a flag.
        yang = pRow->m_PaidInYang != 0;
        cost = pRow->m_PointCost;
        return 1;
    }
    int32_t GetBuildingCount() override { return gBuildingManager.GetPlayerBuildingCount(LocalPlayer()); }
    int IsOnlyOnce(int32_t type) override { return IsUniqueBuildingType(type); }
    int OwnsType(int32_t type) override {
        // A building that has already been transformed still counts as its first type, so a
        // requirement for that type stays met after the transform.
        return gBuildingManager.FindBuildingOfTypeOrTransform(LocalPlayer(), type) != nullptr;
    }
    int32_t GetKeepUnitType() override { return gKeepManager.GetMonkNinjaChoice(LocalPlayer()) ? 66 : 68; }
    int IsUnderKeepUnitLimit() override { return gKeepManager.IsUnderMonkNinjaLimit(LocalPlayer()); }
    int GetDescribedUnitGear(CostFacts& out) override { return OwnGearFacts(InfoUnit(), out); }
    int GetStripUnitGear(int32_t slot, CostFacts& out) override {
        K_List<Unit*>::Node* cursor = nullptr;
        Unit* pUnit = gSelectionManager.GetFirstLocalSelected(cursor);
        const int32_t index = Console::GetState().m_PortraitOffset + slot;
        // Steps forward from the first selected unit as many times as offset plus slot. With
        // offset 3 and slot 2 that is five steps, which ends on the sixth selected unit. If the
        // selection runs out first, the unit becomes null and the answer is 0.
        for (int32_t i = 0; pUnit && i < index; ++i) pUnit = gSelectionManager.GetNextLocalSelected(cursor);
        return OwnGearFacts(pUnit, out);
    }
    int GetFirstSelectedGearOfKind6(CostFacts& out) override {
        K_List<Unit*>::Node* cursor = nullptr;
        const Unit* pUnit = gSelectionManager.GetFirstLocalSelected(cursor);
        const Data_RiziruGear* pGear = pUnit ? pUnit->FindRiziruGearOfKind(6) : nullptr;
        return pGear && GearFacts(pGear->m_Id, out);
    }
    int GetUnitAtBuilding(EntryFacts& out) override {
        const Unit* pUnit = InfoUnit();
        const Building* pBuilding = gBuildingManager.GetBuildingByHandle(Console::GetState().m_InfoBuilding, 0);
        // InfoUnit has already dropped dead and dying units, so this leaves only the building to
        // check: its handle must still resolve and it must not be destroyed.
        if (!pUnit || !pBuilding || pBuilding->IsDestroyed()) return 0;
        const int32_t type = pBuilding->GetType();
        BuildingFacts building;
        // The result can be ignored: for a type without a row the facts keep their defaults and
        // the name stays -1.
        GetBuilding(type, building);
        out.m_BuildingType = type;
        out.m_BuildingName = building.m_Build.m_Name;
        out.m_TrainedType = pBuilding->GetTrainingResult(pUnit->m_Type);
        // Training comes before gear. When the building trains this unit, the costs are asked of
        // the unit manager for this player and building instead of being read from the unit's row,
        // and gear is not looked up.
        if (out.m_TrainedType >= 0) {
            out.m_TrainingRice = gUnitManager.GetRiceCost(LocalPlayer(), out.m_TrainedType, type);
            out.m_TrainingWater = gUnitManager.GetWaterCost(LocalPlayer(), out.m_TrainedType, type);
            return 1;
        }
        // A negative gear id is turned away in GearFacts, so a building with no gear for this unit
        // leaves the flag at 0.
        out.m_bGear = GearFacts(pUnit->GetRiziruGearIdForBuilding(type), out.m_Gear);
        return 1;
    }
    int32_t GetDescribedBuildingType() override {
        const Building* p = gBuildingManager.GetBuildingByHandle(Console::GetState().m_InfoBuilding, 0);
        return p ? p->GetType() : -1;
    }
};

ScreenTooltip* BoxOf(int32_t i) {
    // Gives null for an empty slot as well as for a control of another class; Fill treats both
    // alike.
    return dynamic_cast<ScreenTooltip*>(Console::GetState().m_pPanelBoxes[i]);
}

void WriteBox(ScreenTooltip& box, const std::vector<Item>& items) {
    box.Clear();
    for (const Item& item : items) {
        // An alpha of zero marks an item in the box's own colour, which the box can add as plain
        // text. Any other colour needs a text object of its own.
        if (item.m_Color.a == 0.0f) {
            box.AddText(item.m_Text, uint32_t(item.m_bNewLine));
            continue;
        }
        UiText text;
        // The font, height and horizontal alignment are copied from the box so that a coloured
        // item matches the plain ones beside it.
        text.SetFont(box.m_FontSet);
        text.SetHeight(box.m_TextHeight);
        text.SetBaseColor(item.m_Color);
        text.SetHorizontalAlign(box.m_HorizontalAlign);
        text.SetVerticalAlign(UiText::kRightOrBottom);
        text.SetText(item.m_Text);
        box.AddParagraph(text, uint32_t(item.m_bNewLine));
    }
}

} // namespace

void Fill() {
    Console::State& s = Console::GetState();
    ScreenTooltip* boxes[4];
    for (int32_t i = 0; i < 4; ++i) {
        boxes[i] = BoxOf(i);
        // All four boxes are fetched before any is written, so the panel is never half filled.
        if (!boxes[i]) return;
    }
    GameSource source;
    Panel panel;
    Compose(s.m_InfoKind, source, panel);
    // The kind is dropped and this pass ends before any box is written, since the composed panel
    // no longer describes anything.
    if (panel.m_bClearKind) {
        Console::SetInfoKind(0, nullptr);
        return;
    }
    LayoutInput in;
    for (int32_t i = 0; i < 4; ++i) {
        WriteBox(*boxes[i], panel.m_Boxes[i]);
        // The title has no switch of its own. Both cost boxes share one flag, so labels and values
        // appear and vanish together.
        const int shown = i == kTitle || (i == kDescription ? panel.m_bDescriptionShown : panel.m_bCostsShown);
        boxes[i]->SetState(shown && !panel.m_Boxes[i].empty() ? ScreenTooltip::kShown : ScreenTooltip::kHidden);
        // Must follow WriteBox, since the height is that of the new text. Only an empty box
        // reports 0; one that has lines but is switched off still passes its height to Layout.
        in.m_TextHeight[i] = panel.m_Boxes[i].empty() ? 0.0f : boxes[i]->GetTextHeight();
        in.m_Margin[i] = boxes[i]->m_MarginY;
        in.m_X[i] = s.m_PanelBox[i][0];
    }
    in.m_LabelWidth = boxes[kCostLabels]->GetTextWidth();
    in.m_CostGap = boxes[kCostLabels]->m_MarginX;
    in.m_LineHeight = boxes[kTitle]->m_TextHeight;
    // The title box's top plus its height gives the panel's bottom edge: a top of 500 and a height
    // of 40 give 540.
    in.m_Bottom = s.m_PanelBox[kTitle][1] + s.m_PanelBox[kTitle][3];
    LayoutResult out;
    Layout(in, out);
    for (int32_t i = 0; i < 4; ++i) {
        // A box without height keeps its earlier position and size.
        if (out.m_Height[i] <= 0.0f) continue;
        boxes[i]->SetPosition(out.m_X[i], out.m_Top[i]);
        boxes[i]->SetSize(boxes[i]->m_Width, out.m_Height[i]);
    }
}

} // namespace ConsoleInfoPanel
