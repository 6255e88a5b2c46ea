// Target acquisition and the reactions to being attacked.
#include "units/Unit.h"
#include "units/UnitSeams.h"

void Unit::CallForHelp(Unit*) {}

void Unit::DropAutomaticAttack() {}

void Unit::AfterFight() {}

void Unit::OnAttacked(Unit*) {}
