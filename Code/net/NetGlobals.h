#pragma once
// The process-wide objects of commands and turns: the game-turn driver, the game command buffer
// and the sync checksum ring. Their storage lives here; the frame's construction table builds
// and destroys them in its fixed order (Turns, the session (session/SessionGlobals.h), the
// command buffer, ..., SyncChecksumRing). Constructors only bind references and clear fields,
// so each may name the others before they are built.
class NetCommands;
class SyncChecksumRing;
class Turns;

extern Turns& gTurns;
extern NetCommands& gNetCommands;
extern SyncChecksumRing& gSyncChecksumRing;

namespace net_globals {
void BuildTurns(); // after the real-time clock and GameTimer
void DestroyTurns();
void BuildNetCommands();
void DestroyNetCommands();
void BuildSyncChecksumRing();
void DestroySyncChecksumRing();
} // namespace net_globals
