// The command members of the script interface: each forwards to the interface's command object,
// and does nothing before Init or after the interface was cleared.
#include "script/RiziruScriptCommands.h"
#include "script/RiziruScriptInterface.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

// The call is pasted after the arrow, so a member may forward to a command of the same name
// without calling itself. Commas inside the call's own parentheses do not split the macro
// argument. There is no #ifndef here: if the macro is already defined in the same translation
// unit, C++ accepts this second definition only while both texts match, so change the copies
// together.
#define KSCRIPT_FORWARD(call) \
    do {                      \
        if (m_pCommands) m_pCommands->call; \
    } while (0)

void RiziruScriptInterface::WaitSystemTime(float seconds) { KSCRIPT_FORWARD(WaitSystemTime(seconds)); }
void RiziruScriptInterface::WaitGameTime(float seconds) { KSCRIPT_FORWARD(WaitGameTime(seconds)); }
void RiziruScriptInterface::LoadMap(const K_String& level, const K_String& name2, int a, int b) {
    KSCRIPT_FORWARD(LoadMap(level, name2, a, b));
}
void RiziruScriptInterface::LoadScript(const K_String& name, unsigned int&, unsigned int* params) {
    KSCRIPT_FORWARD(LoadScript(name, params));
}
void RiziruScriptInterface::UnloadScript(unsigned int id) { KSCRIPT_FORWARD(UnloadScript(id)); }
void RiziruScriptInterface::EndGame() { KSCRIPT_FORWARD(EndGame()); }
void RiziruScriptInterface::EnableCheckForEndGame(int on) { KSCRIPT_FORWARD(EnableCheckForEndGame(on)); }
// Same command as the member above with on fixed at 0, so EnableCheckForEndGame(0) and this call
// are equivalent.
void RiziruScriptInterface::DisableCheckForEndGame() { KSCRIPT_FORWARD(EnableCheckForEndGame(0)); }
// The flag selects which credits roll: 0 here, 1 for RollEmflCredits.
void RiziruScriptInterface::RollCredits() { KSCRIPT_FORWARD(RollCredits(0)); }
void RiziruScriptInterface::RollEmflCredits() { KSCRIPT_FORWARD(RollCredits(1)); }

// outId is handed on by reference and is not set here, so without a command object it keeps
// whatever the caller had in it. Callers that need to detect this must preset it.
void RiziruScriptInterface::UnitCreate(unsigned int type, unsigned int player, unsigned int& outId,
                                       float x, float y) {
    KSCRIPT_FORWARD(UnitCreate(type, player, outId, x, y));
}
void RiziruScriptInterface::UnitKill(unsigned int unit) { KSCRIPT_FORWARD(UnitKill(unit)); }
void RiziruScriptInterface::UnitKillAll(unsigned int player, unsigned int type) {
    KSCRIPT_FORWARD(UnitKillAll(player, type));
}
void RiziruScriptInterface::UnitDelete(unsigned int unit) { KSCRIPT_FORWARD(UnitDelete(unit)); }
// The caller's own variable is passed on, not a copy, so the argument has to be an lvalue.
// UnitSetWaypoint reaches the same command with a local copy of the handle.
void RiziruScriptInterface::UnitSetPosition(unsigned int& unit, float x, float y) {
    KSCRIPT_FORWARD(UnitSetPosition(unit, x, y));
}
// The parameter order is unusual and is the same in the command: flags2 comes before wait and
// queue, flags1 after them. All four are plain ints, so the compiler will not notice if two are
// swapped.
void RiziruScriptInterface::UnitMovePosition(unsigned int unit, float x, float y, int flags2,
                                             int wait, int queue, int flags1) {
    KSCRIPT_FORWARD(UnitMovePosition(unit, x, y, flags2, wait, queue, flags1));
}
// There is no waypoint order in the command object. The waypoint is resolved to a position first
// and then sent as an ordinary UnitMovePosition, so the order carries coordinates and no longer
// refers to the waypoint.
void RiziruScriptInterface::UnitMoveWaypoint(unsigned int unit, unsigned int waypoint, int flags2,
                                             int wait, int queue, int flags1) {
    float x, y;
    // The lookup belongs to the interface itself and runs before the macro tests the command
    // pointer.
    GetWaypoint(waypoint, x, y);
    KSCRIPT_FORWARD(UnitMovePosition(unit, x, y, flags2, wait, queue, flags1));
}
void RiziruScriptInterface::UnitFacePosition(unsigned int unit, float x, float y, int asOrder) {
    KSCRIPT_FORWARD(UnitFacePosition(unit, x, y, asOrder));
}
// Resolves the waypoint to a position and issues the same command as UnitFacePosition, with
// asOrder passed through unchanged.
void RiziruScriptInterface::UnitFaceWaypoint(unsigned int unit, unsigned int waypoint, int asOrder) {
    float x, y;
    GetWaypoint(waypoint, x, y);
    KSCRIPT_FORWARD(UnitFacePosition(unit, x, y, asOrder));
}
// The target goes on as an id, not as a position read here, so this needs a command separate from
// UnitFacePosition.
void RiziruScriptInterface::UnitFaceUnit(unsigned int unit, unsigned int target, int asOrder) {
    KSCRIPT_FORWARD(UnitFaceUnit(unit, target, asOrder));
}
// Places the unit at the waypoint's position through the UnitSetPosition command. The handle is a
// by-value parameter here, so a change made to it during the call would not reach the caller.
void RiziruScriptInterface::UnitSetWaypoint(unsigned int unit, unsigned int waypoint) {
    float x, y;
    GetWaypoint(waypoint, x, y);
    KSCRIPT_FORWARD(UnitSetPosition(unit, x, y));
}
// The third argument of UnitAttack gives the kind of target, 0 for a unit and 1 for a building;
// the next two are the modes. The plain form fixes them at 1 and 0, so UnitAttackUnit(u, t, w)
// sends the same command as UnitAdvAttackUnit(u, t, 1, 0, w).
void RiziruScriptInterface::UnitAttackUnit(unsigned int unit, unsigned int target, int wait) {
    KSCRIPT_FORWARD(UnitAttack(unit, target, 0, 1, 0, wait));
}
void RiziruScriptInterface::UnitAdvAttackUnit(unsigned int unit, unsigned int target, int mode1,
                                              int mode2, int wait) {
    KSCRIPT_FORWARD(UnitAttack(unit, target, 0, mode1, mode2, wait));
}
// Same command as the unit attack, but with the kind set to 1, so that the second id is taken as a
// building. Passing 0 here would make the same number name a unit.
void RiziruScriptInterface::UnitAttackBuilding(unsigned int unit, unsigned int building, int wait) {
    KSCRIPT_FORWARD(UnitAttack(unit, building, 1, 1, 0, wait));
}
void RiziruScriptInterface::UnitAdvAttackBuilding(unsigned int unit, unsigned int building,
                                                  int mode1, int mode2, int wait) {
    KSCRIPT_FORWARD(UnitAttack(unit, building, 1, mode1, mode2, wait));
}
// The flag separates the two idle states: 0 for the ordinary one, 1 for the melee-ready one set by
// the next member.
void RiziruScriptInterface::UnitSetIdle(unsigned int unit) { KSCRIPT_FORWARD(UnitSetIdle(unit, 0)); }
void RiziruScriptInterface::UnitSetReadyMelee(unsigned int unit) { KSCRIPT_FORWARD(UnitSetIdle(unit, 1)); }
// These four locks take no unit and go straight to Unit instead of the command object. They
// therefore also take effect before Init and after a clear.
void RiziruScriptInterface::UnitGlobalLockIdle() { Unit::LockIdleVariants(); }
void RiziruScriptInterface::UnitGlobalUnlockIdle() { Unit::UnlockIdleVariants(); }
void RiziruScriptInterface::UnitGlobalLockReady() { Unit::LockReadyVariants(); }
void RiziruScriptInterface::UnitGlobalUnlockReady() { Unit::UnlockReadyVariants(); }
// Health and stamina share one command, told apart by the last argument: 0 for health, 1 for
// stamina. The value is a percentage, not a number of points.
void RiziruScriptInterface::UnitSetHealth(unsigned int unit, unsigned int percent) {
    KSCRIPT_FORWARD(UnitSetHealth(unit, percent, 0));
}
void RiziruScriptInterface::UnitSetStamina(unsigned int unit, unsigned int percent) {
    KSCRIPT_FORWARD(UnitSetHealth(unit, percent, 1));
}
void RiziruScriptInterface::UnitClearTarget(unsigned int unit) { KSCRIPT_FORWARD(UnitClearTarget(unit)); }
void RiziruScriptInterface::UnitChangePlayer(unsigned int unit, unsigned int player) {
    KSCRIPT_FORWARD(UnitChangePlayer(unit, player));
}
// outType is written only through the command, so it stays as the caller left it when there is no
// command object.
void RiziruScriptInterface::UnitGetType(unsigned int unit, unsigned int& outType) {
    KSCRIPT_FORWARD(UnitGetType(unit, outType));
}
void RiziruScriptInterface::UnitGuardLocation(unsigned int unit) { KSCRIPT_FORWARD(UnitGuardLocation(unit)); }
void RiziruScriptInterface::UnitStandGuard(unsigned int unit) { KSCRIPT_FORWARD(UnitStandGuard(unit)); }
void RiziruScriptInterface::UnitIsUnitInLOS(unsigned int unit, unsigned int player,
                                            unsigned int& outVisible) {
    // Cleared first so that the caller reads "not visible" instead of an old value when no command
    // object exists to answer.
    outVisible = 0;
    KSCRIPT_FORWARD(UnitIsUnitInLOS(unit, player, outVisible));
}
void RiziruScriptInterface::UnitSetAsSlave(unsigned int unit) { KSCRIPT_FORWARD(UnitSetAsSlave(unit)); }
void RiziruScriptInterface::KillAllUnitsForPlayer(unsigned int player) {
    KSCRIPT_FORWARD(KillAllUnitsForPlayer(player));
}
// This and the next two members call the unit manager directly, so unlike their neighbours they do
// not depend on the command object.
void RiziruScriptInterface::DisengageAllUnits() { gUnitManager.DisengageAllUnits(); }
void RiziruScriptInterface::ClearAllUnitOrders() { gUnitManager.ClearAllUnitOrders(); }
void RiziruScriptInterface::ClearAllNonPeasantOrders() { gUnitManager.ClearAllNonPeasantOrders(); }

unsigned int RiziruScriptInterface::BuildingCreateBuilding(unsigned int type, unsigned int player,
                                                           float x, float y, float angle) {
    // Without a command object the result is 0xFFFF, not 0, so a caller must compare with 0xFFFF
    // to see that nothing was created. The object and magic object creators below use the same
    // value.
    return m_pCommands ? m_pCommands->BuildingCreateBuilding(type, player, x, y, angle) : 0xFFFFu;
}
void RiziruScriptInterface::BuildingSetHealthPct(unsigned int building, unsigned int percent) {
    KSCRIPT_FORWARD(BuildingSetHealthPct(building, percent));
}
void RiziruScriptInterface::BuildingSetFirePct(unsigned int building, unsigned int percent) {
    KSCRIPT_FORWARD(BuildingSetFirePct(building, percent));
}
void RiziruScriptInterface::BuildingDeleteBuilding(unsigned int building) {
    KSCRIPT_FORWARD(BuildingDeleteBuilding(building));
}
void RiziruScriptInterface::BuildingSetTowerPowerPct(unsigned int building, unsigned int percent) {
    KSCRIPT_FORWARD(BuildingSetTowerPowerPct(building, percent));
}
unsigned int RiziruScriptInterface::BuildingGetTowerPowerPct(unsigned int building) {
    // A missing command object also reads as 0, which a caller cannot tell from a tower that
    // really stands at 0 percent.
    return m_pCommands ? m_pCommands->BuildingGetTowerPowerPct(building) : 0u;
}
void RiziruScriptInterface::BuildingCancelTraining(unsigned int building) {
    KSCRIPT_FORWARD(BuildingCancelTraining(building));
}
unsigned int RiziruScriptInterface::ObjectCreateObject(unsigned int type, unsigned int player,
                                                       float x, float y, float angle) {
    return m_pCommands ? m_pCommands->ObjectCreateObject(type, player, x, y, angle) : 0xFFFFu;
}
void RiziruScriptInterface::ObjectDeleteObject(unsigned int object) { KSCRIPT_FORWARD(ObjectDeleteObject(object)); }
void RiziruScriptInterface::ObjectKillObject(unsigned int object) { KSCRIPT_FORWARD(ObjectKillObject(object)); }
void RiziruScriptInterface::ObjectEnableBoulder(unsigned int object, int on) {
    KSCRIPT_FORWARD(ObjectEnableBoulder(object, on));
}
unsigned int RiziruScriptInterface::MagicObjectCreateMagicObject(unsigned int type,
                                                                 unsigned int player, float x,
                                                                 float y, float angle) {
    return m_pCommands ? m_pCommands->MagicObjectCreateMagicObject(type, player, x, y, angle) : 0xFFFFu;
}
void RiziruScriptInterface::MagicObjectDeleteMagicObject(unsigned int magicObject) {
    KSCRIPT_FORWARD(MagicObjectDeleteMagicObject(magicObject));
}
void RiziruScriptInterface::MagicObjectKillMagicObject(unsigned int magicObject) {
    KSCRIPT_FORWARD(MagicObjectKillMagicObject(magicObject));
}

// Uses the same default modes as UnitAttackUnit, 1 and 0, but names the enemy by player instead of
// by a unit id. There is no wait argument in this form.
void RiziruScriptInterface::UnitAttackPlayerUnit(unsigned int unit, unsigned int player) {
    KSCRIPT_FORWARD(UnitAttackPlayerUnit(unit, player, 1, 0));
}
void RiziruScriptInterface::UnitAdvAttackPlayerUnit(unsigned int unit, unsigned int player, int mode1,
                                                    int mode2) {
    KSCRIPT_FORWARD(UnitAttackPlayerUnit(unit, player, mode1, mode2));
}
void RiziruScriptInterface::UnitMountUnit(unsigned int unit, unsigned int horse, int wait, int instant) {
    KSCRIPT_FORWARD(UnitMountUnit(unit, horse, wait, instant));
}
void RiziruScriptInterface::UnitDismountUnit(unsigned int unit, int wait) {
    KSCRIPT_FORWARD(UnitDismountUnit(unit, wait));
}
void RiziruScriptInterface::UnitPlayAnimation(unsigned int unit, unsigned int state, int start) {
    KSCRIPT_FORWARD(UnitPlayAnimation(unit, state, start));
}
void RiziruScriptInterface::UnitMorphUnit(unsigned int unit, unsigned int type, int player) {
    KSCRIPT_FORWARD(UnitMorphUnit(unit, type, player));
}
void RiziruScriptInterface::UnitMoveToGatherpoint(unsigned int unit, unsigned int building) {
    KSCRIPT_FORWARD(UnitMoveToGatherpoint(unit, building));
}
void RiziruScriptInterface::UnitPushBoulder(unsigned int unit, unsigned int boulder, int queue, int flags1) {
    KSCRIPT_FORWARD(UnitPushBoulder(unit, boulder, queue, flags1));
}
void RiziruScriptInterface::UnitExtinguishFire(unsigned int unit, unsigned int building) {
    KSCRIPT_FORWARD(UnitExtinguishFire(unit, building));
}
// The last argument gives the kind of the second id, 0 for a unit and 1 for a building, the same
// convention as the third argument of UnitAttack.
void RiziruScriptInterface::UnitGuardUnit(unsigned int unit, unsigned int target) {
    KSCRIPT_FORWARD(UnitGuard(unit, target, 0));
}
void RiziruScriptInterface::UnitGuardBuilding(unsigned int unit, unsigned int building) {
    KSCRIPT_FORWARD(UnitGuard(unit, building, 1));
}
void RiziruScriptInterface::UnitEnterWatchtower(unsigned int unit, unsigned int tower, int instant) {
    KSCRIPT_FORWARD(UnitEnterWatchtower(unit, tower, instant));
}
// Enabling and disabling share one setter with a fixed 1 or 0, whereas invincibility and collision
// below take the flag from the script.
void RiziruScriptInterface::UnitEnableLOS(unsigned int unit) { KSCRIPT_FORWARD(UnitSetLOS(unit, 1)); }
void RiziruScriptInterface::UnitDisableLOS(unsigned int unit) { KSCRIPT_FORWARD(UnitSetLOS(unit, 0)); }
void RiziruScriptInterface::UnitGrantRiziruGear(unsigned int unit, unsigned int gearType) {
    KSCRIPT_FORWARD(UnitGrantRiziruGear(unit, gearType));
}
void RiziruScriptInterface::UnitChangeToShadowSteed(unsigned int unit) {
    KSCRIPT_FORWARD(UnitChangeToShadowSteed(unit));
}
void RiziruScriptInterface::UnitSetInvincible(unsigned int unit, int on) {
    KSCRIPT_FORWARD(UnitSetInvincible(unit, on));
}
void RiziruScriptInterface::UnitSetCollision(unsigned int unit, int on) {
    KSCRIPT_FORWARD(UnitSetCollision(unit, on));
}
void RiziruScriptInterface::UnitGiveWolfToUnit(unsigned int leader, unsigned int wolf) {
    KSCRIPT_FORWARD(UnitGiveWolfToUnit(leader, wolf));
}
void RiziruScriptInterface::UnitDeselectAll() { KSCRIPT_FORWARD(UnitDeselectAll()); }
void RiziruScriptInterface::DeleteAllUnits() { KSCRIPT_FORWARD(DeleteAllUnits()); }

// The third argument of a morph names nothing the replacement needs: the building keeps its owner.
void RiziruScriptInterface::BuildingMorphBuilding(unsigned int& building, unsigned int type, int) {
    // The handle is the caller's variable itself, as in UnitSetPosition, not a copy. A script that
    // keeps using the building should read the handle from that variable after the call.
    KSCRIPT_FORWARD(BuildingMorphBuilding(building, type));
}
void RiziruScriptInterface::BuildingChangePlayer(unsigned int building, unsigned int player) {
    KSCRIPT_FORWARD(BuildingChangePlayer(building, player));
}
void RiziruScriptInterface::BuildingSetInvincible(unsigned int building, int on) {
    KSCRIPT_FORWARD(BuildingSetInvincible(building, on));
}
void RiziruScriptInterface::BuildingSetRevealed(unsigned int building, int on) {
    KSCRIPT_FORWARD(BuildingSetRevealed(building, on));
}
