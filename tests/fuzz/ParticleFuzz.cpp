// Arbitrary bytes read as a particle-system file by LoadParticleSystem, on a module started
// afresh for each input (definitions are shared by base name, so a running module would answer
// every later input from the first). A refused file must leave nothing registered; a loaded
// one must hold resolved references inside its own lists, and the cycle test must end; it is
// then run from a pool for 100 frames with every hook installed (a collision hook that finds
// ground at z = 0, an event hook that reads its slice of the event data) and its particles
// drawn on the null back end. Nothing may read or write out of bounds, leak or hang.
#include "FuzzNullRasterizer.h"
#include "FuzzScratchFile.h"
#include "effects/ParticleModule.h"
#include "effects/ParticleRenderer.h"
#include "effects/ParticleSystemPool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

const FuzzScratchFile& Scratch() {
    static const FuzzScratchFile s_Scratch("particlefuzz");
    return s_Scratch;
}

template <class Item> bool Holds(const std::vector<Item*>& items, const Item* pItem) {
    return !pItem || std::find(items.begin(), items.end(), pItem) != items.end();
}

int Ground(const K_Vector3& from, const K_Vector3& to, K_Vector3& hit, K_Vector3& normal,
           uint32_t& key, Particle&) {
    if (!(from.z >= 0.0f && to.z < 0.0f)) return 0;
    hit = from;
    hit.z = 0.0f;
    normal.Set(0.0f, 0.0f, 1.0f);
    key = from.x > 0.0f && from.x < 4.0f ? uint32_t(from.x) : 0; // keys 0-3 by place
    return 1;
}

volatile uint32_t g_EventSum = 0;
void ReadEvent(const uint8_t* pData, uint32_t size, ParticleSystem&) {
    for (uint32_t i = 0; i < size; ++i) g_EventSum = g_EventSum + pData[i];
}

void RunPooled(ParticleSystemHandle handle) {
    ParticleHooks::SetCollisionHook(Ground);
    ParticleHooks::SetEventHook(ReadEvent);
    ParticleSystem* pSystem = nullptr; // the owner slot outlives the pool, which clears it
    ParticleSystemPool pool;
    pool.SetCapacity(2);
    pool.m_Culling = 0;
    pSystem = pool.Get(handle, &pSystem);
    if (!pSystem) std::abort();
    pSystem->SetPosition(K_Vector3(0.0f, 0.0f, 1.0f));
    uint32_t now = 1;
    for (int frame = 0; frame < 100; ++frame) {
        now += frame == 50 ? 5000 : 33;
        if (frame == 70 && pSystem) pSystem->StopEmitting();
        pool.Update(now);
        if (pSystem && pSystem->GetLiveCount() + pSystem->GetFreeCount() != pSystem->m_Capacity)
            std::abort();
        RenderParticleSystems();
    }
    ParticleRenderer::ClearQueue();
    ParticleHooks::SetCollisionHook(nullptr);
    ParticleHooks::SetEventHook(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 12000) return 0;
    StartNullRasterizer();
    GetNullRasterDevice()->ClearLog();
    Scratch().Write(data, size);
    ParticleModule::Init(); // with the vertex buffer and material: the rasterizer is up
    const ParticleSystemHandle handle = LoadParticleSystem(Scratch().EnginePath(), 1);
    const ParticleSystem* pDef = ParticleModule::GetDefinition(handle);
    if (!pDef) {
        if (ParticleModule::GetDefinitionCount() || ParticleModule::GetEmitterCount() ||
            ParticleModule::GetTypeCount() || ParticleModule::GetUvAnimCache().GetCount())
            std::abort();
    } else {
        if (size > ParticleModule::kScratchSize) std::abort();
        if (pDef->m_Capacity == 0 || pDef->m_Capacity > ParticleModule::kCapacityLimit)
            std::abort();
        for (const auto* pList : {&pDef->m_StartingEmitters, &pDef->m_TriggeredEmitters}) {
            for (const ParticleEmitter* pEmitter : *pList) {
                if (!Holds(pDef->m_Types, pEmitter->m_pType)) std::abort();
                for (const ParticleEvent& event : pEmitter->m_Events)
                    if (uint64_t(event.m_DataOffset) + event.m_DataSize > pDef->m_EventDataSize)
                        std::abort();
            }
        }
        for (const ParticleType* pType : pDef->m_Types) {
            if (pType->m_Block.m_CollisionMode < 0 || pType->m_Block.m_CollisionMode > 4 ||
                pType->m_Block.m_OrientationMode < 0 || pType->m_Block.m_OrientationMode > 12 ||
                pType->m_Block.m_EndAction < 0 || pType->m_Block.m_EndAction > 4)
                std::abort();
            for (const ParticleTransformRef& ref : pType->m_Transforms)
                if (!Holds(pDef->m_Types, ref.m_pTarget)) std::abort();
            for (const ParticleEmitterRef& ref : pType->m_TriggeredEmitters)
                if (!Holds(pDef->m_TriggeredEmitters, ref.m_pTarget)) std::abort();
        }
        pDef->HasReferenceCycle();
        RunPooled(handle);
    }
    ParticleModule::Shutdown();
    return 0;
}
