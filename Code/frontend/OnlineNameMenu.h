#pragma once
// The online name menu (layout 24, session mode 5): the player picks a profile name and goes on
// to the internet lobby or to the profile screen, or back to the main menu. Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace OnlineNameMenu {

enum Action : int32_t { kToMainMenu = 0, kToLobby = 1, kToProfiles = 2 };
enum : uint32_t { kLayout = 24, kName = 488, kLobby = 644, kProfiles = 482, kBack = 368 };

void Build();
ScreenHandle GetScreen();
int RequestClose(int32_t action);
// The name drop-down: every profile name, the local player's selected (or the first, which then
// becomes the local player's name). Shared with the direct-IP screen.
void FillNames(ScreenHandle screen, uint32_t comboId);
// The shown name becomes the local player's (the first item when none is selected).
void TakeName(ScreenHandle screen, uint32_t comboId);

} // namespace OnlineNameMenu
