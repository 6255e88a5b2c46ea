#pragma once
// What the battle-gear rules share (AIGearStep.cpp, AIGearEvents.cpp): a unit's health and
// stamina as shares, whether it can pay its gear's stamina, and the switches the rules use.
#include "k_standard/K_Vector.h"

#include <cstdint>

class Unit;
struct Data_Abilities;

namespace ai_gear_step {

float DistanceSquared(const K_Vector3& a, float x, float y);
float HealthShare(const Unit& u);
float StaminaShare(const Unit& u); // the horse's while the unit rides
float AbsoluteStamina(const Unit& u);
const Data_Abilities* GearAbilityRow(int32_t gearId);
int CanAfford(const Unit& u, int32_t gearId);
void Off(Unit& u);  // switched off at once
void Stop(Unit& u); // off, and a running use order ended
void On(Unit& u);
void TakeUpFallen(Unit& u, Unit& fallen); // engagements ended, order 44 on the fallen unit

} // namespace ai_gear_step
