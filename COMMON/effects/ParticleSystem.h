#pragma once
// One particle effect. A loaded definition is a ParticleSystem that is never updated: the
// settings of its file, the registered emitters and types it uses, and its event data. Pooled
// systems are initialised from a definition and run on their own: a transform in the world,
// the running copies of its emitters and a fixed array of particles with a free list.
#include "effects/Particle.h"
#include "effects/ParticleEmitter.h"
#include "effects/ParticleType.h"
#include "k_standard/K_List.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Quaternion.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <vector>

// What a definition holds and an instance copies from it.
struct ParticleSystemSettings {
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
    uint32_t m_UseCount = 0; // definitions only
    // Set by owners on a definition or an instance, for the pools.
    uint32_t m_Droppable = 0;
    uint32_t m_Optional = 0;
    uint32_t m_AlwaysUpdate = 0;
    uint32_t m_DetailLevel = 0;
    float m_TimeScale = 1.0f;
    float m_Scale = 1.0f;
    float m_Alpha = 1.0f;
    uint32_t m_AlphaEnabled = 1;
};

class ParticleSystem : public ParticleSystemSettings {
public:
    ParticleSystem() = default;
    // Copies the settings only: running state is never shared.
    ParticleSystem(const ParticleSystem& other) : ParticleSystemSettings(other) {}
    ParticleSystem& operator=(const ParticleSystem& other) {
        ParticleSystemSettings::operator=(other);
        return *this;
    }

    int InitFromDefinition(const ParticleSystem* pDefinition); // 0 for none
    void Start(uint32_t now);
    void Update(const K_Vector3& camera, uint32_t now);
    int StopEmitting(); // the reference-cycle result
    int TryFinish(uint32_t now);
    void Reset();
    void SetCapacity(uint32_t count); // 0 is taken as 1
    void SetPosition(const K_Vector3& position) { m_Position = position; }
    void SetOrientation(const K_Quaternion& orientation);
    void SetDirection(const K_Vector3& direction);
    void SetAlpha(float alpha);
    void ReleaseParticle(Particle* pParticle);
    Particle* TakeFreeParticle(); // null when none is free
    int HasFreeParticle() const { return m_pFreeHead != nullptr; }
    uint32_t GetFreeCount() const { return m_FreeCount; }
    uint32_t GetLiveCount() const; // over every running emitter
    // An emitter copy started by a particle: it runs from the next update on. Null when the
    // system already keeps as many emitters as its capacity and starting emitters.
    ParticleEmitter* AddPending(const ParticleEmitter& emitter);
    // 1 when a chain of transformations and triggered emitters leads back to where it started.
    int HasReferenceCycle() const;
    // The debug view the module's switches ask for, in world space; Update draws it.
    void DrawDebug(uint32_t switches) const;

    const K_Matrix& GetWorldMatrix() const { return m_World; }
    const K_Vector3& GetEmitterOrigin() const { return m_EmitterOrigin; }

    K_List<ParticleEmitter> m_Running{4, 4};
    K_List<ParticleEmitter> m_Pending{4, 4};
    std::vector<Particle> m_Particles;
    uint32_t m_LastTime = 0;
    uint32_t m_PreviousTime = 0;
    K_Vector3 m_Position;
    K_Vector3 m_PreviousPosition;
    float m_SpinAngle = 0.0f;
    K_Matrix m_World;           // rotation only: orientation, then spin
    K_Matrix m_InverseRotation; // of the orientation
    K_Vector3 m_Velocity;
    uint32_t m_Emitting = 0;
    uint32_t m_SuppressEndActions = 0;
    uint32_t m_Finished = 1;
    K_Vector3 m_EmitterOrigin;
    K_Vector3 m_BoundsCentre;
    K_Vector3 m_BoundsSize;
    ParticleSystem** m_ppOwnerSlot = nullptr;
    uint32_t m_WasVisible = 0;

private:
    void BuildMatrices();
    Particle* m_pFreeHead = nullptr;
    Particle* m_pFreeTail = nullptr;
    uint32_t m_FreeCount = 0;
};
