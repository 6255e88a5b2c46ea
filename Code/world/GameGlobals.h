#pragma once
// The game-wide state every simulation subsystem reads: the data loader, the game clock and the
// real-time clock it runs on, the random streams, and whether a game is set up. Their storage lives here, below every
// simulation subsystem; the frame's construction table builds them in their fixed places at
// start-up (through the slots below) and destroys them in reverse. Until then the references
// name no object.
#include "k_standard/K_Random.h"
#include "k_standard/K_Time.h"
#include "world/GlobalSlot.h"

#include <cstdint>

class DatLoader;
class GameTimer;

constexpr int kRandomStreamCount = 13;
constexpr int kLoggedRandomStreamCount = 12;

// One word: -1 outside a game, 0 during one. Unit code skips its mount and rider handling
// outside a game, and the game turn updates nothing before a game is set up.
class InGameMarker {
public:
    InGameMarker() : m_Value(-1) {}
    int IsSet() const { return m_Value != -1; }
    void Set() { m_Value = 0; }    // game set-up
    void Clear() { m_Value = -1; } // end of a game

    int32_t m_Value;
};

extern InGameMarker& gInGameMarker;
extern DatLoader& gDatLoader;
extern K_Random& gRand; // the general stream: draws the sync log does not count
extern K_Clock& gRealTimeClock;
extern GameTimer& gGameTimer;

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

// Game set-up: all thirteen streams take the set-up's seed together, so every peer draws the
// same numbers.
void SeedRandomStreams(uint32_t seed);

// The construction table's entries for these objects, in the order it calls them.
namespace game_globals {
void BuildInGameMarker();
void DestroyInGameMarker();
void BuildDatLoader();
void DestroyDatLoader();
void BuildRand();
void DestroyRand();
void BuildRealTimeClock();
void DestroyRealTimeClock();
void BuildGameTimer(); // after the real-time clock, which it reads
void DestroyGameTimer();
void BuildLoggedRand(int stream); // 0 .. kLoggedRandomStreamCount - 1, sync-log order
void DestroyLoggedRand(int stream);
} // namespace game_globals
