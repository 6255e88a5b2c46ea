// Training, equipping and research in a building, and the units it holds.
#include "buildings/Building.h"

void Building::UpdateTraining(uint32_t) {}
void Building::UpdateEquipping(uint32_t) {}
void Building::UpdateResearch(uint32_t) {}
void Building::UpdateHeldUnits(uint32_t) {}
void Building::LetOutUnits() {}
