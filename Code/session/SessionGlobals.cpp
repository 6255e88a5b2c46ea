#include "session/SessionGlobals.h"

#include "net/NetGlobals.h"
#include "net/Turns.h"
#include "session/GameSession.h"
#include "world/GlobalSlot.h"

namespace session_globals {

GlobalSlot<GameSession> sGameSession;

// The session is the driver's and the command buffer's: it sends and receives the turns, and
// its in-game flag decides whether commands are written. The command buffer, built after it,
// is given it by the construction table.
void BuildGameSession() {
    new (&sGameSession.m_Object) GameSession(gNetCommands, gSyncChecksumRing, gTurns);
    gTurns.SetSession(&sGameSession.m_Object);
}
void DestroyGameSession() {
    gTurns.SetSession(nullptr);
    DestroyGlobalSlot<GameSession, sGameSession>();
}

} // namespace session_globals

constinit GameSession& gGameSession = session_globals::sGameSession.m_Object;
