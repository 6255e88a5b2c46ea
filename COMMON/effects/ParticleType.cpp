/*
 * Answers questions about a particle type from its loaded settings, chiefly which type or emitter
 * an event key leads to.
 */
#include "effects/ParticleType.h"

namespace particle_type {

// The first exact key wins; failing that, the last entry with key 0 serves as default, and without
// one the result is null.
template <class Ref> auto Lookup(const std::vector<Ref>& refs, uint32_t key) {
    decltype(refs.front().m_pTarget) pFallback = nullptr;
    for (const Ref& ref : refs) {
        if (ref.m_Key == key) return ref.m_pTarget;
        if (ref.m_Key == 0) pFallback = ref.m_pTarget;
    }
    return pFallback;
}

} // namespace particle_type

ParticleType* ParticleType::GetTransformTarget(uint32_t key) const {
    return particle_type::Lookup(m_Transforms, key);
}

ParticleEmitter* ParticleType::GetTriggeredEmitter(uint32_t key) const {
    return particle_type::Lookup(m_TriggeredEmitters, key);
}

int ParticleType::IsSpinning() const {
    const int32_t mode = m_Block.m_OrientationMode;
    return mode == 3 || (mode >= 6 && mode <= 9);
}

int ParticleType::IsTriangle() const {
    return m_pUvAnim && m_pUvAnim->m_TriangleFrames;
}
