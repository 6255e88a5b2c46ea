#pragma once
// The loading screen: one layout on a private screen layer (none of the interface's), with a
// progress meter (control 351), a label (1) and the level's two texts (873, 874), drawn as a
// whole frame at every progress report while the main loop does not run (start-up and the
// loading of a game). A layout that does not load leaves it empty and loading goes on without
// it. Main thread only.
#include "k_standard/K_String.h"

#include <cstdint>

namespace LoadingScreen {

// The layout's file name relative to the program folder ("\Interface\Loading_Screen.ksr");
// 1 when it loaded.
int Load(const K_String& name);
// The meter at the fraction (clamped), the pending window messages dispatched, and when the
// application may draw, a frame of the loading screen alone.
void SetProgress(float fraction);
// Controls 873 and 874 take the texts of the ids from the layout's own text table.
void SetTexts(uint32_t first, uint32_t second);
void Reset();
int IsLoaded();

} // namespace LoadingScreen
