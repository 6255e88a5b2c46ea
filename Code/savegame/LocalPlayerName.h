#pragma once
// The name of the player profile in use on this machine: one program-wide string, empty until
// something sets it. The front end, the lobbies and the profiles set and read it; a loaded saved
// game sets it to the name of the player this machine plays. Main thread only.
class K_String;

void GetLocalPlayerName(K_String& out);
void SetLocalPlayerName(const K_String& name);
