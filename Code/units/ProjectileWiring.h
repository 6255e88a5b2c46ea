#pragma once
// The projectiles' view of the running game (gProjectileSeams.m_pWorld): shots meet the world
// objects, the scenery and the magic objects of the level. Installed with the game wiring and
// removed with it. Main thread only.

void InstallProjectileWiring();
void RemoveProjectileWiring();
