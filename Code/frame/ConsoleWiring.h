#pragma once
// The console's hooks in a running game: the alerts of hit units, attacked and burning
// buildings, the event pings and the object markers reach the console's minimap. Installed with the game's interface, removed at its end.
void InstallConsoleHooks();
void RemoveConsoleHooks();
// The console's seams answered by the frame (the profile's chat values); installed before the
// console is built, unless a test installed its own.
void InstallConsoleSeams();
void RemoveConsoleSeams();
