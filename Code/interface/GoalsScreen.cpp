/*
 * Runs the sub-screen whose list shows either one goal text or the map name, game type and victory
 * condition. Setup resets the state, loads the goals table if none is held and installs the
 * callbacks; showing the screen then runs the frame's OnShow followed by Fill. A click on a
 * closing control or Escape only starts the slide out, and the move-finished callback does the
 * actual hiding. The frame, table, current goal and script flag are shared by all these functions.
 */
#include "interface/GoalsScreen.h"

#include "interface/Console.h"
#include "interface/InGameMenuSeams.h"
#include "interface/SubScreen.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "k_standard/K_TextTable.h"
#include "screens/K_Screen.h"
#include "screens/ScreenListBox.h"

#include <cstdint>

namespace goals_screen {

constexpr int32_t kGoalsSlot = 7;
const int32_t kLayouts[4] = {10, 96, 36, 120};
// Front-end texts: the labels, and the game types' names and descriptions (types 0..3).
constexpr int32_t kMapText = 25;
constexpr int32_t kGameTypeText = 60;
const int32_t kTypeNames[4] = {153, 154, 286, 287};
const int32_t kTypeDescriptions[4] = {227, 228, 290, 291};
constexpr uint32_t kVictoryText = 6; // of the goals table

const K_Color kLabel(0.75f, 0.75f, 0.75f, 1.0f);
const K_Color kValue(1.0f, 1.0f, 1.0f, 1.0f);

ConsoleSubScreen::Frame sFrame;
K_TextTableHandle sTable = nullptr;
int32_t sCurrentGoal = -1;
int sbOpenedByScript = 0;

// Null while the screen does not exist or the control is not a list box, so callers must test it.
ScreenListBox* List() {
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sFrame);
    return pScreen ? dynamic_cast<ScreenListBox*>(pScreen->FindControl(uint32_t(GoalsScreen::kList))) : nullptr;
}

void AddFrontEndText(ScreenListBox& list, int32_t id, const char* suffix, const K_Color& colour) {
    K_String text;
    GetInGameMenuSeams().GetFrontEndText(id, text);
    if (suffix) text += suffix;
    list.AddColoredItem(text, colour);
}

void ShownCallback(K_Screen*) {
    ConsoleSubScreen::OnShow(sFrame, 1);
    GoalsScreen::Fill(Console::GetState().m_SessionMode);
}

void MovedCallback(ScreenControl* pControl, K_Screen*) {
    // Only a result of 2 goes on to hide the screen; other finished moves end here.
    if (ConsoleSubScreen::OnMoveFinished(sFrame, pControl) != 2) return;
    Console::HideSubScreen(kGoalsSlot);
    // The flag serves for one closing: a script's screen just disappears, while otherwise
    // sub-screen 0 opens in its place.
    if (sbOpenedByScript) sbOpenedByScript = 0;
    else Console::OpenSubScreen(0, 0);
}

void ClickedCallback(ScreenControl* pControl, K_Screen*) {
    ConsoleSubScreen::PlayClickSound();
    if (pControl && (pControl->m_LayoutId == 334 || pControl->m_LayoutId == 76)) GoalsScreen::Close();
}

void EscapeCallback(K_Screen*) {
    GoalsScreen::Close();
}

} // namespace goals_screen

namespace GoalsScreen {

using namespace goals_screen;

int32_t LayoutFor(int32_t type) {
    return ConsoleSubScreen::LayoutOf(kLayouts, type);
}

// The text table is deliberately not among the things reset, so it is kept from one Setup to the
// next.
void Reset() {
    sFrame = ConsoleSubScreen::Frame();
    sCurrentGoal = -1;
    sbOpenedByScript = 0;
}

void SetTextTable(K_TextTableHandle table) {
    sTable = table;
}

ScreenHandle Setup(int32_t type) {
    Reset();
    // A table given through SetTextTable beforehand is used as it is and nothing is loaded.
    if (!sTable) {
        K_String path;
        path.SetToProgramDirectory();
        path += "\\Interface\\Text\\EMFL_Goals";
        sTable = K_LoadTextTable(path);
    }
    ScreenHandle screen = ConsoleSubScreen::Setup(sFrame, LayoutFor(type));
    K_Screen* pScreen = ConsoleSubScreen::GetScreen(sFrame);
    if (!pScreen) return nullptr;
    pScreen->m_Callbacks[kScreenPushed].screen = ShownCallback;
    pScreen->m_Callbacks[kScreenClicked].control = ClickedCallback;
    pScreen->m_Callbacks[kScreenEscape].screen = EscapeCallback;
    pScreen->m_Callbacks[kScreenMoveFinished].control = MovedCallback;
    return screen;
}

ConsoleSubScreen::Frame& GetFrame() {
    return sFrame;
}

void SetGoal(int32_t textId) {
    K_TextTable* pTable = K_GetTextTable(sTable);
    ScreenListBox* pList = List();
    if (!pTable || !pList) return;
    pList->ClearItems();
    // Three blank rows push the goal text down from the top of the list.
    for (int i = 0; i < 3; ++i) pList->AddItem(K_String(" "));
    K_String text;
    // The sign is tested before the cast to an unsigned id. Without a text the list keeps just the
    // blank rows.
    if (textId < 0 || !pTable->GetText(text, uint32_t(textId))) return;
    pList->AddItem(text);
    sCurrentGoal = textId;
}

int32_t GetCurrentGoal() {
    return sCurrentGoal;
}

void ClearGoal() {
    sCurrentGoal = -1;
    if (ScreenListBox* pList = List()) pList->ClearItems();
}

// Setup clears this flag through Reset, so it has to be set after Setup and before the screen has
// slid out.
void SetOpenedByScript(int flag) {
    sbOpenedByScript = flag ? 1 : 0;
}

void Fill(int32_t sessionMode) {
    ScreenListBox* pList = List();
    // Session modes 0 and 1 leave the list alone, so a goal put there by SetGoal survives the
    // screen being shown.
    if (!pList || sessionMode == 0 || sessionMode == 1) return;
    InGameMenuSeams& seams = GetInGameMenuSeams();
    pList->ClearItems();
    AddFrontEndText(*pList, kMapText, ":", kLabel);
    K_String level;
    seams.GetLevelName(level);
    pList->AddColoredItem(level, kValue);
    pList->AddItem(K_String(" "));
    AddFrontEndText(*pList, kGameTypeText, nullptr, kLabel);
    const int32_t type = seams.GetGameType();
    // Guards the two four-entry tables. An unknown type, such as 4, leaves out the name and
    // description but keeps their labels.
    const int known = type >= 0 && type <= 3;
    if (known) AddFrontEndText(*pList, kTypeNames[type], nullptr, kValue);
    pList->AddItem(K_String(" "));
    K_String victory;
    // Without the table or its text the string stays empty and the row reads just ":".
    if (K_TextTable* pTable = K_GetTextTable(sTable)) pTable->GetText(victory, kVictoryText);
    victory += ":";
    pList->AddColoredItem(victory, kLabel);
    if (known) AddFrontEndText(*pList, kTypeDescriptions[type], nullptr, kValue);
}

void Close() {
    ConsoleSubScreen::SlideOut(sFrame, 0);
}

} // namespace GoalsScreen
