#pragma once
// The goals screen (console sub-screen type 4): the level script's goal text in the campaign and
// the tutorials, the map, the game type and its victory rule in other games. Goal texts come from
// "\Interface\Text\EMFL_Goals", loaded at the first set-up and kept. Main thread only.
#include "interface/SubScreen.h"
#include "k_standard/K_TextTable.h"

#include <cstdint>

namespace GoalsScreen {

constexpr int32_t kList = 347;

int32_t LayoutFor(int32_t type);
void Reset();
ScreenHandle Setup(int32_t type);
ConsoleSubScreen::Frame& GetFrame();
// The goals text table in place of the game folder's (tests); null: the folder's at set-up.
void SetTextTable(K_TextTableHandle table);
// Shows a goal text of the table (three blank lines, then the text); an unknown id leaves the
// blank lines and the current goal.
void SetGoal(int32_t textId);
int32_t GetCurrentGoal(); // -1 after a reset
// No goal: the list box emptied (when the screen exists), the current goal none (-1, what a reset
// and a saved game's "no goal" say).
void ClearGoal();
void SetOpenedByScript(int flag);
void Fill(int32_t sessionMode);
void Close();

} // namespace GoalsScreen
