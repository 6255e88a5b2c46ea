#pragma once
// What a Lotus watchtower's lightning strike shows in the drawn game: the start effect on the
// tower, the bolt, the weather's flash and, where it lands, the landing effect and a scorch mark
// the local player sees. Installed with the drawn units and removed with them; a headless game
// has none of it and plays the same turns.
void InstallTowerStrikeDrawing();
void RemoveTowerStrikeDrawing();

