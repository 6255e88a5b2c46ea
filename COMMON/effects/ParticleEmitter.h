#pragma once
// An emitter as its particle-system file defines it: the stored block, its names, path points,
// events and the later versions' additions, with the particle type it emits once resolved.
// Registered emitters belong to the particle module's emitter registry until shutdown. A running
// system works on copies of them: those decide when particles are born, where and how fast, and
// keep the list of their live particles.
#include "effects/ParticleFile.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_String.h"
#include "k_standard/K_Vector.h"

#include <cstdint>
#include <vector>

class Particle;
class ParticleSystem;
class ParticleType;

// A point in the emitter's life at which the game's event hook hears of a slice of the
// definition's event data (offset and size checked against it when the file is read).
struct ParticleEvent {
    float m_Time = 0.0f;
    uint32_t m_DataOffset = 0;
    uint32_t m_DataSize = 0;
    K_String m_Name;
};

// Where an emitter stands at one moment: it moves along its path and orbit and spins.
struct EmitterMotion {
    K_Vector3 m_WorldPosition;
    K_Vector3 m_PathVelocity;
    K_Matrix m_Rotation; // no translation
    float m_SpinAngle = 0.0f;
    float m_OrbitAngle = 0.0f;
    float m_PathDistance = 0.0f;
    uint32_t m_PathReversed = 0;
};

class ParticleEmitter {
public:
    static constexpr float kMinRate = 0.001f;
    static constexpr float kMaxRate = 500.0f;

    void SetRate(float perSecond); // held to 0.001-500 a second
    void Start();
    void Stop() { m_Emitting = 0; }
    void RemoveParticles();
    int IsWorkOver(float step);
    void Update(const K_Vector3& camera, float dt);
    int Emit(const K_Vector3& camera, float timeOffset); // 1 when a particle was born
    // The motion state t seconds after from.
    void Move(const EmitterMotion& from, float t, EmitterMotion& out) const;
    uint32_t GetLiveCount() const { return m_LiveCount; }
    Particle* GetFirstLive() const { return m_pLiveHead; }
    void ReleaseLive(Particle* pParticle); // out of the live list, back to the system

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

    // Run-time state of a running copy.
    ParticleSystem* m_pOwner = nullptr;
    uint32_t m_Emitting = 0;
    float m_DelayElapsed = 0.0f;
    float m_Age = 0.0f;
    float m_Accumulator = 0.0f;
    float m_PauseTimer = 0.0f;
    uint32_t m_Paused = 0;
    float m_EmissionInterval = 1.0f;
    float m_SequentialPosition = 0.0f;
    K_Vector3 m_LocalPosition; // in the system's frame: set for emitters particles start
    K_Vector3 m_InheritedVelocity;
    EmitterMotion m_Motion;
    EmitterMotion m_PreviousMotion;
    uint32_t m_FrameCounter = 0;
    std::vector<uint8_t> m_EventFired;

private:
    K_Matrix InitialRotation() const;
    void PathPosition(float distance, uint32_t reversed, K_Vector3& position,
                      K_Vector3& velocity) const;
    float PathLength() const;
    K_Vector3 SpawnOffset(float scale);

    Particle* m_pLiveHead = nullptr;
    Particle* m_pLiveTail = nullptr;
    uint32_t m_LiveCount = 0;
};
