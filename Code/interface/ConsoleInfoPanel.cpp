// The information panel's texts: which tooltips each info kind shows, the coloured cost block,
// the cursor-to-kind map and the stacking of the four boxes.
#include "interface/ConsoleInfoPanel.h"

#include <algorithm>
#include <cstdint>

namespace ConsoleInfoPanel {

// Builds the texts of the information panel and works out where its boxes go, reading game facts
// through InfoSource. KindFromCursor picks an info kind from the cursor unless the current kind
// has to stay. Compose clears the Panel and fills its title, cost and description boxes for that
// kind, trying FixedTooltip first and then a branch of its own. Layout takes the measured text
// heights and stacks the boxes upwards from a bottom edge. The helpers append items in display
// order, so the order of the calls is the order of the text.
const K_Color kRed(1.0f, 0.29f, 0.29f);
const K_Color kGold(0.9f, 0.87f, 0.24f);
const K_Color kBlue(0.27f, 0.76f, 0.9f);
const K_Color kGreen(0.13f, 0.89f, 0.19f);
const K_Color kPlain;

InfoSource::~InfoSource() = default;

namespace {

// Appends to the end of a box. With newLine 0 the item carries on the line of the item before it,
// so it has to follow that item directly.
void Add(Panel& out, Box box, const K_String& text, const K_Color& colour = kPlain, int newLine = 1) {
    Item item;
    item.m_Text = text;
    item.m_Color = colour;
    item.m_bNewLine = newLine;
    out.m_Boxes[box].push_back(item);
}

void AddTooltip(InfoSource& source, Panel& out, Box box, int32_t id, const K_Color& colour = kPlain, int newLine = 1) {
    K_String text;
    source.Tooltip(id, text);
    Add(out, box, text, colour, newLine);
}

// Clears only the two shown flags. Items already added stay in their boxes, and the title is not
// affected.
void Hide(Panel& out) {
    out.m_bCostsShown = 0;
    out.m_bDescriptionShown = 0;
}

// One value line: the amount, and when the stock is short, "(-shortfall)" after it in red.
void AddValue(Panel& out, int32_t amount, int32_t stock, const K_Color& affordable) {
    // A stock equal to the amount is enough. With amount 150 and stock 100 the line reads 150
    // (-50), both in red; with stock 150 it is a plain 150 in the affordable colour.
    const int short_ = stock < amount;
    Add(out, kCostValues, K_String(int(amount)), short_ ? kRed : affordable);
    if (short_) {
        K_String shortfall;
        shortfall.Format("(-%d)", int(amount - stock));
        Add(out, kCostValues, shortfall, kRed, 0);
    }
}

// Hot keys of the controls whose title has a second line with the key.
int32_t HotKeyOfControl(int32_t id) {
    switch (id) {
    case 59: return 34;
    case 63: return 48;
    case 66: return 59;
    case 75: return 76;
    case 98: return 130;
    case 99: return 132;
    default: return -1;
    }
}

// Types whose build text shows how many more may be built, in place of the usual list of
// requirements.
int IsLimitedType(int32_t type) {
    return type == 13 || type == 39 || type == 53 || type == 66;
}

// The cases run from the strongest bar to the weakest: the building cap, then a one-off building
// already owned, then costs with either the remaining number or the requirements. The first two
// replace costs and description by one extra title line.
void ComposeBuild(InfoSource& source, const ControlFacts& control, Panel& out) {
    AddTooltip(source, out, kTitle, control.m_Title);
    const int32_t type = control.m_Building;
    // The cap is reached at 50, so the text appears with 50 buildings and not yet with 49. It
    // comes from TooltipTableText, a different lookup from the Tooltip ids used elsewhere.
    if (source.GetBuildingCount() >= 50) {
        K_String text;
        source.TooltipTableText(651, text);
        Add(out, kTitle, text);
        Hide(out);
        return;
    }
    if (source.IsOnlyOnce(type) && source.OwnsType(type)) {
        AddTooltip(source, out, kTitle, 7);
        Hide(out);
        return;
    }
    BuildingFacts building;
    source.GetBuilding(type, building);
    AddCostLines(source, out, building.m_Build.m_Rice, building.m_Build.m_Water, 0, 0);
    if (IsLimitedType(type)) {
        const int32_t left = source.MayStillBuild(type);
        K_String text;
        source.Tooltip(67, text);
        text += u" ";
        text += K_String(int(left));
        Add(out, kDescription, text);
        std::vector<int32_t> waiting;
        source.GetWaitingTypes(type, waiting);
        // With no waiting types the description ends after the remaining number.
        if (waiting.empty()) return;
        // One colour covers the heading and the names: plain while more may be built, red with
        // heading 78 once nothing is left.
        const K_Color& colour = left > 0 ? kPlain : kRed;
        AddTooltip(source, out, kDescription, left > 0 ? 59 : 78, colour);
        for (size_t i = 0; i < waiting.size(); ++i) {
            BuildingFacts other;
            source.GetBuilding(waiting[i], other);
            AddTooltip(source, out, kDescription, other.m_Build.m_Name, colour);
            // The separator goes on the same line as the name before it and is left out after the
            // last. Two waiting types give the first name with tooltip 68, then the second name
            // alone.
            if (i + 1 < waiting.size()) AddTooltip(source, out, kDescription, 68, colour, 0);
        }
        return;
    }
    int32_t count = 0;
    while (count < 4 && building.m_Requirements[count] != -1) ++count;
    if (!count) return;
    AddTooltip(source, out, kDescription, 78);
    for (int32_t i = 0; i < count; ++i) {
        BuildingFacts required;
        source.GetBuilding(building.m_Requirements[i], required);
        K_String name;
        source.Tooltip(required.m_Build.m_Name, name);
        if (i + 1 < count) name += u",";
        // Each requirement has its own line and its own colour, so red names show just what the
        // player still lacks.
        Add(out, kDescription, name, source.OwnsType(building.m_Requirements[i]) ? kPlain : kRed);
    }
}

// Kind 21: what the building does for the unit, the first that applies.
void ComposeEntry(InfoSource& source, Panel& out) {
    EntryFacts entry;
    // Without a unit at a building the panel stays as Compose cleared it.
    if (!source.GetUnitAtBuilding(entry)) return;
    // Training is tested before gear and gear before plain entry, so a building offering more than
    // one shows the earliest of them.
    if (entry.m_TrainedType >= 0) {
        AddTooltip(source, out, kTitle, entry.m_BuildingName);
        CostFacts trained;
        source.GetUnit(entry.m_TrainedType, trained);
        K_String text, name;
        source.Tooltip(96, text);
        source.Tooltip(trained.m_Name, name);
        // The tooltip is a template; the trained unit's name takes the place of the <Unit> mark
        // before the line is added.
        text.Replace(K_String("<Unit>"), name);
        Add(out, kTitle, text);
        AddCostLines(source, out, entry.m_TrainingRice, entry.m_TrainingWater, 0, 0);
        out.m_bDescriptionShown = 0;
        return;
    }
    if (entry.m_bGear) {
        AddTooltip(source, out, kTitle, entry.m_BuildingName);
        AddTooltip(source, out, kTitle, entry.m_Gear.m_Name);
        AddCostLines(source, out, entry.m_Gear.m_Rice, entry.m_Gear.m_Water, 0, 0);
        AddTooltip(source, out, kDescription, entry.m_Gear.m_Description);
        return;
    }
    if (entry.m_bEntry) {
        AddTooltip(source, out, kTitle, entry.m_BuildingName);
        const int32_t type = entry.m_BuildingType;
        // Three building types have a text of their own; for the others the building type itself
        // serves as the tooltip id, so type 10 shows tooltip 10.
        AddTooltip(source, out, kTitle, type == 3 ? 33 : type == 31 ? 34 : type == 52 ? 35 : type);
    }
    Hide(out);
}

// The fixed one-tooltip kinds; -1 for a kind that is not one of them.
int32_t FixedTooltip(int32_t kind, InfoSource& source) {
    switch (kind) {
    case 13: return 54;
    case 14: return 40;
    case 22: return 98;
    case 23: return 99;
    case 24: return 4;
    case 25: return 73;
    case 27: return 38;
    case 29: return 45;
    case 30: return 667;
    case 31: return 48;
    case 32: return 51;
    case 33: return 55;
    case 35: return 5;
    case 36: return source.IsPointerOverConstruction() ? 29 : 75;
    case 37: return 79;
    case 38: return 81;
    case 39: return 80;
    case 40: return 47;
    case 41: {
        const int32_t unit = source.FirstUnitKind41();
        return unit == 1 ? 39 : unit == 2 ? 84 : 44;
    }
    case 42: return 46;
    case 43: return 88;
    case 44: {
        const int32_t clan = source.GetClan();
        // A clan outside these four gives -1, and as Compose has no case for kind 44, the panel
        // stays empty.
        return clan == 0 || clan == 3 ? 89 : clan == 2 ? 32 : clan == 5 ? 39 : -1;
    }
    case 45: return 90;
    case 46: {
        const int32_t clan = source.GetClan();
        // Each clan is paired with one building type, and the text depends on whether that
        // building stands completed. Clan 2 with a completed type 49 gives 91, without it 76; clan
        // 5 uses 39 and 77 instead. An unlisted clan has type -1, skips the lookup and gets 76.
        const int32_t type = clan == 0 ? 10 : clan == 2 ? 49 : clan == 3 ? 35 : clan == 5 ? 68 : -1;
        if (type >= 0 && source.OwnsCompletedType(type)) return clan == 5 ? 39 : 91;
        return clan == 5 ? 77 : 76;
    }
    case 47: return 36;
    case 48: return 28;
    case 49: return 102;
    case 50: return 42;
    case 51: return 43;
    case 52: return 92;
    case 53: return 93;
    case 54: return 41;
    case 55: return 683;
    case 56: return 684;
    default: return -1;
    }
}

} // namespace

// Tests for the two exceptions, so any other number, unlisted ones included, counts as yang.
int IsYangClan(int32_t clan) {
    return clan != 2 && clan != 3;
}

// Fills the label and value columns in parallel. Each label needs one value line at the same
// place, or the columns no longer match; a shortfall keeps to its value's line and so does not
// shift them. Rice and water appear even at 0, while 0 points drops both the label and the value.
void AddCostLines(InfoSource& source, Panel& out, int32_t rice, int32_t water, int32_t points, int yang) {
    const Stocks stocks = source.GetStocks();
    AddTooltip(source, out, kCostLabels, 82);
    AddTooltip(source, out, kCostLabels, 101);
    if (points) AddTooltip(source, out, kCostLabels, yang ? 104 : 107);
    AddValue(out, rice, stocks.m_Rice, kGreen);
    AddValue(out, water, stocks.m_Water, kBlue);
    if (points) AddValue(out, points, yang ? stocks.m_Yang : stocks.m_Yin, kGold);
}

// A cost block of a single line, without rice and water, for things paid in yin or yang points
// alone.
void AddPointCost(InfoSource& source, Panel& out, int yang, int32_t amount) {
    const Stocks stocks = source.GetStocks();
    AddTooltip(source, out, kCostLabels, yang ? 105 : 108);
    AddValue(out, amount, yang ? stocks.m_Yang : stocks.m_Yin, kGold);
}

// Shows points held, not a price, so it goes to the title in the plain colour and compares with no
// stock.
void AddPointMeter(InfoSource& source, Panel& out, int yang, int32_t amount) {
    K_String text;
    source.Tooltip(yang ? 106 : 109, text);
    text += u" ";
    text += K_String(int(amount));
    Add(out, kTitle, text);
}

void Compose(int32_t kind, InfoSource& source, Panel& out) {
    // Starting from a fresh Panel means that each early return below leaves an empty or partly
    // filled panel, never text from the kind shown before.
    out = Panel();
    ControlFacts control;
    const int32_t id = source.GetControlId();
    // Only kinds 1 to 20 look up the control's facts. A later kind must not rely on control, which
    // keeps its defaults there.
    if (kind >= 1 && kind <= 20) source.GetControl(id, control);
    const int32_t fixed = FixedTooltip(kind, source);
    if (fixed >= 0) {
        AddTooltip(source, out, kTitle, fixed);
        return;
    }
    switch (kind) {
    case 1: {
        if (source.IsGameLayerHidden()) return;
        AddTooltip(source, out, kTitle, control.m_Title);
        const int32_t hotKey = HotKeyOfControl(id);
        // Controls without a hot key keep a one-line title. For control 59 the second line is
        // tooltip 241 followed by the text of hot key 34.
        if (hotKey < 0) return;
        AddTooltip(source, out, kTitle, 241);
        K_String key;
        source.GetHotKeyText(hotKey, key);
        Add(out, kTitle, key, kPlain, 0);
        return;
    }
    case 2:
        ComposeBuild(source, control, out);
        return;
    case 3: {
        AddTooltip(source, out, kTitle, control.m_Title);
        int yang = 0;
        int32_t cost = 0;
        // GetTechnique fills both yang and cost; yang then decides which label and which stock the
        // price is set against.
        source.GetTechnique(control.m_Technique, yang, cost);
        AddPointCost(source, out, yang, cost);
        AddTooltip(source, out, kDescription, control.m_Description);
        return;
    }
    case 4: {
        AddTooltip(source, out, kTitle, control.m_Title);
        BuildingFacts building;
        source.GetBuilding(control.m_Building, building);
        // Uses the building's second pair of costs, not the build costs that ComposeBuild shows.
        AddCostLines(source, out, building.m_SecondRice, building.m_SecondWater, 0, 0);
        AddTooltip(source, out, kDescription, control.m_Description);
        return;
    }
    case 6:
        AddTooltip(source, out, kTitle, control.m_Title);
        AddTooltip(source, out, kDescription, control.m_Description);
        return;
    case 8: {
        // Asks for the kind to be cleared when the control is disabled or is not a training slot;
        // the other cases simply return.
        if (!source.IsControlEnabled() || id < 703 || id > 709) {
            out.m_bClearKind = 1;
            return;
        }
        CostFacts unit;
        // Training slots count from 1, so ids 703 to 709 become slots 1 to 7. Hero slots in the
        // next case count from 0.
        source.GetUnit(source.GetTrainingSlotType(id - 702), unit);
        AddTooltip(source, out, kTitle, unit.m_Name);
        return;
    }
    case 9: {
        if (id < 67 || id > 72) return;
        const int32_t slot = id - 67;
        CostFacts unit;
        source.GetUnit(source.GetHeroSlotType(slot), unit);
        AddTooltip(source, out, kTitle, unit.m_Name);
        // A slot already set shows tooltip 50 under the name and no costs or description.
        if (source.IsHeroSlotSet(slot)) {
            AddTooltip(source, out, kTitle, 50);
            Hide(out);
            return;
        }
        AddCostLines(source, out, unit.m_Rice, unit.m_Water, unit.m_Points, IsYangClan(source.GetClan()));
        if (source.IsHeroSlotOpen(slot)) {
            AddTooltip(source, out, kDescription, 52);
            // The empty item makes a blank line between the notice for an open slot and the unit's
            // description.
            Add(out, kDescription, K_String());
        }
        AddTooltip(source, out, kDescription, unit.m_Description);
        return;
    }
    case 10: {
        if (id < 510 || id > 512) return;
        CostFacts unit;
        // One offset serves two numberings: control 511 is unit type 32 and production entry 1.
        source.GetUnit(31 + (id - 510), unit);
        AddTooltip(source, out, kTitle, unit.m_Name);
        if (source.IsProductionSet(id - 510)) {
            AddTooltip(source, out, kTitle, 6);
            Hide(out);
            return;
        }
        AddCostLines(source, out, unit.m_Rice, unit.m_Water, unit.m_Points, 0);
        return;
    }
    case 11: {
        // While another may be had the description stays hidden; at the limit it says so.
        const int32_t type = source.GetKeepUnitType();
        CostFacts unit;
        // Any other unit type, or a failed lookup, leaves the panel empty, as nothing has been
        // added yet.
        if ((type != 66 && type != 68) || !source.GetUnit(type, unit)) return;
        AddTooltip(source, out, kTitle, unit.m_Name);
        AddCostLines(source, out, unit.m_Rice, unit.m_Water, unit.m_Points, IsYangClan(source.GetClan()));
        if (source.IsUnderKeepUnitLimit()) out.m_bDescriptionShown = 0;
        else AddTooltip(source, out, kDescription, type == 66 ? 58 : 66);
        return;
    }
    case 5:
    case 7:
    case 26: {
        // Added before the lookup, so kind 26 keeps this line as its title even when no gear is
        // found.
        if (kind == 26) AddTooltip(source, out, kTitle, 30);
        CostFacts gear;
        // The three kinds differ only in where the gear comes from. For kind 7 the id range is
        // tested first, and ids 731 to 737 become strip units 1 to 7.
        const int found = kind == 5    ? source.GetDescribedUnitGear(gear)
                          : kind == 26 ? source.GetFirstSelectedGearOfKind6(gear)
                                       : id >= 731 && id <= 737 && source.GetStripUnitGear(id - 730, gear);
        if (!found) return;
        AddTooltip(source, out, kTitle, gear.m_Name);
        AddTooltip(source, out, kDescription, gear.m_Description);
        return;
    }
    case 21:
        ComposeEntry(source, out);
        return;
    case 28: {
        BuildingFacts building;
        if (!source.GetBuilding(source.GetDescribedBuildingType(), building)) return;
        AddTooltip(source, out, kTitle, building.m_Build.m_Name);
        // The description goes into the title box as a second item; this kind fills neither the
        // costs nor the description box.
        AddTooltip(source, out, kTitle, building.m_Build.m_Description);
        return;
    }
    case 15: {
        const Stocks stocks = source.GetStocks();
        // Yin is shown whenever there is some; otherwise yang is shown, even when it is 0.
        if (stocks.m_Yin) AddPointMeter(source, out, 0, stocks.m_Yin);
        else AddPointMeter(source, out, 1, stocks.m_Yang);
        return;
    }
    case 18:
        AddTooltip(source, out, kTitle, source.IsControlHighlighted() ? 53 : control.m_Title);
        return;
    case 19:
        AddTooltip(source, out, kTitle, source.ClanUsesFirstMeterText() ? 23 : 24);
        // Only rice has a price here, but AddCostLines still writes the water line with 0.
        AddCostLines(source, out, source.WorldRiceCost(), 0, 0, 0);
        return;
    case 20:
        if (source.IsGameLayerHidden()) return;
        AddTooltip(source, out, kTitle, control.m_Title);
        AddTooltip(source, out, kTitle, control.m_Description);
        return;
    default:
        return;
    }
}

int32_t KindFromCursor(int32_t currentKind, int32_t cursor) {
    // These kinds stay whatever the cursor does. Kinds 5, 13, 14 and those from 21 up may be
    // replaced by the cursor.
    if ((currentKind >= 1 && currentKind <= 4) || (currentKind >= 6 && currentKind <= 12) ||
        (currentKind >= 15 && currentKind <= 20))
        return currentKind;
    // These cursors say nothing about the kind, so the current one stays, whichever it is.
    if (cursor == 0 || cursor == 12 || cursor == 17 || cursor == 22 || cursor == 49) return currentKind;
    // Cursors 35 to 42 keep kind 28 alone. For another replaceable kind they match nothing below
    // and end in 0.
    if (cursor >= 35 && cursor <= 42 && currentKind == 28) return currentKind;
    if (cursor >= 1 && cursor <= 4) return 24;
    if (cursor >= 5 && cursor <= 8) return 25;
    switch (cursor) {
    // The result feeds Compose. Cursor 13, for instance, gives kind 54, for which FixedTooltip
    // gives tooltip 41.
    case 10: return 26;
    case 11: return 27;
    case 13: return 54;
    case 14: return 52;
    case 15: return 50;
    case 16: return 51;
    case 18: return 29;
    case 20: return 31;
    case 21: return 32;
    case 23: return 33;
    case 28: return 35;
    case 29: return 36;
    case 30: return 37;
    case 31: return 39;
    case 32: return 38;
    case 33: return 40;
    case 34: return 41;
    case 43: return 42;
    case 45: return 43;
    case 46: return 44;
    case 47: return 45;
    case 48: return 46;
    case 51: return 47;
    case 52: return 48;
    case 53: return 49;
    case 56: return 30;
    case 57: return 55;
    case 58: return 56;
    default: return 0;
    }
}

void Layout(const LayoutInput& in, LayoutResult& out) {
    out = LayoutResult();
    float h = 0.0f;
    // A box without text takes no margins either, so the box above moves down into its place.
    if (in.m_TextHeight[kDescription] > 0.0f) {
        const float height = in.m_TextHeight[kDescription] + 2.0f * in.m_Margin[kDescription];
        out.m_X[kDescription] = in.m_X[kDescription];
        out.m_Top[kDescription] = in.m_Bottom - height;
        out.m_Height[kDescription] = height;
        h = height;
    }
    if (in.m_TextHeight[kCostLabels] > 0.0f) {
        const float height = in.m_TextHeight[kCostLabels] + 2.0f * in.m_Margin[kCostLabels];
        out.m_X[kCostLabels] = in.m_X[kCostLabels];
        // The value column starts after the widest label and two gaps. It shares the top and
        // height of the labels, so only the label height is measured, which relies on both columns
        // having the same lines.
        out.m_X[kCostValues] = in.m_X[kCostLabels] + in.m_LabelWidth + 2.0f * in.m_CostGap;
        out.m_Top[kCostLabels] = out.m_Top[kCostValues] = in.m_Bottom - (h + height);
        out.m_Height[kCostLabels] = out.m_Height[kCostValues] = height;
        h += height;
    }
    const float margins = 2.0f * in.m_Margin[kTitle];
    // The title box reaches down behind the other boxes to the same bottom edge, hence h in its
    // height. The second value keeps it at least three lines high when there is little text.
    const float height = std::max(in.m_TextHeight[kTitle] + margins + h, 3.0f * in.m_LineHeight + margins);
    out.m_X[kTitle] = in.m_X[kTitle];
    out.m_Top[kTitle] = in.m_Bottom - height;
    out.m_Height[kTitle] = height;
}

} // namespace ConsoleInfoPanel
