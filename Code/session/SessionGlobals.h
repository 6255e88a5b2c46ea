#pragma once
// The process-wide game session. Its storage lives here, with the session; the frame's
// construction table builds it after the game-turn driver and before the command buffer, and
// gives it to both as the seam they send and receive turns through.
class GameSession;

extern GameSession& gGameSession;

namespace session_globals {
void BuildGameSession(); // the driver gets the session that sends and receives its turns
void DestroyGameSession();
} // namespace session_globals
