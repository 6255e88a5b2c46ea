#pragma once
// What the game's sound asks of the subsystems around it, each operation declared once, under
// its owner's name. Until an owner installs its implementation in gAudioSeams a seam answers as
// an empty game does, so a headless caller never checks for null. Tests install fakes.
//
// Still empty (installed by their owners when they land):
//   FogSeam      the local player's fog of war (FOW::IsPointVisible): unset, every point is seen
//
// The simulation reaches the sound only through its own presentation hooks, which a headless
// game leaves empty; nothing here is read back into simulation state.

struct AudioSeams {
    // 1 when the local player can see the point through the fog of war.
    int (*m_pIsPointVisible)(float x, float y, float z) = nullptr;

    int IsPointVisible(float x, float y, float z) const {
        return m_pIsPointVisible ? m_pIsPointVisible(x, y, z) : 1;
    }
};

extern AudioSeams gAudioSeams;
