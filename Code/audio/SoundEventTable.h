#pragma once
// Sound events: each row of the sound-event table names up to ten sounds with weights; playing
// an event picks one at random (the table's own generator, seeded from the real-time clock, not
// one of the simulation's streams) and plays it through the sound-effect player, with or
// without a position. Every result handed back is an effect handle, 0 when nothing plays.
#include "database/Data_Audio.h"
#include "k_standard/K_Random.h"

#include <cstdint>

class SoundRows;

class SoundEventTable {
public:
    static constexpr int kEventCount = 765;
    static constexpr int kSoundCount = 1187;

    static void SetRows(const SoundRows* pRows); // kept, not owned
    static void SetEnabled(int enabled);
    static int IsEnabled();
    static void Build();
    static void Clear();
    static int IsBuilt();

    // volume below 0: the sound's own volume.
    static uint32_t PlayEvent(int event, float volume, float fadeIn);
    static uint32_t PlayEventAt(int event, const float* pPosition, float fadeIn, int fogCheck,
                                float volume, float minDistance, float maxDistance);
    static int StopSound(uint32_t handle, float fade);
    // Told of every positioned event asked for, played or not (for benchmarks and tools that
    // record what a game sounds); null for none.
    static void SetWatcher(void (*pWatcher)(int event, const float* pPosition));
    static int SetSoundPosition(uint32_t handle, const float* pPosition);
    static int IsEventLooped(int event);
    // At level start: every sound placed in the level, at its position with a 1 s fade-in and
    // no fog check, when the game option for map sounds is on. The count started.
    static int PlayMapSounds();

    // The sound the draw (0..99) picks for the event; -1 for none.
    static int PickSound(int event, int draw);
    static K_Random& GetRandom();
};
