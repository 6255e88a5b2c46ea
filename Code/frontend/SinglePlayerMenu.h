#pragma once
// The single-player menu (layout 134): the campaign, the expansion's opening level, the
// skirmish set-up and the tutorials, and back to the main menu (entry 425). Its story effect
// plays on the first shows of the menu over all runs of the program, counted in the registry.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace SinglePlayerMenu {

enum Action : int32_t { kToMainMenu = 0, kToSkirmish = 1, kToTutorials = 2 };

// Builds the skirmish set-up and the tutorials screen, then the menu itself.
void Build();
ScreenHandle GetScreen();
int RequestClose(int32_t action);
// Start-up's story-effect flag (the count below the total); each show that plays the effect
// counts it in "EMFLStoryEffectCount" and keeps the flag only while count + 1 < total.
void SetStoryEffect(int on);
int IsStoryEffectOn();

} // namespace SinglePlayerMenu
