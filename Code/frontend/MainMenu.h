#pragma once
// The three-dimensional main menu (layout 133): the menu model with its five entries (single
// player 425, multiplayer 424, exit 427, options 426, load game 423) and their labels, the
// intro that assembles it on the first entry into the front end, the flight of the entries
// when one is chosen and back when its screen returns, hover glows, the cursor-following effect
// and the ambient effects. Building it builds every other front-end screen.
#include "screens/ScreenManager.h"

#include <cstdint>

class K_Screen;
class ScreenControl;

namespace MainMenu {

void Build();
ScreenHandle GetScreen();
void ShowAtRest();
void StartIntro(uint32_t tick);
// enter 1: the entries fly out, the chosen one (423..427) to the front; 0: everything flies back.
void AnimateSelection(uint32_t tick, int32_t entry, int enter);
// At once in the Away state with the entry (423..427, or -1 for none) in front.
void SelectEntry(int32_t entry);
void SlideOptionsAside(uint32_t tick);
// The entries' labels and decorations away (a screen over the menu needs the room).
void HideEntryLabels();
// Stops every effect of the menu screen.
void Leave();
// The intro plays while set; the interface clears it to skip the intro.
void SetIntro(int on);
int IsIntroRunning();
int IsSelecting();
int IsReturning();
int32_t GetSelectedEntry();
int IsHovered(int32_t entry);

// The hooks, for the screen's slots and for tests.
void OnUpdate(uint32_t tick, K_Screen* screen);
void OnClick(ScreenControl* control, K_Screen* screen);
void OnMouseMove(float x, float y, uint32_t mods, K_Screen* screen);
void OnEscape(K_Screen* screen);

} // namespace MainMenu
