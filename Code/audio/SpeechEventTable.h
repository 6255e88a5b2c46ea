#pragma once
// Unit speech events: whether a unit speaks at all (a chance in percent, never over a dialogue
// line, never over its own exclusive phrase still playing), which of up to ten phrases it says
// (weighted, never the same phrase twice running), at which volume (drawn within the phrase's
// range), played through the sound-effect player with or without a position. The table's own
// generator is seeded from the real-time clock; it is not one of the simulation's streams, and
// the handles it returns (0 when nothing plays) never reach simulation state.
#include "database/Data_Audio.h"
#include "k_standard/K_Random.h"

#include <cstdint>

class SoundRows;

class SpeechEventTable {
public:
    static constexpr int kEventCount = 814;
    static constexpr float kMinDistance = 20.0f;
    static constexpr float kMaxDistance = 40.0f;

    static void SetRows(const SoundRows* pRows); // kept, not owned
    static void SetEnabled(int enabled);
    static int IsEnabled();
    // 1 while a dialogue line plays (the dialogue player installs it); unset: never.
    static void SetDialogueCheck(int (*pIsDialoguePlaying)());
    static void Build();
    static void Clear();
    static int IsBuilt();
    static uint32_t PlayEvent(int event, const float* pPosition, int positioned);
    static K_Random& GetRandom();
};
