// The game turn's updates, in the driver's order (Turns::RunGameTurn); the base class answers
// the steps whose managers need nothing more. Nothing is updated before a game is set up. What
// a turn ages that only shows goes through the turn's presentation hook.
#include "units/SimulationSeams.h"

#include "ai/AIManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/PeasantManager.h"
#include "buildings/PlayerManager.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "script/RiziruScriptManager.h"
#include "units/MagicObjectManager.h"
#include "units/RiziruGear.h"
#include "units/SelectionManager.h"
#include "units/UnitManager.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameLevel.h"
#include "world/LevelMap.h"
#include "world/ObjectManager.h"
#include "world/PathingGroup.h"
#include "world/StaticObject.h"
#include "world/Terrain.h"
#include "world/Weather.h"

namespace simulation_turn_updates_internal {
TurnPresentation sNoTurnPresentation;
} // namespace simulation_turn_updates_internal

TurnPresentation* gpTurnPresentation = &simulation_turn_updates_internal::sNoTurnPresentation;

void ResetTurnPresentation() {
    gpTurnPresentation = &simulation_turn_updates_internal::sNoTurnPresentation;
}

void SimulationTurnUpdates::UpdateFOW() {
    if (gInGameMarker.IsSet()) gFOW.Update();
}

void SimulationTurnUpdates::UpdateMagicObjects(uint32_t t) {
    if (gInGameMarker.IsSet() && gMagicObjectManager.IsInitialised()) gMagicObjectManager.UpdateAll(t);
}

void SimulationTurnUpdates::UpdateRiziruGear(uint32_t t) {
    if (gInGameMarker.IsSet() && gRiziruGearManager.IsInitialised()) gRiziruGearManager.UpdateTurn(t);
}

void SimulationTurnUpdates::UpdatePathingGroups() {
    if (gInGameMarker.IsSet()) gPathingGroupManager.Update();
}

void SimulationTurnUpdates::UpdateUnits(uint32_t t) {
    if (gInGameMarker.IsSet() && gUnitManager.IsInitialised()) gUnitManager.UpdateAll(t);
}

void SimulationTurnUpdates::UpdateBuildings(uint32_t t) {
    if (gInGameMarker.IsSet() && gBuildingManager.IsInitialised()) gBuildingManager.Update(t);
}

void SimulationTurnUpdates::UpdateStaticObjects(uint32_t t) {
    if (gInGameMarker.IsSet()) gStaticObjectManager.Update(t);
}

void SimulationTurnUpdates::UpdateObjects(uint32_t t) {
    if (gInGameMarker.IsSet()) gObjectManager.Update(t);
}

// After the world objects, whose loads and fields the peasants' huts count on.
void SimulationTurnUpdates::UpdatePeasants(uint32_t t) {
    if (gInGameMarker.IsSet()) gPeasantManager.Update(t);
}

// The keeps have no turn step of their own: summons and monk-ninjas run from commands.

void SimulationTurnUpdates::UpdateScripts() {
    if (gInGameMarker.IsSet()) gRiziruScriptManager.Update();
}

// Beams and bolts only draw; they age with the turns where they are shown.
void SimulationTurnUpdates::UpdateBeams(uint32_t t) {
    if (gInGameMarker.IsSet()) gpTurnPresentation->UpdateBeams(t);
}

void SimulationTurnUpdates::UpdateLightning(uint32_t t) {
    if (gInGameMarker.IsSet()) gpTurnPresentation->UpdateLightning(t);
}

void SimulationTurnUpdates::UpdateWeather() {
    if (gInGameMarker.IsSet()) gWeather.Update();
}

// The water's and the clouds' animation clock of the level.
void SimulationTurnUpdates::UpdateTerrain(uint32_t t) {
    Terrain* pTerrain = GetGameLevelMap().GetTerrain();
    if (gInGameMarker.IsSet() && pTerrain) pTerrain->Update(t);
}

void SimulationTurnUpdates::UpdateAI(uint32_t) {
    if (gInGameMarker.IsSet()) gAIManager.Update(gTurns.GetGameTurn());
}

// Units of another side that went out of sight leave the local selection.
void SimulationTurnUpdates::UpdateSelections() {
    if (gInGameMarker.IsSet()) gSelectionManager.PruneHiddenSelection();
}

void SimulationTurnUpdates::UpdatePlayers(uint32_t t) {
    if (gInGameMarker.IsSet()) gPlayerManager.Update(t);
}

uint32_t SimulationTurnUpdates::ComputeUnitChecksum() {
    return gUnitManager.IsInitialised() ? gUnitManager.ComputeSyncValue(0) : 0;
}

uint32_t SimulationTurnUpdates::ComputeBuildingChecksum() {
    return gBuildingManager.IsInitialised() ? gBuildingManager.ComputeSyncChecksum(0) : 0;
}
