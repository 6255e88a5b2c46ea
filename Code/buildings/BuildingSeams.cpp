#include "buildings/BuildingSeams.h"

namespace building_seams_internal {
BuildingManagersSeam sManagers;
BuildingReachSeam sReach;
BuildingPresentation sPresentation;
BuildingGearSeam sGear;
} // namespace building_seams_internal

BuildingSeams gBuildingSeams = {&building_seams_internal::sManagers,
                                &building_seams_internal::sReach, &building_seams_internal::sPresentation,
                                &building_seams_internal::sGear};

void ResetBuildingSeams() {
    using namespace building_seams_internal;
    gBuildingSeams = BuildingSeams{&sManagers, &sReach, &sPresentation, &sGear};
}
