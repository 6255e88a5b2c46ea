#pragma once
// Running particle systems never come from the heap during play: each owner (the game's
// effects, the model system, every screen that shows effects) keeps a pool, a fixed array of
// systems with a free and an active list. The pool hands out systems started from a definition,
// updates the active ones once a frame with view culling, and takes back those that are
// finished or that their owner releases. Main thread only.
#include "effects/ParticleModule.h"
#include "effects/ParticleSystem.h"
#include "k_standard/K_List.h"

#include <cstdint>

class ParticleSystemPool {
public:
    static constexpr uint32_t kDefaultCapacity = 512;
    static constexpr uint32_t kDefaultDetailLevel = 256;

    ParticleSystemPool();
    ~ParticleSystemPool();
    ParticleSystemPool(const ParticleSystemPool&) = delete;
    ParticleSystemPool& operator=(const ParticleSystemPool&) = delete;

    void SetCapacity(uint32_t count); // 0 is taken as 512
    void CopySettings(const ParticleSystemPool& other);
    // Both take every system back: owners' slots are cleared as by Release.
    void Free();
    void Reset(); // every system back to the free list, unreset
    // A system started from the definition, or null (no definition, none free, or refused by
    // the detail level or the optional flag); the owner keeps it in *ppSlot, which the pool
    // clears when it takes the system back.
    ParticleSystem* Get(ParticleSystemHandle definition, ParticleSystem** ppSlot);
    ParticleSystem* Get(const ParticleSystem* pDefinition, ParticleSystem** ppSlot);
    void Release(ParticleSystem* pSystem); // one not active does nothing
    void SetDetailLevel(uint32_t level);
    uint32_t Update(uint32_t now); // returns now

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetActiveCount() const { return m_Active.GetCount(); }
    uint32_t GetFreeCount() const { return m_Free.GetCount(); }
    uint32_t GetUpdatedCount() const { return m_UpdatedCount; }
    uint32_t GetDetailLevel() const { return m_DetailLevel; }
    ParticleSystem* GetSystem(uint32_t index) { return index < m_Capacity ? &m_pSystems[index] : nullptr; }

    uint32_t m_Culling = 1;
    uint32_t m_AcceptOptional = 1;

private:
    void ClearOwnerSlots();
    void UpdateSystem(ParticleSystem& system, const K_Vector3& eye, uint32_t now);
    K_List<ParticleSystem*>::Node* FindActive(const ParticleSystem* pSystem) const;

    ParticleSystem* m_pSystems = nullptr;
    K_List<ParticleSystem*> m_Active{512, 128};
    K_List<ParticleSystem*> m_Free{512, 128};
    uint32_t m_Capacity = kDefaultCapacity;
    uint32_t m_LastUpdateTime = 0;
    uint32_t m_UpdatedCount = 0;
    uint32_t m_DetailLevel = kDefaultDetailLevel;
};
