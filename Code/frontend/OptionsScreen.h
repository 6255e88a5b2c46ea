#pragma once
// The options hub (layout 52), reached from the main menu's options entry: it leads to the game
// options (layout 53), the controls screen and the credits, and back to the main menu. Its
// namesake in the in-game interface is the console's options screen: this one lives in the
// front end's namespace. Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace FrontEnd {
namespace OptionsScreen {

enum Action : int32_t { kToMainMenu = 0, kToGameOptions = 1, kToControls = 2, kToCredits = 3 };

// Loads the layout and builds the game options, controls and credits screens.
void Build();
ScreenHandle GetScreen();
int RequestClose(int32_t action);

} // namespace OptionsScreen
} // namespace FrontEnd
