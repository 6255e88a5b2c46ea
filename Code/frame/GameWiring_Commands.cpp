// What the game commands show the local player: the fog's remembered image of a building its
// command changed, the rally building lit while its building is selected, and the look-here and
// fight-here markers on the console's minimap. The commands' rules are the simulation's own.
#include "frame/GameWiring.h"

#include "buildings/Building.h"
#include "interface/Console.h"
#include "net/CommandSeams.h"
#include "render/VisualBuilding.h"

namespace gamewiring_internal {
namespace {

class FrameCommandPresentation : public CommandPresentation {
public:
    void RefreshBuildingImage(const Building& building) override { gVisualBuildingManager.Refresh(&building); }
    void HighlightRallyBuilding(const Building& building, const Building& rally) override {
        gVisualBuildingManager.HighlightRallyBuilding(&building, &rally);
    }
    void PlaceSignalMarker(int fight, float x, float y, float) override {
        if (fight)
            Console::PlaceFightHere(x, y, 0);
        else
            Console::PlaceLookHere(x, y, 0);
    }
};

FrameCommandPresentation sCommandPresentation;

} // namespace
} // namespace gamewiring_internal

void InstallCommandPresentation() {
    SetCommandPresentation(&gamewiring_internal::sCommandPresentation);
}
