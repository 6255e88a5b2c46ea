#pragma once
// One sprite of a running particle system: born by an emitter with its type's settings, moved
// by gravity, wind, a constant acceleration and a pull toward its emitter, sized, coloured and
// animated over its life; at its end or on a collision it may turn into another type or start an
// emitter. Particles live in their system's fixed array and move between its free list and
// their emitter's live list.
#include "effects/UvAnimation.h"
#include "k_standard/K_Color.h"
#include "k_standard/K_Matrix.h"
#include "k_standard/K_Vector.h"

#include <cstdint>

class ParticleEmitter;
class ParticleSystem;
class ParticleType;

struct ParticleCorner {
    float x = 0.0f, y = 0.0f; // in the sprite plane
    float u = 0.0f, v = 0.0f;
};

class Particle {
public:
    static constexpr float kGravity = 9.8f;
    static constexpr float kWindX = 0.02f;
    static constexpr uint32_t kBouncesBeforeRest = 8;

    void Init(const ParticleType* pType);
    void SetSize(float startWidth, float startHeight, float endWidth, float endHeight);
    // Lives dt seconds; afterwards IsAlive tells whether it is still there.
    void Update(const K_Vector3& camera, float dt);
    int Transform(uint32_t key); // 0 when the type has no target for the key
    void TriggerEmitter(uint32_t key);
    int IsAlive() const { return m_Remaining > 0.0f; }
    int IsTriangle() const; // its type's animation has triangle frames
    int IsLocal() const;

    // Where the emitter that bore it stands, for local-space types, pulls and orientations.
    const K_Vector3& EmitterPosition() const;
    const K_Matrix& EmitterRotation() const;

    ParticleSystem* m_pOwner = nullptr;
    ParticleEmitter* m_pEmitter = nullptr;
    const ParticleType* m_pType = nullptr;
    UvAnimation m_Uv;
    K_Vector3 m_Position;
    K_Vector3 m_LocalPosition;
    K_Vector3 m_RenderPosition;
    K_Vector3 m_Velocity;
    K_Vector3 m_Heading; // the last nonzero velocity, for orientations that follow it
    K_Vector3 m_Pull;
    float m_Remaining = 0.0f;
    float m_Lifetime = 0.0f;
    float m_InvLifetime = 0.0f;
    float m_Width = 0.0f, m_Height = 0.0f;
    float m_WidthRate = 0.0f, m_HeightRate = 0.0f;
    ParticleCorner m_Corners[4];
    K_Color m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    float m_AlphaFadeStart = 0.0f;
    float m_SizeFactor = 1.0f;
    float m_AlphaFactor = 1.0f;
    float m_PullStart = 0.0f, m_PullEnd = 0.0f, m_PullFadeStart = 0.0f;
    float m_Angle = 0.0f;
    float m_SpinRate = 0.0f;
    uint32_t m_Stuck = 0;
    uint32_t m_BounceCount = 0;
    uint32_t m_Lying = 0;
    K_Vector3 m_Normal{0.0f, 0.0f, 1.0f};
    float m_Depth = 0.0f;
    uint32_t m_SourceBlend = 5;
    uint32_t m_DestBlend = 6;

    // The emitter's live list and the system's free list.
    Particle* m_pNext = nullptr;
    Particle* m_pPrev = nullptr;
    Particle* m_pNextFree = nullptr;

private:
    void Die() { m_Remaining = 0.0f; }
    void Collide(float dt);
    void AfterHit(uint32_t key);
    void CopyCornerUVs();
    void UpdateColor();
};

// Hooks the game installs; none installed means no collisions, events or per-system work. They
// run per frame and only for systems in view: what they do may not change simulated state.
// The collision hook tests the segment from -> to and on a hit returns nonzero with the point,
// the surface normal and a surface key filled in.
using ParticleCollisionHook = int (*)(const K_Vector3& from, const K_Vector3& to, K_Vector3& hit,
                                      K_Vector3& normal, uint32_t& key, Particle& particle);
using ParticleEventHook = void (*)(const uint8_t* pData, uint32_t size, ParticleSystem& system);
using ParticleSystemHook = void (*)(ParticleSystem& system);

namespace ParticleHooks {
void SetCollisionHook(ParticleCollisionHook pfn);
void SetEventHook(ParticleEventHook pfn);
void SetSystemHook(ParticleSystemHook pfn);
ParticleCollisionHook GetCollisionHook();
ParticleEventHook GetEventHook();
ParticleSystemHook GetSystemHook();
} // namespace ParticleHooks

// Small vector helpers shared by the particle files.
namespace particle_math {
// v by the 3 x 3 part of m (row vector, no translation).
K_Vector3 Rotate(const K_Vector3& v, const K_Matrix& m);
// v by the transpose of the 3 x 3 part: the inverse of a pure rotation.
K_Vector3 RotateBack(const K_Vector3& v, const K_Matrix& m);
// A rotation matrix about an axis; a zero axis gives the identity.
K_Matrix AxisAngleDeg(const K_Vector3& axis, float degrees);
float Random01();
} // namespace particle_math
