#pragma once
// The running game for the whole-game fuzz targets: the demo skirmish started through StartGame
// and played by the frame's passes on the null back end, as the frame tests play it, with what
// fuzzed scripts and commands should find in it: both sides' starting towns, each side's first
// four soldiers carrying gear, and each side a complete watchtower beside the other side's army
// with its power full.
//
// The game folder is the one the environment's KAIDOMAR_FUZZ_GAME names: the target's seeds
// script copies the demo game there, with the set-up record "Skirmish" (scripts/fuzz-run.sh
// sets the variable). Without it the target stops with a line saying so.
#include <cstdint>
#include <vector>

class Unit;

namespace fuzz_game {

// The program's objects, the game data and the models, once per process.
void Open();
// A fresh game: the running one ends first.
void StartSkirmish();
// The game for the next input: the running one while it has served fewer than 16 inputs and is
// not over, else a fresh one (a start costs far more than an input's turns). With the
// environment's KAIDOMAR_FUZZ_FRESH_GAME=1 every input gets a fresh game, to replay an input found
// by a run on its own terms.
void BeginInput();
// The frame's passes, 100 ms of the game clock apart, until `turns` more game turns have run or
// the game is over.
void PlayTurns(uint32_t turns);
int IsGameRunning();
void EndGame();

// What the fresh game holds, in a fixed order: the two watchtowers, and the units carrying gear.
const std::vector<uint32_t>& Towers();
std::vector<uint32_t> GearUnits();

} // namespace fuzz_game
