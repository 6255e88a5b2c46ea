#include "effects/ParticleSystem.h"

namespace particle_cycles {

// Depth-first over names, as the definitions name their links: a name met again while it is
// still on the current path closes a cycle; a name whose walk has ended found none and is not
// walked again, so a diamond (two ways to one type) is no cycle and costs one walk.
enum State : uint8_t { kOnPath = 1, kDone = 2 };

struct Seen {
    std::vector<const K_String*> names;
    std::vector<uint8_t> states;
    uint8_t* Find(const K_String& name) {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i]->IsEqual(name)) return &states[i];
        return nullptr;
    }
    uint8_t* Add(const K_String& name) {
        names.push_back(&name);
        states.push_back(kOnPath);
        return &states.back();
    }
};

struct Walk {
    Seen emitters;
    Seen types;
    int FromType(const ParticleType& type);
    int FromEmitter(const ParticleEmitter& emitter) {
        if (uint8_t* pState = emitters.Find(emitter.m_Name)) return *pState == kOnPath;
        emitters.Add(emitter.m_Name);
        const size_t at = emitters.states.size() - 1;
        const int cycle = emitter.m_pType && FromType(*emitter.m_pType);
        emitters.states[at] = kDone;
        return cycle;
    }
};

int Walk::FromType(const ParticleType& type) {
    if (uint8_t* pState = types.Find(type.m_Name)) return *pState == kOnPath;
    types.Add(type.m_Name);
    const size_t at = types.states.size() - 1;
    int cycle = 0;
    const int32_t action = type.m_Block.m_EndAction;
    if (action == 1 || action == 2) {
        for (const ParticleTransformRef& ref : type.m_Transforms)
            if (!cycle && ref.m_pTarget) cycle = FromType(*ref.m_pTarget);
    } else if (action == 3 || action == 4) {
        for (const ParticleEmitterRef& ref : type.m_TriggeredEmitters)
            if (!cycle && ref.m_pTarget) cycle = FromEmitter(*ref.m_pTarget);
    }
    types.states[at] = kDone;
    return cycle;
}

} // namespace particle_cycles

void ParticleSystem::SetCapacity(uint32_t count) {
    m_Capacity = count ? count : 1;
}

void ParticleSystem::SetOrientation(const K_Quaternion& orientation) {
    m_Orientation = orientation;
}

int ParticleSystem::HasReferenceCycle() const {
    particle_cycles::Walk walk;
    for (const ParticleEmitter* pEmitter : m_TriggeredEmitters)
        if (walk.FromEmitter(*pEmitter)) return 1;
    for (const ParticleType* pType : m_Types)
        if (walk.FromType(*pType)) return 1;
    return 0;
}
