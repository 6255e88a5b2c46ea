#pragma once
// The running game's level: its map (terrain, records, passability), loaded by the game's
// start-up and read by the simulation's subsystems. One per process.
class LevelMap;

LevelMap& GetGameLevelMap();
