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
// Start-up: reads "EMFLStoryEffectCount" and "EMFLStoryEffectTotal" (writing 5 when the total
// is missing) and sets the story-effect flag while the count is below the total.
void ReadStoryEffectCounters();
int IsStoryEffectOn();

} // namespace SinglePlayerMenu
