/*
 * Reserves static storage for the turn driver, the command buffer and the checksum ring, and pairs
 * each with a build and a destroy function, so that their lifetimes follow explicit calls.
 */
#include "net/NetGlobals.h"

#include "net/CommandSeams.h"
#include "net/NetCommands.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"

namespace net_globals {

GlobalSlot<Turns> sTurns;
GlobalSlot<NetCommands> sNetCommands;
GlobalSlot<SyncChecksumRing> sSyncChecksumRing;

void BuildTurns() {
    // Constructed in place by hand because Turns takes arguments; the ring is only bound by
    // reference, so it may still be unbuilt here.
    new (&sTurns.m_Object) Turns(gRealTimeClock, gGameTimer, sSyncChecksumRing.m_Object);
}
void DestroyTurns() {
    DestroyGlobalSlot<Turns, sTurns>();
}

void BuildNetCommands() {
    BuildGlobalSlot<NetCommands, sNetCommands>();
}
void DestroyNetCommands() {
    // Runs first, while the NetCommands object still stands.
    RemoveGameCommands();
    DestroyGlobalSlot<NetCommands, sNetCommands>();
}

void BuildSyncChecksumRing() {
    BuildGlobalSlot<SyncChecksumRing, sSyncChecksumRing>();
}
void DestroySyncChecksumRing() {
    DestroyGlobalSlot<SyncChecksumRing, sSyncChecksumRing>();
}

} // namespace net_globals

constinit Turns& gTurns = net_globals::sTurns.m_Object;
constinit NetCommands& gNetCommands = net_globals::sNetCommands.m_Object;
constinit SyncChecksumRing& gSyncChecksumRing = net_globals::sSyncChecksumRing.m_Object;
