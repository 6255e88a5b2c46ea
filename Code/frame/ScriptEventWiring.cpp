/*
 * Answers the script events' questions about camera, view and selection by asking the presentation
 * and selection managers at the moment of the call; nothing is stored here. Installing hands over
 * a table of plain functions and the tip text lookup, and removing replaces both with empty ones.
 */
#include "frame/ScriptEventWiring.h"

#include "K_Rasterizer/Rasterizer.h"
#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Vector.h"
#include "interface/Console.h"
#include "interface/Overmap.h"
#include "k_standard/K_String.h"
#include "render/Camera.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptEvent.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>

namespace script_event_wiring_internal {

// The camera reports a running transition, so the answer is inverted; it is measured in game time.
int IsCinematicTransitionOver() { return !gScriptCamera.IsBarsTransitionRunning(gGameTimer.GetGameTime()); }

int IsCameraPathRunning() { return gScriptCamera.IsFollowingPath(); }

int IsSphereVisible(float x, float y, float z, float radius) {
    const K_Vector3 centre(x, y, z);
    return Rasterizer::TestSphere(&centre, radius, nullptr);
}

// One matching unit in the player's selection is enough; the cursor carries the position from one
// call to the next.
int IsUnitTypeSelected(uint32_t unitType, uint32_t player) {
    const PlayerSelections& selections = gSelectionManager.GetPlayerSelections();
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* u = selections.GetFirstSelectedUnit(int(player), cursor); u;
         u = selections.GetNextSelectedUnit(int(player), cursor))
        if (u->m_Type == int32_t(unitType)) return 1;
    return 0;
}

int IsBuildingTypeSelected(uint32_t buildingType, uint32_t player) {
    const uint32_t handle = gSelectionManager.GetPlayerSelections().GetPlayerSelectedBuilding(int(player));
    // A handle that finds no building gives null, which the return below turns into 0.
    const Building* b = gBuildingManager.GetBuildingByHandle(handle, 0);
    return b && b->m_Type == int32_t(buildingType);
}

// Takes no player: the flag on the building tells of the local selection only.
int IsBuildingSelected(uint32_t building) {
    const Building* b = gBuildingManager.GetBuildingByHandle(building, 0);
    return b && b->m_LocallySelected;
}

// The player's pick on the campaign map ends the script's wait for it.
uint32_t GetOvermapSelection() { return uint32_t(gOvermap.IsSelectionMade()); }

// The console's tool-tip texts for a countdown named by tip id.
int TipText(uint32_t textId, K_String& out) {
    // Larger ids would turn negative in the signed conversion (0xFFFFFFFF would become -1), so
    // they are refused before the console is asked.
    return textId <= 0x7FFFFFFFu && Console::GetTooltipText(int32_t(textId), out);
}

} // namespace script_event_wiring_internal

void InstallScriptEventWiring() {
    using namespace script_event_wiring_internal;
    // Filled completely before it is handed over, so the script events get all the answers in one
    // call.
    ScriptEventHooks hooks;
    hooks.m_IsCinematicTransitionOver = IsCinematicTransitionOver;
    hooks.m_IsCameraPathRunning = IsCameraPathRunning;
    hooks.m_IsSphereVisible = IsSphereVisible;
    hooks.m_IsUnitTypeSelected = IsUnitTypeSelected;
    hooks.m_IsBuildingTypeSelected = IsBuildingTypeSelected;
    hooks.m_IsBuildingSelected = IsBuildingSelected;
    hooks.m_GetOvermapSelection = GetOvermapSelection;
    SetScriptEventHooks(hooks);
    gRiziruScriptManager.SetTipTextLookup(TipText);
}

void RemoveScriptEventWiring() {
    // A default-constructed table takes the place of the hooks, so the script events no longer
    // call into this code.
    SetScriptEventHooks(ScriptEventHooks());
    gRiziruScriptManager.SetTipTextLookup(nullptr);
}
