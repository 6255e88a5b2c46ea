/*
 * Carries out what a level script asks of the game: change of level or script, work on units,
 * buildings, objects and magic objects, and waits. A command typically turns the script's raw id
 * into a pointer, checks its numbers, then calls the manager or the thing itself. An id that finds
 * nothing ends the command quietly, while numbers out of range go to Refuse. Blocking commands
 * pack an event record and hand it to the script thread pool through Wait. Level changes and
 * credits run through hooks that have to be set beforehand, because an unset hook is skipped.
 */
#include "script/RiziruScriptCommands.h"

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/Data_Economy.h"
#include "database/Data_World.h"
#include "k_standard/K_Fixed.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_Refusal.h"
#include "k_standard/K_Time.h"
#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "platform/FileSystem.h"
#include "script/RiziruScriptInterface.h"
#include "script/RiziruScriptManager.h"
#include "script/ScriptEvent.h"
#include "script/ScriptThreadPool.h"
#include "units/MagicObject.h"
#include "units/MagicObjectManager.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitOrder.h"
#include "world/FOW.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"
#include "world/ObjectManager.h"
#include "world/WorldSeams.h"

#include <cmath>
#include <cstring>

namespace kscriptcommands_internal {

// Shared by LoadMap and RollCredits, which test each hook before calling it; until
// SetScriptFlowHooks has run they have no effect on the game's flow.
ScriptFlowHooks sFlowHooks;

// Players 0 to 9 pass. The arguments are unsigned, so a script's -1 arrives as 4294967295 and
// fails the same single comparison.
constexpr uint32_t kCommandPlayers = 10;
// 32767 << 16 is 2147418112, just inside int32_t; 32768 << 16 would be 2^31 and no longer fit.
constexpr uint32_t kMaxPercent = 32767; // a percent that still fits 16.16 after the shift

// Infinities and NaN are stopped here, before they can reach a position or a terrain lookup.
int FiniteXY(float a, float b) { return std::isfinite(a) && std::isfinite(b); }

// Without a terrain the ground counts as height 0, so things can still be placed.
float CommandHeightAt(float x, float y) {
    return gWorldSeams.m_pTerrain ? gWorldSeams.m_pTerrain->GetHeight(x, y) : 0.0f;
}

// The axis points down the z axis, so Facing(90) equals a turn of -90 degrees about +z. Buildings,
// objects and magic objects share this one sense of rotation.
K_Quaternion Facing(float degrees) {
    K_Quaternion q;
    q.SetAxisAngleDeg(K_Vector3(0.0f, 0.0f, -1.0f), degrees);
    return q;
}

// Disengage, clear the engage point, replace the queue.
void GiveOrder(Unit* pUnit, const UnitOrder& order) {
    pUnit->Disengage();
    pUnit->ClearEngagePoint();
    pUnit->SetOrder(&order);
}

// Tests by opening, so a file that is there but cannot be opened for reading counts as missing.
int FileExists(const std::string& path) {
    int file = platform::OpenFileForReading(path);
    if (file == platform::kInvalidFile) return 0;
    platform::CloseFile(file);
    return 1;
}

// Damage of each kind in turn until the amount left is below 1.0; kinds whose multiplier is not
// above 0 are skipped, so a thing no kind can hurt survives.
template <typename Take> void KillByDamage(const float multipliers[6], int32_t (*amountLeft)(void*),
                                           void* pThing, Take take) {
    for (int32_t kind = 0; kind < 6; ++kind) {
        float m = multipliers[kind];
        if (!(m > 0.0f)) continue;
        // The multiplier becomes 16.16, rounded to nearest. Dividing the amount left by it asks
        // for enough raw damage that the multiplier scales back to that amount: 100.0 left with
        // multiplier 0.5 gives divisor 32768 and damage 200.0; with 2.0 it gives 50.0.
        int32_t divisor = int32_t(std::floor(m * 65536.0f + 0.5f));
        // A tiny positive multiplier can still round to 0 (0.000005 * 65536 is about 0.33), and
        // the division below must not see that.
        if (divisor <= 0) continue;
        take(FixedDiv(amountLeft(pThing), divisor), kind);
        // The amount is read again after the blow, since the thing may have taken less than was
        // asked; 0x10000 is 1.0, and a remainder of 1.0 or more goes on to the next kind.
        if (amountLeft(pThing) < 0x10000) return;
    }
}

} // namespace kscriptcommands_internal

using namespace kscriptcommands_internal;

// Replaces the whole set, so a hook left empty in the new one is gone afterwards.
void SetScriptFlowHooks(const ScriptFlowHooks& hooks) { sFlowHooks = hooks; }

// Handles are 16 bits wide, so a larger id is turned away before the lookup, as is any id while
// the unit manager is not initialised. The result may be a dead or dying unit.
Unit* RiziruScriptCommands::ResolveUnit(uint32_t id) {
    return id > 0xFFFFu || !gUnitManager.IsInitialised() ? nullptr : GetUnitByHandle(id, 0);
}

// For commands that give orders or change a unit's values; a dead or dying unit is treated like an
// unknown id.
Unit* RiziruScriptCommands::ResolveLiveUnit(uint32_t id) {
    Unit* unit = ResolveUnit(id);
    return unit && !unit->IsDeadOrDying() ? unit : nullptr;
}

Building* RiziruScriptCommands::ResolveBuilding(uint32_t id) {
    return id > 0xFFFFu ? nullptr : gBuildingManager.GetBuildingByHandle(id, 0);
}

// Every refusal is counted when there is an interface, but each pair of member and reason is
// logged once, so a script repeating a bad call in a loop does not flood the log.
void RiziruScriptCommands::Refuse(const char* reason, const char* member) {
    if (m_pInterface) m_pInterface->CountRefusal();
    if (!m_LoggedRefusals.insert(std::string(member) + ": " + reason).second) return;
    K_ReportRefusalFormat(K_String("level script"), -1, "%s refused %s", member, reason);
}

// The words are read during Set, before the thread can park. Ownership of the record depends on
// the result of WaitForEvent: it is deleted here only when that returns 0.
void RiziruScriptCommands::Wait(uint32_t kind, const uint32_t* pWords, uint32_t count) {
    auto* record = new ScriptEvent;
    record->Set(kind, pWords, count);
    // The pool takes the record when the script parks; otherwise it stays ours.
    if (!gScriptThreadPool.WaitForEvent(record)) delete record;
}

// ---- Level flow.

void RiziruScriptCommands::WaitSystemTime(float seconds) {
    double ms = double(seconds) * 1000.0;
    // The finite test comes first because NaN would pass both comparisons. The limits keep the
    // milliseconds within what 32 bits can hold, unsigned above and signed below.
    if (!std::isfinite(ms) || ms > 4294967295.0 || ms < -2147483648.0) return Refuse();
    // The second word is the due time on the real-time clock, in milliseconds modulo 2^32. At
    // clock 10000, 1.5 seconds gives 11500 and -1 second gives 9000; going through int64_t keeps
    // the negative case well defined.
    uint32_t words[2] = {0, uint32_t(gRealTimeClock.GetTime()) + uint32_t(int64_t(ms))};
    Wait(BSE_COUNTDOWN_SYSTEM_TIMER, words, 2);
}

void RiziruScriptCommands::WaitGameTime(float seconds) {
    double ms = double(seconds) * 1000.0;
    if (!std::isfinite(ms) || ms > 4294967295.0 || ms < -2147483648.0) return Refuse();
    // Same sum as in WaitSystemTime, but counted from the game timer, so the due time follows game
    // time and not the real-time clock.
    uint32_t words[2] = {0, gGameTimer.GetGameTime() + uint32_t(int64_t(ms))};
    Wait(BSE_COUNTDOWN_GAME_TIMER, words, 2);
}

void RiziruScriptCommands::LoadMap(const K_String& level, const K_String& name2, int a, int b) {
    // A null or empty name ends the command, as otherwise the folder itself would be tried as a
    // file.
    const char* name = level.GetNarrow();
    if (!name || !*name) return;
    const std::string& folder = gRiziruScriptManager.GetProgramFolder();
    std::string path = platform::ResolvePath(folder + name);
    // The name is tried directly under the program folder first and then under Levels/, so a file
    // in the first place hides one of the same name in the second. If neither opens, the running
    // game is left alone.
    if (!FileExists(path)) {
        path = platform::ResolvePath(folder + "Levels/" + name);
        if (!FileExists(path)) return;
    }
    // The next game is named before the state changes, so that its path is already set when the
    // new state is entered.
    if (sFlowHooks.m_SetNextGame) sFlowHooks.m_SetNextGame(path, name2, a, b);
    if (sFlowHooks.m_SetAppState) sFlowHooks.m_SetAppState(kScriptStateStartNextGame);
}

// pParams may be null; the flag passed along tells the pool whether there are values to take.
void RiziruScriptCommands::LoadScript(const K_String& name, const uint32_t* pParams) {
    // The pool copies the name and the ten values: the block may belong to the caller's library.
    gScriptThreadPool.RequestScriptLoad(pParams ? 1 : 0, name, pParams);
}

void RiziruScriptCommands::UnloadScript(uint32_t id) { gRiziruScriptManager.UnloadScript(id); }

// The end is set four turns ahead and not at once: called in turn 120, it sets turn 124.
void RiziruScriptCommands::EndGame() { gTurns.SetEndTurn(gTurns.GetGameTurn() + 4); }

void RiziruScriptCommands::EnableCheckForEndGame(int on) { gTurns.SetEndChecksEnabled(on ? 1u : 0u); }

void RiziruScriptCommands::RollCredits(int expansion) {
    if (sFlowHooks.m_SetAppState)
        sFlowHooks.m_SetAppState(expansion ? kScriptStateExpansionCredits : kScriptStateCredits);
}

// ---- Units.

void RiziruScriptCommands::UnitCreate(uint32_t type, uint32_t player, uint32_t& outId, float x, float y) {
    // Set before any check, so a refused or failed creation leaves kNoHandle with the script and
    // not an old value.
    outId = kNoHandle;
    // The limit on type keeps the cast to int32_t from turning negative.
    if (player >= kCommandPlayers || type > 0x7FFFFFFFu || !FiniteXY(x, y)) return Refuse();
    K_Vector3 position(0.0f, 0.0f, 0.0f);
    // A negative value on either axis leaves the whole position at the origin: (-1, 20) creates at
    // (0, 0, 0), without asking the terrain.
    if (x >= 0.0f && y >= 0.0f) position = K_Vector3(x, y, CommandHeightAt(x, y));
    Unit* unit = gUnitManager.CreateUnit(int32_t(type), int32_t(player), position, K_Quaternion(), -1);
    if (!unit) return;
    gFOW.InvalidateAllUnitSight();
    outId = unit->GetHandle();
}

void RiziruScriptCommands::UnitKill(uint32_t unit) {
    if (Unit* u = ResolveUnit(unit)) u->Kill();
}

// Frees the units outright through FreeUnit, as UnitDelete does, instead of calling Kill on them.
// Type 0xFFFFFFFF matches every type of the player.
void RiziruScriptCommands::UnitKillAll(uint32_t player, uint32_t type) {
    if (player >= kCommandPlayers) return Refuse();
    K_List<Unit*>::Node* cursor = nullptr;
    Unit* u = gUnitManager.GetFirstPlayerUnit(int32_t(player), cursor);
    while (u) {
        // The next entry first: freeing takes the unit out of the list.
        Unit* next = gUnitManager.GetNextPlayerUnit(int32_t(player), cursor);
        if (type == 0xFFFFFFFFu || u->m_Type == int32_t(type)) gUnitManager.FreeUnit(u);
        u = next;
    }
}

void RiziruScriptCommands::UnitDelete(uint32_t unit) {
    if (Unit* u = ResolveUnit(unit)) gUnitManager.FreeUnit(u);
}

void RiziruScriptCommands::UnitSetPosition(uint32_t unit, float x, float y) {
    Unit* u = ResolveUnit(unit);
    if (!u) return;
    if (!FiniteXY(x, y)) return Refuse();
    u->SetPosition(x, y, 0.0f);
    // Orders are dropped after the move, so the unit does not carry on from its new place with
    // what it was doing before.
    u->ClearOrders();
}

// Takes flags2 ahead of flags1, while the order calls take flags1 first; keep the crossing when
// touching either list.
void RiziruScriptCommands::UnitMovePosition(uint32_t unit, float x, float y, int flags2, int wait,
                                            int queue, int flags1) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    if (!FiniteXY(x, y)) return Refuse();
    if (queue) u->QueueMoveOrder(x, y, flags1, flags2, 2, u->GetRadius());
    else u->OrderMove(x, y, flags1, flags2, 2, u->GetRadius());
    if (!wait) return;
    float z = 0.5f;
    // The event record holds whole words, so the floats are stored by bit pattern: x = 1.0 is
    // stored as 0x3F800000, not as 1. A numeric cast would lose the fraction and change what the
    // record means.
    uint32_t words[4] = {unit, 0, 0, 0};
    std::memcpy(&words[1], &x, 4);
    std::memcpy(&words[2], &y, 4);
    std::memcpy(&words[3], &z, 4);
    Wait(BSE_UNIT_ARRIVED, words, 4);
}

void RiziruScriptCommands::UnitFacePosition(uint32_t unit, float x, float y, int asOrder) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    if (!FiniteXY(x, y)) return Refuse();
    // Without asOrder the unit is turned directly and no order is built; otherwise a held face
    // order replaces its queue.
    if (!asOrder) {
        u->FacePosition(x, y, 0);
        return;
    }
    UnitOrder order;
    // Zeroed first so that fields and parameters not set below have a defined value.
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_Face;
    order.m_Held = 1;
    order.SetParamFloat(0, x);
    order.SetParamFloat(1, y);
    GiveOrder(u, order);
}

// Only the unit that turns has to be alive; the target may be dying. Its position is taken once,
// so the unit does not follow a target that moves on later.
void RiziruScriptCommands::UnitFaceUnit(uint32_t unit, uint32_t target, int asOrder) {
    Unit* t = ResolveUnit(target);
    if (!ResolveLiveUnit(unit) || !t) return;
    UnitFacePosition(unit, t->m_Position.x, t->m_Position.y, asOrder);
}

void RiziruScriptCommands::UnitAttack(uint32_t unit, uint32_t target, int building, int mode1,
                                      int mode2, int wait) {
    Unit* u = ResolveLiveUnit(unit);
    // The building flag decides how the handle is looked up, so it must match the kind of target
    // the script means.
    WorldObject* t = building ? static_cast<WorldObject*>(ResolveBuilding(target))
                              : static_cast<WorldObject*>(ResolveUnit(target));
    // A missing attacker or target leaves before the wait, so the script is not parked for an
    // attack that was never ordered.
    if (!u || !t) return;
    u->OrderAttack(t, mode1, mode2, 1, 0);
    if (!wait) return;
    uint32_t words[1] = {unit};
    Wait(BSE_UNIT_IDLE, words, 1);
}

// One flag picks both order and animation: ready gives an animate order with animation 14,
// otherwise an idle order with animation 10. The animation is started after the order is set.
void RiziruScriptCommands::UnitSetIdle(uint32_t unit, int ready) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = ready ? UnitOrders_Animate : UnitOrders_Idle;
    order.m_Commanded = 1;
    GiveOrder(u, order);
    u->PlayAnimation(ready ? 14 : 10, 0, 1);
}

void RiziruScriptCommands::UnitSetHealth(uint32_t unit, uint32_t percent, int stamina) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    if (percent > kMaxPercent) return Refuse();
    int32_t max = stamina ? u->GetMaxStamina(u) : u->GetMaxHealth(u);
    // Worked in 16.16: with a maximum of 80 and 25 percent, the quotient is 16384 (0.25) and the
    // value 1310720 (20.0). Percentages above 100 are not cut here.
    int32_t value = FixedMul(max << 16, FixedDiv(int32_t(percent) << 16, 100 << 16));
    // The Change calls take a difference, so the current value is subtracted to land on the wanted
    // one.
    if (stamina) u->ChangeStamina(value - u->m_Stamina);
    else u->ChangeHealth(value - u->m_Health);
}

void RiziruScriptCommands::UnitClearTarget(uint32_t unit) {
    Unit* u = ResolveUnit(unit);
    if (!u) return;
    u->Disengage();
    u->ClearEngagePoint();
    // Cleared as well as disengaging, so the unit keeps no handle to its old target.
    u->m_AttackTarget = kNoHandle;
}

void RiziruScriptCommands::UnitChangePlayer(uint32_t unit, uint32_t player) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    if (player >= kCommandPlayers) return Refuse();
    gUnitManager.SetUnitPlayer(u, int32_t(player));
}

// outType keeps its former value when no unit is found, so a caller has to preset it to notice
// that.
void RiziruScriptCommands::UnitGetType(uint32_t unit, uint32_t& outType) {
    if (Unit* u = ResolveUnit(unit)) outType = uint32_t(u->m_Type);
}

void RiziruScriptCommands::UnitGuardLocation(uint32_t unit) {
    Unit* u = ResolveUnit(unit);
    if (!u) return;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_Guard;
    order.m_Mode = 3;
    order.SetParamFloat(0, u->m_Position.x);
    order.SetParamFloat(1, u->m_Position.y);
    // No target goes with the order: what is guarded is the spot where the unit stands now.
    order.m_Params[2] = -1;
    order.m_Params[3] = int32_t(kNoHandle);
    GiveOrder(u, order);
    // The unit's own guard fields are set to agree with the order: no target, and the present
    // position as a valid guard point.
    u->m_GuardTarget = kNoHandle;
    u->m_GuardKind = -1;
    u->m_GuardPoint = u->m_Position;
    u->m_GuardPointValid = 1;
}

void RiziruScriptCommands::UnitStandGuard(uint32_t unit) {
    Unit* u = ResolveUnit(unit);
    if (!u) return;
    UnitOrder order;
    std::memset(&order, 0, sizeof order);
    order.m_Type = UnitOrders_Idle;
    order.m_Mode = 4;
    GiveOrder(u, order);
}

void RiziruScriptCommands::UnitIsUnitInLOS(uint32_t unit, uint32_t player, uint32_t& outVisible) {
    // Cleared first, so an unknown unit, a player above 8 or an inactive player reads as not
    // visible and is not counted as a refusal.
    outVisible = 0;
    Unit* u = ResolveUnit(unit);
    if (!u || player >= 9 || !gPlayerManager.IsPlayerActive(int32_t(player))) return;
    outVisible = gFOW.IsUnitVisible(int(player), u) ? 1u : 0u;
}

void RiziruScriptCommands::UnitSetAsSlave(uint32_t unit) {
    Unit* u = ResolveLiveUnit(unit);
    if (!u) return;
    // Without a current order nothing changes.
    if (UnitOrder* order = u->GetCurrentOrder()) {
        // The current order is changed in place, keeping its parameters and the rest of the queue.
        // This bypasses SetOrder, so the state change is noted by hand.
        order->m_Type = UnitOrders_Captive;
        NoteUnitStateChange();
    }
}

void RiziruScriptCommands::KillAllUnitsForPlayer(uint32_t player) {
    if (player >= kCommandPlayers) return Refuse();
    gUnitManager.KillPlayerUnits(int32_t(player));
}

// ---- Buildings, objects, magic objects.

uint32_t RiziruScriptCommands::BuildingCreateBuilding(uint32_t type, uint32_t player, float x,
                                                      float y, float angle) {
    if (player >= kCommandPlayers || type > 0x7FFFFFFFu || !FiniteXY(x, y) || !std::isfinite(angle)) {
        Refuse();
        return kNoHandle;
    }
    // The building is created without a place and then positioned and turned; both must be done
    // before its handle goes back to the script.
    Building* b = gBuildingManager.CreateBuilding(int32_t(type), int32_t(player), -1, 0);
    if (!b) return kNoHandle;
    b->SetPosition(x, y, CommandHeightAt(x, y));
    b->SetOrientation(Facing(angle));
    // Built at once: all the work its type needs.
    b->AddConstructionWork(b->GetMaxHitPoints() << 16);
    return b->GetHandle();
}

// Values from 101 to 32767 count as 100; larger ones are refused.
void RiziruScriptCommands::BuildingSetHealthPct(uint32_t building, uint32_t percent) {
    Building* b = ResolveBuilding(building);
    if (!b) return;
    if (percent > kMaxPercent) return Refuse();
    // The percent is compared before the shift, so a large one cannot turn negative.
    b->SetHitPointsPercent(int32_t(percent < 100 ? percent : 100) << 16);
}

void RiziruScriptCommands::BuildingSetFirePct(uint32_t building, uint32_t percent) {
    Building* b = ResolveBuilding(building);
    if (!b) return;
    if (percent > kMaxPercent) return Refuse();
    // Passed as a fraction without a cut at 1: 50 gives 0.5 and 250 gives 2.5.
    b->SetFireAmount(float(percent) * 0.01f);
}

void RiziruScriptCommands::BuildingDeleteBuilding(uint32_t building) {
    if (Building* b = ResolveBuilding(building)) gBuildingManager.DestroyBuilding(b);
}

void RiziruScriptCommands::BuildingSetTowerPowerPct(uint32_t building, uint32_t percent) {
    Building* b = ResolveBuilding(building);
    if (!b) return;
    if (percent > kMaxPercent) return Refuse();
    // Converts to 16.16, with 0.5 added to round to nearest: 50 percent gives 32768, and 100 gives
    // 65536.
    b->SetTowerPower(int32_t(float(percent) * 0.01f * 65536.0f + 0.5f));
}

// The reverse of the setter, cut to a whole percent: 49152 reads as 75. An unknown building reads
// as 0, the same as an empty tower.
uint32_t RiziruScriptCommands::BuildingGetTowerPowerPct(uint32_t building) {
    Building* b = ResolveBuilding(building);
    if (!b) return 0;
    return uint32_t(int32_t(float(b->m_TowerPower) / 65536.0f * 100.0f));
}

void RiziruScriptCommands::BuildingCancelTraining(uint32_t building) {
    Building* b = ResolveBuilding(building);
    if (!b) return;
    b->CancelWork();
    b->CancelResearch();
    b->LetOutUnits();
}

uint32_t RiziruScriptCommands::ObjectCreateObject(uint32_t type, uint32_t player, float x, float y,
                                                  float angle) {
    if (player >= kCommandPlayers || type > 0x7FFFFFFFu || !FiniteXY(x, y) || !std::isfinite(angle)) {
        Refuse();
        return kNoHandle;
    }
    K_Matrix matrix;
    // Unlike a building, an object gets its place and facing at creation, packed into one matrix
    // with the terrain's height.
    matrix.SetRotationTranslation(Facing(angle), K_Vector3(x, y, CommandHeightAt(x, y)));
    Object* o = gObjectManager.CreateObject(int32_t(type), int32_t(player), matrix, -1);
    return o ? uint32_t(o->GetHandle()) : kNoHandle;
}

void RiziruScriptCommands::ObjectDeleteObject(uint32_t object) {
    Object* o = object > 0xFFFFu ? nullptr : GetObjectByHandle(object, 0);
    if (o) gObjectManager.DestroyObject(o);
}

void RiziruScriptCommands::ObjectEnableBoulder(uint32_t object, int on) {
    Object* o = object > 0xFFFFu ? nullptr : GetObjectByHandle(object, 0);
    // The stored flag is inverted: switching on clears m_BoulderOff.
    if (o) o->m_BoulderOff = on ? 0 : 1;
}

// Searches the active objects for the handle, so an id beyond 16 bits needs no check of its own;
// it simply matches none.
void RiziruScriptCommands::ObjectKillObject(uint32_t object) {
    K_List<Object*>::Node* cursor = nullptr;
    Object* o = gObjectManager.FirstObject(cursor);
    while (o && o->GetHandle() != object) o = gObjectManager.NextObject(cursor);
    // The multipliers come from the type's record, so an object without one cannot be killed this
    // way.
    if (!o || !o->m_pTypeRecord) return;
    const Data_Objects& r = *o->m_pTypeRecord;
    const float m[6] = {r.m_DamageMultiplierKind0, r.m_DamageMultiplierKind1, r.m_DamageMultiplierKind2,
                        r.m_DamageMultiplierKind3, r.m_DamageMultiplierKind4, r.m_DamageMultiplierKind5};
    // Goes through TakeDamage instead of destroying the object directly. m_Amount is the 16.16
    // amount that KillByDamage watches between blows.
    KillByDamage(m, [](void* p) { return static_cast<Object*>(p)->m_Amount; }, o,
                 [o](int32_t damage, int32_t kind) { o->TakeDamage(damage, kind, 0); });
}

uint32_t RiziruScriptCommands::MagicObjectCreateMagicObject(uint32_t type, uint32_t player, float x,
                                                            float y, float angle) {
    if (player >= kCommandPlayers || type > 0x7FFFFFFFu || !FiniteXY(x, y) || !std::isfinite(angle)) {
        Refuse();
        return kNoHandle;
    }
    MagicObject* m = gMagicObjectManager.CreateMagicObject(
        int32_t(type), int(player), Facing(angle), K_Vector3(x, y, CommandHeightAt(x, y)), -1);
    return m ? uint32_t(m->GetHandle()) : kNoHandle;
}

void RiziruScriptCommands::MagicObjectDeleteMagicObject(uint32_t magicObject) {
    auto* m = magicObject > 0xFFFFu ? nullptr
                                    : static_cast<MagicObject*>(GetMagicObjectByHandle(magicObject, 0));
    if (m) gMagicObjectManager.RemoveMagicObject(m);
}

// Walks the active list as ObjectKillObject does, passing over nodes without data, and needs the
// type's record for the multipliers.
void RiziruScriptCommands::MagicObjectKillMagicObject(uint32_t magicObject) {
    MagicObject* m = nullptr;
    for (auto* node = gMagicObjectManager.GetActiveList().GetHeadNode(); node; node = node->m_pNext)
        if (node->m_Data && node->m_Data->GetHandle() == magicObject) {
            m = node->m_Data;
            break;
        }
    if (!m || !m->m_pRecord) return;
    const Data_MagicObjects& r = *m->m_pRecord;
    const float mult[6] = {r.m_DamageMultiplierKind0, r.m_DamageMultiplierKind1, r.m_DamageMultiplierKind2,
                           r.m_DamageMultiplierKind3, r.m_DamageMultiplierKind4, r.m_DamageMultiplierKind5};
    // The same steps as for an object, with m_HitPoints as the amount to bring below 1.0.
    KillByDamage(mult, [](void* p) { return static_cast<MagicObject*>(p)->m_HitPoints; }, m,
                 [m](int32_t damage, int32_t kind) { m->TakeDamage(damage, kind, 0); });
}
