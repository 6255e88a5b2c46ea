#pragma once
// One particle effect. A loaded definition is a ParticleSystem that is never updated: the
// settings of its file, the registered emitters and types it uses, and its event data. Pooled
// systems are initialised from a definition and run on their own.
#include "effects/ParticleEmitter.h"
#include "effects/ParticleType.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <vector>

class ParticleSystem {
public:
    void SetCapacity(uint32_t count); // 0 is taken as 1
    void SetOrientation(const K_Quaternion& orientation);
    // 1 when a chain of transformations and triggered emitters leads back to where it started.
    int HasReferenceCycle() const;

    K_String m_Name;
    std::vector<ParticleEmitter*> m_StartingEmitters;
    std::vector<ParticleEmitter*> m_TriggeredEmitters;
    std::vector<ParticleType*> m_Types;
    const uint8_t* m_pEventData = nullptr; // owned by the definition
    uint32_t m_EventDataSize = 0;
    uint32_t m_Capacity = 32;
    K_Quaternion m_Orientation;
    float m_SpinRate = 0.0f;
    K_Vector3 m_SpinAxis;
    float m_CullRadius = 1.0f;
    K_Vector3 m_EmitterOffset;
    uint32_t m_Finite = 0;
    uint32_t m_UseCount = 0;
};
