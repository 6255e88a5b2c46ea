#include "frame/GameWiring.h"

#include "buildings/GameSetup.h"
#include "buildings/MapSpawner.h"
#include "buildings/PlayerManager.h"
#include "buildings/SplitPairManager.h"
#include "frame/GameApp.h"
#include "frame/GlobalObjects.h"
#include "net/GameSession.h"
#include "net/NetGlobals.h"
#include "net/NetSeams.h"
#include "net/Turns.h"
#include "script/RiziruScriptManager.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/PathingGroup.h"

namespace gamewiring_internal {

class FramePlayerServices : public PlayerServices {
public:
    // A player removed may leave one side standing.
    void CheckForEndGame() override { gTurns.CheckVictory(); }
};

// The end of a game clears the in-game marker before it releases the units, so a twin released
// then only drops its pair.
class FrameSplitPairServices : public SplitPairServices {
public:
    int IsGameRunning() override { return gInGameMarker.IsSet(); }
};

class FrameSpawnerServices : public SpawnerServices {
public:
    int32_t GetHorseOption() override { return int32_t(gGameSetup.m_Horses); }
};

class FrameSessionGame : public SessionGameSeam {
public:
    int IsGameRunning() override {
        const int state = gGameApp.GetState();
        return state == kAppStateGameRunning || state == kAppStateInGameMenu;
    }
    int PlayerExists(int slot) override { return gPlayerManager.GetPlayer(slot) != nullptr; }
    int IsLoadingSavedGame() override { return !gGameSetup.m_SavedGameName.IsEmpty(); }
};

// The game turn's updates of the landed subsystems, in the driver's order; the managers' own
// are the seam's. Nothing is updated before a game is set up.
class FrameTurnUpdates : public TurnUpdateSeam {
public:
    void UpdateFOW() override {
        if (gInGameMarker.IsSet()) gFOW.Update();
    }
    void UpdatePathingGroups() override {
        if (gInGameMarker.IsSet()) gPathingGroupManager.Update();
    }
    void UpdateUnits(uint32_t t) override {
        if (gInGameMarker.IsSet() && gUnitManager.IsInitialised()) gUnitManager.UpdateAll(t);
    }
    void UpdatePlayers(uint32_t t) override {
        if (gInGameMarker.IsSet()) gPlayerManager.Update(t);
    }
    void UpdateScripts() override {
        if (gInGameMarker.IsSet()) gRiziruScriptManager.Update();
    }
};

FramePlayerServices s_PlayerServices;
FrameTurnUpdates s_TurnUpdates;
FrameSplitPairServices s_SplitPairServices;
FrameSpawnerServices s_SpawnerServices;
FrameSessionGame s_SessionGame;

} // namespace gamewiring_internal

using namespace gamewiring_internal;

void InstallGameWiring() {
    gPlayerServices = &s_PlayerServices;
    gSplitPairServices = &s_SplitPairServices;
    gSpawnerServices = &s_SpawnerServices;
    gGameSession.SetGame(&s_SessionGame);
    gTurns.SetUpdates(&s_TurnUpdates);
}

void RemoveGameWiring() {
    ResetPlayerServices();
    ResetSplitPairServices();
    ResetSpawnerServices();
    gGameSession.SetGame(nullptr);
    gTurns.SetUpdates(nullptr);
}
