/*
 * Runs the life of a single particle: it draws its starting values from a type, then ages,
 * resizes, colours, moves and collides it step by step. Init must come before Update, and it runs
 * again whenever a transform swaps the type, which is how one particle passes through several
 * stages. Collisions go through a hook shared by all particles, and end actions either swap the
 * type, queue a new emitter on the owning system or let the particle die. World position is kept
 * current for local types too, so collision, depth and triggered emitters can all use it.
 */
#include "effects/Particle.h"

#include "effects/ParticleModule.h"
#include "effects/ParticleSystem.h"
#include "k_standard/K_MathFunctions.h"

#include <cmath>

namespace particle_hooks {
// While this hook is null, Collide returns at once and particles pass through everything.
ParticleCollisionHook g_pfnCollision = nullptr;
ParticleEventHook g_pfnEvent = nullptr;
ParticleSystemHook g_pfnSystem = nullptr;
// EmitterRotation returns a reference, so its fallback matrix has to outlive the call.
const K_Matrix g_Identity;
} // namespace particle_hooks

namespace ParticleHooks {
void SetCollisionHook(ParticleCollisionHook pfn) {
    particle_hooks::g_pfnCollision = pfn;
}
void SetEventHook(ParticleEventHook pfn) {
    particle_hooks::g_pfnEvent = pfn;
}
void SetSystemHook(ParticleSystemHook pfn) {
    particle_hooks::g_pfnSystem = pfn;
}
ParticleCollisionHook GetCollisionHook() {
    return particle_hooks::g_pfnCollision;
}
ParticleEventHook GetEventHook() {
    return particle_hooks::g_pfnEvent;
}
ParticleSystemHook GetSystemHook() {
    return particle_hooks::g_pfnSystem;
}
} // namespace ParticleHooks

namespace particle_math {

// Treats v as a row vector and uses only the upper 3x3 part, so any translation in the matrix is
// ignored.
K_Vector3 Rotate(const K_Vector3& v, const K_Matrix& m) {
    return K_Vector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]);
}

// Multiplies by the transpose, which undoes Rotate only while the matrix is a pure rotation
// without scale.
K_Vector3 RotateBack(const K_Vector3& v, const K_Matrix& m) {
    return K_Vector3(v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2],
                     v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
                     v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]);
}

K_Matrix AxisAngleDeg(const K_Vector3& axis, float degrees) {
    K_Matrix out;
    if (axis.LengthSquared() > 0.0f && degrees != 0.0f) out.SetRotationAxisAngleDeg(axis, degrees);
    return out;
}

float Random01() {
    return ParticleModule::GetRandom().NextFloat(0.0f, 1.0f);
}

} // namespace particle_math

namespace particle_life {

// Brings an angle back into one turn: 725 becomes 5, and -30 stays -30 after fmod, then becomes
// 330. A NaN, which fmod also gives for an infinite angle, fails the self-comparison and becomes
// 0.
float Wrap360(float degrees) {
    if (degrees >= 0.0f && degrees < 360.0f) return degrees;
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0.0f) wrapped += 360.0f;
    return wrapped == wrapped ? wrapped : 0.0f;
}

// The signed angle in degrees from +Y to a horizontal direction (positive toward -X); none for
// a direction without length.
int HeadingAngle(float hx, float hy, float& degrees) {
    const float length = std::sqrt(hx * hx + hy * hy);
    if (!(length > 0.0f)) return 0;
    // Rounding can push the ratio slightly past 1, outside the domain of the arc cosine, hence the
    // clamp. The cosine cannot tell left from right, so the sign comes from hx: (1, 0) gives -90
    // and (-1, 0) gives 90.
    float cosine = hy / length;
    if (cosine > 1.0f) cosine = 1.0f;
    if (cosine < -1.0f) cosine = -1.0f;
    degrees = K_AcosF(cosine) * 57.29578f;
    if (-hx < 0.0f) degrees = -degrees;
    return 1;
}

} // namespace particle_life

// Without an emitter the particle is its own origin, so an offset measured from here is zero.
const K_Vector3& Particle::EmitterPosition() const {
    return m_pEmitter ? m_pEmitter->m_Motion.m_WorldPosition : m_Position;
}

const K_Matrix& Particle::EmitterRotation() const {
    return m_pEmitter ? m_pEmitter->m_Motion.m_Rotation : particle_hooks::g_Identity;
}

int Particle::IsTriangle() const {
    return m_pType && m_pType->IsTriangle();
}

int Particle::IsLocal() const {
    return m_pType && m_pType->IsLocal();
}

// Position, velocity and m_SizeFactor are left alone: the factor must be set beforehand, and
// Transform relies on the others surviving. A null type is stored and nothing else changes.
void Particle::Init(const ParticleType* pType) {
    using particle_math::Random01;
    m_pType = pType;
    if (!pType) return;
    const ParticleTypeBlock& b = pType->m_Block;
    const ParticleTypeExtension& e = pType->m_Extension;
    // A variance is the full width of the spread, centred on the base value: lifetime 2 with
    // variance 1 gives 1.5 to 2.5.
    m_Lifetime = b.m_Lifetime + b.m_LifetimeVariance * (Random01() - 0.5f);
    m_Remaining = m_Lifetime;
    m_InvLifetime = m_Lifetime != 0.0f ? 1.0f / m_Lifetime : 0.0f;

    const float startWidth = (b.m_Width + (Random01() - 0.5f) * b.m_WidthVariance) * m_SizeFactor;
    const float startHeight =
        (b.m_Height + (Random01() - 0.5f) * b.m_HeightVariance) * m_SizeFactor;
    // With no separate end size the end equals the start, both rates become zero and Update skips
    // resizing.
    float endWidth = startWidth;
    float endHeight = startHeight;
    if (e.m_SeparateEndSize) {
        endWidth = (b.m_EndWidth + (Random01() - 0.5f) * b.m_EndWidthVariance) * m_SizeFactor;
        endHeight = (b.m_EndHeight + (Random01() - 0.5f) * b.m_EndHeightVariance) * m_SizeFactor;
    }
    SetSize(startWidth, startHeight, endWidth, endHeight);

    m_SourceBlend = b.m_SourceBlend;
    m_DestBlend = b.m_DestBlend;
    // Fade points are stored as remaining time, not age. A hold of 0.75 on a lifetime of 4 gives
    // 1, so the fade starts when less than 1 is left.
    m_AlphaFadeStart = (1.0f - b.m_AlphaHold) * m_Lifetime;
    m_Pull = K_Vector3();
    m_PullStart = (e.m_AttractStart + (Random01() - 0.5f) * e.m_AttractStartVariance) * m_SizeFactor;
    m_PullEnd = (e.m_AttractEnd + (Random01() - 0.5f) * e.m_AttractEndVariance) * m_SizeFactor;
    m_PullFadeStart = (1.0f - e.m_AttractHold) * m_Lifetime;

    m_Uv.m_pDesc = pType->m_pUvAnim;
    m_Uv.Restart();
    CopyCornerUVs();

    m_Stuck = m_Lying = m_BounceCount = 0;
    m_Angle = m_SpinRate = 0.0f;
    // The same two fields serve as a turning rate in the spinning modes and as a fixed angle in
    // modes 4 and 10. Modes 3, 7 and 9 also start at a random angle; modes 11 and 12 get theirs in
    // Update.
    const int32_t mode = b.m_OrientationMode;
    if (mode == 3 || mode == 7 || mode == 9) m_Angle = Random01() * 359.9f;
    if (mode == 3 || mode == 6 || mode == 7 || mode == 8 || mode == 9) {
        m_SpinRate = b.m_AngleBase + (Random01() - 0.5f) * b.m_AngleVariance;
        if (b.m_RandomSpin && Random01() > 0.5f) m_SpinRate = -m_SpinRate;
    } else if (mode == 4 || mode == 10) {
        m_Angle = b.m_AngleBase + b.m_AngleVariance * (Random01() - 0.5f);
    }
    m_Color = K_Color(b.m_StartColor);
}

// Rates are positive when shrinking: 4 down to 1 over a lifetime of 2 gives 1.5 per unit of time.
// They are spread over the whole lifetime, not what remains. Only x and y of the corners are
// written, so texture coordinates survive.
void Particle::SetSize(float startWidth, float startHeight, float endWidth, float endHeight) {
    m_Width = startWidth;
    m_Height = startHeight;
    if (m_Lifetime > 0.0f) {
        m_WidthRate = (startWidth - endWidth) / m_Lifetime;
        m_HeightRate = (startHeight - endHeight) / m_Lifetime;
    } else {
        m_WidthRate = m_HeightRate = 0.0f;
    }
    const float w = m_Width, h = m_Height;
    // A triangle's legs run from minus a quarter to three quarters of the size, so a width of 4
    // spans -1 to 3; a quad is centred.
    if (IsTriangle()) {
        m_Corners[0].x = -w / 4, m_Corners[0].y = -h / 4;
        m_Corners[1].x = 3 * w / 4, m_Corners[1].y = -h / 4;
        m_Corners[2].x = -w / 4, m_Corners[2].y = 3 * h / 4;
        m_Corners[3].x = 3 * w / 4, m_Corners[3].y = 3 * h / 4;
    } else {
        m_Corners[0].x = -w / 2, m_Corners[0].y = -h / 2;
        m_Corners[1].x = w / 2, m_Corners[1].y = -h / 2;
        m_Corners[2].x = -w / 2, m_Corners[2].y = h / 2;
        m_Corners[3].x = w / 2, m_Corners[3].y = h / 2;
    }
}

// The corners hold copies, so this must follow each change to m_Uv.
void Particle::CopyCornerUVs() {
    for (uint32_t i = 0; i < 4; ++i) m_Uv.GetCornerUV(i, m_Corners[i].u, m_Corners[i].v);
}

void Particle::UpdateColor() {
    const ParticleTypeBlock& b = m_pType->m_Block;
    const K_Color start(b.m_StartColor);
    const K_Color end(b.m_EndColor);
    // f falls from 1 to 0 over the lifetime, taking red, green and blue from start to end. Alpha
    // keeps its start value until the fade point: with that at 1, alpha going from 1 to 0 and 0.25
    // remaining, it is 0.25.
    const float f = m_Remaining * m_InvLifetime;
    float alpha = start.a;
    if (m_Remaining < m_AlphaFadeStart)
        alpha = start.a + (m_AlphaFadeStart - m_Remaining) * (end.a - start.a) / m_AlphaFadeStart;
    m_Color.Set(end.r + (start.r - end.r) * f, end.g + (start.g - end.g) * f,
                end.b + (start.b - end.b) * f, alpha * m_AlphaFactor);
}

void Particle::Update(const K_Vector3& camera, float dt) {
    using particle_math::Rotate;
    // This step would use up the lifetime. Action 1 carries on as the target type with a fresh
    // lifetime, action 3 triggers an emitter before dying, and anything else, a suppressed action
    // or a missing target dies. Actions 2 and 4 belong to collisions.
    if (!(m_Remaining - dt > 0.0f)) {
        if (!m_pType) return Die();
        const int suppressed = m_pOwner && m_pOwner->m_SuppressEndActions;
        const int32_t action = m_pType->m_Block.m_EndAction;
        if (suppressed || action != 1) {
            if (action == 3 && !suppressed) TriggerEmitter(0);
            return Die();
        }
        if (!Transform(0)) return Die();
    }
    m_Remaining -= dt;
    // Taken only now because the transform above may have replaced m_pType.
    const ParticleTypeBlock& b = m_pType->m_Block;

    if (m_WidthRate != 0.0f || m_HeightRate != 0.0f) {
        const float w = m_Width - dt * m_WidthRate;
        const float h = m_Height - dt * m_HeightRate;
        // SetSize gets equal start and end sizes here and would zero the rates, so they are saved
        // and put back for the next step.
        const float widthRate = m_WidthRate, heightRate = m_HeightRate;
        SetSize(w, h, w, h);
        m_WidthRate = widthRate, m_HeightRate = heightRate;
    }
    UpdateColor();
    m_Uv.Advance(dt);
    CopyCornerUVs();

    const int local = m_pType->IsLocal();
    if (m_Stuck) {
        // A stuck local particle still rides along with its emitter, while a stuck world particle
        // stays where it hit.
        if (local) m_Position = EmitterPosition() + Rotate(m_LocalPosition, EmitterRotation());
    } else {
        K_Vector3 forces = K_Vector3(b.m_Acceleration[0], b.m_Acceleration[1], b.m_Acceleration[2]);
        if (b.m_Gravity) forces.z -= kGravity;
        if (b.m_Wind) forces.x += kWindX;
        if (local) {
            m_Velocity += Rotate(forces * dt, EmitterRotation());
            m_Velocity += m_Pull * dt;
            m_LocalPosition += m_Velocity * dt;
            m_Position = EmitterPosition() + Rotate(m_LocalPosition, EmitterRotation());
        } else {
            if (b.m_Gravity) m_Velocity.z -= kGravity * dt;
            if (b.m_Wind) m_Velocity.x += kWindX * dt;
            m_Velocity += K_Vector3(b.m_Acceleration[0], b.m_Acceleration[1], b.m_Acceleration[2]) * dt;
            m_Velocity += m_Pull * dt;
            m_Position += m_Velocity * dt;
        }
    }
    // Keeps the last real direction of travel, so a particle that has stopped still has a heading
    // for mode 12.
    if (m_Velocity != K_Vector3()) m_Heading = m_Velocity;

    // Moves from the start to the end strength once the fade point is passed: from 2 to 6 with the
    // point at 1 and 0.5 remaining gives 4.
    float strength = m_PullStart;
    if (m_Remaining < m_PullFadeStart && m_PullFadeStart != 0.0f)
        strength = m_PullStart + (m_PullEnd - m_PullStart) * (m_PullFadeStart - m_Remaining) /
                                     m_PullFadeStart;
    // Worked out after the move and applied in the next step; Init clears it, so a new type's
    // first step has no pull. Local types are drawn to their own origin, others to the emitter.
    m_Pull = local ? -m_LocalPosition : EmitterPosition() - m_Position;
    m_Pull.Normalize();
    m_Pull *= strength;

    if (!m_Stuck) Collide(dt);
    if (!IsAlive()) return;

    // Read through m_pType again, since Collide may have transformed the particle.
    const int32_t mode = m_pType->m_Block.m_OrientationMode;
    if (m_pType->IsSpinning()) m_Angle = particle_life::Wrap360(m_Angle + dt * m_SpinRate);
    if (mode == 11 || mode == 12) {
        const K_Vector3 h = mode == 12 ? m_Heading : m_Position - EmitterPosition();
        float degrees;
        if (particle_life::HeadingAngle(h.x, h.y, degrees)) {
            if (m_pType->m_Extension.m_ReverseDirection) {
                degrees += 180.0f;
                if (degrees > 180.0f) degrees -= 180.0f;
            }
            m_Angle = degrees;
        }
    }
    // Updated only after Collide, which uses the previous value as the start of the path
    // travelled.
    m_RenderPosition = m_Position;
    const K_Vector3 toCamera = m_Position - camera;
    m_Depth = toCamera.LengthSquared();
}

// Mode 1 ends the particle at the hit, 2 bounces it, 3 sticks it and 4 keeps it on the ground
// below or above. The hook reports a hit by returning nonzero and filling in the point, normal and
// key; the key then selects the transform target or triggered emitter.
void Particle::Collide(float dt) {
    ParticleCollisionHook pfnHook = ParticleHooks::GetCollisionHook();
    if (!pfnHook || m_Stuck || !m_pType) return;
    const ParticleTypeBlock& b = m_pType->m_Block;
    const int32_t mode = b.m_CollisionMode;
    if (mode <= 0 || mode > 4) return;
    K_Vector3 from = m_RenderPosition;
    K_Vector3 to = m_Position;
    // Probes a vertical line through the particle instead of its path, so ground is found even
    // when the particle did not cross it.
    if (mode == 4) {
        from.Set(m_Position.x, m_Position.y, 10000.0f);
        to.Set(m_Position.x, m_Position.y, -10000.0f);
    }
    K_Vector3 hit, normal;
    uint32_t key = 0;
    if (!pfnHook(from, to, hit, normal, key, *this)) return;
    const int suppressed = m_pOwner && m_pOwner->m_SuppressEndActions;
    const int32_t action = b.m_EndAction;
    const int lies = m_pType->m_Extension.m_LieOnSurface != 0;
    if (mode == 1) {
        m_Position = hit;
        // A successful transform is the one way to survive a hit in this mode.
        if (action == 2 && !suppressed) {
            if (!Transform(key)) Die();
            return;
        }
        if (action == 4 && !suppressed) TriggerEmitter(key);
        return Die();
    }
    if (lies) m_Normal = normal, m_Lying = 1;
    if (mode == 2) {
        ++m_BounceCount;
        if (m_BounceCount < kBouncesBeforeRest) {
            // The part of the step before the hit, along the first axis the segment moves on;
            // a segment without length hit at its start.
            float f = 0.0f;
            // Moving from z 2 to -2 with a hit at z 1 gives -1 / -4 = 0.25, so a dt of 0.04 leaves
            // 0.03 to travel after the bounce.
            const float span[3] = {to.x - from.x, to.y - from.y, to.z - from.z};
            const float part[3] = {hit.x - from.x, hit.y - from.y, hit.z - from.z};
            for (int i = 0; i < 3; ++i) {
                if (span[i] != 0.0f) {
                    f = part[i] / span[i];
                    break;
                }
            }
            if (!(f > 0.0f)) f = 0.0f;
            if (f > 1.0f) f = 1.0f;
            const float rest = (1.0f - f) * dt;
            // Takes back the gravity and wind gained for the time after the hit, so that the
            // bounce does not reflect speed the particle did not yet have.
            if (b.m_Gravity) m_Velocity.z += kGravity * rest;
            if (b.m_Wind) m_Velocity.x -= kWindX * rest;
            // The reflection needs a unit normal. A velocity of -4 along z against an upward
            // normal becomes 4, and a bounce factor of 0.5 leaves 2.
            K_Vector3 n = normal;
            n.Normalize();
            m_Velocity = (m_Velocity - n * (2.0f * DotProduct(m_Velocity, n))) * b.m_Bounce;
            m_SpinRate *= b.m_Bounce;
            m_Position = hit + m_Velocity * rest;
        } else {
            // The last permitted bounce sticks the particle for good, until a transform clears the
            // flag and the count.
            m_Stuck = 1;
            m_Velocity = K_Vector3();
            m_Position = hit;
            if (b.m_Bounce < 1.0f) m_SpinRate = 0.0f;
        }
    } else if (mode == 3) {
        m_Stuck = 1;
        m_Velocity = K_Vector3();
        m_Position = hit;
    } else {
        // Lifted slightly off the surface and not marked as stuck, so it keeps sliding in x and y
        // and is put back on the ground at each hit.
        m_Position = hit + K_Vector3(0.0f, 0.0f, 0.01f);
        m_Velocity.z = 0.0f;
    }
    // Carries the corrected place back into emitter space; otherwise the next step would rebuild
    // m_Position from the old offset and lose the correction.
    if (m_pType->IsLocal())
        m_LocalPosition = particle_math::RotateBack(m_Position - EmitterPosition(), EmitterRotation());
    // Comes last because a transform resets the stuck, lying and bounce state set above, and a
    // triggered emitter needs the final position.
    AfterHit(key);
}

void Particle::AfterHit(uint32_t key) {
    const int suppressed = m_pOwner && m_pOwner->m_SuppressEndActions;
    const int32_t action = m_pType->m_Block.m_EndAction;
    if (action == 2 && !suppressed)
        Transform(key);
    else if (action == 4 && !suppressed)
        TriggerEmitter(key);
}

// Returns 0 with nothing changed when there is no target, leaving the caller to decide whether the
// particle dies.
int Particle::Transform(uint32_t key) {
    if (!m_pType) return 0;
    const ParticleType* pOld = m_pType;
    const ParticleType* pTarget = pOld->GetTransformTarget(key);
    if (!pTarget) return 0;
    if (pOld->m_StopOnTransform) m_Velocity = K_Vector3();
    // The world position is kept up to date every step, local types included.
    const float angle = m_Angle;
    // Init resets angle and spin, so both are saved first and restored unless the old type has
    // m_OwnAngle set.
    const float spin = m_SpinRate;
    Init(pTarget);
    if (!pOld->m_OwnAngle) m_Angle = angle, m_SpinRate = spin;
    CopyCornerUVs();
    m_Color = K_Color(pTarget->m_Block.m_StartColor);
    return 1;
}

void Particle::TriggerEmitter(uint32_t key) {
    if (!m_pType || !m_pOwner) return;
    const ParticleEmitter* pDefinition = m_pType->GetTriggeredEmitter(key);
    if (!pDefinition) return;
    // The definition is only a template: the owner makes a pending copy, which is placed relative
    // to the system's position.
    ParticleEmitter* pCopy = m_pOwner->AddPending(*pDefinition);
    if (!pCopy) return;
    pCopy->m_LocalPosition = m_Position - m_pOwner->m_Position;
    // The flag either halts the particle or, when clear, lets the copy inherit the system's
    // velocity rather than the particle's.
    if (m_pType->m_StopOnTransform)
        m_Velocity = K_Vector3();
    else
        pCopy->m_InheritedVelocity = m_pOwner->m_Velocity;
}
