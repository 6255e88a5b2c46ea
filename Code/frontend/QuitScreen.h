#pragma once
// The quit confirmation (layout 58), opened by the main menu's exit entry (427): quit shows a
// farewell control for half a second and then asks the application to close (state 11); stay
// or Escape returns to the main menu.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace QuitScreen {

void Build();
ScreenHandle GetScreen();
// Both are refused (0) while fading in, staying or quitting.
int Cancel();
int Confirm();

} // namespace QuitScreen
