#pragma once
// The attack one blow or shot of a unit's weapon makes (Unit_Queries.cpp).
class Unit;
struct AttackInfo;

// The weapon of `unit` (ranged 1: its ranged weapon, 0: its close-combat one) as `pUnit` holds
// it, at a target of height `otherHeight`: damage and stamina damage with the height, weapon id,
// damage kind, splash radius and its two flags, burn flag, life and stamina drain, burn time and
// building fire. Without the weapon: no damage, weapon -1 and the drains -1.0.
void GetAttackProfile(const Unit& unit, int ranged, const Unit* pUnit, float otherHeight, AttackInfo& out);
