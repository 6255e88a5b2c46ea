#pragma once
// What the game's sound asks of the subsystems around it, each operation declared once, under
// its owner's name. Until an owner installs its implementation in gAudioSeams a seam answers as
// an empty game does, so a headless caller never checks for null; the game's frame installs them
// all (SoundWiring), tests install fakes. Unset answers:
//   the local player's fog of war (FOW::IsPointVisible): every point is seen
//   the interface's two subtitle message lists: no subtitles
//   whether the application is in the front end or on its way there: in a game
//   the local player, its clan and its units' engagement; the game time; whether the in-game
//   view takes input without alerts suppressed: no local player
//   the sounds placed in the level and the game option "MapSoundsEnabled": no sounds, the option
//   off
//
// The simulation reaches the sound only through its own presentation hooks, which a headless
// game leaves empty; nothing here is read back into simulation state.
#include <cstdint>

// A sound placed in the level: a sound event played where it stands.
class K_String;

struct PlacedSound {
    int m_Event = -1;
    float m_Position[3] = {0.0f, 0.0f, 0.0f};
    float m_Volume = 1.0f;
    float m_MinDistance = 0.0f;
    float m_MaxDistance = 0.0f;
};

struct AudioSeams {
    // 1 when the local player can see the point through the fog of war.
    int (*m_pIsPointVisible)(float x, float y, float z) = nullptr;

    // The game option "MapSoundsEnabled".
    int (*m_pMapSoundsEnabled)() = nullptr;
    // The level's placed sounds: the count, and sound i (1 when it exists).
    int (*m_pGetPlacedSoundCount)() = nullptr;
    int (*m_pGetPlacedSound)(int index, PlacedSound& out) = nullptr;

    // Adds a timed coloured message to the two subtitle message lists.
    void (*m_pAddSubtitle)(const K_String& text, uint32_t milliseconds, float red, float green,
                           float blue, float alpha) = nullptr;

    // 1 in the front end or on the way there (application states 0 and 4).
    int (*m_pInFrontEnd)() = nullptr;

    // The local player's id and clan (1 when there is a local player).
    int (*m_pGetLocalPlayer)(int& player, int& clan) = nullptr;
    // The local player's units engaged in a fight, counted up to the limit.
    int (*m_pCountEngagedUnits)(int limit) = nullptr;
    // The game time in ms.
    uint32_t (*m_pGetGameTime)() = nullptr;
    // 1 when the in-game view takes input and the interface does not suppress alerts.
    int (*m_pAlertsShown)() = nullptr;

    int IsPointVisible(float x, float y, float z) const {
        return m_pIsPointVisible ? m_pIsPointVisible(x, y, z) : 1;
    }
};

extern AudioSeams gAudioSeams;
