#pragma once
// An emitter as its particle-system file defines it: the stored block, its names, path points,
// events and the later versions' additions, with the particle type it emits once resolved.
// Registered emitters belong to the particle module's emitter registry until shutdown.
#include "effects/ParticleFile.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <vector>

class ParticleType;

// A point in the emitter's life at which the game's event hook hears of a slice of the
// definition's event data (offset and size checked against it when the file is read).
struct ParticleEvent {
    float m_Time = 0.0f;
    uint32_t m_DataOffset = 0;
    uint32_t m_DataSize = 0;
    K_String m_Name;
};

class ParticleEmitter {
public:
    ParticleEmitterBlock m_Block;
    K_String m_Name;
    K_String m_TypeName;
    std::vector<K_Vector3> m_PathPoints;
    std::vector<ParticleEvent> m_Events; // version 9 and later
    float m_StartDelay = 0.0f;           // version 10 and later
    uint32_t m_Sequential = 0;           // version 10 and later
    float m_SequentialStep = 0.0f;       // version 10 and later
    uint32_t m_DirectionMode = 0;        // version 12 and later: 0 cone, 1 inward, 2 outward
    uint32_t m_KeepHorizontal = 1;       // version 15 and later
    ParticleType* m_pType = nullptr;     // resolved by name within the definition
};
