#pragma once
// The game's process-wide objects: managers, tables, the clocks and the random streams. The
// frame builds them explicitly at start-up in one fixed order and destroys them in the reverse
// order at exit; their constructors only clear fields, set-up comes later through the start-up
// calls. Until ConstructGlobalObjects has run the references below name no object yet.
#include "k_standard/K_Color.h"
#include "k_standard/K_Random.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Time.h"

#include <cstdint>

class DatLoader;
class GameTimer;

// One word: -1 outside a game, 0 during one. Unit code skips its mount and rider handling
// outside a game.
class InGameMarker {
public:
    InGameMarker() : m_Value(-1) {}
    int IsSet() const { return m_Value != -1; }
    void Set() { m_Value = 0; }    // game set-up
    void Clear() { m_Value = -1; } // end of a game

    int32_t m_Value;
};

constexpr int kInterfaceColorCount = 10;
constexpr int kRandomStreamCount = 13;

extern InGameMarker& gInGameMarker;
extern K_String& gVersionText; // "1.50q", read by the matchmaking glue and the lobby
extern DatLoader& gDatLoader;
extern K_Random& gRand; // the general stream: draws the sync log does not count
extern K_Clock& gRealTimeClock;
extern GameTimer& gGameTimer;
// The script interface's text colours and the world marker's.
extern K_Color (&gInterfaceColors)[kInterfaceColorCount];

// The logged streams, in the sync log's order.
extern K_Random& gInitRand; // set-up draws
extern K_Random& gAIRand;
extern K_Random& gBuildingRand;
extern K_Random& gMiscRand;
extern K_Random& gHorseRand; // horses and wild creatures
extern K_Random& gObjectRand;
extern K_Random& gProjectileRand;
extern K_Random& gUnitRand;
extern K_Random& gWeatherRand;
extern K_Random& gMagicRand;
extern K_Random& gModelRand;        // the model system's ("ModelRandCount" in the sync log)
extern K_Random& gModelDisplayRand; // the model system's second stream, reseeded by the front end

// Called with each object's name as it is built, and again as it is destroyed.
using GlobalObjectTrace = void (*)(const char* pName, void* pUser);

// Builds every object in the fixed order; nothing happens when they are already built.
void ConstructGlobalObjects(GlobalObjectTrace trace = nullptr, void* pUser = nullptr);
// Destroys them in the reverse order; nothing happens when they are not built.
void DestroyGlobalObjects(GlobalObjectTrace trace = nullptr, void* pUser = nullptr);
int AreGlobalObjectsConstructed();

// Game set-up: all thirteen streams take the set-up's seed together, so every peer draws the
// same numbers.
void SeedRandomStreams(uint32_t seed);
