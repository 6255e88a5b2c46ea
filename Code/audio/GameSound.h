#pragma once
// The game's sound as the application frame starts and stops it: the sound card's output, the
// game database's rows, and the INI settings handed to the sound manager. A device that cannot
// open leaves the game silent; the start returns its error for the exit errors.
#include <cstdint>

class DatLoader;

int StartGameSound(const DatLoader& loader, int32_t enabled, int32_t effectChannels,
                   int32_t timerPeriod, int32_t timerResolution);
void StopGameSound();
