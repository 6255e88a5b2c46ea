// The interface's steps of game set-up and of the in-game pass.
#include "frame/InterfaceWiring.h"

#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "interface/Cursors.h"
#include "interface/FontTable.h"
#include "interface/InputCommandMaps.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/KeyMap.h"
#include "k_standard/K_File.h"
#include "k_standard/K_String.h"
#include "units/SelectionManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

void InterfaceStartMouse() {
    gInterfaceMouse.Start();
}

// The console of the local player's clan (types 1..4 for clans 0, 3, 2, 5), and the local
// selection picking through the interface.
void InterfaceInitGame() {
    int32_t type = 1;
    if (const Player* pPlayer = gPlayerManager.GetPlayer(gPlayerManager.GetLocalPlayerId())) {
        switch (pPlayer->GetClan()) {
        case 3: type = 2; break;
        case 2: type = 3; break;
        case 5: type = 4; break;
        default: type = 1; break;
        }
    }
    gInterface2D.ResetAfterGame();
    gInterface2D.SetActiveLayer(0);
    gInterface2D.SetConsole(type, nullptr);
    gSelectionManager.SetLocalPlayer(gPlayerManager.GetLocalPlayerId());
    gSelectionManager.SetSeam(&GetInterfaceSelectionSeam());
}

void InterfaceSelectFont() {
    gFontTable.Select(0);
}

// Campaign and tutorial games read the key file; other games the local profile's map, which
// comes with the profiles: until then the default file.
void InterfaceLoadKeyMap(int32_t sessionMode) {
    if (sessionMode == 0 || sessionMode == 1) {
        K_String path;
        K_File file;
        if (KeyMap::FindKeyFile(path, 0) && file.Open(path.GetWide())) gKeyMap.Read(file);
    } else {
        gKeyMap.LoadDefaultFile();
    }
    gInputCommandMaps.m_bInGame = 1;
    gInputCommandMaps.Build();
    gInputCommandMaps.SetContext(kContextGame);
}

void InterfaceResetAfterGame() {
    gInterfaceMouse.Reset();
    gInterfaceMouse.Disable();
    gInterface2D.ResetAfterGame();
    gSelectionManager.SetSeam(nullptr);
}

void InterfaceUpdate(uint32_t now) {
    gInterfaceMouse.Update(now);
    gInterface2D.Update(gGameTimer.GetGameTime(), now);
}

void InterfaceFrontEndContext() {
    gInputCommandMaps.SetContext(kContextFrontEnd);
}
