#pragma once
// The game commands' answers from the running game: the executors read and change the units,
// buildings, players, managers and the players' replicated selections through seams that the
// simulation answers itself. InstallGameCommands puts them in place once the net commands and the
// selection manager are built, RemoveGameCommands takes them out again before the command buffer
// goes; tests may replace a seam, the game never keeps a default.
//
// What a command only shows (the fog's image of a building it changed, the rally building lit
// when a building is selected, the signal marker) goes through one presentation hook that the
// interface installs and a headless game leaves empty; nothing it returns changes the game.
#include <cstdint>

class Building;

void InstallGameCommands();
void RemoveGameCommands(); // the executors and the seams InstallGameCommands put in place

class CommandPresentation {
public:
    virtual ~CommandPresentation() {}
    // The local player's image of a building its own command changed shows the change at once.
    virtual void RefreshBuildingImage(const Building&) {}
    // The local player selected its building with a rally point on another building.
    virtual void HighlightRallyBuilding(const Building&, const Building&) {}
    // A look-here (0) or fight-here (1) signal the local player sees.
    virtual void PlaceSignalMarker(int, float, float, float) {}
};

extern CommandPresentation* gpCommandPresentation; // never null
void SetCommandPresentation(CommandPresentation* pPresentation); // null: the empty hook
