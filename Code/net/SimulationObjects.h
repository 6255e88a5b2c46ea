#pragma once
// The simulation's process-wide objects (the in-game marker, the data loader, the clocks and the
// random streams, the turn driver and the command buffer, the fog, the world's indexes and the
// managers) and its own wiring between its subsystems, built in the designed order and destroyed
// in the reverse order. A headless program builds them all with ConstructSimulationObjects; the
// frame builds its own objects between them, in the one designed order of the whole program, by
// naming the simulation's object up to which each of its steps comes. Constructors only clear
// fields; the game's set-up comes later. Main thread only.

// Called with each object's name as it is built, and again as it is destroyed.
using SimulationObjectTrace = void (*)(const char* pName, void* pUser);

// Every object not built yet, in order, and the wiring; nothing happens when all are built.
void ConstructSimulationObjects(SimulationObjectTrace trace = nullptr, void* pUser = nullptr);
// Every object built, in the reverse order; nothing happens when none is built.
void DestroySimulationObjects(SimulationObjectTrace trace = nullptr, void* pUser = nullptr);
int AreSimulationObjectsConstructed(); // 1 when every one is built

// The objects up to and including `pName` that are not built yet, in order (the frame's steps in
// between come before the next). 0 when the simulation has no object of that name.
int ConstructSimulationObjectsThrough(const char* pName, SimulationObjectTrace trace, void* pUser);
// The objects built from the last down to and including `pName`. 0 when there is no such name.
int DestroySimulationObjectsFrom(const char* pName, SimulationObjectTrace trace, void* pUser);
// The names of the simulation's objects in their order (null past the last).
const char* GetSimulationObjectName(int index);
