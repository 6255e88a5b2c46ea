/*
 * Holds the storage of the game-wide objects and binds the references that other code uses to
 * reach them. Each Build function constructs its object inside a slot with placement new, and the
 * matching Destroy function runs the destructor there, so no heap block is involved for the object
 * itself. A slot does not record whether it is built: callers must pair one build with one destroy
 * and use a reference only between the two.
 */
#include "world/GameGlobals.h"

#include "database/DatLoader.h"
#include "world/GameTimer.h"

namespace game_globals {

GlobalSlot<InGameMarker> sInGameMarker;
GlobalSlot<DatLoader> sDatLoader;
GlobalSlot<K_Random> sRand;
GlobalSlot<K_Clock> sRealTimeClock;
GlobalSlot<GameTimer> sGameTimer;
GlobalSlot<K_Random> sLoggedRand[kLoggedRandomStreamCount];

void BuildInGameMarker() {
    BuildGlobalSlot<InGameMarker, sInGameMarker>();
}
void DestroyInGameMarker() {
    DestroyGlobalSlot<InGameMarker, sInGameMarker>();
}
void BuildDatLoader() {
    BuildGlobalSlot<DatLoader, sDatLoader>();
}
void DestroyDatLoader() {
    DestroyGlobalSlot<DatLoader, sDatLoader>();
}
void BuildRand() {
    BuildGlobalSlot<K_Random, sRand>();
}
void DestroyRand() {
    DestroyGlobalSlot<K_Random, sRand>();
}
void BuildRealTimeClock() {
    BuildGlobalSlot<K_Clock, sRealTimeClock>();
}
void DestroyRealTimeClock() {
    DestroyGlobalSlot<K_Clock, sRealTimeClock>();
}
void BuildGameTimer() {
    // Built by hand because GameTimer has no default constructor for BuildGlobalSlot to call. The
    // timer keeps a reference to this clock, so the clock must outlive it.
    new (&sGameTimer.m_Object) GameTimer(sRealTimeClock.m_Object);
}
void DestroyGameTimer() {
    DestroyGlobalSlot<GameTimer, sGameTimer>();
}
// The stream is chosen at run time, so it cannot be a template argument as the other slots are.
// The index is not checked here.
void BuildLoggedRand(int stream) {
    new (&sLoggedRand[stream].m_Object) K_Random();
}
void DestroyLoggedRand(int stream) {
    sLoggedRand[stream].m_Object.~K_Random();
}

} // namespace game_globals

constinit InGameMarker& gInGameMarker = game_globals::sInGameMarker.m_Object;
constinit DatLoader& gDatLoader = game_globals::sDatLoader.m_Object;
constinit K_Random& gRand = game_globals::sRand.m_Object;
constinit K_Clock& gRealTimeClock = game_globals::sRealTimeClock.m_Object;
constinit GameTimer& gGameTimer = game_globals::sGameTimer.m_Object;
// The index ties each name to its place in the sync log, from 0 for gInitRand to 11 for
// gModelDisplayRand, so these numbers must follow that order.
constinit K_Random& gInitRand = game_globals::sLoggedRand[0].m_Object;
constinit K_Random& gAIRand = game_globals::sLoggedRand[1].m_Object;
constinit K_Random& gBuildingRand = game_globals::sLoggedRand[2].m_Object;
constinit K_Random& gMiscRand = game_globals::sLoggedRand[3].m_Object;
constinit K_Random& gHorseRand = game_globals::sLoggedRand[4].m_Object;
constinit K_Random& gObjectRand = game_globals::sLoggedRand[5].m_Object;
constinit K_Random& gProjectileRand = game_globals::sLoggedRand[6].m_Object;
constinit K_Random& gUnitRand = game_globals::sLoggedRand[7].m_Object;
constinit K_Random& gWeatherRand = game_globals::sLoggedRand[8].m_Object;
constinit K_Random& gMagicRand = game_globals::sLoggedRand[9].m_Object;
constinit K_Random& gModelRand = game_globals::sLoggedRand[10].m_Object;
constinit K_Random& gModelDisplayRand = game_globals::sLoggedRand[11].m_Object;

void SeedRandomStreams(uint32_t seed) {
    // gRand lies outside sLoggedRand, so the loop over the twelve logged streams does not reach
    // it.
    gRand.Seed(seed);
    for (GlobalSlot<K_Random>& stream : game_globals::sLoggedRand) stream.m_Object.Seed(seed);
}
