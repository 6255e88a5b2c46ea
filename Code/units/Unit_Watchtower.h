#pragma once
// What the rest of the game asks of the units in watchtowers (Unit_Watchtower.cpp).

class Building;

// A watchtower's busy mark: a living unit is on its way into it by teleport.
int IsTowerBusy(const Building& tower);
