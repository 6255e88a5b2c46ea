// Which screen ends a game.
#include "interface/Interface2D.h"

#include "interface/MissionEndMenu.h"
#include "interface/PostGameStats.h"

#include <cstdint>

// Only a command-line host or join sets the lobby launch, and it gives session mode 5: the
// statistics follow every multiplayer mode (2 to 5) so that modes 3 and 4 reach their own
// ways back; modes 0 and 1 end on the mission-end menu.
int Interface2D::ShowEndOfGameScreen(int32_t sessionMode) {
    ScreenHandle screen = nullptr;
    if (m_bLobbyLaunch || (sessionMode >= 2 && sessionMode <= 5)) {
        if (PostGameStats::Setup(sessionMode)) screen = PostGameStats::GetScreen();
    } else if (MissionEndMenu::Setup()) {
        GetLayer(1).Clear();
        screen = MissionEndMenu::GetScreen();
    }
    if (!screen) return 0;
    SetActiveLayer(1);
    SetCursor(24);
    return PushScreen(screen);
}
