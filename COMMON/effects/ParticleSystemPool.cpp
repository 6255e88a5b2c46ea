/*
 * Lends systems out of one fixed array and moves them between a free and an active list.
 * SetCapacity must come first, as the constructor makes no systems. Get prepares the head of the
 * free list and activates it, Update decides for each active system whether to update, hide or
 * release it, and Release resets it and puts it at the free list's tail. The owner's slot is
 * cleared whenever a system is taken back.
 */
#include "effects/ParticleSystemPool.h"

#include "K_Rasterizer/Rasterizer.h"

ParticleSystemPool::ParticleSystemPool() = default;

ParticleSystemPool::~ParticleSystemPool() {
    Free();
}

// Every active system's owner forgets it: the pool is taking them all back.
void ParticleSystemPool::ClearOwnerSlots() {
    for (auto* pNode = m_Active.GetHeadNode(); pNode; pNode = pNode->m_pNext) {
        ParticleSystem* pSystem = pNode->m_Data;
        if (pSystem->m_ppOwnerSlot) *pSystem->m_ppOwnerSlot = nullptr;
        pSystem->m_ppOwnerSlot = nullptr;
    }
}

void ParticleSystemPool::Free() {
    // Must precede the rest: the slots are reached through the active list and the systems
    // themselves.
    ClearOwnerSlots();
    m_Active.RemoveAll();
    m_Free.RemoveAll();
    m_LastUpdateTime = 0;
    m_UpdatedCount = 0;
    delete[] m_pSystems;
    m_pSystems = nullptr;
}

void ParticleSystemPool::SetCapacity(uint32_t count) {
    Free();
    m_Capacity = count ? count : kDefaultCapacity;
    m_pSystems = new ParticleSystem[m_Capacity];
    for (uint32_t i = 0; i < m_Capacity; ++i) m_Free.AddTail(&m_pSystems[i]);
}

// Copies no running systems, and SetCapacity takes back those this pool had lent out.
void ParticleSystemPool::CopySettings(const ParticleSystemPool& other) {
    m_Culling = other.m_Culling;
    m_AcceptOptional = other.m_AcceptOptional;
    m_DetailLevel = other.m_DetailLevel;
    SetCapacity(other.m_Capacity);
}

// The systems keep their old state on the free list; InitFromDefinition clears it when Get next
// hands them out.
void ParticleSystemPool::Reset() {
    ClearOwnerSlots();
    m_Active.RemoveAll();
    m_Free.RemoveAll();
    if (m_pSystems)
        for (uint32_t i = 0; i < m_Capacity; ++i) m_Free.AddTail(&m_pSystems[i]);
    m_LastUpdateTime = 0;
    m_UpdatedCount = 0;
}

ParticleSystem* ParticleSystemPool::Get(ParticleSystemHandle definition, ParticleSystem** ppSlot) {
    return Get(ParticleModule::GetDefinition(definition), ppSlot);
}

// Records the slot's address without filling it: the owner stores the returned pointer there, and
// the slot must stay valid until the system is taken back.
ParticleSystem* ParticleSystemPool::Get(const ParticleSystem* pDefinition,
                                        ParticleSystem** ppSlot) {
    if (!pDefinition || !m_Free.GetCount()) return nullptr;
    ParticleSystem* pSystem = m_Free.GetHeadNode()->m_Data;
    if (!pSystem->InitFromDefinition(pDefinition)) return nullptr;
    // A pool at level 256 accepts a system of 256 and refuses one of 300. The system is still on
    // the free list here, so a refusal needs no undoing.
    if (m_DetailLevel < pSystem->m_DetailLevel || (!m_AcceptOptional && pSystem->m_Optional))
        return nullptr;
    pSystem->m_ppOwnerSlot = ppSlot;
    pSystem->Start(m_LastUpdateTime);
    m_Active.AddTail(pSystem);
    m_Free.Remove(m_Free.GetHeadNode());
    return pSystem;
}

K_List<ParticleSystem*>::Node* ParticleSystemPool::FindActive(const ParticleSystem* pSystem) const {
    for (auto* pNode = m_Active.GetHeadNode(); pNode; pNode = pNode->m_pNext)
        if (pNode->m_Data == pSystem) return pNode;
    return nullptr;
}

void ParticleSystemPool::Release(ParticleSystem* pSystem) {
    if (!pSystem) return;
    // Only an active system goes back: a second release would list it as free twice.
    K_List<ParticleSystem*>::Node* pNode = FindActive(pSystem);
    if (!pNode) return;
    if (pSystem->m_ppOwnerSlot) {
        *pSystem->m_ppOwnerSlot = nullptr;
        pSystem->m_ppOwnerSlot = nullptr;
    }
    pSystem->Reset();
    m_Active.Remove(pNode);
    m_Free.AddTail(pSystem);
}

// Raising the level releases nothing. Lowering it from 256 to 100 releases an active system of
// level 200 if it is droppable; others run on.
void ParticleSystemPool::SetDetailLevel(uint32_t level) {
    if (level < m_DetailLevel) {
        for (auto* pNode = m_Active.GetHeadNode(); pNode;) {
            auto* pNext = pNode->m_pNext;
            ParticleSystem* pSystem = pNode->m_Data;
            if (pSystem->m_DetailLevel > level && pSystem->m_Droppable) Release(pSystem);
            pNode = pNext;
        }
    }
    m_DetailLevel = level;
}

void ParticleSystemPool::UpdateSystem(ParticleSystem& system, const K_Vector3& eye, uint32_t now) {
    system.Update(eye, now);
    ++m_UpdatedCount;
}

uint32_t ParticleSystemPool::Update(uint32_t now) {
    // Zero means no time is known yet, so the first call only records it.
    if (m_LastUpdateTime != 0) {
        const K_Vector3 eye = Rasterizer::GetEye();
        m_UpdatedCount = 0;
        for (auto* pNode = m_Active.GetHeadNode(); pNode;) {
            // Taken first because Release removes the current node.
            auto* pNext = pNode->m_pNext;
            ParticleSystem& system = *pNode->m_Data;
            pNode = pNext;
            // Without culling every active system is updated and none is released here, finished
            // or not.
            if (!m_Culling) {
                UpdateSystem(system, eye, now);
                continue;
            }
            if (!system.m_Emitting && system.m_Finished) {
                Release(&system);
                continue;
            }
            if (system.m_AlwaysUpdate) {
                system.m_WasVisible = 1;
                UpdateSystem(system, eye, now);
                continue;
            }
            const K_Vector3 centre = system.m_Position + system.m_EmitterOffset;
            int inView = Rasterizer::TestSphere(&centre, system.m_CullRadius, nullptr);
            // Particles may have drifted out of the cull sphere, so the bounds of the last update
            // get a second chance. The bits of i pick the corner: 5 is +x, -y, +z.
            if (!inView) {
                const K_Vector3 half = system.m_BoundsSize * 0.5f;
                const K_Vector3& c = system.m_BoundsCentre;
                K_Vector3 corners[8];
                for (int i = 0; i < 8; ++i)
                    corners[i].Set(c.x + (i & 1 ? half.x : -half.x),
                                   c.y + (i & 2 ? half.y : -half.y),
                                   c.z + (i & 4 ? half.z : -half.z));
                inView = Rasterizer::TestBoxConservative(corners);
            }
            if (inView) {
                // A system coming back is only marked visible in this pass; its update waits for
                // the next one.
                if (system.m_WasVisible) {
                    UpdateSystem(system, eye, now);
                } else {
                    // Back in view: a finite effect only lets what is left die out.
                    if (system.m_Finite) system.StopEmitting();
                    system.m_WasVisible = 1;
                }
                continue;
            }
            // Out of sight, a stopped system goes at once even with particles left. An endless one
            // stays active without updates until it is seen again.
            if (!system.m_Emitting || system.TryFinish(now)) {
                Release(&system);
                continue;
            }
            system.m_WasVisible = 0;
        }
    }
    m_LastUpdateTime = now;
    return now;
}
