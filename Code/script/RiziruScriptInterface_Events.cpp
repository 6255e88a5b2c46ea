// The event registrations of the script interface: each builds one record of its code from
// the member's arguments and appends it to the script's event list (Update tests them).
#include "buildings/BuildingManager.h"
#include "buildings/PlayerManager.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Time.h"
#include "script/RiziruScriptInterface.h"
#include "script/ScriptEvent.h"
#include "world/GameGlobals.h"
#include "world/GameTimer.h"
#include "world/Object.h"
#include "world/ObjectManager.h"

#include <cmath>
#include <cstring>

// Common path of nearly all registrations. The argument words have been computed before the body
// runs, so a bad float met by FloatWord or Ms has already set m_BadFloat. In that case no record
// is made, the refusal is counted, and the flag is cleared so that the next registration starts
// fresh.
void RiziruScriptInterface::Register(uint32_t code, std::initializer_list<uint32_t> words) {
    if (m_BadFloat) {
        m_BadFloat = 0;
        ++m_RefusedCalls;
        return;
    }
    // The argument buffer is global and shared by all registrations. Without the reset, words left
    // by an earlier one would stay in front of the new ones.
    gScriptEventArgs.Reset();
    for (uint32_t word : words) gScriptEventArgs.Append(word);
    auto* record = new ScriptEvent;
    // SetArguments receives only the code, so the words must already be in the buffer at this
    // point.
    record->SetArguments(code);
    // The list takes over the record; no pointer to it is kept here.
    AppendEvent(record);
}

// Builds its record by hand instead of going through Register, because the position is read from
// the object. The record stores where the boulder stood at registration, as a reference for the
// later test.
void RiziruScriptInterface::RegisterBoulder(uint32_t object) {
    // An object that does not exist gives a record without a kind, which never fires.
    auto* record = new ScriptEvent;
    // Handles above 0xFFFF are turned away before the lookup and treated like an object that does
    // not exist.
    Object* o = object > 0xFFFFu ? nullptr : GetObjectByHandle(object, 0);
    if (o) {
        gScriptEventArgs.Reset();
        gScriptEventArgs.Append(object);
        gScriptEventArgs.AppendFloat(o->m_Position.x);
        gScriptEventArgs.AppendFloat(o->m_Position.y);
        record->SetArguments(BSE_BOULDER_ROLLED);
    }
    // Appended in both cases, so an unknown object still adds one record to the list, whereas a
    // call refused by Register adds none.
    AppendEvent(record);
}

uint32_t RiziruScriptInterface::FloatWord(float value) {
    if (!std::isfinite(value)) m_BadFloat = 1;
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}

// Converts seconds to a 32-bit count of milliseconds: 2.5 gives 2500, and 0.0019 gives 1. The
// product is formed in double, so a large float does not lose whole milliseconds to float
// rounding.
uint32_t RiziruScriptInterface::Ms(float seconds) {
    // Whole milliseconds, truncated toward zero; beyond 32 bits of them is refused.
    double ms = double(seconds) * 1000.0;
    // The range is tested before the cast, because converting an out-of-range double to an integer
    // is undefined. Returning 0 alone would look like a timer that is due at once; the flag makes
    // Register refuse it instead.
    if (!std::isfinite(ms) || ms > 4294967295.0 || ms < -2147483648.0) {
        m_BadFloat = 1;
        return 0;
    }
    // Going through int64_t keeps negative times defined. For example -1.5 seconds gives -1500,
    // which becomes 4294965796, and adding that to a 32-bit clock value moves it back by 1500.
    return uint32_t(int64_t(ms));
}

// The real-time clock cut to 32 bits, in the same milliseconds that Ms produces, so that the two
// can be added.
uint32_t RiziruScriptInterface::RealNow() { return uint32_t(gRealTimeClock.GetTime()); }

uint32_t RiziruScriptInterface::GameNow() { return gGameTimer.GetGameTime(); }

// Total the player has collected so far, of rice if the flag is set, otherwise of water. A player
// number of 10 or more, or a player that does not exist, counts as 0 instead of reaching the stat
// lookup.
uint32_t RiziruScriptInterface::CollectedNow(uint32_t player, int rice) {
    if (player >= 10 || !gPlayerManager.GetPlayer(int32_t(player))) return 0;
    return gPlayerManager.GetStat(int32_t(player), rice ? kStatRiceCollected : kStatWaterCollected);
}

// Current number of the player's buildings of one type. Valid players are 0 to 9 and valid types 0
// to 110; anything else gives 0.
uint32_t RiziruScriptInterface::BuildingCountNow(uint32_t player, uint32_t type) {
    if (player >= 10 || type >= 111) return 0;
    return uint32_t(gBuildingManager.GetBuildingCount(int32_t(player), int32_t(type)));
}

void RiziruScriptInterface::RegisterScriptGlobal(unsigned int index, unsigned int value) {
    Register(0, {uint32_t(0), uint32_t(index), uint32_t(value)});
}

// Stores the moment of expiry, not the duration: at clock 10000 a call with 2.5 seconds stores
// 12500. The sum is unsigned 32-bit and wraps at the top of the range.
void RiziruScriptInterface::RegisterCountdownSystemTimer(unsigned int tag, float seconds) {
    Register(1, {uint32_t(tag), uint32_t(RealNow() + Ms(seconds))});
}

// Same layout as the system timer but measured on the game clock, so the two deadlines cannot be
// compared with each other.
void RiziruScriptInterface::RegisterCountdownGameTimer(unsigned int tag, float seconds) {
    Register(2, {uint32_t(tag), uint32_t(GameNow() + Ms(seconds))});
}

// The coordinates travel as float bits. If one of the three is not finite, the whole registration
// is refused.
void RiziruScriptInterface::RegisterUnitArrived(unsigned int unit, float x, float y, float z) {
    Register(3, {uint32_t(unit), FloatWord(x), FloatWord(y), FloatWord(z)});
}

void RiziruScriptInterface::RegisterUnitSelected(unsigned int unit) {
    Register(4, {uint32_t(unit)});
}

void RiziruScriptInterface::RegisterUnitDeselected(unsigned int unit) {
    Register(5, {uint32_t(unit)});
}

void RiziruScriptInterface::RegisterUnitKilled(unsigned int unit) {
    Register(6, {uint32_t(unit)});
}

// The limit is a plain integer here. The percentage forms further down have codes of their own and
// carry the limit as float bits, so the two kinds are not interchangeable.
void RiziruScriptInterface::RegisterUnitHealthAbove(unsigned int unit, unsigned int value) {
    Register(7, {uint32_t(unit), uint32_t(value)});
}

void RiziruScriptInterface::RegisterUnitHealthBelow(unsigned int unit, unsigned int value) {
    Register(8, {uint32_t(unit), uint32_t(value)});
}

void RiziruScriptInterface::RegisterUnitIdle(unsigned int unit) {
    Register(9, {uint32_t(unit)});
}

void RiziruScriptInterface::RegisterBuildingSelected(unsigned int building) {
    Register(10, {uint32_t(building)});
}

void RiziruScriptInterface::RegisterBuildingDeselected(unsigned int building) {
    Register(11, {uint32_t(building)});
}

void RiziruScriptInterface::RegisterBuildingKilled(unsigned int building) {
    Register(12, {uint32_t(building)});
}

void RiziruScriptInterface::RegisterBuildingHealthAbove(unsigned int building, unsigned int value) {
    Register(13, {uint32_t(building), uint32_t(value)});
}

void RiziruScriptInterface::RegisterBuildingHealthBelow(unsigned int building, unsigned int value) {
    Register(14, {uint32_t(building), uint32_t(value)});
}

// An event without arguments still goes through Register, which empties the shared buffer so that
// the record gets no words from an earlier call.
void RiziruScriptInterface::RegisterCinematicTransition() {
    Register(15, {});
}

void RiziruScriptInterface::RegisterOvermapSelection() {
    Register(16, {});
}

void RiziruScriptInterface::RegisterUnitTypeSelected(unsigned int unitType, unsigned int player) {
    Register(17, {uint32_t(unitType), uint32_t(player)});
}

void RiziruScriptInterface::RegisterBuildingTypeSelected(unsigned int buildingType, unsigned int player) {
    Register(18, {uint32_t(buildingType), uint32_t(player)});
}

void RiziruScriptInterface::RegisterBuildingDoneTraining(unsigned int building) {
    Register(19, {uint32_t(building)});
}

void RiziruScriptInterface::RegisterAllBuildingsDead(unsigned int player) {
    Register(20, {uint32_t(player)});
}

void RiziruScriptInterface::RegisterAllUnitsDead(unsigned int player) {
    Register(21, {uint32_t(player)});
}

void RiziruScriptInterface::RegisterEverythingDead(unsigned int player) {
    Register(22, {uint32_t(player)});
}

// The record has a third word fixed at 1, which the building form below does not have.
void RiziruScriptInterface::RegisterUnitInLOS(unsigned int unit, unsigned int player) {
    Register(23, {uint32_t(unit), uint32_t(player), uint32_t(1)});
}

void RiziruScriptInterface::RegisterBuildingInLOS(unsigned int building, unsigned int player) {
    Register(24, {uint32_t(building), uint32_t(player)});
}

// type is signed; the cast keeps its bits, so -1 is stored as 0xFFFFFFFF.
void RiziruScriptInterface::RegisterNumBuildingsBuilt(unsigned int player, unsigned int count, int type) {
    Register(25, {uint32_t(player), uint32_t(count), uint32_t(type)});
}

void RiziruScriptInterface::RegisterPlayerNearWaypoint(unsigned int player, unsigned int waypoint, unsigned int radius) {
    Register(26, {uint32_t(player), uint32_t(waypoint), uint32_t(radius)});
}

// The lost-count events share one word order: player, count, operator, type. Only the code tells
// the four apart.
void RiziruScriptInterface::RegisterNumUnitsLost(unsigned int player, unsigned int count, BSE_OPERATORS op, int type) {
    Register(27, {uint32_t(player), uint32_t(count), uint32_t(op), uint32_t(type)});
}

void RiziruScriptInterface::RegisterNumUnitsLostAP(unsigned int player, unsigned int count, BSE_OPERATORS op, int type) {
    Register(28, {uint32_t(player), uint32_t(count), uint32_t(op), uint32_t(type)});
}

void RiziruScriptInterface::RegisterNumBuildingsLost(unsigned int player, unsigned int count, BSE_OPERATORS op, int type) {
    Register(29, {uint32_t(player), uint32_t(count), uint32_t(op), uint32_t(type)});
}

void RiziruScriptInterface::RegisterNumBuildingsLostAP(unsigned int player, unsigned int count, BSE_OPERATORS op, int type) {
    Register(30, {uint32_t(player), uint32_t(count), uint32_t(op), uint32_t(type)});
}

void RiziruScriptInterface::RegisterTotalRiceStored(unsigned int player, unsigned int amount) {
    Register(31, {uint32_t(player), uint32_t(amount)});
}

void RiziruScriptInterface::RegisterTotalWaterStored(unsigned int player, unsigned int amount) {
    Register(32, {uint32_t(player), uint32_t(amount)});
}

// The third word is the player's collected total at registration, so the record carries its own
// starting point. Registering again later takes a new one.
void RiziruScriptInterface::RegisterRiceCollected(unsigned int player, unsigned int amount) {
    Register(33, {uint32_t(player), uint32_t(amount), uint32_t(CollectedNow(player, 1))});
}

void RiziruScriptInterface::RegisterWaterCollected(unsigned int player, unsigned int amount) {
    Register(34, {uint32_t(player), uint32_t(amount), uint32_t(CollectedNow(player, 0))});
}

void RiziruScriptInterface::RegisterUnitEnteredBuilding(unsigned int player, unsigned int buildingType) {
    Register(35, {uint32_t(player), uint32_t(buildingType)});
}

void RiziruScriptInterface::RegisterBuildingIsEmpty(unsigned int building) {
    Register(36, {uint32_t(building)});
}

void RiziruScriptInterface::RegisterAnimationComplete(unsigned int unit) {
    Register(37, {uint32_t(unit)});
}

void RiziruScriptInterface::RegisterUnitNearWaypoint(unsigned int unit, unsigned int waypoint, unsigned int radius) {
    Register(38, {uint32_t(unit), uint32_t(waypoint), uint32_t(radius)});
}

void RiziruScriptInterface::RegisterUnitTypeNearWaypoint(unsigned int unitType, unsigned int count, unsigned int waypoint, unsigned int radius) {
    Register(39, {uint32_t(unitType), uint32_t(count), uint32_t(waypoint), uint32_t(radius)});
}

// The word order differs from both the parameter list and the lost-count events: the type is
// stored before the operator. Keep it when editing, since all the words are plain 32-bit values
// and a swap would go unnoticed.
void RiziruScriptInterface::RegisterNumUnitsOnSide(unsigned int player, unsigned int count, unsigned int tag, BSE_OPERATORS op, int type) {
    Register(41, {uint32_t(player), uint32_t(count), uint32_t(tag), uint32_t(type), uint32_t(op)});
}

// The three floats come first and the tag last, unlike the timers, where the tag leads.
void RiziruScriptInterface::RegisterLocationOnScreen(float x, float y, float radius, unsigned int tag) {
    Register(42, {FloatWord(x), FloatWord(y), FloatWord(radius), uint32_t(tag)});
}

void RiziruScriptInterface::RegisterRiceWatered(unsigned int player, unsigned int amount) {
    Register(43, {uint32_t(player), uint32_t(amount)});
}

void RiziruScriptInterface::RegisterUnitTypeEnteredBuildingType(unsigned int player, unsigned int unitType, unsigned int buildingType) {
    Register(45, {uint32_t(player), uint32_t(unitType), uint32_t(buildingType)});
}

void RiziruScriptInterface::RegisterRiziruGearUsed(unsigned int player, unsigned int gear) {
    Register(46, {uint32_t(player), uint32_t(gear)});
}

void RiziruScriptInterface::RegisterNumHorsesCaptured(unsigned int player, unsigned int count) {
    Register(47, {uint32_t(player), uint32_t(count)});
}

// Goes through RegisterBoulder, since the record needs the object's position as well as its
// handle.
void RiziruScriptInterface::RegisterBoulderRolled(unsigned int object) { RegisterBoulder(object); }

void RiziruScriptInterface::RegisterBuildingFireAboveValue(unsigned int building, unsigned int value) {
    Register(49, {uint32_t(building), uint32_t(value)});
}

void RiziruScriptInterface::RegisterBuildingFireBelowValue(unsigned int building, unsigned int value) {
    Register(50, {uint32_t(building), uint32_t(value)});
}

void RiziruScriptInterface::RegisterHorseBefriended(unsigned int player) {
    Register(51, {uint32_t(player)});
}

void RiziruScriptInterface::RegisterTechniqueLearned(unsigned int player, unsigned int technique) {
    Register(52, {uint32_t(player), uint32_t(technique)});
}

void RiziruScriptInterface::RegisterTechniqueStarted(unsigned int player, unsigned int item) {
    Register(53, {uint32_t(player), uint32_t(item)});
}

void RiziruScriptInterface::RegisterUnitMounted(unsigned int unit) {
    Register(54, {uint32_t(unit)});
}

// The stamina limit is a float, stored as bits, even in this form without a percentage; the
// matching health events take an integer.
void RiziruScriptInterface::RegisterUnitStaminaBelow(unsigned int unit, float f) {
    Register(55, {uint32_t(unit), FloatWord(f)});
}

void RiziruScriptInterface::RegisterUnitStaminaAbove(unsigned int unit, float f) {
    Register(56, {uint32_t(unit), FloatWord(f)});
}

void RiziruScriptInterface::RegisterUnitTypeEnteredWatchTower(unsigned int player, unsigned int unitType) {
    Register(57, {uint32_t(player), uint32_t(unitType)});
}

// Like the collected amounts, this stores the present count as a third word, so that buildings
// which already stand can be told from one placed later.
void RiziruScriptInterface::RegisterBuildingPlacement(unsigned int player, unsigned int type) {
    Register(58, {uint32_t(player), uint32_t(type), uint32_t(BuildingCountNow(player, type))});
}

void RiziruScriptInterface::RegisterBuildingTypeIsConstructing(unsigned int player, unsigned int type) {
    Register(59, {uint32_t(player), uint32_t(type)});
}

void RiziruScriptInterface::RegisterPlayerDisabled(unsigned int player) {
    Register(60, {uint32_t(player)});
}

void RiziruScriptInterface::RegisterCameraPathCompleted() {
    Register(61, {});
}

void RiziruScriptInterface::RegisterForestAlertTriggered(unsigned int object) {
    Register(62, {uint32_t(object)});
}

void RiziruScriptInterface::RegisterSlaveFreed(unsigned int unit) {
    Register(63, {uint32_t(unit)});
}

void RiziruScriptInterface::RegisterUnitHealthAbovePercentage(unsigned int unit, float f) {
    Register(64, {uint32_t(unit), FloatWord(f)});
}

void RiziruScriptInterface::RegisterUnitHealthBelowPercentage(unsigned int unit, float f) {
    Register(65, {uint32_t(unit), FloatWord(f)});
}

void RiziruScriptInterface::RegisterUnitStaminaAbovePercentage(unsigned int unit, float f) {
    Register(66, {uint32_t(unit), FloatWord(f)});
}

void RiziruScriptInterface::RegisterUnitStaminaBelowPercentage(unsigned int unit, float f) {
    Register(67, {uint32_t(unit), FloatWord(f)});
}

// The limit is kept as float bits, so a NaN or infinite percentage refuses the registration
// instead of leaving a record with a meaningless limit.
void RiziruScriptInterface::RegisterBuildingHealthAbovePercentage(unsigned int building, float f) {
    Register(68, {uint32_t(building), FloatWord(f)});
}

void RiziruScriptInterface::RegisterBuildingHealthBelowPercentage(unsigned int building, float f) {
    Register(69, {uint32_t(building), FloatWord(f)});
}

void RiziruScriptInterface::RegisterMagicObjectDestroyed(unsigned int object) {
    Register(70, {uint32_t(object)});
}

void RiziruScriptInterface::RegisterUnitTypeEnteredSpecificBuilding(unsigned int unitType, unsigned int building) {
    Register(71, {uint32_t(unitType), uint32_t(building)});
}
