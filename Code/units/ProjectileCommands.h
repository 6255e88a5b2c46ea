#pragma once
// The animation commands that launch projectiles (18, 19, 23), registered beside the melee-hit
// commands.
void RegisterLaunchCommands();
