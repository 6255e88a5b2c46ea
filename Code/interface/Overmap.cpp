// The campaign overmap: its screen and layer, the province table, the colouring of the
// province models, clicks during a selection and the hover texts.
#include "interface/Overmap.h"

#include "database/DatLoader.h"
#include "database/Data_World.h"
#include "database/ResourceNameTables.h"
#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/Interface2D.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "models/ModelInstance.h"
#include "screens/K_Screen.h"
#include "screens/ScreenControl.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenModel.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"

namespace overmap_internal {

// Shows one of five campaign maps on its own interface layer and keeps owner, tooltip, control and
// enabled state for each province. Enter loads and pushes the screen, and Exit hands the game
// layer back. While the map is up, the screen's frame callback updates hover colours and text, and
// its click callback records a pick once StartSelection has run. Owner and colour setters change
// only the tables; painting happens in UpdateProvince and the highlight methods.
GlobalSlot<Overmap> sOvermap;

constexpr int32_t kOvermapLayer = 2;
constexpr int32_t kOvermapGameLayer = 0;
// Indexed by map type, so the entries must stay in type order.
const int32_t kOvermapLayouts[Overmap::kTypeCount] = {84, 85, 86, 140, 139};
// The map type whose colours are see-through.
constexpr int32_t kOvermapGlassType = 3;

const K_Color kOvermapClanRgb[Overmap::kClanCount] = {
    {0.9f, 0.45f, 0.0f}, {0.9f, 0.0f, 0.0f}, {0.5f, 0.125f, 0.5f}, {0.125f, 0.5f, 0.125f}, {0.6f, 0.6f, 0.6f}};
const K_Color kOvermapClanHighlightRgb[Overmap::kClanCount] = {
    {1.0f, 0.925f, 0.85f}, {1.0f, 0.9f, 0.9f}, {1.0f, 0.9f, 1.0f}, {0.9f, 1.0f, 0.9f}, {0.9f, 0.9f, 0.9f}};

int IsOvermapProvince(int32_t province) {
    return province >= 0 && province < Overmap::kProvinceCount;
}
int IsOvermapClan(int32_t clan) {
    return clan >= 0 && clan < Overmap::kClanCount;
}

void OnOvermapClick(ScreenControl* control, K_Screen*) {
    gOvermap.OnControlClicked(control);
}
void OnOvermapFrame(uint32_t, K_Screen*) {
    gOvermap.OnFrame();
}

} // namespace overmap_internal

using namespace overmap_internal;

// Refers to the object inside sOvermap, whose lifetime is handled by BuildOvermap and
// DestroyOvermap.
Overmap& gOvermap = sOvermap.m_Object;

Overmap::Overmap() {
    SetColorsOfType(0);
}

Overmap::~Overmap() {
    if (m_Screen) ReleaseScreen(m_Screen);
}

K_Screen* Overmap::GetScreen() const {
    return m_Screen ? ::GetScreen(m_Screen) : nullptr;
}

// Overwrites all clan colours. Enter calls it, so colours given through SetClanColor or
// SetClanHighlightColor have to be set after entering. Type 3 gets alpha 0.1 for clan colours and
// 0.25 for the rest, and its main highlight turns dark grey.
void Overmap::SetColorsOfType(int32_t type) {
    const float clanAlpha = type == kOvermapGlassType ? 0.1f : 1.0f;
    const float otherAlpha = type == kOvermapGlassType ? 0.25f : 1.0f;
    for (int32_t c = 0; c < kClanCount; ++c) {
        m_ClanColors[c] = kOvermapClanRgb[c];
        m_ClanColors[c].Set(kOvermapClanRgb[c].r, kOvermapClanRgb[c].g, kOvermapClanRgb[c].b, clanAlpha);
        m_ClanHighlightColors[c].Set(kOvermapClanHighlightRgb[c].r, kOvermapClanHighlightRgb[c].g, kOvermapClanHighlightRgb[c].b,
                                     otherAlpha);
    }
    if (type == kOvermapGlassType) m_HighlightMain.Set(0.1f, 0.1f, 0.1f, otherAlpha);
    else m_HighlightMain.Set(1.0f, 0.97f, 0.85f, otherAlpha);
    m_HighlightBorder.Set(1.0f, 0.87f, 0.25f, otherAlpha);
}

// Loads the new screen before it touches the current one, so a bad type or a failed load returns 0
// with the old map still in place.
int Overmap::Enter(int32_t type) {
    if (type < 0 || type >= kTypeCount) {
        K_ReportRefusalFormat(K_String("overmap"), -1, "map type %d is not 0..4", int(type));
        return 0;
    }
    // The overmap's textures and animations load outside every clan's category.
    const int textureCategory = SetTextureCategory(0);
    const int uvaCategory = SetUvaCategory(0);
    ScreenHandle handle = GetConsoleSeams().LoadLayout(kOvermapLayouts[type]);
    // Both categories are put back before the result is checked, so a failed load restores them
    // too.
    SetTextureCategory(textureCategory);
    SetUvaCategory(uvaCategory);
    K_Screen* screen = handle ? ::GetScreen(handle) : nullptr;
    if (!screen) {
        // A handle can exist without resolving to a screen; it still has to be released.
        if (handle) ReleaseScreen(handle);
        return 0;
    }
    if (m_Screen) {
        // The layer is emptied before the release so that it does not keep a screen whose
        // reference is gone.
        gInterface2D.GetLayer(kOvermapLayer).Clear();
        ReleaseScreen(m_Screen);
    }
    // Handle, type and colours are set before the calls below, because ShowTooltipText and
    // ResetProvinces find their controls through m_Screen and the painting uses the colours.
    m_Screen = handle;
    m_Type = type;
    SetColorsOfType(type);
    screen->m_Callbacks[kScreenClicked].control = overmap_internal::OnOvermapClick;
    screen->m_Callbacks[kScreenOnFrame].time = overmap_internal::OnOvermapFrame;
    screen->ShowAllControls();
    ShowTooltipText(0xFFFFFFFFu);
    m_bSelectionMade = 0;
    m_bTooltipsOn = 0;
    m_bSelectionStarted = 0;
    ResetProvinces();
    ScreenLayer& layer = gInterface2D.GetLayer(kOvermapLayer);
    layer.Clear();
    layer.PushScreen(m_Screen);
    gInterface2D.SetActiveLayer(kOvermapLayer);
    gInterface2D.m_bConsoleActive = 0;
    return 1;
}

void Overmap::Exit() {
    // Only a map that was entered hands the game layer back: an unmatched exit would switch
    // the console on over whatever layer is showing.
    if (!m_Screen) return;
    m_bSelectionStarted = 0;
    // Runs while the screen is still held, since repainting and disabling reach the controls
    // through it. The release therefore comes last.
    ResetProvinces();
    gInterface2D.GetLayer(kOvermapLayer).Clear();
    gInterface2D.SetActiveLayer(kOvermapGameLayer);
    gInterface2D.m_bConsoleActive = 1;
    if (m_Screen) ReleaseScreen(m_Screen);
    m_Screen = nullptr;
}

// Discards every owner, tooltip and enabled flag set during play and takes owner and control from
// the database again, then repaints.
void Overmap::ResetProvinces() {
    for (int32_t i = 0; i < kProvinceCount; ++i) {
        Province& p = m_Provinces[i];
        p = Province();
        const Data_Provinces* row = gDatLoader.FindProvincesRecord(i);
        // A province without its row, or whose row names no clan, stays unused.
        if (!row) continue;
        // The owner is used directly as an index into the clan colour tables, so a value outside
        // 0..4 must not get into a province.
        if (!IsOvermapClan(row->m_Open4)) {
            K_ReportRefusalFormat(K_String("Data_Provinces"), -1, "province %d: owner %d is not 0..4", int(i),
                                  int(row->m_Open4));
            continue;
        }
        p.m_Owner = row->m_Open4;
        p.m_ControlId = row->m_Open5;
    }
    UpdateProvinces();
}

void Overmap::UpdateProvinces() {
    if (!GetScreen()) return;
    for (int32_t i = 0; i < kProvinceCount; ++i) UpdateProvince(i);
}

// Gives null without a screen, for a province out of range, for a negative control id or when the
// screen lacks the control. Paint and UpdateProvince rely on this single check.
ScreenControl* Overmap::ControlOf(int32_t province) const {
    K_Screen* screen = GetScreen();
    if (!screen || !IsOvermapProvince(province) || m_Provinces[province].m_ControlId < 0) return nullptr;
    return screen->FindControl(uint32_t(m_Provinces[province].m_ControlId));
}

// The look is recorded only when the province has a control, so GetLook returns what was last
// painted, not what was last asked for.
void Overmap::Paint(int32_t province, const K_Color& whole, const K_Color& firstPart) {
    ScreenControl* control = ControlOf(province);
    if (!control) return;
    m_Looks[province].m_Whole = whole;
    m_Looks[province].m_FirstPart = firstPart;
    // Per-vertex colours of this instance: the province models may share their meshes.
    if (auto* model = dynamic_cast<ScreenModel*>(control)) {
        model->m_Element.m_Model.SetDiffuseColor(1, whole);
        // The second colour goes to the model's first child, if it has one; the whole model is
        // coloured before it so that this part keeps its own colour.
        if (ModelInstance* first = model->m_Element.m_Model.GetChildInstance(0)) first->SetDiffuseColor(1, firstPart);
    }
}

// Returns 0 only for a bad index. A valid province without a control counts as success, which lets
// EnableProvince store its flag with no map up.
int Overmap::UpdateProvince(int32_t province) {
    if (!IsOvermapProvince(province)) return 0;
    ScreenControl* control = ControlOf(province);
    if (!control) return 1;
    const Province& p = m_Provinces[province];
    // The pale highlight colour covers the whole model and the strong clan colour its first part.
    Paint(province, m_ClanHighlightColors[p.m_Owner], m_ClanColors[p.m_Owner]);
    K_Screen* screen = GetScreen();
    if (p.m_bEnabled) screen->EnableControlObject(control);
    else screen->DisableControlObject(control);
    return 1;
}

int Overmap::HighlightProvince(int32_t province) {
    if (!IsOvermapProvince(province)) return 0;
    Paint(province, m_HighlightMain, m_HighlightBorder);
    return 1;
}

// Restores the owner's colours but, unlike UpdateProvince, leaves the control's enabled state
// alone. OnFrame can thus call it for each unhovered province.
int Overmap::UnhighlightProvince(int32_t province) {
    if (!IsOvermapProvince(province)) return 0;
    const Province& p = m_Provinces[province];
    Paint(province, m_ClanHighlightColors[p.m_Owner], m_ClanColors[p.m_Owner]);
    return 1;
}

// Nothing is repainted here: the new colour shows after UpdateProvince, or when a later OnFrame
// repaints the province.
int Overmap::SetProvinceOwner(int32_t province, int32_t owner) {
    if (!IsOvermapProvince(province) || !IsOvermapClan(owner)) return 0;
    m_Provinces[province].m_Owner = owner;
    return 1;
}

int32_t Overmap::GetProvinceOwner(int32_t province) const {
    return IsOvermapProvince(province) ? m_Provinces[province].m_Owner : -1;
}

// The text is not checked here. OnFrame shows the default text when the id is negative or not in
// the screen's table.
int Overmap::SetProvinceTooltip(int32_t province, int32_t text) {
    if (!IsOvermapProvince(province)) return 0;
    m_Provinces[province].m_Tooltip = text;
    return 1;
}

int32_t Overmap::GetProvinceTooltip(int32_t province) const {
    return IsOvermapProvince(province) ? m_Provinces[province].m_Tooltip : -1;
}

int Overmap::EnableProvince(int32_t province) {
    if (!IsOvermapProvince(province)) return 0;
    m_Provinces[province].m_bEnabled = 1;
    return UpdateProvince(province);
}

int Overmap::DisableProvince(int32_t province) {
    if (!IsOvermapProvince(province)) return 0;
    m_Provinces[province].m_bEnabled = 0;
    return UpdateProvince(province);
}

int Overmap::IsProvinceEnabled(int32_t province) const {
    return IsOvermapProvince(province) ? m_Provinces[province].m_bEnabled : 0;
}

// Sets every province's flag even without a screen. The controls are chosen by their layout id
// range, not through the provinces' control ids.
void Overmap::SetAllProvincesEnabled(int on) {
    for (Province& p : m_Provinces) p.m_bEnabled = on ? 1 : 0;
    K_Screen* screen = GetScreen();
    if (!screen) return;
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext) {
        ScreenControl* control = node->m_Data;
        if (!control || control->m_LayoutId < kFirstProvinceControl || control->m_LayoutId > kLastProvinceControl)
            continue;
        if (on) screen->EnableControlObject(control);
        else screen->DisableControlObject(control);
    }
    // Nothing takes clicks any more, not even a control outside the province ids.
    if (!on) screen->DisableAllControls();
}

// Points into the live table, so the contents change with later setters and with ResetProvinces.
const Overmap::Province* Overmap::GetProvince(int32_t province) const {
    return IsOvermapProvince(province) ? &m_Provinces[province] : nullptr;
}

const Overmap::Look* Overmap::GetLook(int32_t province) const {
    return IsOvermapProvince(province) ? &m_Looks[province] : nullptr;
}

// Affects later painting only, and lasts until SetColorsOfType runs at the next Enter.
int Overmap::SetClanColor(int32_t clan, const K_Color& colour) {
    if (!IsOvermapClan(clan)) return 0;
    m_ClanColors[clan] = colour;
    return 1;
}

int Overmap::SetClanHighlightColor(int32_t clan, const K_Color& colour) {
    if (!IsOvermapClan(clan)) return 0;
    m_ClanHighlightColors[clan] = colour;
    return 1;
}

int Overmap::GetClanColor(int32_t clan, K_Color& out) const {
    if (!IsOvermapClan(clan)) return 0;
    out = m_ClanColors[clan];
    return 1;
}

int Overmap::GetClanHighlightColor(int32_t clan, K_Color& out) const {
    if (!IsOvermapClan(clan)) return 0;
    out = m_ClanHighlightColors[clan];
    return 1;
}

// Also turns on the hover texts. OnControlClicked leaves the selection running, so a further click
// replaces the earlier pick.
void Overmap::StartSelection() {
    m_bTooltipsOn = 1;
    m_bSelectionStarted = 1;
    // A pick belongs to the selection it ends: a new selection waits for a new click.
    m_bSelectionMade = 0;
}

// Types 0..2 number their controls in one run from kFirstProvinceControl. Types 3 and 4 cover
// provinces 36..46 with scattered ids: 710 is 38, and 723 gives 723 - 722 + 39 = 40. Any other id
// or type gives -1.
int32_t Overmap::ProvinceOfControl(int32_t type, uint32_t layoutId) {
    if (type >= 0 && type <= 2) {
        if (layoutId >= kFirstProvinceControl && layoutId <= kLastProvinceControl)
            return int32_t(layoutId - kFirstProvinceControl);
        return -1;
    }
    if (type == 3 || type == 4) {
        if (layoutId == 720) return 36;
        if (layoutId == 721) return 37;
        if (layoutId == 710) return 38;
        if (layoutId >= 722 && layoutId <= 729) return int32_t(layoutId - 722 + 39);
    }
    return -1;
}

void Overmap::OnControlClicked(ScreenControl* pControl) {
    if (!m_bSelectionStarted) return;
    // Once a selection has started, the sound plays for every click, even one that hits no
    // province.
    GetInGameMenuSeams().PlayClickSound();
    if (!pControl) return;
    const int32_t province = ProvinceOfControl(m_Type, pControl->m_LayoutId);
    // A click elsewhere leaves an earlier pick and its flag untouched.
    if (province < 0) return;
    m_Selection = province;
    m_bSelectionMade = 1;
}

// The id 0xFFFFFFFF stands for no text and blanks the label, as does a screen without a text
// table.
void Overmap::ShowTooltipText(uint32_t textId) {
    K_Screen* screen = GetScreen();
    auto* label = screen ? dynamic_cast<ScreenLabel*>(screen->FindControl(kTooltipLabel)) : nullptr;
    if (!label) return;
    K_String text;
    K_TextTable* table = screen->m_TextTable ? K_GetTextTable(screen->m_TextTable) : nullptr;
    if (table && textId != 0xFFFFFFFFu) table->GetText(text, textId);
    label->SetText(text);
}

void Overmap::OnFrame() {
    K_Screen* screen = GetScreen();
    if (!screen) return;
    // Blanks the label first, so it stays empty while tooltips are off.
    ShowTooltipText(0xFFFFFFFFu);
    if (!m_bTooltipsOn) return;
    K_TextTable* table = screen->m_TextTable ? K_GetTextTable(screen->m_TextTable) : nullptr;
    // Stays in force when no province is hovered, or when the hovered one has no usable text.
    uint32_t shown = kDefaultTooltipText;
    for (auto* node = screen->m_All.GetHeadNode(); node; node = node->m_pNext) {
        ScreenControl* control = node->m_Data;
        if (!control || control->m_LayoutId < kFirstProvinceControl || control->m_LayoutId > kLastProvinceControl)
            continue;
        const int32_t province = int32_t(control->m_LayoutId - kFirstProvinceControl);
        if (screen->m_pHovered == control) {
            // Each frame paints the hovered province highlighted and the others in their owner's
            // colours, so a highlight goes away by itself when the pointer moves on.
            HighlightProvince(province);
            const int32_t tip = m_Provinces[province].m_Tooltip;
            // The entry is looked up before it is chosen, so an unknown id keeps the default text.
            if (table && tip >= 0 && table->FindEntry(uint32_t(tip))) shown = uint32_t(tip);
        } else {
            UnhighlightProvince(province);
        }
    }
    ShowTooltipText(shown);
}

namespace overmap_globals {
// The constructor only fills in colours; no screen is loaded until Enter.
void BuildOvermap() {
    BuildGlobalSlot<Overmap, sOvermap>();
}
// The destructor releases a screen that is still held if Exit was never called.
void DestroyOvermap() {
    DestroyGlobalSlot<Overmap, sOvermap>();
}
} // namespace overmap_globals
