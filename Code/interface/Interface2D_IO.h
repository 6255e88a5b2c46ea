#pragma once
// The interface's part of a saved game (version 102): the in-game layer shown or hidden with
// the 3-D view it leaves, the goal shown, the console's allowed techniques and the demolish
// switch. The frame installs it as the saved game's interface-state step.
class K_File;

int SaveInterfaceState(K_File& file);
int LoadInterfaceState(K_File& file); // reads 100..102; checks everything before it changes
