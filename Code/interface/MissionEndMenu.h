#pragma once
// The menu that ends a single-player or tutorial game: the front end's load screen, the quick
// save, the level again, or the main menu. Module state: set up each time a game ends on it,
// it lives on the front-end layer until a button leaves it. Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

class ScreenControl;

namespace MissionEndMenu {

constexpr int32_t kScreen = 23;
enum : int32_t { kLoadGame = 338, kQuickLoad = 340, kRestart = 343, kMainMenu = 365 };

// Loads the screen and installs its hooks; 0 when the layout is missing.
int Setup();
ScreenHandle GetScreen();
void Release(); // lets the screen go
void OnControlClicked(ScreenControl* pControl);

} // namespace MissionEndMenu
