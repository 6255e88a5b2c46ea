#pragma once
// The ability objects' view of the running game (gpAbilityWorldSeam): installed with the game
// wiring and removed with it. Main thread only.

void InstallAbilityWiring();
void RemoveAbilityWiring();
