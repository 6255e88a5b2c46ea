#pragma once
// The simulation's managers whose pools live as long as the program: started once the objects
// are built (the program's start-up, or a headless program that plays the game alone) and
// stopped before the objects are destroyed. Main thread only.

// Orders, units, buildings, world objects, magic objects, abilities, projectiles and gear, in
// start-up's order. 1 when all started; 0 at the first that did not.
int StartSimulationManagers();
// Every one of them let go, in the order their records allow.
void StopSimulationManagers();
