// The hot keys' handlers.
#include "interface/KeyCommands.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/DockingManager.h"
#include "buildings/PlayerManager.h"
#include "interface/Console.h"
#include "interface/Interface2D.h"
#include "interface/InterfaceMouse.h"
#include "interface/InterfaceSeams.h"
#include "net/NetCommands.h"
#include "net/NetGlobals.h"
#include "render/GameCamera.h"
#include "units/SelectionManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"

#include <cstdint>

namespace keycommands_internal {

// Turns a hot key id into its effect on the game. OnHotKey unpacks the id and hands it to Run,
// which drops it while the console is inactive, tests the numbered blocks (unit groups, then
// buildings) and leaves the remaining ids to a switch. While the game is paused, only the console
// menu, chat box, help pages, chat panel and hut production toggle still respond. The build blocks
// are indexed by position, so the order and length of these tables must match the id ranges in
// GetBuildType.
const int32_t kVovivuTypes[13] = {0, 11, 1, 2, 3, 4, 5, 6, 9, 10, 12, 13, 14};
const int32_t kLotusTypes[12] = {41, 42, 43, 44, 45, 46, 49, 50, 51, 52, 53, 54};
const int32_t kSerpentTypes[13] = {27, 28, 29, 30, 31, 32, 34, 35, 36, 37, 38, 39, 40};
const int32_t kVadoTypes[12] = {55, 56, 57, 58, 59, 61, 63, 64, 65, 66, 67, 68};

// Only the first selected unit is checked and stands for the whole selection; an empty selection
// gives 0. Run asks this before arming attack or guard and before sending orders such as hold and
// stop.
int OwnSelection() {
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pFirst = gSelectionManager.GetFirstLocalSelected(cursor);
    return pFirst && pFirst->m_Player == gPlayerManager.GetLocalPlayerId();
}

} // namespace keycommands_internal
using namespace keycommands_internal;

// These four ranges are repeated in GetBuildType and as the base ids in KeyMap::SetDefaults;
// moving a block means changing all three places.
int32_t KeyCommands::GetHotKeyClan(int32_t hotKey) {
    if (hotKey >= 35 && hotKey <= 47) return 0;
    if (hotKey >= 64 && hotKey <= 75) return 2;
    if (hotKey >= 108 && hotKey <= 120) return 3;
    if (hotKey >= 146 && hotKey <= 157) return 5;
    return -1;
}

// The id minus the block's first id indexes the clan's table: hot key 37 gives kVovivuTypes[2],
// which is type 1. Each range is exactly as long as its table, so the index stays in bounds. Run
// takes -1 to mean "not a build key" and goes on to its switch.
int32_t KeyCommands::GetBuildType(int32_t hotKey) {
    if (hotKey >= 35 && hotKey <= 47) return kVovivuTypes[hotKey - 35];
    if (hotKey >= 64 && hotKey <= 75) return kLotusTypes[hotKey - 64];
    if (hotKey >= 108 && hotKey <= 120) return kSerpentTypes[hotKey - 108];
    if (hotKey >= 146 && hotKey <= 157) return kVadoTypes[hotKey - 146];
    return -1;
}

void KeyCommands::SelectArmy() {
    const int32_t player = gPlayerManager.GetLocalPlayerId();
    gSelectionManager.DeselectAllUnits();
    K_List<Unit*>::Node* cursor = nullptr;
    for (Unit* p = gUnitManager.GetFirstPlayerUnit(player, cursor); p;
         p = gUnitManager.GetNextPlayerUnit(player, cursor)) {
        // What counts as army is defined by exclusion: a unit type that none of these tests
        // catches is selected.
        if (p->IsDead() || p->IsPeasant() || p->IsCreature() || IsAnimalType(p->m_Type)) continue;
        gSelectionManager.SelectUnit(p);
    }
}

void KeyCommands::SpecialAction() {
    const int32_t local = gPlayerManager.GetLocalPlayerId();
    Building* pBuilding = gSelectionManager.HasSelectedBuilding()
                              ? gBuildingManager.GetBuildingByHandle(gSelectionManager.GetSelectedBuilding(), 0)
                              : nullptr;
    // A standing building of the local player claims the key: the return below is reached even
    // when none of the three uses applies, so selected units are not tried as well. A destroyed or
    // foreign building falls through to the units.
    if (pBuilding && !pBuilding->IsDestroyed() && pBuilding->GetOwner() == local) {
        if (pBuilding->IsWatchtower(1) && pBuilding->IsOccupantFighting() && pBuilding->CanUsePower())
            Console::UseClanAction();
        else if (pBuilding->IsType3(1) && gDockingManager.IsBuildingFull(pBuilding->GetHandle()))
            gInterface2D.SetTargetMode(4, 1);
        else if (pBuilding->IsStorageKind(1) && Console::GetState().m_bExpansion)
            Console::StartTransform();
        return;
    }
    // The selected units' gear, up to the first unit that is not the local player's: gear that
    // needs no target, or is on, is switched; a single gear waiting for a target is aimed.
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* pFirst = gSelectionManager.GetFirstLocalSelected(cursor);
    Unit* pAiming = nullptr;
    int32_t aiming = 0;
    for (Unit* p = pFirst; p && p->m_Player == local; p = gSelectionManager.GetNextLocalSelected(cursor)) {
        if (!p->GetRiziruGear(1) || !p->CanToggleRiziruGear()) continue;
        if (!p->HasGearTargetSpec() || p->m_RiziruGearOn) {
            gNetCommands.WriteToggleRiziruGear(p); // the command sets the request flag on every peer
        } else {
            // pAiming ends up as the last unit waiting for a target, so it is meaningful only when
            // the count is exactly 1.
            ++aiming;
            pAiming = p;
        }
    }
    if (aiming == 1 && pFirst->CanToggleRiziruGear()) gInterface2D.SetUnitCommandMode(1, pAiming->GetHandle());
}

// The pointer carries the id as its integer value and must not be dereferenced. Key and up/down
// state are ignored here.
void KeyCommands::OnHotKey(uint32_t, int, uint32_t modifiers, void* pUser) {
    Run(int32_t(reinterpret_cast<intptr_t>(pUser)), modifiers);
}

void KeyCommands::Run(int32_t hotKey, uint32_t modifiers) {
    Interface2D& ui = gInterface2D;
    if (!ui.m_bConsoleActive) return;
    const int paused = gGameTimer.IsPaused() != 0;
    InterfaceSeams& seams = GetInterfaceSeams();
    if (hotKey >= 0 && hotKey <= 8) {
        if (!paused) gSelectionManager.AddToGroup(hotKey);
    } else if (hotKey >= 9 && hotKey <= 17) {
        // Ids 9 to 17 map to groups 0 to 8: hot key 12 assigns group 3.
        if (!paused) gSelectionManager.AssignGroup(hotKey - 9);
    } else if (hotKey >= 99 && hotKey <= 107) {
        // A second press, the group being the selection already, centres the camera on it.
        const int group = hotKey - 99;
        if (paused) return;
        if (gSelectionManager.GetSelectionGroup() == group) gGameCamera.JumpToGroup(group);
        else gSelectionManager.SelectGroup(group);
    } else if (hotKey >= 90 && hotKey <= 98) {
        if (paused) return;
        // Unlike ids 99 to 107, this block moves the camera and selects on the first press.
        gGameCamera.JumpToGroup(hotKey - 90);
        gSelectionManager.SelectGroup(hotKey - 90);
    } else if (GetBuildType(hotKey) != -1) {
        if (!paused) gInterfaceMouse.StartBuildingPlacement(GetBuildType(hotKey));
    } else {
        switch (hotKey) {
        case 22: if (!paused) gInterfaceMouse.CancelAction(); break;
        case 34: if (!paused) gNetCommands.WriteDismount(0); break;
        // The flag is flipped, so pressing the key again disarms the pending attack; guard below
        // works the same way.
        case 48: if (!paused && OwnSelection()) gInterfaceMouse.m_bAttackPending = !gInterfaceMouse.m_bAttackPending; break;
        case 59: if (!paused && OwnSelection()) gInterfaceMouse.m_bGuardPending = !gInterfaceMouse.m_bGuardPending; break;
        case 61: seams.OpenConsoleMenu(); break;
        case 76: if (!paused && OwnSelection()) gNetCommands.WriteOrder5Command(); break;
        case 87: if (!paused) SelectArmy(); break;
        case 88: if (!paused) gUnitManager.SelectAllIdlePeasants(gSelectionManager); break;
        case 130: if (!paused && OwnSelection()) gNetCommands.WriteHoldCommand(); break;
        case 131: seams.OpenChatBox(); break;
        case 132: if (!paused && OwnSelection()) gNetCommands.WriteStopCommand(); break;
        case 133: seams.ShowHelpPages(); break;
        case 134: if (!paused) SpecialAction(); break;
        // The console's actions.
        case 18:
        case 19:
        // Hot keys 18 to 20 give slots 1 to 3, not 0 to 2.
        case 20: if (!paused) Console::ResearchTechniqueSlot(hotKey - 17); break;
        case 23: if (!paused) Console::CancelBuildingWork(); break;
        case 24: if (Console::GetState().m_SessionMode > 1) Console::ToggleChatPanel(); break;
        case 27: if (!paused) Console::JumpToNextAlert(); break;
        case 31: if (!paused) Console::JumpToRecentAlert(); break;
        case 33: if (!paused) Console::DemolishKey(); break;
        case 62: if (!paused) Console::PreviousPortraitPage(); break;
        case 82: if (!paused) Console::NextPortraitPage(); break;
        case 135: Console::ToggleHutProduction(); break;
        default:
            // Hot keys 138 to 145 pass indices 0 to 7; any other id that gets here does nothing.
            if (hotKey >= 138 && hotKey <= 145 && !paused) Console::ToggleRiziruGear(hotKey - 138);
            break;
        }
    }
    (void)modifiers;
}
