#include "units/UnitSeams.h"

#include "buildings/PlayerUnitSeam.h"

namespace unitseams_internal {
OrderStepSeam gOrders;
DamageSeam gDamage;
LoadSeam gLoads;
HorseSeam gHorses;
EngagementSeam gEngagement;
PathSeam gPaths;
BuildingSeam gBuildings;
SpecialManagerSeam gSpecialManagers;
GearSeam gGear;
AbilitySeam gAbilities;
PlayersForUnits gPlayers; // the player manager's answers
UnitPresentation gPresentation;
} // namespace unitseams_internal

UnitSeams gUnitSeams = {
    &unitseams_internal::gOrders,    &unitseams_internal::gDamage,
    &unitseams_internal::gLoads,     &unitseams_internal::gHorses,
    &unitseams_internal::gEngagement, &unitseams_internal::gPaths,
    &unitseams_internal::gBuildings, &unitseams_internal::gSpecialManagers,
    &unitseams_internal::gGear,      &unitseams_internal::gAbilities,
    &unitseams_internal::gPlayers,   &unitseams_internal::gPresentation,
};

void ResetUnitSeams() {
    using namespace unitseams_internal;
    gUnitSeams = {&gOrders,    &gDamage,           &gLoads, &gHorses,     &gEngagement,
                  &gPaths,     &gBuildings,        &gSpecialManagers,     &gGear,
                  &gAbilities, &gPlayers,          &gPresentation};
}

namespace unitseams_internal {
CombatSeam gCombat;
CombatPresentation gCombatPresentation;
} // namespace unitseams_internal

CombatSeams gCombatSeams = {&unitseams_internal::gCombat,
                            &unitseams_internal::gCombatPresentation};

void ResetCombatSeams() {
    gCombatSeams = {&unitseams_internal::gCombat, &unitseams_internal::gCombatPresentation};
}
