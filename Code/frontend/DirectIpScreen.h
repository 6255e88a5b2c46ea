#pragma once
// The direct-IP screen (layout 136, session mode 4): the player's name, a host's address and a
// password; join that host, or host a base or an expansion game for others to join by address.
// An address that is no dotted IPv4 address, or a session that cannot start, shows text 282 and
// the screen stays; a host that cannot start shows text 281. Main thread only.
#include "screens/ScreenManager.h"

#include <cstdint>

namespace DirectIpScreen {

enum Action : int32_t { kToMainMenu = 0, kHosted = 1, kJoined = 2, kToProfiles = 3 };
enum : uint32_t {
    kLayout = 136,
    kName = 488,
    kAddress = 490,
    kPassword = 492,
    kLocalAddress = 1,
    kHostBase = 485,
    kHostExpansion = 665,
    kJoin = 487,
    kProfiles = 486,
    kBack = 484,
    kOnlineOnly = 370,
};

void Build();
ScreenHandle GetScreen();
// Hosting (expansion flag as given): 1 when the session is hosted and the close to the staging
// page began; 0 with the text 281 dialog.
int Host(int expansion);
// Joining the typed address: 1 when the close to the staging page began; 0 with the text 282
// dialog (a bad address or a session that failed).
int Join();
int RequestClose(int32_t action);

} // namespace DirectIpScreen
