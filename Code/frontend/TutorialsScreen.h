#pragma once
// The tutorials screen (layout 69): four tutorial buttons and back to the main menu (entry
// 425), and StartTutorial, which the in-game interface calls too when the player asks for the
// next tutorial.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace TutorialsScreen {

void Build();
ScreenHandle GetScreen();
int RequestClose();

} // namespace TutorialsScreen

// Tutorial 0..3 (any other index does nothing): from a running game (application states 1 and
// 2) the next game is started through state 5, else the game starts now.
void StartTutorial(int32_t index);
