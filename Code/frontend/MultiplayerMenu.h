#pragma once
// The multiplayer menu (layout 64), reached from the main menu's multiplayer entry: the
// local-network lobby (session mode 3), a direct IP address (4) or the online path (5), and back.
// While shown it checks once a second whether the machine has an address other than loopback;
// without one the three network buttons are unavailable with text 310. Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace MultiplayerMenu {

enum Action : int32_t { kToMainMenu = 0, kToLocalLobby = 1, kToDirectIp = 2, kToOnline = 3 };
enum : uint32_t { kLayout = 64, kBack = 368, kLocal = 438, kDirect = 436, kOnline = 437, kMessage = 1 };

void Build();
ScreenHandle GetScreen();
// The network check: 1 when the three network buttons are available after it.
int CheckNetwork();
int RequestClose(int32_t action);

} // namespace MultiplayerMenu
