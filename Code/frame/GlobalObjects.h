#pragma once
// The game's process-wide objects: managers, tables, the clocks and the random streams. The
// frame builds them explicitly at start-up in one fixed order and destroys them in the reverse
// order at exit; their constructors only clear fields, set-up comes later through the start-up
// calls. Until ConstructGlobalObjects has run the references below name no object yet. The
// game-wide state the simulation reads (data loader, clocks, random streams, the in-game
// marker) is declared with the simulation (world/GameGlobals.h); the frame's own objects are
// declared here.
#include "k_standard/K_Color.h"
#include "k_standard/K_String.h"
#include "world/GameGlobals.h"

#include <cstdint>

constexpr int kInterfaceColorCount = 10;

extern K_String& gVersionText; // "1.50q", read by the matchmaking glue and the lobby
// The script interface's text colours and the world marker's.
extern K_Color (&gInterfaceColors)[kInterfaceColorCount];

// Called with each object's name as it is built, and again as it is destroyed.
using GlobalObjectTrace = void (*)(const char* pName, void* pUser);

// Builds every object in the fixed order; nothing happens when they are already built.
void ConstructGlobalObjects(GlobalObjectTrace trace = nullptr, void* pUser = nullptr);
// Destroys them in the reverse order; nothing happens when they are not built.
void DestroyGlobalObjects(GlobalObjectTrace trace = nullptr, void* pUser = nullptr);
int AreGlobalObjectsConstructed();

