#include "net/NetGlobals.h"

#include "net/GameSession.h"
#include "net/NetCommands.h"
#include "net/SyncChecksumRing.h"
#include "net/Turns.h"
#include "world/GameGlobals.h"
#include "world/GlobalSlot.h"

namespace net_globals {

GlobalSlot<Turns> sTurns;
GlobalSlot<GameSession> sGameSession;
GlobalSlot<NetCommands> sNetCommands;
GlobalSlot<SyncChecksumRing> sSyncChecksumRing;

void BuildTurns() {
    new (&sTurns.m_Object) Turns(gRealTimeClock, gGameTimer, sSyncChecksumRing.m_Object);
}
void DestroyTurns() {
    DestroyGlobalSlot<Turns, sTurns>();
}

// The session is the driver's and the command buffer's: it sends and receives the turns, and
// its in-game flag decides whether commands are written.
void BuildGameSession() {
    new (&sGameSession.m_Object)
        GameSession(sNetCommands.m_Object, sSyncChecksumRing.m_Object, sTurns.m_Object);
    sTurns.m_Object.SetSession(&sGameSession.m_Object);
}
void DestroyGameSession() {
    sTurns.m_Object.SetSession(nullptr);
    DestroyGlobalSlot<GameSession, sGameSession>();
}

void BuildNetCommands() {
    BuildGlobalSlot<NetCommands, sNetCommands>();
    sNetCommands.m_Object.SetSession(&sGameSession.m_Object);
}
void DestroyNetCommands() {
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
constinit GameSession& gGameSession = net_globals::sGameSession.m_Object;
constinit NetCommands& gNetCommands = net_globals::sNetCommands.m_Object;
constinit SyncChecksumRing& gSyncChecksumRing = net_globals::sSyncChecksumRing.m_Object;
