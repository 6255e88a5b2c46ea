#pragma once
// The horses' and animals' view of the running game (gHorseSeams' world side): installed with
// the game wiring and removed with it. Main thread only.

void InstallHorseWiring();
void RemoveHorseWiring();
