#pragma once
// The command console along the bottom of the in-game screen: one screen built from one of four
// clan layouts, carrying the command card (build, research and order buttons), the selection
// portraits, the building card, the keep's hero slots, the minimap with its signal buttons and
// the buttons that open the console's sub-screens. It is not an object: one process-wide state
// and the functions below, owned by the interface manager, which pushes the console screen on
// the in-game layer. Presentation only: a button writes a game command, selects, moves the
// camera or changes interface state, never simulation state. Main thread only.
//
// Layouts are data: a control id the layout lacks, or a control whose type is not the one its
// role needs, leaves that handle null, and every use of a handle tests for null.
#include "k_standard/K_BitArray.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_List.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"
#include "screens/K_Screen.h"
#include "screens/ScreenManager.h"
#include "screens/ScreenSprite.h"

#include <cstdint>

class Building;
class Unit;
namespace Console {
struct StatusInputs;
}

// Everything the console calls in parts of the game that have not landed yet goes through this
// one seam; each call does nothing (or answers "none") until its owner installs the real one:
//   layouts      the screen of a Data_Screens id (the default reads the game folder)
//   sub-screens  creating the sub-screen of a slot (chat box, menus, load, save, options, help,
//                goals, notices, playlist, confirmations)
//   info panel   filling the information panel for an info kind
//   chat         the profile's chat values
//   status       the local player's game state, time limit and the level script's countdown
class ConsoleSeams {
public:
    virtual ~ConsoleSeams();
    // The screen layout of a Data_Screens id, loaded (one more reference); null when missing.
    virtual ScreenHandle LoadLayout(int32_t screenId);
    // The sub-screen of slot 0..12 for clan layout n; null while it is not built.
    // The default builds the in-game menus' screens (ConsoleSubScreen::Create).
    virtual ScreenHandle CreateSubScreen(int32_t slot, int32_t layout, int32_t sessionMode);
    // Fills the information panel for the console's current info kind.
    virtual void FillInfoPanel(int32_t kind, Unit* pUnit, uint32_t building);
    // The status line's game facts: whether the game is over, whether the local player is out
    // of the game or watches it (with the watched players' names), its time-limit mode and
    // remaining time, and the level script's countdown. The default leaves every fact clear.
    virtual void FillStatus(Console::StatusInputs& /*in*/) {}
    // The local player's profile's chat-sound switch (0 or 1); the default profile's is 0.
    virtual int GetProfileChatSound() { return 0; }
};
void SetConsoleSeams(ConsoleSeams* pSeams); // null restores the default
ConsoleSeams& GetConsoleSeams();

namespace Console {

constexpr int32_t kControlIdCount = 896; // layout ids 0..895
constexpr uint32_t kTechniqueCount = 82;
constexpr int32_t kSubScreenCount = 13;
constexpr int32_t kMaxBuildings = 50; // the build card offers nothing at this many

// Card pages.
enum : int32_t {
    kPageNone = 0,
    kPageBuild = 1,
    kPageBuilding = 2,
    kPageGroup = 3,
    kPageSingleUnit = 4,
    kPagePlacement = 5,
};

// Button colours.
extern const K_Color kAvailable;   // white
extern const K_Color kUnaffordable; // white at 0.4 alpha
extern const K_Color kUnavailable; // grey

// One clan layout: its Data_Screens id, the position table (row 0 y, row 1 y, columns 0..7 x,
// chat panel open base y, closed y), its id ranges and the grid cells of its build buttons.
struct ClanLayout {
    int32_t m_ScreenId;
    float m_Positions[12];
    int32_t m_BuildFirst, m_BuildLast;
    int32_t m_ResearchFirst, m_ResearchLast;
    int32_t m_ExpansionFirst, m_ExpansionLast;
    int32_t m_ActionButton;
    int32_t m_ExpansionButton;
    uint8_t m_Cells[13][2]; // (row, column) of build ids first..last
};
// Layout types 1..4; null for any other.
const ClanLayout* GetClanLayout(int32_t type);
// The layout type of a clan (0 -> 1, 3 -> 2, 2 -> 3, 5 -> 4); 0 for any other clan.
int32_t LayoutTypeOfClan(int32_t clan);
// The control type a layout id's role needs (0 image, 1 button, 2 label, 7 check box, 10 meter);
// kAnyControlType for the always-shown controls, whose role is only to be shown; -1 for an id
// the console does not use.
constexpr int32_t kAnyControlType = 100;
int32_t RoleType(int32_t id);

// A marker over the minimap, bound to one control of the layout.
struct Marker {
    int32_t m_Id = -1; // layout id of its control
    K_Vector3 m_Position;
    uint32_t m_Start = 0;
    int32_t m_bInUse = 0;
    K_List<uint32_t> m_Buildings{4, 4}; // building alerts: the buildings' handles
};
constexpr int32_t kMarkerCount = 8;
constexpr float kAlertMergeDistance = 400.0f;
constexpr float kMarkerMergeDistance = 100.0f;

// One player row of the chat panel.
struct ChatRow {
    int32_t m_Slot = -1; // game set-up slot 0..7
    K_String m_Name;
    uint16_t m_Team = 0;
    int32_t m_bMuted = 0;
    int32_t m_bRecipient = 0;
};

struct State {
    State();

    // Screen.
    ScreenHandle m_Screen = nullptr;
    int32_t m_Type = 0;
    int32_t m_Page = kPageNone;
    int32_t m_InfoKind = 0;
    uint16_t m_InfoUnit = 0xFFFF;
    uint32_t m_InfoBuilding = 0xFFFFFFFF;
    const void* m_pInfoObject = nullptr;
    const ClanLayout* m_pLayout = nullptr;
    ScreenElement* m_pPanelBoxes[4] = {}; // elements 0, 3, 4, 5
    float m_PanelBox[4][4] = {};          // left, top, width, height of each
    ScreenElement* m_pStatusLine = nullptr; // element 2

    // Control handles by layout id, and the three control lists.
    ScreenControlHandle m_Controls[kControlIdCount] = {};
    K_List<ScreenControlHandle> m_BuildButtons{16, 16};
    K_List<ScreenControlHandle> m_ResearchButtons{3, 3};
    K_List<ScreenControlHandle> m_AlwaysVisible{32, 32};
    ScreenHandle m_SubScreens[kSubScreenCount] = {};

    // Card state: the building on the building card is kept by handle (a pool slot is reused
    // between frames: a stale handle is gone).
    int32_t m_PortraitOffset = 0;
    UvAnimHandle m_PortraitPictures[8] = {}; // each portrait button's last picture
    UvAnimHandle m_GearPictures[8] = {};     // each gear button's last picture
    UvAnimHandle m_WorkPictures[3] = {};     // the building card's pictures 44, 45 and 5
    uint32_t m_CardBuilding = 0xFFFFFFFF;
    int32_t m_bPlaceResearch = 0;
    // The docked units the building card showed last frame (-1 none yet), and the research
    // buttons lent to the single-unit card as its learned-technique icons.
    int32_t m_DockedShown = -1;
    ScreenControlHandle m_TechniqueIcons[8] = {};
    int32_t m_TechniqueIconCount = 0;
    UvAnimation m_CardPicture; // the layout's own picture on control 6

    // Recent alert positions (at most 5, newest first) with the cycling index; the four marker
    // sets (event pings, under-attack alerts, building alerts, object markers) and the two
    // signal markers; the under-attack index of the next-alert button; the minimap drag.
    K_List<K_Vector3> m_AlertPositions{10, 5};
    int32_t m_AlertCycle = 0;
    Marker m_Pings[kMarkerCount];
    Marker m_Alerts[kMarkerCount];
    Marker m_BuildingAlerts[kMarkerCount];
    Marker m_ObjectMarkers[kMarkerCount];
    Marker m_LookHere, m_FightHere;
    int32_t m_NextAlert = 0;
    int32_t m_bMinimapDrag = 0;
    // The shortcut buttons' own places in turn: the last idle peasant's position in the
    // player's peasant list (the list's own position belongs to the game and is not moved by
    // this machine's clicks) and the last training building's handle.
    int32_t m_PeasantCursor = -1;
    uint32_t m_CycledBuilding = 0xFFFFFFFF;
    uint32_t m_Now = 0; // the time of the last update

    // The sub-screen protocol: the game paused when the menu opened, the resume-game flag, the
    // chat panel open when the menu opened, and per slot whether its show paused the game.
    int32_t m_bPausedBeforeMenu = 0;
    int32_t m_bResumeGame = 0;
    int32_t m_bChatWasShown = 0;
    int32_t m_ChatRows = 0;           // rows of the chat panel
    float m_ChatHeaderOffsets[2] = {}; // headers 3 and 4 below the backdrop
    int32_t m_bPausedByShow[kSubScreenCount] = {};

    // The chat panel's players: rows 0..m_ChatRows-1 (the highest occupied set-up slot first),
    // the row showing each set-up slot (-1 none), and the recipients selector (0 own team,
    // 1 all players, -1 no entry: the ticked players).
    ChatRow m_ChatRowInfo[8];
    int32_t m_SlotChatRow[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t m_ChatSelector = 1;
    int32_t m_ChatLocalSlot = -1;
    int32_t m_bChatSound = 0; // an incoming line plays clan sound 19 (checkbox 141)

    // Flags.
    int32_t m_bSaveLoadEnabled = 1;
    int32_t m_bDemolishEnabled = 1;
    int32_t m_bMinimapInputEnabled = 1;
    int32_t m_bDemolishPending = 0;
    int32_t m_bChatShown = 0;
    int32_t m_bChatSliding = 0;
    int64_t m_ChatSlideStart = 0; // may lie before 0 after a reversed slide
    int32_t m_Shown[6] = {-1, -1, -1, -1, -1, -1}; // remembered display values
    int32_t m_Pips[2] = {-1, -1};                    // yin and yang pips shown

    K_BitArray m_TechniqueMask;

    // The game the console is built for (session mode 0, 1 on one machine).
    int32_t m_SessionMode = 0;
    int32_t m_bExpansion = 0;
};
State& GetState();

// Life cycle.
void SetGame(int32_t sessionMode, int expansion);
ScreenHandle Build(int32_t type, int rebuild);
void Reset();
ScreenHandle BuildClanLayout(int32_t n);
void SetUpScreen();
void PlaceGridControls(int32_t first, int32_t last);
void CollectPanelControls(int32_t first, int32_t last);
void ShowAlwaysVisible();
void CreateMinimap();

// Script switches.
void EnableSaveLoad(int flag);
void EnableDemolish(int flag);
void EnableMinimapInput(int flag);
// Ids outside 0..81, or no mask, are ignored (and logged).
void EnableTechnique(int32_t id, int flag);
int IsTechniqueAllowed(int32_t id);
void SaveTechniqueMask(K_BitArray& out);
void LoadTechniqueMask(const K_BitArray& in);
void ShowSignalButtons(int flag);
// The local player's defeat: the signal buttons go and, outside the campaign's session modes
// (0 and 1), the clan's defeat sound plays.
void OnLocalPlayerDefeated();

// Controls.
ScreenControlHandle GetHandle(int32_t id); // null for a missing control
ScreenControl* GetControl(int32_t id);
K_Screen* GetScreen();
void Show(int32_t id, int enable = 1);
void Hide(int32_t id);
// Moves a control to (x, y) at once.
void Place(int32_t id, float x, float y);
// (row, column) of the clan's position table.
float ColumnX(int32_t column);
float RowY(int32_t row);

// The command card.
// The page a selection asks for: n units of which p peasants; whether a building is being
// placed, whether the first unit is the local player's, whether a building is selected.
int32_t ChoosePage(uint32_t units, uint32_t peasants, int placing, int firstOwn, int building);
void SetCommandCard(int32_t page);
void ClearCard();
void ShowBuildCard();
void ShowBuildingCard();
void ShowPlacementCard();
void UpdateCard();
void UpdateBuildCard();
void UpdateBuildingCard();
void UpdateGroupCard(); // pages 3 and 4, with the single-unit card
// The building card's kinds: the units docked at a building that takes them in (their
// portraits from slot 4 on, the let-out and rally buttons), a stable's horse count, a
// watchtower's power, occupant and clan action, a storage building's transformation, the
// Lotus production building's three products.
void ShowDockedUnits(Building* pBuilding);
void ShowStableCount(Building* pBuilding);
void ShowWatchtower(Building* pBuilding);
void ShowTransform(Building* pBuilding);
void ShowLotusProducts();
// The single-unit card's learned techniques: a research button of each technique the unit has
// learned, lent to the next icon cell.
void ShowUnitTechniques(Unit* pUnit);
void HideTechniqueIcons();
// Marker 95 over the pressed portrait.
void UpdatePortraitMarker();
// The picture of a building type: the face of the clan's build button that builds it; null for
// a type no build button of the layout builds.
const ScreenSprite* GetBuildingPicture(int32_t type);
// The colour of a portrait's health meter: by the world's thresholds, or the lasting-damage
// colour while the unit burns.
K_Color PortraitHealthColour(float fraction, int lastingDamage);
// A complete keep's card: the hero slots the keep offers (greyed while their hero is out or
// cannot be called, with the wait after a hero's death on the slot's meter) and the keep's
// own button while the keep manager offers it.
void ShowKeepSlots();
int CanBuild(int32_t type);
int CanBuildButton(ScreenControl* pControl);
int32_t GetButtonBuilding(int32_t id);  // the Data_Controls building of a control, or -1
int32_t GetButtonTechnique(int32_t id); // the Data_Controls technique, or -1
Building* GetCardBuilding();             // null when none or gone
// Health over maximum health, 0..1; 0 for a maximum of 0.
float HealthFraction(const Building& building);

// Buttons and their actions.
// 0 for no control, 1 otherwise.
int OnButtonClicked(ScreenControl* pControl);
void OnButtonPressed(ScreenControl* pControl);
void OnButtonReleased(ScreenControl* pControl);
void StartBuildingPlacement(int32_t type);
void ResearchTechniqueSlot(int32_t n);
void CancelBuildingWork();
void ConfirmDemolish();
void CancelDemolish();
// The demolish key: the first press arms the confirmation, the second demolishes.
void DemolishKey();
// With Ctrl held every live unit of the clicked unit's type that the local player owns is
// selected (another player's unit alone).
void SelectPortrait(int32_t n, uint32_t modifiers);
void SelectAllOfType(Unit* pUnit);
// The selected unit whose portrait button is shown under the pixel; null when none.
Unit* GetPortraitUnitAtPointer(int32_t x, int32_t y, int32_t width, int32_t height);
void NextPortraitPage();
void PreviousPortraitPage();
void ToggleHutProduction();
void StartTransform();
void UseClanAction();
void Dismount(uint32_t modifiers);
// The battle gear of the n-th unit of the portrait page (gear buttons 730..737, keys F1..F8):
// while the first selected unit is the local player's and the gear can be switched, a gear
// that takes no target or is on is toggled by a command; one that takes a target starts the
// unit-command mode, the next click giving the target.
void ToggleRiziruGear(int32_t n);
void CancelPlacement();
// The shortcut buttons: the local player's next idle peasant (46..48: 48) or next training
// building (47) in turn, or its peasant hut (78), selected alone with the camera moved there.
void SelectNextPeasant();
void SelectNextBuilding();
void SelectPeasantHut();
// The local player's idle peasant and training building the shortcuts would take next,
// without moving the turn; null when none.
Unit* PeekNextPeasant();
Building* PeekNextBuilding();
// The building card's button 60: every docked unit of the card's building let out.
void LetOutDockedUnits();
// The keep's hero slot n (0..5), the keep's own button and the Lotus product k (0..2): each
// writes its command when the keep manager (or the cryp manager) lets it start now.
void PressHeroSlot(int32_t n);
void PressKeep();
void PressLotusProduct(int32_t k);
// Marker 73 over the focused build or research button (pages 1, 2 and 5).
void UpdateFocusMarker();

// The minimap, signals and alerts. Points are screen fractions; the handlers return 1 when
// they took the event.
int OnLeftDown(float x, float y, uint32_t modifiers);
int OnLeftUp(float x, float y, uint32_t modifiers);
int OnRightDown(float x, float y, uint32_t modifiers);
int OnRightDoubleClick(float x, float y, uint32_t modifiers);
int OnMouseMove(float x, float y, uint32_t modifiers);
// fx, fy: minimap fractions; send writes the signal command.
void PlaceLookHere(float fx, float fy, int send);
void PlaceFightHere(float fx, float fy, int send);
void AddMinimapPing(float worldX, float worldY);
void AddMinimapAlert(const K_Vector3& position);
void AddBuildingAlert(Building* pBuilding);
void AddObjectMarker(const K_Vector3& position);
void RemoveMinimapMarker(Building* pBuilding);
void SetLastAlertPosition(const K_Vector3& position);
void JumpToRecentAlert();
void JumpToNextAlert();
void UpdateMinimapMarkers(uint32_t time);
// The top-left corner of a marker at a world point by the placement rule; 0 off the map or
// without the controls.
int PlaceMarker(int32_t markerId, float worldX, float worldY);

// Sub-screens. Slots: 0 chat box, 1 menu (the tutorial menu in session mode 1), 2 quit
// confirmation, 3 load, 4 save, 5 options, 6 help pages, 7 goals, 8 save-done notice,
// 9 overwrite confirmation, 10 playlist, 11 tutorial complete, 12 restart confirmation.
// OpenSubScreen types: 0 menu, 1 load, 2 save, 3 options, 4 goals, 5 overwrite confirmation,
// 6 save-done notice, 7 tutorial complete; other types are returned unchanged (-1 when opened
// or refused).
int32_t OpenSubScreen(int32_t type, int rememberPause);
int ShowSubScreen(int32_t slot); // 1 when shown
int HideSubScreen(int32_t slot); // 1 when hidden
void OpenChatBox();
ScreenControl* GetMenuButton();
// The chat panel slides in 200 ms between its open and closed heights (backdrop 2, headers 3
// and 4); a toggle during a slide reverses it from where it is.
void ToggleChatPanel();
void UpdateChatPanelSlide(uint32_t time);
float ChatPanelOpenY();
float ChatPanelClosedY();
// The chat panel's players from the game set-up's occupied slots 0..7, the local player's slot
// and the profile's chat-scope value (0 own team, 1 all players, other: the ticked players).
void SetUpChatRows(int32_t localSlot, int32_t profileScope);
// 0 own team, 1 all players, 2 the ticked players.
int32_t GetChatScope();
// A set-up slot's recipient and mute flags; 0 for a slot no row shows.
int IsChatRecipient(int32_t slot);
int IsPlayerMuted(int32_t slot);
// The panel's checkboxes (by row) and the selector's entries (0 team, 1 all, 2 unchanged).
void SetChatRecipient(int32_t row, int flag);
void SetPlayerMuted(int32_t row, int flag);
void SelectChatScope(int32_t entry);
void SelectTeamRecipients();
void UpdateRecipientSelector();
// The panel's controls: name labels 153..160 in the player's colour, team labels 101..108,
// colour swatches 117..124, mute checkboxes 133..140, recipient checkboxes 142..149, the
// selector 152 and the chat-sound checkbox 141. Fill writes the rows into them; the show and
// hide steps show the selector, the checkbox, control 489 and the listed rows, or the
// backdrop 2 with its headers 3 and 4.
void FillChatPanel();
void ShowChatPanelRows(int flag);
// A defeated player's row, while the open panel shows its rows, is struck through: a line
// across the row's controls at the middle of its name label, as (x0, y, x1) screen fractions;
// 0 for a row not listed, a player still in the game or a closed panel. Drawn after the console
// screen.
int DefeatedMarkLine(int32_t row, float line[3]);
void DrawDefeatedMarks();
void ShowChatPanelFrame();
void HideChatPanelFrame();
// The screen's callbacks for a flipped checkbox and a click on the selector.
void OnListChanged(ScreenControl* pControl);
void OnItemListClicked(ScreenControl* pControl);

// Status displays: rice and water over their limits (170, 173), yin and yang pips (710..719,
// 720..729, at most ten), the alert shortcut (46).
void UpdateResourceDisplays();
void UpdatePointDisplays();
void UpdateShortcutButtons();
// The edge-scroll cursor of a pointer pixel on a display (0 away from the edges), and the
// directions it scrolls the camera in.
int32_t EdgeScrollCursor(int32_t x, int32_t y, int32_t width, int32_t height);
void EdgeScrollDirections(int32_t cursor, int* pUp, int* pDown, int* pLeft, int* pRight);
// The camera-turn mark: shown over the pixel where a mouse camera turn started.
constexpr int32_t kTurnMark = 43;
// 1 while the pointer scrolls the camera at an edge (the edge's cursor set, its directions
// handed to the camera) or a mouse camera turn runs (the arrow, the turn mark shown); 0 while a
// drag or the minimap drag runs, or away from the edges.
int UpdateEdgeScroll(int32_t x, int32_t y, int32_t width, int32_t height);
// Every frame: the cursor for the console's state, the targeting modes, the pending orders and
// the mouse interface's hover cursor, with the info kind it stands for.
void UpdateCursor();

// Info kinds: the kind a hovered control's hint sets, the hint callbacks, and the kind the
// information panel describes (kept only while the layout has its title box, element 0).
int32_t HintKind(int32_t id);
void OnHintShown(ScreenControl* pControl);
void OnHintHidden();
void SetInfoKind(int32_t kind, const void* pObject);
// The same with a target unit by handle (0xFFFF none): nothing when all three are unchanged.
void SetInfoKindPair(int32_t kind, const void* pObject, uint16_t target);

// The paused look: a picture of the layout (id 42) shown over a paused game while the console
// takes input.
constexpr int32_t kPausedLook = 42;
void SetPausedLook(int flag);
// The drag rectangle of a left-button box selection, drawn under the console's controls.
extern const K_Color kSelectionBoxColor;
// The rectangle (left, top, right, bottom) in pixels while the mouse drags with the left
// button; 0 otherwise.
int SelectionBoxRect(float rect[4]);
void DrawSelectionBox();

// The per-frame step: the card page chosen, the cursor, the card refreshed, the displays and
// markers; while the in-game layer is hidden only the cursor. Then the paused look while the
// console takes input over a paused game (the focus markers hidden under it).
void Update(uint32_t time);

// Texts and the status line. Every name the console shows is a Data_ConsoleToolTips row whose
// text id points into the console's text table (loaded on the first set-up and kept).
void LoadTooltipTable();
// The text of a tooltip row; 0 (and empty) for a missing row, text or table.
int GetTooltipText(int32_t tooltipId, K_String& out);
// Writes a tooltip's text into a label of the console (an empty text for a missing row).
void SetTooltipLabel(int32_t id, int32_t tooltipId);
// "m:ss " of a time in milliseconds.
void FormatClock(uint32_t milliseconds, K_String& out);

// What decides the status line; the texts are resolved by the caller.
struct StatusInputs {
    int m_bGameOver = 0;        // the game has ended: no status line, no information panel
    int m_bOutOfGame = 0;
    int m_bObserver = 0;        // the local slot watches the game (state 6)
    K_String m_Watched[10];     // names of the watched players; empty for none
    int32_t m_TimeLimitMode = 0;
    int m_bFollowing = 0;       // the camera follows a unit
    int m_bCountdown = 0;       // a script countdown runs
    uint32_t m_Countdown = 0;   // its remaining milliseconds
    K_String m_CountdownText;
    int64_t m_Remaining = 0;    // the time limit's remaining milliseconds (start + limit - now)
    int64_t m_Limit = 0;        // the time limit in milliseconds
    K_String m_OutOfGameText;   // tooltip 423
    K_String m_TimeLimitText;   // tooltip 94
    K_String m_FollowText;      // front-end text 270, a blank and the name of key command 21's key
};
// The status line for the inputs; 0 (and empty) when none of its cases applies.
int StatusLineText(const StatusInputs& in, K_String& out);
// The screen's post-update step: the information panel while a hint shows, the status line.
void UpdateTooltips(uint32_t time);
// The camera's frame on the minimap: a 26 x 26 world-unit square around the camera's target as
// (left, top, right, bottom) screen fractions, kept inside the minimap control; 0 without the
// minimap. Drawn as an outline after the console screen.
constexpr float kCameraFrameSize = 26.0f;
int CameraFrameRect(float worldX, float worldY, float rect[4]);
void DrawCameraFrame();
// The minimap's picture over the minimap control (refreshed every fifth call), drawn after the
// console screen and under the camera frame.
void DrawMinimap();

} // namespace Console
