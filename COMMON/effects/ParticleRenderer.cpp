#include "effects/ParticleRenderer.h"

#include "effects/Particle.h"
#include "k_standard/K_List.h"

namespace particle_renderer {

// A queued particle with its depth as the sort key.
struct QueueEntry {
    Particle* m_pParticle;
    float m_Key;
};

struct State {
    K_List<QueueEntry> m_Queue{500, 100};
    uint32_t m_LastQueueLength = 0;
};

State& GetState() {
    static State s_State;
    return s_State;
}

} // namespace particle_renderer

namespace ParticleRenderer {

void Queue(Particle* pParticle) {
    particle_renderer::GetState().m_Queue.AddTail({pParticle, pParticle->m_Depth});
}

uint32_t GetQueueLength() {
    return particle_renderer::GetState().m_Queue.GetCount();
}

uint32_t GetLastQueueLength() {
    return particle_renderer::GetState().m_LastQueueLength;
}

void ClearQueue() {
    particle_renderer::GetState().m_Queue.RemoveAll();
}

} // namespace ParticleRenderer
