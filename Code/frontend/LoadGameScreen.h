#pragma once
// The front end's load-game screen (layout 63), reached from the main menu's load entry and from
// the mission-end menu: the saved games newest first with their dates and times, load and delete
// (after a question) of the chosen one. Its namesake in the in-game interface is the console's
// load screen: this one lives in the front end's namespace. Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace FrontEnd {
namespace LoadGameScreen {

enum : uint32_t { kLayout = 63, kNames = 422, kLoad = 423, kDelete = 371, kBack = 368 };

void Build();
ScreenHandle GetScreen();
// Set by the mission-end menu before it shows this screen: back then returns to the end of game.
void SetFromGame(int fromGame);
int IsFromGame();
// Loads the selected game; 1 when the load started, else the dialog tells (text 307).
int LoadSelected();
// The delete question's answer: 2 deletes the selected game.
int OnDeleteAnswer(int32_t result, void* pData);
int RequestClose();

} // namespace LoadGameScreen
} // namespace FrontEnd
