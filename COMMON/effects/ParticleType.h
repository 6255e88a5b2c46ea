#pragma once
// A particle type as its particle-system file defines it: the stored block, its name, its
// texture animation and the keyed references to the types it turns into and the emitters it
// starts. Registered types belong to the particle module's type registry until shutdown.
#include "effects/ParticleFile.h"
#include "effects/UvAnimCache.h"
#include "k_standard/K_String.h"

#include <cstdint>
#include <vector>

class ParticleEmitter;
class ParticleType;

struct ParticleTransformRef {
    uint32_t m_Key = 0;
    K_String m_Name;
    ParticleType* m_pTarget = nullptr;
};

struct ParticleEmitterRef {
    uint32_t m_Key = 0;
    K_String m_Name;
    ParticleEmitter* m_pTarget = nullptr;
};

class ParticleType {
public:
    // The reference whose key equals key; else the last one of key 0; else none.
    ParticleType* GetTransformTarget(uint32_t key) const;
    ParticleEmitter* GetTriggeredEmitter(uint32_t key) const;
    int IsSpinning() const; // orientation modes 3 and 6 to 9
    int IsTriangle() const; // its animation has triangle frames
    int IsLocal() const { return m_Block.m_LocalSpace != 0; }

    ParticleTypeBlock m_Block;
    K_String m_Name;
    K_String m_IgnoredName;            // versions up to 12 store a name nothing reads
    K_String m_UvaName;                // as stored, relative to the particle-system file's folder
    uint32_t m_StopOnTransform = 0;    // version 8 and later
    ParticleTypeExtension m_Extension; // version 10 and later
    uint32_t m_OwnAngle = 1;           // version 11 and later
    std::vector<ParticleTransformRef> m_Transforms;
    std::vector<ParticleEmitterRef> m_TriggeredEmitters;
    UvAnimDesc* m_pUvAnim = nullptr; // none: the particles draw untextured
};
