// The console's state and life cycle, its command card and the commands its buttons write.
#include "interface/Console.h"
#include "interface/HelpPages.h"

#include "K_Input/K_Input.h"
#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/CrypManager.h"
#include "buildings/DockingManager.h"
#include "buildings/GameSetup.h"
#include "buildings/KeepManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatLoader.h"
#include "database/Data_Economy.h"
#include "interface/Cursors.h"
#include "interface/Interface2D.h"
#include "interface/ConsoleInfoPanel.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "interface/WidgetOrder.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_String.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "render/GameCamera.h"
#include "render/MiniMap.h"
#include "render/UnitPortraits.h"
#include "screens/ScreenButton.h"
#include "screens/ScreenCheckBox.h"
#include "screens/ScreenImage.h"
#include "screens/ScreenLabel.h"
#include "screens/ScreenMeter.h"
#include "screens/ScreenTooltip.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/UnitTechniques.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>

namespace console_internal {

ConsoleSeams sDefaultConsoleSeams;
// SetConsoleSeams turns null into the default object, so GetConsoleSeams can dereference this
// pointer without a test.
ConsoleSeams* sConsoleSeams = &sDefaultConsoleSeams;

// The four clan layouts (types 1..4).
const Console::ClanLayout kLayouts[4] = {
    {4,
     {0.864f, 0.93f, 0.238f, 0.291f, 0.343f, 0.396f, 0.55f, 0.602f, 0.655f, 0.708f, 0.18f, 0.72f},
     762, 774, 775, 789, 884, 886, 183, 876,
     {{0, 3}, {1, 1}, {0, 1}, {0, 7}, {0, 6}, {1, 3}, {0, 0}, {0, 5}, {0, 4}, {0, 2}, {1, 2},
      {1, 0}, {1, 4}}},
    {90,
     {0.872f, 0.938f, 0.234f, 0.287f, 0.339f, 0.392f, 0.554f, 0.606f, 0.659f, 0.713f, 0.18f, 0.72f},
     790, 802, 803, 817, 890, 892, 694, 880,
     {{0, 3}, {1, 1}, {1, 3}, {0, 5}, {0, 7}, {0, 0}, {0, 2}, {0, 4}, {0, 1}, {0, 6}, {1, 2},
      {1, 0}, {1, 4}}},
    {30,
     {0.864f, 0.93f, 0.228f, 0.281f, 0.333f, 0.386f, 0.563f, 0.615f, 0.668f, 0.722f, 0.18f, 0.72f},
     818, 829, 830, 844, 887, 889, 354, 878,
     {{1, 1}, {0, 2}, {0, 5}, {0, 1}, {1, 3}, {0, 0}, {0, 4}, {1, 2}, {0, 3}, {0, 6}, {1, 0},
      {1, 4}, {0, 0}}},
    {114,
     {0.864f, 0.93f, 0.238f, 0.291f, 0.343f, 0.396f, 0.55f, 0.602f, 0.655f, 0.709f, 0.18f, 0.72f},
     845, 856, 857, 871, 893, 895, 695, 882,
     {{0, 2}, {0, 6}, {0, 1}, {1, 3}, {0, 0}, {0, 3}, {0, 5}, {1, 2}, {1, 1}, {1, 0}, {1, 4},
      {0, 4}, {0, 0}}},
};

// Controls placed at set-up: id, row, column, x and y offsets.
struct GridPlace {
    // Row 0..1 and column 0..7 pick a position from the clan layout through RowY and ColumnX, and
    // the offsets are added to it. With clan type 1, {254, 0, 4, 0, 0.0556f} lands at x 0.55 and y
    // 0.864 + 0.0556 = 0.9196.
    int16_t m_Id;
    int8_t m_Row, m_Column;
    float m_Dx, m_Dy;
};
// Several ids share one cell, such as 50, 57, 60, 61, 64 and 99 at row 1, column 6. A card that
// uses a cell therefore relies on ClearCard having hidden what the card before it left there.
const GridPlace kGridPlaces[] = {
    {50, 1, 6, 0, 0},       {64, 1, 6, 0, 0},       {65, 1, 7, 0, 0},      {67, 0, 4, 0, 0},
    {68, 0, 5, 0, 0},       {69, 0, 6, 0, 0},       {70, 0, 7, 0, 0},      {71, 1, 4, 0, 0},
    {72, 1, 5, 0, 0},       {254, 0, 4, 0, 0.0556f}, {255, 0, 5, 0, 0.0556f}, {256, 0, 6, 0, 0.0556f},
    {257, 0, 7, 0, 0.0556f}, {258, 1, 4, 0, 0.0556f}, {259, 1, 5, 0, 0.0556f}, {96, 0, 7, 0.054f, 0.04f},
    {97, 0, 0, -0.0206f, 0.04f}, {163, 0, 1, 0, 0.03f}, {165, 1, 1, 0, 0.03f}, {164, 1, 1, 0, 0.03f},
    {6, 0, 0, 0, 0},        {44, 1, 0, 0, 0},       {45, 1, 0, 0, 0},      {5, 0, 4, 0, 0},
    {167, 0, 1, 0, 0.002f}, {171, 1, 1, 0, 0.002f}, {166, 1, 1, 0, 0.002f}, {100, 1, 4, 0, 0},
    {61, 1, 6, 0, 0},       {60, 1, 6, 0, 0},       {182, 1, 0, 0, 0},     {40, 1, 4, 0, 0},
    {174, 1, 5, 0, 0},      {56, 1, 7, 0, 0},       {58, 1, 7, 0, 0},      {57, 1, 6, 0, 0},
    {168, 0, 5, 0, 0},      {75, 0, 5, 0, 0},       {98, 0, 6, 0, 0},      {66, 0, 7, 0, 0},
    {59, 1, 5, 0, 0},       {99, 1, 6, 0, 0},       {63, 1, 7, 0, 0},
};

// The controls of the building card that the page hides when it closes (besides the research
// buttons and the expansion button).
const int16_t kBuildingCardIds[] = {163, 164, 165, 6,   44,  45,  5,   167, 171, 166, 100,
                                    61,  60,  182, 40,  174, 56,  58,  57,  168, 67,  68,
                                    69,  70,  71,  72,  254, 255, 256, 257, 258, 259, 595,
                                    510, 511, 512};
// The single-unit card's six buttons.
const int16_t kUnitButtons[] = {75, 98, 66, 59, 99, 63};

int32_t ConsoleLocalPlayer() {
    return gPlayerManager.GetLocalPlayerId();
}

int IdInRange(int32_t id, int32_t first, int32_t last) {
    return id >= first && id <= last;
}

// Both ends of the range count. With no layout bound there is no range, and the answer is 0.
int IsBuildButton(int32_t id) {
    const Console::ClanLayout* p = Console::GetState().m_pLayout;
    return p && IdInRange(id, p->m_BuildFirst, p->m_BuildLast);
}

// The expansion range counts only in an expansion game, the same condition under which
// BuildClanLayout collects those buttons into m_ResearchButtons.
int IsResearchButton(int32_t id) {
    const Console::State& s = Console::GetState();
    const Console::ClanLayout* p = s.m_pLayout;
    if (!p) return 0;
    return IdInRange(id, p->m_ResearchFirst, p->m_ResearchLast) ||
           (s.m_bExpansion && IdInRange(id, p->m_ExpansionFirst, p->m_ExpansionLast));
}

void PlayClanSound(int32_t kind) {
    GetInterfaceSeams().PlayClanSound(ConsoleLocalPlayer(), kind);
}

int IsGamePaused() {
    return gGameTimer.IsPaused() != 0;
}

// Any following ends before the new target is set, so that the jump replaces the follow instead of
// competing with it.
void MoveCameraTo(float x, float y) {
    gGameCamera.StopFollowing();
    gGameCamera.SetTarget(x, y);
}

// The pictures the card remembers, so that each is set only when it changes.
void ForgetCardPictures() {
    Console::State& s = Console::GetState();
    // Null differs from any real picture, so the next SetPictureOnce for each of these controls
    // sets its picture again. This is needed after a new layout is loaded, whose controls have not
    // yet been given the remembered pictures.
    for (UvAnimHandle& picture : s.m_PortraitPictures) picture = nullptr;
    for (UvAnimHandle& picture : s.m_GearPictures) picture = nullptr;
    for (UvAnimHandle& picture : s.m_WorkPictures) picture = nullptr;
}

// Puts a picture on a label, button or image only when it differs from the one remembered for
// that control.
void SetPictureOnce(int32_t id, UvAnimHandle picture, UvAnimHandle& remembered) {
    if (picture == remembered) return;
    // Remembered before the control is looked up: when the control is missing or of another kind,
    // the same picture is not tried again until the memory is cleared to null.
    remembered = picture;
    ScreenControl* pControl = Console::GetControl(id);
    if (auto* pLabel = dynamic_cast<ScreenLabel*>(pControl)) pLabel->SetAnimation(picture);
    else if (auto* pImage = dynamic_cast<ScreenImage*>(pControl)) pImage->SetAnimation(picture);
}

// The screen callbacks.
void OnClickedCallback(ScreenControl* pControl, K_Screen*) {
    Console::OnButtonClicked(pControl);
}
void OnPressedCallback(ScreenControl* pControl, K_Screen*) {
    Console::OnButtonPressed(pControl);
}
void OnReleasedCallback(ScreenControl* pControl, K_Screen*) {
    Console::OnButtonReleased(pControl);
}
void OnValueChangedCallback(ScreenControl* pControl, K_Screen*) {
    Console::OnListChanged(pControl);
}
void OnItemListClickedCallback(ScreenControl* pControl, K_Screen*) {
    Console::OnItemListClicked(pControl);
}
void OnHintShownCallback(ScreenElement*, ScreenControl* pHovered, K_Screen*) {
    Console::OnHintShown(pHovered);
}
void OnHintHiddenCallback(ScreenElement*, ScreenControl*, K_Screen*) {
    Console::OnHintHidden();
}
void OnFrameCallback(uint32_t time, K_Screen*) {
    Console::Update(time);
    Console::UpdateTooltips(time);
}
void OnBeforeDrawCallback(uint32_t, K_Screen*) {
    Console::DrawSelectionBox();
}
void OnAfterDrawCallback(uint32_t, K_Screen*) {
    // These three are drawn by the console itself after the screen, so a hidden layer has to be
    // tested here as well.
    if (gInterface2D.GetLayer(0).IsHidden()) return;
    Console::DrawMinimap();
    Console::DrawCameraFrame();
    Console::DrawDefeatedMarks();
}
void OnLeftDownCallback(float x, float y, uint32_t mods, K_Screen*) {
    Console::OnLeftDown(x, y, mods);
}
void OnLeftUpCallback(float x, float y, uint32_t mods, K_Screen*) {
    Console::OnLeftUp(x, y, mods);
}
void OnRightDownCallback(float x, float y, uint32_t mods, K_Screen*) {
    Console::OnRightDown(x, y, mods);
}
void OnRightDoubleClickCallback(float x, float y, uint32_t mods, K_Screen*) {
    Console::OnRightDoubleClick(x, y, mods);
}
void OnMouseMoveCallback(float x, float y, uint32_t mods, K_Screen*) {
    Console::OnMouseMove(x, y, mods);
}

// Binds the marker records to their controls and frees them.
void ResetMarkers() {
    Console::State& s = Console::GetState();
    for (int32_t i = 0; i < Console::kMarkerCount; ++i) {
        Console::Marker* sets[4] = {&s.m_Pings[i], &s.m_Alerts[i], &s.m_BuildingAlerts[i], &s.m_ObjectMarkers[i]};
        for (int32_t set = 0; set < 4; ++set) {
            // Pings take ids from 7, alerts from 16, building alerts from 24 and object markers
            // from 32. For set 1 and i = 2 that is 8 + 8 * 1 + 2 = 18. Id 15 lies between the
            // first two ranges and belongs to m_FightHere below.
            sets[set]->m_Id = (set == 0 ? 7 : 8 + 8 * set) + i;
            sets[set]->m_bInUse = 0;
            sets[set]->m_Start = 0;
            sets[set]->m_Buildings.RemoveAll();
        }
    }
    s.m_LookHere.m_Id = 41;
    s.m_FightHere.m_Id = 15;
    for (Console::Marker* p : {&s.m_LookHere, &s.m_FightHere}) {
        p->m_bInUse = 0;
        p->m_Start = 0;
    }
    s.m_NextAlert = 0;
    s.m_bMinimapDrag = 0;
}

} // namespace console_internal
using namespace console_internal;

ConsoleSeams::~ConsoleSeams() = default;

// Returns null for an id without a row or a row without a file name. BuildClanLayout then stops
// with neither a screen nor a layout bound.
ScreenHandle ConsoleSeams::LoadLayout(int32_t screenId) {
    const Data_Screens* pRow = gDatLoader.FindScreensRecord(screenId);
    if (!pRow || pRow->m_FileName.IsEmpty()) return nullptr;
    // Layouts are members of the interface archives, named as the row names them.
    return LoadScreen(pRow->m_FileName);
}

// The object is pointed at, not owned, so the caller keeps it alive until it installs another one
// or passes null.
void SetConsoleSeams(ConsoleSeams* pSeams) {
    sConsoleSeams = pSeams ? pSeams : &sDefaultConsoleSeams;
}

ConsoleSeams& GetConsoleSeams() {
    return *sConsoleSeams;
}

namespace Console {

// The build card picks one of the first three for a button: white when it can be built and paid
// for, the same white at 0.4 alpha when only the resources are lacking, and dark grey when it
// cannot be built at all.
const K_Color kAvailable(1.0f, 1.0f, 1.0f, 1.0f);
const K_Color kUnaffordable(1.0f, 1.0f, 1.0f, 0.4f);
const K_Color kUnavailable(0.35f, 0.35f, 0.35f, 0.7f);
const K_Color kResearchHighlight(0.5f, 0.5f, 0.5f, 1.0f);

State::State() = default;

State& GetState() {
    // Made on the first call, so the state exists whenever it is first asked for, and the free
    // functions of the console all share this one object.
    static State s_State;
    return s_State;
}

// Types 1..4 map to array entries 0..3. Any other type, including the 0 that LayoutTypeOfClan
// gives for an unknown clan, yields null.
const ClanLayout* GetClanLayout(int32_t type) {
    return type >= 1 && type <= 4 ? &kLayouts[type - 1] : nullptr;
}

// The layout order is not the clan order: clan 2 uses layout 3 and clan 3 uses layout 2, so a clan
// number must not be passed where a layout type is wanted.
int32_t LayoutTypeOfClan(int32_t clan) {
    switch (clan) {
    case 0: return 1;
    case 3: return 2;
    case 2: return 3;
    case 5: return 4;
    default: return 0;
    }
}

// Gives the control type an id must have to be used here; by the casts elsewhere 0 is an image, 1
// a button, 2 a label, 7 a check box and 10 a meter. -1 means the console does not use the id, and
// SetUpScreen then never looks it up. The first matching range wins, so an id added to a later
// test has no effect if an earlier one already covers it.
int32_t RoleType(int32_t id) {
    if (id < 0 || id >= kControlIdCount) return -1;
    // The always-shown controls are only shown: the layout makes them what it likes (the demo's
    // are the panel's backdrop pictures).
    if (IdInRange(id, 696, 701)) return kAnyControlType;
    // Markers on the minimap, portrait markers, pictures, the camera-turn mark, the focus markers.
    if (IdInRange(id, 7, 41) || IdInRange(id, 79, 95) || IdInRange(id, 738, 745) ||
        id == 5 || id == 6 || id == kTurnMark || id == 44 || id == 45 || id == 40)
        return 0;
    if (id == 73 || id == kPausedLook) return 0;
    if (IdInRange(id, 710, 729)) return 0; // the yin and yang pips
    if (IdInRange(id, 2, 4)) return 0;     // the chat panel's backdrop and headers
    // The chat panel's rows: names, teams, swatches, mute and recipient boxes; its selector,
    // chat-sound box and the further panel control.
    if (IdInRange(id, 153, 160) || IdInRange(id, 101, 108)) return 2;
    if (IdInRange(id, 117, 124)) return 0;
    if (IdInRange(id, 133, 149)) return 7;
    if (id == 152) return 9;
    if (id == 489) return kAnyControlType;
    if (IdInRange(id, 125, 132) || id == 162 || IdInRange(id, 166, 168) || IdInRange(id, 170, 174)) return 2;
    if (IdInRange(id, 163, 165) || IdInRange(id, 254, 259) || IdInRange(id, 746, 761)) return 10;
    if (id == 100) return 7;
    // Buttons: the card's, the panel's, the keep's, the portraits', the clans' ranges.
    if (IdInRange(id, 46, 72) || IdInRange(id, 74, 78) || IdInRange(id, 96, 99) || id == 161 ||
        id == 182 || id == 183 || id == 354 || id == 694 || id == 695 || IdInRange(id, 510, 512) ||
        id == 595 || IdInRange(id, 702, 737) || IdInRange(id, 762, 895))
        return 1;
    return -1;
}

// ---- Controls ----

K_Screen* GetScreen() {
    return ::GetScreen(GetState().m_Screen);
}

// An id outside the table gives null, so the -1 that a data row may hold for a missing button can
// be passed straight in.
ScreenControlHandle GetHandle(int32_t id) {
    return id >= 0 && id < kControlIdCount ? GetState().m_Controls[id] : nullptr;
}

// Null when the id has no handle or no screen is bound. A dynamic_cast of null is null too, so
// callers can cast the result and test once.
ScreenControl* GetControl(int32_t id) {
    ScreenControlHandle handle = GetHandle(id);
    K_Screen* pScreen = GetScreen();
    return handle && pScreen ? pScreen->GetControl(handle) : nullptr;
}

// With enable 0 the control is shown but its enabled state is left as it was, not switched off.
// After a Hide that means visible and inert; ShowTransform, whose button may still be enabled,
// calls DisableControl itself.
void Show(int32_t id, int enable) {
    ScreenControlHandle handle = GetHandle(id);
    K_Screen* pScreen = GetScreen();
    if (!handle || !pScreen) return;
    pScreen->ShowControl(handle);
    if (enable) pScreen->EnableControl(handle);
}

// Hiding also disables, so a later Show has to be asked to enable the control before it can be
// used again.
void Hide(int32_t id) {
    ScreenControlHandle handle = GetHandle(id);
    K_Screen* pScreen = GetScreen();
    if (!handle || !pScreen) return;
    pScreen->HideControl(handle);
    pScreen->DisableControl(handle);
}

void Place(int32_t id, float x, float y) {
    if (ScreenControl* pControl = GetControl(id)) pControl->SetPosition(x, y);
}

// The layout's position array holds the two row heights first and the eight column positions after
// them, so column 4 is entry 6, or 0.55 for type 1. A bad column or no layout gives 0.
float ColumnX(int32_t column) {
    const ClanLayout* p = GetState().m_pLayout;
    return p && column >= 0 && column < 8 ? p->m_Positions[2 + column] : 0.0f;
}

float RowY(int32_t row) {
    const ClanLayout* p = GetState().m_pLayout;
    return p && row >= 0 && row < 2 ? p->m_Positions[row] : 0.0f;
}

namespace {

void Highlight(ScreenControlHandle handle, int on) {
    K_Screen* pScreen = GetScreen();
    if (!pScreen || !handle) return;
    if (on) pScreen->HighlightControl(handle);
    else pScreen->UnhighlightControl(handle);
}

// The handles stay in the list, since the same card goes through it again the next time it is
// shown.
void HideList(K_List<ScreenControlHandle>& list) {
    K_Screen* pScreen = GetScreen();
    if (!pScreen) return;
    for (auto* node = list.GetHeadNode(); node; node = node->m_pNext) {
        pScreen->HideControl(node->m_Data);
        pScreen->DisableControl(node->m_Data);
    }
}

// Only forgets handles and pointers; nothing is hidden or released. Code that still has to hide
// controls, such as ClearCard, must run before it.
void ForgetControls() {
    State& s = GetState();
    for (ScreenControlHandle& handle : s.m_Controls) handle = nullptr;
    s.m_BuildButtons.RemoveAll();
    s.m_ResearchButtons.RemoveAll();
    s.m_AlwaysVisible.RemoveAll();
    s.m_pStatusLine = nullptr;
    for (ScreenElement*& p : s.m_pPanelBoxes) p = nullptr;
}

int32_t LayoutLevel(int32_t player) {
    return player >= 0 && player < int32_t(kGameSetupSlotCount) ? int32_t(gGameSetup.m_PlayerValues[player]) : 0;
}

int32_t RequiredLevel(const Data_Buildings* pRow) {
    return GetState().m_bExpansion ? pRow->m_AIRequiredCountExpansion : pRow->m_AIRequiredCount;
}

// ShowBuildCard leaves a button hidden when this fails. CanBuild makes the same comparison, along
// with checks that merely grey the button.
int LevelReaches(int32_t type) {
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type);
    return pRow && LayoutLevel(ConsoleLocalPlayer()) >= RequiredLevel(pRow);
}

} // namespace

// ---- Life cycle ----

void SetGame(int32_t sessionMode, int expansion) {
    State& s = GetState();
    // Both values are read while the layout is built, for the research lists, the sub-screens and
    // the chat panel, so they have to be set before Build.
    s.m_SessionMode = sessionMode;
    s.m_bExpansion = expansion ? 1 : 0;
}

ScreenHandle Build(int32_t type, int rebuild) {
    State& s = GetState();
    // In session modes 0 and 1 a screen of the same type is kept as it is, even when a rebuild is
    // asked for; a Reset, which sets m_Type to 0, forces a new one. The other modes build again on
    // each call.
    if ((s.m_SessionMode == 0 || s.m_SessionMode == 1) && type == s.m_Type) return s.m_Screen;
    if (rebuild) Reset();
    // Assigned after Reset, which clears it, so that the next call can compare against it.
    s.m_Type = type;
    gUnitPortraits.ClearPortraits(); // the layout's pictures are loaded afresh
    ForgetCardPictures();
    // The whole build, sub-screens included, runs under tag 1, the tag Reset passes to
    // ReleaseScreensByTag. The earlier tag is put back so that screens loaded later do not fall
    // under that release.
    const int32_t previousTag = SetScreenTag(1);
    ScreenHandle screen = BuildClanLayout(type);
    SetScreenTag(previousTag);
    gInterface2D.SetCursor(kCursorArrow);
    return screen;
}

ScreenHandle BuildClanLayout(int32_t n) {
    State& s = GetState();
    const ClanLayout* pLayout = GetClanLayout(n);
    // A layout built over another leaves none of the other's handles behind.
    ForgetControls();
    // Unbound before anything can fail: if the type is unknown or the load fails, GetScreen and
    // GetControl return null and the helpers above do nothing.
    s.m_Screen = nullptr;
    s.m_pLayout = nullptr;
    if (!pLayout) return nullptr;
    ScreenHandle screen = GetConsoleSeams().LoadLayout(pLayout->m_ScreenId);
    if (!screen || !::GetScreen(screen)) return nullptr;
    // Bound before the set-up calls, because those take no screen argument and reach the screen
    // and the positions through the state.
    s.m_Screen = screen;
    s.m_pLayout = pLayout;
    SetUpScreen();
    // Has to follow SetUpScreen, which fills the handle table that this and the two collecting
    // calls read.
    PlaceGridControls(pLayout->m_BuildFirst, pLayout->m_BuildLast);
    CollectPanelControls(pLayout->m_ResearchFirst, pLayout->m_ResearchLast);
    if (s.m_bExpansion) CollectPanelControls(pLayout->m_ExpansionFirst, pLayout->m_ExpansionLast);
    gCursors.SelectSet(n);
    gInterface2D.SetCursor(kCursorArrow);
    // The sub-screens: the chat box, the menu (the tutorial's in mode 1 with its completion
    // screen), the confirmations, load, save, options, help, goals, notices and the playlist.
    for (int32_t slot = 0; slot < kSubScreenCount; ++slot) {
        s.m_SubScreens[slot] = nullptr;
        if (slot == 11 && s.m_SessionMode != 1) continue;
        s.m_SubScreens[slot] = GetConsoleSeams().CreateSubScreen(slot, n, s.m_SessionMode);
    }
    // The action button and the expansion button share the cell at row 1, column 0. The watchtower
    // card shows the first and the transformation card the second.
    Place(pLayout->m_ActionButton, ColumnX(0), RowY(1));
    if (s.m_bExpansion) Place(pLayout->m_ExpansionButton, ColumnX(0), RowY(1));
    // Layout type 3 alone has the controls 510..512, placed at columns 4 to 6 of the upper row,
    // over the cells of the first three hero slots.
    if (n == 3)
        for (int32_t i = 0; i < 3; ++i) Place(510 + i, ColumnX(4 + i), RowY(0));
    GetScreen()->CheckResolution();
    return screen;
}

void SetUpScreen() {
    State& s = GetState();
    K_Screen* pScreen = GetScreen();
    if (!pScreen) return;
    LoadTooltipTable();
    // The console starts with nothing visible or enabled; what the cards and panels need is shown
    // one by one afterwards. ShowAlwaysVisible must therefore come after this.
    pScreen->DisableAllControls();
    pScreen->HideAllControls();
    // Handles by role: a control of another type than its role needs counts as missing.
    for (int32_t id = 0; id < kControlIdCount; ++id) {
        const int32_t type = RoleType(id);
        if (type < 0) continue;
        ScreenControl* pControl = nullptr;
        ScreenControlHandle handle = pScreen->FindControlHandle(uint32_t(id), &pControl);
        const int typed = type == kAnyControlType || (pControl && pControl->GetType() == type);
        s.m_Controls[id] = handle && pControl && typed ? handle : nullptr;
    }
    ShowAlwaysVisible();
    static const int32_t kBoxes[4] = {0, 3, 4, 5};
    for (int32_t i = 0; i < 4; ++i) s.m_pPanelBoxes[i] = pScreen->FindElement(kBoxes[i]);
    // The information panel stacks its boxes from where the layout put them.
    for (int32_t i = 0; i < 4; ++i)
        if (const auto* pBox = dynamic_cast<const ScreenTooltip*>(s.m_pPanelBoxes[i])) {
            const float place[4] = {pBox->m_X, pBox->m_Y, pBox->m_Width, pBox->m_Height};
            for (int32_t j = 0; j < 4; ++j) s.m_PanelBox[i][j] = place[j];
        }
    s.m_pStatusLine = pScreen->FindElement(2);
    // The building card's picture falls back to the layout's own for a type without a face.
    const auto* pCardPicture = dynamic_cast<const ScreenImage*>(GetControl(6));
    s.m_CardPicture = pCardPicture ? pCardPicture->m_Picture.m_Animation : UvAnimation();
    s.m_TechniqueIconCount = 0;
    for (const GridPlace& place : kGridPlaces)
        Place(place.m_Id, ColumnX(place.m_Column) + place.m_Dx, RowY(place.m_Row) + place.m_Dy);
    // Eight portrait slots, one to a column, each a stack of controls whose ids are a base plus
    // the column. For type 1 and column 2, x is 0.343, meter 748 sits at 0.864 + 0.0556 = 0.9196
    // and meter 756 just below it at 0.9245.
    for (int32_t column = 0; column < 8; ++column) {
        const float x = ColumnX(column);
        Place(702 + column, x, RowY(0));
        Place(730 + column, x, RowY(1));
        Place(738 + column, x, RowY(1));
        Place(746 + column, x, RowY(0) + 0.0556f);
        Place(754 + column, x, RowY(0) + 0.0605f);
        Place(79 + column, x, RowY(0));
        Place(87 + column, x, RowY(0));
        Place(125 + column, x - 0.0025f, RowY(1) + 0.042f);
    }
    // Ids 7..39 are the marker controls bound in ResetMarkers, and they get the same depth as the
    // minimap control 161. Id 15 keeps the depth its layout gave it.
    for (int32_t id = 7; id <= 39; ++id)
        if (ScreenControl* pMarker = id == 15 ? nullptr : GetControl(id)) pMarker->SetDepth(0.00009f);
    CreateMinimap();
    // The chat panel's headers keep their places below the backdrop.
    ScreenControl* pBackdrop = GetControl(2);
    for (int32_t i = 0; i < 2; ++i) {
        ScreenControl* pHeader = GetControl(3 + i);
        s.m_ChatHeaderOffsets[i] = pBackdrop && pHeader ? pHeader->m_Y - pBackdrop->m_Y : 0.0f;
    }
    // The chat panel's players in network games; the profile keeps no scope: all players. Its
    // chat-sound switch sets the box and what the chat reader tests.
    if (s.m_SessionMode != 0 && s.m_SessionMode != 1) {
        Show(55);
        SetUpChatRows(ConsoleLocalPlayer(), 1);
        s.m_bChatSound = GetConsoleSeams().GetProfileChatSound() ? 1 : 0;
        FillChatPanel();
        ShowChatPanelRows(0);
    } else {
        Hide(55);
    }
    // Each newly built layout starts with all techniques allowed, so bans set by EnableTechnique
    // or restored by LoadTechniqueMask have to be applied after the build. Until the mask has its
    // size, IsTechniqueAllowed answers 0 for any id.
    s.m_TechniqueMask.Resize(kTechniqueCount);
    s.m_TechniqueMask.SetAll();
    s.m_AlertPositions.RemoveAll();
    s.m_AlertCycle = 0;
    ResetMarkers();
    // Each function goes into the member of the slot that matches its signature: time, tooltip,
    // pointer or control.
    pScreen->m_Callbacks[kScreenOnFrame].time = OnFrameCallback;
    pScreen->m_Callbacks[kScreenBeforeDraw].time = OnBeforeDrawCallback;
    pScreen->m_Callbacks[kScreenAfterDraw].time = OnAfterDrawCallback;
    pScreen->m_Callbacks[kScreenTooltipShown].tooltip = OnHintShownCallback;
    pScreen->m_Callbacks[kScreenTooltipFinished].tooltip = OnHintHiddenCallback;
    pScreen->m_Callbacks[kScreenLeftDown].pointer = OnLeftDownCallback;
    pScreen->m_Callbacks[kScreenLeftUp].pointer = OnLeftUpCallback;
    pScreen->m_Callbacks[kScreenRightDown].pointer = OnRightDownCallback;
    pScreen->m_Callbacks[kScreenRightDoubleClick].pointer = OnRightDoubleClickCallback;
    pScreen->m_Callbacks[kScreenMouseMove].pointer = OnMouseMoveCallback;
    pScreen->m_Callbacks[kScreenClicked].control = OnClickedCallback;
    pScreen->m_Callbacks[kScreenPressed].control = OnPressedCallback;
    pScreen->m_Callbacks[kScreenReleased].control = OnReleasedCallback;
    pScreen->m_Callbacks[kScreenValueChanged].control = OnValueChangedCallback;
    pScreen->m_Callbacks[kScreenItemListClicked].control = OnItemListClickedCallback;
}

void PlaceGridControls(int32_t first, int32_t last) {
    State& s = GetState();
    if (!s.m_pLayout) return;
    for (int32_t id = first; id <= last; ++id) {
        ScreenControlHandle handle = GetHandle(id);
        if (!handle) continue;
        // The cell table is indexed from the first build button. In type 1 the range starts at
        // 762, so id 764 has index 2 and cell {0, 1}: row 0, column 1, placed at 0.291, 0.864. A
        // button past the thirteen cells keeps the layout's place but still joins the list.
        const int32_t index = id - s.m_pLayout->m_BuildFirst;
        if (index >= 0 && index < 13) {
            const uint8_t* cell = s.m_pLayout->m_Cells[index];
            Place(id, ColumnX(cell[1]), RowY(cell[0]));
        }
        s.m_BuildButtons.AddTail(handle);
    }
}

// Adds to the list without clearing it, since an expansion game calls it a second time for the
// expansion range. ForgetControls empties the list before a build.
void CollectPanelControls(int32_t first, int32_t last) {
    State& s = GetState();
    for (int32_t id = first; id <= last; ++id)
        if (ScreenControlHandle handle = GetHandle(id)) s.m_ResearchButtons.AddTail(handle);
}

void ShowAlwaysVisible() {
    State& s = GetState();
    for (int32_t id = 696; id <= 701; ++id) {
        ScreenControlHandle handle = GetHandle(id);
        if (!handle) continue;
        Show(id);
        s.m_AlwaysVisible.AddTail(handle);
    }
}

void CreateMinimap() {
    ScreenControl* pControl = GetControl(161);
    K_Screen* pScreen = GetScreen();
    if (!pControl || !pScreen) return;
    Show(161);
    pControl->SetDepth(0.00009f);
    int32_t width = 0, height = 0;
    GetInterfaceSeams().GetDisplaySize(&width, &height);
    // The control's width is a fraction of the display, turned here into whole pixels: 0.2 of a
    // display 1024 wide is 204.8, cut to 204. A width that comes out as 0 creates no map.
    const int drawn = int(pControl->m_Width * float(width));
    // The textures need a rasterizer; the terrain is the level's.
    if (drawn > 0 && Rasterizer::IsReady()) gMiniMap.Create(gGameSetup.m_LevelFile, drawn, nullptr);
}

void Reset() {
    State& s = GetState();
    // Must come first: it hides controls through the handles, the lists and the screen that the
    // next lines forget.
    ClearCard();
    ForgetControls();
    s.m_Screen = nullptr;
    for (ScreenHandle& sub : s.m_SubScreens) sub = nullptr;
    s.m_pLayout = nullptr;
    s.m_bSaveLoadEnabled = 1;
    s.m_Type = 0;
    s.m_Page = kPageNone;
    s.m_InfoKind = 0;
    s.m_InfoUnit = 0xFFFF;
    s.m_InfoBuilding = 0xFFFFFFFF;
    s.m_pInfoObject = nullptr;
    s.m_PortraitOffset = 0;
    ForgetCardPictures();
    s.m_CardBuilding = 0xFFFFFFFF;
    s.m_bPlaceResearch = 0;
    s.m_bDemolishPending = 0;
    s.m_bChatShown = 0;
    s.m_bChatSliding = 0;
    s.m_ChatSlideStart = 0;
    for (int32_t& value : s.m_Shown) value = -1;
    s.m_Pips[0] = s.m_Pips[1] = -1;
    s.m_bDemolishEnabled = 1;
    s.m_bMinimapInputEnabled = 1;
    s.m_TechniqueMask.Free();
    s.m_Now = 0;
    s.m_ChatRows = 0;
    for (int32_t& row : s.m_SlotChatRow) row = -1;
    s.m_ChatSelector = 1;
    s.m_ChatLocalSlot = -1;
    s.m_bChatSound = 0;
    s.m_bPausedBeforeMenu = 0;
    s.m_bResumeGame = 0;
    s.m_bChatWasShown = 0;
    for (int32_t& paused : s.m_bPausedByShow) paused = 0;
    // Released after the state has let go of its handles, so nothing in the state still names a
    // screen that is gone. The tag covers the main screen and the sub-screens loaded during Build.
    ReleaseScreensByTag(1);
    HelpPages::Forget();
    s.m_AlertPositions.RemoveAll();
    s.m_AlertCycle = 0;
    ResetMarkers();
}

// ---- Script switches ----

void EnableSaveLoad(int flag) {
    GetState().m_bSaveLoadEnabled = flag ? 1 : 0;
}

void EnableDemolish(int flag) {
    GetState().m_bDemolishEnabled = flag ? 1 : 0;
}

void EnableMinimapInput(int flag) {
    GetState().m_bMinimapInputEnabled = flag ? 1 : 0;
}

void EnableTechnique(int32_t id, int flag) {
    K_BitArray& mask = GetState().m_TechniqueMask;
    // The id is tested for being negative before the casts, which would turn it into a large
    // number. The mask's own size is tested too, because it is freed by Reset and has no bits
    // until a layout is built.
    if (id < 0 || uint32_t(id) >= kTechniqueCount || uint32_t(id) >= mask.GetBitCount()) {
        K_ReportRefusalFormat(K_String("EnableTechnique"), -1,
                              "the technique id %d is outside the allowed-technique mask", int(id));
        return;
    }
    if (flag) mask.Set(uint32_t(id));
    else mask.Clear(uint32_t(id));
}

// An id outside the mask counts as forbidden, and so does any id while the mask is freed.
int IsTechniqueAllowed(int32_t id) {
    const K_BitArray& mask = GetState().m_TechniqueMask;
    return id >= 0 && uint32_t(id) < mask.GetBitCount() && mask.Test(uint32_t(id));
}

void SaveTechniqueMask(K_BitArray& out) {
    const K_BitArray& mask = GetState().m_TechniqueMask;
    // With no mask built, the caller's array is left untouched instead of being emptied.
    if (mask.GetBitCount()) out.CopyFrom(mask);
}

void LoadTechniqueMask(const K_BitArray& in) {
    K_BitArray& mask = GetState().m_TechniqueMask;
    // A saved mask of another size is copied bit by bit over the common part and the current size
    // is kept. Loading 70 bits into a mask of 100 leaves bits 70..99 clear, so those techniques
    // are forbidden; an empty saved mask forbids all of them.
    if (in.GetBitCount() != mask.GetBitCount()) {
        mask.ClearAll();
        const uint32_t count = in.GetBitCount() < mask.GetBitCount() ? in.GetBitCount() : mask.GetBitCount();
        for (uint32_t bit = 0; bit < count; ++bit)
            if (in.Test(bit)) mask.Set(bit);
    } else if (in.GetBitCount()) {
        mask.CopyFrom(in);
    }
}

void ShowSignalButtons(int flag) {
    // These two buttons arm target modes 0 and 1 in OnButtonClicked. Hiding them takes away the
    // buttons, not a mode that is already armed.
    for (int32_t id : {74, 62}) {
        if (flag) Show(id);
        else Hide(id);
    }
    SortScreenWidgets(GetScreen());
}

void OnLocalPlayerDefeated() {
    // The buttons go in any session mode, but the sound plays only in modes above 1.
    ShowSignalButtons(0);
    if (GetState().m_SessionMode > 1) PlayClanSound(23);
}

// ---- The command card ----

int32_t ChoosePage(uint32_t units, uint32_t peasants, int placing, int firstOwn, int building) {
    // Units take precedence over a building. Three units with one peasant among them give the
    // group card; three peasants fall through to the third test and give the placement card while
    // placing, the build card if the first one is the local player's, and otherwise the group
    // card. One peasant goes the same way, while one other unit gets the single-unit card.
    if (units >= 2 && peasants != units) return kPageGroup;
    if (units == 1 && peasants != 1) return kPageSingleUnit;
    if (peasants > 0) return placing ? kPagePlacement : firstOwn ? kPageBuild : kPageGroup;
    if (building) return kPageBuilding;
    return kPageNone;
}

void SetCommandCard(int32_t page) {
    State& s = GetState();
    // Asking for the page already shown does nothing, so a card is rebuilt only by passing through
    // kPageNone, as Update does when another building is selected. While the layer is hidden the
    // page cannot change at all.
    if (page == s.m_Page || gInterface2D.GetLayer(0).IsHidden()) return;
    ClearCard();
    switch (page) {
    case kPageBuild: ShowBuildCard(); break;
    case kPageBuilding: ShowBuildingCard(); break;
    case kPageGroup: s.m_PortraitOffset = 0; break;
    case kPagePlacement: ShowPlacementCard(); break;
    default: break;
    }
    // Stored last because ClearCard has just set the page to none, and it is this value that tells
    // the next ClearCard which controls to hide.
    s.m_Page = page;
}

void ClearCard() {
    State& s = GetState();
    // Works from the page being left, not the one to come, so each control a card can show has to
    // be listed under that card or in the common part below.
    switch (s.m_Page) {
    case kPageBuild:
        HideList(s.m_BuildButtons);
        Hide(64);
        Hide(65);
        // Modes 2 and 3 are the ones armed by buttons 64 and 65 of this card, so they must not
        // stay armed once the buttons are gone.
        gInterface2D.SetTargetMode(2, 0);
        gInterface2D.SetTargetMode(3, 0);
        break;
    case kPageBuilding:
        HideList(s.m_ResearchButtons);
        for (int16_t id : kBuildingCardIds) Hide(id);
        if (s.m_pLayout) {
            Hide(s.m_pLayout->m_ExpansionButton);
            Hide(s.m_pLayout->m_ActionButton);
        }
        // The docked units' and the watchtower occupant's portraits.
        for (int32_t id = 702; id <= 761; ++id) Hide(id);
        for (int32_t id = 79; id <= 95; ++id) Hide(id);
        for (int32_t id = 125; id <= 132; ++id) Hide(id);
        break;
    case kPageGroup:
    case kPageSingleUnit:
        for (int32_t id = 702; id <= 761; ++id) Hide(id);
        for (int32_t id = 79; id <= 95; ++id) Hide(id);
        for (int32_t id = 125; id <= 132; ++id) Hide(id);
        Hide(96);
        Hide(97);
        for (int16_t id : kUnitButtons) Hide(id);
        break;
    default: break;
    }
    HideTechniqueIcons();
    Hide(50);
    // Control 50 is one cancel button for several jobs: the cards overwrite its m_LayoutId with 51
    // to 54 or 875, and OnButtonClicked goes by that number. The handle table is indexed by the
    // original id, so GetControl(50) still finds it here.
    if (ScreenControl* pCancel = GetControl(50)) pCancel->m_LayoutId = 50;
    Hide(73);
    Hide(59);
    s.m_bDemolishPending = 0;
    // No real count equals -1, so the next ShowDockedUnits sees a change and clears the portrait
    // slots it does not fill.
    s.m_DockedShown = -1;
    for (UvAnimHandle& picture : s.m_PortraitPictures) picture = nullptr;
    // Without this a button that has just been hidden could keep the focus into the next card.
    if (K_Screen* pScreen = GetScreen()) pScreen->SetFocus(nullptr);
    s.m_CardBuilding = 0xFFFFFFFF;
    s.m_Page = kPageNone;
}

// -1 for a control without a data row; no building has that type, and the callers treat it as not
// being a build button.
int32_t GetButtonBuilding(int32_t id) {
    const Data_Controls* pRow = gDatLoader.FindControlsRecord(id);
    return pRow ? pRow->m_Building : -1;
}

int32_t GetButtonTechnique(int32_t id) {
    const Data_Controls* pRow = gDatLoader.FindControlsRecord(id);
    return pRow ? pRow->m_Technique : -1;
}

// The card keeps a handle rather than a pointer and looks it up on each use, because the building
// may go while its card is open. A building that is found but already destroyed counts as gone.
Building* GetCardBuilding() {
    const uint32_t handle = GetState().m_CardBuilding;
    if (handle == 0xFFFFFFFF) return nullptr;
    Building* pBuilding = gBuildingManager.GetBuildingByHandle(handle, 0);
    return pBuilding && !pBuilding->IsDestroyed() ? pBuilding : nullptr;
}

// Answers whether the rules allow the type, not whether the player can pay for it; UpdateBuildCard
// and StartBuildingPlacement ask about the cost and the overall building limit separately.
int CanBuild(int32_t type) {
    if (type < 0 || type > 110) return 0;
    const int32_t player = ConsoleLocalPlayer();
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type);
    if (!gPlayerManager.GetPlayer(player) || !pRow) return 0;
    if (LayoutLevel(player) < RequiredLevel(pRow)) return 0;
    // A unique type is refused while one is still being built as well, or a second could be
    // started before the first is finished.
    if (IsUniqueBuildingType(type) && (gBuildingManager.GetBuildingCountWithTransform(player, type) > 0 ||
                                       gBuildingManager.CountUnderConstruction(player, type) > 0))
        return 0;
    if (!gBuildingManager.CanBuildAnother(player, type)) return 0;
    if (const Data_BuildingTechTree* pTree = gDatLoader.FindBuildingTechTreeRecord(type)) {
        // The list ends at the first -1. The player needs at least one building of each type
        // before that point; a type without a tech tree row has no such demand.
        for (int32_t required : pTree->m_Prerequisite) {
            if (required == -1) break;
            if (gBuildingManager.GetBuildingCountWithTransform(player, required) == 0) return 0;
        }
    }
    return 1;
}

int CanBuildButton(ScreenControl* pControl) {
    return pControl ? CanBuild(GetButtonBuilding(int32_t(pControl->m_LayoutId))) : 0;
}

namespace {

// Control 59 (dismount): one selected peasant that has claimed a horse.
void UpdateDismountButton() {
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pFirst = gSelectionManager.GetFirstLocalSelected(cursor);
    if (gSelectionManager.GetSelectionCount() == 1 && pFirst && pFirst->IsPeasant() &&
        pFirst->GetClaimedHorse())
        Show(59);
    else
        Hide(59);
}

} // namespace

void ShowBuildCard() {
    State& s = GetState();
    Show(64);
    if (gInterface2D.m_bExpansion) Show(65);
    K_Screen* pScreen = GetScreen();
    for (auto* node = s.m_BuildButtons.GetHeadNode(); node && pScreen; node = node->m_pNext) {
        ScreenControl* pControl = pScreen->GetControl(node->m_Data);
        const int32_t type = pControl ? GetButtonBuilding(int32_t(pControl->m_LayoutId)) : -1;
        // Buttons beyond the player's level are not shown at all. The rest are shown even when
        // they cannot be used yet, and UpdateBuildCard colours them by their state.
        if (type == -1 || !LevelReaches(type)) continue;
        pScreen->ShowControl(node->m_Data);
        pScreen->EnableControl(node->m_Data);
    }
    UpdateDismountButton();
}

void UpdateBuildCard() {
    State& s = GetState();
    K_Screen* pScreen = GetScreen();
    const int32_t player = ConsoleLocalPlayer();
    // At the building limit all the buttons take the unavailable colour, whatever CanBuild says
    // about their types.
    const int below = gBuildingManager.GetPlayerBuildingCount(player) < kMaxBuildings;
    for (auto* node = s.m_BuildButtons.GetHeadNode(); node && pScreen; node = node->m_pNext) {
        ScreenControl* pControl = pScreen->GetControl(node->m_Data);
        if (!pControl) continue;
        // A highlighted control draws in its highlight colour: the state's colour is both, so
        // that the button shows it.
        const K_Color* pColour = &kUnavailable;
        if (below && CanBuildButton(pControl)) {
            const int afford = gPlayerManager.CanAffordBuilding(player, GetButtonBuilding(int32_t(pControl->m_LayoutId)));
            Highlight(node->m_Data, !afford);
            pColour = afford ? &kAvailable : &kUnaffordable;
        } else {
            Highlight(node->m_Data, 1);
        }
        pControl->SetColor(*pColour);
        pControl->SetHighlightColor(*pColour);
    }
    UpdateDismountButton();
}

// Borrows the face of a building from the build button that makes it, so it finds only types in
// the bound clan layout. The result points into the button, so the caller copies from it and does
// not keep it.
const ScreenSprite* GetBuildingPicture(int32_t type) {
    K_Screen* pScreen = GetScreen();
    if (type < 0 || !pScreen) return nullptr;
    for (auto* node = GetState().m_BuildButtons.GetHeadNode(); node; node = node->m_pNext) {
        const auto* pButton = dynamic_cast<const ScreenButton*>(pScreen->GetControl(node->m_Data));
        if (pButton && pButton->m_Picture.m_Animation.m_pDesc &&
            GetButtonBuilding(int32_t(pButton->m_LayoutId)) == type)
            return &pButton->m_Picture;
    }
    return nullptr;
}

void ShowBuildingCard() {
    State& s = GetState();
    // The card stays tied to this building until it is cleared. Update compares this handle with
    // the selection to notice that another building has been picked.
    s.m_CardBuilding = gSelectionManager.GetSelectedBuilding();
    // Tells the first ShowTechniqueButtons call to put the research buttons in their cells. That
    // call clears the flag, so later frames leave the positions alone.
    s.m_bPlaceResearch = 1;
    if (auto* pPicture = dynamic_cast<ScreenImage*>(GetControl(6))) {
        const Building* pBuilding = GetCardBuilding();
        const ScreenSprite* pFace = pBuilding ? GetBuildingPicture(pBuilding->GetType()) : nullptr;
        pPicture->m_Picture.m_Animation = pFace ? pFace->m_Animation : s.m_CardPicture;
        pPicture->m_Picture.m_Animation.Restart();
    }
    Show(6);
    Show(163, 0);
    Show(167, 0);
}

void ShowPlacementCard() {
    // 52 is the id OnButtonClicked takes as cancelling the placement while this page is open;
    // ClearCard sets it back to 50.
    if (ScreenControl* pCancel = GetControl(50)) pCancel->m_LayoutId = 52;
    Show(50);
}

namespace {

// A complete watchtower with a unit in it can be neither demolished nor asked to be.
int IsOccupiedTower(const Building& building) {
    return building.IsWatchtower(1) && building.m_Occupant != kBuildingNoHandle;
}

void ShowDemolishConfirm(Building* pBuilding) {
    State& s = GetState();
    // Clears the normal card first and then shows its few controls, because 6, 163, 167, 57, 58
    // and 168 are themselves in kBuildingCardIds. Reversing the two steps would hide the question
    // again.
    HideList(s.m_ResearchButtons);
    for (int16_t id : kBuildingCardIds) Hide(id);
    if (s.m_pLayout) {
        Hide(s.m_pLayout->m_ExpansionButton);
        Hide(s.m_pLayout->m_ActionButton);
    }
    for (int32_t id = 702; id <= 761; ++id) Hide(id);
    s.m_DockedShown = -1;
    for (UvAnimHandle& picture : s.m_PortraitPictures) picture = nullptr;
    Hide(50);
    (void)pBuilding;
    Show(6);
    Show(163, 0);
    Show(167, 0);
    Show(58);
    Show(57);
    Show(168, 0);
}

void UpdateDemolishButton(Building* pBuilding) {
    State& s = GetState();
    if (IsOccupiedTower(*pBuilding)) {
        // A unit may enter the tower after the question was put; the request is then dropped, so
        // it does not come back by itself when the unit leaves.
        s.m_bDemolishPending = 0;
        Hide(56);
        return;
    }
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(pBuilding->GetType());
    (void)pRow; // every demo type may be demolished
    Show(56);
    // When demolishing is switched off by script the button stays visible but highlighted, and
    // OnButtonClicked ignores it.
    Highlight(GetHandle(56), !s.m_bDemolishEnabled);
}

void ShowTechniqueButtons(Building* pBuilding) {
    State& s = GetState();
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(pBuilding->GetType());
    if (!pRow) return;
    const Player* pPlayer = gPlayerManager.GetPlayer(ConsoleLocalPlayer());
    const int32_t fields[3] = {pRow->m_ResearchButton1, pRow->m_ResearchButton2,
                               pRow->m_ResearchButton3};
    for (int32_t i = 0; i < 3; ++i) {
        ScreenControl* pControl = GetControl(fields[i]);
        if (!pControl) continue;
        pControl->SetColor(kAvailable);
        pControl->SetHighlightColor(kResearchHighlight);
        const int32_t technique = GetButtonTechnique(fields[i]);
        // A technique the player has or is already researching anywhere needs no button, and
        // neither does a control without a technique.
        if (technique < 0 || (pPlayer && (pPlayer->HasTechnique(technique) || pPlayer->IsTechniqueInProgress(technique)))) {
            Hide(fields[i]);
            continue;
        }
        // The three buttons go to columns 4, 5 and 6 of the upper row by their field number, so a
        // missing or hidden one leaves its cell empty instead of moving the others up.
        if (s.m_bPlaceResearch) Place(fields[i], ColumnX(4 + i), RowY(0));
        Show(fields[i]);
        if (!IsTechniqueAllowed(technique)) Hide(fields[i]);
    }
    s.m_bPlaceResearch = 0;
}

// The peasant hut's production box: ticked while the hut makes peasants, highlighted while it is
// the only one of the player's huts that does (the last one cannot be switched off).
void ShowHutProductionBox(Building* pBuilding) {
    auto* pBox = dynamic_cast<ScreenCheckBox*>(GetControl(100));
    if (!pBox) return;
    Show(100);
    Highlight(GetHandle(100), 0);
    if (!pBuilding->m_HutFlags[0]) {
        pBox->SetChecked(0);
        return;
    }
    pBox->SetChecked(1);
    int32_t producing = 0;
    // The walk covers the owner's buildings of this type, this hut included, so a count of 1 means
    // that this hut is the last one producing.
    for (Building* p = gBuildingManager.GetFirstBuildingOfType(pBuilding->GetOwner(), pBuilding->GetType()); p;
         p = p->m_pNextOfType)
        producing += p->m_HutFlags[0] && !p->IsDestroyed();
    if (producing == 1) Highlight(GetHandle(100), 1);
}

// A health fraction's meter colour by the thresholds of the world's row 0 (its low and middle
// percentages, as the meters over the units take them): below the low one red, below the
// middle one yellow, else green.
K_Color HealthColour(float fraction) {
    static const K_Color kLow(0.8f, 0.18f, 0.11f), kMiddle(0.85f, 0.82f, 0.08f), kHigh(0.22f, 0.64f, 0.17f);
    const Data_WorldVariables* pRow = gDatLoader.FindWorldVariablesRecord(0);
    // Percentages become fractions, so 30 gives 0.3. Without the row both thresholds are 0, no
    // fraction from 0 up lies below them, and the meter is green.
    const float low = pRow ? float(pRow->m_MeterLowPercent) * 0.01f : 0.0f;
    const float middle = pRow ? float(pRow->m_MeterMiddlePercent) * 0.01f : 0.0f;
    if (fraction < low) return kLow;
    if (fraction < middle) return kMiddle;
    return kHigh;
}

void SetMeter(int32_t id, float fraction, const K_Color& colour) {
    auto* pMeter = dynamic_cast<ScreenMeter*>(GetControl(id));
    if (!pMeter) return;
    pMeter->SetFraction(fraction);
    pMeter->SetColor(colour);
}

// The work labels' names: a unit type's and a battle gear's by their tooltip ids, a technique's
// by the title of the research button that researches it.
void SetUnitNameLabel(int32_t id, int32_t unitType) {
    const Data_Units* pRow = unitType >= 0 ? gDatLoader.FindUnitsRecord(unitType) : nullptr;
    SetTooltipLabel(id, pRow ? pRow->m_ToolTip : -1);
}

void SetGearNameLabel(int32_t id, int32_t gear) {
    const Data_RiziruGear* pRow = gear >= 0 ? gDatLoader.FindRiziruGearRecord(gear) : nullptr;
    SetTooltipLabel(id, pRow ? pRow->m_Open8 : -1);
}

void SetTechniqueNameLabel(int32_t id, int32_t technique) {
    int32_t tooltip = -1;
    K_Screen* pScreen = GetScreen();
    // Stops at the first button that gives a tooltip of 0 or more. If no button researches the
    // technique the id stays -1, as in the two functions above for a missing row.
    for (auto* node = GetState().m_ResearchButtons.GetHeadNode(); node && pScreen && tooltip < 0; node = node->m_pNext)
        if (const ScreenControl* pButton = pScreen->GetControl(node->m_Data))
            if (GetButtonTechnique(int32_t(pButton->m_LayoutId)) == technique)
                if (const Data_Controls* pRow = gDatLoader.FindControlsRecord(int32_t(pButton->m_LayoutId)))
                    tooltip = pRow->m_Open4;
    SetTooltipLabel(id, tooltip);
}

} // namespace

// The building's health as a fraction: 16.16 hit points over whole maximum points; 0 for a
// maximum of 0.
float HealthFraction(const Building& building) {
    const int32_t maximum = building.GetMaxHitPoints();
    if (maximum <= 0) return 0.0f;
    // The division by 65536 takes off the fixed-point scale: 6553600 is 100 points, and over a
    // maximum of 200 that gives 0.5. The result is held to 0..1 for the meter.
    const float f = float(building.m_HitPoints) / 65536.0f / float(maximum);
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

void ShowKeepSlots() {
    const int32_t local = ConsoleLocalPlayer();
    const K_Color work(0.02f, 0.53f, 0.78f);
    for (int32_t n = 0; n < kHeroSlots; ++n) {
        // The meter is hidden for each slot first and shown again only in the cooling-down case at
        // the end, so the early continues need not deal with it.
        Hide(254 + n);
        if (!gKeepManager.IsSlotFilled(local, n)) {
            Hide(67 + n);
            continue;
        }
        Show(67 + n);
        // A hero out in the world, or one that cannot be called now, greys its slot; after a
        // hero's death the meter fills while the slot waits to offer it again.
        if (gKeepManager.IsHeroSummoned(local, n)) {
            Highlight(GetHandle(67 + n), 1);
            continue;
        }
        // Highlighting only greys the slot; it stays enabled and can still be clicked.
        // PressHeroSlot makes its own checks before it asks for the hero.
        Highlight(GetHandle(67 + n), gKeepManager.CanSummonHeroNow(n) ? 0 : 1);
        if (gKeepManager.IsSlotCoolingDown(n)) {
            SetMeter(254 + n, gKeepManager.GetCooldownProgress(n), work);
            Show(254 + n, 0);
        }
    }
    if (gKeepManager.GetKeep(local) && gKeepManager.IsMonkNinjaActive(local)) {
        Show(595);
        const int usable = gKeepManager.IsUnderMonkNinjaLimit(local) && gKeepManager.CanAffordMonkNinja(local);
        Highlight(GetHandle(595), usable ? 0 : 1);
    } else {
        Hide(595);
    }
}

namespace {

const K_Color kWorkColour(0.02f, 0.53f, 0.78f);
const K_Color kResearchColour(0.22f, 1.0f, 0.86f);
const K_Color kLastingDamageColour(1.0f, 0.5f, 0.0f);

// Takes a 16.16 value and a whole maximum: 3276800 is 50, and over 80 that gives 0.625. A maximum
// of 0 or less gives an empty meter rather than a division by zero.
float Fraction(int32_t fixedValue, int32_t maximum) {
    if (maximum <= 0) return 0.0f;
    const float f = float(fixedValue) / 65536.0f / float(maximum);
    return f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
}

// The research buttons go grey while the building is busy, and while the player cannot pay a
// technique's points.
void HighlightResearchButtons(const Building& building) {
    K_Screen* pScreen = GetScreen();
    const Player* pPlayer = gPlayerManager.GetPlayer(ConsoleLocalPlayer());
    // Any one of the three kinds of work blocks research: a unit inside, a research item, or
    // docked units being held for combining.
    const int busy = building.HasUnitInside() || building.HasResearchItem() || building.IsHoldingDockedUnits();
    for (auto* node = GetState().m_ResearchButtons.GetHeadNode(); node && pScreen; node = node->m_pNext) {
        const ScreenControl* pControl = pScreen->GetControl(node->m_Data);
        if (!pControl) continue;
        const int32_t technique = GetButtonTechnique(int32_t(pControl->m_LayoutId));
        Highlight(node->m_Data, busy || !pPlayer || !pPlayer->CanAffordTechnique(technique));
    }
}

// A portrait slot (0..7) showing a unit type with its health and stamina; the picture is set
// only when it changed. The slot's gear button, its second image and group label are hidden.
void ShowPortraitSlot(int32_t slot, int32_t unitType, float health, const K_Color& healthColour, float stamina) {
    State& s = GetState();
    SetPictureOnce(702 + slot, gUnitPortraits.GetUnitPortrait(unitType), s.m_PortraitPictures[slot]);
    Show(702 + slot);
    Show(746 + slot, 0);
    Show(754 + slot, 0);
    SetMeter(746 + slot, health, healthColour);
    SetMeter(754 + slot, stamina, kAvailable);
    for (int32_t base : {730, 738, 125}) Hide(base + slot);
}

void HidePortraitSlot(int32_t slot) {
    State& s = GetState();
    for (int32_t base : {702, 746, 754, 79, 87, 730, 738, 125}) Hide(base + slot);
    // Both memories are cleared with the slot, so the next unit shown here has its picture set
    // even if it is of the same type as the last one.
    s.m_PortraitPictures[slot] = nullptr;
    s.m_GearPictures[slot] = nullptr;
}

// The building's current work (a unit fitted with battle gear, trained, or a technique in
// research) with the cancel button that stops it; nothing shown while it does none.
void ShowBuildingWork(Building* pBuilding) {
    State& s = GetState();
    int32_t cancelId = 0;
    UvAnimHandle* pictures = s.m_WorkPictures;
    // The first case that applies sets the pictures, the meter, the name and the cancel id: 51 for
    // fitting gear, 54 for training or combining, 53 for research. Each branch also hides the
    // controls that another branch may have shown the frame before.
    if (pBuilding->IsEquippingUnit()) {
        SetPictureOnce(44, gUnitPortraits.GetUnitPortrait(pBuilding->GetUnitInsideType()), pictures[0]);
        SetPictureOnce(5, gUnitPortraits.GetRiziruGearPortrait(pBuilding->GetResearchItem()), pictures[2]);
        // Progress is 16.16 with 65536 as complete, so 32768 fills half of the meter.
        SetMeter(165, float(pBuilding->GetProgress()) / 65536.0f, kWorkColour);
        SetUnitNameLabel(171, pBuilding->GetUnitInsideType());
        SetGearNameLabel(166, pBuilding->GetResearchItem());
        Place(166, ColumnX(5), RowY(0) + 0.002f);
        Show(165, 0);
        Show(44, 0);
        Show(5, 0);
        Show(171, 0);
        Show(166, 0);
        Hide(45);
        // The gear houses fit one unit at a time: no research beside it.
        const int32_t type = pBuilding->GetType();
        if (const Data_Buildings* pRow = type == 42 || type == 44 || type == 51 ? pBuilding->GetTypeRecord() : nullptr)
            for (int32_t id :
                 {pRow->m_ResearchButton1, pRow->m_ResearchButton2, pRow->m_ResearchButton3})
                Hide(id);
        cancelId = 51;
    } else if (pBuilding->HasUnitInside() || pBuilding->IsHoldingDockedUnits()) {
        const Data_Buildings* pRow = pBuilding->GetTypeRecord();
        // The picture and name are those of the unit that will come out, not of the one that went
        // in. Docked units held together use the building type's combined unit, and -1 when the
        // type has no row.
        const int32_t result = pBuilding->HasUnitInside() ? pBuilding->GetTrainingResult(pBuilding->GetUnitInsideType())
                                                           : pRow ? pRow->m_CombinedUnitType : -1;
        SetPictureOnce(44, gUnitPortraits.GetUnitPortrait(result), pictures[0]);
        SetMeter(165, float(pBuilding->GetProgress()) / 65536.0f, kWorkColour);
        SetUnitNameLabel(171, result);
        Show(165, 0);
        Show(44, 0);
        Show(171, 0);
        Hide(45);
        Hide(5);
        Hide(166);
        cancelId = 54;
    } else if (pBuilding->HasResearchItem()) {
        SetPictureOnce(45, gUnitPortraits.GetTechniquePortrait(pBuilding->GetResearchItem()), pictures[1]);
        SetMeter(165, float(pBuilding->GetResearchProgress()) / 65536.0f, kResearchColour);
        SetTechniqueNameLabel(171, pBuilding->GetResearchItem());
        Show(165, 0);
        Show(45, 0);
        Show(171, 0);
        Hide(44);
        Hide(5);
        Hide(166);
        cancelId = 53;
    } else {
        // A storage building's transformation keeps its controls.
        if (pBuilding->IsComplete() && (pBuilding->IsStorageKind() || pBuilding->IsExpansionStorage())) return;
        for (int32_t id : {165, 44, 45, 5, 171, 166}) Hide(id);
        Hide(50);
        return;
    }
    // The button gets the id of the work found above, so a click reaches the cancel case in
    // OnButtonClicked. CancelBuildingWork then reads the building's state afresh, so work that
    // changed in between is still matched to the right command.
    if (ScreenControl* pCancel = GetControl(50)) pCancel->m_LayoutId = uint32_t(cancelId);
    Show(50);
}

} // namespace

// Lasting damage takes precedence over the thresholds, so such a unit shows orange whether its
// health is high or low.
K_Color PortraitHealthColour(float fraction, int lastingDamage) {
    return lastingDamage ? kLastingDamageColour : HealthColour(fraction);
}

void ShowDockedUnits(Building* pBuilding) {
    State& s = GetState();
    if (pBuilding->IsHoldingDockedUnits()) {
        ShowBuildingWork(pBuilding);
    } else {
        for (int32_t id : {165, 44, 171}) Hide(id);
        Hide(50);
    }
    const uint32_t handle = pBuilding->GetHandle();
    const int32_t count = gDockingManager.CountDockedAt(handle);
    int32_t shown = 0;
    // Docked units use portrait slots 4..7, so at most four are drawn even when more are docked.
    // SelectPortrait subtracts 4 to get from the slot back to the place in the line.
    for (; shown < count && 4 + shown < 8; ++shown) {
        DockingEntry entry;
        gDockingManager.GetDockedEntry(entry, handle, shown);
        if (entry.m_UnitType == -1) break;
        const float health = Fraction(entry.m_Health, entry.m_MaxHealth);
        const float stamina = Fraction(entry.m_Stamina, entry.m_MaxStamina);
        ShowPortraitSlot(4 + shown, entry.m_UnitType, health, HealthColour(health), stamina);
    }
    // Unused slots are hidden only when the number shown has changed; the -1 left by ClearCard
    // makes that happen on a card's first frame.
    if (shown != s.m_DockedShown)
        for (int32_t slot = 4 + shown; slot < 8; ++slot) HidePortraitSlot(slot);
    s.m_DockedShown = shown;
    if (count > 0) Show(60);
    else Hide(60);
    // The launch building aims its docked units at a point.
    if (pBuilding->IsType3(1)) {
        Show(182);
        // The button is greyed until the building is full, but it stays enabled.
        Highlight(GetHandle(182), gDockingManager.IsBuildingFull(handle) ? 0 : 1);
    } else {
        Hide(182);
    }
}

void ShowStableCount(Building* pBuilding) {
    const Data_Buildings* pRow = pBuilding->GetTypeRecord();
    // The Vado stable keeps a count of its own rather than horse places.
    const int32_t horses = pRow && pRow->m_Clan == 5 ? pBuilding->GetStabledHorseCount() : pBuilding->CountHorses();
    if (auto* pLabel = dynamic_cast<ScreenLabel*>(GetControl(174))) {
        K_String text;
        // A negative count is written as 0.
        text.Format("x %d", int(horses < 0 ? 0 : horses));
        pLabel->SetText(text);
    }
    Show(40, 0);
    Show(174, 0);
}

void ShowWatchtower(Building* pBuilding) {
    State& s = GetState();
    // Label 166 is shared: here and in ShowTransform it stands at column 1 of the lower row, while
    // ShowBuildingWork uses it at column 5 of the upper one. Each user places it before showing
    // it.
    Place(166, ColumnX(1), RowY(1));
    SetTooltipLabel(166, 26);
    Show(166, 0);
    SetMeter(164, float(pBuilding->m_TowerPower) / 65536.0f, kWorkColour);
    Show(164, 0);
    if (s.m_pLayout) {
        const int32_t action = s.m_pLayout->m_ActionButton;
        Show(action);
        // The action button looks usable only with a fighting occupant, enough power and a target
        // in range together; missing any one of them greys it.
        const int ready = pBuilding->IsOccupantFighting() && pBuilding->CanUsePower() && pBuilding->HasTargetInRange();
        Highlight(GetHandle(action), ready ? 0 : 1);
    }
    Unit* pOccupant = pBuilding->m_Occupant == kBuildingNoHandle ? nullptr : GetUnitByHandle(pBuilding->m_Occupant, 0);
    if (!pOccupant || pOccupant->IsDeadOrDying()) {
        // Slot 3 is the occupant's. It is cleared when the tower is empty and also when the unit
        // inside is dead or dying.
        HidePortraitSlot(3);
        return;
    }
    const float health = Fraction(pOccupant->m_Health, pOccupant->GetMaxHealth());
    ShowPortraitSlot(3, pOccupant->m_Type, health, PortraitHealthColour(health, pOccupant->m_Burning),
                     Fraction(pOccupant->m_Stamina, pOccupant->GetMaxStamina()));
}

void ShowTransform(Building* pBuilding) {
    State& s = GetState();
    if (!s.m_pLayout) return;
    const int32_t button = s.m_pLayout->m_ExpansionButton;
    if (pBuilding->IsTransforming()) {
        Show(button, 0);
        // Show with 0 would leave the button enabled from the time before the transformation
        // began, so it is disabled explicitly and cannot be pressed a second time.
        if (K_Screen* pScreen = GetScreen(); pScreen && GetHandle(button)) pScreen->DisableControl(GetHandle(button));
        Highlight(GetHandle(button), 0);
        // 875 is among the ids that OnButtonClicked sends to CancelBuildingWork, whose last case
        // cancels a transformation.
        if (ScreenControl* pCancel = GetControl(50)) pCancel->m_LayoutId = 875;
        Show(50);
        SetMeter(164, pBuilding->GetTransformProgress(), kWorkColour);
        Show(164, 0);
        const int32_t clan = pBuilding->GetClan();
        const int32_t tooltip = clan == 0 ? 645 : clan == 2 ? 675 : clan == 3 ? 686 : clan == 5 ? 732 : -1;
        Place(166, ColumnX(1), RowY(1));
        SetTooltipLabel(166, tooltip);
        Show(166, 0);
    } else if (pBuilding->CanTransform()) {
        Show(button);
        Highlight(GetHandle(button), pBuilding->CanAffordTransform() ? 0 : 1);
        Hide(50);
        Hide(164);
        Hide(166);
    } else {
        Hide(button);
        Hide(50);
        Hide(164);
        Hide(166);
    }
}

void ShowLotusProducts() {
    const int32_t local = ConsoleLocalPlayer();
    for (int32_t k = 0; k < kCrypSlots; ++k) {
        Show(510 + k);
        // The product's meter is the hero slot's under the same cell.
        SetMeter(254 + k, gCrypManager.GetBoundUnitStaminaFraction(local, k), kWorkColour);
        Show(254 + k, 0);
        const int busy = gCrypManager.IsBoundSlotFilled(local, k) || gCrypManager.IsBoundUnitRequested(k);
        // Greyed while the slot is filled, while a request for it is pending, or while the player
        // cannot afford the unit.
        Highlight(GetHandle(510 + k), busy || !gCrypManager.CanAffordBoundUnit(local, k));
    }
}

void UpdateBuildingCard() {
    State& s = GetState();
    Building* pBuilding = GetCardBuilding();
    if (!pBuilding) {
        // The building has gone since the last frame, so the card closes itself.
        SetCommandCard(kPageNone);
        return;
    }
    const float health = HealthFraction(*pBuilding);
    SetMeter(163, health, HealthColour(health));
    if (const Data_Buildings* pNameRow = gDatLoader.FindBuildingsRecord(pBuilding->GetType()))
        SetTooltipLabel(167, pNameRow->m_ToolTip);
    const int own = pBuilding->GetOwner() == ConsoleLocalPlayer();
    // For another player's building the card ends with picture, health and name; everything after
    // this line offers commands or shows the owner's information.
    if (!own) return;
    // The question replaces the rest of the card for as long as the request is pending, so it is
    // drawn again on each frame and the normal card returns once CancelDemolish clears the flag.
    if (s.m_bDemolishPending && s.m_bDemolishEnabled && !IsOccupiedTower(*pBuilding)) {
        ShowDemolishConfirm(pBuilding);
        return;
    }
    if (pBuilding->IsComplete()) {
        ShowTechniqueButtons(pBuilding);
        HighlightResearchButtons(*pBuilding);
        if (pBuilding->IsPeasantHut(1)) ShowHutProductionBox(pBuilding);
        if (pBuilding->IsWatchtower(1) && pBuilding->IsOccupantFighting()) Show(61);
        else Hide(61);
    }
    UpdateDemolishButton(pBuilding);
    // The building's kind: the first that applies.
    const Data_Buildings* pRow = pBuilding->GetTypeRecord();
    // Docking, keep, crypt and watchtower buildings each return after their own display. A stable
    // adds its count and goes on, so its current work is still shown below.
    if (pRow && pRow->m_DockingCapacity > 0) {
        ShowDockedUnits(pBuilding);
        return;
    }
    if (pBuilding->IsComplete() && IsKeepType(pBuilding->GetType())) {
        ShowKeepSlots();
        return;
    }
    if (pBuilding->IsCryptBuilding(1)) {
        ShowLotusProducts();
        return;
    }
    if (pBuilding->IsStable(1)) ShowStableCount(pBuilding);
    if (pBuilding->IsWatchtower(1)) {
        ShowWatchtower(pBuilding);
        return;
    }
    if (IsExpansionGame() && (pBuilding->IsStorageKind(1) || pBuilding->IsExpansionStorage(1)))
        ShowTransform(pBuilding);
    // Comes after ShowTransform on purpose: when a complete storage building has no other work it
    // returns without touching anything, so the cancel button and meter set up there stay visible.
    ShowBuildingWork(pBuilding);
}

namespace {

void UpdatePageButtons() {
    State& s = GetState();
    const int32_t count = int32_t(gSelectionManager.GetSelectionCount());
    if (count > 8) {
        // The offset is the index of the first unit shown and may go no further than count - 8.
        // With 11 selected that is 3: at offset 0 only button 96 shows, at offset 3 the sum 3 + 8
        // equals 11 and only 97 does. The clamp also catches units lost from the selection since
        // the last frame.
        if (s.m_PortraitOffset > count - 8) s.m_PortraitOffset = count - 8;
        if (s.m_PortraitOffset > 0) Show(97);
        else Hide(97);
        if (s.m_PortraitOffset + 8 != count) Show(96);
        else Hide(96);
    } else {
        Hide(96);
        Hide(97);
        s.m_PortraitOffset = 0;
    }
}

// A portrait slot's gear button (730 + slot), its second image (738 + slot) and group label
// (125 + slot), for one of the local player's units (null: any other unit).
void UpdateGearSlot(int32_t slot, Unit* pUnit) {
    State& s = GetState();
    RiziruGear* pGear = pUnit ? pUnit->GetRiziruGear(1) : nullptr;
    auto* pButton = dynamic_cast<ScreenButton*>(GetControl(730 + slot));
    if (!pGear) {
        Hide(730 + slot);
        Hide(738 + slot);
        s.m_GearPictures[slot] = nullptr;
    } else {
        SetPictureOnce(730 + slot, gUnitPortraits.GetRiziruGearPortrait(pGear->m_GearType), s.m_GearPictures[slot]);
        Show(730 + slot);
        const int aiming = gInterface2D.m_bUnitCommandMode && gInterface2D.m_UnitCommandHandle == pUnit->GetHandle();
        const int usable = pGear->m_pAbility && pUnit->CanToggleRiziruGear();
        // The button is highlighted when the gear is active, when it cannot be used now, or while
        // the pointer is choosing its target.
        Highlight(GetHandle(730 + slot), pGear->m_Active || !usable || aiming);
        if (pButton) pButton->m_Toggled = pUnit->m_RiziruGearRequest != 0;
        if (pUnit->m_RiziruGearRequest) {
            // The second image is a separate control on top of the button, so it is moved by the
            // same amount to follow the button while it is held down.
            const float shift = pButton && pButton->IsPressed() ? ScreenButton::kPressShift : 0.0f;
            Place(738 + slot, ColumnX(slot) + shift, RowY(1) + shift);
            Show(738 + slot, 0);
        } else {
            Hide(738 + slot);
        }
    }
    auto* pGroup = dynamic_cast<ScreenLabel*>(GetControl(125 + slot));
    if (pUnit && pUnit->m_LocalGroup >= 0 && pGroup) {
        K_String number;
        // Groups count from 0 inside and from 1 on screen, so group 0 is written as 1. A negative
        // value means no group and hides the label.
        number.Format("%d", int(pUnit->m_LocalGroup + 1));
        pGroup->SetText(number);
        Show(125 + slot, 0);
    } else {
        Hide(125 + slot);
    }
}

// Marker 73 over the single-unit card's button of what the unit is doing: guarding, the
// order-5 stance, holding; 0.001 lower-right while that button is pressed.
void UpdateOrderMarker(const Unit* pUnit) {
    // The tests run in this order and the first match gets the marker, so a unit with both a type
    // 4 and a type 5 order is marked as guarding.
    int32_t id = -1;
    if (pUnit->HasOrderType(4, 1)) id = 66;
    else if (pUnit->HasOrderType(5, 1)) id = 75;
    else if (pUnit->GetCurrentOrderMode() == 4) id = 98;
    const ScreenControl* pButton = id >= 0 ? GetControl(id) : nullptr;
    if (!pButton) {
        Hide(73);
        return;
    }
    const float shift = pButton->IsPressed() ? 0.001f : 0.0f;
    Place(73, pButton->m_X + shift, pButton->m_Y + shift);
    Show(73, 0);
}

} // namespace

void UpdateGroupCard() {
    State& s = GetState();
    // Has to run first, since it clamps m_PortraitOffset, the number of units the loop below
    // skips.
    UpdatePageButtons();
    const int32_t local = ConsoleLocalPlayer();
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pUnit = gSelectionManager.GetFirstLocalSelected(cursor);
    for (int32_t i = 0; pUnit && i < s.m_PortraitOffset; ++i) pUnit = gSelectionManager.GetNextLocalSelected(cursor);
    int32_t slot = 0;
    for (; pUnit && slot < 8; ++slot, pUnit = gSelectionManager.GetNextLocalSelected(cursor)) {
        // The type's picture, set only when it changed.
        SetPictureOnce(702 + slot, gUnitPortraits.GetUnitPortrait(pUnit->m_Type), s.m_PortraitPictures[slot]);
        Show(702 + slot);
        Show(746 + slot, 0);
        Show(754 + slot, 0);
        const int own = pUnit->m_Player == local;
        // Two marks tell whose unit it is: 87 + slot for a player who is neither the local one nor
        // an ally, 79 + slot for an ally. The local player's own units get neither.
        if (own || gPlayerManager.AreAllies(local, pUnit->m_Player)) Hide(87 + slot);
        else Show(87 + slot, 0);
        if (!own && gPlayerManager.AreAllies(local, pUnit->m_Player)) Show(79 + slot, 0);
        else Hide(79 + slot);
        const float health = Fraction(pUnit->m_Health, pUnit->GetMaxHealth());
        SetMeter(746 + slot, health, PortraitHealthColour(health, pUnit->m_Burning));
        SetMeter(754 + slot, Fraction(pUnit->m_Stamina, pUnit->GetMaxStamina()), kAvailable);
        // Gear and group number are passed on only for the local player's units; null hides them
        // for anyone else's.
        UpdateGearSlot(slot, own ? pUnit : nullptr);
    }
    for (int32_t i = slot; i < 8; ++i) HidePortraitSlot(i);
    UpdatePortraitMarker();
    // The single-unit card.
    HideTechniqueIcons();
    cursor = nullptr;
    Unit* pFirst = gSelectionManager.GetFirstLocalSelected(cursor);
    if (gSelectionManager.GetSelectionCount() == 1 && pFirst && pFirst->m_Player == local) {
        ShowUnitTechniques(pFirst);
        for (int16_t id : kUnitButtons) Show(id);
        // The rider's icons go first and the mount's are added to the same row. A unit without a
        // mount loses button 59, which the loop above has just shown along with the others.
        if (Unit* pMount = pFirst->GetMount()) ShowUnitTechniques(pMount);
        else Hide(59);
        UpdateOrderMarker(pFirst);
    } else {
        for (int16_t id : kUnitButtons) Hide(id);
        if (gSelectionManager.GetSelectionCount() == 1) Hide(73);
    }
}

void UpdatePortraitMarker() {
    K_Screen* pScreen = GetScreen();
    const ScreenControl* pFocused = pScreen ? pScreen->m_pFocused : nullptr;
    const int32_t id = pFocused ? int32_t(pFocused->m_LayoutId) : -1;
    const int shown = pFocused && (pFocused->m_Flags & ScreenControl::kShown);
    if (!shown || !IdInRange(id, 702, 709) || !pFocused->IsPressed()) {
        Hide(95);
        return;
    }
    Place(95, pFocused->m_X + 0.001f, pFocused->m_Y + 0.001f);
    Show(95, 0);
    // Runs after the slots were drawn, so the pressed portrait's ownership marks, shown a moment
    // ago, are taken off again. The slot is id - 702: portrait 705 has marks 82 and 90.
    Hide(79 + id - 702);
    Hide(87 + id - 702);
}

void HideTechniqueIcons() {
    State& s = GetState();
    K_Screen* pScreen = GetScreen();
    for (int32_t i = 0; i < s.m_TechniqueIconCount && pScreen; ++i) {
        // Gaps are possible: a mount's icons can start at entry 4 while the rider filled fewer,
        // and the entries between are null.
        if (!s.m_TechniqueIcons[i]) continue;
        pScreen->HideControl(s.m_TechniqueIcons[i]);
        pScreen->DisableControl(s.m_TechniqueIcons[i]);
        s.m_TechniqueIcons[i] = nullptr;
    }
    s.m_TechniqueIconCount = 0;
}

void ShowUnitTechniques(Unit* pUnit) {
    State& s = GetState();
    const Data_Units* pType = pUnit ? gDatLoader.FindUnitsRecord(pUnit->m_Type) : nullptr;
    if (!pType) return;
    int32_t first[2] = {0, 0}, last[2] = {int32_t(kTechniqueCount) - 1, 0};
    // Fills up to two id ranges and returns how many hold techniques of the unit's clan; 0 means
    // the type belongs to no clan. Outside an expansion game only the first range is used.
    int32_t blocks = unit_techniques::ClanTechniqueBlocks(pType->m_Clan, first, last);
    if (blocks == 0) {
        // A unit of no clan: every id; its icons go after a rider's, unless it leads.
        blocks = 1;
        first[0] = 0;
        last[0] = s.m_bExpansion ? int32_t(kTechniqueCount) - 1 : 69;
        // Unless it is a hero or of type 66 or 68, such a unit starts at entry 4. After a rider
        // with two icons in entries 0 and 1, the mount's first goes to entry 4, which is row 1,
        // column 1.
        if (!pUnit->IsHero() && pUnit->m_Type != 66 && pUnit->m_Type != 68 && s.m_TechniqueIconCount < 4)
            s.m_TechniqueIconCount = 4;
    } else if (!s.m_bExpansion) {
        blocks = 1;
    }
    // The cells of the icons; the last keeps the layout's place.
    static const int8_t kCells[7][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 1}, {1, 1}, {1, 2}, {1, 3}};
    for (int32_t b = 0; b < blocks; ++b)
        for (int32_t t = first[b]; t <= last[b] && s.m_TechniqueIconCount < 8; ++t) {
            if (uint32_t(t) >= pUnit->m_Techniques.GetBitCount() || !pUnit->m_Techniques.Test(uint32_t(t))) continue;
            const Data_Techniques* pTechnique = gDatLoader.FindTechniquesRecord(t);
            const Data_Buildings* pBuilding =
                pTechnique ? gDatLoader.FindBuildingsRecord(pTechnique->m_Open10) : nullptr;
            if (!pBuilding) continue;
            // One of the building's three research buttons serves as the icon. The first two are
            // compared by technique, and the third is taken when neither matches.
            int32_t id = pBuilding->m_ResearchButton3;
            if (GetButtonTechnique(pBuilding->m_ResearchButton1) == t)
                id = pBuilding->m_ResearchButton1;
            else if (GetButtonTechnique(pBuilding->m_ResearchButton2) == t)
                id = pBuilding->m_ResearchButton2;
            ScreenControlHandle handle = GetHandle(id);
            ScreenControl* pIcon = GetControl(id);
            // A button outside this layout's research ranges, such as one of another clan, is
            // skipped, and the entry stays free for the next technique.
            if (!handle || !pIcon || !IsResearchButton(id)) continue;
            const int32_t slot = s.m_TechniqueIconCount;
            if (slot < 7) Place(id, ColumnX(kCells[slot][1]), RowY(kCells[slot][0]));
            Show(id);
            // The highlight marks it as an icon and not an offer; the colour is set back to white
            // because the building card may have left another.
            Highlight(handle, 1);
            pIcon->SetColor(kAvailable);
            s.m_TechniqueIcons[slot] = handle;
            s.m_TechniqueIconCount = slot + 1;
        }
}

// The placement card has no case here, as its one button is fully set up when the card opens.
void UpdateCard() {
    switch (GetState().m_Page) {
    case kPageBuild: UpdateBuildCard(); break;
    case kPageBuilding: UpdateBuildingCard(); break;
    case kPageGroup:
    case kPageSingleUnit: UpdateGroupCard(); break;
    default: break;
    }
}

// ---- Buttons ----

namespace {

// Counts from 0 through the whole selection, so callers add m_PortraitOffset to a slot number.
// Null when the selection is shorter than that.
Unit* SelectedUnitAt(int32_t index) {
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pUnit = gSelectionManager.GetFirstLocalSelected(cursor);
    for (int32_t i = 0; pUnit && i < index; ++i) pUnit = gSelectionManager.GetNextLocalSelected(cursor);
    return pUnit;
}

// A selection can hold another player's unit, so the order buttons ask this first and do nothing
// when the answer is 0.
int FirstSelectedIsOwn() {
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pUnit = gSelectionManager.GetFirstLocalSelected(cursor);
    return pUnit && pUnit->m_Player == ConsoleLocalPlayer();
}

void ToggleTargetMode(int32_t mode) {
    // Pressing the button of the mode already armed disarms it; pressing another button switches
    // to that mode.
    const int armed = gInterface2D.m_bTargetModeArmed && gInterface2D.m_TargetMode == mode;
    gInterface2D.SetTargetMode(mode, armed ? 0 : 1);
}

// Card buttons that send a building command take their building from here, so nothing is sent for
// another player's building or for one that has since been destroyed.
Building* OwnCardBuilding() {
    Building* pBuilding = GetCardBuilding();
    return pBuilding && pBuilding->GetOwner() == ConsoleLocalPlayer() ? pBuilding : nullptr;
}

} // namespace

int OnButtonClicked(ScreenControl* pControl) {
    if (!pControl) return 0;
    if (pControl->GetType() != 1) return 1;
    State& s = GetState();
    const int32_t id = int32_t(pControl->m_LayoutId);
    // Buttons 76 and 55, the menu and the chat panel, are handled before the pause test, so they
    // still work while the game is paused.
    if (id == 76) {
        OpenSubScreen(0, 1);
        return 1;
    }
    if (id == 55) {
        ToggleChatPanel();
        return 1;
    }
    if (IsGamePaused()) return 1;
    // The open page has first say, since some ids mean something only there, such as 52 during
    // placement. What the page does not take goes on to the common switch.
    switch (s.m_Page) {
    case kPageBuild:
        if (IsBuildButton(id)) {
            const int32_t type = GetButtonBuilding(id);
            if (type != -1) StartBuildingPlacement(type);
            return 1;
        }
        break;
    case kPageBuilding:
        if (IsResearchButton(id)) {
            const int32_t technique = GetButtonTechnique(id);
            Building* pBuilding = OwnCardBuilding();
            if (pBuilding && gDatLoader.FindTechniquesRecord(technique))
                gNetCommands.WriteResearchTechnique(uint16_t(technique), pBuilding);
            return 1;
        }
        if (id == 51 || id == 53 || id == 54 || id == 875) {
            CancelBuildingWork();
            return 1;
        }
        if (id == 61) {
            if (Building* pBuilding = OwnCardBuilding()) gNetCommands.WriteEvacuateTower(pBuilding);
            return 1;
        }
        if (id == 60) {
            LetOutDockedUnits();
            return 1;
        }
        if (id == 876 || id == 878 || id == 880 || id == 882) {
            StartTransform();
            return 1;
        }
        break;
    case kPagePlacement:
        if (id == 52) {
            CancelPlacement();
            return 1;
        }
        break;
    default: break;
    }
    switch (id) {
    case 46: JumpToNextAlert(); break;
    case 47: SelectNextBuilding(); break;
    case 48: SelectNextPeasant(); break;
    case 78: SelectPeasantHut(); break;
    case 595: PressKeep(); break;
    case 56:
        // The click only raises the question. UpdateBuildingCard then shows buttons 57 and 58, and
        // nothing is sent before ConfirmDemolish.
        if (s.m_bDemolishEnabled && OwnCardBuilding()) s.m_bDemolishPending = 1;
        break;
    case 57: CancelDemolish(); break;
    case 58: ConfirmDemolish(); break;
    case 59: Dismount(GetKeyModifiers()); break;
    case 62: ToggleTargetMode(1); break;
    case 63:
        if (FirstSelectedIsOwn()) gInterfaceMouse.m_bAttackPending = !gInterfaceMouse.m_bAttackPending;
        break;
    case 66:
        if (FirstSelectedIsOwn()) gInterfaceMouse.m_bGuardPending = !gInterfaceMouse.m_bGuardPending;
        break;
    case 75:
        if (FirstSelectedIsOwn()) gNetCommands.WriteOrder5Command();
        break;
    case 98:
        if (FirstSelectedIsOwn()) gNetCommands.WriteHoldCommand();
        break;
    case 99:
        if (FirstSelectedIsOwn()) gNetCommands.WriteStopCommand();
        break;
    case 64: ToggleTargetMode(2); break;
    case 65: ToggleTargetMode(3); break;
    case 74: ToggleTargetMode(0); break;
    case 96: NextPortraitPage(); break;
    case 97: PreviousPortraitPage(); break;
    case 100: ToggleHutProduction(); break;
    case 182: gInterface2D.SetTargetMode(4, 1); break;
    case 183:
    case 354:
    case 694:
    case 695: UseClanAction(); break;
    default:
        if (IdInRange(id, 702, 709)) SelectPortrait(id - 702, GetKeyModifiers());
        else if (IdInRange(id, 730, 737)) ToggleRiziruGear(id - 730);
        else if (IdInRange(id, 67, 72)) PressHeroSlot(id - 67);
        else if (IdInRange(id, 510, 512)) PressLotusProduct(id - 510);
        break;
    }
    return 1;
}

void OnButtonPressed(ScreenControl* pControl) {
    if (!pControl) return;
    const int32_t id = int32_t(pControl->m_LayoutId);
    if (IsGamePaused() && id != 76 && id != 55) {
        // While paused a button is let go at once, so it does not stay drawn as pressed, and the
        // two markers that follow a pressed button are hidden with it.
        pControl->Release();
        Hide(73);
        Hide(95);
        return;
    }
    // No click sound for the minimap, nor for the hut button when the player has no hut to jump
    // to. OnButtonReleased makes the same exceptions, so the two sounds stay paired.
    if (id == 161 || (id == 78 && !gBuildingManager.GetNextPeasantHut(ConsoleLocalPlayer()))) return;
    PlayClanSound(12);
}

void OnButtonReleased(ScreenControl* pControl) {
    if (!pControl) return;
    const int32_t id = int32_t(pControl->m_LayoutId);
    if (IsGamePaused() && id != 76 && id != 55) return;
    if (id == 161 || (id == 78 && !gBuildingManager.GetNextPeasantHut(ConsoleLocalPlayer()))) return;
    PlayClanSound(13);
}

void StartBuildingPlacement(int32_t type) {
    const int32_t player = ConsoleLocalPlayer();
    const Player* pPlayer = gPlayerManager.GetPlayer(player);
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(type);
    // The checks are made again here because greyed build buttons stay enabled, so a click can
    // arrive for a type that is not allowed or not affordable.
    if (GetState().m_Page != kPageBuild || !pPlayer || !pRow) return;
    if (gBuildingManager.GetPlayerBuildingCount(player) >= kMaxBuildings) return;
    if (pPlayer->GetClan() != pRow->m_Clan) return;
    if (!CanBuild(type) || !gPlayerManager.CanAffordBuilding(player, type)) return;
    gInterfaceMouse.StartBuildingPlacement(type);
}

void ResearchTechniqueSlot(int32_t n) {
    Building* pBuilding = OwnCardBuilding();
    // Slots count from 1, so n is checked against 1..3 before it indexes the three fields as n -
    // 1.
    if (!pBuilding || n < 1 || n > 3) return;
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(pBuilding->GetType());
    if (!pRow) return;
    const int32_t fields[3] = {pRow->m_ResearchButton1, pRow->m_ResearchButton2,
                               pRow->m_ResearchButton3};
    if (fields[n - 1] == -1) return;
    const int32_t technique = GetButtonTechnique(fields[n - 1]);
    if (IsTechniqueAllowed(technique)) gNetCommands.WriteResearchTechnique(uint16_t(technique), pBuilding);
}

void CancelBuildingWork() {
    Building* pBuilding = OwnCardBuilding();
    if (!pBuilding) return;
    // Held docked units are cancelled as training, even with no unit inside. The order matches the
    // display: training first, then research, and a transformation only when neither is running.
    if (pBuilding->HasUnitInside() || pBuilding->m_HeldUnits.GetCount())
        gNetCommands.WriteCancelTraining(uint16_t(pBuilding->GetUnitInsideType()), pBuilding);
    else if (pBuilding->HasResearchItem())
        gNetCommands.WriteCancelResearch(uint16_t(pBuilding->GetResearchItem()), pBuilding);
    else if (pBuilding->IsTransforming())
        gNetCommands.WriteCancelTransformation(pBuilding);
}

void ConfirmDemolish() {
    State& s = GetState();
    Building* pBuilding = OwnCardBuilding();
    if (!pBuilding || !s.m_bDemolishPending) return;
    // The second argument tells whether the building was still under construction when it was
    // given up.
    gNetCommands.WriteDestroyBuilding(pBuilding->GetHandle(), pBuilding->IsUnderConstruction() ? 1 : 0);
    CancelDemolish();
    gSelectionManager.DeselectBuilding(1);
}

void DemolishKey() {
    State& s = GetState();
    if (!s.m_bDemolishEnabled || !OwnCardBuilding()) return;
    // The key works in two steps: the first press puts the question and the second confirms it,
    // just as buttons 56 and 58 do.
    if (!s.m_bDemolishPending) s.m_bDemolishPending = 1;
    else ConfirmDemolish();
}

void CancelDemolish() {
    GetState().m_bDemolishPending = 0;
    Hide(58);
    Hide(57);
    Hide(168);
}

// Gear that needs no target, or that is already on, is toggled by a command straight away. Gear
// that needs a target puts the interface in unit command mode with this unit's handle, and no
// command is written here. The slot number counts from the first portrait shown, so the page
// offset is added.
void ToggleRiziruGear(int32_t n) {
    if (n < 0 || n > 7 || !FirstSelectedIsOwn()) return;
    Unit* pUnit = SelectedUnitAt(GetState().m_PortraitOffset + n);
    if (!pUnit || !pUnit->GetRiziruGear(1) || !pUnit->CanToggleRiziruGear()) return;
    // The game sets the gear's request flag when the command runs, on every peer alike.
    if (!pUnit->HasGearTargetSpec() || pUnit->m_RiziruGearOn) gNetCommands.WriteToggleRiziruGear(pUnit);
    else gInterface2D.SetUnitCommandMode(1, pUnit->GetHandle());
}

Unit* GetPortraitUnitAtPointer(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return nullptr;
    // Controls are hit-tested in fractions of the display, so pixel 400 of a width of 800 becomes
    // 0.5. A width or height of 0 was turned away above.
    const float fx = float(x) / float(width), fy = float(y) / float(height);
    for (int32_t n = 0; n < 8; ++n) {
        const ScreenControl* pButton = GetControl(702 + n);
        if (pButton && (pButton->m_Flags & ScreenControl::kShown) && pButton->HitTest(fx, fy))
            return SelectedUnitAt(GetState().m_PortraitOffset + n);
    }
    return nullptr;
}

void SelectPortrait(int32_t n, uint32_t modifiers) {
    State& s = GetState();
    if (K_Screen* pScreen = GetScreen()) pScreen->SetFocus(nullptr);
    if (n < 0 || n > 7) return;
    // With a building selected the portraits show units inside it, so a click lets one out instead
    // of changing the selection. For a watchtower any portrait slot empties the tower.
    if (gSelectionManager.HasSelectedBuilding()) {
        Building* pBuilding = gBuildingManager.GetBuildingByHandle(gSelectionManager.GetSelectedBuilding(), 0);
        if (!pBuilding || pBuilding->IsDestroyed() || pBuilding->GetOwner() != ConsoleLocalPlayer()) return;
        if (pBuilding->IsWatchtower(1)) {
            gNetCommands.WriteEvacuateTower(pBuilding);
            return;
        }
        // Slots 4..7 show the docked units: only a slot that shows one lets it out.
        if (n >= 4 && n - 4 < gDockingManager.CountDockedAt(pBuilding->GetHandle()))
            gNetCommands.WriteDockingRequest(uint16_t(n - 4));
        return;
    }
    Unit* pUnit = SelectedUnitAt(s.m_PortraitOffset + n);
    if (!pUnit) return;
    // Shift takes the unit out of the selection and leaves the others. Without Shift the selection
    // is cleared first and becomes either this unit or, with Ctrl, the units of its type.
    if (modifiers & kModShift) {
        gSelectionManager.DeselectUnit(pUnit, 0);
        return;
    }
    gSelectionManager.DeselectAllUnits();
    if (modifiers & kModCtrl) {
        SelectAllOfType(pUnit);
        return;
    }
    gSelectionManager.SelectUnit(pUnit);
    // On the single-unit card the unit was already the whole selection, so selecting it again
    // changes nothing and the click moves the camera to it.
    if (s.m_Page == kPageSingleUnit) {
        K_Vector3 at;
        pUnit->GetPosition(at);
        MoveCameraTo(at.x, at.y);
    }
}

void NextPortraitPage() {
    State& s = GetState();
    // The last page is kept full: with 20 selected the limit is 12, so the offset goes 0, 8, 12.
    // With fewer than 8 the limit is negative, and the second test brings the offset back to 0.
    const int32_t limit = int32_t(gSelectionManager.GetSelectionCount()) - 8;
    s.m_PortraitOffset += 8;
    if (s.m_PortraitOffset > limit) s.m_PortraitOffset = limit;
    if (s.m_PortraitOffset < 0) s.m_PortraitOffset = 0;
}

void PreviousPortraitPage() {
    State& s = GetState();
    // Steps back by 8 but not below 0, so from 12 it goes to 4 and then to 0.
    s.m_PortraitOffset = s.m_PortraitOffset < 8 ? 0 : s.m_PortraitOffset - 8;
}

void ToggleHutProduction() {
    Building* pBuilding = gBuildingManager.GetBuildingByHandle(gSelectionManager.GetSelectedBuilding(), 0);
    if (!pBuilding || pBuilding->IsDestroyed() || pBuilding->GetOwner() != ConsoleLocalPlayer() ||
        !pBuilding->IsPeasantHut(1))
        return;
    gNetCommands.WriteTogglePeasantHut(pBuilding);
}

void StartTransform() {
    Building* pBuilding = OwnCardBuilding();
    if (!pBuilding || pBuilding->IsTransforming()) return;
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(pBuilding->GetType());
    // A type without a transformation has a negative m_TransformType. The cost is checked here
    // because the card's button stays enabled when the player cannot pay.
    if (!pRow || pRow->m_TransformType < 0 || !gPlayerManager.CanAffordTransform(ConsoleLocalPlayer(), pBuilding->GetType()))
        return;
    gNetCommands.WriteStartTransformation(pBuilding);
}

void UseClanAction() {
    Building* pBuilding = gBuildingManager.GetBuildingByHandle(gSelectionManager.GetSelectedBuilding(), 0);
    if (!pBuilding || pBuilding->IsDestroyed() || pBuilding->GetOwner() != ConsoleLocalPlayer() ||
        !pBuilding->IsWatchtower(1))
        return;
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(pBuilding->GetType());
    // Clan 2 sends the building ability command; the towers of the other clans send the tower one.
    if (pRow && pRow->m_Clan == 2) gNetCommands.WriteBuildingAbility(pBuilding);
    else gNetCommands.WriteTowerAbility(pBuilding);
}

void Dismount(uint32_t modifiers) {
    gNetCommands.WriteDismount((modifiers & kModShift) ? 1 : 0);
}

void CancelPlacement() {
    gInterfaceMouse.CancelAction();
}

void UpdateFocusMarker() {
    State& s = GetState();
    // The group and single-unit pages are left out because UpdateOrderMarker and ClearCard manage
    // marker 73 there, and hiding it here would undo that.
    if (s.m_Page != kPageBuild && s.m_Page != kPageBuilding && s.m_Page != kPagePlacement) return;
    K_Screen* pScreen = GetScreen();
    ScreenControl* pFocused = pScreen ? pScreen->m_pFocused : nullptr;
    const int32_t id = pFocused ? int32_t(pFocused->m_LayoutId) : -1;
    if (!pFocused || !(pFocused->m_Flags & ScreenControl::kShown) || !(IsBuildButton(id) || IsResearchButton(id))) {
        Hide(73);
        return;
    }
    const float shift = pFocused->IsPressed() ? 0.001f : 0.0f;
    Place(73, pFocused->m_X + shift, pFocused->m_Y + shift);
    Show(73, 0);
}

// ---- Shortcuts, docked units, keep and Lotus products ----

namespace {

// A building that turns entering units into others: its type pairs at least one entering type.
int IsTrainingBuilding(const Building& building) {
    if (building.IsDestroyed() || !building.IsComplete()) return 0;
    const Data_Buildings* pRow = gDatLoader.FindBuildingsRecord(building.GetType());
    if (!pRow) return 0;
    for (const auto& pair : pRow->m_Training)
        if (pair.m_UnitIn >= 0 && pair.m_UnitOut > 0) return 1;
    return 0;
}

// The building after `after` (by handle) among the player's training buildings, wrapping;
// the first when `after` is none of them.
Building* NextTrainingBuilding(int32_t player, uint32_t after) {
    // With training buildings A, B and C, a handle of B sets `passed` and returns C. A handle of C
    // runs off the end and returns A, the remembered first. Null comes back only when there is
    // none.
    Building* pFirst = nullptr;
    int passed = 0;
    K_List<Building*>::Node* cursor = nullptr;
    for (Building* p = gBuildingManager.GetFirstPlayerBuilding(player, cursor); p;
         p = gBuildingManager.GetNextPlayerBuilding(player, cursor)) {
        if (!IsTrainingBuilding(*p)) continue;
        if (passed) return p;
        if (!pFirst) pFirst = p;
        if (p->GetHandle() == after) passed = 1;
    }
    return pFirst;
}

// A building becomes the selection alone: the units go, the old building without a word.
void SelectBuildingAlone(Building* pBuilding) {
    gSelectionManager.DeselectAllUnits();
    gSelectionManager.DeselectBuilding(1);
    gSelectionManager.SelectBuilding(pBuilding->GetHandle());
    MoveCameraTo(pBuilding->m_Position.x, pBuilding->m_Position.y);
}

} // namespace

// Adds to the selection without clearing it, so a caller that wants only this type deselects
// first, as SelectPortrait does. Dead or dying units are left out.
void SelectAllOfType(Unit* pUnit) {
    if (!pUnit) return;
    const int32_t player = pUnit->m_Player;
    // Another player's unit is only ever selected alone.
    if (player != ConsoleLocalPlayer()) {
        gSelectionManager.SelectUnit(pUnit);
        return;
    }
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p; p = gUnitManager.GetNextPlayerUnit(player, cursor))
        if (p->m_Type == pUnit->m_Type && !p->IsDeadOrDying()) gSelectionManager.SelectUnit(p);
}

Unit* PeekNextPeasant() {
    // Works on a copy of the cursor, so asking which peasant comes next does not use up its turn.
    // SelectNextPeasant passes the stored cursor itself.
    int32_t cursor = GetState().m_PeasantCursor;
    return gUnitManager.FindNextIdleUnit(ConsoleLocalPlayer(), 5, cursor);
}

Building* PeekNextBuilding() {
    return NextTrainingBuilding(ConsoleLocalPlayer(), GetState().m_CycledBuilding);
}

void SelectNextPeasant() {
    State& s = GetState();
    Unit* pUnit = gUnitManager.FindNextIdleUnit(ConsoleLocalPlayer(), 5, s.m_PeasantCursor);
    if (!pUnit || pUnit->IsDeadOrDying()) return;
    gSelectionManager.DeselectAllUnits();
    gSelectionManager.DeselectBuilding(1);
    gSelectionManager.SelectUnit(pUnit);
    K_Vector3 at;
    pUnit->GetPosition(at);
    MoveCameraTo(at.x, at.y);
}

void SelectNextBuilding() {
    State& s = GetState();
    Building* pBuilding = NextTrainingBuilding(ConsoleLocalPlayer(), s.m_CycledBuilding);
    if (!pBuilding) return;
    // Remembered so that the next press goes on from this building. PeekNextBuilding reads the
    // same handle without changing it.
    s.m_CycledBuilding = pBuilding->GetHandle();
    SelectBuildingAlone(pBuilding);
}

void SelectPeasantHut() {
    Building* pHut = gBuildingManager.GetNextPeasantHut(ConsoleLocalPlayer());
    if (!pHut || pHut->IsDestroyed()) return;
    SelectBuildingAlone(pHut);
}

void LetOutDockedUnits() {
    Building* pBuilding = OwnCardBuilding();
    if (!pBuilding) return;
    // Each request lets out the first in the line: one per docked unit lets out all.
    for (int32_t n = gDockingManager.CountDockedAt(pBuilding->GetHandle()); n > 0; --n)
        gNetCommands.WriteDockingRequest(0);
}

void PressHeroSlot(int32_t n) {
    const int32_t local = ConsoleLocalPlayer();
    // An empty slot or a missing keep ends here. Whether the hero can be called just now is not
    // asked, although ShowKeepSlots greys the slot by it.
    if (n < 0 || n >= kHeroSlots || !gKeepManager.GetKeep(local) || !gKeepManager.IsSlotFilled(local, n)) return;
    gKeepManager.RequestHeroSummon(n);
}

void PressKeep() {
    const int32_t local = ConsoleLocalPlayer();
    if (!gKeepManager.GetKeep(local) || !gKeepManager.IsMonkNinjaActive(local)) return;
    gKeepManager.RequestMonkNinja();
}

void PressLotusProduct(int32_t k) {
    if (k < 0 || k >= kCrypSlots || !gPlayerManager.GetPlayer(ConsoleLocalPlayer())) return;
    // One request per product at a time: further presses are ignored while one is still pending.
    if (gCrypManager.IsBoundUnitRequested(k)) return;
    gCrypManager.RequestBoundUnit(k);
}

// ---- The per-frame step ----

void Update(uint32_t time) {
    State& s = GetState();
    if (!s.m_Screen) return;
    const int pausedLook = gInterface2D.m_bConsoleActive && IsGamePaused();
    // With the layer hidden only the cursor and the paused look are kept up to date. The cards,
    // markers and displays wait until it is visible again.
    if (gInterface2D.GetLayer(0).IsHidden()) {
        UpdateCursor();
        SetPausedLook(pausedLook);
        return;
    }
    UpdateMinimapMarkers(time);
    UpdateChatPanelSlide(time);
    uint32_t units = gSelectionManager.GetSelectionCount();
    uint32_t peasants = gSelectionManager.CountSelectedPeasants();
    const int building = gSelectionManager.HasSelectedBuilding();
    const int32_t page = ChoosePage(units, peasants, gInterfaceMouse.m_bPlacing, FirstSelectedIsOwn(), building);
    // The page number alone cannot tell one building from another, so a changed selection first
    // closes the card. The call after it then opens a new one with the new building's handle and
    // picture.
    if (page == kPageBuilding && s.m_Page == kPageBuilding &&
        s.m_CardBuilding != gSelectionManager.GetSelectedBuilding())
        SetCommandCard(kPageNone);
    SetCommandCard(page);
    UpdateCursor();
    // Follows the page change, so that it fills the card for the current selection and not the one
    // from the frame before.
    UpdateCard();
    UpdateFocusMarker();
    UpdateResourceDisplays();
    UpdatePointDisplays();
    UpdateShortcutButtons();
    SetPausedLook(pausedLook);
    // Done at the very end, because UpdateCard and UpdateFocusMarker may have shown these two
    // markers earlier in this same frame.
    if (pausedLook) {
        Hide(73);
        Hide(95);
    }
}

void SetPausedLook(int flag) {
    if (flag) Show(kPausedLook, 0);
    else Hide(kPausedLook);
}

} // namespace Console
